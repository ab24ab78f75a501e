// The array-interface file "ARRAY.API": the host's arguments as a text file, one value per
// record, read into the host's argument arrays and the parts of the data set that the import
// of those arrays needs before it runs.
//
// Records, in order:
//    1- 3  the objective codes (method code, two barrier values)     one integer each
//    4-11  the data properties: series (output series last), periodicity, first year, first
//          period, observations, future values per input, retained values, forecasts
//          one integer each; a negative number of observations gives the history of
//          each series latest first
//    names of the series, the first 22 characters of each record
//    types of the series, one integer each
//    the history, all of series 1, then all of series 2, ...: a record whose first 60
//          characters are blank is 0; otherwise its first comma becomes a decimal point and
//          every further comma is dropped ("12,5" is 12.5, "1,234,567" is 1.234567). In the
//          latest-first form each record is read as one plain number.
//    future values: the count per input for each input whose type is not 0
//    retained values: the count per series for every series
#pragma once

#include <cstdint>
#include <string_view>

#include "records/hostargs.h"

namespace qbx {

// Codes of the reader for faults of the file that have no row of their own elsewhere.
constexpr int32_t ERR_ARRAY_FILE_VALUE = 2441;  // a record that is not a number in range
constexpr int32_t ERR_ARRAY_FILE_SHORT = 2442;  // the file ends in its counts, names or types
constexpr int32_t ERR_ARRAY_FILE_NO_SERIES = 2443;  // the file gives no series

// Reads "ARRAY.API" (or, when that file is missing or is still the copy an earlier call left,
// "array.api"; this call's own copy of "ARRAY.APP" carries the stamp and is read) into the
// host's OBJECTIVES, DATAPROP, DATANAME, DATATYPE, HISTDATA, FUTDATA and RETDATA, and sets
// NSERIE, NOB, IPERD, ITYPE, ISERNO and NF of the data set, IFORE, and HOSTNAME (the output
// series' name as the file gives it). Names are cleaned: the output series "CON" becomes
// "CONN", each blank # . , * / ? among the first 18 characters becomes "_", and the name is
// cut to 18 characters.
//
// The counts, the calendar and the types are checked before any host array is written:
// observations plus forecasts above 10000 (16), more than 52 retained values (2232), more
// than 150 series (1051), more than 10000 observations (1010), retained values equal to the
// forecasts with more future values than those and not their sum (2220); then against the
// capacities of the host's arrays: a negative count (2404), no series
// (ERR_ARRAY_FILE_NO_SERIES), more than 652 future values per input or observations plus
// future values above 10600 (2405), an array the counts need that the host passed as a null
// pointer (2406); then the calendar as the data file's reader checks it (calendar_code, the
// last failing test giving the code: 1007 a periodicity outside 1..200, 1008 a first year
// below 1, 1009 a first period above the periodicity or a periodicity above 200); then, once
// the names and types are read, an input whose type is not 0 to 3 (1070).
//
// Further codes: 2217 a blank name (or NAMELEN other than 22); 2219 the output series is not
// type 0 (everything is read first); 2180 the history ends early twice (the whole read is
// made once more after the first time); 2355 and 1009 a dated daily output name
// ("__MMDDYY...") whose year is 00 or above 30, or whose date lies after today; 2181 the
// future values end early (IERLOC 102); 2182 the retained values end early (IERLOC 103; the
// input type rules still run); 1075 an input named "DYN..." or "M_DYN..." of type 0;
// ERR_ARRAY_FILE_VALUE a record that is not a finite number, or a count, code or type outside
// the 16-bit range; ERR_ARRAY_FILE_SHORT the file ends in its counts, names or types, or its
// counts or types differ between the two reads; SESAME's codes when the file cannot be
// opened. The codes 2180, 2181 and 2182 are also put in IRESULT.
void RDA3(HostArgsRecord& A, int32_t& IERLOC, int32_t NAMELEN);

// "ARRAY.API" written by the engine (an origin of a rolling review, the data a review leaves
// for the host) is the engine's own file, not one a host placed. Every writer of it calls
// mark_engine_array_file after the write, which keeps the file's stamp in ARRAY_FILE_STAMP
// (written whole); when the stamp cannot be written the engine's copy is deleted (false, the
// stamp among the files not written). engine_array_file_left tells a later call whether
// "ARRAY.API" is still that very file; a stamp that cannot be read (see stamp_names_file)
// says it is.
constexpr std::string_view ARRAY_FILE_STAMP = "ARRAYAPI.ENG";
bool mark_engine_array_file();
bool engine_array_file_left();

}  // namespace qbx
