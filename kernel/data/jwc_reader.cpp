// Reading JWC drawing files and symbol files.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/data/instance.h"
#include "kernel/data/jww_import.h"
#include "kernel/data/jww_model.h"
#include "kernel/data/text_lines.h"
#include "kernel/kdvcl1.h"
#include "platform/system/file.h"
#include "platform/system/memory.h"
#include "platform/system/messagebox.h"

using namespace kd;

namespace {

constexpr int32_t kMaxTextBuffer = 64000;

// A message box of a refusal: text and caption, as the reader has always shown them.
struct Box {
  const char* text;
  const char* caption;
};

// One read of one file. Every refusal goes through refuse(), the single place
// to break on when a drawing is turned down; the report says where it stopped.
class Reader {
 public:
  Reader(HWND owner, ReadReport* report) : owner_(owner), r_(report ? *report : local_) {
    r_ = ReadReport{};
    r_.fileSize = -1;
  }

  ReadReport& report() { return r_; }

  // Where a refusal happened: the part, its file offset and what it needed.
  struct Where {
    FilePart part;
    int64_t offset;
    int64_t needed = 0;
  };

  int32_t refuse(int32_t code, const Where& where, const Box* box = nullptr) {
    r_.code = code;
    r_.part = where.part;
    r_.offset = where.offset;
    r_.needed = where.needed;
    if (box) w32::MessageBoxA(owner_, box->text, box->caption, w32::MB_OK);
    return code;
  }
  // A header field out of range: its name, value and the most it may be.
  void field(const char* name, int64_t value, int64_t limit) {
    size_t n = strnlen(name, sizeof r_.field - 1);
    std::memcpy(r_.field, name, n);
    r_.field[n] = 0;
    r_.value = value;
    r_.limit = limit;
  }

  // A section that the file ends inside while the read goes on: the first one is kept.
  void cut(FilePart part, int64_t at, int64_t have, int64_t want) {
    if (r_.cut != FilePart::None) return;
    r_.cut = part;
    r_.cutAt = at;
    r_.cutHave = have;
    r_.cutWant = want;
  }

 private:
  HWND owner_;
  ReadReport local_{};
  ReadReport& r_;
};

// Reads a section of the given bytes straight into a pool that was allocated
// without zeroing, and zeroes the rest of the pool: the missing bytes of a
// short section and the free slots. Returns the bytes read.
int64_t readSection(w32::ReadFile& f, HGLOBAL pool, int64_t bytes) {
  void* p = w32::GlobalLock(pool);
  const size_t size = p ? w32::GlobalSize(pool) : 0;
  if (bytes <= 0) {
    if (p) {
      std::memset(p, 0, size);
      w32::GlobalUnlock(pool);
    }
    return 0;
  }
  if (!p) {
    w32::MessageBoxA(0, "Error File Struction", "vedivar.dll", w32::MB_OK);
    // Step over the section so that the later ones are read from their place.
    std::vector<char> skip(size_t(bytes < (1 << 20) ? bytes : (1 << 20)));
    int64_t done = 0;
    while (done < bytes) {
      size_t want = size_t(bytes - done < int64_t(skip.size()) ? bytes - done : int64_t(skip.size()));
      size_t got = f.read(skip.data(), want);
      done += int64_t(got);
      if (got < want) break;
    }
    return done;
  }
  size_t want = size_t(bytes) < size ? size_t(bytes) : size;
  size_t got = f.read(p, want);
  std::memset(static_cast<char*>(p) + got, 0, size - got);
  w32::GlobalUnlock(pool);
  return int64_t(got);
}

// The bytes of a JWW file for the parser: those read already, then the rest.
class JwwSource : public jww::Source {
 public:
  JwwSource(w32::ReadFile& f, const uint8_t* head, size_t got) : f_(f), head_(head), got_(got) {}
  size_t read(uint8_t* dst, size_t n) override {
    size_t done = 0;
    if (at_ < got_) {
      done = std::min(n, got_ - at_);
      std::memcpy(dst, head_ + at_, done);
      at_ += done;
    }
    while (done < n) {
      size_t more = f_.read(dst + done, n - done);
      if (!more) break;
      done += more;
    }
    return done;
  }

