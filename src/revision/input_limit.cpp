/*
 * Caps the number of user input series by a whole number read from LIMIT.KVP, and runs only while
 * the SW_BREAK switch is on. read_limit gets that number L, and LIMIT deletes every counted input
 * beyond the L kept. When anything was deleted, LIMIT re-estimates the reduced model and reports
 * its fit, fitted values and statistics. It then calls EQ2 and DA2 unless a stop file is present,
 * and calls DELSCR when a stop ends the run.
 */
#include "revision/input_limit.h"

#include <algorithm>
#include <string_view>

#include "estimation/residuals.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "input/series_deletion.h"
#include "model/model.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/fitted_values.h"
#include "report/model_statistics.h"
#include "runtime/fchar.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_LIMIT = 161;    // deletion call site
constexpr int32_t TAG_RESTRICTED = 502;
constexpr int32_t TAG_DATA = 201;
constexpr int32_t SITE_COUNT = 501;

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void blank() { uwrite(RPTPAGE.IREPU, "(/)", {}); }
// Writes nothing when no log unit is set or the unit is not connected.
void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

bool intervention(const FChar<22>& name) { return intervention_name(name.str()); }

// The number of user inputs to keep; false when there is no file or it holds no whole number.
bool read_limit(int32_t& L) {
    if (!file_exists("LIMIT.KVP")) {
        log_line(" LIMIT.KVP NOT FOUND: NO LIMIT ON THE INPUT SERIES");
        return false;
    }
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) return false;
    SESAME(iu, "LIMIT.KVP");
    if (IER != 0 || !io_connected(iu)) {
        failure_handled(Boundary::Optional);
        FILECLOSE(iu, 0);
        log_line(" LIMIT.KVP CANNOT BE OPENED: NO LIMIT ON THE INPUT SERIES");
        return false;
    }
    double v = 0.0;
    // Only a whole number within ±1e9 passes, so 2.5 or 3e10 returns false and the int32_t cast
    // below cannot overflow.
    const bool ok = uread_list(iu, {v}) == IO_OK && v == static_cast<double>(static_cast<int64_t>(v)) &&
                    v >= -1e9 && v <= 1e9;
    FILECLOSE(iu, 0);
    if (!ok) {
        log_line(" LIMIT.KVP HOLDS NO WHOLE NUMBER: NO LIMIT ON THE INPUT SERIES");
        return false;
    }
    // A negative limit becomes 0, so every user input goes and only the output stays.
    L = std::max(static_cast<int32_t>(v), 0);
    return true;
}

}  // namespace

void LIMIT() {
    Trace t("LIMIT");
    if (ITRIGGER(SW_BREAK) != 1) return;
    int32_t L = 0;
    if (!read_limit(L)) return;
    EQ2(1, TAG_FULL);
    DatsetRecord& d = DATSET;

    // From the last slot down: the output and every user input count; a counted input beyond
    // the L + 1 that stay goes.
    int32_t counted = 0, deleted = 0;
    // The output in slot NSERIE is counted first, so the L inputs in the highest slots stay. For
    // example, with L 2 the output counts 1, the next two user inputs count 2 and 3 and stay, and
    // the input counted 4 is deleted. Interventions are neither counted nor deleted.
    for (int32_t i = d.NSERIE; i >= 1; --i) {
        report_line(d.SERNAM(i).sub(1, 22));
        if (intervention(d.SERNAM(i))) continue;
        ++counted;
        if (counted <= L + 1 || i == d.NSERIE) continue;
        FChar<30> line;
        line = " DELETE ";
        line.sub(9, 30) = d.SERNAM(i).sub(1, 22);
        report_line(line.sub(1, 30));
        const int32_t before = d.NSERIE;
        DEL(i, d.SERNAM.view(), SITE_LIMIT);
        if (IER) return;
        // Only a deletion that actually lowered NSERIE counts.
        if (d.NSERIE < before) ++deleted;
    }
    // With no deletion the model is left as it was and nothing is re-estimated.
    if (deleted == 0) {
        report_line("NO RESTRICTIONS ON # OF INPUT SERIES");
        return;
    }

    // Records the number of inputs left after the deletions.
    d.ITYPE(0) = d.NSERIE - 1;
    blank();
    report_line("***  ESTIMATION WITH RESTRICTING # OF USER-SPECIFIED INPUT SERIES ***");
    blank();
    int32_t n = 0, np = 0;
    EFFIT(2, FVec<double>(&RWORK(RW_BETA), MAXTNP), FVec<double>(&RWORK(RW_SE), MAXTNP), d.NSERIE, YW.view(), n,
          np);
    if (IER == 0) {
        NPAZ(SITE_COUNT);
        // The residuals fill the last n observations of YW; for example, NOB 100 and n 90 give a
        // first residual at 11.
        const int32_t first = d.NOB - n + 1;
        if (n >= 1 && first >= 1) {
            double var = 0.0, ssr = 0.0, se = 0.0, varr = 0.0, mean = 0.0, sst = 0.0;
            RSQ(n, RSQOUT.NPMOD, var, ssr, se, varr, mean, sst, YW.from(first), DATVAL.X.col(d.NSERIE).from(first));
        }
        // A stop raised during the fit statistics skips all reports and saving.
        if (IER != ERR_STOP) {
            int32_t nres = n, ifirst = first;
            if (TSAYRES.GLSFLAG != 1)
                RSQOUT.store(FITSTAT(RSQOUT.value(), d.NOB, YW.view(), DATVAL.X.col(d.NSERIE), false));
            store_fit_aic(d.NOB, YW.view());
            PRTEH(1, 0, d.NSERIE, nres, d.NOB, RSQOUT.NPMOD, YW.view(), DATVAL.X.col(d.NSERIE), ifirst, prteh_kind::STAGE);
            PRTFAT(1, YW.view(), DATVAL.X.col(d.NSERIE), TSAYRES.WEIGHT.view(), std::max(first, 1));
            if (IER != ERR_STOP) {
                // A stop file present at this point turns into ERR_STOP, which the last line
                // handles.
                if (!stop_file_present()) {
                    EQ2(1, TAG_RESTRICTED);
                    DA2(1, TAG_DATA);
                } else {
                    IER = ERR_STOP;
                }
            }
        }
    }
    // Reached both when estimation stopped and when the stop file was found.
    if (IER == ERR_STOP) DELSCR();
}

}  // namespace qbx
