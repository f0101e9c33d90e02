// Loading a placeable WMF: its 16-bit records become the equivalent EMF
// records, so that the one player draws both kinds.
//
// The placeable header's box and units per inch give the picture's size; the
// window of the file is mapped onto that size (MM_ANISOTROPIC), whatever
// mapping mode the file asks for, as placeable files are meant to be played.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/metafile/metafile.h"
#include "platform/system/codepage.h"

namespace w32 {

namespace {

// Turns a placeable WMF's bytes into EMF records appended to the Metafile, so both kinds go
// through the same player. read checks the two headers and sets the frame from the placeable box
// and its units per inch. It then emits a fixed anisotropic mapping and walks the records, passing
// each to record, which emits one equivalent EMF record or skips it. WmfRec reads parameter words
// as 0 past a record's end, and a table of object slots mirrors the WMF handle table so that WMF
// slot s becomes EMF object s + 1. The charset of the selected font decides whether text bytes are
// decoded as Shift-JIS or byte by byte.
constexpr uint16_t META_DIBBITBLT = 0x0940;
constexpr uint16_t META_PATBLT = 0x061D;
constexpr uint16_t META_CREATEPALETTE = 0x00F7;
constexpr uint16_t META_CREATEPATTERNBRUSH = 0x01F9;
constexpr uint16_t META_CREATEREGION = 0x06FF;

// One WMF record with bounds-checked parameter access.
struct WmfRec {
  const uint8_t* p;
  size_t size;  // bytes
  uint16_t fn;
  // Words after the 6-byte record header (4-byte size, 2-byte function); read only builds records
  // of at least 6 bytes, so this cannot underflow.
  size_t params() const { return (size - 6) / 2; }
  bool has(size_t words) const { return params() >= words; }
  // An index past the end reads 0, so a short record yields zeros instead of reading beyond its
  // bytes.
  int16_t i(size_t k) const { return k < params() ? rdI16(p + 6 + 2 * k) : 0; }
  uint16_t u(size_t k) const { return uint16_t(i(k)); }
  // Low word first: words 0x5678 then 0x1234 give 0x12345678.
  uint32_t u32(size_t k) const { return uint32_t(u(k)) | (uint32_t(u(k + 1)) << 16); }
  // Unchecked; callers test has or bytesFrom before reading through it.
  const uint8_t* at(size_t k) const { return p + 6 + 2 * k; }
  size_t bytesFrom(size_t k) const { return k < params() ? size - 6 - 2 * k : 0; }
};

// Bytes of a DIB's header and colour table, or 0 when they do not fit in n.
size_t dibInfoSize(const uint8_t* d, size_t n) {
  // A 12-byte core header has a table of 3-byte RGB triples: 8 bits gives 256 * 3 = 768 bytes, so
  // 780 bytes must fit.
  if (n < 12) return 0;
  uint32_t hs = rdU32(d);
  size_t colors = 0;
  if (hs == 12) {
    uint16_t bits = rdU16(d + 10);
    colors = bits <= 8 ? (size_t(1) << bits) * 3 : 0;
    return 12 + colors <= n ? 12 + colors : 0;
  }
  // Any other header must be at least 40 bytes and lie within n.
  if (hs < 40 || hs > n || n < 40) return 0;
  uint16_t bits = rdU16(d + 14);
  uint32_t comp = rdU32(d + 16), used = rdU32(d + 32);
  // Up to 8 bits, a used count is capped at 256, and a count of 0 means the full 2^bits table.
  if (bits <= 8) colors = used ? std::min<uint32_t>(used, 256u) : (size_t(1) << bits);
  else colors = used <= 256 ? used : 0;
  // BI_BITFIELDS with a plain 40-byte header is followed by three 4-byte masks.
  size_t size = hs + colors * 4 + (comp == BI_BITFIELDS && hs == 40 ? 12 : 0);
  return size <= n ? size : 0;
}

class WmfReader {
 public:
  explicit WmfReader(Metafile& mf) : mf_(mf) {}

