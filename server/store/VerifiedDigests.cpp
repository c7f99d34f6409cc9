/*
 * Answers repeated password checks from a per-user memory guarded by a mutex, and falls back to
 * the slow check on a miss. Only successes are remembered, so a wrong digest pays the full cost
 * each time.
 */
#include "server/store/VerifiedDigests.h"

#include <sodium.h>

#include "server/store/Store.h"

namespace store {

VerifiedDigests::VerifiedDigests(std::size_t capacity) : m_nCapacity(capacity) {
  if (sodium_init() < 0) m_nCapacity = 0;  // no keyed hash: every check takes the slow path
  randombytes_buf(m_Key.data(), m_Key.size());
}

VerifiedDigests::Tag VerifiedDigests::TagOf(const std::string& digest) const {
  Tag tag{};
  crypto_generichash(tag.data(), tag.size(), reinterpret_cast<const unsigned char*>(digest.data()),
                     digest.size(), m_Key.data(), m_Key.size());
  return tag;
}

bool VerifiedDigests::Verify(std::uint32_t userId, const std::string& storedHash,
                             const std::string& digest) {
  if (m_nCapacity == 0) return store::VerifyPasswordDigest(storedHash, digest);
  const Tag tag = TagOf(digest);
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto it = m_Entries.find(userId);
    // Both must match: the stored hash ties the entry to the current password, and the tag is
    // compared in constant time.
    if (it != m_Entries.end() && it->second.storedHash == storedHash &&
        sodium_memcmp(it->second.tag.data(), tag.data(), tag.size()) == 0) {
      return true;
    }
  }
  // The slow check runs without the lock, so other workers are not held up meanwhile.
  if (!store::VerifyPasswordDigest(storedHash, digest)) return false;
  std::lock_guard<std::mutex> lock(m_Mutex);
  // A new user at full capacity empties the whole map; a known user just replaces their entry.
  if (m_Entries.size() >= m_nCapacity && !m_Entries.count(userId)) m_Entries.clear();
  m_Entries[userId] = Entry{storedHash, tag};
  return true;
}

VerifiedDigests& ProcessVerifiedDigests() {
  static VerifiedDigests digests;
  return digests;
}

}  // namespace store
