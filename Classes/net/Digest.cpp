/*
 * Hashes texts with MD5 and turns short texts into hexadecimal digits that can be turned back.
 * MD5Update gathers bytes in a 64-byte block, MD5Transform mixes each full block into the four
 * state words, and MD5Final pads, writes the state out and resets the object, so that one CMD5 can
 * hash text after text. CXOREncrypt shares nothing with that: EncryptData writes its key into the
 * output, so CrevasseData needs only the text itself, whose size and digits it checks before it
 * restores a byte.
 */
#include "net/Digest.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "net/NetLog.h"

using net::NetLog;

// ---- CMD5 -------------------------------------------------------------------------------

namespace {

// Shift amounts of the four rounds.
constexpr int S11 = 7, S12 = 12, S13 = 17, S14 = 22;
constexpr int S21 = 5, S22 = 9, S23 = 14, S24 = 20;
constexpr int S31 = 4, S32 = 11, S33 = 16, S34 = 23;
constexpr int S41 = 6, S42 = 10, S43 = 15, S44 = 21;

// A bitwise choice: where a bit of x is 1 the result takes the bit of y, elsewhere that of z.
inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & y) | (~x & z);
}
// The same choice as F with z as the selector: x where z is 1, y where it is 0.
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
  return (x & z) | (y & ~z);
}
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }
// n must stay within 1 to 31, since a shift by 32 is undefined for a 32-bit value; the round
// tables use 4 to 23.
inline std::uint32_t Rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// One of the 64 operations. The round function is a template argument, so it is fixed at compile
// time. Only a changes; sums wrap modulo 2^32, which the algorithm relies on.
template <std::uint32_t (*Fn)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void Step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t x, int s, std::uint32_t ac) {
  a += Fn(b, c, d) + x + ac;
  a = Rotl(a, s) + b;
}

}  // namespace

// The first padding byte is 0x80 and the other 63 are zero, which is enough for the longest
// padding MD5Final asks for, 64 bytes.
const unsigned char CMD5::m_cbPadding[64] = {0x80};

void CMD5::MD5Init() {
  m_dwCount[0] = m_dwCount[1] = 0;
  // The starting values of RFC 1321. Written low byte first they read 01 23 45 67 89 ab cd ef,
  // then fe dc ba 98 76 54 32 10.
  m_dwState[0] = 0x67452301;
  m_dwState[1] = 0xefcdab89;
  m_dwState[2] = 0x98badcfe;
  m_dwState[3] = 0x10325476;
  MD5_memset(m_cbBuffer, 0, sizeof m_cbBuffer);
}

void CMD5::MD5Update(const unsigned char* pInput, unsigned int nLength) {
  // Step 1. Bytes already in the block, and the bit count.
  unsigned int index = (m_dwCount[0] >> 3) & 0x3F;
  // The low word wraps at 2^32 bits; a sum smaller than what was added shows the wrap and carries
  // one into the high word.
  if ((m_dwCount[0] += nLength << 3) < (nLength << 3)) m_dwCount[1]++;
  // The three bits that nLength << 3 pushed out belong to the high word.
  m_dwCount[1] += nLength >> 29;
  unsigned int partLen = 64 - index;

  // Step 2. Complete the block, then transform whole blocks straight from the input.
  unsigned int i = 0;
  // With an empty block and 100 bytes, partLen is 64: one block is transformed, i stops at 64 and
  // the last 36 bytes are kept. With fewer bytes than partLen nothing is transformed and the input
  // is only appended.
  if (nLength >= partLen) {
    MD5_memcpy(&m_cbBuffer[index], pInput, partLen);
    MD5Transform(m_dwState, m_cbBuffer);
    for (i = partLen; i + 63 < nLength; i += 64) MD5Transform(m_dwState, &pInput[i]);
    index = 0;
  }
  // Step 3. Keep the rest.
  MD5_memcpy(&m_cbBuffer[index], &pInput[i], nLength - i);
}

void CMD5::MD5Final(unsigned char* pDigest) {
  unsigned char bits[8];
  // The count is saved before padding, because the MD5Update calls below also add the padding to
  // m_dwCount.
  Encode(bits, m_dwCount, 8);
  // Pad to 56 mod 64, then append the bit count.
  unsigned int index = (m_dwCount[0] >> 3) & 0x3f;
  // Leaves exactly 8 bytes for the count. After 3 bytes, 53 are added: 3 + 53 + 8 = 64. With 60 in
  // the block the count no longer fits, so 60 are added and a second block is filled: 60 + 60 + 8
  // = 128.
  unsigned int padLen = index < 56 ? 56 - index : 120 - index;
  MD5Update(m_cbPadding, padLen);
  MD5Update(bits, 8);
  Encode(pDigest, m_dwState, 16);
  MD5Init();
}

