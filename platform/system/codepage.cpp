#include "platform/system/codepage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace w32 {
namespace {

// One converter per direction, opened on first use and kept: opening iconv
// descriptors is costly and conversions happen for every text drawn.
class Converter {
 public:
  Converter(const char* to, const char* from) { cd_ = iconv_open(to, from); }
  ~Converter() {
    if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts in; on a bad input byte appends `bad` (already in the target
  // encoding) and skips skipBytes bytes of input.
  std::string run(const char* in, size_t inLen, std::string_view bad, size_t skipBytes) {
    std::string out;
    if (!ok()) return out;
    std::lock_guard<std::mutex> lock(mutex_);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char buf[1024];
    char* src = const_cast<char*>(in);
    size_t left = inLen;
    while (left > 0) {
      char* dst = buf;
      size_t room = sizeof buf;
      size_t r = iconv(cd_, &src, &left, &dst, &room);
      out.append(buf, size_t(dst - buf));
      if (r == size_t(-1)) {
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: replace and step over the bad unit.
        out.append(bad);
        size_t step = skipBytes < left ? skipBytes : left;
        src += step;
        left -= step;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* dst = buf;
    size_t room = sizeof buf;
    iconv(cd_, nullptr, nullptr, &dst, &room);
    out.append(buf, size_t(dst - buf));
    return out;
  }

 private:
  iconv_t cd_;
  std::mutex mutex_;
};

Converter& sjisToU16() {
  static Converter c("UTF-16LE", "CP932");
  return c;
}
Converter& sjisToU8() {
  static Converter c("UTF-8", "CP932");
  return c;
}
Converter& u16ToSjis() {
  static Converter c("CP932", "UTF-16LE");
  return c;
}
Converter& u8ToSjis() {
  static Converter c("CP932", "UTF-8");
  return c;
}

}  // namespace

namespace {

std::u16string sjisToUtf16Slow(std::string_view sjis) {
  static const char replacement[2] = {char(0xFD), char(0xFF)};
  std::string bytes = sjisToU16().run(sjis.data(), sjis.size(), std::string_view(replacement, 2), 1);
  std::u16string out(bytes.size() / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), out.size() * 2);
  return out;
}

// Characters already converted, learnt from the converter one at a time: a
// single byte at its value, a double-byte character at lead * 256 + trail.
// Code page 932 keeps no state between characters, so a string converts to
// the concatenation of its characters; anything that does not come out as
// one UTF-16 unit (bad bytes, replacements) sends the whole string through
// the converter as before.
constexpr uint16_t kUnknown = 0xFFFF, kNotOne = 0xFFFE;

std::atomic<uint16_t>* charTable() {
  static std::atomic<uint16_t>* t = [] {
    auto* a = new std::atomic<uint16_t>[65536];
    for (size_t i = 0; i < 65536; ++i) a[i].store(kUnknown, std::memory_order_relaxed);
    return a;
  }();
  return t;
}

uint16_t learn(std::atomic<uint16_t>& slot, const char* bytes, size_t n) {
  std::u16string u = sjisToUtf16Slow(std::string_view(bytes, n));
  uint16_t v = kNotOne;
  if (u.size() == 1 && u[0] != 0xFFFD && u[0] < kNotOne && (u[0] < 0xD800 || u[0] > 0xDFFF))
    v = uint16_t(u[0]);
  slot.store(v, std::memory_order_relaxed);
  return v;
}

}  // namespace

std::u16string sjisToUtf16(std::string_view sjis) {
  std::atomic<uint16_t>* table = charTable();
  std::u16string out;
  out.reserve(sjis.size());
  for (size_t i = 0; i < sjis.size();) {
    const uint8_t b = uint8_t(sjis[i]);
    size_t n = 1;
    uint32_t key = b;
    if (isSjisLead(b)) {
      if (i + 1 >= sjis.size()) return sjisToUtf16Slow(sjis);
      n = 2;
      key = uint32_t(b) << 8 | uint8_t(sjis[i + 1]);
    }
    uint16_t v = table[key].load(std::memory_order_relaxed);
    if (v == kUnknown) v = learn(table[key], sjis.data() + i, n);
    if (v == kNotOne) return sjisToUtf16Slow(sjis);
    out.push_back(char16_t(v));
    i += n;
  }
  return out;
}

std::string sjisToUtf8(std::string_view sjis) {
  return sjisToU8().run(sjis.data(), sjis.size(), "\xEF\xBF\xBD", 1);
}

std::string utf16ToSjis(std::u16string_view text) {
  return u16ToSjis().run(reinterpret_cast<const char*>(text.data()), text.size() * 2, "?", 2);
}

std::string utf8ToSjis(std::string_view utf8) {
  return u8ToSjis().run(utf8.data(), utf8.size(), "?", 1);
}

}  // namespace w32
