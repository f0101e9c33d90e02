/*
 * Maps errno values to status codes, merges later failures under the sticky rule, and turns a
 * Status into a log line (text) or a user message (StatusMessage). User messages come from two
 * tables indexed by the code and note enums, each row holding an English and a Japanese pattern;
 * fill() puts the path, note count and reason into the chosen pattern. A failure's message and a
 * note's message are joined with one space, so an ok status with a note gives the note alone.
 */
#include "platform/system/status.h"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace w32 {
namespace {

// The words of each code and note, English then Japanese. "{p}" is the path,
// "{r}" the reason (with "{r}" and its parentheses dropped when there is none),
// "{n}" a count.
struct Words {
  const char* english;
  const char* japanese;
};

// Indexed by StatusCode's value, so the rows must follow the enum's order; the static_assert below
// checks only the count, not the order.
constexpr Words kCodes[] = {
    /* ok          */ {"", ""},
    /* io          */ {"Reading or writing {p} failed ({r}).", "{p} の読み書きに失敗しました ({r})。"},
    /* not_found   */ {"{p} was not found ({r}).", "{p} が見つかりません ({r})。"},
    /* access      */ {"The system refused access to {p} ({r}).", "{p} へのアクセスが拒否されました ({r})。"},
    /* refused     */ {"{p} was not used, for safety ({r}).", "安全のため {p} を使いませんでした ({r})。"},
    /* no_space    */ {"There is no room on the disk for {p} ({r}).", "ディスクに {p} を書き込む空きがありません ({r})。"},
    /* too_big     */ {"{p} is too large ({r}).", "{p} が大きすぎます ({r})。"},
    /* damaged     */ {"{p} is damaged ({r}).", "{p} は壊れています ({r})。"},
    /* unsupported */ {"{p} cannot be used ({r}).", "{p} は扱えません ({r})。"},
    /* cancelled   */ {"The work on {p} was cancelled.", "{p} の処理を中止しました。"},
    /* internal    */ {"An internal error stopped the work on {p} ({r}).", "内部エラーのため {p} の処理を中止しました ({r})。"},
};
static_assert(sizeof kCodes / sizeof kCodes[0] == size_t(StatusCode::internal) + 1);

// Indexed by StatusNote's value in the same way, with an empty row for none.
constexpr Words kNotes[] = {
    /* none             */ {"", ""},
    /* other_links_kept */ {"The {n} other name(s) of {p} (hard links) keep the old content.",
                            "{p} の別名 (ハードリンク) {n} 個には以前の内容が残っています。"},
};
static_assert(sizeof kNotes / sizeof kNotes[0] == size_t(StatusNote::other_links_kept) + 1);

// Scans the pattern once, copying other characters as they are. The reason placeholder is matched
// together with its leading space, so an empty reason drops the space and the parentheses at once:
// "{p} is too large ({r})." with path a.txt and no reason gives "\"a.txt\" is too large.", and an
// empty path prints "-".
std::string fill(std::string_view pattern, const Status& s) {
  std::string out;
  for (size_t i = 0; i < pattern.size();) {
    if (pattern.compare(i, 3, "{p}") == 0) {
      out += s.path().empty() ? "-" : "\"" + s.path() + "\"";
      i += 3;
    } else if (pattern.compare(i, 3, "{n}") == 0) {
      out += std::to_string(s.noteCount());
      i += 3;
    } else if (pattern.compare(i, 6, " ({r})") == 0) {
      if (!s.reason().empty()) out += " (" + s.reason() + ")";
      i += 6;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace

// Errors not listed, such as EIO, stay io; ENOENT, for example, gives not_found with strerror's
// text as the reason.
Status Status::FromErrno(int err, std::string path) {
  StatusCode code = StatusCode::io;
  switch (err) {
    case ENOENT:
    case ENOTDIR: code = StatusCode::not_found; break;
    case EACCES:
    case EPERM:
    case EROFS: code = StatusCode::access; break;
    // ELOOP counts as refused, the code kept for a link that was not followed.
    case ELOOP: code = StatusCode::refused; break;
    case ENOSPC:
    case EDQUOT: code = StatusCode::no_space; break;
    case EFBIG:
    case ENAMETOOLONG:
    case EOVERFLOW: code = StatusCode::too_big; break;
    case EISDIR:
    case ENXIO:
    case ENODEV:
    case EOPNOTSUPP: code = StatusCode::unsupported; break;
    // An interrupted call is reported as cancelled, not as an io failure.
    case EINTR:
    case ECANCELED: code = StatusCode::cancelled; break;
    default: break;
  }
  return Status(code, std::move(path), std::strerror(err));
}

// Only an ok status takes later. A note already held survives when later brings none, so a note
// from a successful step is not lost to a later failure without one. A failure already held is
// never replaced, and later's note is then dropped as well.
bool Status::update(const Status& later) {
  if (ok()) {
    StatusNote keep = note_;
    unsigned keepCount = noteCount_;
    *this = later;
    if (keep != StatusNote::none && note_ == StatusNote::none) setNote(keep, keepCount);
  }
  return ok();
}

std::string Status::text() const {
  if (ok()) return "";
  // Falls back to the code's name: code no_space, path /tmp/x and an empty reason give "/tmp/x:
  // no_space".
  std::string why = reason_.empty() ? StatusCodeName(code_) : reason_;
  return path_.empty() ? why : path_ + ": " + why;
}

bool Status::report(std::string* err) const {
  if (!ok() && err) *err = text();
  return ok();
}

std::string StatusMessage(const Status& s, Language language) {
  const bool ja = language == Language::Japanese;
  std::string out;
  if (!s.ok()) {
    // The cast is in range because kCodes has one row per code, as the static_assert checks.
    const Words& w = kCodes[size_t(s.code())];
    out = fill(ja ? w.japanese : w.english, s);
  }
  if (s.note() != StatusNote::none) {
    const Words& w = kNotes[size_t(s.note())];
    if (!out.empty()) out += ' ';
    out += fill(ja ? w.japanese : w.english, s);
  }
  return out;
}

const char* StatusCodeName(StatusCode code) {
  switch (code) {
    case StatusCode::ok: return "ok";
    case StatusCode::io: return "io";
    case StatusCode::not_found: return "not_found";
    case StatusCode::access: return "access";
    case StatusCode::refused: return "refused";
    case StatusCode::no_space: return "no_space";
    case StatusCode::too_big: return "too_big";
    case StatusCode::damaged: return "damaged";
    case StatusCode::unsupported: return "unsupported";
    case StatusCode::cancelled: return "cancelled";
    case StatusCode::internal: return "internal";
  }
  // Reached only for a value outside the enum, such as one cast from a raw byte.
  return "internal";
}

}  // namespace w32