void CMD5::MD5Transform(std::uint32_t state[4], const unsigned char block[64]) {
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], x[16];
  Decode(x, block, 64);

  // Round 1
  Step<F>(a, b, c, d, x[0], S11, 0xd76aa478);
  // The four words swap roles from step to step, so the word updated last is passed as b to the
  // next step.
  Step<F>(d, a, b, c, x[1], S12, 0xe8c7b756);
  Step<F>(c, d, a, b, x[2], S13, 0x242070db);
  Step<F>(b, c, d, a, x[3], S14, 0xc1bdceee);
  Step<F>(a, b, c, d, x[4], S11, 0xf57c0faf);
  Step<F>(d, a, b, c, x[5], S12, 0x4787c62a);
  Step<F>(c, d, a, b, x[6], S13, 0xa8304613);
  Step<F>(b, c, d, a, x[7], S14, 0xfd469501);
  Step<F>(a, b, c, d, x[8], S11, 0x698098d8);
  Step<F>(d, a, b, c, x[9], S12, 0x8b44f7af);
  Step<F>(c, d, a, b, x[10], S13, 0xffff5bb1);
  Step<F>(b, c, d, a, x[11], S14, 0x895cd7be);
  Step<F>(a, b, c, d, x[12], S11, 0x6b901122);
  Step<F>(d, a, b, c, x[13], S12, 0xfd987193);
  Step<F>(c, d, a, b, x[14], S13, 0xa679438e);
  Step<F>(b, c, d, a, x[15], S14, 0x49b40821);
  // Round 2
  Step<G>(a, b, c, d, x[1], S21, 0xf61e2562);
  // This round takes the message words in steps of 5 modulo 16: 1, 6, 11, 0 and so on.
  Step<G>(d, a, b, c, x[6], S22, 0xc040b340);
  Step<G>(c, d, a, b, x[11], S23, 0x265e5a51);
  Step<G>(b, c, d, a, x[0], S24, 0xe9b6c7aa);
  Step<G>(a, b, c, d, x[5], S21, 0xd62f105d);
  Step<G>(d, a, b, c, x[10], S22, 0x02441453);
  Step<G>(c, d, a, b, x[15], S23, 0xd8a1e681);
  Step<G>(b, c, d, a, x[4], S24, 0xe7d3fbc8);
  Step<G>(a, b, c, d, x[9], S21, 0x21e1cde6);
  Step<G>(d, a, b, c, x[14], S22, 0xc33707d6);
  Step<G>(c, d, a, b, x[3], S23, 0xf4d50d87);
  Step<G>(b, c, d, a, x[8], S24, 0x455a14ed);
  Step<G>(a, b, c, d, x[13], S21, 0xa9e3e905);
  Step<G>(d, a, b, c, x[2], S22, 0xfcefa3f8);
  Step<G>(c, d, a, b, x[7], S23, 0x676f02d9);
  Step<G>(b, c, d, a, x[12], S24, 0x8d2a4c8a);
  // Round 3
  Step<H>(a, b, c, d, x[5], S31, 0xfffa3942);
  // Here the word index advances by 3 modulo 16: 5, 8, 11, 14, 1.
  Step<H>(d, a, b, c, x[8], S32, 0x8771f681);
  Step<H>(c, d, a, b, x[11], S33, 0x6d9d6122);
  Step<H>(b, c, d, a, x[14], S34, 0xfde5380c);
  Step<H>(a, b, c, d, x[1], S31, 0xa4beea44);
  Step<H>(d, a, b, c, x[4], S32, 0x4bdecfa9);
  Step<H>(c, d, a, b, x[7], S33, 0xf6bb4b60);
  Step<H>(b, c, d, a, x[10], S34, 0xbebfbc70);
  Step<H>(a, b, c, d, x[13], S31, 0x289b7ec6);
  Step<H>(d, a, b, c, x[0], S32, 0xeaa127fa);
  Step<H>(c, d, a, b, x[3], S33, 0xd4ef3085);
  Step<H>(b, c, d, a, x[6], S34, 0x04881d05);
  Step<H>(a, b, c, d, x[9], S31, 0xd9d4d039);
  Step<H>(d, a, b, c, x[12], S32, 0xe6db99e5);
  Step<H>(c, d, a, b, x[15], S33, 0x1fa27cf8);
  Step<H>(b, c, d, a, x[2], S34, 0xc4ac5665);
  // Round 4
  Step<I>(a, b, c, d, x[0], S41, 0xf4292244);
  // Here the word index advances by 7 modulo 16: 0, 7, 14, 5.
  Step<I>(d, a, b, c, x[7], S42, 0x432aff97);
  Step<I>(c, d, a, b, x[14], S43, 0xab9423a7);
  Step<I>(b, c, d, a, x[5], S44, 0xfc93a039);
  Step<I>(a, b, c, d, x[12], S41, 0x655b59c3);
  Step<I>(d, a, b, c, x[3], S42, 0x8f0ccc92);
  Step<I>(c, d, a, b, x[10], S43, 0xffeff47d);
  Step<I>(b, c, d, a, x[1], S44, 0x85845dd1);
  Step<I>(a, b, c, d, x[8], S41, 0x6fa87e4f);
  Step<I>(d, a, b, c, x[15], S42, 0xfe2ce6e0);
  Step<I>(c, d, a, b, x[6], S43, 0xa3014314);
  Step<I>(b, c, d, a, x[13], S44, 0x4e0811a1);
  Step<I>(a, b, c, d, x[4], S41, 0xf7537e82);
  Step<I>(d, a, b, c, x[11], S42, 0xbd3af235);
  Step<I>(c, d, a, b, x[2], S43, 0x2ad7d2bb);
  Step<I>(b, c, d, a, x[9], S44, 0xeb86d391);

  // The result is added to the old state rather than replacing it, which chains each block to
  // those before it.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  std::memset(x, 0, sizeof x);
}

