// Compiled with only kernel/ on the include path: the public headers stand alone.
#include <kdvcl1.h>
#include <kdvcl1_chunks.h>
#include <kdvcl1_jww.h>
#include <kdvcl1_records.h>

int kernelPublicHeadersStandAlone() {
  kd::ReadReport report{};
  kd::DrawingInfo info{};
  return report.code + info.lineCount + int(sizeof(kd::SolidX)) + (&kdvcl_GetReadReport != nullptr);
}
