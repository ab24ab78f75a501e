/*
 * Writes the adjusted series. open_adjusted_values() clears the old value files, opens the mode's
 * pair and writes the table header. Then ADJVAL() fills both files and keeps them, or
 * discard_adjusted_values() closes them with deletion.
 */
#include "report/adjusted_values.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "records/datset.h"
#include "records/revision.h"
#include "runtime/exact_real.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

bool open_adjusted_values(int32_t MODE, FVec<FChar<22>> NAMES, int32_t NS, AdjustedValuesFiles& FILES) {
    FILES = {};
    for (std::string_view f : ADJUSTED_CLEARED) FILEDEL(f);
    const bool final_model = MODE == 1;
    int32_t iv = 0, it = 0;
    if (!open_pooled(iv, final_model ? "MODIFIED.123" : "MODIFIED.XXX")) return false;
    // If the table will not open, the value file is closed with deletion, so a failure leaves no
    // file open.
    if (!open_pooled(it, final_model ? "ADJUSTED.TXT" : "ADJUSTED.XXX")) {
        FILECLOSE(iv, 1);
        return false;
    }

    // Columns 1-10 and 12-21 take the same DTSTAMP slice, once after a kind-12 stamp and once
    // after a kind-1 stamp.
    int32_t kind = 12;
    DATESTMP(kind);
    FChar<80> header;
    header.blank();
    header.sub(1, 10) = DTSTAMP.sub(16, 25).str();
    kind = 1;
    DATESTMP(kind);
    header.sub(12, 21) = DTSTAMP.sub(16, 25).str();
    header.sub(25, 46) = NAMES(NS).str();
    header.sub(51, 80) = " TABLE OF     ADJUSTED VALUES";
    // The count fills the blank gap at columns 60-63 between "TABLE OF" and "ADJUSTED VALUES".
    write_internal(header.sub(60, 63), "(BN,I4)", {DATSET.NOB});
    uwrite(it, "(200A)", {header});
    FILES = {iv, it};
    return true;
}

void discard_adjusted_values(const AdjustedValuesFiles& FILES) {
    FILECLOSE(FILES.values, 1);
    FILECLOSE(FILES.table, 1);
}

namespace {

// One value of the value file: "(1F25.10)" where that holds it, else its exact text, so that
// the series read back at the stage that models it without its pulses, and by the results
// step, is the series written, in any units.
void write_exact(int32_t u, double v) { uwrite(u, "(200A)", {exact_real_text(v, 25, "(1F25.10)")}); }

}  // namespace

void ADJVAL(const AdjustedValuesFiles& FILES, const AdjustedSeries& SERIES, FVec<FChar<22>> NAMES, int32_t NS) {
    const DatsetRecord& d = DATSET;
    // Dates count from the break position, or from 1 when IBREAK is 0 or less: with IBREAK 5,
    // observation 1 takes the date of position 5.
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    FChar<107> line;
    for (int32_t tt = 1; tt <= SERIES.NOB; ++tt) {
        write_exact(FILES.values, SERIES.VALUES(tt));
        line.blank();
        int32_t y = 0, p = 0;
        OBSDATEA(tt - 1 + ibreak, y, p, d.IPERD, d.IYEAR0, d.IPER0);
        if (p == 0)
            write_internal(line.sub(1, 8), "(I4,1A1)", {y, std::string_view(" ")});
        else
            write_internal(line.sub(1, 8), "(I4,1A1,I3)", {y, std::string_view("/"), p});
        line.sub(9, 33) = exact_real_text(SERIES.ADJUSTED(tt), 25, "(1F25.10)");
        line.sub(86, 107) = NAMES(NS).str();
        uwrite(FILES.table, "(200A)", {line});
    }
    // The corrections follow all the values, so the value file holds 2*NOB lines; closing with 0
    // keeps both files.
    for (int32_t tt = 1; tt <= SERIES.NOB; ++tt) write_exact(FILES.values, SERIES.CORRECTIONS(tt));
    FILECLOSE(FILES.values, 0);
    FILECLOSE(FILES.table, 0);
}

}  // namespace qbx
