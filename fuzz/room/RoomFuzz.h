// Entry function of the room session's fuzz target. fuzz_room_session calls it from
// LLVMFuzzerTestOneInput and hall_RoomFuzzReplayTest on every saved corpus file; it is
// header-only because the hall's test programs are built from one source file each. It
// aborts (through a failed check) when a property does not hold.
//
// Room records (main, sub, bytes) into CRoomView::OnEventTCPSocketRead of a room that is not
// connected (its requests go nowhere), after a set-up that puts it in one of its states, and
// the player's seating actions between them. Every record is copied into a buffer of exactly
// its size, so a read past it is caught by the address sanitizer. After each step: every
// user on the table map is an active user of the manager whose record names that very seat,
// no user sits twice, the player's own item is active or none, and the user manager's count
// and its enumeration agree.
//
// Input: [setup] then steps [kind][sub, 2 bytes LE][size, 2 bytes LE][size bytes].
//   setup % 4: 0 nothing; 1 the room information (4 tables of 3 chairs) and its finish;
//              2 as 1 with the own user, two others and the logon finished (state 5);
//              3 as 2 with the player seated (the game client started).
//   setup & 4: the room is anonymous; setup & 8: the server chooses seats.
//   kind % 12: 0..9 the mains 1, 2, 3, 4, 10, 11, 100, 101, 102 and the raw sub as main;
//              10 the automatic seat; 11 a chosen seat (table and chair from the bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "engine/Engine.h"
#include "fuzz/FuzzCheck.h"
#include "hall/RoomView.h"
#include "shell/GlobalUnits.h"
#include "shell/MyMessageBox.h"
#include "tests/hall/RoomRecords.h"

namespace roomfuzz {

inline engine::RefPtr<engine::Scene> EmptyScene(int) { return engine::Scene::create(); }

inline void CheckRoom(CRoomView& room) {
  CClientUserManager& users = room.GetUserManager();
  CTableFrame& map = room.GetTableFrame();
  INT_PTR n = 0;
  while (users.EnumUserItem(static_cast<unsigned short>(n)) != nullptr) ++n;
  FUZZ_CHECK(n == users.GetUserCount());
  std::set<IUserItem*> seated;
  for (unsigned short t = 0; t < map.GetTableCount(); ++t) {
    for (unsigned short c = 0; c < map.GetChairCount(); ++c) {
      IUserItem* pItem = map.GetUserInfo(t, c);
      if (pItem == nullptr) continue;
      FUZZ_CHECK(pItem->IsActive());
      FUZZ_CHECK(users.SearchUserByUserID(pItem->GetUserID()) == pItem);
      // A seat the player asked for holds the player until the server answers.
      const tagUserData* pData = pItem->GetUserData();
      const bool bAsked =
          pItem == room.GetOwnUserItem() && t == room.GetAskedTable() && c == room.GetAskedChair();
      FUZZ_CHECK(bAsked || (pData->wTableID == t && pData->wChairID == c));
      FUZZ_CHECK(seated.insert(pItem).second || pItem == room.GetOwnUserItem());
    }
  }
  if (IUserItem* pOwn = room.GetOwnUserItem()) FUZZ_CHECK(pOwn->IsActive());
}

inline void Feed(CRoomView& room, std::uint16_t main, std::uint16_t sub, const std::string& body) {
  std::vector<char> copy(body.begin(), body.end());
  room.OnEventTCPSocketRead(0, main, sub, copy.empty() ? nullptr : copy.data(),
                            static_cast<unsigned short>(copy.size()));
}

inline int FuzzRoomSession(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // One Director for the whole run, never destroyed: the engine's own statics may go first.
  static engine::Director* s_pDirector = nullptr;
  if (s_pDirector == nullptr) {
    engine::setLogSink([](const std::string&) {});
    s_pDirector = new engine::Director(nullptr, nullptr);
    s_pDirector->runWithScene(engine::Scene::create());
    MyMessageBox::GlobleHide();
    CRoomView::SetRoomListFactory(&EmptyScene);
    CRoomView::SetLogonFactory(&EmptyScene);
  }
  g_GlobalUnits.m_GlobalUserData.dwUserID = 1;
  // The room runs in the scene as a screen does (a room missing from the server list
  // connects nowhere), so that leaving it cancels its timers and frees it.
  engine::RefPtr<CRoomView> room = CRoomView::create(333, 60000, 0);
  s_pDirector->getRunningScene()->addChild(room);
  const std::uint8_t setup = data[0];
  using namespace roomtest;
  if (setup % 4 >= 1) {
    Feed(*room, MDM_GR_LOGON_REPLY, SUB_GR_LOGON_SUCCESS, "");
    Feed(*room, MDM_GR_INFO, SUB_GR_SERVER_INFO, ServerInfo(4, 3, setup & 4, setup & 8));
    Feed(*room, MDM_GR_INFO, SUB_GR_CONFIG_FINISH, "");
  }
  if (setup % 4 >= 2) {
    const bool bSeated = setup % 4 == 3;
    Feed(*room, MDM_GR_USER, SUB_GR_USER_COME,
         UserCome(bSeated ? UserFields(1, 1, 0, US_SIT) : UserFields(1)));
    Feed(*room, MDM_GR_USER, SUB_GR_USER_COME, UserCome(UserFields(2, 1, 1, US_SIT)));
    Feed(*room, MDM_GR_USER, SUB_GR_USER_COME, UserCome(UserFields(3, 2, 0, US_PLAY)));
    Feed(*room, MDM_GR_LOGON_REPLY, SUB_GR_LOGON_FINISH, "");
    FUZZ_CHECK(room->GetRoomState() == CRoomView::kStateReady);
    FUZZ_CHECK(room->GetOwnUserItem() != nullptr);
    FUZZ_CHECK(room->IsClientStarted() == bSeated);
  }
  CheckRoom(*room);
  static const std::uint16_t kMains[] = {1, 2, 3, 4, 10, 11, 100, 101, 102};
  std::size_t at = 1;
  while (at + 5 <= size) {
    const std::uint8_t kind = data[at] % 12;
    const std::uint16_t sub = static_cast<std::uint16_t>(data[at + 1] | (data[at + 2] << 8));
    const std::size_t length = static_cast<std::size_t>(data[at + 3] | (data[at + 4] << 8));
    at += 5;
    const std::size_t take = std::min(length, size - at);
    const std::string body(reinterpret_cast<const char*>(data + at), take);
    at += take;
    if (kind < 9) {
      Feed(*room, kMains[kind], sub, body);
    } else if (kind == 9) {
      Feed(*room, sub, static_cast<std::uint16_t>(length), body);
    } else if (kind == 10) {
      room->OnBnClickedAutoSit();
    } else {
      room->PerformSitDownAction(static_cast<unsigned short>(sub & 0xFF),
                                 static_cast<unsigned short>(sub >> 8));
    }
    CheckRoom(*room);
  }
  // Boxes and the game client's children go with the room.
  if (room->getParent() != nullptr) room->getParent()->removeChild(room);
  room = nullptr;
  s_pDirector->advance(engine::Director::kFrameSeconds);
  engine::ReleasePool::drain();
  return 0;
}

}  // namespace roomfuzz
