// The data file "FAST.DAT": the on-disk form of the data set (DATSET, DATVAL), its writer
// MAKD, the validating reader RDA1 that takes a file from the host, and the two plain
// readers RDA2 and RDATA4 that read back a file MAKD has just written.
//
// Layout, one record per line:
//   1  NOB, NSERIE, IPERD, IYEAR0, IPER0        written "(5I10)", read free-form (five values,
//                                               possibly over several lines)
//   2  one type digit per series                "(200I1)"; a blank column reads as 0
//   3  one name record per series               "(200A)", read into the 22-character field;
//                                               MAKD cuts the output series' name to 14
//   4  NOB x NSERIE values, series after series one free-form value per record (full double
//                                               precision); the rest of a record is ignored and
//                                               blank records are skipped
//
// What the records hold after a refused file: every refusal that concerns the file's
// structure (missing file 1036, unreadable header 2157, counts out of range 1005, 1006,
// 1010, 1051, a calendar value too wide for the header 1007, 1008, 2407 or 1009, type
// record 1070, name records 1014, unsafe names 2217, missing values 1015 or 1005, a value
// that is not a number 1070) leaves DATSET and DATVAL exactly as they were before the call:
// the readers assemble the whole data set aside and take it over only when it has been read
// completely. A file that is whole but whose calendar is refused by the calendar checks
// (1007, 1008, 1009, 2355) is taken over, so the records hold that file's complete data set,
// YWORK included; so do they when RDA1's own rewrite of the file fails (MAKD's error). The
// caller stops on IER either way.
//
// The header's values must fit "(5I10)" with a blank before each, that is
// -99999999..999999999: a wider value would run into its left neighbour (or print as stars)
// and the file could not be read back. MAKD never writes such a header, and RDA1 refuses such
// a file when it reads the header, before any rewrite.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

constexpr std::string_view kDataFile = "FAST.DAT";

// Writes "FAST.DAT" from DATSET and XRAW (never from X). n is the caller's call-site number,
// shown in columns 5-8 of the trace name. IER 1005 when NOB or NSERIE is below 1, 1051 for
// more than 150 series, 1010 for more than 10000 observations; for a calendar value too wide
// for the header the calendar's code: 1007 the periodicity, 1008 a first year below, 2407 a
// first year above, 1009 the first period (nothing is deleted or written then); 2239 when no
// unit is free, SESAME's 2300 when the file cannot be opened, 2157 when a record cannot be
// written. The file is written whole (under a temporary name that replaces it only when
// every record went out), so a failed write leaves the file as it was. Does not test IER on
// entry; a successful open clears it.
void MAKD(int32_t n);

// Reads "FAST.DAT" on its private unit UNIT_PLAIN_READER (outside the allocator's pool; no
// audit record) into DATSET and DATVAL without the checks of RDA1: ITYPE(0),
// ISERNO(0..NSERIE), SERNAM, XRAW and rows 1..NOB of X. Does not test IER on entry. A
// missing or unreadable file stops with the codes of RDA1's structural refusals and leaves
// the records as they were.
void RDA2(int32_t n);

// As RDA2, but on a unit from FIOGTU opened through SESAME (audited), closed with FILECLOSE,
// and ISERNO(1..NSERIE) is left as it was (only ISERNO(0) := NSERIE).
void RDATA4(int32_t n);

// Reads and validates "FAST.DAT" into DATSET and DATVAL, cleans the output series' name,
// sets LCURNM and CURNAM (the stem is cut to 8 characters in run mode 0), refuses a file
// short of the values its header counts (1015, one series or many; 1005 for one series
// without any), rewrites the file for a reserved output name (the stem then follows the new
// name), checks the calendar and the start date of a daily ("__MMDDYY") output name, and
// copies the output series to YWORK. Does nothing when IER is set on entry.
void RDA1(int32_t n);

// RDA1's calendar tests of a data set: 0 when they pass, else the code of the last test that
// fails (a later failure replaces an earlier one): a periodicity outside 1..200 gives 1007, a
// first year below 1 or above 9999 (LAST_FIRST_YEAR: the model lines and model files write
// the year in four columns, so a later year could not be read back) gives 1008, and, when
// the periodicity is from 2 to 200, a first period
// below 0 or above the periodicity gives 1009. A periodicity outside 1..200 gives 1007 alone:
// the first-period test has no periodicity to measure against then, and its code would name
// the wrong field. Every reader of a host's data applies them, so that the data file and the
// array-interface file agree.
constexpr int32_t LAST_FIRST_YEAR = 9999;
int32_t calendar_code(int32_t iperd, int32_t iyear0, int32_t iper0);

// The detail of a calendar code of calendar_code: the field, its value and its limit, named
// as the host gave it (DATAPROP(2), (3) or (4) when from_host, else the header of
// "FAST.DAT"); empty for any other code.
std::string calendar_detail(int32_t code, int32_t iperd, int32_t iyear0, int32_t iper0, bool from_host);

// True when a series name may become part of a file name of the working directory: its text
// (the 22-character field without trailing blanks) holds no '/', no '\' and no control
// character, and is not made of dots alone ("." and ".." name directories, and a stem of
// dots makes hidden files). Dots inside a name, ".." included, are accepted.
bool series_name_safe(std::string_view name);

// "FAST.DAT" written in a call whose data came from arrays (ROLLSET's array-mode flag) is the
// engine's own transcription, not a data file a host placed. Every writer of the data file
// calls mark_array_data_file after a write: in such a call it keeps the file's stamp in
// "FASTDAT.ENG" (otherwise it removes that file), and from then on the file helpers stamp
// every later write of the file in the call, whichever step makes it (a copy over it, a
// predefined model's data file). engine_wrote keeps the stamp in any call:
// for a data file the engine made of its own results, which replaces the host's file even
// when the call read its data from there. The stamp is written whole; when it cannot be
// written the engine's data file is deleted (the stamp is among the files not written).
// array_data_file_left tells a later call that passes no observations whether "FAST.DAT" is
// still that very file (the stamp names one write of it: a host that writes it again, even
// with the same content, makes it its own); a stamp that cannot be read says it is.
void mark_array_data_file(bool engine_wrote = false);

// What RDA1 would refuse in the host's "FAST.DAT", found before the call touches any file:
// the code of the first refusal of the file's counts, calendar (header width and the
// calendar tests, with the detail of calendar_detail), types, names, values (a value that is
// not a number, or fewer than the header counts: 1015, 1005 for a single series without
// any), 0 when the file passes or is not there or its header cannot be read (the reader
// then keeps a copy for the user). Reads on the plain reader's unit, writes nothing, logs
// nothing. For a file that passes: its periodicity and the output's name as read (not
// cleaned), for the caller's check of a daily name's date.
struct DataFileRefusal {
    int32_t code = 0;
    std::string detail;
    int32_t periodicity = 0;
    std::string output_name;
};
DataFileRefusal data_file_refusal();
bool array_data_file_left();
constexpr std::string_view ARRAY_DATA_STAMP = "FASTDAT.ENG";
// The data set as a call modelled it, when the call replaced the host's "FAST.DAT" in its
// run: the host's file goes back under its own name at the end of the call.
constexpr std::string_view MODELLED_DATA_FILE = "FASTDAT.RUN";

}  // namespace qbx
