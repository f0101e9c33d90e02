// The metafile object: a picture held as a list of EMF records.
//
// A metafile knows its size in hundredths of a millimetre and in pixels of
// the reference screen, saves itself as an EMF file (Enhanced) or as a
// placeable WMF (not Enhanced), loads EMF and placeable WMF files, and plays
// onto any device context scaled to a rectangle (PlayEnhMetaFile).
// Pictures are recorded through a MetafileCanvas (metafile_canvas.h).
//
// Loading never trusts the file: a header that is not an EMF header, or sizes
// that do not fit the file, refuse the file with a MetafileError; records
// after the first badly framed one are dropped (warning() says so), and each
// record's own fields are checked again when it is played.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/metafile/emf_format.h"
#include "platform/system/w32types.h"

namespace w32 {

class MetafileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixels per inch of the reference screen.
constexpr int kMetafileScreenDpi = 96;

class Metafile {
 public:
  Metafile();

  // --- size -------------------------------------------------------------------
  // Hundredths of a millimetre.
  int MMWidth() const { return mmWidth_; }
  int MMHeight() const { return mmHeight_; }
  void SetMMWidth(int v) { mmWidth_ = v; }
  void SetMMHeight(int v) { mmHeight_ = v; }
  // Pixels of the reference screen (MMWidth * dpi / 2540, rounded).
  int Width() const;
  int Height() const;
  void SetWidth(int pixels);
  void SetHeight(int pixels);
  int ScreenDpi() const { return dpi_; }
  void SetScreenDpi(int dpi) { dpi_ = dpi > 0 ? dpi : kMetafileScreenDpi; }

  // true: SaveToFile writes EMF; false: placeable WMF.
  bool Enhanced() const { return enhanced_; }
  void SetEnhanced(bool v) { enhanced_ = v; }

  // No records and no size.
  bool Empty() const { return recordCount_ == 0 && mmWidth_ == 0 && mmHeight_ == 0; }
  void Clear();

  // --- files ------------------------------------------------------------------
  // EMF, or a placeable WMF (translated into EMF records). Throws MetafileError.
  void LoadFromFile(const std::string& path);
  void LoadFromBytes(const uint8_t* data, size_t size);
  void LoadFromBytes(const std::vector<uint8_t>& bytes) { LoadFromBytes(bytes.data(), bytes.size()); }
  // Non-fatal damage found by the last load (records dropped), else empty.
  const std::string& warning() const { return warning_; }

  // By the Enhanced flag; written to a temporary file and renamed over the
  // target when complete. Throws MetafileError on failure.
  void SaveToFile(const std::string& path) const;
  std::vector<uint8_t> SaveToBytes() const { return enhanced_ ? SaveToEmfBytes() : SaveToWmfBytes(); }
  std::vector<uint8_t> SaveToEmfBytes() const;
  // Placeable WMF: 22-byte placeable header, META_HEADER, 16-bit records.
  std::vector<uint8_t> SaveToWmfBytes() const;

  // --- records ----------------------------------------------------------------
  // The drawing records between EMR_HEADER and EMR_EOF (both excluded).
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = EmfRecord;
    using difference_type = std::ptrdiff_t;
    using pointer = const EmfRecord*;
    using reference = EmfRecord;
    Iterator() = default;
    explicit Iterator(const uint8_t* p) : p_(p) {}
    EmfRecord operator*() const { return EmfRecord{rdU32(p_), p_, rdU32(p_ + 4)}; }
    Iterator& operator++() {
      p_ += rdU32(p_ + 4);
      return *this;
    }
    bool operator==(const Iterator& o) const { return p_ == o.p_; }
    bool operator!=(const Iterator& o) const { return p_ != o.p_; }

   private:
    const uint8_t* p_ = nullptr;
  };
  Iterator begin() const { return Iterator(records_.data()); }
  Iterator end() const { return Iterator(records_.data() + records_.size()); }
  size_t RecordCount() const { return recordCount_; }
  const std::vector<uint8_t>& RecordBytes() const { return records_; }
  // Views into the metafile's own bytes: valid until it changes.
  std::vector<EmfRecord> Records() const;

  // Appends one record: type, then payload (everything after the 8-byte
  // type/size head), padded to 4 bytes.
  void AppendRecord(uint32_t type, const void* payload, size_t payloadBytes);
  // Appends whole records produced elsewhere (each already framed and padded).
  // handles: 1 + the highest object index their creation records use, when
  // the maker knows it (SIZE_MAX: the records are read for it).
  void AppendRecordBytes(std::vector<uint8_t> framed, size_t count, size_t handles = SIZE_MAX);

  // Header values: the reference device and the bounds of what was drawn
  // (inclusive, reference device pixels; right < left when nothing was drawn).
  const EmfHeader& Header() const { return header_; }
  void SetBounds(const RECT& r) { header_.bounds = r; }
  void SetHandleCount(uint16_t n) { header_.handles = n; }
  void SetDescription(const std::u16string& d) { header_.description = d; }
  // Reference device: size in pixels, millimetres and micrometres.
  void SetReferenceDevice(SIZE pixels, SIZE millimeters, SIZE micrometers) {
    header_.device = pixels;
    header_.millimeters = millimeters;
    header_.micrometers = micrometers;
  }
  // Sets the frame rectangle (0.01 mm) and the millimetre size to its size.
  void SetFrame(const RECT& frame);

  // The frame rectangle (0.01 mm): the part of the reference device that the
  // picture covers, written to the header and mapped onto the rectangle of
  // PlayEnhMetaFile. Set when a canvas closes or a file loads; changing the
  // size afterwards (SetMMWidth, SetWidth...) changes only the size the
  // picture reports, as the frame of a finished metafile stays as it was.
  // Without a frame: (0, 0, MMWidth, MMHeight).
  RECT Frame() const;

 private:
  std::vector<uint8_t> emfHead() const;
  void loadEmf(const uint8_t* data, size_t size);
  void loadPlaceableWmf(const uint8_t* data, size_t size);

  int mmWidth_ = 0;
  int mmHeight_ = 0;
  int dpi_ = kMetafileScreenDpi;
  bool enhanced_ = true;
  RECT frame_{};
  bool hasFrame_ = false;
  EmfHeader header_;
  std::vector<uint8_t> records_;
  size_t recordCount_ = 0;
  uint32_t createdHandles_ = 0;  // 1 + the highest object index the records create
  void noteCreated(const EmfRecord& r);
  std::string warning_;
};

// Draws the picture onto dc so that its frame fills rect (logical units of
// dc). Records that cannot be drawn are skipped. Returns FALSE only when the
// metafile holds no picture.
BOOL PlayEnhMetaFile(HDC dc, const Metafile& mf, const RECT& rect);

}  // namespace w32