 private:
  w32::ReadFile& f_;
  const uint8_t* head_;
  size_t got_, at_ = 0;
};

// A JWW drawing: parsed as it is read, the entities of its own list made
// into records as they come, the rest once the parse is done. A file the
// parser finds no drawing in is refused like a JWC file that is not one (99);
// one that is sound only up to some point is read that far, and the report
// names the part and offset where it stopped. Once the file's header is
// sound, the read replaces the drawing (the old pools go then). The rare
// file whose list refers back to an entity is parsed again, whole in memory.
int32_t readJww(Reader& rd, DrawingHeader& d, void* headerImage, void* floatScales, void* layerBlock,
                void* names, w32::ReadFile& f, const uint8_t* head, size_t got, const char* fileName) {
  ReadReport& rep = rd.report();
  rep.signature = 2;
  const Box illegal{"Illegal File", "Open Error"};
  const int64_t size = f.size();
  constexpr int64_t kMaxJww = int64_t(1) << 30;
  if (size < 0 || size > kMaxJww) {
    std::snprintf(rep.jwwReason, sizeof rep.jwwReason, "file of %lld bytes, above the 1 GiB a drawing may have",
                  static_cast<long long>(size));
    return rd.refuse(kReadNotDrawing, {FilePart::JwwHeader, 0, size}, &illegal);
  }
  const JwwSummary summaryBefore = rep.jww;
  jww::Drawing drawing;
  jww::ParseResult res;
  auto im = std::make_unique<JwwImport>(drawing, d, rep.jww);
  JwwSource src(f, head, got);
  if (!jww::parse(src, uint64_t(std::max<int64_t>(size, int64_t(got))), drawing, im->sink(), res)) {
    im.reset();
    rep.jww = summaryBefore;
    w32::ReadFile again(fileName);
    const int64_t n = again.ok() ? again.size() : -1;
    if (n < 0 || n > kMaxJww) {
      std::snprintf(rep.jwwReason, sizeof rep.jwwReason, "the file changed while it was read");
      return rd.refuse(kReadNotDrawing, {FilePart::JwwHeader, 0, n}, &illegal);
    }
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size_t(std::max<int64_t>(n, 1))]);
    size_t have = 0;
    for (size_t more; have < size_t(n) && (more = again.read(bytes.get() + have, size_t(n) - have)) > 0;)
      have += more;
    res = jww::parse(bytes.get(), have, drawing);
    im = std::make_unique<JwwImport>(drawing, d, rep.jww);
  }
  std::snprintf(rep.jwwReason, sizeof rep.jwwReason, "%s", res.reason.c_str());
  rep.jww.version = drawing.version;
  auto part = [](jww::Section s) {
    switch (s) {
      case jww::Section::Entities: return FilePart::JwwEntities;
      case jww::Section::Blocks: return FilePart::JwwBlocks;
      case jww::Section::Images: return FilePart::JwwImages;
      default: return FilePart::JwwHeader;
    }
  };
  if (res.code != jww::ParseResult::Ok && res.code != jww::ParseResult::Partial)
    return rd.refuse(kReadNotDrawing, {part(res.section), int64_t(res.offset)}, &illegal);

  kd_MemFree(&d);
  auto* image = static_cast<uint8_t*>(headerImage);
  im->finish(d, image, static_cast<float*>(floatScales), *static_cast<LayerBlock*>(layerBlock),
             *static_cast<Names*>(names));
  if (res.code == jww::ParseResult::Partial) {
    rd.cut(part(res.section), int64_t(res.offset), int64_t(drawing.entities.size() + im->streamed()), -1);
  }
  return kReadOk;
}

}  // namespace

