// Code page 932 (Shift-JIS) conversions through iconv.
//
// Invalid or truncated sequences never stop a conversion: each bad byte
// becomes U+FFFD, so a damaged string still shows as much as it can.
#pragma once
#include <string>
#include <string_view>

namespace w32 {

std::u16string sjisToUtf16(std::string_view sjis);
std::string sjisToUtf8(std::string_view sjis);
std::string utf16ToSjis(std::u16string_view text);  // unmappable characters become '?'
std::string utf8ToSjis(std::string_view utf8);

// True when byte c starts a double-byte Shift-JIS character.
constexpr bool isSjisLead(unsigned char c) {
  return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

}  // namespace w32
