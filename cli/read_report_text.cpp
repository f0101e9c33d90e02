/*
 * Turns the kernel's report of a drawing read into one line of text. describeRefusal handles reads
 * that failed and uses isNotADrawing to tell a missing signature from damage. describeCut handles
 * reads that succeeded but stopped early. A report with signature 2 goes through jwwStop, which
 * gives the part, the offset and the reader's own reason. Other reports are described from their
 * code, part, offset and sizes.
 */
#include "cli/read_report_text.h"

#include <cstdio>
#include <cstring>

namespace oxcli {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

// The entity section a count field of line A sizes.
const char* countedThings(const char* field) {
  // Any field other than A1, A2 or A3 counts points.
  if (!std::strcmp(field, "A1")) return "lines";
  if (!std::strcmp(field, "A2")) return "circles and arcs";
  if (!std::strcmp(field, "A3")) return "texts";
  return "points";
}

// The report is not used: the text depends only on the byte given.
std::string endsAt(const kd::ReadReport& r, int64_t at) {
  return "the file ends at byte " + num(at);
}

// Where the JWW reader stopped and why: "at offset 812, in the entity list:
// class index 812 out of range".
std::string jwwStop(const kd::ReadReport& r, kd::FilePart part, int64_t at) {
  // jwwReason may fill its array with no terminator, so strnlen keeps the copy inside sizeof
  // jwwReason. An empty reason reads "not readable".
  return "at offset " + num(at) + ", in the " + kd::filePartName(part) + ": " +
         (r.jwwReason[0] ? std::string(r.jwwReason, strnlen(r.jwwReason, sizeof r.jwwReason))
                         : std::string("not readable"));
}

const char kNotADrawing[] =
    "not a drawing: it begins neither with \"jw_cad(c)data\" (JWC) nor with \"JwwData.\" (JWW)";

}  // namespace

bool isNotADrawing(const kd::ReadReport& r) {
  // A file that cannot be opened keeps its own message. Any other failure with a zero signature
  // means neither opening string matched.
  return r.code != kd::kReadOk && r.code != kd::kReadCannotOpen && !r.signature;
}

std::string describeRefusal(const kd::ReadReport& r) {
  using kd::FilePart;
  if (r.code == kd::kReadCannotOpen)
    return "cannot be opened: " + std::string(r.reason[0] ? r.reason : "no file name");
  if (isNotADrawing(r)) return kNotADrawing;
  const std::string nothingRead = "; the drawing cannot be opened";
  // This is checked before the switch, so every JWW refusal takes this form whatever its code.
  if (r.signature == 2) return "damaged: " + jwwStop(r, r.part, r.offset) + nothingRead;
  switch (r.code) {
    case kd::kReadTooShort: {
      if (r.part == FilePart::Header)
        return "damaged: " + endsAt(r, r.fileSize) + ", inside its " + num(kd::kHeaderImageSize) +
               "-byte header" + nothingRead;
      // needed is the length of the part being read. For example, offset 100 and needed 20 give
      // "bytes 100 to 119".
      return "damaged: " + endsAt(r, r.fileSize) + ", inside the " + kd::filePartName(r.part) +
             " (bytes " + num(r.offset) + " to " + num(r.offset + r.needed - 1) + ")" + nothingRead;
    }
    case kd::kReadTextBuffer:
      // A negative value means C2 lies below C1; negating it gives the gap. For example, a value
      // of -8 reads "8 bytes below C1".
      if (r.value < 0)
        return "damaged: header line C (offset " + num(r.offset) +
               ") gives a text buffer that ends before it starts (C2 is " + num(-r.value) +
               " bytes below C1)" + nothingRead;
      return "damaged: header line C (offset " + num(r.offset) + ") gives a text buffer of " +
             num(r.value) + " bytes (C1 to C2), more than the " + num(r.limit) +
             " a drawing may have" + nothingRead;
    case kd::kReadNotDrawing:
      if (r.part == FilePart::LineA) {
        std::string what = countedThings(r.field);
        if (r.value < 0)
          return "damaged: header line A (offset " + num(r.offset) + ") gives " + num(r.value) + " " +
                 what + " (field " + r.field + ")" + nothingRead;
        return "damaged: header line A (offset " + num(r.offset) + ") gives " + num(r.value) + " " +
               what + " (field " + r.field + "), which need " + num(r.needed) +
               " bytes, but the whole file has " + num(r.fileSize) + " (room for at most " +
               num(r.limit) + ")" + nothingRead;
      }
      // Outside line A, this code is worded the same as a missing signature.
      return kNotADrawing;
    default:
      return "damaged: refused by the reader (result " + num(r.code) + ") in the " +
             kd::filePartName(r.part) + " at offset " + num(r.offset);
  }
}

std::string describeCut(const kd::ReadReport& r) {
  using kd::FilePart;
  // Failed reads also give an empty string, so a cut is described only for a read that succeeded.
  if (r.code != kd::kReadOk || r.cut == FilePart::None) return {};
  if (r.signature == 2) {
    // The JWW reader keeps what it read before the fault, whatever the fault is.
    return "damaged: " + jwwStop(r, r.cut, r.cutAt) + "; the " + num(r.cutHave) +
           " entities before it were read, the rest of the file is left out";
  }
  std::string line = "damaged: " + endsAt(r, r.cutAt) + ", inside the " + kd::filePartName(r.cut);
  // Only the text buffer and the names are counted in bytes; the other parts count records, as in
  // "12 of 40 read".
  bool bytes = r.cut == FilePart::TextBuffer || r.cut == FilePart::Names;
  line += ": " + num(r.cutHave) + " of " + num(r.cutWant) + (bytes ? " bytes" : "") + " read";
  // Each ending tells what the reader put in place of the missing data.
  switch (r.cut) {
    case FilePart::Names: return line + "; the missing names are empty";
    case FilePart::TextBuffer:
      return line + "; texts whose characters are missing show none, and the points and names are missing";
    case FilePart::Points:
      return line + "; the rest are blank points at 0,0, and the layer and group names are missing";
    default: return line + "; the rest are blank records at 0,0, and every later part is missing";
  }
}

}  // namespace oxcli
