/*
 * Keeps a room's users as reusable items and converts their records between the wire form and
 * tagUserData. ReadUserCome fills a record from a received message, and ActiveUserItem copies such
 * a record into an item and announces it to the sink. Later score and status changes go through
 * the item's setters and are reported the same way. An item sits in the active list or the spare
 * list, and deleting a user moves it from the first to the second. BuildUserRecord goes the other
 * way, writing a record out as a fixed head followed by the texts that are not empty.
 */
#include "hall/UserManager.h"

#include <cstring>

#include "texts/BuiltinTexts.h"

// ---- CUserItem ------------------------------------------------------------------------------

long CUserItem::GetUserPlayCount() {
  long lCount = 0;
  // The fifth counter, which SetUserScore also stores, stays out of the sum: counters 3, 2, 1, 0,
  // 7 give 6.
  for (int i = 0; i < 4; ++i) lCount += m_UserData.lGameCount[i];
  return lCount;
}

void CUserItem::SetUserScore(const tagUserScore* pUserScore) {
  if (pUserScore == nullptr) return;
  m_UserData.lScore = pUserScore->lScore;
  for (int i = 0; i < 5; ++i) m_UserData.lGameCount[i] = pUserScore->lGameCount[i];
}

void CUserItem::SetUserStatus(const tagUserStatus* pUserStatus) {
  if (pUserStatus == nullptr) return;
  m_UserData.wTableID = pUserStatus->wTableID;
  m_UserData.wChairID = pUserStatus->wChairID;
  m_UserData.cbUserStatus = pUserStatus->cbUserStatus;
}

void CUserItem::CleanData() {
  m_bActive = false;
  std::memset(&m_UserData, 0, sizeof(m_UserData));
  // Set after the memset, which leaves 0 in both fields; INVALID_CHAIR stands for no table as well
  // as no chair.
  m_UserData.wTableID = INVALID_CHAIR;
  m_UserData.wChairID = INVALID_CHAIR;
}

// ---- CClientUserManager ---------------------------------------------------------------------

CClientUserManager::~CClientUserManager() {
  // An item is in one list at a time, so it is deleted once. The sink is not told about users
  // still active here.
  for (INT_PTR i = m_SpareItems.GetCount() - 1; i >= 0; --i) delete m_SpareItems[i];
  m_SpareItems.RemoveAll();
  for (INT_PTR i = m_ActiveItems.GetCount() - 1; i >= 0; --i) delete m_ActiveItems[i];
  m_ActiveItems.RemoveAll();
}

bool CClientUserManager::SetUserManagerSink(IUserManagerSink* pSink) {
  // Null is refused and the earlier sink stays, so a sink can be replaced but not detached; it
  // must outlive the calls that report to it.
  if (pSink == nullptr) return false;
  m_pSink = pSink;
  return true;
}

IUserItem* CClientUserManager::ActiveUserItem(tagUserData& UserData) {
  CUserItem* pItem = nullptr;
  const INT_PTR nSpare = m_SpareItems.GetCount();
  if (nSpare > 0) {
    // Taking from the end makes the spare list a stack and moves no other entry.
    pItem = m_SpareItems[nSpare - 1];
    m_SpareItems.RemoveAt(nSpare - 1);
  } else {
    pItem = new CUserItem();
  }
  if (m_ActiveItems.Add(pItem) < 0) {
    // Kept where it was: the item must stay owned by one of the lists.
    if (m_SpareItems.Add(pItem) < 0) delete pItem;
    return nullptr;
  }
  pItem->m_bActive = true;
  std::memcpy(&pItem->m_UserData, &UserData, sizeof(UserData));
  // Called last, so the sink finds the item already listed, active and filled. No check is made
  // for a user ID that is already present.
  if (m_pSink != nullptr) m_pSink->OnUserItemAcitve(pItem);
  return pItem;
}

INT_PTR CClientUserManager::FindActive(const IUserItem* pIUserItem) const {
  if (pIUserItem == nullptr) return -1;
  for (INT_PTR i = 0; i < m_ActiveItems.GetCount(); ++i) {
    // Only addresses are compared and the passed item is not read, so an item already moved to the
    // spare list is simply not found.
    if (static_cast<const IUserItem*>(m_ActiveItems[i]) == pIUserItem) return i;
  }
  return -1;
}

bool CClientUserManager::DeleteUserItem(IUserItem* pIUserItem) {
  const INT_PTR nIndex = FindActive(pIUserItem);
  if (nIndex < 0) return false;
  CUserItem* pItem = m_ActiveItems[nIndex];
  m_ActiveItems.RemoveAt(nIndex);
  if (m_SpareItems.Add(pItem) < 0) {
    // No room to keep it for later: it goes now, told to nobody but the sink.
    if (m_pSink != nullptr) m_pSink->OnUserItemDelete(pItem);
    delete pItem;
    return true;
  }
  // Must come before CleanData, so the sink can still read who left and from which table and
  // chair. By now the searches no longer find the item.
  if (m_pSink != nullptr) m_pSink->OnUserItemDelete(pItem);
  pItem->CleanData();
  return true;
}

