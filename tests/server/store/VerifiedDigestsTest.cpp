// The remembered digests: a digest that passed the slow hash passes again, any other digest
// and any other stored hash take the slow check again.
#include <gtest/gtest.h>

#include "server/store/Store.h"
#include "server/store/VerifiedDigests.h"

namespace {

TEST(VerifiedDigests, RememberOnlyWhatPassedAgainstTheSameStoredHash) {
  const std::string right = "0123456789abcdef0123456789abcdef";
  const std::string wrong = "fedcba9876543210fedcba9876543210";
  const std::string hashOfRight = store::HashPasswordDigest(right);
  const std::string hashOfWrong = store::HashPasswordDigest(wrong);
  ASSERT_FALSE(hashOfRight.empty());
  store::VerifiedDigests verified;

  struct Step {
    std::uint32_t user;
    const std::string* stored;
    const std::string* digest;
    bool passes;
  } steps[] = {
      {7, &hashOfRight, &wrong, false},  // nothing remembered yet
      {7, &hashOfRight, &right, true},   // the slow check, then remembered
      {7, &hashOfRight, &right, true},   // remembered
      {7, &hashOfRight, &wrong, false},  // another digest for the same user
      {8, &hashOfRight, &wrong, false},  // another user
      {7, &hashOfWrong, &right, false},  // the password changed: the old digest fails
      {7, &hashOfWrong, &wrong, true},   // and the new one passes
      {7, &hashOfRight, &wrong, false},  // changed back: not taken from the cache
  };
  for (const Step& s : steps) {
    EXPECT_EQ(verified.Verify(s.user, *s.stored, *s.digest), s.passes)
        << "user " << s.user << ", digest " << (s.digest == &right ? "right" : "wrong");
  }
}

TEST(VerifiedDigests, AFullTableStartsAfreshWithoutLosingCorrectness) {
  const std::string digest = "00112233445566778899aabbccddeeff";
  const std::string hash = store::HashPasswordDigest(digest);
  store::VerifiedDigests verified(2);
  for (std::uint32_t user = 1; user <= 5; ++user) EXPECT_TRUE(verified.Verify(user, hash, digest));
  for (std::uint32_t user = 1; user <= 5; ++user) {
    EXPECT_TRUE(verified.Verify(user, hash, digest));
    EXPECT_FALSE(verified.Verify(user, hash, "not the digest"));
  }
}

}  // namespace
