/*
 * Builds and searches the tree of game types, kinds, stations and rooms that arrives in the list
 * messages. A message body is cut into fixed-size records, and an accepted record becomes an item
 * that is linked under its parent for tree searches and held in a flat array per genre, which owns
 * it. Order matters: a root must exist first, then types, kinds, stations and rooms, because a
 * record whose parent is not there yet is dropped, not kept for later. A record whose id is
 * already present under the searched parent is skipped, so the first one received stays. The
 * finish message writes the summed online count into the first root's display name.
 */
#include "hall/ServerListManager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

#include "texts/BuiltinTexts.h"

// ---- List items ---------------------------------------------------------------------------

CListItem::CListItem(CListItem* pParentItem, enItemGenre genre)
    : m_pParentItem(pParentItem), m_ItemGenre(genre) {
  // The new item links itself into the parent's child list here, so it is reachable from the tree
  // before a flat array owns it. Keep undoes this link when the array cannot take the item.
  if (m_pParentItem != nullptr) m_pParentItem->m_ItemPtrArray.Add(this);
}

// Removes this item from its parent's child list and forgets the parent. The search runs from the
// back because a freshly built item, the case Keep handles, was appended last. The item's own
// children are left untouched.
void CListItem::DetachFromParent() {
  if (m_pParentItem == nullptr) return;
  CListItemArray& siblings = m_pParentItem->m_ItemPtrArray;
  for (INT_PTR i = siblings.GetCount() - 1; i >= 0; --i) {
    if (siblings[i] == this) {
      siblings.RemoveAt(i);
      break;
    }
  }
  m_pParentItem = nullptr;
}

CListItem* CListItem::EnumChildItem(int nIndex) const {
  if (nIndex < 0 || nIndex >= m_ItemPtrArray.GetCount()) return nullptr;
  return m_ItemPtrArray[nIndex];
}

// Looks at direct children only. The genre test must come before the static_cast, since one child
// list can hold items of different genres, such as stations and rooms below the same kind.
CListType* CListItem::SearchTypeItem(unsigned short wTypeID) const {
  for (CListItem* child : m_ItemPtrArray) {
    if (child->GetItemGenre() != ItemGenre_Type) continue;
    auto* type = static_cast<CListType*>(child);
    if (type->GetItemInfo().wTypeID == wTypeID) return type;
  }
  return nullptr;
}

CListKind* CListItem::SearchKindItem(unsigned short wKindID) const {
  for (CListItem* child : m_ItemPtrArray) {
    if (child->GetItemGenre() != ItemGenre_Kind) continue;
    auto* kind = static_cast<CListKind*>(child);
    if (kind->GetItemInfo().wKindID == wKindID) return kind;
  }
  return nullptr;
}

// Two passes: the direct children first, then, for a deep search, each child's whole subtree. A
// match close to this item therefore wins over a deeper one. Without bDeepSearch a station nested
// in another station is not found.
CListStation* CListItem::SearchStationItem(unsigned short wKindID, unsigned short wStationID,
                                           bool bDeepSearch) const {
  for (CListItem* child : m_ItemPtrArray) {
    if (child->GetItemGenre() != ItemGenre_Station) continue;
    auto* station = static_cast<CListStation*>(child);
    const tagGameStation& info = station->GetItemInfo();
    if (info.wKindID == wKindID && info.wStationID == wStationID) return station;
  }
  if (!bDeepSearch) return nullptr;
  for (CListItem* child : m_ItemPtrArray) {
    if (CListStation* found = child->SearchStationItem(wKindID, wStationID, true)) return found;
  }
  return nullptr;
}

// Works like SearchStationItem: own children first, then the subtrees. A deep search from a kind
// is needed to reach rooms that hang below stations.
CListServer* CListItem::SearchServerItem(unsigned short wKindID, unsigned short wServerID,
                                         bool bDeepSearch) const {
  for (CListItem* child : m_ItemPtrArray) {
    if (child->GetItemGenre() != ItemGenre_Server) continue;
    auto* server = static_cast<CListServer*>(child);
    const tagGameServer& info = server->GetItemInfo();
    if (info.wKindID == wKindID && info.wServerID == wServerID) return server;
  }
  if (!bDeepSearch) return nullptr;
  for (CListItem* child : m_ItemPtrArray) {
    if (CListServer* found = child->SearchServerItem(wKindID, wServerID, true)) return found;
  }
  return nullptr;
}