  void read(const uint8_t* d, size_t n) {
    if (n < WMF_PLACEABLE_SIZE + WMF_HEADER_SIZE)
      throw MetafileError("damaged WMF file: too short for its headers");
    // Placeable box (left, top, right, bottom) at bytes 6 to 12, units per inch at 14; a zero unit
    // count is read as 1440.
    int16_t l = rdI16(d + 6), t = rdI16(d + 8), r = rdI16(d + 10), b = rdI16(d + 12);
    int inch = rdU16(d + 14);
    if (inch == 0) inch = 1440;
    const uint8_t* h = d + WMF_PLACEABLE_SIZE;
    uint16_t type = rdU16(h), hsize = rdU16(h + 2);
    // Accepted only with a metafile type of 1 or 2 and a header size of 9 words.
    if ((type != 1 && type != 2) || hsize != 9)
      throw MetafileError("damaged WMF file: bad metafile header");
    // The box may be given reversed, so its size uses absolute differences.
    int w = std::abs(int(r) - l), hgt = std::abs(int(b) - t);
    if (w == 0 || hgt == 0) throw MetafileError("damaged WMF file: empty bounding box");

    // Frame in hundredths of a millimetre: a box 1440 units wide at 1440 per inch is 2540, one
    // inch.
    mf_.SetFrame(RECT{0, 0, int(std::lround(w * 2540.0 / inch)),
                      int(std::lround(hgt * 2540.0 / inch))});
    const EmfHeader& eh = mf_.Header();
    // Pixels per millimetre of the reference device, used to size the viewport in its pixels.
    double pxX = eh.device.cx * 1.0 / eh.millimeters.cx, pxY = eh.device.cy * 1.0 / eh.millimeters.cy;
    // Kept at least 1 so the viewport extent is never zero.
    int vw = std::max(1, int(std::lround(mf_.MMWidth() / 100.0 * pxX)));
    int vh = std::max(1, int(std::lround(mf_.MMHeight() / 100.0 * pxY)));
    emit(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    emit(EMR_SETWINDOWORGEX, {l, t});
    // Signed extents, so a box given right to left or bottom to top mirrors the drawing rather
    // than being rejected.
    emit(EMR_SETWINDOWEXTEX, {int(r) - l, int(b) - t});
    emit(EMR_SETVIEWPORTORGEX, {0, 0});
    emit(EMR_SETVIEWPORTEXTEX, {vw, vh});
    RECT bounds{0, 0, vw - 1, vh - 1};
    mf_.SetBounds(bounds);

    size_t pos = WMF_PLACEABLE_SIZE + WMF_HEADER_SIZE;
    while (pos < n) {
      if (n - pos < 6) {
        warn("record at offset %zu is cut short; the rest is ignored", pos);
        break;
      }
      // The size field counts 16-bit words; doubling in 64 bits cannot overflow before the
      // comparison with the bytes left.
      uint64_t bytes = uint64_t(rdU32(d + pos)) * 2;
      if (bytes < 6 || bytes > n - pos) {
        warn("record at offset %zu has a bad size; the rest is ignored", pos);
        break;
      }
      WmfRec rec{d + pos, size_t(bytes), rdU16(d + pos + 4)};
      // Bytes after the end-of-file record are ignored.
      if (rec.fn == META_EOF) break;
      record(rec);
      pos += size_t(bytes);
    }
    // One more than the slots, for EMF's reserved object 0, capped at 0xFFFF.
    mf_.SetHandleCount(uint16_t(std::min<size_t>(slots_.size() + 1, 0xFFFF)));
  }

 private:
  // The format takes one size_t offset; a later warning replaces an earlier one.
  void warn(const char* f, size_t pos) {
    char buf[160];
    std::snprintf(buf, sizeof buf, f, pos);
    warning = buf;
  }

  // Each value becomes one 32-bit parameter, in the order given.
  void emit(uint32_t type, std::initializer_list<int32_t> v) {
    std::vector<uint8_t> p;
    ByteWriter w(p);
    for (int32_t x : v) w.i32(x);
    mf_.AppendRecord(type, p.data(), p.size());
  }
  void emitBytes(uint32_t type, const std::vector<uint8_t>& p) {
    mf_.AppendRecord(type, p.data(), p.size());
  }

  // Object table: lowest free slot; slot s is EMF object s + 1.
  enum Kind { None, Pen, Brush, Font, Other };
  // Lowest free slot first, as WMF numbers its objects, so later select and delete indices match
  // the file. Returns -1 once 65534 slots exist, and the caller then emits nothing.
  int alloc(Kind k, int charset = 0) {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i] == None) {
        slots_[i] = k;
        charsets_[i] = charset;
        return int(i);
      }
    if (slots_.size() >= 65534) return -1;
    slots_.push_back(k);
    charsets_.push_back(charset);
    return int(slots_.size() - 1);
  }