// Writes words low byte first whatever the byte order of the machine; len counts bytes and must be
// a multiple of 4.
void CMD5::Encode(unsigned char* output, const std::uint32_t* input, unsigned int len) {
  for (unsigned int i = 0, j = 0; j < len; i++, j += 4) {
    output[j] = static_cast<unsigned char>(input[i] & 0xff);
    output[j + 1] = static_cast<unsigned char>((input[i] >> 8) & 0xff);
    output[j + 2] = static_cast<unsigned char>((input[i] >> 16) & 0xff);
    output[j + 3] = static_cast<unsigned char>((input[i] >> 24) & 0xff);
  }
}

void CMD5::Decode(std::uint32_t* output, const unsigned char* input, unsigned int len) {
  for (unsigned int i = 0, j = 0; j < len; i++, j += 4) {
    output[i] = static_cast<std::uint32_t>(input[j]) |
                (static_cast<std::uint32_t>(input[j + 1]) << 8) |
                (static_cast<std::uint32_t>(input[j + 2]) << 16) |
                (static_cast<std::uint32_t>(input[j + 3]) << 24);
  }
}

void CMD5::MD5_memcpy(unsigned char* output, const unsigned char* input, unsigned int len) {
  if (len > 0) std::memcpy(output, input, len);
}

void CMD5::MD5_memset(unsigned char* output, int value, unsigned int len) {
  if (len > 0) std::memset(output, value, len);
}

// ---- CMD5Encrypt ------------------------------------------------------------------------

void CMD5Encrypt::EncryptData(const char* pszSource, char* pszDigest) {
  // The digest is complete before anything is written, so source and output may overlap.
  unsigned char digest[16];
  CMD5 md5;
  // A null source is hashed as the empty text.
  const char* source = pszSource != nullptr ? pszSource : "";
  md5.MD5Update(reinterpret_cast<const unsigned char*>(source),
                static_cast<unsigned int>(std::strlen(source)));
  md5.MD5Final(digest);
  char text[kDigestTextSize];
  // Each call writes two digits and a zero; the next one overwrites that zero, and the last leaves
  // it at text[32].
  for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
  std::memcpy(pszDigest, text, sizeof text);
}

// ---- CXOREncrypt ------------------------------------------------------------------------

