// Writing JWC drawing files.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/data/text_lines.h"
#include "kernel/kdvcl1.h"
#include "platform/system/file.h"
#include "platform/system/memory.h"
#include "platform/system/messagebox.h"

using namespace kd;

namespace {

// テキストバッファがオーバーしています。保存できません。
constexpr char kBufferFull[] =
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x83\x6F\x83\x62\x83\x74\x83\x40\x82\xAA\x83\x49\x81\x5B"
    "\x83\x6F\x81\x5B\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81\x42\x95\xDB\x91\xB6\x82\xC5"
    "\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81\x42";
// 保存するファイルが作成出来ません
constexpr char kCannotCreate[] =
    "\x95\xDB\x91\xB6\x82\xB7\x82\xE9\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xAA\x8D\xEC\x90\xAC"
    "\x8F\x6F\x97\x88\x82\xDC\x82\xB9\x82\xF1";
// 保存
constexpr char kSaveCaption[] = "\x95\xDB\x91\xB6";

// Copies the text with its terminating NUL into the header image at `offset`; saveDrawing puts
// lines A, B and C at 200, 400 and 600.
void putLine(uint8_t* image, int offset, const std::string& text) {
  std::memcpy(image + offset, text.c_str(), text.size() + 1);
}

// Writes the first `bytes` bytes of a pool as they lie. Zero or negative bytes write nothing and
// succeed. A pool that cannot be locked fails the save.
bool writeSection(w32::AtomicFile& f, HGLOBAL pool, int64_t bytes) {
  if (bytes <= 0) return true;
  const void* p = w32::GlobalLock(pool);
  if (!p) return false;
  bool ok = f.write(p, size_t(bytes));
  w32::GlobalUnlock(pool);
  return ok;
}

// The text records as a JWC file can hold them: a text of its own size (a
// style above 10, from a JWW drawing) takes the nearest of the ten styles.
// `restyled` counts them.
bool writeTexts(w32::AtomicFile& f, const DrawingHeader& d, const uint8_t* image, int64_t count,
                int32_t* restyled) {
  // With no own styles recorded, or no texts, the text pool goes out unchanged through
  // writeSection.
  if (d.ownStyleCount <= 0 || count <= 0) return writeSection(f, d.textPool, count * kTextRecSize);
  PoolLock<TextRec> p(d.textPool);
  if (!p) return false;
  // nearest[s] is the header style k (1..10) whose height and width are closest to own style s, by
  // the sum of absolute differences. Only a strictly smaller distance replaces the best, so ties
  // keep the lower k. For example, h=30, w=25 against style 3 (30, 20) and style 4 (35, 25) gives
  // 5 and 5, so style 3 is kept.
  uint8_t nearest[kLastOwnStyle + 1] = {};
  for (int s = kFirstOwnStyle; s <= kLastOwnStyle; ++s) {
    const StyleMetrics m = styleMetrics(d, image, s);
    const double h = m.height, w = m.width;
    double best = INFINITY;
    for (int k = 1; k <= 10; ++k) {
      double dist = std::fabs(styleValueIn(image, 2, k) - h) + std::fabs(styleValueIn(image, 1, k) - w);
      if (dist < best) best = dist, nearest[s] = uint8_t(k);
    }
  }
  // Texts are remapped in copies of up to 4096 records. The pool keeps its own styles, and only
  // the file gets the nearest ones; each changed record adds one to *restyled.
  std::vector<TextRec> chunk;
  for (int64_t i = 0; i < count; i += 4096) {
    const int64_t n = std::min<int64_t>(4096, count - i);
    chunk.assign(p.data() + i, p.data() + i + n);
    for (TextRec& t : chunk)
      if (t.style > 10) t.style = nearest[t.style], ++*restyled;
    if (!f.write(chunk.data(), size_t(n) * sizeof(TextRec))) return false;
  }
  return true;
}

}  // namespace

