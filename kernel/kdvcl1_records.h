// libkdvcl1: the records its callers exchange with it, standing alone (no
// other header of the project is needed): entities in exchange form
// (millimetres, widened bytes), the result of reading a drawing and what it
// says about the file, the result of saving one (JWC or DXF), and the
// drawing's description for tools. The layouts are part of the interface;
// kdvcl1.h's functions take them as untyped pointers, as they always have.
#pragma once
#include <cstdint>

namespace kd {

// A JWC file's header: its first 1797 bytes.
constexpr int kHeaderImageSize = 1797;
// Text styles: 1 to 10 are the drawing header's; a JWW drawing's texts of
// their own size get styles 11 to 255 (kdvcl_GetTextStyle answers them).
constexpr int kFirstOwnStyle = 11;
constexpr int kLastOwnStyle = 255;
// The text transfer string: 264 characters and a NUL.
constexpr int kTransferSize = 265;
// A text in a stream of texts: its TextX, then its string (at most 159 bytes and a NUL).
// (kdvcl_CopySelectText and the other text streams)
constexpr int kStreamTextSize = 192;

#pragma pack(push, 1)
// Exchange records: the same entities in millimetres with widened bytes.
struct LineX {
  float x1, y1, x2, y2;
  int32_t type, color, layer, b19, flags, attr;
};
struct CircleX {
  float cx, cy, r;
  int32_t flat, start, end, tilt, type, color, layer, b29, flags, attr;
};
struct PointX {
  float x, y;
  int32_t layer, attr, flags, b11;
};
struct TextX {
  float x1, y1, x2, y2;
  int32_t style, layer, flags, attr;
};
// A solid (of a JWW drawing): corners in order, in millimetres; the fill is
// rgb (0x00BBGGRR), or the pen colour when rgb is 0xFFFFFFFF.
struct SolidX {
  float x[4], y[4];
  int32_t color, layer, flags;
  uint32_t rgb;
};
#pragma pack(pop)

static_assert(sizeof(LineX) == 40 && sizeof(CircleX) == 52 && sizeof(PointX) == 24 &&
              sizeof(TextX) == 32 && sizeof(SolidX) == 48);

// kd_open's result codes. Every caller compares with these names; the numbers
// are part of the exported interface and never change.
constexpr int32_t kReadOk = 0;            // read (an entity section cut short still reads)
constexpr int32_t kReadCannotOpen = 90;   // the file cannot be opened
constexpr int32_t kReadTooShort = 95;     // the file ends inside its header, scales or layer block
constexpr int32_t kReadTextBuffer = 97;   // line C gives a text buffer size out of range
constexpr int32_t kReadNotDrawing = 99;   // not a drawing, or entity counts the file cannot hold

// The parts of a drawing file, in the order the reader meets them.
enum class FilePart : uint8_t {
  None,
  File,            // opening the file itself
  Header,          // the 1797-byte header as a whole
  Identification,  // header bytes 0..12
  GroupScales,
  LayerBlock,
  LineC,           // header offset 600: the text buffer's addresses
  LineB,
  LineA,           // header offset 200: the entity counts
  Lines,
  Circles,
  Texts,
  TextBuffer,
  Points,
  Names,
  JwwHeader,       // a JWW drawing's header (groups, layers, settings)
  JwwEntities,     // its entity list
  JwwBlocks,       // its block definitions
  JwwImages,       // its image list
};
// A lower-case name for messages ("group scales", "header line A", ...).
inline const char* filePartName(FilePart part) {
  switch (part) {
    case FilePart::None: return "nothing";
    case FilePart::File: return "file";
    case FilePart::Header: return "header";
    case FilePart::Identification: return "identification";
    case FilePart::GroupScales: return "group scales";
    case FilePart::LayerBlock: return "layer block";
    case FilePart::LineC: return "header line C";
    case FilePart::LineB: return "header line B";
    case FilePart::LineA: return "header line A";
    case FilePart::Lines: return "lines";
    case FilePart::Circles: return "circles and arcs";
    case FilePart::Texts: return "texts";
    case FilePart::TextBuffer: return "text buffer";
    case FilePart::Points: return "points";
    case FilePart::Names: return "layer and group names";
    case FilePart::JwwHeader: return "JWW header";
    case FilePart::JwwEntities: return "entity list";
    case FilePart::JwwBlocks: return "block definitions";
    case FilePart::JwwImages: return "image list";
  }
  return "?";
}

// What the last read of an instance did, kept on the instance by kdvcl_open
// (a new read starts afresh). `code` is kd_open's result; on a refusal the
// other fields say where the reader stopped and why. A drawing that was read
// can still have lost records: `cut` names the first part the file ended in.
// What reading a JWW drawing made of it: the file's entities by kind (its
// entity list, blocks not counted), then what the kernel's model could not
// hold as the file says it and how it was approximated.
struct JwwSummary {
  uint32_t version;
  int32_t lines, arcs, points, texts, solids, arcSolids, dimensions, blockRefs;
  int32_t blockDefs;
  int32_t exploded;          // entities made from block insertions (nested ones included)
  int32_t temporaryPoints;   // kept and shown, left out of pictures
  int32_t ownStyles;         // text styles 11.. made for texts of their own size
  int32_t stylesShared;      // texts given the nearest own style when all 245 were taken
  int32_t colorsMapped;      // pen colours beyond 1..8 put on the nearest pen
  int32_t lineTypesMapped;   // line types without a pattern of ours put on the nearest
  int32_t imagesSkipped;     // images referred to by texts, not drawn
  int32_t unconvertedChars;  // characters Shift-JIS lacks, shown as "?"
  int32_t namesCut;          // layer and group names cut to the kernel's 8 and 16 bytes
  int32_t blocksNotExpanded; // insertions of missing, self-referring or too deep blocks
  int32_t entitiesDropped;   // beyond what the pools and the text buffer can hold
  int32_t arcSolidsFlattened;// arc solids drawn as filled polygons
  int32_t settingsTexts;     // the CAD's settings kept as texts, left out
};

struct ReadReport {
  int32_t code;
  FilePart part;          // the part being read when refused
  uint8_t signature;      // 1: the file begins with "jw_cad(c)data"; 2: with "JwwData."
  char field[6];          // the header field out of range ("A1", "C1:C2"), or empty
  char reason[64];        // why a file cannot be opened, as the system says it
  int64_t offset;         // file offset of that part (or of the field in the header)
  int64_t fileSize;       // -1: unknown
  int64_t value;          // the count or size out of range
  int64_t limit;          // the most it may be
  int64_t needed;         // bytes the part needs from `offset`
  // Where each section begins in the file (valid once the counts are read).
  int64_t linesAt, circlesAt, textsAt, textBufferAt, pointsAt, namesAt;
  // The first part cut short by the end of the file on a read that succeeded.
  FilePart cut;
  int64_t cutAt;          // file offset where the file ends
  int64_t cutHave, cutWant;  // records (bytes for the text buffer and names) read / expected
  // A JWW drawing (signature 2): a fault that stopped the read early, in
  // words ("class index 812 out of range"), and the summary of the read.
  char jwwReason[96];
  JwwSummary jww;
};

// What the last save of an instance did, kept on the instance by kdvcl_save
// (a JWC file) and kdvcl_kdDXFout (a DXF file); each save starts afresh.
// `code` is the historical result (kd_save's 0 or 99, kdvcl_kdDXFout's 0 or
// 1); on a failure `step` says which step failed, `file` which file it was
// about and, for a system call that failed, `error` and `reason` why. On a
// save that was written, the counts say what the format had no place for.
enum class SaveFormat : uint8_t { None, Jwc, Dxf };
enum class SaveStep : uint8_t {
  None,        // written
  TextBuffer,  // JWC: the text buffer holds `value` bytes, above `limit`
  NotSetUp,    // DXF: no template folder given and none in the registry (kd_path)
  Create,      // the target's temporary file cannot be created (no name, a folder,
               // a folder that is missing or takes no new file)
  Template,    // DXF: the header template cannot be read
  Write,       // writing the temporary file failed (disk full, file size limit)
  TooLarge,    // DXF: the output passed `limit` bytes, far more than the drawing can need
  Commit,      // flushing it or renaming it over the target failed
};
// A lower-case name for messages ("creating the file", ...).
inline const char* saveStepName(SaveStep step) {
  switch (step) {
    case SaveStep::None: return "nothing";
    case SaveStep::TextBuffer: return "text buffer";
    case SaveStep::NotSetUp: return "template folder";
    case SaveStep::Create: return "creating the file";
    case SaveStep::Template: return "reading the DXF template";
    case SaveStep::Write: return "writing the file";
    case SaveStep::TooLarge: return "output size";
    case SaveStep::Commit: return "completing the file";
  }
  return "?";
}

struct SaveReport {
  int32_t code;
  SaveFormat format;
  SaveStep step;
  int32_t error;          // errno of the system call that failed, 0 when none did
  char reason[64];        // why, as the system says it ("Permission denied"), or empty
  char file[4096];        // the target, or the DXF template for SaveStep::Template
  int64_t value, limit;   // TextBuffer: bytes in use / the most a file holds;
                          // TooLarge: bytes produced / the allowance
  // Records written, by kind (texts and points with the JWC file's own rules).
  int32_t lines, circles, texts, points, solids;
  // What the format had no place for.
  int32_t solidsLeftOut;    // JWC: a JWW drawing's solids
  int32_t textsRestyled;    // JWC: texts of their own size (style 11..) given the
                            // nearest of the ten styles
  int32_t linesLeftOut;     // DXF: lines of line type 9, which the export leaves out
  int32_t circlesLeftOut;   // DXF: circles and arcs of line type 9
  int32_t ellipsesAsLines;  // DXF: ellipses and elliptic arcs written as chains of lines
};

// A drawing as a tool describes it (kdvcl_GetDrawingInfo).
struct DrawingInfo {
  char identification[41];  // a JWC file's first 40 bytes; empty for a JWW drawing
  char memo1[33], memo2[33];  // Shift-JIS
  int32_t paperSize;          // the paper's code
  float paperMM;              // its width in millimetres (0: a code without a width)
  float paperWidth;           // its width in drawing units
  int32_t writeLayer;         // group x 16 + layer
  int32_t penColor, lineType, textStyle;
  int32_t lineCount, circleCount, textCount, pointCount, solidCount;
  int32_t textUsed;           // bytes of the text buffer in use
  int32_t floatScales;        // 1: the group scales are kept as floats
  float scales[16];           // each group's scale, 1:n (0: not a usable number)
  uint8_t groupVisible[16], groupEdit[16];
  uint8_t layerVisible[256], layerEdit[256];  // group x 16 + layer
};

// A record the reader accepted but the redraw cannot show (kdvcl_GetDamagedRecords).
struct DamagedRecordX {
  FilePart part;    // Lines, Circles, Texts or Points
  int32_t index;    // record number in its section, from 0
  int64_t offset;   // file offset of the record (-1 when the section's place is unknown)
  char what[120];   // what is wrong and what the redraw does with it (UTF-8, cut to fit)
};

}  // namespace kd