namespace {

constexpr int kKeyLength = 5;    // key bytes, one per position in turn
constexpr int kGroupDigits = 4;  // "%02x%02x": key byte, obfuscated byte
constexpr int kBlockDigits = kKeyLength * kGroupDigits;

// Integer division does the rounding: 6 gives (6 + 4) / 5 * 5 = 10, 5 stays 5 and 0 stays 0.
int RoundUpToKey(int length) { return (length + kKeyLength - 1) / kKeyLength * kKeyLength; }

// Value of one hexadecimal digit, or -1.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Upper case is accepted too, although EncryptData writes lower case only.
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte written as two hexadecimal digits at p, or -1.
int HexByte(const char* p) {
  int hi = HexDigit(p[0]);
  int lo = HexDigit(p[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

}  // namespace

unsigned short CXOREncrypt::EncryptData(const char* pszSource, char* pszEncrypt,
                                        unsigned short wMaxCount) {
  // Step 1. An empty output until something is written.
  if (wMaxCount > 0) pszEncrypt[0] = 0;
  const char* source = pszSource != nullptr ? pszSource : "";
  std::size_t sourceLength = std::strlen(source);
  if (sourceLength > kMaxSourceLength) {
    NetLog("CXOREncrypt: a text of %zu bytes is too long to obfuscate (at most %d)", sourceLength,
           kMaxSourceLength);
    return 0;
  }

  // Step 2. The key: the length, then four random bytes 0-254.
  unsigned char key[kKeyLength];
  // The length check above makes this cast lossless. As key byte 0 it also lands in the first two
  // digits of the output, where CrevasseData finds it.
  key[0] = static_cast<unsigned char>(sourceLength);
  for (int i = 1; i < kKeyLength; ++i) key[i] = static_cast<unsigned char>(lrand48() % 255);

  // Step 3. Positions, rounded up to whole keys.
  const int length = key[0];
  // "AB" has length 2 and takes 5 positions, so 20 digits and an output of at least 21 bytes. Its
  // first group is 0243: key byte 02, then 0x41 XOR 02. An empty text has no positions and yields
  // an empty output.
  const int positions = RoundUpToKey(length);

  // Step 4. The output must hold every group and the zero.
  if (kGroupDigits * positions >= wMaxCount)
    return static_cast<unsigned short>(kGroupDigits * positions + 1);

  // Step 5. One group per position; positions past the text carry random filler.
  for (int i = 0; i < positions; ++i) {
    unsigned char k = key[i % kKeyLength];
    unsigned char d = i < length
                          ? static_cast<unsigned char>(k ^ static_cast<unsigned char>(source[i]))
                          : static_cast<unsigned char>(k ^ (lrand48() % 255));
    // The size of 5 leaves room for the zero, which the next group overwrites; the last one ends
    // the text.
    std::snprintf(pszEncrypt + kGroupDigits * i, kGroupDigits + 1, "%02x%02x", k, d);
  }
  // Step 6.
  return static_cast<unsigned short>(kGroupDigits * positions);
}

unsigned short CXOREncrypt::CrevasseData(const char* pszEncrypt, char* pszSource,
                                         unsigned short wMaxCount) {
  // Step 1. At least one whole block of groups.
  if (wMaxCount > 0) pszSource[0] = 0;
  if (pszEncrypt == nullptr) return 0;
  std::size_t inputLength = std::strlen(pszEncrypt);
  if (inputLength < static_cast<std::size_t>(kBlockDigits)) return 0;

  // Step 2. The length in front, and an input of exactly that many blocks.
  int length = HexByte(pszEncrypt);
  if (length < 0) return 0;
  // A length of 6 needs 10 positions, so 40 digits. A length of 0 would need none and cannot match
  // here, as at least 20 digits are present.
  if (inputLength != static_cast<std::size_t>(RoundUpToKey(length) / kKeyLength * kBlockDigits))
    return 0;

  // Every group must be hexadecimal; a damaged text restores nothing.
  for (std::size_t i = 0; i < inputLength; ++i) {
    // Checking everything first means that HexByte cannot return -1 in the loop below.
    if (HexDigit(pszEncrypt[i]) < 0) return 0;
  }

  // Step 3. Too small an output: report the length only.
  if (length >= wMaxCount) return static_cast<unsigned short>(length);

  // Step 4. Each text byte is its group's key byte XOR the obfuscated byte.
  for (int i = 0; i < length; ++i) {
    const char* group = pszEncrypt + kGroupDigits * i;
    pszSource[i] = static_cast<char>(HexByte(group) ^ HexByte(group + 2));
  }
  // Step 5.
  pszSource[length] = 0;
  return static_cast<unsigned short>(length);
}
