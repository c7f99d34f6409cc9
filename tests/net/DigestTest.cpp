// MD5 against the RFC 1321 test suite, and the XOR obfuscation of remembered texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "net/Digest.h"

namespace {

// The buffer starts as all 'x', so a zero at index 32 can only come from EncryptData, which writes
// 32 digits and a terminator.
std::string Md5Text(const std::string& text) {
  char digest[CMD5Encrypt::kDigestTextSize];
  std::memset(digest, 'x', sizeof digest);
  CMD5Encrypt::EncryptData(text.c_str(), digest);
  EXPECT_EQ(digest[32], '\0');
  return digest;
}

TEST(NetMd5, MatchesTheRfc1321TestSuite) {
  struct Row {
    const char* input;
    const char* digest;
  };
  // The last two inputs are 62 and 80 bytes. MD5 appends at least 9 bytes of padding and length,
  // so 62 bytes already need a second 64-byte block, and 80 fill one before the padding starts.
  const Row rows[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // The left side is a std::string, so this compares characters and not pointers.
  for (const Row& r : rows) EXPECT_EQ(Md5Text(r.input), r.digest) << '"' << r.input << '"';
}

// Feeding in pieces that straddle block boundaries gives the digest of the whole.
TEST(NetMd5, PiecewiseUpdatesEqualOneUpdateAndFinalStartsOver) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += static_cast<char>('a' + i % 26);
  unsigned char whole[16], pieces[16], again[16];
  CMD5 md5;
  md5.MD5Update(reinterpret_cast<const unsigned char*>(text.data()),
                static_cast<unsigned int>(text.size()));
  md5.MD5Final(whole);
  std::size_t at = 0;
  // The running totals are 1, 64, 65, 129, 194, 321 and 521: a block filled exactly, then one byte
  // left over that each later piece must join. The remaining 479 bytes go in after the loop.
  for (std::size_t step : {1u, 63u, 1u, 64u, 65u, 127u, 200u}) {
    md5.MD5Update(reinterpret_cast<const unsigned char*>(text.data() + at),
                  static_cast<unsigned int>(step));
    at += step;
  }
  md5.MD5Update(reinterpret_cast<const unsigned char*>(text.data() + at),
                static_cast<unsigned int>(text.size() - at));
  md5.MD5Final(pieces);
  EXPECT_EQ(0, std::memcmp(whole, pieces, 16));
  // The same object is used without a new set-up, so the digests agree only if MD5Final put the
  // state back to its start.
  md5.MD5Update(reinterpret_cast<const unsigned char*>(text.data()),
                static_cast<unsigned int>(text.size()));
  md5.MD5Final(again);
  EXPECT_EQ(0, std::memcmp(whole, again, 16));
}

// Input and output are the same 33 bytes, so the text must be read completely before the first
// digit overwrites it.
TEST(NetMd5, DigestsAPasswordFieldInPlace) {
  char field[33] = {};
  std::strcpy(field, "message digest");
  CMD5Encrypt::EncryptData(field, field);
  EXPECT_STREQ(field, "f96b697d7cb7938d525a2f31aaf161d0");
}

std::string Obfuscate(const std::string& text) {
  char out[2048];
  unsigned short n = CXOREncrypt::EncryptData(text.c_str(), out, sizeof out);
  EXPECT_EQ(n, std::strlen(out));
  return out;
}

// The result is built from the returned count, not up to a terminator, so a rejected text gives an
// empty string and a count that is too large shows up as trailing 'x'.
std::string Restore(const std::string& text, int* length = nullptr) {
  char out[300];
  std::memset(out, 'x', sizeof out);
  unsigned short n = CXOREncrypt::CrevasseData(text.c_str(), out, sizeof out);
  if (length) *length = n;
  return std::string(out, n);
}

TEST(NetXor, LengthIsFourDigitsPerPositionRoundedUpToFive) {
  struct Row {
    std::size_t chars;
    std::size_t digits;
  };
  // 6 characters round up to 10 positions, so 40 digits; 32 round up to 35, so 140; 255 is already
  // a multiple of 5 and gives 1020.
  const Row rows[] = {{1, 20},  {4, 20},  {5, 20},   {6, 40},
                      {10, 40}, {11, 60}, {32, 140}, {255, 1020}};
  for (const Row& r : rows) {
    std::string text(r.chars, 'p');
    std::string out = Obfuscate(text);
    EXPECT_EQ(out.size(), r.digits) << r.chars << " characters";
    EXPECT_EQ(out.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The first two digits are the character count in hexadecimal, so 11 characters start with
    // "0b".
    EXPECT_EQ(std::strtol(out.substr(0, 2).c_str(), nullptr, 16), static_cast<long>(r.chars))
        << "length in front";
    EXPECT_EQ(Restore(out), text);
  }
}

TEST(NetXor, SameTextTwiceDiffersAndBothRestore) {
  // A fixed seed makes draws from the lrand48 family repeat from run to run.
  srand48(12345);
  const std::string password = "s3cret!";
  std::string a = Obfuscate(password);
  std::string b = Obfuscate(password);
  EXPECT_NE(a, b);
  EXPECT_EQ(Restore(a), password);
  EXPECT_EQ(Restore(b), password);
  // Bytes above 0x7F (GB18030 texts) restore as well.
  const std::string chinese = "\xc4\xe3\xba\xc3";
  EXPECT_EQ(Restore(Obfuscate(chinese)), chinese);
}

TEST(NetXor, MalformedTextsAreRejected) {
  std::string good = Obfuscate("abcdef");  // 40 digits
  ASSERT_EQ(good.size(), 40u);
  struct Row {
    const char* why;
    std::string text;
  };
  // Six characters need exactly 40 digits, so 20 or 41 do not match the length byte, and a length
  // of 5 would need 20.
  const Row rows[] = {
      {"empty", ""},
      {"under 20 digits", good.substr(0, 19)},
      {"one block short of its length", good.substr(0, 20)},
      {"a digit too many", good + "0"},
      {"length byte says 5 in 40 digits", "05" + good.substr(2)},
      {"not hexadecimal in front", "zz" + good.substr(2)},
      {"not hexadecimal inside", good.substr(0, 10) + "g" + good.substr(11)},
  };
  for (const Row& r : rows) {
    // Starting at -1 shows that the 0 was returned by the call.
    int length = -1;
    std::string restored = Restore(r.text, &length);
    EXPECT_EQ(length, 0) << r.why;
  }
}

// A result equal to or above the given size means the output did not fit. EncryptData then counts
// the zero (21 for size 20), but on success it returns only the digits (20 for size 21).
TEST(NetXor, SmallOutputsGetTheSizeNeededAndNoOverrun) {
  char out[21];
  std::memset(out, 'x', sizeof out);
  // 5 characters need 20 digits and the zero: 20 is one short.
  EXPECT_EQ(CXOREncrypt::EncryptData("abcde", out, 20), 21);
  EXPECT_EQ(out[0], '\0');
  EXPECT_EQ(out[1], 'x');
  // This call also fills out with the text that the restoring calls below read.
  EXPECT_EQ(CXOREncrypt::EncryptData("abcde", out, 21), 20);

  char small[5];
  std::memset(small, 'x', sizeof small);
  // CrevasseData returns 5 whether or not the text fits, so only comparing with the size tells the
  // cases apart: 5 is not below 5, but it is below 6.
  EXPECT_EQ(CXOREncrypt::CrevasseData(out, small, 5), 5) << "the length, nothing restored";
  EXPECT_EQ(small[0], '\0');
  EXPECT_EQ(small[1], 'x');
  char exact[6];
  EXPECT_EQ(CXOREncrypt::CrevasseData(out, exact, 6), 5);
  EXPECT_STREQ(exact, "abcde");
}

TEST(NetXor, EmptyAndOverlongTexts) {
  char out[2048];
  EXPECT_EQ(CXOREncrypt::EncryptData("", out, sizeof out), 0);
  EXPECT_STREQ(out, "");
  // 256 is one more than two hexadecimal digits can state; modulo 256 it would become 0.
  std::string tooLong(256, 'q');
  EXPECT_EQ(CXOREncrypt::EncryptData(tooLong.c_str(), out, sizeof out), 0)
      << "not cut to length % 256";
  EXPECT_STREQ(out, "");
}

}  // namespace
