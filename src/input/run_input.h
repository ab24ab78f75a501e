// The readers of run input that the run driver calls, gathered for the files that include
// them through this one. Every routine of run input is built; none here is a stand-in.
#pragma once

#include <cstdint>
#include <string_view>

#include "input/array_file.h"  // RDA3, which the run driver calls with these
#include "input/export_files.h"  // MAS, which the run driver calls with these
#include "input/host_arrays.h"  // MFDZ, which the run driver calls with these
#include "input/switch_scan.h"  // TRIG and RPTKVP, which the run driver calls with these
#include "input/transcription.h"  // CRYPT, which the run driver calls with these
#include "records/hostargs.h"

namespace qbx {

}  // namespace qbx
