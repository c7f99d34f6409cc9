// CFactoryTemplate: a pool that owns every record it ever allocated.
//
// Three arrays of record pointers: the free records, the active records and the storage
// (every record ever allocated, which alone frees memory at destruction). ActiveItem
// hands out the last free record before allocating a new one; FreeItem returns an active
// record to the free list. Records are reused, never freed, while the pool lives.
#pragma once

#include "common/CArrayTemplate.h"

template <typename T>
class CFactoryTemplate {
 public:
  // maxStorage 0 means no limit on the number of records.
  explicit CFactoryTemplate(INT_PTR maxStorage = 0) : m_nMaxStorage(maxStorage) {}
  ~CFactoryTemplate() {
    for (INT_PTR i = 0; i < m_StorageItems.GetCount(); ++i) delete m_StorageItems[i];
    m_StorageItems.RemoveAll();
    m_ActiveItems.RemoveAll();
    m_FreeItems.RemoveAll();
  }
  CFactoryTemplate(const CFactoryTemplate&) = delete;
  CFactoryTemplate& operator=(const CFactoryTemplate&) = delete;

  // An active record: the last free one, or a new value-initialised one when none is free
  // and the storage is below its limit; nullptr when neither is possible.
  T* ActiveItem() {
    INT_PTR freeCount = m_FreeItems.GetCount();
    if (freeCount > 0) {
      T* item = m_FreeItems[freeCount - 1];
      if (m_ActiveItems.Add(item) < 0) return nullptr;
      m_FreeItems.RemoveAt(freeCount - 1);
      return item;
    }
    if (m_nMaxStorage > 0 && m_StorageItems.GetCount() >= m_nMaxStorage) return nullptr;
    T* item = new T();
    if (m_StorageItems.Add(item) < 0) {
      delete item;
      return nullptr;
    }
    if (m_ActiveItems.Add(item) < 0) {
      m_StorageItems.RemoveAt(m_StorageItems.GetCount() - 1);
      delete item;
      return nullptr;
    }
    return item;
  }

  // Moves an active record to the free list; a record that is not active is ignored.
  bool FreeItem(T* item) {
    for (INT_PTR i = 0; i < m_ActiveItems.GetCount(); ++i) {
      if (m_ActiveItems[i] != item) continue;
      if (m_FreeItems.Add(item) < 0) return false;
      m_ActiveItems.RemoveAt(i);
      return true;
    }
    return false;
  }

  // Returns every active record to the free list.
  void FreeAllItem() {
    for (INT_PTR i = 0; i < m_ActiveItems.GetCount(); ++i) m_FreeItems.Add(m_ActiveItems[i]);
    m_ActiveItems.RemoveAll();
  }

  INT_PTR GetActiveCount() const { return m_ActiveItems.GetCount(); }
  INT_PTR GetFreeCount() const { return m_FreeItems.GetCount(); }
  INT_PTR GetStorageCount() const { return m_StorageItems.GetCount(); }
  // The index-th active record, or nullptr.
  T* EnumActiveObject(INT_PTR index) const { return m_ActiveItems.GetAt(index); }
  T* EnumStorageObject(INT_PTR index) const { return m_StorageItems.GetAt(index); }

 private:
  INT_PTR m_nMaxStorage;
  CArrayTemplate<T*> m_FreeItems;
  CArrayTemplate<T*> m_ActiveItems;
  CArrayTemplate<T*> m_StorageItems;
};
