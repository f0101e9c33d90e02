// The damaged drawings of the robustness tests: the sample drawing with
// damaged bytes in every section, with huge numbers in its header lines, and
// cut short at every section boundary. Every reader of drawings is run on the
// same set.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "tools/jwcfixture/jwcfixture.h"

namespace robust {

enum class SectionKind {
  Binary,  // records and tables: a spread of places, a few values each
  Memo,    // Shift-JIS text: every byte, with a lead byte and a terminator
  Line,    // a text line of numbers: every byte, with a digit, a sign, a comma, a terminator
};

struct Section {
  const char* name;
  size_t begin, end;
  SectionKind kind;
};

inline std::vector<Section> sectionsOf(const jwcfix::Drawing& d, const std::vector<uint8_t>& bytes) {
  jwcfix::Layout l = jwcfix::layoutOf(d);
  // Text lines end at their NUL; a few bytes after it are damaged too, so
  // that a line can run on into the rest of its field.
  auto lineEnd = [&](size_t at) {
    size_t e = at;
    while (e < at + jwcfix::kTextLineSize && bytes[e] != 0) ++e;
    return e + 3 < at + jwcfix::kTextLineSize ? e + 3 : at + jwcfix::kTextLineSize;
  };
  using K = SectionKind;
  return {
      {"identification", 0, jwcfix::kIdSize, K::Binary},
      {"memos", jwcfix::kMemo1Offset, jwcfix::kFreeAreaOffset, K::Memo},
      {"line A", jwcfix::kLineAOffset, lineEnd(jwcfix::kLineAOffset), K::Line},
      {"line B", jwcfix::kLineBOffset, lineEnd(jwcfix::kLineBOffset), K::Line},
      {"line C", jwcfix::kLineCOffset, lineEnd(jwcfix::kLineCOffset), K::Line},
      {"text styles", jwcfix::kStyleOffset, jwcfix::kHeaderSize, K::Binary},
      {"group scales", l.scales, l.layerBlock, K::Binary},
      {"layer block", l.layerBlock, l.lines, K::Binary},
      {"lines", l.lines, l.circles, K::Binary},
      {"circles", l.circles, l.texts, K::Binary},
      {"texts", l.texts, l.textBuffer, K::Binary},
      {"text buffer", l.textBuffer, l.points, K::Memo},
      {"points", l.points, l.names, K::Binary},
      {"names", l.names, l.total, K::Binary},
  };
}

struct Variant {
  std::string what;
  std::vector<uint8_t> bytes;
};

// Every byte of the text lines and memos; about 32 places spread over the
// other sections, an odd stride hitting each field of a record in turn.
inline std::vector<Variant> damagedByteVariants() {
  jwcfix::Drawing d = jwcfix::sampleDrawing();
  const std::vector<uint8_t> good = jwcfix::build(d);
  std::vector<Variant> variants;
  const std::vector<uint8_t> lineValues = {'9', '-', ',', 0x00};
  const std::vector<uint8_t> memoValues = {0x88, 0xFF, 0x00};
  const std::vector<uint8_t> binaryValues = {0x00, 0xFF, 0x80};
  for (const Section& s : sectionsOf(d, good)) {
    if (s.begin >= s.end || s.end > good.size()) continue;
    bool everyByte = s.kind != SectionKind::Binary && s.end - s.begin <= 256;
    size_t stride = everyByte ? 1 : std::max<size_t>(1, (s.end - s.begin) / 32) | 1;
    const auto& values = s.kind == SectionKind::Line ? lineValues
                         : s.kind == SectionKind::Memo ? memoValues
                                                       : binaryValues;
    for (size_t at = s.begin; at < s.end; at += stride) {
      auto put = [&](uint8_t value) {
        if (good[at] == value) return;
        Variant v{std::string(s.name) + " byte " + std::to_string(at) + " = " + std::to_string(value), good};
        v.bytes[at] = value;
        variants.push_back(std::move(v));
      };
      for (uint8_t value : values) put(value);
      if (s.kind == SectionKind::Binary) put(uint8_t(good[at] ^ 0x55));
    }
  }
  return variants;
}

// Whole fields replaced: counts, the text buffer's addresses and the scale.
inline std::vector<Variant> hugeNumberVariants() {
  jwcfix::Drawing d = jwcfix::sampleDrawing();
  std::vector<Variant> variants;
  const char* values[] = {"2147483647", "-2147483648", "99999999999999999999", "-1",
                          "1e38",       "nan",         "inf",                  "FFFF:FFFF"};
  for (size_t field = 0; field < 6; ++field) {
    for (const char* value : values) {
      jwcfix::Drawing v = d;
      std::string a = jwcfix::composeLineA(v);
      // Field `field` of line A (comma separated) replaced by the value.
      size_t start = 0;
      for (size_t i = 0; i < field; ++i) start = a.find(',', start) + 1;
      size_t stop = a.find(',', start);
      v.lineARaw = a.substr(0, start) + value + a.substr(stop);
      variants.push_back({"line A field " + std::to_string(field) + " = " + value, jwcfix::build(v)});
    }
  }
  for (const char* value : values) {
    jwcfix::Drawing v = d;
    std::string c = jwcfix::composeLineC(v);
    size_t comma = c.find(',');
    v.lineCRaw = std::string(value) + c.substr(comma);
    variants.push_back({std::string("line C start = ") + value, jwcfix::build(v)});
    v.lineCRaw = c.substr(0, comma + 1) + value + c.substr(c.find(',', comma + 1));
    variants.push_back({std::string("line C end = ") + value, jwcfix::build(v)});
  }
  return variants;
}

inline std::vector<Variant> cutShortVariants() {
  jwcfix::Drawing d = jwcfix::sampleDrawing();
  const std::vector<uint8_t> good = jwcfix::build(d);
  std::vector<Variant> variants;
  for (const Section& s : sectionsOf(d, good)) {
    for (size_t cut : {s.begin, s.begin + 1, (s.begin + s.end) / 2, s.end - 1}) {
      if (cut == 0 || cut >= good.size()) continue;
      variants.push_back({std::string("cut in ") + s.name + " at " + std::to_string(cut),
                          std::vector<uint8_t>(good.begin(), good.begin() + long(cut))});
    }
  }
  variants.push_back({"empty file", {}});
  return variants;
}

}  // namespace robust
