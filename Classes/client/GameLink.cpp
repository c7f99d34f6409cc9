/*
 * Carries the game controller's requests to its table and brings the table's messages and user
 * records back, in two variants. The offline link calls the wired table directly, while what the
 * table sends waits in a queue until PumpMessage gives it to the sink, one message a call. The
 * online link keeps little of its own and forwards to the wired client kernel. Without a table or
 * kernel the requests do nothing or return false. When a deal arrives online, MeChairAfterDeal
 * predicts the result that SeatUsersForDeal then writes.
 */
#include "client/GameLink.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/ClientKernel.h"
#include "engine/Log.h"
#include "shell/GlobalUnits.h"
#include "table/TableFrameSink.h"
#include "texts/BuiltinTexts.h"

namespace {

// A text too long for the field is cut to nSize - 1 bytes, and the result is terminated either
// way.
void CopyText(char* pszDest, size_t nSize, const char* pszSource) {
  std::snprintf(pszDest, nSize, "%s", pszSource);
}

}  // namespace

// ---- Offline
// --------------------------------------------------------------------------------------

void COfflineGameLink::SetTableFrameSink(CTableFrameSink* pTableFrameSink) {
  // The link owns neither the table nor its generator. Both pointers change together, so unwiring
  // with nullptr also makes GetRandom return nullptr.
  m_pTableFrameSink = pTableFrameSink;
  // The table, its robots and the controller draw from one generator.
  m_pRandom = pTableFrameSink != nullptr ? &pTableFrameSink->GetRandom() : nullptr;
}

// The table handles the request inside this call, so the result is the table's own verdict.
// Messages it sends back meanwhile go through OnReceiveMessage into the queue and reach the
// controller on a later pump.
bool COfflineGameLink::SendGameData(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  if (m_pTableFrameSink == nullptr) return false;
  return m_pTableFrameSink->OnReceiveMessage(GetMeChairID(), wSubCmdID, pData, wDataSize);
}

bool COfflineGameLink::SendUserReady() { return SendGameData(SUB_C_START, nullptr, 0); }

bool COfflineGameLink::OnReceiveMessage(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  return m_ReceiveQueue.Push(0, wSubCmdID, pData, wDataSize);
}

// The message leaves the queue before the sink sees it, so one queued by the handler waits for
// another call. A refused message is logged and dropped, not tried again.
void COfflineGameLink::PumpMessage() {
  tagReceiveMessage Message{};
  if (!m_ReceiveQueue.PopFront(Message)) return;
  if (!m_Sink.OnGameMessage(Message.wSubCmdID, Message.pData, Message.wDataSize)) {
    engine::log("game client: message %u of %u bytes refused", Message.wSubCmdID,
                Message.wDataSize);
  }
  // Released only after the sink has returned, because pData belongs to the queued record. This
  // line has to be reached for refused messages too.
  CReceiveQueue::Release(Message);
}

// The pointer leads into the link's own array, so writes through it change the local record. A
// chair of GAME_PLAYER or above gives nullptr.
tagUserData* COfflineGameLink::GetUserData(WORD wChairID) {
  return wChairID < GAME_PLAYER ? &m_LocalUser[wChairID] : nullptr;
}

void COfflineGameLink::InitUsers(CRandom48& Random) {
  static const char* const kAccounts[GAME_PLAYER] = {"AAAAAA", "BBBBBB", "CCCCCC"};
  static const char* const kNames[GAME_PLAYER] = {txt::DLG_LOCAL_NAME_0, txt::DLG_LOCAL_NAME_1,
                                                  txt::DLG_LOCAL_NAME_2};
  static const std::uint32_t kUserID[GAME_PLAYER] = {100000, 200000, 200000};
  // The player's face is the one of the figure its own seat shows: the head number, 0
  // taken as 1. Faces 1..4: chair 0 (the left seat's figure) differs from the player's,
  // chair 1 is 2, chair 2 (the right seat's figure) differs from both.
  const std::uint32_t dwHead = g_GlobalUnits.m_GlobalUserData.dwHeadIndex;
  const WORD wOwnFace = static_cast<WORD>(dwHead == 0 ? 1 : dwHead);
  WORD wFace0 = 0;
  // Drawing again until the face is free ends because at most one of the four faces is barred here
  // and at most two in the next loop. With head 0 the own face is 1; if chair 0 draws 3, chair 2
  // gets 2 or 4. The number of draws varies, and so does the generator's position afterwards.
  do {
    wFace0 = static_cast<WORD>(Random.Next() % 4 + 1);
  } while (wFace0 == wOwnFace);
  WORD wFace2 = 0;
  do {
    wFace2 = static_cast<WORD>(Random.Next() % 4 + 1);
  } while (wFace2 == wOwnFace || wFace2 == wFace0);
  const WORD wFaces[GAME_PLAYER] = {wFace0, 2, wFace2};
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    tagUserData& User = m_LocalUser[i];
    // Clearing first leaves the fields not set below at zero and discards the coins won or lost
    // since an earlier call.
    std::memset(&User, 0, sizeof(User));
    CopyText(User.szAccounts, sizeof(User.szAccounts), kAccounts[i]);
    CopyText(User.szNickName, sizeof(User.szNickName), kNames[i]);
    User.dwUserID = kUserID[i];
    User.wFaceID = wFaces[i];
    User.lGold = 100000;
    User.wChairID = i;
    User.wTableID = 0;
    User.cbUserStatus = US_SIT;
  }
}