// Each derived item clears its copy area, then copies the received record in.
CListType::CListType(CListItem* pParentItem, const tagGameType& info)
    : CListItem(pParentItem, ItemGenre_Type) {
  std::memset(&m_GameType, 0, sizeof(m_GameType));
  m_GameType = info;
}

CListKind::CListKind(CListItem* pParentItem, const tagGameKind& info)
    : CListItem(pParentItem, ItemGenre_Kind) {
  std::memset(&m_GameKind, 0, sizeof(m_GameKind));
  m_GameKind = info;
}

CListStation::CListStation(CListItem* pParentItem, CListKind* pListKind, const tagGameStation& info)
    : CListItem(pParentItem, ItemGenre_Station), m_pListKind(pListKind) {
  std::memset(&m_GameStation, 0, sizeof(m_GameStation));
  m_GameStation = info;
}

CListServer::CListServer(CListItem* pParentItem, CListKind* pListKind, const tagGameServer& info)
    : CListItem(pParentItem, ItemGenre_Server), m_pListKind(pListKind) {
  std::memset(&m_GameServer, 0, sizeof(m_GameServer));
  m_GameServer = info;
}

CListInside::CListInside(CListItem* pParentItem, const tagGameInside& info)
    : CListItem(pParentItem, ItemGenre_Inside) {
  std::memset(&m_GameInside, 0, sizeof(m_GameInside));
  m_GameInside = info;
}

// ---- Manager ------------------------------------------------------------------------------

namespace {

template <typename T>
void DeleteAll(CArrayTemplate<T*>& array) {
  // The array is emptied after the deletes so that it keeps no pointers to freed items.
  for (T* item : array) delete item;
  array.RemoveAll();
}

template <typename T>
T* ItemAt(const CArrayTemplate<T*>& array, int nIndex) {
  // An index out of range gives null instead of a bad read. InsertTypeItem and
  // UpdateGameOnLineCount rely on this to notice that there is no root yet.
  if (nIndex < 0 || nIndex >= array.GetCount()) return nullptr;
  return array[nIndex];
}

}  // namespace

CServerListManager::~CServerListManager() {
  // The tree links are not owning: each flat array deletes its own items.
  DeleteAll(m_TypeArray);
  DeleteAll(m_KindArray);
  DeleteAll(m_StationArray);
  DeleteAll(m_InsideArray);
  DeleteAll(m_ServerArray);
}

// Hands a new item to its flat array, which owns it from then on. When Add reports failure with a
// negative index, the item is taken out of its parent's child list before it is deleted; otherwise
// the tree would keep a dangling pointer.
template <typename T>
bool CServerListManager::Keep(CArrayTemplate<T*>& array, T* pItem) {
  if (array.Add(pItem) >= 0) return true;
  pItem->DetachFromParent();
  delete pItem;
  return false;
}

// Creates the root that types hang from. It has to run before the first type message, because
// without a root types are skipped, and then the kinds, stations and rooms below them are too. A
// further call appends another root, while index 0 stays the first one.
void CServerListManager::InitServerListManager() { InsertInsideItem(nullptr, 0); }

bool CServerListManager::InsertInsideItem(const tagGameInside* pGameInside, unsigned short wCount) {
  // No record: one root with an all-zero record. Otherwise one root per record.
  if (pGameInside == nullptr || wCount == 0) {
    tagGameInside empty;
    std::memset(&empty, 0, sizeof(empty));
    auto* root = new (std::nothrow) CListInside(nullptr, empty);
    return root != nullptr && Keep(m_InsideArray, root);
  }
  for (unsigned short i = 0; i < wCount; ++i) {
    // The field is terminated in a local copy, so the caller's const record stays as it was. The
    // other insert methods do the same.
    tagGameInside info = pGameInside[i];
    wire::TerminateField(info.szDisplayName);
    auto* root = new (std::nothrow) CListInside(nullptr, info);
    if (root == nullptr || !Keep(m_InsideArray, root)) return false;
  }
  return true;
}

