// The users of a room: one CUserItem per user, each holding a tagUserData record, kept by
// CClientUserManager in order of arrival. Items of users who left go to a storage list
// with a cleared record and are taken again, most recent first, by the next user who comes;
// the manager owns every item and deletes them only when it goes. The table map points to
// the same items; the room frees a chair before the item is cleared.
//
// The readers below turn the room's user messages (main 2) into the record: every message is
// size-checked first, and a record that does not pass changes nothing. Main thread only.
#pragma once

#include <cstdint>

#include "common/CArrayTemplate.h"
#include "proto/CMD_Room.h"
#include "proto/IPCMessages.h"

// ---- Users ----------------------------------------------------------------------------------

class IUserItem {
 public:
  virtual bool IsActive() { return true; }
  virtual std::uint32_t GetUserID() { return 0; }
  virtual const char* GetUserName() { return nullptr; }
  virtual const char* GetUserNickName() { return nullptr; }
  virtual long GetUserPlayCount() { return 0; }
  virtual tagUserData* GetUserData() { return nullptr; }
  virtual void SetUserScore(const tagUserScore*) {}
  virtual void SetUserStatus(const tagUserStatus*) {}

 protected:
  ~IUserItem() = default;
};

class CUserItem : public IUserItem {
 public:
  CUserItem() { CleanData(); }
  CUserItem(const CUserItem&) = delete;
  CUserItem& operator=(const CUserItem&) = delete;

  bool IsActive() override { return m_bActive; }
  std::uint32_t GetUserID() override { return m_UserData.dwUserID; }
  const char* GetUserName() override { return m_UserData.szAccounts; }
  const char* GetUserNickName() override { return m_UserData.szNickName; }
  // The first four game counters summed.
  long GetUserPlayCount() override;
  tagUserData* GetUserData() override { return &m_UserData; }
  // The score's first word into lScore and its five game counters; nothing else.
  void SetUserScore(const tagUserScore* pUserScore) override;
  // Table, chair and status.
  void SetUserStatus(const tagUserStatus* pUserStatus) override;
  virtual ~CUserItem() = default;

  // Not active, the record zero, no table and no chair.
  void CleanData();

 private:
  friend class CClientUserManager;
  // Aligned like a heap record: its fields sit at their natural alignment.
  alignas(8) tagUserData m_UserData;
  bool m_bActive = false;
};

// ---- The manager ------------------------------------------------------------------------------

class IUserManagerSink {
 public:
  virtual void OnUserItemAcitve(IUserItem* pIUserItem) = 0;
  virtual void OnUserItemUpdate(IUserItem* pIUserItem) = 0;
  virtual void OnUserItemDelete(IUserItem* pIUserItem) = 0;

 protected:
  ~IUserManagerSink() = default;
};

class IClientUserManager {
 public:
  virtual bool SetUserManagerSink(IUserManagerSink*) { return true; }
  virtual IUserItem* ActiveUserItem(tagUserData&) { return nullptr; }
  virtual bool DeleteUserItem(IUserItem*) { return true; }
  virtual bool UpdateUserItemScore(IUserItem*, const tagUserScore*) { return true; }
  virtual bool UpdateUserItemStatus(IUserItem*, const tagUserStatus*) { return true; }
  virtual unsigned long GetOnLineCount() { return 0; }
  virtual IUserItem* EnumUserItem(unsigned short) { return nullptr; }
  virtual IUserItem* SearchUserByUserID(unsigned long) { return nullptr; }
  virtual IUserItem* SearchUserByGameID(unsigned long) { return nullptr; }

 protected:
  ~IClientUserManager() = default;
};

class CClientUserManager : public IClientUserManager {
 public:
  CClientUserManager() = default;
  CClientUserManager(const CClientUserManager&) = delete;
  CClientUserManager& operator=(const CClientUserManager&) = delete;

  // False for null.
  bool SetUserManagerSink(IUserManagerSink* pSink) override;
  // The most recently stored item (or a new one), active, holding a copy of the record;
  // appended to the users and announced to the sink. Null when no item can be had.
  IUserItem* ActiveUserItem(tagUserData& UserData) override;
  // False, changing nothing, for an item that is not one of the active users; else it goes
  // to the storage list (the others keep their order), the sink hears of it, then its
  // record is cleared.
  bool DeleteUserItem(IUserItem* pIUserItem) override;
  // False for a null item or score.
  bool UpdateUserItemScore(IUserItem* pIUserItem, const tagUserScore* pUserScore) override;
  bool UpdateUserItemStatus(IUserItem* pIUserItem, const tagUserStatus* pUserStatus) override;
  // With n users: n when n is at most 100 or at least 300, else 2n - 100.
  unsigned long GetOnLineCount() override;
  IUserItem* EnumUserItem(unsigned short wEnumIndex) override;
  IUserItem* SearchUserByUserID(unsigned long dwUserID) override;
  IUserItem* SearchUserByGameID(unsigned long dwGameID) override;
  // Stored items first, then the active ones, each list from its end.
  virtual ~CClientUserManager();

  INT_PTR GetUserCount() const { return m_ActiveItems.GetCount(); }
  INT_PTR GetSpareCount() const { return m_SpareItems.GetCount(); }

 private:
  // Which of the users is this item; -1 when none.
  INT_PTR FindActive(const IUserItem* pIUserItem) const;

  CArrayTemplate<CUserItem*> m_ActiveItems;
  CArrayTemplate<CUserItem*> m_SpareItems;
  IUserManagerSink* m_pSink = nullptr;
};

// ---- Reading the room's user messages ---------------------------------------------------------

// The user come record (2 / 100): at least the 332 fixed bytes, then described texts.
// `dwOwnUserID` is the logged-on user; when the record is the player's own with an admin
// level above 1, `bAnonymous` is cleared. A user who is not shown in full (anonymous room,
// not the player) keeps only table, chair, status, face, rights and the honour block, and
// account and nickname read "匿名用户". False (nothing changed) for a short record.
bool ReadUserCome(const void* pData, std::size_t wDataSize, std::uint32_t dwOwnUserID,
                  bool& bAnonymous, tagUserData& UserData);

// The fixed user record and described texts of a user (IPC 3/1, as the room hands a record
// to the game client): `dwExperience` into the experience field (dwReserved2), the four texts
// as items of kinds 3, 9, 301 and 305. Returns the record's size (0 when it does not fit).
std::size_t BuildUserRecord(const tagUserData& UserData, std::uint32_t dwExperience, void* pBuffer,
                            std::size_t wBufferSize);
