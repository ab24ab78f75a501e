// The note table: the fixed NOTE, WARNING and ADVISORY sentences of the reports, the
// reasons why a test was not performed, the model forms and table labels, and a script
// template for rerunning the engine from a statistics package. Report writers print a run
// of rows with PRTNOTE or copy single rows into their own lines.
//
// A row holds 81 characters and is stored as two pieces, columns 1-40 and columns 41-81;
// the second piece always starts in column 41, so a word may be split across the pieces
// ("NOTE ->  If a time series has negative n" + "umbers,then a xform."). Rows that no
// writer uses are blank. In rows 146-157 the text "1234567890" is a place that the writer
// of the report overwrites with a number.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t MAXNOTE = 210;  // rows of the table

extern FArray<FChar<81>, MAXNOTE> NOTETAB;

// Fills NOTETAB: every row blank, then each listed row from its two pieces.
void MAKEBJ1B();

// Prints rows IROW to IROW + N - 1 of NOTETAB on the current report unit, each row copied
// into the report line LINE and its first 80 columns written as one record with "(200A)".
// Prints only while one of the report group flags IPRTA, IPREST or IPRFOR is set, or when
// IMODE is 2 (the callers pass 1). No trace entry, no error.
void PRTNOTE(int32_t IROW, int32_t N, int32_t IMODE);

}  // namespace qbx
