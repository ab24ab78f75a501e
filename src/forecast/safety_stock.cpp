#include "forecast/safety_stock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/simset.h"
#include "records/switches.h"
#include "runtime/exact_real.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t MIN_OBSERVATIONS = 30;  // a table needs more observations than this

// The count of records "CANWE.TXT" holds, up to n (a record that cannot be read ends it).
int32_t count_records(int32_t n) {
    int32_t iu = 0;
    if (!open_keeping_error(iu, "CANWE.TXT")) return 0;
    int32_t got = 0;
    for (int32_t j = 1; j <= n; ++j) {
        int32_t period = 0;
        double fc = 0.0, v = 0.0, r = 0.0;
        if (uread(iu, "(I4,3F25.10)", {period, fc, v, r}) != IO_OK) break;
        got = j;
    }
    FILECLOSE(iu, 0);
    return got;
}

void write_heading(int32_t iu, int32_t KOUT) {
    FChar<31> name_line;
    name_line.blank();
    name_line.sub(1, 1) = ",";
    name_line.sub(9, 30) = DATSET.SERNAM(KOUT).str();
    name_line.sub(31, 31) = ",";
    uwrite(iu, "(200A)", {name_line});

    FChar<80> level;
    level.blank();
    level.sub(1, 1) = ",";
    level.sub(2, 31) = "     SERVICE LEVEL     :     %";
    level.sub(32, 32) = ",";
    const double cl = RUNCTL.CLFORE;
    const int32_t service = INT(cl + (100.0 - cl) * 0.5);
    write_internal(level.sub(27, 30), "(BN,I4)", {service});
    uwrite(iu, "(200A)", {level});

    uwrite(iu, "(200A)", {" "});
    uwrite(iu, "(200A)", {" CYCLE  ,  SUM STD DEV  ,    SAFETY STOCK  ,"});
}

// A figure of the table in its twelve-column field: the whole number W (V rounded) in "(I12)"
// form, right-aligned, when WHOLE; else, or where that form does not show V (W needs more than
// twelve columns, or it is 0 where V is not: a series in large or small units), V in the
// exponent form of the same twelve columns ("  0.1235E+15", "  0.3162E-06"), which a
// free-format read takes as it stands. True when the whole number was written.
bool put_figure(FChar<82>& rec, int32_t first, double v, double w, bool whole) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%12.0f", w);
    if (whole && n == 12 && std::isfinite(w) && (w != 0.0 || v == 0.0)) {
        rec.sub(first, first + 11) = std::string_view(text, 12);
        return true;
    }
    write_internal(rec.sub(first, first + 11), exponent_descriptor(12), {v});
    return false;
}

// The line of cycle L: the sum standard deviation D and the stock at ZFORE, each rounded to
// whole units, halves up, in floating point (no 32-bit limit), the stock from the rounded
// deviation. Where D is printed in exponent form, so is the stock, taken from D itself.
void write_cycle(int32_t iu, int32_t L, double D) {
    FChar<82> rec;
    rec.blank();
    rec.sub(1, 1) = "\"";
    write_internal(rec.sub(6, 9), "(BN,I4)", {L});
    rec.sub(10, 12) = "\",\"";
    const double dl = std::floor(D + 0.5);
    const bool whole = put_figure(rec, 13, D, dl, true);
    const double k = (whole ? dl : D) * RUNCTL.ZFORE;
    rec.sub(26, 28) = "\",\"";
    put_figure(rec, 30, k, std::floor(k + 0.5), whole);
    rec.sub(45, 45) = "\"";
    uwrite(iu, "(200A)", {rec});
}

}  // namespace

void SAF(int32_t KOUT, FVec<const double> LEADVAR, int32_t& NAC, double& SD) {
    if (SIMSET.simulated() || DATSET.NOB <= MIN_OBSERVATIONS || ITRIGGER(SW_ROLLING) == 1 ||
        ITRIGGER(SW_NOAUX) == 1)
        return;
    Trace t("SAF");
    const int32_t report = RPTPAGE.IREPU;
    if (!whole_name_exists(output_file_name("AC3")) || !file_exists("CANWE.TXT")) {
        uwrite(report, "(200A)", {" NO SAFETY STOCK ANALYIS WAS PERFORMED"});
        return;
    }

    const int32_t n = std::clamp(std::min(NAC, DATSET.NF), 0, MAXNF);
    if (IDEBUG == 1) {
        FChar<70> line;
        line.blank();
        line = " WE READ       AUTOCORRELATIONS FROM CANWE.TXT";
        write_internal(line.sub(9, 12), "(BN,I4)", {n});
        uwrite(report, "(/)", {});
        uwrite(report, "(200A)", {line});
        uwrite(report, "(/)", {});
    }
    NAC = n;
    // A file shorter than its count gives the cycles it holds, and the cycles stop where the
    // variances of the sums do (none are formed for an exploding model).
    const int32_t got = std::min<int32_t>(count_records(n), static_cast<int32_t>(LEADVAR.size()));

    // The table is a side file: a table that cannot be written is reported and the forecast
    // report goes on.
    int32_t iu = 0;
    if (!open_if_possible(iu, output_file_name("SAF"))) {
        uwrite(report, "(200A)", {" NO SAFETY STOCK ANALYIS WAS PERFORMED"});
        return;
    }
    write_heading(iu, KOUT);

    for (int32_t L = 1; L <= got; ++L) {
        // The variance of the total error of the first L periods, in which the errors of
        // different periods are correlated through the psi weights (the residuals' own
        // autocorrelations, near 0 for a good model, would leave that out). A value that is
        // not a number ends the table.
        const double var = LEADVAR(L);
        if (!(var >= 0.0)) break;
        const double d = std::sqrt(var);
        SD = d;
        write_cycle(iu, L, d);
    }
    FILECLOSE(iu, 0);
}

}  // namespace qbx