  // Without a Shift-JIS font each byte becomes the code unit of the same value.
  std::u16string decode(const uint8_t* s, size_t n) {
    std::string bytes(reinterpret_cast<const char*>(s), n);
    if (charset_ == SHIFTJIS_CHARSET) return sjisToUtf16(bytes);
    std::u16string out;
    for (unsigned char c : bytes) out.push_back(char16_t(c));
    return out;
  }

  // yk and xk are the word indices of the reference point; dxBytes holds one advance per byte.
  void text(const WmfRec& r, size_t yk, size_t xk, const uint8_t* s, size_t n,
            const int16_t* dxBytes, UINT opts, const RECT* rc) {
    // Per-character advances from per-byte ones (a double-byte character sums both).
    std::u16string str;
    std::vector<int32_t> dx;
    for (size_t i = 0; i < n;) {
      // A lead byte with a byte after it forms one character; a lead byte at the very end is taken
      // alone.
      size_t k = (charset_ == SHIFTJIS_CHARSET && isSjisLead(s[i]) && i + 1 < n) ? 2 : 1;
      std::u16string c = decode(s + i, k);
      int32_t a = 0;
      if (dxBytes)
        for (size_t j = 0; j < k; ++j) a += rdI16(reinterpret_cast<const uint8_t*>(dxBytes + i + j));
      for (size_t j = 0; j < c.size(); ++j) {
        str.push_back(c[j]);
        // When one character decodes to several code units, the first carries the whole advance
        // and the others 0, so the line keeps its length.
        dx.push_back(j == 0 ? a : 0);
      }
      i += k;
    }
    if (str.empty()) return;
    std::vector<uint8_t> p;
    ByteWriter w(p);
    // Bounds are left empty, with right below left.
    w.rect(RECT{0, 0, -1, -1});
    w.u32(GM_COMPATIBLE);
    w.f32(0), w.f32(0);
    w.i32(r.i(xk)), w.i32(r.i(yk));
    uint32_t len = uint32_t(str.size());
    // String bytes padded to a multiple of 4: 3 characters are 6 bytes, written as 8.
    uint32_t strBytes = (len * 2 + 3) & ~3u;
    w.u32(len);
    // The string starts at offset 76: an 8-byte record header and a 68-byte fixed part.
    w.u32(76);
    w.u32(opts);
    w.rect(rc ? *rc : RECT{0, 0, -1, -1});
    // Advances follow the padded string; offset 0 means the record has none.
    w.u32(dxBytes ? 76 + strBytes : 0);
    for (char16_t c : str) w.u16(uint16_t(c));
    w.zeros(strBytes - len * 2);
    if (dxBytes)
      for (int32_t a : dx) w.i32(a);
    emitBytes(EMR_EXTTEXTOUTW, p);
  }

  // A DIB from parameter k to the end of the record -> EMR_STRETCHDIBITS.
  void dib(const WmfRec& r, size_t k, int xd, int yd, int wd, int hd, int xs, int ys, int ws,
           int hs, uint32_t usage, uint32_t rop) {
    size_t n = r.bytesFrom(k);
    const uint8_t* d = r.at(k);
    size_t info = dibInfoSize(d, n);
    // A DIB whose header does not fit gives no record.
    if (!info) return;
    std::vector<uint8_t> p;
    ByteWriter w(p);
    w.rect(RECT{0, 0, -1, -1});
    w.i32(xd), w.i32(yd), w.i32(xs), w.i32(ys), w.i32(ws), w.i32(hs);
    // Header padded to 4 bytes so that the bits start aligned.
    uint32_t infoPadded = uint32_t((info + 3) & ~size_t(3));
    // Offsets count from the record start: an 80-byte fixed part, then the header, then the bits.
    w.u32(80), w.u32(uint32_t(info)), w.u32(80 + infoPadded), w.u32(uint32_t(n - info));
    w.u32(usage), w.u32(rop), w.i32(wd), w.i32(hd);
    w.bytes(d, info);
    w.zeros(infoPadded - info);
    w.bytes(d + info, n - info);
    emitBytes(EMR_STRETCHDIBITS, p);
  }

