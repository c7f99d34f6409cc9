// The platform's server list: game types, game kinds, stations (groups of rooms, possibly
// nested) and game servers (rooms), as the logon server sends them under main command 2.
//
// CServerListManager keeps them as a tree of list items (a root "inside" item, types under
// it, kinds under types, stations and servers under kinds and stations) and, beside the
// tree, one flat array per item genre that owns the items. Only rooms of this game's kind
// (333) with a server id of at most 21999 are kept; a room already present is never
// updated by a later list. Main thread only.
//
// The process-wide manager is GetServerListManager(): the logon screen fills it, the hall,
// the room list and the room session read it.
#pragma once

#include <cstdint>

#include "common/CArrayTemplate.h"
#include "proto/CMD_ServerList.h"

// ---- List items ---------------------------------------------------------------------------

enum enItemGenre {
  ItemGenre_Type = 0,
  ItemGenre_Kind = 1,
  ItemGenre_Station = 2,
  ItemGenre_Server = 3,
  ItemGenre_Inside = 4,
};

class CListItem;
class CListType;
class CListKind;
class CListStation;
class CListServer;
class CListInside;

using CListItemArray = CArrayTemplate<CListItem*>;

// Base of every item: its parent (nullptr for a root), its children (not owned) and its
// genre. Constructing an item appends it to its parent's children.
class CListItem {
 public:
  CListItem(CListItem* pParentItem, enItemGenre genre);
  virtual ~CListItem() = default;
  CListItem(const CListItem&) = delete;
  CListItem& operator=(const CListItem&) = delete;

  enItemGenre GetItemGenre() const { return m_ItemGenre; }
  CListItem* GetParentItem() const { return m_pParentItem; }
  int GetChildCount() const { return static_cast<int>(m_ItemPtrArray.GetCount()); }
  // The child at that index, or nullptr.
  CListItem* EnumChildItem(int nIndex) const;

  // First child of that genre with that id, or nullptr.
  CListType* SearchTypeItem(unsigned short wTypeID) const;
  CListKind* SearchKindItem(unsigned short wKindID) const;
  // First child of that genre whose kind id and own id match; if none and bDeepSearch,
  // the same search in each child's subtree, children in order, first hit wins.
  CListStation* SearchStationItem(unsigned short wKindID, unsigned short wStationID,
                                  bool bDeepSearch) const;
  CListServer* SearchServerItem(unsigned short wKindID, unsigned short wServerID,
                                bool bDeepSearch) const;

 private:
  friend class CServerListManager;
  // Takes the item out of its parent's children (an item destroyed before it was kept).
  void DetachFromParent();

  CListItem* m_pParentItem;
  CListItemArray m_ItemPtrArray;
  enItemGenre m_ItemGenre;
};

class CListType : public CListItem {
 public:
  CListType(CListItem* pParentItem, const tagGameType& info);
  const tagGameType& GetItemInfo() const { return m_GameType; }

 private:
  tagGameType m_GameType;
};

class CListKind : public CListItem {
 public:
  CListKind(CListItem* pParentItem, const tagGameKind& info);
  const tagGameKind& GetItemInfo() const { return m_GameKind; }

 private:
  tagGameKind m_GameKind;
};

class CListStation : public CListItem {
 public:
  CListStation(CListItem* pParentItem, CListKind* pListKind, const tagGameStation& info);
  CListKind* GetListKind() const { return m_pListKind; }
  const tagGameStation& GetItemInfo() const { return m_GameStation; }

 private:
  CListKind* m_pListKind;
  tagGameStation m_GameStation;
};

class CListServer : public CListItem {
 public:
  CListServer(CListItem* pParentItem, CListKind* pListKind, const tagGameServer& info);
  CListKind* GetListKind() const { return m_pListKind; }
  const tagGameServer& GetItemInfo() const { return m_GameServer; }

 private:
  friend class CServerListManager;
  CListKind* m_pListKind;
  tagGameServer m_GameServer;
};