bool CClientUserManager::UpdateUserItemScore(IUserItem* pIUserItem,
                                             const tagUserScore* pUserScore) {
  // Unlike DeleteUserItem, this does not look the item up in the active list, so the caller must
  // pass one that is still in use.
  if (pIUserItem == nullptr || pUserScore == nullptr) return false;
  pIUserItem->SetUserScore(pUserScore);
  if (m_pSink != nullptr) m_pSink->OnUserItemUpdate(pIUserItem);
  return true;
}

bool CClientUserManager::UpdateUserItemStatus(IUserItem* pIUserItem,
                                              const tagUserStatus* pUserStatus) {
  if (pIUserItem == nullptr || pUserStatus == nullptr) return false;
  pIUserItem->SetUserStatus(pUserStatus);
  if (m_pSink != nullptr) m_pSink->OnUserItemUpdate(pIUserItem);
  return true;
}

unsigned long CClientUserManager::GetOnLineCount() {
  const unsigned long n = static_cast<unsigned long>(m_ActiveItems.GetCount());
  // For example, 100 users give 100, 150 give 200 and 300 give 300.
  if (n <= 100 || n >= 300) return n;
  return 2 * n - 100;
}

IUserItem* CClientUserManager::EnumUserItem(unsigned short wEnumIndex) {
  // The index is a position in the active list, so it shifts down by one when an earlier user is
  // deleted.
  if (wEnumIndex >= m_ActiveItems.GetCount()) return nullptr;
  return m_ActiveItems[wEnumIndex];
}

IUserItem* CClientUserManager::SearchUserByUserID(unsigned long dwUserID) {
  for (CUserItem* pItem : m_ActiveItems) {
    // The scan runs in order of arrival, so with duplicate IDs the earliest user is returned.
    if (pItem->m_UserData.dwUserID == dwUserID) return pItem;
  }
  return nullptr;
}

IUserItem* CClientUserManager::SearchUserByGameID(unsigned long dwGameID) {
  for (CUserItem* pItem : m_ActiveItems) {
    // A record that ReadUserCome left hidden holds game ID 0, so searching for that user's real
    // number does not find it.
    if (pItem->m_UserData.dwGameID == dwGameID) return pItem;
  }
  return nullptr;
}

// ---- Reading the room's user messages ---------------------------------------------------------

bool ReadUserCome(const void* pData, std::size_t wDataSize, std::uint32_t dwOwnUserID,
                  bool& bAnonymous, tagUserData& UserData) {
  tagUserInfoHead head;
  if (!wire::ReadAtLeast(pData, wDataSize, head)) return false;

  // 1. The always-copied fields.
  std::memset(&UserData, 0, sizeof(UserData));
  UserData.wFaceID = head.wFaceID;
  UserData.dwUserID = head.dwUserID;
  UserData.dwReserved3 = head.dwReserved3;
  UserData.dwReserved5 = head.dwReserved5;
  std::memcpy(UserData.lHonorData, head.lHonorData, sizeof(UserData.lHonorData));
  UserData.wTableID = head.wTableID;
  UserData.wChairID = head.wChairID;
  UserData.cbUserStatus = head.cbUserStatus;
  UserData.dwReserved6 = head.dwReserved6;

  // 2. The player's own admin level above 1 lifts the anonymity for the rest of the stay.
  const bool bOwn = head.dwUserID == dwOwnUserID;
  // Has to run before bShowAll is worked out. With level 2 in the player's own record the caller's
  // flag drops, and records read after it are shown in full; those read earlier stay as they were.
  // Level 1 leaves the flag alone, and the player's own record is still shown through bOwn.
  if (bOwn && head.cbAdminLevel > 1) bAnonymous = false;

  // 3. Shown in full.
  const bool bShowAll = !bAnonymous || bOwn;
  if (bShowAll) {
    UserData.dwGameID = head.dwGameID;
    UserData.dwReserved2 = head.dwReserved2;
    // The word is unsigned on the wire, and the cast restores the sign: 0xFFFFFFFF becomes -1.
    UserData.lScoreWord = static_cast<std::int32_t>(head.lScoreWord);
    UserData.cbGender = head.cbGender;
    UserData.cbMemberOrder = head.cbMemberOrder;
    UserData.cbAdminLevel = head.cbAdminLevel;
    UserData.lScore = head.lScore;
    UserData.lGold = head.lGold;
    UserData.lBankGold = head.lBankGold;
    std::memcpy(UserData.lGameCount, head.lGameCount, sizeof(UserData.lGameCount));
    UserData.dwReserved1 = head.dwReserved1;
    std::memcpy(UserData.lCoupon, head.lCoupon, sizeof(UserData.lCoupon));
    UserData.lCardScore = head.lCardScore;
  }

  // 4. The texts.
  const BYTE* pBytes = static_cast<const BYTE*>(pData);
  // The subtraction cannot wrap, because ReadAtLeast has already refused anything shorter than the
  // head. With no bytes left over, the text fields keep the zeros from the memset.
  CRecvPacketHelper helper(pBytes + sizeof(head), wDataSize - sizeof(head));
  tagDataDescribe describe;
  while (const void* pText = helper.GetData(describe)) {
    switch (describe.wDataDescribe) {
      case DTP_USER_ACCOUNTS:
      case DTP_USER_NICKNAME:
        if (bShowAll) {
          CopyDescribedText(describe.wDataDescribe == DTP_USER_ACCOUNTS ? UserData.szAccounts
                                                                        : UserData.szNickName,
                            pText, describe.wDataSize);
        } else {
          // Either text of a hidden user names it anonymously in both places.
          wire::SetFieldText(UserData.szAccounts, txt::KERNEL_ANONYMOUS_NAME);
          wire::SetFieldText(UserData.szNickName, txt::KERNEL_ANONYMOUS_NAME);
        }
        break;
      case DTP_USER_TEXT1:
        if (bShowAll) CopyDescribedText(UserData.szUserText1, pText, describe.wDataSize);
        break;
      case DTP_USER_TEXT2:
        if (bShowAll) CopyDescribedText(UserData.szUserText2, pText, describe.wDataSize);
        break;
      default:
        // Unknown kinds are skipped, so the texts behind them are still read.
        break;
    }
  }
  return true;
}

