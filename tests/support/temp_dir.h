// Temporary folders for tests: made under $TMPDIR (else /tmp) and removed,
// with everything in them, when the test is done with them.
//
//   oxtest::TempDir tmp;                       // removed at the end of the scope
//   WriteBytes(tmp.file("a.jwc"), bytes);
//   std::string dir = oxtest::TempFolder("oxdesktop");  // removed when the program ends
#pragma once
#include <string>

namespace oxtest {

// The folder temporary files go in: $TMPDIR when set and not empty, else /tmp.
std::string TempRoot();

// A fresh folder, removed with what it holds when the object goes. Aborts the
// test program when no folder can be made (nothing after it could work).
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "oxtest", const std::string& root = TempRoot());
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // A name inside the folder.
  std::string file(const std::string& name) const { return path + "/" + name; }

  const std::string path;  // no trailing slash
};

// A fresh folder that lasts until the program ends, for helpers that hand out
// plain paths; no trailing slash.
std::string TempFolder(const std::string& prefix = "oxtest");

}  // namespace oxtest