class CListInside : public CListItem {
 public:
  CListInside(CListItem* pParentItem, const tagGameInside& info);
  const tagGameInside& GetItemInfo() const { return m_GameInside; }

 private:
  friend class CServerListManager;
  tagGameInside m_GameInside;
};

// ---- Manager ------------------------------------------------------------------------------

class CServerListManager {
 public:
  CServerListManager() = default;
  virtual ~CServerListManager();  // deletes every item
  CServerListManager(const CServerListManager&) = delete;
  CServerListManager& operator=(const CServerListManager&) = delete;

  // Makes a new root item (an empty inside item) and keeps everything else: items of
  // earlier logons stay, and types always hang under the first root ever made.
  void InitServerListManager();

  // Insert records in order by the rules of each genre; records that do not fit the tree
  // are skipped. False when wCount is 0 (types only), pData is nullptr with records to
  // insert, or an item cannot be allocated (the rest of the records are not inserted).
  bool InsertTypeItem(const tagGameType* pGameType, unsigned short wCount);
  bool InsertKindItem(const tagGameKind* pGameKind, unsigned short wCount);
  bool InsertStationItem(const tagGameStation* pGameStation, unsigned short wCount);
  bool InsertServerItem(const tagGameServer* pGameServer, unsigned short wCount);
  bool InsertInsideItem(const tagGameInside* pGameInside, unsigned short wCount);

  // The item at that index of its flat array, or nullptr.
  CListType* EnumTypeItem(int nIndex) const;
  CListKind* EnumKindItem(int nIndex) const;
  CListStation* EnumStationItem(int nIndex) const;
  CListServer* EnumServerItem(int nIndex) const;
  CListInside* EnumInsideItem(int nIndex) const;
  int GetTypeCount() const { return static_cast<int>(m_TypeArray.GetCount()); }
  int GetKindCount() const { return static_cast<int>(m_KindArray.GetCount()); }
  int GetStationCount() const { return static_cast<int>(m_StationArray.GetCount()); }
  int GetServerCount() const { return static_cast<int>(m_ServerArray.GetCount()); }
  int GetInsideCount() const { return static_cast<int>(m_InsideArray.GetCount()); }

  // First item of the flat array with that id (kind id and own id), or nullptr.
  CListType* SearchTypeItem(unsigned short wTypeID) const;
  CListKind* SearchKindItem(unsigned short wKindID) const;
  CListStation* SearchStationItem(unsigned short wKindID, unsigned short wStationID) const;
  CListServer* SearchServerItem(unsigned short wKindID, unsigned short wServerID) const;

  // Prints "[ %ld 人]" with the count into the first root item's text; false without one.
  bool UpdateGameOnLineCount(unsigned long dwOnLineCount);
  // Sets the room's online count; false for nullptr.
  bool UpdateGameServerOnLine(CListServer* pListServer, unsigned long dwOnLineCount);
  // Kinds keep the count of the list; nothing to do. True.
  bool UpdateGameKindOnLine(unsigned short wKindID, unsigned long dwOnLineCount);

  // One server list message (main 2): subs 100-103 insert the body's records, sub 104
  // sums the kinds' online counts onto the root item. False, changing nothing, for a body
  // that is not a whole number of records, and for other subs; else the insert's result.
  bool OnServerListMessage(unsigned short wSubCmdID, const void* pData, unsigned short wDataSize);

 private:
  // Keeps a new item in its flat array; on failure the item is taken out of the tree and
  // destroyed. False on failure.
  template <typename T>
  static bool Keep(CArrayTemplate<T*>& array, T* pItem);

  CArrayTemplate<CListType*> m_TypeArray;
  CArrayTemplate<CListKind*> m_KindArray;
  CArrayTemplate<CListStation*> m_StationArray;
  CArrayTemplate<CListInside*> m_InsideArray;
  CArrayTemplate<CListServer*> m_ServerArray;
};

// The process-wide server list (lives as long as the process).
CServerListManager& GetServerListManager();
