// Shared helpers of the metafile tests.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "platform/gdi/surface.h"
#include "platform/metafile/metafile.h"

namespace mftest {

// A small picture as the application draws one: isotropic mapping with the
// longer side 8000 units, a thick solid pen, a dashed pen, lines, an ellipse,
// an arc, a filled rectangle and a Japanese text with its own font.
// 100 x 75 mm, i.e. 378 x 283 pixels at 96 dpi.
void RecordSample(w32::Metafile& mf, bool withText = true);

// Hand-made record lists on a picture of w x h reference pixels, for cases a
// canvas does not produce: each record from its 32-bit fields, or raw bytes.
struct Emf {
  w32::Metafile mf;
  Emf(int wpx, int hpx) {
    mf.SetWidth(wpx);
    mf.SetHeight(hpx);
  }
  void rec(uint32_t type, std::initializer_list<int32_t> v) { rec(type, std::vector<int32_t>(v)); }
  void rec(uint32_t type, const std::vector<int32_t>& v);
  void raw(uint32_t type, const std::vector<uint8_t>& p) { mf.AppendRecord(type, p.data(), p.size()); }
};

// Plays mf onto a white surface of w x h filling it.
w32::Surface Play(const w32::Metafile& mf, int w, int h);

// Pixels that are not white.
int InkCount(const w32::Surface& s);
// Fraction of a's ink pixels that have ink of b within radius pixels (1 when a has none).
double InkAgreement(const w32::Surface& a, const w32::Surface& b, int radius);
// The same after stretching b's ink bounding box onto a's, for readers that
// place or scale the picture their own way.
double InkAgreementInBox(const w32::Surface& a, const w32::Surface& b, int radius);

// Runs a program (no shell); returns its exit status, -1 when it could not run.
// Its standard error is returned in *err when given.
int RunProgram(const std::vector<std::string>& argv, std::string* err = nullptr);

// A fresh temporary folder for one test.
std::string TempDir();

// The public EMF corpus folder ("" when absent).
std::string CorpusDir(const std::string& sub);
std::vector<std::string> FilesIn(const std::string& dir);

std::vector<uint8_t> ReadAll(const std::string& path);

// A copy of a good file with 1 to 8 bytes or 32-bit words replaced, flipped
// or overwritten at random places, and every tenth one (count % 10 == 0) cut
// short: the hostile inputs the readers and players must survive.
std::vector<uint8_t> Damaged(const std::vector<uint8_t>& good, std::mt19937& rng, int count);

}  // namespace mftest
