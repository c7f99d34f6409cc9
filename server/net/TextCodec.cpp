/*
 * Converts a whole text with one iconv call and falls back to the input when the encoding pair or
 * the bytes are refused.
 */
#include "server/net/TextCodec.h"

#include <iconv.h>

namespace srvnet {

std::string ConvertText(const char* to, const char* from, const std::string& text) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return text;
  // Four output bytes per input byte; outLeft later gives the unused tail.
  std::string out(text.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* put = out.data();
  std::size_t outLeft = out.size();
  const std::size_t done = iconv(cd, &in, &inLeft, &put, &outLeft);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace srvnet
