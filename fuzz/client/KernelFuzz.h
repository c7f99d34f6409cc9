// Entry function of the client kernel's fuzz target. fuzz_kernel_ipc calls it from
// LLVMFuzzerTestOneInput and client_KernelFuzzReplayTest on every saved corpus file; it is
// header-only because the client's test programs are built from one source file each. It
// aborts (through a failed check) when a property does not hold.
//
// IPC messages (main, sub, bytes) into CClientKernel::OnChannelMessage, after the kernel was
// started as the room starts it. After each message every chair, look-on and own pointer is
// an active pool record (each at most once, a chair's record on that chair), one active
// record per user id, the pool accounts for every record; and every record the kernel hands
// to its controller is active (or, for a leave, already back in the pool).
//
// Input: [setup] then records [main][sub][size, 2 bytes little-endian][size bytes].
//   setup % 4: 0 nothing; 1 the configuration; 2 the configuration, three users at the
//              table and the start; 3 as 2 in an anonymous kind, with one user looking on.
//   setup & 4: the controller takes every game message itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/ClientKernel.h"
#include "engine/Log.h"
#include "fuzz/FuzzCheck.h"
#include "tests/client/KernelMessages.h"

namespace kernelfuzz {

inline bool IsActive(const CClientKernel& kernel, const tagUserData* pUserData) {
  const CFactoryTemplate<tagUserData>& pool = kernel.GetUserFactory();
  for (INT_PTR i = 0; i < pool.GetActiveCount(); ++i)
    if (pool.EnumActiveObject(i) == pUserData) return true;
  return false;
}

// The controller: checks every record it is handed while the kernel is in its handler.
class CheckingSink final : public IClientKernelSink {
 public:
  explicit CheckingSink(bool bHandleSocket) : m_bHandleSocket(bHandleSocket) {}
  void SetKernel(const CClientKernel* pKernel) { m_pKernel = pKernel; }

  bool OnEventSocket(const CMD_Command&, const void* pData, WORD wDataSize) override {
    FUZZ_CHECK((pData == nullptr) == (wDataSize == 0));
    return m_bHandleSocket;
  }
  bool OnEventGameScene(BYTE, bool, const void* pBuffer, WORD wDataSize) override {
    FUZZ_CHECK((pBuffer == nullptr) == (wDataSize == 0));
    return true;
  }
  void OnEventUserEnter(tagUserData* pUserData, WORD wChairID, bool bLookonUser) override {
    FUZZ_CHECK(IsActive(*m_pKernel, pUserData));
    FUZZ_CHECK(pUserData->wChairID == wChairID);
    FUZZ_CHECK(bLookonUser || m_pKernel->GetUserInfo(wChairID) == pUserData);
  }
  void OnEventUserLeave(tagUserData* pUserData, WORD, bool) override {
    FUZZ_CHECK(pUserData != nullptr && !IsActive(*m_pKernel, pUserData));
  }
  void OnEventUserScore(tagUserData* pUserData, WORD, bool) override {
    FUZZ_CHECK(IsActive(*m_pKernel, pUserData));
  }
  void OnUserChatMessage(tagUserData* pSendUserData, tagUserData* pRecvUserData,
                         const char* pszChatMessage, std::uint32_t, bool, WORD wChairID,
                         BYTE) override {
    FUZZ_CHECK(IsActive(*m_pKernel, pSendUserData));
    FUZZ_CHECK(pRecvUserData == nullptr || IsActive(*m_pKernel, pRecvUserData));
    FUZZ_CHECK(pszChatMessage != nullptr && std::strlen(pszChatMessage) < CHAT_TEXT_MAX);
    FUZZ_CHECK(wChairID < GAME_PLAYER);
  }
  bool OnEventEventViewTask(const void*, WORD) override { return true; }
  void OnEventMissionDone() override {}
  void OnNoGoldClose(BYTE) override {}

