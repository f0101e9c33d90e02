// The report of a JWC save (kdvcl_GetSaveReport): which step failed and why,
// or what was written and what a JWC file had no place for. The message boxes
// and results of the historical interface stay as jwc_writer_test.cpp holds them.
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "kernel/kdvcl1_jww.h"
#include "kernel_test_util.h"
#include "tools/jwcfixture/jwcfixture.h"
#include "tools/jwwfixture/jwwfixture.h"

using kdtest::Kernel;
using kdtest::MessageLog;
using kdtest::TempDir;
namespace fs = std::filesystem;

namespace {

kd::SaveReport reportOf(const Kernel& k) {
  kd::SaveReport r{};
  EXPECT_EQ(kdvcl_GetSaveReport(k.h, &r), 1);
  return r;
}

TEST(SaveReport, WrittenCountsByKind) {
  TempDir tmp;
  Kernel k;
  EXPECT_EQ(reportOf(k).format, kd::SaveFormat::None);  // nothing saved yet
  ASSERT_TRUE(jwcfix::writeFile(tmp.file("in.jwc"), jwcfix::sampleDrawing()));
  kdvcl_open(k.h, 0, tmp.file("in.jwc").c_str());
  kdvcl_save(k.h, 0, tmp.file("out.jwc").c_str());
  const kd::SaveReport r = reportOf(k);
  kd::DrawingInfo info{};
  kdvcl_GetDrawingInfo(k.h, &info);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.format, kd::SaveFormat::Jwc);
  EXPECT_EQ(r.step, kd::SaveStep::None);
  EXPECT_EQ(r.file, tmp.file("out.jwc"));
  EXPECT_GT(r.lines, 0);
  EXPECT_EQ(r.lines, info.lineCount);
  EXPECT_EQ(r.circles, info.circleCount);
  EXPECT_EQ(r.texts, info.textCount);
  EXPECT_EQ(r.points, info.pointCount);
  EXPECT_EQ(r.solidsLeftOut + r.textsRestyled, 0);
}

// A JWW drawing saved as JWC: its solids are left out and its texts of their
// own size take one of the ten styles; the report counts both.
TEST(SaveReport, WhatAJwcFileHasNoPlaceFor) {
  TempDir tmp;
  jwwfix::Drawing d;
  for (int i = 0; i < 3; ++i) {
    jwwfix::Solid s;
    s.a = jwwfix::on(0, 0, 2);
    for (int c = 0; c < 4; ++c) s.x[c] = i * 10 + (c == 1 || c == 2) * 5, s.y[c] = c >= 2 ? 5 : 0;
    d.entities.add(s);
  }
  d.entities.add(jwwfix::makeText(jwwfix::on(0, 1, 2), 0, 50, "Own", 7, 9, 1));
  d.entities.add(jwwfix::makeText(jwwfix::on(0, 1, 2), 0, 70, "Own", 2.5, 4, 0.5));
  d.entities.add(jwwfix::makeText(jwwfix::on(0, 1, 2), 0, 90, "Plain", 2.5, 2.5, 0));
  ASSERT_TRUE(jwwfix::writeFile(tmp.file("in.jww"), d));
  Kernel k;
  kdvcl_open(k.h, 0, tmp.file("in.jww").c_str());
  ASSERT_EQ(kdvcl_GetSolidCount(k.h), 3);
  kdvcl_save(k.h, 0, tmp.file("out.jwc").c_str());
  const kd::SaveReport r = reportOf(k);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.solidsLeftOut, 3);
  EXPECT_EQ(r.texts, 3);
  int32_t own = 0;
  for (int32_t i = 0; i < 3; ++i) {
    kd::TextX x{};
    kdvcl_SetTextRecPos(k.h, i);
    kdvcl_GetTextToVCL(k.h, &x);
    own += x.style > 10;
  }
  EXPECT_GT(own, 0);
  EXPECT_EQ(r.textsRestyled, own);
}

// Each way a save fails: the step, the file, errno and the system's words;
// the message box is the one it always was, the target is untouched, and a
// later save that succeeds starts afresh.
TEST(SaveReport, FailuresSayWhichStepAndWhy) {
  TempDir tmp;
  Kernel k;
  kdvcl_addLine(k.h, 0, 0, 0, 100, 100, 0, 0);
  fs::create_directory(tmp.file("folder.jwc"));
  const std::string big = tmp.file("big.jwc");
  struct Case {
    const char* name;
    std::string file;
    kd::SaveStep step;
    int error;
  } cases[] = {
      {"folder missing", tmp.file("no/such/dir.jwc"), kd::SaveStep::Create, ENOENT},
      {"target is a folder", tmp.file("folder.jwc"), kd::SaveStep::Create, EISDIR},
      {"file size limit", big, kd::SaveStep::Write, EFBIG},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageLog log;
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    if (c.step == kd::SaveStep::Write) {
      struct rlimit small = saved;
      small.rlim_cur = 1024;
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    kdvcl_save(k.h, 0, c.file.c_str());
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(log.messages.size(), 1u);
    const kd::SaveReport r = reportOf(k);
    EXPECT_EQ(r.code, 99);
    EXPECT_EQ(r.format, kd::SaveFormat::Jwc);
    EXPECT_EQ(r.step, c.step) << kd::saveStepName(r.step);
    EXPECT_EQ(r.error, c.error);
    if (c.error != EISDIR) {
      EXPECT_STREQ(r.reason, std::strerror(c.error));
    }
    EXPECT_NE(r.reason[0], 0);
    EXPECT_EQ(r.file, c.file);
    EXPECT_EQ(r.lines, 0);  // nothing written
  }
  EXPECT_FALSE(fs::exists(big));

  // The text buffer beyond what a JWC file holds: its size and the bound.
  {
    MessageLog log;
    k.with([](kd::Instance& in) { in.hdr.textUsed = in.hdr.textNext = 64512; });
    kdvcl_save(k.h, 0, tmp.file("full.jwc").c_str());
    const kd::SaveReport r = reportOf(k);
    EXPECT_EQ(r.step, kd::SaveStep::TextBuffer);
    EXPECT_EQ(r.value, 64512);
    EXPECT_EQ(r.limit, 64511);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(log.messages.size(), 1u);
    k.with([](kd::Instance& in) { in.hdr.textUsed = in.hdr.textNext = 0; });
  }

  kdvcl_save(k.h, 0, tmp.file("ok.jwc").c_str());
  const kd::SaveReport r = reportOf(k);
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.step, kd::SaveStep::None);
  EXPECT_EQ(r.error, 0);
  EXPECT_STREQ(r.reason, "");
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.lines, 1);

  kd::SaveReport none{};
  EXPECT_EQ(kdvcl_GetSaveReport(0xDEAD, &none), 0);
  EXPECT_EQ(kdvcl_GetSaveReport(k.h, nullptr), 0);
}

}  // namespace
