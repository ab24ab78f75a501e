#include "forecast/safety_stock.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/simset.h"
#include "records/switches.h"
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

// A whole number of up to twelve digits into a twelve-column field, right-aligned; asterisks
// when it does not fit (the deviations of a large series pass the 32-bit range well before
// they pass twelve digits).
void put_whole(FChar<82>& rec, int32_t first, double v) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%12.0f", v);
    const bool fits = n == 12 && std::isfinite(v);
    for (int32_t c = 0; c < 12; ++c) rec(first + c) = fits ? text[c] : '*';
}

void write_cycle(int32_t iu, int32_t L, double D, double K) {
    FChar<82> rec;
    rec.blank();
    rec.sub(1, 1) = "\"";
    write_internal(rec.sub(6, 9), "(BN,I4)", {L});
    rec.sub(10, 12) = "\",\"";
    put_whole(rec, 13, D);
    rec.sub(26, 28) = "\",\"";
    put_whole(rec, 30, K);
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
        // Rounded to whole units, halves up, in floating point: no 32-bit limit.
        const double dl = std::floor(d + 0.5);
        const double kl = std::floor(dl * RUNCTL.ZFORE + 0.5);
        write_cycle(iu, L, dl, kl);
    }
    FILECLOSE(iu, 0);
}

}  // namespace qbx