 private:
  const CClientKernel* m_pKernel = nullptr;
  bool m_bHandleSocket;
};

// The room: every message the kernel sends is a request for the server.
class CheckingRoom final : public IRoomChannel {
 public:
  bool SendIPCData(WORD wMainCmdID, WORD wSubCmdID, const void* pData, WORD wDataSize) override {
    FUZZ_CHECK(wMainCmdID == IPC_MAIN_SOCKET && wSubCmdID == IPC_SUB_SOCKET_SEND);
    FUZZ_CHECK(pData != nullptr && wDataSize >= IPC_SOCKET_HEAD &&
               wDataSize <= sizeof(IPC_SocketPackage));
    return true;
  }
  void CloseRoom() override {}
};

inline void CheckKernel(const CClientKernel& kernel) {
  // 1. The pool: one active record per user id; storage = active + free.
  const CFactoryTemplate<tagUserData>& pool = kernel.GetUserFactory();
  std::set<const tagUserData*> active;
  std::set<std::uint32_t> ids;
  for (INT_PTR i = 0; i < pool.GetActiveCount(); ++i) {
    const tagUserData* p = pool.EnumActiveObject(i);
    FUZZ_CHECK(p != nullptr && active.insert(p).second);
    FUZZ_CHECK(ids.insert(p->dwUserID).second);
  }
  FUZZ_CHECK(pool.GetStorageCount() == pool.GetActiveCount() + pool.GetFreeCount());
  // 2. Chairs and look-on list: active records, each placed once, a chair's on that chair.
  std::set<const tagUserData*> placed;
  for (WORD i = 0; i < MAX_CHAIR; ++i) {
    const tagUserData* p = kernel.GetUserInfo(i);
    if (i >= kernel.GetChairCount()) FUZZ_CHECK(p == nullptr);
    if (p == nullptr) continue;
    FUZZ_CHECK(active.count(p) == 1 && placed.insert(p).second);
    FUZZ_CHECK(p->wChairID == i);
  }
  FUZZ_CHECK(kernel.EnumLookonUser(static_cast<WORD>(kernel.GetLookonCount())) == nullptr);
  for (WORD i = 0; i < kernel.GetLookonCount(); ++i) {
    const tagUserData* p = kernel.EnumLookonUser(i);
    FUZZ_CHECK(active.count(p) == 1 && placed.insert(p).second);
  }
  // 3. The own record: active, the player's, its chair the kernel's.
  const tagUserData* pMe = kernel.GetMeUserInfo();
  if (pMe != nullptr) {
    FUZZ_CHECK(active.count(pMe) == 1);
    FUZZ_CHECK(pMe->dwUserID == kernel.GetUserID());
    FUZZ_CHECK(kernel.GetMeChairID() == pMe->wChairID);
    FUZZ_CHECK(kernel.SearchUserItem(kernel.GetUserID()) == pMe);
  } else {
    FUZZ_CHECK(kernel.GetMeChairID() == INVALID_CHAIR);
  }
  FUZZ_CHECK(kernel.GetChairCount() <= MAX_CHAIR);
}

// The room's start: configuration, users, control. The player is 1001 at table 5 chair 1.
inline void StartKernel(CClientKernel& kernel, BYTE cbSetup) {
  using namespace kerneltest;
  const BYTE cbStage = cbSetup % 4;
  if (cbStage == 0) return;
  const bool bAnonymous = cbStage == 3;
  FUZZ_CHECK(Feed(kernel, IPC_MAIN_CONFIG, IPC_SUB_SERVER_INFO,
                  ConfigRecord(1001, 5, 1, bAnonymous ? 312 : 333, bAnonymous ? 20050 : 0)));
  if (cbStage == 1) return;
  std::vector<Bytes> users = {NamedUserRecord(UserHead(1001, 5, 1), "me", "Me"),
                              NamedUserRecord(UserHead(1002, 5, 0), "left", "Left"),
                              NamedUserRecord(UserHead(1003, 5, 2), "right", "Right")};
  if (bAnonymous) users.push_back(NamedUserRecord(UserHead(1004, 5, 0, US_LOOKON), "on", "On"));
  FUZZ_CHECK(StartGameClient(
      kernel, ConfigRecord(1001, 5, 1, bAnonymous ? 312 : 333, bAnonymous ? 20050 : 0), users));
}

inline int FuzzKernelIpc(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  engine::setLogSink([](const std::string&) {});  // refused records log a line each
  const BYTE cbSetup = data[0];
  CheckingSink sink((cbSetup & 4) != 0);
  CheckingRoom room;
  CClientKernel kernel(&sink, &room);
  sink.SetKernel(&kernel);
  StartKernel(kernel, cbSetup);
  CheckKernel(kernel);

  std::size_t at = 1;
  while (at + 4 <= size) {
    IPC_Head head{data[at], data[at + 1]};
    std::size_t length = static_cast<std::size_t>(data[at + 2] | (data[at + 3] << 8));
    at += 4;
    length = std::min(length, size - at);
    // An exact copy, so that a read past the record is caught.
    std::vector<BYTE> record(data + at, data + at + length);
    at += length;
    kernel.OnChannelMessage(&head, record.empty() ? nullptr : record.data(),
                            static_cast<WORD>(record.size()));
    CheckKernel(kernel);
  }
  engine::setLogSink({});
  return 0;
}

}  // namespace kernelfuzz
