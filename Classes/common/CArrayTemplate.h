// CArrayTemplate: the program's growable array of plain records.
//
// Holds a count, a capacity and a grow step. When the array must grow, the capacity
// becomes the requested size plus the grow step or, with a grow step of 0, plus one
// eighth of the current count clamped to 4..1024. New slots are zeroed; removal shifts
// the rest down. Elements are copied bytewise, so only trivially copyable types fit.
//
// Out-of-range indexes are refused (false / nothing written); operator[] and ElementAt
// require a valid index (checked by assert), GetAt returns a zeroed element instead.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

using INT_PTR = std::intptr_t;

template <typename T>
class CArrayTemplate {
  static_assert(std::is_trivially_copyable_v<T>, "CArrayTemplate holds plain records only");

 public:
  CArrayTemplate() = default;
  explicit CArrayTemplate(INT_PTR growBy) : m_nGrowCount(growBy > 0 ? growBy : 0) {}
  ~CArrayTemplate() { std::free(m_pData); }
  CArrayTemplate(const CArrayTemplate& other) { Copy(other); }
  CArrayTemplate& operator=(const CArrayTemplate& other) {
    if (this != &other) Copy(other);
    return *this;
  }

  // ---- Information ---------------------------------------------------------------------
  bool IsEmpty() const { return m_nElementCount == 0; }
  INT_PTR GetCount() const { return m_nElementCount; }
  INT_PTR GetSize() const { return m_nElementCount; }
  INT_PTR GetUpperBound() const { return m_nElementCount - 1; }
  INT_PTR GetCapacity() const { return m_nMaxCount; }
  INT_PTR GetGrowCount() const { return m_nGrowCount; }
  void SetGrowCount(INT_PTR growBy) { m_nGrowCount = growBy > 0 ? growBy : 0; }

  // ---- Access --------------------------------------------------------------------------
  T* GetData() { return m_pData; }
  const T* GetData() const { return m_pData; }
  bool IsValidIndex(INT_PTR index) const { return index >= 0 && index < m_nElementCount; }

  // The element at index, or a zeroed element when index is out of range.
  T GetAt(INT_PTR index) const {
    if (!IsValidIndex(index)) return T{};
    return m_pData[index];
  }
  T& ElementAt(INT_PTR index) {
    assert(IsValidIndex(index));
    return m_pData[index];
  }
  const T& ElementAt(INT_PTR index) const {
    assert(IsValidIndex(index));
    return m_pData[index];
  }
  T& operator[](INT_PTR index) { return ElementAt(index); }
  const T& operator[](INT_PTR index) const { return ElementAt(index); }

  T* begin() { return m_pData; }
  T* end() { return m_pData + m_nElementCount; }
  const T* begin() const { return m_pData; }
  const T* end() const { return m_pData + m_nElementCount; }

  // ---- Changes -------------------------------------------------------------------------

  // Overwrites an existing element; false when index is out of range.
  bool SetAt(INT_PTR index, const T& element) {
    if (!IsValidIndex(index)) return false;
    m_pData[index] = element;
    return true;
  }

  // Sets the element at index, growing the array (zeroed slots) when index is past the end.
  bool SetAtGrow(INT_PTR index, const T& element) {
    if (index < 0 || index >= kMaxCount) return false;
    if (index >= m_nElementCount && !SetSize(index + 1)) return false;
    m_pData[index] = element;
    return true;
  }

  // Appends one element; returns its index, or -1 when the array cannot grow.
  INT_PTR Add(const T& element) {
    INT_PTR index = m_nElementCount;
    if (!SetSize(index + 1)) return -1;
    m_pData[index] = element;
    return index;
  }

  // Appends all elements of another array; returns the index of the first, or -1.
  INT_PTR Append(const CArrayTemplate& other) {
    INT_PTR index = m_nElementCount;
    if (other.m_nElementCount == 0) return index;
    if (this == &other) {
      CArrayTemplate copy(other);
      return Append(copy);
    }
    if (!SetSize(index + other.m_nElementCount)) return -1;
    std::memcpy(m_pData + index, other.m_pData, sizeof(T) * other.m_nElementCount);
    return index;
  }

