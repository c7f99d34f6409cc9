// Test helpers for driving a CClientKernel as the room does: builders of IPC records and of
// the game server messages they carry, a recording room (IRoomChannel) and a recording sink
// (IClientKernelSink). Used by the kernel's tests and by the controller's online tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/ClientKernel.h"

namespace kerneltest {

using Bytes = std::vector<BYTE>;

template <typename T>
Bytes BytesOf(const T& record, std::size_t size = sizeof(T)) {
  Bytes bytes(size, 0);
  std::memcpy(bytes.data(), &record, size < sizeof(T) ? size : sizeof(T));
  return bytes;
}

inline Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes TextBytes(const std::string& text, bool withNul = true) {
  Bytes bytes(text.begin(), text.end());
  if (withNul) bytes.push_back(0);
  return bytes;
}

// ---- IPC records ---------------------------------------------------------------------------

// The configuration record (IPC 2/1).
inline Bytes ConfigRecord(std::uint32_t dwUserID, WORD wTableID, WORD wChairID, WORD wKindID = 333,
                          WORD wRoomKind = 0, WORD wChairCount = 3,
                          const std::string& kindName = "ddz",
                          const std::string& serverName = "room") {
  IPC_GF_ServerInfo info{};
  info.dwUserID = dwUserID;
  info.wTableID = wTableID;
  info.wChairID = wChairID;
  info.ServerAttribute.wKindID = wKindID;
  info.ServerAttribute.wRoomKind = wRoomKind;
  info.ServerAttribute.wChairCount = wChairCount;
  wire::SetFieldText(info.ServerAttribute.szKindName, kindName);
  wire::SetFieldText(info.ServerAttribute.szServerName, serverName);
  return BytesOf(info);
}

// The fixed part of a user record with the fields most tests care about.
inline tagUserInfoHead UserHead(std::uint32_t dwUserID, WORD wTableID, WORD wChairID,
                                BYTE cbUserStatus = US_SIT) {
  tagUserInfoHead head{};
  head.wFaceID = 1;
  head.dwUserID = dwUserID;
  head.dwGameID = dwUserID + 1000;
  head.wTableID = wTableID;
  head.wChairID = wChairID;
  head.cbUserStatus = cbUserStatus;
  head.lGold = 5000;
  return head;
}

// One described item: kind and raw bytes (give the NUL yourself, or use TextBytes).
struct Described {
  WORD wDescribe;
  Bytes data;
};

// A user record (IPC 3/1): the fixed part, then the described items as given.
inline Bytes UserRecord(const tagUserInfoHead& head, const std::vector<Described>& items = {}) {
  Bytes bytes = BytesOf(head);
  for (const Described& item : items) {
    tagDataDescribe describe{static_cast<WORD>(item.data.size()), item.wDescribe};
    bytes = Concat(bytes, BytesOf(describe));
    bytes = Concat(bytes, item.data);
  }
  return bytes;
}

// A user record with an account name and a nickname.
inline Bytes NamedUserRecord(const tagUserInfoHead& head, const std::string& accounts,
                             const std::string& nickname) {
  return UserRecord(
      head, {{DTP_USER_ACCOUNTS, TextBytes(accounts)}, {DTP_USER_NICKNAME, TextBytes(nickname)}});
}

inline Bytes StatusRecord(std::uint32_t dwUserID, BYTE cbUserStatus) {
  IPC_UserStatus status{};
  status.dwUserID = dwUserID;
  status.cbUserStatus = cbUserStatus;
  return BytesOf(status);
}

inline Bytes ScoreRecord(std::uint32_t dwUserID, std::int32_t lGold, std::int32_t lScoreWord = 7,
                         std::int32_t lCardScore = 321) {
  IPC_UserScore score{};
  score.lScoreWord = lScoreWord;
  score.dwUserID = dwUserID;
  score.UserScore.lScore = 11;
  score.UserScore.lGold = lGold;
  score.UserScore.lBankGold = 22;
  for (int i = 0; i < 5; ++i) score.UserScore.lGameCount[i] = 100 + i;
  for (int i = 0; i < 3; ++i) score.UserScore.lCoupon[i] = 200 + i;
  score.lCardScore = lCardScore;
  return BytesOf(score);
}

inline Bytes MemberRecord(std::uint32_t dwUserID, BYTE cbMemberOrder) {
  IPC_MemberOrder member{};
  member.cbMemberOrder = cbMemberOrder;
  member.dwUserID = dwUserID;
  return BytesOf(member);
}

// A game server message as the room forwards it (IPC 1/2): command, then payload.
inline Bytes SocketRecord(WORD wMainCmdID, WORD wSubCmdID, const Bytes& payload = {}) {
  CMD_Command command{wMainCmdID, wSubCmdID};
  return Concat(BytesOf(command), payload);
}

// ---- Server messages -----------------------------------------------------------------------

// A chat as the server relays it: exactly 20 + L bytes, the text with its NUL.
inline Bytes ChatPayload(std::uint32_t dwFrom, std::uint32_t dwTo, const std::string& text,
                         BYTE cbPhraseIndex = 0, std::uint32_t dwColor = 0) {
  CMD_FrameChat chat{};
  chat.wTextLength = static_cast<WORD>(text.size() + 1);
  chat.dwColor = dwColor;
  chat.dwFromUserID = dwFrom;
  chat.dwToUserID = dwTo;
  chat.cbPhraseIndex = cbPhraseIndex;
  std::memcpy(chat.szText, text.c_str(), text.size() + 1);
  return BytesOf(chat, FRAME_CHAT_OVERHEAD + text.size() + 1);
}

// A server message with text (SUB_FRAME_MESSAGE): 8 + L bytes.
inline Bytes TextMessagePayload(WORD wFlags, const std::string& text) {
  Bytes head(FRAME_MESSAGE_HEAD, 0);
  WORD wLength = static_cast<WORD>(text.size() + 1);
  std::memcpy(head.data() + 4, &wFlags, 2);
  std::memcpy(head.data() + 6, &wLength, 2);
  return Concat(head, TextBytes(text));
}

// A formatted server message (SUB_FRAME_MESSAGE_FMT): exactly 24 bytes.
inline Bytes FormatMessagePayload(WORD wFlags, std::int32_t lFirstArg, WORD wFormatID = 11) {
  CMD_FrameMessageFmt message{};
  message.wFlags = wFlags;
  message.wFormatID = wFormatID;
  message.wArgKind = 1;
  message.lArg[0] = lFirstArg;
  return BytesOf(message);
}

// ---- Feeding -------------------------------------------------------------------------------

inline bool Feed(CClientKernel& kernel, WORD wMainCmdID, WORD wSubCmdID, const Bytes& record) {
  IPC_Head head{wMainCmdID, wSubCmdID};
  return kernel.OnChannelMessage(&head, record.empty() ? nullptr : record.data(),
                                 static_cast<WORD>(record.size()));
}

// A game server message through IPC 1/2.
inline bool FeedServer(CClientKernel& kernel, WORD wMainCmdID, WORD wSubCmdID,
                       const Bytes& payload = {}) {
  return Feed(kernel, IPC_MAIN_SOCKET, IPC_SUB_SOCKET_RECV,
              SocketRecord(wMainCmdID, wSubCmdID, payload));
}

// What the room sends when the game client starts: the configuration, every user at the
// table (3/1) and control 1 (4/1).
inline bool StartGameClient(CClientKernel& kernel, const Bytes& config,
                            const std::vector<Bytes>& users) {
  bool ok = Feed(kernel, IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO, config);
  for (const Bytes& user : users) ok = Feed(kernel, IPC_MAIN_USER, IPC_SUB_USER_COME, user) && ok;
  return Feed(kernel, IPC_MAIN_CONTROL, IPC_SUB_START_FINISH, {}) && ok;
}

// ---- Recording ends ------------------------------------------------------------------------

// The room: keeps every IPC message the kernel sends and counts close requests.
class RecordingRoom : public IRoomChannel {
 public:
  struct Sent {
    WORD wMainCmdID;
    WORD wSubCmdID;
    Bytes data;
    // For IPC 1/1: the server command and its payload.
    WORD ServerMain() const { return Word(0); }
    WORD ServerSub() const { return Word(2); }
    Bytes Payload() const {
      return data.size() < IPC_SOCKET_HEAD ? Bytes{}
                                           : Bytes(data.begin() + IPC_SOCKET_HEAD, data.end());
    }
    WORD Word(std::size_t offset) const {
      WORD value = 0;
      if (data.size() >= offset + 2) std::memcpy(&value, data.data() + offset, 2);
      return value;
    }
  };

