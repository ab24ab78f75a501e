#include "estimation/power_check.h"

#include <cmath>

#include "estimation/estimation_stage.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t MAX_TRIALS = 5;  // the trial list holds five powers: 1, 0.5, 0, -0.5, -1

void report(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }

// The trial count of "BOX-COX.KVP"; 2 when the file cannot be read or holds no number.
int32_t trial_count_from_file() {
    int32_t count = 2;
    int32_t iu = 0;
    if (!open_pooled(iu, "BOX-COX.KVP")) {
        failure_handled(Boundary::Optional);
        return count;
    }
    int32_t c = 0;
    if (uread_list(iu, {c}) == IO_OK) count = c;
    FILECLOSE(iu, 0);
    return count;
}

}  // namespace

void GOLOG() {
    Trace tr("GOLOG");
    RunctlRecord& r = RUNCTL;
    if (r.IVARCH == 0) return;
    const int32_t nob = DATSET.NOB, out = DATSET.NSERIE;
    // Values at or near zero are raised to a small positive floor (1e-6 for data near 100)
    // so that every power can be taken; the caller tests first that none is that small.
    const double floor = 1e-6 * output_units_ratio();
    for (int32_t t = 1; t <= nob; ++t)
        if (DATVAL.X(t, out) < floor) DATVAL.X(t, out) = floor;
    double mean = 0.0;
    XMEAN(FVec<const double>(&DATVAL.X(1, out), nob), nob, mean);
    if (mean > 600.0) {
        uwrite(RPTPAGE.IREPU, "(/)", {});
        report(" THE VALUES ARE TOO LARGE TO TEST FOR A POWER TRANSFORM. PLEASE SCALE YOUR DATA.");
        uwrite(RPTPAGE.IREPU, "(/)", {});
        return;
    }
    report("           DIAGNOSTIC CHECK #6: THE BOX-COX POWER TRANSFORMATION TEST");
    report("");

    int32_t count = 2;
    r.NLAMB = 2;
    r.ALAMB(1) = 1.0;
    r.ALAMB(2) = 0.0;
    if (ITRIGGER(SW_BOXCOX) == 1) {
        count = trial_count_from_file();
        r.ALAMB(1) = 1.0;
        if (count == 2) {
            r.ALAMB(2) = 0.0;
        } else {
            r.ALAMB(2) = 0.5;
            r.ALAMB(3) = 0.0;
            r.ALAMB(4) = -0.5;
            r.ALAMB(5) = -1.0;
        }
    }
    r.PCTPAR = static_cast<double>(0.001f);
    forget_pass_signature();
    // The trial list holds five powers: a larger count from the file tries those five
    // (left to itself the search would read powers the list does not hold).
    if (count > 1) r.NLAMB = count < MAX_TRIALS ? count : MAX_TRIALS;

    int32_t n = 0, np = 0, iout = 0;
    BJES(TSAYRES.GLSFLAG, n, np, bjes_kind::POWER_CHECK, iout);
    // A failed estimation decides nothing: no sentence, and the failure goes to the caller.
    if (IER != 0) return;

    report("");
    const double p = IMMODEL.IM_PWR(out, 1);
    if (!takes_power(p)) {
        report("NO POWER TRANSFORM APPEARS TO BE NEEDED VIA BOX-COX TEST.");
        r.NLAMB = 0;
    }
    if (same_power(p, 0.5)) report("SQUARE ROOT TRANSFORMATION IS NEEDED VIA BOX-COX TEST.");
    if (is_log_power(p)) report("LOGARITHM TRANSFORMATION IS NEEDED VIA BOX-COX TEST.");
    if (same_power(p, -0.5)) report("RECIPROCAL SQUARE ROOT TRANSFORMATION IS NEEDED VIA BOX-COX TEST.");
    if (same_power(p, -1.0)) report("RECIPROCAL TRANSFORMATION IS NEEDED VIA BOX-COX TEST.");
    report("");
}

}  // namespace qbx
