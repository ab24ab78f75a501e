// The data-set export files: the current data set written back out in the layout of the
// array-interface file "ARRAY.API", so that a run can be repeated from the file alone.
//
// Records, one value per record:
//    1  IPRESET                                  free format
//    2  OBJECTIVES(2), 3  OBJECTIVES(3)          "(BN,I4)"
//    4  NSERIE, 5 IPERD, 6 IYEAR0, 7 IPER0       "(BN,I4)"; a value outside -999..9999 "(I12)"
//    8  NOB                                      "(BN,I4)"; above 9999 "(I8)"
//    9  future values per typed input            free format (see MAS)
//   10  DATAPROP(7), 11 DATAPROP(8)              free format
//   12  NSERIE names, 22 characters              "(200A)"
//   13  NSERIE types: ten blanks, then the type  "(I4)" in columns 11-14
//   14  the history from XRAW, series after      "(F20.6)"; a value that does not fit
//       series                                   free format
//   15  future values: for each input of type other than 0, in series order, its block of
//       record-9 values ("(F30.10)", a value that does not fit free format, in modes 1 and 2;
//       free format in mode 10); then, in
//       modes 1 and 2, every record of "DATARET.123" (the retained values, up to 30
//       characters each).
#pragma once

#include <cstdint>
#include <string_view>

#include "records/hostargs.h"

namespace qbx {

constexpr std::string_view kFutureFile = "DATAYOU.123";    // the future values of the inputs
constexpr std::string_view kRetainedFile = "DATARET.123";  // the retained (hold-out) values

// Writes the data set to an export file. KODE 1: "CURRENT.ASC"; 2: "SIM.ASC"; both take the
// future values of the inputs from "DATAYOU.123" (each input's block found by its name
// record) and add the retained values of "DATARET.123". KODE 10: the file the latest export
// of this call wrote ("CURRENT.ASC" when there was none), with the future values of the
// inputs from rows NOB+1..NOB+NF of X, and the names of generated inputs without their
// prefix ("I~" and "FIXED_EFF"); with a single series it writes as mode 1 does. N is the
// caller's call-site number: the trace name is "MAS", N "(I1)" in column 4 and KODE "(I3)"
// in columns 6-8.
//
// Record 9 holds the number of values each typed input's block carries: IWNU in modes 1 and
// 2 (0 when "DATAYOU.123" does not exist), NF in mode 10; without typed inputs it holds
// DATAPROP(6). Through the host-argument views: OBJECTIVES(3) := 0 when OBJECTIVES(2) is 0,
// and DATAPROP(6) := NF when some input has a type other than 0 and NF is above 0. Also
// CURNAM := the output series' whole name, and FUTVAL.NEXTRA := 0 when the retained values
// are taken and "DATARET.123" does not exist.
//
// Errors: 2177 when an input's block is missing from "DATAYOU.123" or is short, or a value in
// it is not a finite number (the file is closed as written so far, the retained values are
// not added); 2300 when
// the export file cannot be opened or written; MAKD's 1005, 1010 and 1051 for counts outside
// the records; 2402 for a KODE other than 1, 2 and 10.
void MAS(int32_t KODE, HostArgsRecord& A, int32_t N);

// The export files of MAS (KODE).
namespace mas_kode {
constexpr int32_t CURRENT = 1;              // "CURRENT.ASC"
constexpr int32_t SIM = 2;                  // "SIM.ASC"
constexpr int32_t LATEST = 10;              // the file of the latest export, future values from X
}  // namespace mas_kode
// Call sites of MAS (N).
namespace mas_site {
constexpr int32_t IMPORT = 1;               // the data import, and the sorted single series of "SIG.KVP"
constexpr int32_t IMPORT_SETTINGS = 2;      // the data import after its settings
constexpr int32_t ROLLING_PASS = 3;         // the data import of a later rolling pass
constexpr int32_t RESULTS = 4;              // the results of method 199
constexpr int32_t SEASONAL_PERIOD = 5;      // the seasonal-period search's new calendar
constexpr int32_t SUMMARY = 1;              // the summary stage after "MODELNOP.KVP" removed the pulses
}  // namespace mas_site

}  // namespace qbx