  bool SendIPCData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    const BYTE* bytes = static_cast<const BYTE*>(pData);
    sent.push_back({wMainCmdID, wSubCmdID, bytes ? Bytes(bytes, bytes + wDataSize) : Bytes{}});
    return true;
  }
  void CloseRoom() override { ++closeCount; }

  std::vector<Sent> sent;
  int closeCount = 0;
};

// The controller: keeps every event in order.
class RecordingSink : public IClientKernelSink {
 public:
  enum class Kind { Socket, Scene, Enter, Leave, Score, Chat, Task, MissionDone, NoGold };
  struct Event {
    Kind kind = Kind::Socket;
    std::uint32_t dwUserID = 0;    // the record's user (sender for a chat)
    std::uint32_t dwToUserID = 0;  // chat addressee record's user, 0 for none
    WORD wChairID = 0;
    bool bLookon = false;
    WORD wMainCmdID = 0, wSubCmdID = 0;  // socket
    BYTE cbValue = 0;                    // scene status, chat phrase, no-gold reason
    std::uint32_t dwColor = 0;
    std::string text;  // chat text
    Bytes data;        // socket payload, scene and task records
    const tagUserData* pUserData = nullptr;
  };

  bool OnEventSocket(const CMD_Command& Command, const void* pData, WORD wDataSize) override {
    Event event = Make(Kind::Socket);
    event.wMainCmdID = Command.wMainCmdID;
    event.wSubCmdID = Command.wSubCmdID;
    event.data = Copy(pData, wDataSize);
    events.push_back(event);
    return handleSocket;
  }
  bool OnEventGameScene(BYTE cbGameStatus, bool bLookonUser, const void* pBuffer,
                        WORD wDataSize) override {
    Event event = Make(Kind::Scene);
    event.cbValue = cbGameStatus;
    event.bLookon = bLookonUser;
    event.data = Copy(pBuffer, wDataSize);
    events.push_back(event);
    return true;
  }
  void OnEventUserEnter(tagUserData* pUserData, WORD wChairID, bool bLookonUser) override {
    events.push_back(UserEvent(Kind::Enter, pUserData, wChairID, bLookonUser));
  }
  void OnEventUserLeave(tagUserData* pUserData, WORD wChairID, bool bLookonUser) override {
    events.push_back(UserEvent(Kind::Leave, pUserData, wChairID, bLookonUser));
  }
  void OnEventUserScore(tagUserData* pUserData, WORD wChairID, bool bLookonUser) override {
    events.push_back(UserEvent(Kind::Score, pUserData, wChairID, bLookonUser));
  }
  void OnUserChatMessage(tagUserData* pSendUserData, tagUserData* pRecvUserData,
                         const char* pszChatMessage, std::uint32_t crColor, bool, WORD wChairID,
                         BYTE cbPhraseIndex) override {
    Event event = UserEvent(Kind::Chat, pSendUserData, wChairID, false);
    event.dwToUserID = pRecvUserData ? pRecvUserData->dwUserID : 0;
    event.text = pszChatMessage ? pszChatMessage : "";
    event.dwColor = crColor;
    event.cbValue = cbPhraseIndex;
    events.push_back(event);
  }
  bool OnEventEventViewTask(const void* pData, WORD wDataSize) override {
    Event event = Make(Kind::Task);
    event.data = Copy(pData, wDataSize);
    events.push_back(event);
    return true;
  }
  void OnEventMissionDone() override { events.push_back(Make(Kind::MissionDone)); }
  void OnNoGoldClose(BYTE cbReason) override {
    Event event = Make(Kind::NoGold);
    event.cbValue = cbReason;
    events.push_back(event);
  }

  // Events of one kind, in order.
  std::vector<Event> Of(Kind kind) const {
    std::vector<Event> out;
    for (const Event& event : events) {
      if (event.kind == kind) out.push_back(event);
    }
    return out;
  }

  bool handleSocket = false;  // the answer to OnEventSocket
  std::vector<Event> events;

 private:
  static Bytes Copy(const void* pData, WORD wDataSize) {
    const BYTE* bytes = static_cast<const BYTE*>(pData);
    return bytes ? Bytes(bytes, bytes + wDataSize) : Bytes{};
  }
  static Event Make(Kind kind) {
    Event event;
    event.kind = kind;
    return event;
  }
  static Event UserEvent(Kind kind, const tagUserData* pUserData, WORD wChairID, bool bLookon) {
    Event event = Make(kind);
    event.dwUserID = pUserData ? pUserData->dwUserID : 0;
    event.wChairID = wChairID;
    event.bLookon = bLookon;
    event.pUserData = pUserData;
    return event;
  }
};

}  // namespace kerneltest