namespace kd {

int32_t readDrawing(HWND owner, DrawingHeader& d, void* headerImage, void* intScales,
                    void* floatScales, void* layerBlock, void* names, const char* fileName,
                    ReadReport* report) {
  noteEntityEdit();  // the pools are about to be replaced
  Reader rd(owner, report);
  ReadReport& rep = rd.report();
  w32::ReadFile f(fileName ? fileName : "");
  if (!fileName || !f.ok()) {
    std::snprintf(rep.reason, sizeof rep.reason, "%s", fileName ? f.status().reason().c_str() : "no file name");
    const Box box{fileName ? fileName : "", "Open Error"};
    return rd.refuse(kReadCannotOpen, {FilePart::File, 0}, &box);
  }
  rep.fileSize = f.size();

  uint8_t head[kHeaderImageSize];
  size_t got = f.read(head, sizeof head);
  if (isJwwSignature(head, got))
    return readJww(rd, d, headerImage, floatScales, layerBlock, names, f, head, got, fileName);
  rep.signature = got >= 13 && std::memcmp(head, "jw_cad(c)data", 13) == 0;
  const Box shortBox{"P2", "Open Error"};
  if (got < sizeof head)
    return rd.refuse(kReadTooShort, {FilePart::Header, 0, kHeaderImageSize}, &shortBox);
  if (!rep.signature) {
    const Box box{"Illegal File", "Open Error"};
    return rd.refuse(kReadNotDrawing, {FilePart::Identification, 0, 13}, &box);
  }

  int64_t at = kHeaderImageSize;
  if (head[22] == 'f') {
    d.floatScales = 1;
    const Box box{"P2", "Open Error2f"};
    if (f.read(floatScales, 64) < 64) return rd.refuse(kReadTooShort, {FilePart::GroupScales, at, 64}, &box);
    at += 64;
  } else {
    d.floatScales = 0;
    const Box box{"P2", "Open Error2n"};
    if (f.read(intScales, 32) < 32) return rd.refuse(kReadTooShort, {FilePart::GroupScales, at, 32}, &box);
    at += 32;
  }
  if (f.read(layerBlock, kLayerBlockSize) < size_t(kLayerBlockSize)) {
    const Box box{"P2", "Open Error3"};
    return rd.refuse(kReadTooShort, {FilePart::LayerBlock, at, kLayerBlockSize}, &box);
  }
  at += kLayerBlockSize;

  std::memcpy(d.memo1, head + 40, 32);
  d.memo1[32] = 0;
  std::memcpy(d.memo2, head + 72, 32);
  d.memo2[32] = 0;
  OwariClear(d.memo1);
  OwariClear(d.memo2);

  auto line = [&](int offset) {
    static thread_local char buf[200];
    std::memcpy(buf, head + offset, 199);
    buf[199] = 0;
    return buf;
  };
  std::string c1, c2;
  parseLineC(d, line(600), c1, c2);
  int64_t size = linearAddress(c2) - linearAddress(c1);
  // An end below the start is refused like an oversized buffer, leaving the
  // buffer bookkeeping as it was.
  if (size < 0) {
    rd.field("C1:C2", size, kMaxTextBuffer);
    return rd.refuse(kReadTextBuffer, {FilePart::LineC, 600});
  }
  d.textNext = d.textUsed = int32_t(size > INT32_MAX ? INT32_MAX : size);
  if (size > kMaxTextBuffer) {
    rd.field("C1:C2", size, kMaxTextBuffer);
    return rd.refuse(kReadTextBuffer, {FilePart::LineC, 600});
  }

  parseLineB(d, line(400));

  // Line A carries the counts. A negative count, or one whose records could
  // not fit in the whole file, is a damaged file: refuse it before the pools
  // are touched, so that no size comes from the file unchecked.
  DrawingHeader a = d;
  parseLineA(a, line(200));
  const int64_t fileSize = f.size();
  struct Count {
    const char* field;
    int32_t count;
    int recSize;
  };
  for (const Count& c : {Count{"A1", a.lineCount, kLineRecSize}, Count{"A2", a.circleCount, kCircleRecSize},
                         Count{"A3", a.textCount, kTextRecSize}, Count{"A4", a.pointCount, kPointRecSize}}) {
    if (c.count >= 0 && int64_t(c.count) * c.recSize <= fileSize) continue;
    rd.field(c.field, c.count, fileSize / c.recSize);
    const Box box{"Illegal File", "Open Error"};
    return rd.refuse(kReadNotDrawing, {FilePart::LineA, 200, int64_t(c.count) * c.recSize}, &box);
  }
  d = a;

  kd_MemFree(&d);
  // The pools are filled from the file below, not zeroed first.
  allocPools(d, false);
  // A pool that could not be allocated keeps no entities.
  if (!d.linePool) d.lineCount = 0;
  if (!d.circlePool) d.circleCount = 0;
  if (!d.textPool) d.textCount = 0;
  if (!d.pointPool) d.pointCount = 0;

  // Each section in file order; one that the file ends inside is noted and
  // the read goes on (its missing records stay zero).
  auto section = [&](FilePart part, int64_t& startsAt, HGLOBAL pool, int64_t count, int recSize) {
    startsAt = at;
    int64_t bytes = count * recSize;
    int64_t have = readSection(f, pool, bytes);
    if (have < bytes) rd.cut(part, at + have, have / recSize, count);
    at += bytes;
  };
  section(FilePart::Lines, rep.linesAt, d.linePool, a.lineCount, kLineRecSize);
  section(FilePart::Circles, rep.circlesAt, d.circlePool, a.circleCount, kCircleRecSize);
  section(FilePart::Texts, rep.textsAt, d.textPool, a.textCount, kTextRecSize);
  section(FilePart::TextBuffer, rep.textBufferAt, d.textBuffer, d.textUsed, 1);

  if (d.textCount > 0) {
    if (TextRec* t = static_cast<TextRec*>(w32::GlobalLock(d.textPool))) {
      int32_t base = t[0].pos;
      for (int32_t i = 0; i < d.textCount; ++i)
        t[i].pos = int32_t(int64_t(t[i].pos) - base);  // wraps like the 32-bit field
      w32::GlobalUnlock(d.textPool);
    }
  }

  section(FilePart::Points, rep.pointsAt, d.pointPool, a.pointCount, kPointRecSize);
  rep.namesAt = at;
  int64_t named = int64_t(f.read(names, kNamesSize));
  if (named < kNamesSize) rd.cut(FilePart::Names, at + named, named, kNamesSize);
  std::memcpy(headerImage, head, kHeaderImageSize);
  return kReadOk;
}

}  // namespace kd