// Losses come as negative scores: 100000 coins and a score of -300 leave 99700. A chair outside
// the table is ignored.
void COfflineGameLink::AddGameScore(WORD wChairID, std::int32_t lScore) {
  if (wChairID < GAME_PLAYER) m_LocalUser[wChairID].lGold += lScore;
}

std::int32_t COfflineGameLink::GetOwnGold() const { return m_LocalUser[GetMeChairID()].lGold; }

std::string COfflineGameLink::GetOwnNumber() const { return txt::VIEW_OWN_NUMBER_OFFLINE; }

// ---- Online
// ---------------------------------------------------------------------------------------

bool COnlineGameLink::SendGameData(WORD wSubCmdID, const void* pData, WORD wDataSize) {
  if (m_pClientKernel == nullptr) return false;
  // A null pointer or a size of zero alone is enough to send the command without a payload.
  if (pData == nullptr || wDataSize == 0)
    return m_pClientKernel->SendSocketData(MAIN_GAME, wSubCmdID);
  return m_pClientKernel->SendSocketData(MAIN_GAME, wSubCmdID, pData, wDataSize);
}

bool COnlineGameLink::SendUserReady() {
  return m_pClientKernel != nullptr && m_pClientKernel->SendUserReady();
}

bool COnlineGameLink::SendChat(BYTE cbPhraseIndex) {
  return m_pClientKernel != nullptr && m_pClientKernel->SendChatMessage(0xFFFF, "", cbPhraseIndex);
}

void COnlineGameLink::LeaveGame() {
  if (m_pClientKernel != nullptr) m_pClientKernel->SendGameClose();
}

WORD COnlineGameLink::GetMeChairID() const {
  return m_pClientKernel != nullptr ? m_pClientKernel->GetMeChairID() : INVALID_CHAIR;
}

tagUserData* COnlineGameLink::GetUserData(WORD wChairID) {
  if (wChairID >= GAME_PLAYER || m_pClientKernel == nullptr) return nullptr;
  return m_pClientKernel->GetUserInfo(wChairID);
}

// Works the new chair out without changing any record. If the deal names no user that counts as
// the own record, the present chair is returned. The loop has to follow the same rules as
// SeatUsersForDeal, so change the two together.
WORD COnlineGameLink::MeChairAfterDeal(const CMD_S_Deal& Deal) const {
  if (m_pClientKernel == nullptr) return INVALID_CHAIR;
  // As SeatUsersForDeal will seat them: every user found takes the deal's chair, and a
  // record of the player's id put at a chair of the table becomes the own record.
  const tagUserData* pMe = m_pClientKernel->GetMeUserInfo();
  WORD wMeChair = GetMeChairID();
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    const tagUserData* pUser = m_pClientKernel->SearchUserItem(Deal.dwUserID[i]);
    // Skipping unknown users also keeps a missing own record (nullptr) from matching a missing
    // user below.
    if (pUser == nullptr) continue;
    if (pUser->dwUserID == m_pClientKernel->GetUserID() && i < m_pClientKernel->GetChairCount() &&
        i < MAX_CHAIR) {
      pMe = pUser;
    }
    // Compares records, not ids. If the player's id is 5 and the deal lists 7, 9, 5, the record
    // found at i = 2 becomes pMe and the result is chair 2.
    if (pUser == pMe) wMeChair = i;
  }
  return wMeChair;
}

// Users the kernel doesn't know are skipped, and nothing is done for their chair.
void COnlineGameLink::SeatUsersForDeal(const CMD_S_Deal& Deal) {
  if (m_pClientKernel == nullptr) return;
  for (WORD i = 0; i < GAME_PLAYER; i++) {
    tagUserData* pUser = m_pClientKernel->SearchUserItem(Deal.dwUserID[i]);
    if (pUser == nullptr) continue;
    // The record gets its new chair and table before the kernel files it under that chair.
    pUser->wChairID = i;
    pUser->wTableID = Deal.wTableID;
    m_pClientKernel->SetUserInfo(i, pUser);
  }
}

std::int32_t COnlineGameLink::GetOwnGold() const { return g_GlobalUnits.m_GlobalUserData.lGold; }

std::string COnlineGameLink::GetOwnNumber() const {
  char szNumber[16];
  std::snprintf(szNumber, sizeof(szNumber), "0%u", g_GlobalUnits.m_GlobalUserData.dwGameID);
  // Keeps at most ten characters, the leading 0 included: 1234567 gives "01234567", while
  // 1234567890 gives "0123456789" and loses its last digit.
  return std::string(szNumber, std::min<size_t>(std::strlen(szNumber), 10));
}

void COnlineGameLink::SetGameStatus(BYTE cbGameStatus) {
  // The local copy is kept even with a kernel wired, but GetGameStatus reads it only while there
  // is none.
  m_cbGameStatus = cbGameStatus;
  if (m_pClientKernel != nullptr) m_pClientKernel->SetGameStatus(cbGameStatus);
}

BYTE COnlineGameLink::GetGameStatus() const {
  return m_pClientKernel != nullptr ? m_pClientKernel->GetGameStatus() : m_cbGameStatus;
}

// Both ends of the range belong to the countdown rooms.
bool COnlineGameLink::HidesEndButtons(WORD wRoomKind) const {
  return wRoomKind >= ROOM_KIND_COUNTDOWN_FIRST && wRoomKind <= ROOM_KIND_COUNTDOWN_LAST;
}

bool COnlineGameLink::LeaveNeedsWarning() const {
  return m_pClientKernel != nullptr && m_pClientKernel->GetGameStatus() != GAME_STATUS_FREE;
}
