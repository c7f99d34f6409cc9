// Helpers for wire records: packed little-endian structs read only after a size check,
// and fixed-size text fields that are always read up to their size and terminated.
//
// Declare records between `#pragma pack(push, 1)` and `#pragma pack(pop)`, then pin the
// layout with WIRE_RECORD_SIZE / WIRE_FIELD_OFFSET so the compiler checks every offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "wire records are little-endian; big-endian targets are not supported"
#endif

#define WIRE_RECORD_SIZE(Type, bytes)                                                  \
  static_assert(std::is_trivially_copyable_v<Type> && std::is_standard_layout_v<Type>, \
                #Type " must be a plain record");                                      \
  static_assert(sizeof(Type) == (bytes), #Type " has the wrong size")

#define WIRE_FIELD_OFFSET(Type, field, offset) \
  static_assert(offsetof(Type, field) == (offset), #Type "::" #field " has the wrong offset")

namespace wire {

// Copies a record of exactly sizeof(T) bytes; false (out untouched) on any other size.
template <typename T>
bool ReadExact(const void* data, std::size_t size, T& out) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (data == nullptr || size != sizeof(T)) return false;
  std::memcpy(&out, data, sizeof(T));
  return true;
}

// Copies the leading sizeof(T) bytes of a record at least that long; false otherwise.
template <typename T>
bool ReadAtLeast(const void* data, std::size_t size, T& out) {
  static_assert(std::is_trivially_copyable_v<T>);
  if (data == nullptr || size < sizeof(T)) return false;
  std::memcpy(&out, data, sizeof(T));
  return true;
}

// The text of a fixed-size field: up to the first zero, never past the field.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
  const void* end = std::memchr(field, 0, N);
  std::size_t len = end ? static_cast<std::size_t>(static_cast<const char*>(end) - field) : N;
  return std::string_view(field, len);
}

// Zero-terminates a received fixed-size field in place (its last byte becomes 0 when the
// field holds no terminator), so later C-string use cannot run past it.
template <std::size_t N>
void TerminateField(char (&field)[N]) {
  static_assert(N > 0);
  if (std::memchr(field, 0, N) == nullptr) field[N - 1] = 0;
}

// Copies text into a fixed-size field, truncating to N-1 bytes, zero-filling the rest.
template <std::size_t N>
void SetFieldText(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  std::size_t len = text.size() < N - 1 ? text.size() : N - 1;
  std::memset(field, 0, N);
  if (len > 0) std::memcpy(field, text.data(), len);
}

// Reads values one after another from a received buffer without ever passing its end.
class Reader {
 public:
  Reader(const void* data, std::size_t size)
      : m_pData(static_cast<const std::uint8_t*>(data)), m_nSize(data ? size : 0) {}

  std::size_t Remaining() const { return m_nSize - m_nPos; }
  std::size_t Position() const { return m_nPos; }
  const std::uint8_t* Current() const { return m_pData + m_nPos; }

  template <typename T>
  bool Read(T& out) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (Remaining() < sizeof(T)) return false;
    std::memcpy(&out, m_pData + m_nPos, sizeof(T));
    m_nPos += sizeof(T);
    return true;
  }
  bool ReadBytes(void* out, std::size_t n) {
    if (Remaining() < n) return false;
    if (n > 0) std::memcpy(out, m_pData + m_nPos, n);
    m_nPos += n;
    return true;
  }
  bool Skip(std::size_t n) {
    if (Remaining() < n) return false;
    m_nPos += n;
    return true;
  }

 private:
  const std::uint8_t* m_pData;
  std::size_t m_nSize;
  std::size_t m_nPos = 0;
};

}  // namespace wire
