// The client's text encoding on the wire: every text a client reads or sends is GB18030, the
// server keeps UTF-8.
#pragma once

#include <string>

namespace srvnet {

// `text` from one iconv encoding to another; the text unchanged when it does not convert.
std::string ConvertText(const char* to, const char* from, const std::string& text);

inline std::string Utf8ToGb(const std::string& utf8) {
  return ConvertText("GB18030", "UTF-8", utf8);
}
inline std::string GbToUtf8(const std::string& gb) { return ConvertText("UTF-8", "GB18030", gb); }

}  // namespace srvnet