// An empty type list is reported as a failure here, while the kind, station and room inserts
// accept a count of 0 as success.
bool CServerListManager::InsertTypeItem(const tagGameType* pGameType, unsigned short wCount) {
  if (wCount == 0 || pGameType == nullptr) return false;
  CListInside* root = EnumInsideItem(0);
  if (root == nullptr) return true;  // nowhere to hang types: all skipped
  for (unsigned short i = 0; i < wCount; ++i) {
    tagGameType info = pGameType[i];
    wire::TerminateField(info.szTypeName);
    // A type that is already under the root keeps its first record; the repeated one does not
    // update it.
    if (root->SearchTypeItem(info.wTypeID) != nullptr) continue;
    auto* type = new (std::nothrow) CListType(root, info);
    if (type == nullptr || !Keep(m_TypeArray, type)) return false;
  }
  return true;
}

// Records with an unknown type or a repeated kind are skipped and the result is still true. False
// means a null array or a failed allocation or Add, and the kinds inserted before that point stay
// in the list.
bool CServerListManager::InsertKindItem(const tagGameKind* pGameKind, unsigned short wCount) {
  if (wCount == 0) return true;
  if (pGameKind == nullptr) return false;
  CListType* type = nullptr;  // reused while consecutive records name the same type
  for (unsigned short i = 0; i < wCount; ++i) {
    tagGameKind info = pGameKind[i];
    wire::TerminateField(info.szKindName);
    if (type == nullptr || type->GetItemInfo().wTypeID != info.wTypeID)
      type = SearchTypeItem(info.wTypeID);
    if (type == nullptr) continue;
    // The duplicate test covers this type's children only. The same kind id under another type is
    // accepted, and the manager's SearchKindItem then returns the one added first.
    if (type->SearchKindItem(info.wKindID) != nullptr) continue;
    auto* kind = new (std::nothrow) CListKind(type, info);
    if (kind == nullptr || !Keep(m_KindArray, kind)) return false;
  }
  return true;
}

// Parents must precede their children in the data. With records (station 5, parent 0), (8, parent
// 5), (9, parent 5), station 5 hangs from the kind, 8 looks up 5, and 9 reuses that result. If 8
// came before 5, it would be dropped.
bool CServerListManager::InsertStationItem(const tagGameStation* pGameStation,
                                           unsigned short wCount) {
  if (wCount == 0) return true;
  if (pGameStation == nullptr) return false;
  CListKind* kind = nullptr;       // reused while consecutive records name the same kind
  CListStation* parent = nullptr;  // reused while they name the same parent station
  for (unsigned short i = 0; i < wCount; ++i) {
    tagGameStation info = pGameStation[i];
    wire::TerminateField(info.szStationName);
    // 1. The kind.
    if (kind == nullptr || kind->GetItemInfo().wKindID != info.wKindID) {
      kind = SearchKindItem(info.wKindID);
      // The remembered parent belongs to the previous kind and must go with it. Station ids are
      // matched together with a kind id, so an equal id could otherwise attach this station below
      // the wrong kind.
      parent = nullptr;
    }
    if (kind == nullptr) continue;
    // 2. No duplicate anywhere below the kind.
    if (kind->SearchStationItem(info.wKindID, info.wStationID, true) != nullptr) continue;
    // 3. The parent: the kind, or a station of this kind.
    CListItem* parentItem = kind;
    // Parent id 0 means the station hangs directly from its kind.
    if (info.wParentStationID != 0) {
      if (parent == nullptr || parent->GetItemInfo().wStationID != info.wParentStationID) {
        parent = kind->SearchStationItem(info.wKindID, info.wParentStationID, true);
      }
      if (parent == nullptr) continue;
      parentItem = parent;
    }
    // The kind is passed beside the parent, so a nested station still has its kind without
    // climbing the tree.
    auto* station = new (std::nothrow) CListStation(parentItem, kind, info);
    if (station == nullptr || !Keep(m_StationArray, station)) return false;
  }
  return true;
}