namespace kd {

// Stores the error number and the reason, cut to the report's field with a NUL. When no errno was
// set and the path is a folder, EISDIR is reported instead of 0.
void setSaveReason(SaveReport& r, std::string_view reason, std::string_view path, int err) {
  if (err == 0 && !path.empty()) {
    // A target that is a folder is refused before any system call fails.
    struct stat st {};
    if (::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) err = EISDIR;
  }
  r.error = err;
  const size_t n = std::min(reason.size(), sizeof r.reason - 1);
  std::memcpy(r.reason, reason.data(), n);
  r.reason[n] = 0;
}

// Writes the parts in the order readDrawing reads them: header image, 64 float or 32 integer scale
// bytes, layer block, lines, circles, texts, text buffer, points, names. Returns 0 on success and
// 99 on any refusal, with `step` telling where.
int32_t saveDrawing(HWND owner, DrawingHeader& d, void* headerImage, void* intScales,
                    void* floatScales, void* layerBlock, void* names, const char* fileName,
                    SaveReport* report) {
  // A caller without a report still gets a full one filled, in `local`.
  SaveReport local;
  SaveReport& r = report ? *report : local;
  r = SaveReport{};
  r.format = SaveFormat::Jwc;
  if (fileName) {
    const size_t n = strnlen(fileName, sizeof r.file - 1);
    std::memcpy(r.file, fileName, n);
  }
  // Every refusal passes here: the historical 99 after the message box.
  auto refuse = [&](SaveStep step, const char* text) {
    r.code = 99;
    r.step = step;
    if (text) w32::MessageBoxA(owner, text, kSaveCaption, w32::MB_OK);
    return r.code;
  };
  auto* image = static_cast<uint8_t*>(headerImage);

  // Each memo is padded to 32 characters and both go in as one field at offset 40, NUL included.
  // snprintf cuts the pair at 64 characters.
  MemoKiritsume(d.memo1);
  MemoKiritsume(d.memo2);
  char memo[65];
  std::snprintf(memo, sizeof memo, "%-32s%-32s", d.memo1, d.memo2);
  std::memcpy(image + 40, memo, 65);

  // Checked before the file is opened, so a drawing with too full a text buffer never touches the
  // target.
  if (d.textUsed >= 0xFC00) {
    r.value = d.textUsed;
    r.limit = 0xFC00 - 1;
    return refuse(SaveStep::TextBuffer, kBufferFull);
  }
  // errno is cleared so that a value left by earlier calls is not reported as this step's cause.
  errno = 0;
  w32::AtomicFile f(fileName ? fileName : "");
  if (!fileName || !f.ok()) {
    setSaveReason(r, f.status().reason(), fileName ? fileName : "", errno);
    return refuse(SaveStep::Create, kCannotCreate);
  }

  // Line A's 200 bytes are cleared first, so no tail of a longer earlier line A stays behind it.
  std::memset(image + 200, 0, 200);
  std::memcpy(image, d.floatScales ? kIdFloat : kIdNormal, 40);
  putLine(image, 200, formatLineA(d));
  putLine(image, 400, formatLineB(d));
  putLine(image, 600, formatLineC(d));

  // Only counted records are written, and never more than a pool holds.
  const int64_t lines = counted(d.lineCount, d.lineCap), circles = counted(d.circleCount, d.circleCap),
                texts = counted(d.textCount, d.textCap), points = counted(d.pointCount, d.pointCap);
  // A negative text buffer size writes no buffer bytes.
  int64_t used = d.textUsed < 0 ? 0 : d.textUsed;
  errno = 0;
  // The && chain stops at the first failed write.
  bool ok = f.write(image, kHeaderImageSize) &&
            f.write(d.floatScales ? floatScales : intScales, d.floatScales ? 64 : 32) &&
            f.write(layerBlock, kLayerBlockSize) &&
            writeSection(f, d.linePool, lines * kLineRecSize) &&
            writeSection(f, d.circlePool, circles * kCircleRecSize) &&
            writeTexts(f, d, image, texts, &r.textsRestyled) &&
            writeSection(f, d.textBuffer, used) &&
            writeSection(f, d.pointPool, points * kPointRecSize) &&
            f.write(names, kNamesSize);
  if (!ok) {
    // The old file is left as it was; say that the save did not happen.
    setSaveReason(r, f.status().reason(), fileName, errno);
    // Texts restyled for a file that was not saved are not reported.
    r.textsRestyled = 0;
    return refuse(SaveStep::Write, kCannotCreate);
  }
  errno = 0;
  // A failed commit is reported as its own step, separate from the writes.
  if (!f.commit()) {
    setSaveReason(r, f.status().reason(), fileName, errno);
    r.textsRestyled = 0;
    return refuse(SaveStep::Commit, kCannotCreate);
  }
  // Counts are reported only after a successful commit.
  r.lines = int32_t(lines), r.circles = int32_t(circles), r.texts = int32_t(texts),
  r.points = int32_t(points);
  // Solids have no place in a JWC file; the report counts those left out.
  r.solidsLeftOut = d.solidPool ? counted(d.solidCount, d.solidCap) : 0;
  return 0;
}

}  // namespace kd

extern "C" {

KDAPI int32_t kd_save(KDHWND owner, void* header, void* headerImage, void* intScales,
                      void* floatScales, void* layerBlock, void* names, const char* fileName) {
  // A missing buffer is refused with 99 before any message box or file access.
  if (!header || !headerImage || !intScales || !floatScales || !layerBlock || !names) return 99;
  return saveDrawing(owner, *static_cast<DrawingHeader*>(header), headerImage, intScales,
                     floatScales, layerBlock, names, fileName, nullptr);
}

KDAPI int32_t kdvcl_save(KDHANDLE h, KDHWND owner, const char* fileName) {
  // The result is left in in->lastSave; this call returns 0 either way.
  Locked in(h);
  if (!in) return 0;
  saveDrawing(owner, in->hdr, in->headerImage, in->intScales, in->floatScales, &in->layers,
              &in->names, fileName, &in->lastSave);
  return 0;
}

}  // extern "C"
