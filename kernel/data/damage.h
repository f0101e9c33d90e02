// Records that a drawing's reader accepts but its redraw cannot show: the
// list a check of a damaged drawing prints beside the reader's report.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "kernel/data/instance.h"

namespace kd {

struct DamagedRecord {
  FilePart part;       // Lines, Circles, Texts or Points
  int32_t index;       // record number in its section, from 0
  int64_t offset;      // file offset of the record (-1 when the section's place is unknown)
  std::string what;    // what is wrong and what the redraw does with it
};

// The damaged records of the drawing in an instance, in file order, at most
// `limit` of them; `total` (if given) gets how many there are in all.
// Offsets come from the instance's last read report.
std::vector<DamagedRecord> findDamagedRecords(const Instance& in, size_t limit, size_t* total);

}  // namespace kd