  void record(const WmfRec& r) {
    switch (r.fn) {
      case META_SETWINDOWORG:
        // WMF stores parameters in reverse, y before x, so they are swapped here.
        if (r.has(2)) emit(EMR_SETWINDOWORGEX, {r.i(1), r.i(0)});
        break;
      case META_SETWINDOWEXT:
        if (r.has(2)) emit(EMR_SETWINDOWEXTEX, {r.i(1), r.i(0)});
        break;
      case META_SETBKCOLOR:
        // Only the low 24 bits of the colour are kept.
        if (r.has(2)) emit(EMR_SETBKCOLOR, {int32_t(r.u32(0) & 0xFFFFFF)});
        break;
      case META_SETTEXTCOLOR:
        if (r.has(2)) emit(EMR_SETTEXTCOLOR, {int32_t(r.u32(0) & 0xFFFFFF)});
        break;
      case META_SETBKMODE:
        if (r.has(1)) emit(EMR_SETBKMODE, {r.u(0)});
        break;
      case META_SETROP2:
        if (r.has(1)) emit(EMR_SETROP2, {r.u(0)});
        break;
      case META_SETPOLYFILLMODE:
        if (r.has(1)) emit(EMR_SETPOLYFILLMODE, {r.u(0)});
        break;
      case META_SETSTRETCHBLTMODE:
        if (r.has(1)) emit(EMR_SETSTRETCHBLTMODE, {r.u(0)});
        break;
      case META_SETTEXTALIGN:
        if (r.has(1)) emit(EMR_SETTEXTALIGN, {r.u(0)});
        break;
      case META_SAVEDC: emit(EMR_SAVEDC, {}); break;
      case META_RESTOREDC:
        // A negative, relative level passes through; a positive, absolute one becomes -1, the last
        // saved state.
        if (r.has(1)) emit(EMR_RESTOREDC, {r.i(0) < 0 ? r.i(0) : -1});
        break;

      case META_CREATEPENINDIRECT: {
        if (!r.has(5)) break;
        int s = alloc(Pen);
        // Style, width from word 1, 0 as the second width, colour from words 3 and 4.
        if (s >= 0) emit(EMR_CREATEPEN, {s + 1, r.u(0), r.i(1), 0, int32_t(r.u32(3) & 0xFFFFFF)});
        break;
      }
      case META_CREATEBRUSHINDIRECT: {
        if (!r.has(4)) break;
        int s = alloc(Brush);
        if (s >= 0)
          emit(EMR_CREATEBRUSHINDIRECT, {s + 1, r.u(0), int32_t(r.u32(1) & 0xFFFFFF), r.u(3)});
        break;
      }
      case META_DIBCREATEPATTERNBRUSH: {
        if (!r.has(2)) break;
        int s = alloc(Brush);
        if (s < 0) break;
        size_t n = r.bytesFrom(2), info = dibInfoSize(r.at(2), n);
        if (!info) {
          // An unreadable DIB still fills its slot with a grey solid brush, so later selects and
          // deletes of it act on an object.
          emit(EMR_CREATEBRUSHINDIRECT, {s + 1, BS_SOLID, int32_t(RGB(128, 128, 128)), 0});
          break;
        }
        std::vector<uint8_t> p;
        ByteWriter w(p);
        uint32_t infoPadded = uint32_t((info + 3) & ~size_t(3));
        // Usage from the low bit of word 1; offsets count from a 32-byte fixed part.
        w.u32(uint32_t(s + 1)), w.u32(r.u(1) & 1), w.u32(32), w.u32(uint32_t(info));
        w.u32(32 + infoPadded), w.u32(uint32_t(n - info));
        w.bytes(r.at(2), info);
        w.zeros(infoPadded - info);
        w.bytes(r.at(2) + info, n - info);
        emitBytes(EMR_CREATEDIBPATTERNBRUSHPT, p);
        break;
      }
      case META_CREATEFONTINDIRECT: {
        if (!r.has(9)) break;
        const uint8_t* f = r.at(0);
        // Byte 13 of the WMF font is its charset, after five 16-bit fields and three style bytes.
        int charset = f[13];
        int s = alloc(Font, charset);
        if (s < 0) break;
        // The face name runs to its NUL, 32 bytes or the record's end, whichever comes first.
        size_t faceBytes = std::min<size_t>(32, r.bytesFrom(9));
        size_t len = 0;
        while (len < faceBytes && f[18 + len]) ++len;
        std::string face(reinterpret_cast<const char*>(f + 18), len);
        std::u16string uface;
        if (charset == SHIFTJIS_CHARSET) uface = sjisToUtf16(face);
        else
          for (unsigned char c : face) uface.push_back(char16_t(c));
        // At most 31 units, so the 32-unit field always ends with a zero.
        if (uface.size() > 31) uface.resize(31);
        std::vector<uint8_t> p;
        ByteWriter w(p);
        w.u32(uint32_t(s + 1));
        // Height, width, escapement, orientation and weight widen to 32 bits; the eight byte
        // fields after them are copied as they are.
        for (int k = 0; k < 5; ++k) w.i32(r.i(size_t(k)));
        w.bytes(f + 10, 8);
        for (size_t k = 0; k < 32; ++k) w.u16(k < uface.size() ? uint16_t(uface[k]) : 0);
        emitBytes(EMR_EXTCREATEFONTINDIRECTW, p);
        break;
      }
      // Objects that are not converted still take a slot, so the numbering stays in step;
      // selecting them does nothing and deleting them frees the slot silently.
      case META_CREATEPALETTE:
      case META_CREATEPATTERNBRUSH:
      case META_CREATEREGION:
        alloc(Other);
        break;
      case META_SELECTOBJECT: {
        if (!r.has(1)) break;
        size_t s = r.u(0);
        if (s >= slots_.size() || slots_[s] == None || slots_[s] == Other) break;
        // Selecting a font switches the charset that later text is decoded with.
        if (slots_[s] == Font) charset_ = charsets_[s];
        emit(EMR_SELECTOBJECT, {int32_t(s + 1)});
        break;
      }
      case META_DELETEOBJECT: {
        if (!r.has(1)) break;
        size_t s = r.u(0);
        if (s >= slots_.size() || slots_[s] == None) break;
        if (slots_[s] != Other) emit(EMR_DELETEOBJECT, {int32_t(s + 1)});
        slots_[s] = None;
        break;
      }

      case META_INTERSECTCLIPRECT:
      case META_EXCLUDECLIPRECT:
        if (r.has(4))
          emit(r.fn == META_INTERSECTCLIPRECT ? EMR_INTERSECTCLIPRECT : EMR_EXCLUDECLIPRECT,
               {r.i(3), r.i(2), r.i(1), r.i(0)});
        break;
      case META_MOVETO:
        if (r.has(2)) emit(EMR_MOVETOEX, {r.i(1), r.i(0)});
        break;
      case META_LINETO:
        if (r.has(2)) emit(EMR_LINETO, {r.i(1), r.i(0)});
        break;
      case META_POLYLINE:
      case META_POLYGON: {
        if (!r.has(1)) break;
        uint16_t n = r.u(0);
        // n points take 2n words, copied unchanged as the 16-bit pairs that the 16-bit EMF records
        // hold.
        if (!r.has(1 + size_t(n) * 2)) break;
        std::vector<uint8_t> p;
        ByteWriter w(p);
        w.rect(RECT{0, 0, -1, -1});
        w.u32(n);
        w.bytes(r.at(1), size_t(n) * 4);
        emitBytes(r.fn == META_POLYLINE ? EMR_POLYLINE16 : EMR_POLYGON16, p);
        break;
      }
      case META_POLYPOLYGON: {
        if (!r.has(1)) break;
        uint16_t polys = r.u(0);
        if (!r.has(1 + size_t(polys))) break;
        uint32_t total = 0;
        // Each count is at most 65535, so the total fits and the size check below cannot overflow.
        for (size_t k = 0; k < polys; ++k) total += r.u(1 + k);
        if (!r.has(1 + size_t(polys) + size_t(total) * 2)) break;
        std::vector<uint8_t> p;
        ByteWriter w(p);
        w.rect(RECT{0, 0, -1, -1});
        w.u32(polys);
        w.u32(total);
        for (size_t k = 0; k < polys; ++k) w.u32(r.u(1 + k));
        w.bytes(r.at(1 + polys), size_t(total) * 4);
        emitBytes(EMR_POLYPOLYGON16, p);
        break;
      }
      case META_RECTANGLE:
      case META_ELLIPSE:
        if (r.has(4))
          emit(r.fn == META_RECTANGLE ? EMR_RECTANGLE : EMR_ELLIPSE,
               {r.i(3), r.i(2), r.i(1), r.i(0)});
        break;
      case META_ROUNDRECT:
        if (r.has(6)) emit(EMR_ROUNDRECT, {r.i(5), r.i(4), r.i(3), r.i(2), r.i(1), r.i(0)});
        break;
      case META_ARC:
      case META_PIE:
      case META_CHORD:
        if (r.has(8))
          emit(r.fn == META_ARC ? EMR_ARC : r.fn == META_PIE ? EMR_PIE : EMR_CHORD,
               {r.i(7), r.i(6), r.i(5), r.i(4), r.i(3), r.i(2), r.i(1), r.i(0)});
        break;
      case META_SETPIXEL:
        // Colour in words 0 and 1, y in word 2, x in word 3.
        if (r.has(4)) emit(EMR_SETPIXELV, {r.i(3), r.i(2), int32_t(r.u32(0) & 0xFFFFFF)});
        break;
      case META_FLOODFILL:
        if (r.has(4))
          emit(EMR_EXTFLOODFILL, {r.i(3), r.i(2), int32_t(r.u32(0) & 0xFFFFFF), FLOODFILLBORDER});
        break;
      case META_EXTFLOODFILL:
        if (r.has(5))
          emit(EMR_EXTFLOODFILL, {r.i(4), r.i(3), int32_t(r.u32(1) & 0xFFFFFF), r.u(0) & 1});
        break;
      case META_TEXTOUT: {
        if (!r.has(1)) break;
        // Byte string padded to whole words, followed by y and x.
        size_t n = r.u(0), words = (n + 1) / 2;
        if (!r.has(1 + words + 2)) break;
        text(r, 1 + words, 2 + words, r.at(1), n, nullptr, 0, nullptr);
        break;
      }
      case META_EXTTEXTOUT: {
        if (!r.has(4)) break;
        size_t n = r.u(2);
        // Only the opaque and clipped flags are kept; either one means a clip rectangle follows in
        // words 4 to 7.
        UINT opts = r.u(3) & (ETO_OPAQUE | ETO_CLIPPED);
        size_t k = 4;
        RECT rc{};
        if (opts) {
          if (!r.has(8)) break;
          rc = RECT{r.i(4), r.i(5), r.i(6), r.i(7)};
          k = 8;
        }
        size_t words = (n + 1) / 2;
        if (!r.has(k + words)) break;
        const int16_t* dx = nullptr;
        // Advances are used only when the record holds one 16-bit word per byte after the string;
        // otherwise the text is drawn without them.
        if (r.has(k + words + n)) dx = reinterpret_cast<const int16_t*>(r.at(k + words));
        text(r, 0, 1, r.at(k), n, dx, opts, opts ? &rc : nullptr);
        break;
      }
      case META_STRETCHDIB:
        if (r.has(11))
          dib(r, 11, r.i(10), r.i(9), r.i(8), r.i(7), r.i(6), r.i(5), r.i(4), r.i(3), r.u(2) & 1,
              r.u32(0));
        break;
      case META_DIBSTRETCHBLT:
        if (r.has(10))
          dib(r, 10, r.i(9), r.i(8), r.i(7), r.i(6), r.i(5), r.i(4), r.i(3), r.i(2),
              DIB_RGB_COLORS, r.u32(0));
        break;
      case META_DIBBITBLT:
        if (r.has(8))
          dib(r, 8, r.i(7), r.i(6), r.i(5), r.i(4), r.i(3), r.i(2), r.i(5), r.i(4),
              DIB_RGB_COLORS, r.u32(0));
        break;
      case META_PATBLT:
        // Pattern fill as a bit-block transfer without a source: identity transform and zeroed
        // source fields.
        if (r.has(6)) {
          std::vector<uint8_t> p;
          ByteWriter w(p);
          w.rect(RECT{0, 0, -1, -1});
          w.i32(r.i(5)), w.i32(r.i(4)), w.i32(r.i(3)), w.i32(r.i(2));
          w.u32(r.u32(0));
          w.i32(0), w.i32(0);
          w.f32(1), w.f32(0), w.f32(0), w.f32(1), w.f32(0), w.f32(0);
          w.zeros(4 * 6);
          emitBytes(EMR_BITBLT, p);
        }
        break;
      // Other record types are dropped.
      default: break;
    }
  }

  Metafile& mf_;
  // Kind of each WMF object slot; None marks a free one.
  std::vector<Kind> slots_;
  // Charset for each slot, read only for font slots.
  std::vector<int> charsets_;
  // Charset of the currently selected font; text decoding uses it.
  int charset_ = 0;

 public:
  // The last problem met while walking the records, empty when there was none.
  std::string warning;
};

}  // namespace

// A MetafileError thrown by read for bad headers leaves this function, and then no warning is
// stored.
void Metafile::loadPlaceableWmf(const uint8_t* data, size_t size) {
  WmfReader reader(*this);
  reader.read(data, size);
  warning_ = reader.warning;
}

}  // namespace w32
