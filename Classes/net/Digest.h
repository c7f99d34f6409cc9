// Password digests and the obfuscation of remembered texts.
//   CMD5          the MD5 message digest (RFC 1321)
//   CMD5Encrypt   a text to its 32-digit lowercase hexadecimal MD5 text (33 bytes with the zero)
//   CXOREncrypt   a reversible, self-keyed obfuscation of a short text into hexadecimal digits:
//                 one 4-digit group (key byte, key XOR text byte) per position, the positions
//                 rounded up to a multiple of 5, the first key byte being the text's length.
#pragma once

#include <cstdint>

class CMD5 {
 public:
  CMD5() { MD5Init(); }
  void MD5Init();
  // Feeds nLength bytes.
  void MD5Update(const unsigned char* pInput, unsigned int nLength);
  // Writes the 16-byte digest and starts over.
  void MD5Final(unsigned char* pDigest);

 private:
  void MD5Transform(std::uint32_t state[4], const unsigned char block[64]);
  static void Encode(unsigned char* output, const std::uint32_t* input, unsigned int len);
  static void Decode(std::uint32_t* output, const unsigned char* input, unsigned int len);
  static void MD5_memcpy(unsigned char* output, const unsigned char* input, unsigned int len);
  static void MD5_memset(unsigned char* output, int value, unsigned int len);

  std::uint32_t m_dwState[4];    // chaining words A, B, C, D
  std::uint32_t m_dwCount[2];    // bits fed, low word first
  unsigned char m_cbBuffer[64];  // the block being filled
  static const unsigned char m_cbPadding[64];
};

class CMD5Encrypt {
 public:
  enum { kDigestTextSize = 33 };
  // Writes the MD5 text of the zero-terminated pszSource (32 lowercase hex digits and a
  // zero) into pszDigest, which holds 33 bytes. The two may be the same buffer.
  static void EncryptData(const char* pszSource, char* pszDigest);
};

class CXOREncrypt {
 public:
  enum { kMaxSourceLength = 255 };  // the length travels in one byte
  // Obfuscates pszSource into pszEncrypt (wMaxCount bytes). Returns the number of digits
  // written; when wMaxCount is too small, the size needed (digits and zero) with only a
  // zero written. A text over 255 bytes is refused: 0, and an empty output.
  static unsigned short EncryptData(const char* pszSource, char* pszEncrypt,
                                    unsigned short wMaxCount);
  // Restores an obfuscated text into pszSource (wMaxCount bytes). Returns its length, 0
  // when pszEncrypt is not a well-formed obfuscated text, or the length without restoring
  // anything when it would not fit.
  static unsigned short CrevasseData(const char* pszEncrypt, char* pszSource,
                                     unsigned short wMaxCount);
};
