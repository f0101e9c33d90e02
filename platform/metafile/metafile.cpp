// Metafile: record list, EMF loading and EMF saving.
#include "platform/metafile/metafile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/system/file.h"

namespace w32 {

namespace {

// Rounds a*b/c to the nearest integer, halves away from zero. It adds |c|/2 to |a*b|, divides by
// |c| and restores the sign. Example: (1000, 96, 2540) gives (96000 + 1270) / 2540 = 38. A zero c
// gives 0, and the result is clamped to int.
int mulDivRound(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  int64_t num = a * b;
  int64_t q = (num >= 0) == (c > 0) ? (std::llabs(num) + std::llabs(c) / 2) / std::llabs(c)
                                     : -((std::llabs(num) + std::llabs(c) / 2) / std::llabs(c));
  return int(std::clamp<int64_t>(q, INT_MIN, INT_MAX));
}

int clampInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// The object index that a record creates, or 0 for records that create none.
uint32_t createdObjectIndex(const EmfRecord& r) {
  switch (r.type) {
    case EMR_CREATEPEN:
    case EMR_CREATEBRUSHINDIRECT:
    case EMR_EXTCREATEFONTINDIRECTW:
    case EMR_EXTCREATEPEN:
    case EMR_CREATEDIBPATTERNBRUSHPT:
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEPALETTE:
      return r.u32(8);
    default:
      return 0;
  }
}

// The output is cut at 200 bytes. Both numbers are always passed, so a format with a single %lu
// ignores b.
std::string fmt(const char* f, unsigned long a, unsigned long b = 0) {
  char buf[200];
  std::snprintf(buf, sizeof buf, f, a, b);
  return buf;
}

}  // namespace

Metafile::Metafile() = default;

// 2540 hundredths of a millimetre make an inch. Example: 21000 (210 mm) at 96 dpi gives 21000 * 96
// / 2540 = 793.7, rounded to 794.
int Metafile::Width() const { return mulDivRound(mmWidth_, dpi_, 2540); }
int Metafile::Height() const { return mulDivRound(mmHeight_, dpi_, 2540); }
// The inverse rounding can drift: 794 px at 96 dpi gives 21009, not 21000.
void Metafile::SetWidth(int pixels) { mmWidth_ = mulDivRound(pixels, 2540, dpi_); }
void Metafile::SetHeight(int pixels) { mmHeight_ = mulDivRound(pixels, 2540, dpi_); }

// dpi_ and enhanced_ are kept. shrink_to_fit also gives back the record memory.
void Metafile::Clear() {
  mmWidth_ = mmHeight_ = 0;
  frame_ = RECT{};
  hasFrame_ = false;
  header_ = EmfHeader{};
  records_.clear();
  records_.shrink_to_fit();
  recordCount_ = 0;
  createdHandles_ = 0;
  warning_.clear();
}

RECT Metafile::Frame() const { return hasFrame_ ? frame_ : RECT{0, 0, mmWidth_, mmHeight_}; }

// Differences are taken in int64, so extreme coordinates cannot overflow. A negative extent
// becomes 0.
void Metafile::SetFrame(const RECT& f) {
  frame_ = f;
  hasFrame_ = true;
  mmWidth_ = clampInt(std::max<int64_t>(0, int64_t(f.right) - f.left));
  mmHeight_ = clampInt(std::max<int64_t>(0, int64_t(f.bottom) - f.top));
}

// Each EmfRecord points into records_, so any append that reallocates leaves these views dangling.
std::vector<EmfRecord> Metafile::Records() const {
  std::vector<EmfRecord> out;
  out.reserve(recordCount_);
  for (EmfRecord r : *this) out.push_back(r);
  return out;
}

// Indexes of 0xFFFF and above are ignored, which keeps createdHandles_ within the 16-bit handle
// count of the header. Any record that creates nothing still raises the count to at least 1.
void Metafile::noteCreated(const EmfRecord& r) {
  uint32_t ih = createdObjectIndex(r);
  if (ih < 0xFFFF) createdHandles_ = std::max(createdHandles_, ih + 1);
}

// The payload is padded to 4 bytes: 5 bytes become 8, for a record size of 16. The limit keeps 8 +
// padded inside uint32. The view for noteCreated is built after writing, as the vector may have
// moved.
void Metafile::AppendRecord(uint32_t type, const void* payload, size_t payloadBytes) {
  size_t padded = (payloadBytes + 3) & ~size_t(3);
  if (padded > 0xFFFFFFF0u) throw MetafileError("metafile record too large");
  size_t at = records_.size();
  ByteWriter w(records_);
  w.u32(type);
  w.u32(uint32_t(8 + padded));
  if (payloadBytes) w.bytes(payload, payloadBytes);
  w.zeros(padded - payloadBytes);
  ++recordCount_;
  noteCreated(EmfRecord{type, records_.data() + at, uint32_t(8 + padded)});
}

// framed comes by value, so into an empty metafile it is moved without a copy. A known handles
// value is capped at 0xFFFF and only ever raises the count. With SIZE_MAX the Iterator walks
// framed, stepping by each record's own size field.
void Metafile::AppendRecordBytes(std::vector<uint8_t> framed, size_t count, size_t handles) {
  if (handles == SIZE_MAX) {
    for (Iterator it(framed.data()), e(framed.data() + framed.size()); it != e; ++it)
      noteCreated(*it);
  } else {
    const size_t n = std::min<size_t>(handles, 0xFFFF);
    createdHandles_ = uint32_t(std::max<size_t>(createdHandles_, n));
  }
  if (records_.empty()) records_ = std::move(framed);
  else records_.insert(records_.end(), framed.begin(), framed.end());
  recordCount_ += count;
}

// ---- loading ---------------------------------------------------------------

void Metafile::LoadFromFile(const std::string& path) {
  // Files over 1 GiB are refused before any allocation. A negative size or a short read throws,
  // and the bytes then go through LoadFromBytes.
  ReadFile f(path);
  if (!f.ok()) throw MetafileError("cannot open " + path + ": " + f.status().reason());
  int64_t len = f.size();
  constexpr int64_t kMaxFile = int64_t(1) << 30;
  if (len < 0) throw MetafileError("cannot read " + path);
  if (len > kMaxFile) throw MetafileError("metafile too large: " + path);
  std::vector<uint8_t> bytes(static_cast<size_t>(len));
  if (f.read(bytes.data(), bytes.size()) != bytes.size()) throw MetafileError("cannot read " + path);
  LoadFromBytes(bytes.data(), bytes.size());
}

// Loading goes into a temporary that replaces *this only when nothing was thrown, so a failed load
// leaves the metafile as it was. The screen dpi of this object is carried over.
void Metafile::LoadFromBytes(const uint8_t* data, size_t size) {
  if (size >= 4 && rdU32(data) == WMF_PLACEABLE_KEY) {
    Metafile tmp;
    tmp.loadPlaceableWmf(data, size);
    tmp.dpi_ = dpi_;
    *this = std::move(tmp);
    return;
  }
  Metafile tmp;
  tmp.loadEmf(data, size);
  tmp.dpi_ = dpi_;
  *this = std::move(tmp);
}

// Refuses anything without an EMR_HEADER type and the signature at 40. The header size must be a
// multiple of 4, at least the base size and within the file.
void Metafile::loadEmf(const uint8_t* d, size_t n) {
  if (n < EMF_HEADER_BASE_SIZE || rdU32(d) != EMR_HEADER || rdU32(d + 40) != ENHMETA_SIGNATURE)
    throw MetafileError("not an EMF file (no EMF header)");
  uint32_t hsize = rdU32(d + 4);
  if (hsize < EMF_HEADER_BASE_SIZE || hsize % 4 != 0 || hsize > n)
    throw MetafileError(fmt("damaged EMF file: header size %lu does not fit a file of %lu bytes",
                            hsize, n));
  EmfRecord h{EMR_HEADER, d, hsize};
  header_.bounds = h.rect(8);
  RECT frame = h.rect(24);
  uint32_t nBytes = h.u32(48);
  // Only the low 16 bits at 56 are kept as the handle count.
  header_.handles = uint16_t(h.u32(56) & 0xFFFF);
  uint32_t nDesc = h.u32(60), offDesc = h.u32(64);
  SIZE dev{h.i32(72), h.i32(76)};
  SIZE mm{h.i32(80), h.i32(84)};
  // When any reference size is not positive, the header keeps its EmfHeader defaults for the
  // device.
  if (dev.cx <= 0 || dev.cy <= 0 || mm.cx <= 0 || mm.cy <= 0)
    warning_ = "reference device sizes missing; a 96 dpi screen is assumed";
  else {
    header_.device = dev;
    header_.millimeters = mm;
    header_.micrometers = SIZE{0, 0};
  }
  // The extensions exist only when the description does not start before them.
  bool descBefore = nDesc != 0 && offDesc < EMF_HEADER_EXT2_SIZE;
  // Micrometres are read at 100 and 104 only when the header is long enough, no description lies
  // inside the extension, and the device sizes were accepted.
  if (hsize >= EMF_HEADER_EXT2_SIZE && !descBefore && dev.cx > 0 && mm.cx > 0) {
    SIZE um{h.i32(100), h.i32(104)};
    if (um.cx > 0 && um.cy > 0) header_.micrometers = um;
  }
  // nDesc is bounded by hsize / 2 before it is multiplied. The text must lie inside the header
  // record.
  if (nDesc && offDesc >= EMF_HEADER_BASE_SIZE && nDesc <= hsize / 2 &&
      h.has(offDesc, size_t(nDesc) * 2)) {
    header_.description.resize(nDesc);
    for (uint32_t i = 0; i < nDesc; ++i) header_.description[i] = char16_t(rdU16(d + offDesc + 2 * i));
  }

  // Frame: hundredths of a millimetre. A missing frame is derived from the bounds.
  int64_t fw = int64_t(frame.right) - frame.left, fh = int64_t(frame.bottom) - frame.top;
  // With no usable frame, the bounds in device pixels are scaled by 100 * mm / px hundredths of a
  // millimetre per pixel. Right and bottom get +1, as the bounds are inclusive. Example: 1920 px
  // over 508 mm gives sx = 26.458, so bounds 0 to 99 give a frame of 0 to 2645.
  if (fw <= 0 || fh <= 0) {
    const RECT& b = header_.bounds;
    double sx = 100.0 * header_.millimeters.cx / header_.device.cx;
    double sy = 100.0 * header_.millimeters.cy / header_.device.cy;
    frame = RECT{clampInt(int64_t(b.left * sx)), clampInt(int64_t(b.top * sy)),
                 clampInt(int64_t((double(b.right) + 1) * sx)),
                 clampInt(int64_t((double(b.bottom) + 1) * sy))};
    fw = int64_t(frame.right) - frame.left;
    fh = int64_t(frame.bottom) - frame.top;
    if (fw < 0) fw = 0;
    if (fh < 0) fh = 0;
  }
  // Rebuilt as left/top plus a non-negative size, so right >= left and bottom >= top always hold.
  frame_ = RECT{frame.left, frame.top, clampInt(int64_t(frame.left) + fw),
                clampInt(int64_t(frame.top) + fh)};
  hasFrame_ = true;
  mmWidth_ = clampInt(fw);
  mmHeight_ = clampInt(fh);

  // Records: each at least 8 bytes, 4-aligned, inside the file. nBytes may
  // only shorten the walk.
  size_t end = n;
  // The header's byte count is used only when it lies between the header size and the file size;
  // any other value is ignored.
  if (nBytes >= hsize && nBytes < n) end = nBytes;
  size_t pos = hsize;
  size_t index = 1;
  bool sawEof = false;
  while (pos < end) {
    // Damage stops the walk with a warning, and the records already taken are kept.
    if (end - pos < 8) {
      warning_ = fmt("record %lu at offset %lu is cut short; the rest is ignored", index, pos);
      break;
    }
    uint32_t type = rdU32(d + pos), rsize = rdU32(d + pos + 4);
    if (rsize < 8 || rsize % 4 != 0 || rsize > end - pos) {
      warning_ = fmt("record %lu at offset %lu has a bad size; the rest is ignored", index, pos);
      break;
    }
    // The EOF record itself is not stored, and bytes after it are ignored; saving writes a fresh
    // EOF.
    if (type == EMR_EOF) {
      sawEof = true;
      break;
    }
    // Any further header records are dropped, since emfHead writes the only header.
    if (type != EMR_HEADER) {
      records_.insert(records_.end(), d + pos, d + pos + rsize);
      ++recordCount_;
      noteCreated(EmfRecord{type, d + pos, rsize});
    }
    pos += rsize;
    ++index;
  }
  // The missing-EOF warning is given only when no warning was set earlier, by a damaged record or
  // by the reference device check.
  if (!sawEof && warning_.empty()) warning_ = "no end-of-file record; the file may be cut short";
}

// ---- saving ----------------------------------------------------------------

// The EMF header record (with the description) that goes before the records.
std::vector<uint8_t> Metafile::emfHead() const {
  // The count is at least 1 and at least createdHandles_, so each index a creation record uses
  // fits the table. The description is padded to 4 bytes: 5 units take 10 bytes, padded to 12. The
  // 20 added to the total is the EOF record.
  uint32_t handles = std::max<uint32_t>({header_.handles, 1, createdHandles_});
  const std::u16string& desc = header_.description;
  uint32_t descBytes = uint32_t((desc.size() * 2 + 3) & ~size_t(3));
  uint32_t hsize = EMF_HEADER_EXT2_SIZE + descBytes;
  uint64_t total = uint64_t(hsize) + records_.size() + 20;
  if (total > 0xFFFFFFFFu) throw MetafileError("metafile too large for an EMF file");

  std::vector<uint8_t> out;
  out.reserve(hsize);
  ByteWriter w(out);
  w.u32(EMR_HEADER);
  w.u32(hsize);
  w.rect(header_.bounds);
  w.rect(Frame());
  w.u32(ENHMETA_SIGNATURE);
  w.u32(ENHMETA_VERSION);
  w.u32(uint32_t(total));
  // The record count includes the header and the EOF, hence +2.
  w.u32(uint32_t(recordCount_ + 2));
  w.u16(uint16_t(handles));
  w.u16(0);
  w.u32(uint32_t(desc.size()));
  // The description is written right after the fixed header, at the end of this record.
  w.u32(desc.empty() ? 0 : EMF_HEADER_EXT2_SIZE);
  w.u32(0);  // palette entries
  w.i32(header_.device.cx);
  w.i32(header_.device.cy);
  w.i32(header_.millimeters.cx);
  w.i32(header_.millimeters.cy);
  w.u32(0);  // cbPixelFormat
  w.u32(0);  // offPixelFormat
  w.u32(0);  // bOpenGL
  SIZE um = header_.micrometers;
  // Missing micrometres are derived as millimetres * 1000, clamped to int.
  if (um.cx <= 0 || um.cy <= 0)
    um = SIZE{clampInt(int64_t(header_.millimeters.cx) * 1000),
              clampInt(int64_t(header_.millimeters.cy) * 1000)};
  w.i32(um.cx);
  w.i32(um.cy);
  for (char16_t c : desc) w.u16(uint16_t(c));
  w.zeros(descBytes - desc.size() * 2);
  return out;
}

// EMR_EOF, with no palette.
static std::vector<uint8_t> emfEof() {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.u32(EMR_EOF);
  w.u32(20);
  w.u32(0);   // nPalEntries
  w.u32(16);  // offPalEntries
  w.u32(20);  // nSizeLast
  return out;
}

// Writes header, stored records and EOF whatever the Enhanced flag says.
std::vector<uint8_t> Metafile::SaveToEmfBytes() const {
  std::vector<uint8_t> out = emfHead();
  std::vector<uint8_t> eof = emfEof();
  out.reserve(out.size() + records_.size() + eof.size());
  out.insert(out.end(), records_.begin(), records_.end());
  out.insert(out.end(), eof.begin(), eof.end());
  return out;
}

// For EMF, the && chain stops at the first failed write, so commit is reached only when all three
// writes succeed; otherwise it throws.
void Metafile::SaveToFile(const std::string& path) const {
  if (!enhanced_) {
    std::vector<uint8_t> bytes = SaveToWmfBytes();
    std::string err;
    if (!WriteFileAtomic(path, bytes.data(), bytes.size()).report(&err))
      throw MetafileError("cannot write " + err);
    return;
  }
  // EMF: the records go to the file from where they lie, without a copy of
  // the whole picture.
  std::vector<uint8_t> head = emfHead(), eof = emfEof();
  AtomicFile f(path);
  if (!(f.write(head.data(), head.size()) && f.write(records_.data(), records_.size()) &&
        f.write(eof.data(), eof.size()) && f.commit()))
    throw MetafileError("cannot write " + f.status().text());
}

}  // namespace w32