extern "C" {

KDAPI int32_t kd_open(KDHWND owner, void* header, void* headerImage, void* intScales,
                      void* floatScales, void* layerBlock, void* names, const char* fileName) {
  if (!header || !headerImage || !intScales || !floatScales || !layerBlock || !names)
    return kReadCannotOpen;
  return readDrawing(owner, *static_cast<DrawingHeader*>(header), headerImage, intScales,
                     floatScales, layerBlock, names, fileName, nullptr);
}

KDAPI int32_t kdvcl_open(KDHANDLE h, KDHWND owner, const char* fileName) {
  Locked in(h);
  if (!in) return 0;
  readDrawing(owner, in->hdr, in->headerImage, in->intScales, in->floatScales, &in->layers,
              &in->names, fileName, &in->lastRead);
  // A JWW drawing's units are its paper's millimetres, so the fitted view of
  // the paper changes with it: the view starts fitted to the new paper.
  if (in->lastRead.signature == 2 && in->lastRead.code == kReadOk) {
    const float fit = fitScale(in->client.right, in->client.bottom, in->hdr.paperWidth);
    in->gesture.fit = {fit, 0.0f, 0.0f};
    in->view.scale = fit;
    in->view.originX = in->view.originY = 0.0f;
  }
  return 0;
}

KDAPI KDHGLOBAL kd_jwkRead(const char* fileName) {
  if (!fileName) return 0;
  w32::ReadFile f(fileName);
  if (!f.ok()) return 0;
  int64_t size = f.size();
  if (size < 0 || size > (int64_t(1) << 30)) return 0;
  w32::HGLOBAL block = w32::GlobalAlloc(w32::GHND, size_t(size));
  if (!block) return 0;
  void* p = w32::GlobalLock(block);
  f.read(p, size_t(size));
  w32::GlobalUnlock(block);
  return block;
}

}  // extern "C"
