// Remembers the password digests that passed the store's slow hash, so that a device logging
// on again (every bank collect, every room logon) costs a keyed hash instead of the slow one. Only
// a keyed hash of each digest is kept, under a key made at random for this process, together with
// the stored hash it was checked against: a changed password invalidates the entry.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace store {

class VerifiedDigests {
 public:
  explicit VerifiedDigests(std::size_t capacity = 100000);

  // True when digest matches storedHash (the store's kept form for the user).
  bool Verify(std::uint32_t userId, const std::string& storedHash, const std::string& digest);

 private:
  using Tag = std::array<unsigned char, 32>;
  struct Entry {
    std::string storedHash;
    Tag tag;
  };
  Tag TagOf(const std::string& digest) const;

  std::size_t m_nCapacity;
  std::array<unsigned char, 32> m_Key;
  std::mutex m_Mutex;  // workers verify at the same time
  std::unordered_map<std::uint32_t, Entry> m_Entries;
};

// The one of this process: the logon server and the rooms running in it share what passed.
VerifiedDigests& ProcessVerifiedDigests();

}  // namespace store
