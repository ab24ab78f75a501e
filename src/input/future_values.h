// The supplied future values of the input series, read from the future-values file
// "DATAYOU.123" (or the forecast file the modelling driver copied from it): one block per
// input with future values, in the order of the inputs in the data set, each a 22-character
// name record followed by its values, one list-directed value a record.
//
// Four readers: GETWU4 loads every input from "DATAYOU.123" itself (after the data are read,
// by the host-array import and by the quick forecast); GETWU2 loads the inputs a caller has
// left selected from a unit the caller opened (the input screening and the rebuild of the
// calendar regressors, which deselect an input by clearing its ISERNO), rewinding for each
// input so that the blocks may stand in any order; GETWU9 and GETWU5 serve the forecasting
// engine.
#pragma once

#include <cstdint>

namespace qbx {

// Values per block that the readers of the open forecast file expect beyond NF: ISNU when
// the retained values are not the future values themselves (ISNU not IWNU, ISNU not 0), but
// none when the host gave no future values and some input is an intervention ("I~").
int32_t future_extra_rows();
// The same count for the reader of one led input: ISNU whenever ISNU is not IWNU.
int32_t led_future_extra_rows();

// Loads the future values of every input that has them (ISERNO(k) not 0, ITYPE(k) not 0)
// from "DATAYOU.123", opened on a unit of the pool and closed (kept) again, into rows NOB +
// 1 .. NOB + count of the input's column of X (rows beyond X are read but not stored).
// Nothing happens without the file, or unless ISERNO(0) > 1 and ITYPE(0) > 0. The file is
// read forward once: inputs take their blocks in slot order, and name records that do not
// match are passed one record at a time, whatever they hold. Under MODE 0 only the first 12
// characters of the names are compared. A missing block or one that ends early leaves the
// rows not read as they were and is noted in the run log. Sets no error code.
void GETWU4();

// Loads the future values of every selected input (ISERNO(k) not 0, ITYPE(k) not 0) from
// the file the caller opened on IU into rows NOB + 1 .. NOB + count of the input's column of
// X and of XWORK (rows beyond either array are read but not stored). The unit is rewound
// for each input, so each finds its block wherever it stands; a name record that does not
// match (trimmed names compared whole) is skipped with count values. A block that is
// missing or ends early (or holds a value that cannot be read) keeps the values read so far,
// clears NEXTRA and is noted in the run log. Does nothing without future values (IWNU 0);
// sets ITYPE(0) := NSERIE - 1. Sets no error code.
void GETWU2(int32_t IU);

// Loads the future values of every input that has them (ISERNO(k) not 0, ITYPE(k) not 0)
// from the open file on IU, read forward from where it stands, into rows NOB + 1 .. NOB +
// count of the input's column of X and of XWORK (rows beyond either array are read but not
// stored). Inputs take their blocks in slot order; a block whose name does not match is
// skipped whole. A file that ends (or holds a value that cannot be read) before an input's
// block is read whole stops the reading cleanly: the rows not read stay as they were,
// NEXTRA := 0, and the run log notes the input. Does nothing without future values (IWNU 0).
// Sets ITYPE(0) := NSERIE - 1. Sets no error code.
void GETWU9(int32_t& IU);

// The future values of input K alone, read from the start of the file open on IU into
// YWORK(1 .. count), moved back by SHIFT rows: YWORK(j) = v(j + SHIFT) for j <= count -
// SHIFT, while the last SHIFT positions keep v(j). A missing block or a short one leaves the
// positions not read as they were. Points the report unit back at unit 14. Sets no error
// code.
void GETWU5(int32_t K, int32_t IU, int32_t SHIFT);

}  // namespace qbx