bool CServerListManager::InsertServerItem(const tagGameServer* pGameServer, unsigned short wCount) {
  if (wCount == 0) return true;
  if (pGameServer == nullptr) return false;
  CListKind* kind = nullptr;        // reused while consecutive records name the same kind
  CListStation* station = nullptr;  // reused while they name the same station
  for (unsigned short i = 0; i < wCount; ++i) {
    tagGameServer info = pGameServer[i];
    wire::TerminateField(info.szServerName);
    // 1. The kind.
    if (kind == nullptr || kind->GetItemInfo().wKindID != info.wKindID) {
      kind = SearchKindItem(info.wKindID);
      // Same reason as for stations: a remembered station is valid only for the kind it was found
      // under.
      station = nullptr;
    }
    if (kind == nullptr) continue;
    // 2. Only this game's rooms, in the id range, once.
    if (info.wServerID > kServerListMaxServerID || info.wKindID != kServerListKindID) continue;
    // The search is deep, so a room already placed under any station of this kind counts as a
    // duplicate even if this record names another station. The existing room is neither moved nor
    // refreshed.
    if (kind->SearchServerItem(kServerListKindID, info.wServerID, true) != nullptr) continue;
    // 3. The parent: the kind, or a station of this kind.
    CListItem* parentItem = kind;
    // Station id 0 puts the room directly under the kind. Any other id must name a station that is
    // already inserted at any depth, or the room is skipped.
    if (info.wStationID != 0) {
      if (station == nullptr || station->GetItemInfo().wStationID != info.wStationID) {
        station = kind->SearchStationItem(info.wKindID, info.wStationID, true);
      }
      if (station == nullptr) continue;
      parentItem = station;
    }
    auto* server = new (std::nothrow) CListServer(parentItem, kind, info);
    if (server == nullptr || !Keep(m_ServerArray, server)) return false;
  }
  return true;
}

CListType* CServerListManager::EnumTypeItem(int nIndex) const {
  return ItemAt(m_TypeArray, nIndex);
}
CListKind* CServerListManager::EnumKindItem(int nIndex) const {
  return ItemAt(m_KindArray, nIndex);
}
CListStation* CServerListManager::EnumStationItem(int nIndex) const {
  return ItemAt(m_StationArray, nIndex);
}
CListServer* CServerListManager::EnumServerItem(int nIndex) const {
  return ItemAt(m_ServerArray, nIndex);
}
CListInside* CServerListManager::EnumInsideItem(int nIndex) const {
  return ItemAt(m_InsideArray, nIndex);
}

// The manager's searches walk the flat arrays in insertion order, so they find an item at any
// depth without recursion, and the earliest one wins.
CListType* CServerListManager::SearchTypeItem(unsigned short wTypeID) const {
  for (CListType* item : m_TypeArray) {
    if (item->GetItemInfo().wTypeID == wTypeID) return item;
  }
  return nullptr;
}

CListKind* CServerListManager::SearchKindItem(unsigned short wKindID) const {
  for (CListKind* item : m_KindArray) {
    if (item->GetItemInfo().wKindID == wKindID) return item;
  }
  return nullptr;
}

CListStation* CServerListManager::SearchStationItem(unsigned short wKindID,
                                                    unsigned short wStationID) const {
  for (CListStation* item : m_StationArray) {
    const tagGameStation& info = item->GetItemInfo();
    if (info.wKindID == wKindID && info.wStationID == wStationID) return item;
  }
  return nullptr;
}

CListServer* CServerListManager::SearchServerItem(unsigned short wKindID,
                                                  unsigned short wServerID) const {
  for (CListServer* item : m_ServerArray) {
    const tagGameServer& info = item->GetItemInfo();
    if (info.wKindID == wKindID && info.wServerID == wServerID) return item;
  }
  return nullptr;
}

