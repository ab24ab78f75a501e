// The report template table and the value positions parsed from it.
//
// RPTTPL holds the titles, column headings and value fields of every report table as 81-column
// rows (column 81 is never printed). Rows 1-19 are the directory: row k holds the start row of
// report block k right-justified in columns 1-4 (rows 7 and 9 are blank: no such blocks). A
// field row reads "ff,ll,(fmt)": the first and last column of a value in the printed line and
// the record format it is written with. Every other row is text, printed as it stands.
//
// RPTFLD holds the value positions of the last TBLINES call (numbered from 1 in every call).
// The printers of several subsystems read both. Owned by src/report/.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t RPTTPL_ROWS = 514;  // rows of the template table
constexpr int32_t RPTTPL_WIDTH = 81;  // characters per row; the printed part is 1-80
constexpr int32_t MAXRPTFLD = 35;     // value positions one TBLINES call can hold

// The template table; blank until MAKEBJ1A fills it. The holiday reader and the
// simulation-limit filter use its storage as scratch and refill it with MAKEBJ1A afterwards.
extern FArray<FChar<RPTTPL_WIDTH>, RPTTPL_ROWS> RPTTPL;

struct RptfldRecord {
    FArray<int32_t, MAXRPTFLD> FIRSTC;   // first column of value i in the printed line
    FArray<int32_t, MAXRPTFLD> LASTC;    // last column of value i (for one printer a width less one)
    FArray<FChar<20>, MAXRPTFLD> FMTS;   // record format of value i, as the field row writes it

    RptfldRecord() = default;
    RptfldRecord(const RptfldRecord&) = delete;
    RptfldRecord& operator=(const RptfldRecord&) = delete;
    void reset();
};

extern RptfldRecord RPTFLD;

// The table blank and the value positions cleared, as in a freshly loaded library.
void reset_report_template();

}  // namespace qbx