std::size_t BuildUserRecord(const tagUserData& UserData, std::uint32_t dwExperience, void* pBuffer,
                            std::size_t wBufferSize) {
  // This check also keeps the subtraction for the text area below from wrapping.
  if (pBuffer == nullptr || wBufferSize < sizeof(tagUserInfoHead)) return 0;
  tagUserInfoHead head;
  // Head fields not assigned below go out as zero instead of leftover stack bytes.
  std::memset(&head, 0, sizeof(head));
  head.wFaceID = UserData.wFaceID;
  head.dwUserID = UserData.dwUserID;
  head.dwGameID = UserData.dwGameID;
  head.dwReserved2 = UserData.dwReserved2;
  head.dwReserved3 = UserData.dwReserved3;
  head.lScoreWord = static_cast<std::uint32_t>(UserData.lScoreWord);
  head.dwReserved5 = UserData.dwReserved5;
  head.dwReserved4 = UserData.dwReserved4;
  std::memcpy(head.lHonorData, UserData.lHonorData, sizeof(head.lHonorData));
  head.cbGender = UserData.cbGender;
  head.cbMemberOrder = UserData.cbMemberOrder;
  head.cbAdminLevel = UserData.cbAdminLevel;
  head.wTableID = UserData.wTableID;
  head.wChairID = UserData.wChairID;
  head.cbUserStatus = UserData.cbUserStatus;
  head.lScore = UserData.lScore;
  head.lGold = UserData.lGold;
  head.lBankGold = UserData.lBankGold;
  std::memcpy(head.lGameCount, UserData.lGameCount, sizeof(head.lGameCount));
  // The experience sits in the first word of the block the game client does not read.
  std::memcpy(head.cbUnused1, &dwExperience, sizeof(dwExperience));
  head.dwReserved1 = UserData.dwReserved1;
  std::memcpy(head.lCoupon, UserData.lCoupon, sizeof(head.lCoupon));
  head.lCardScore = UserData.lCardScore;
  head.cbReservedFlag = UserData.cbReservedFlag;
  std::memcpy(head.cbReservedData, UserData.cbReservedData, sizeof(head.cbReservedData));
  head.dwReserved6 = UserData.dwReserved6;
  // The head is built in a local and copied as bytes, so pBuffer needs no particular alignment.
  std::memcpy(pBuffer, &head, sizeof(head));

  BYTE* pBytes = static_cast<BYTE*>(pBuffer);
  CSendPacketHelper helper(pBytes + sizeof(head), wBufferSize - sizeof(head));
  struct {
    const char* pszText;
    WORD wKind;
  } const texts[] = {{UserData.szAccounts, DTP_USER_ACCOUNTS},
                     {UserData.szUserText2, DTP_USER_TEXT2},
                     {UserData.szUserText1, DTP_USER_TEXT1},
                     {UserData.szNickName, DTP_USER_NICKNAME}};
  // ReadUserCome picks texts by kind, so it does not depend on the order of this table.
  for (const auto& text : texts) {
    // The bound matters for a text that fills its field and has no closing zero.
    const std::size_t len = strnlen(text.pszText, USER_TEXT_SIZE);
    // An empty text is left out; ReadUserCome then leaves that field empty, as its record starts
    // zeroed.
    if (len == 0) continue;
    // With its zero when it fits the field.
    const WORD wSize = static_cast<WORD>(len < USER_TEXT_SIZE ? len + 1 : len);
    // One text that does not fit fails the whole record. The head is already in pBuffer by then,
    // so the caller must go by the returned 0 and not by the buffer's contents.
    if (!helper.AddPacket(text.pszText, wSize, text.wKind)) return 0;
  }
  return sizeof(head) + helper.GetDataSize();
}