// The count is shown through the first root's display name, which is overwritten. snprintf is
// bounded by the field's size, so a long text is cut and still terminated. Returns false when
// there is no root.
bool CServerListManager::UpdateGameOnLineCount(unsigned long dwOnLineCount) {
  CListInside* root = EnumInsideItem(0);
  if (root == nullptr) return false;
  char* text = root->m_GameInside.szDisplayName;
  std::snprintf(text, sizeof(root->m_GameInside.szDisplayName), txt::SERVERLIST_ONLINE_COUNT,
                static_cast<long>(dwOnLineCount));
  return true;
}

// Changes this one room's count only. The finish message adds up the counts stored in the kinds,
// so the total does not follow from this value.
bool CServerListManager::UpdateGameServerOnLine(CListServer* pListServer,
                                                unsigned long dwOnLineCount) {
  if (pListServer == nullptr) return false;
  pListServer->m_GameServer.dwOnLineCount = static_cast<uint32_t>(dwOnLineCount);
  return true;
}

bool CServerListManager::UpdateGameKindOnLine(unsigned short, unsigned long) { return true; }

namespace {

// The record count of a body of whole records, or -1.
int RecordCount(unsigned short wDataSize, size_t recordSize) {
  // A trailing partial record rejects the whole body. With 40-byte records, 120 bytes give 3, 100
  // bytes give -1, and an empty body gives 0.
  if (wDataSize % recordSize != 0) return -1;
  return static_cast<int>(wDataSize / recordSize);
}

}  // namespace

// Turns one list message into inserts or, for the finish message, into the total. A null body is
// accepted only with size 0. An unknown sub command returns false.
bool CServerListManager::OnServerListMessage(unsigned short wSubCmdID, const void* pData,
                                             unsigned short wDataSize) {
  if (pData == nullptr && wDataSize != 0) return false;
  // Each record is copied out of the body before use (the body has no alignment).
  auto insert = [&](auto* record, auto inserter) -> bool {
    using Record = std::remove_pointer_t<decltype(record)>;
    const int count = RecordCount(wDataSize, sizeof(Record));
    if (count < 0) return false;
    CArrayTemplate<Record> records;
    // A failed SetSize ends the message before anything is copied or inserted. For count 0 the
    // inserter is still called, so it decides what an empty list means: false for types, true for
    // the others.
    if (count > 0 && !records.SetSize(count)) return false;
    if (count > 0)
      std::memcpy(records.GetData(), pData, static_cast<size_t>(count) * sizeof(Record));
    return (this->*inserter)(records.GetData(), static_cast<unsigned short>(count));
  };
  switch (wSubCmdID) {
    // The null pointer is never read; its type alone tells the lambda which record size to use and
    // must match the inserter beside it.
    case SUB_GP_LIST_TYPE:
      return insert(static_cast<tagGameType*>(nullptr), &CServerListManager::InsertTypeItem);
    case SUB_GP_LIST_KIND:
      return insert(static_cast<tagGameKind*>(nullptr), &CServerListManager::InsertKindItem);
    case SUB_GP_LIST_STATION:
      return insert(static_cast<tagGameStation*>(nullptr), &CServerListManager::InsertStationItem);
    case SUB_GP_LIST_SERVER:
      return insert(static_cast<tagGameServer*>(nullptr), &CServerListManager::InsertServerItem);
    // Adds the online counts of the known kinds and ignores the message body. Kinds with 120 and
    // 30 players give 150. It has to come after the kind lists, or their counts are missing from
    // the total.
    case SUB_GP_LIST_FINISH: {
      unsigned long total = 0;
      for (CListKind* kind : m_KindArray) total += kind->GetItemInfo().dwOnLineCount;
      return UpdateGameOnLineCount(total);
    }
    default:
      return false;
  }
}

CServerListManager& GetServerListManager() {
  // Built on the first call and then shared by all callers until the program ends. This function
  // does not create the root itself; InitServerListManager does that.
  static CServerListManager manager;
  return manager;
}
