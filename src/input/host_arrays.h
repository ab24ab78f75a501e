// The host's arrays to the data set: MFDZ moves the names, types and observations the host
// passed (or that the array-interface reader put into the host's arrays on a rolling pass)
// into DATSET and XRAW, writes "FAST.DAT" through MAKD and the two work files of the call:
//
//   "DATAYOU.123"  future values of the inputs: for each input of type other than 0, in
//                  series order, its cleaned name (22 characters, "(200A)") and then IWNU
//                  values, one free-form value per record;
//   "DATARET.123"  retained (hold-out) values: ISNU free-form records per series, every
//                  series in order, without name records.
//
// An input named "P" plus one character has its future values written as logarithms and its
// retained values as logarithms of value + 1 (and, without retained values, its history
// replaced by logarithms).
//
// Series names are cleaned on the way: leading blanks dropped, cut to 8 characters in run
// mode 0, cut to 14 characters for a series of type other than 1, an output named "CON"
// becomes "CONN", and each of blank # . , * / ? becomes "_" ("A B.C" gives "A_B_C"). The
// host's DATANAME receives the first 20 characters of each cleaned name, except the output
// series' entry, which MFDZ gives back as the host passed it (the data file holds the cleaned
// name, which the validating reader cleans again).
//
// MFDZ leaves no half-written work file: whenever it stops with an error, "DATAYOU.123" and
// "DATARET.123" (and a "DATARET.RET" it made) are closed and deleted.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/error_codes.h"
#include "records/hostargs.h"

namespace qbx {

// Moves the host's arrays A into the data set and the work files. KODE is the call kind,
// shown in columns 5-6 of the trace name (2 on the first pass, 1 on rolling passes);
// NAMELEN is the width of a name record of DATANAME, 22. The counts come from DATAPROP and
// are checked against the capacities of the host's arrays before any array is read (the
// entry point's codes: 2404 a negative count, 1051 more than 150 series, 1010 more than
// 10000 observations, 2405 future values out of range, 2406 a missing array, 1005 no
// observations, 2403 no series). Further codes: 2217 a blank name, or a name holding "\" or a
// control character or NAMELEN other than 22 (these two before the import touches any file
// but the work files it deletes after every refusal), or two series whose cleaned names
// coincide (before the work files are written); 1075 an input of
// type 0 whose name begins with "DYN" or "M_DYN"; 2220 retained values equal to the
// forecasts while the future values are more than those and not their sum; 2232 more than
// 52 retained values; ERR_FUTURE_RETAINED_VALUE; the codes of SESAME, FIOGTU and MAKD.
// Does not test IER on entry.
void MFDZ(int32_t KODE, HostArgsRecord& A, int32_t NAMELEN);

// The series of the host's first N names that the import would refuse with 2217 whatever the
// switches and types of the call (a name holding "\" or a control character, a blank name, or
// a name that cleans to the name of an earlier series), 0 when there is none. MODE_ZERO as
// for run mode 0, whose names keep 8 characters. Reads nothing but the names: the entry point
// refuses such names before the call's first file step.
int32_t host_name_refusal(const HostArgsRecord& A, int32_t n, bool mode_zero);

// The call kinds of MFDZ (KODE).
namespace mfdz_kode {
constexpr int32_t ARRAY_INTERFACE = 1;      // the array-interface road of the passes that read "ARRAY.API"
constexpr int32_t FIRST_PASS = 2;           // the import of the first pass
}  // namespace mfdz_kode

// Deletes the per-series work files left by an earlier run of the series NAME (a host name of
// 22 characters): NAME trimmed, at most 8 characters in run mode 0, with the extensions ".ARI",
// ".ORP" and ".QUE". A name that cannot be a file name of the working directory names none.
void delete_series_work_files(std::string_view name);

}  // namespace qbx