  // Replaces the contents with a copy of another array.
  bool Copy(const CArrayTemplate& other) {
    if (this == &other) return true;
    m_nGrowCount = other.m_nGrowCount;
    RemoveAll();
    return Append(other) >= 0;
  }

  // Inserts count copies of element before index (0 <= index <= count).
  bool InsertAt(INT_PTR index, const T& element, INT_PTR count = 1) {
    if (index < 0 || index > m_nElementCount || count <= 0) return false;
    INT_PTR oldCount = m_nElementCount;
    if (count > kMaxCount - oldCount || !SetSize(oldCount + count)) return false;
    std::memmove(m_pData + index + count, m_pData + index, sizeof(T) * (oldCount - index));
    for (INT_PTR i = 0; i < count; ++i) m_pData[index + i] = element;
    return true;
  }

  // Removes count elements from index on, shifting the rest down. The range must lie
  // inside the array.
  bool RemoveAt(INT_PTR index, INT_PTR count = 1) {
    if (index < 0 || count <= 0 || index >= m_nElementCount || count > m_nElementCount - index)
      return false;
    INT_PTR tail = m_nElementCount - index - count;
    std::memmove(m_pData + index, m_pData + index + count, sizeof(T) * tail);
    m_nElementCount -= count;
    ZeroSlots(m_nElementCount, m_nElementCount + count);
    return true;
  }

  // Empties the array and frees its memory.
  void RemoveAll() {
    std::free(m_pData);
    m_pData = nullptr;
    m_nElementCount = 0;
    m_nMaxCount = 0;
  }

  // Sets the element count; growing zeroes the new slots, shrinking keeps the capacity.
  bool SetSize(INT_PTR newCount) {
    if (newCount < 0 || newCount > kMaxCount) return false;
    if (newCount > m_nMaxCount && !Grow(newCount)) return false;
    if (newCount > m_nElementCount) {
      ZeroSlots(m_nElementCount, newCount);
    } else if (newCount < m_nElementCount) {
      ZeroSlots(newCount, m_nElementCount);
    }
    m_nElementCount = newCount;
    return true;
  }

  // Releases the capacity beyond the count.
  void FreeExtra() {
    if (m_nElementCount == m_nMaxCount) return;
    if (m_nElementCount == 0) {
      RemoveAll();
      return;
    }
    void* p = std::realloc(m_pData, sizeof(T) * m_nElementCount);
    if (p == nullptr) return;
    m_pData = static_cast<T*>(p);
    m_nMaxCount = m_nElementCount;
  }

 private:
  static constexpr INT_PTR kMaxCount = INT32_MAX / static_cast<INT_PTR>(sizeof(T));

  // Zeroes the slots first..last-1. Counts never pass kMaxCount; the bound is written out so
  // that the compiler sees the size of every clear.
  void ZeroSlots(INT_PTR first, INT_PTR last) {
    if (first < 0 || last > kMaxCount || first >= last) return;
    std::memset(static_cast<void*>(m_pData + first), 0,
                sizeof(T) * static_cast<std::size_t>(last - first));
  }

  bool Grow(INT_PTR requested) {
    INT_PTR step = m_nGrowCount;
    if (step == 0) {
      step = m_nElementCount / 8;
      if (step < 4) step = 4;
      if (step > 1024) step = 1024;
    }
    INT_PTR capacity = requested + step;
    if (capacity > kMaxCount) capacity = kMaxCount;
    void* p = std::realloc(m_pData, sizeof(T) * capacity);
    if (p == nullptr) return false;
    m_pData = static_cast<T*>(p);
    m_nMaxCount = capacity;
    return true;
  }

  T* m_pData = nullptr;
  INT_PTR m_nMaxCount = 0;      // capacity
  INT_PTR m_nGrowCount = 0;     // grow step; 0: an eighth of the count, 4..1024
  INT_PTR m_nElementCount = 0;  // count
};
