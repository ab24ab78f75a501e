// Fixed-day effects of daily data (see fixed_day_search.h).
#include "search/fixed_day_search.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "calendar/calendar_inputs.h"
#include "calendar/fixed_day_indicators.h"
#include "estimation/estimation_stage.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/model.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t CANDIDATES = 30;       // days 1..30; the 31st is never a candidate
constexpr int32_t MAX_SERIES_AT_TRIAL = 145;
constexpr int32_t MIN_FREE_PLACES = 3;
constexpr int32_t MIN_DF = 6;
constexpr double CRITICAL_T = 1.5;
constexpr int32_t SITE_TRIAL = 801;      // estimation of a candidate
constexpr int32_t SITE_FINAL = 802;      // estimation of the kept inputs
constexpr int32_t SAFE_SITE = 36;

// The start value of a candidate's coefficient (a single-precision constant) for data near
// 100, carried to the output's units: a trial estimation may stop after one step, so a start
// in fixed units would make the candidate's t, and the search, depend on the data's units.
const double START_VALUE = static_cast<double>(0.2f);

// The state a trial starts from: SAFE's whole-state save, and what SAFE does not hold but a
// trial changes: the series' types and powers and the output column's rows beyond the
// history, which the candidate's indicator overwrites.
class AcceptedState {
public:
    void save() {
        SAFE(1, SAFE_SITE);
        const DatsetRecord& d = DATSET;
        n_ = d.NSERIE;
        for (int32_t k = 1; k <= n_; ++k) {
            type_(k) = d.ITYPE(k);
            power_(k, 1) = IMMODEL.IM_PWR(k, 1);
            power_(k, 2) = IMMODEL.IM_PWR(k, 2);
        }
        future_.assign(static_cast<std::size_t>(rows()), 0.0);
        for (int32_t t = 1; t <= rows(); ++t) future_[static_cast<std::size_t>(t - 1)] = DATVAL.X(DATSET.NOB + t, n_);
    }
    void restore() {
        SAFE(2, SAFE_SITE);
        DatsetRecord& d = DATSET;
        for (int32_t k = 1; k <= n_; ++k) {
            d.ITYPE(k) = type_(k);
            IMMODEL.IM_PWR(k, 1) = power_(k, 1);
            IMMODEL.IM_PWR(k, 2) = power_(k, 2);
            SERNAM2(k) = d.SERNAM(k);
        }
        for (int32_t t = 1; t <= rows() && t <= static_cast<int32_t>(future_.size()); ++t)
            DATVAL.X(DATSET.NOB + t, n_) = future_[static_cast<std::size_t>(t - 1)];
    }

private:
    static int32_t rows() {
        const DatsetRecord& d = DATSET;
        return std::max(0, std::min(d.NF + d.ISNU, MAXROW - d.NOB));
    }
    int32_t n_ = 0;
    FArray<int32_t, MAXSER> type_;
    FArray2<double, MAXSER, 2> power_;
    std::vector<double> future_;
};

// Inserts candidate C before the output series: the output, with its whole model, moves to
// the new last slot; the candidate takes its old slot with its indicator.
void insert_candidate(int32_t C, int32_t page) {
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    const int32_t n = d.NSERIE;
    const int32_t to = n + 1;
    keep_output_history();
    copy_slot_structure(m, n, to);
    m.IM_PWR(to, 1) = 1.0;
    m.IM_PWR(to, 2) = 0.0;
    move_output_series(1);

    FChar<22> name;
    name = "FIXED_DAY";
    write_internal(name.sub(10, 11), "(I2.2)", {C});
    set_generated_slot(n, name.str(), 1, start_in_output_units(START_VALUE));
    uwrite(page, "(200A)", {" ", name});
    rebuild_xraw();
    GENDAY1(n);
    rebuild_xraw();
}

// The slot of the input named NAME, 0 when there is none.
int32_t slot_of(const FChar<22>& name) {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (DATSET.SERNAM(k) == name) return k;
    return 0;
}

void estimate(int32_t site) {
    int32_t np = RSQOUT.NPMOD, iout = 0;
    BJES(TSAYRES.GLSFLAG, SERIESRUN.NRES, np, site, iout);
}

// The trials over days 1..30. The state saved last is the accepted one.
void search(int32_t page) {
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    AcceptedState accepted;
    accepted.save();
    bool pending = false;  // the data set holds a candidate that was not kept
    for (int32_t c = 1; c <= CANDIDATES; ++c) {
        if (d.NSERIE > MAX_SERIES_AT_TRIAL) break;
        accepted.restore();
        pending = false;
        int32_t k = 0;
        NPAZ(k, SITE_TRIAL);
        if (RSQOUT.IDFRES == 0) RSQOUT.store_df(d.NOB - k);
        if (RSQOUT.IDFRES < MIN_DF || MAXSER - d.NSERIE < MIN_FREE_PLACES) break;
        failure_handled(Boundary::Candidate);
        uwrite(page, "(/)", {});
        FChar<50> head;
        head = " EVALUATING THE GENDAY ";
        write_internal(head.sub(46, 50), "(I5)", {c});
        uwrite(page, "(200A)", {head});
        uwrite(page, "(/)", {});

        insert_candidate(c, page);
        pending = true;
        FChar<22> name;
        name = d.SERNAM(d.NSERIE - 1);
        r.IEST = 1;
        failure_handled(Boundary::Candidate);
        for (int32_t j = 1; j <= d.NSERIE; ++j) SERNAM2(j) = d.SERNAM(j);
        // The estimation's own iteration limit holds: IEST2 is the count of the sample's
        // groups, which a trial has no reason to change.
        estimate(SITE_TRIAL);
        const bool estimated = IER == 0;

        // The estimation stage may have removed the candidate; a failed estimation leaves no
        // coefficient to judge.
        const int32_t at = slot_of(name);
        const double b = at > 0 ? IMMODEL.IM_PAR(1, at) : 0.0;
        const double s = at > 0 ? IMMODEL.IM_SE(1, at) : 0.0;
        const double t = fixed_day_t(b, s);
        uwrite_list(page, {c, b, s});
        uwrite_list(page, {at});
        uwrite(page, "(200A)", {std::string_view(std::fabs(s) >= 1e-6 * output_units_ratio() ? " COMPUTING " : " CANT COMPUTE ")});
        uwrite_list(page, {t, CRITICAL_T});
        if (estimated && at > 0 && fixed_day_kept(t)) {
            accepted.save();
            pending = false;
        }
    }
    if (pending) accepted.restore();
}

// The data set after the search: the output's model plain, the kept inputs estimated once
// more, and every series' history checked for values beyond 1e100.
void final_estimation() {
    DatsetRecord& d = DATSET;
    failure_handled(Boundary::Start);
    const int32_t ns = d.NSERIE;
    d.ITYPE(ns) = 0;
    clear_model_slot(ns);
    RUNCTL.IEST = 1;
    d.ITYPE(0) = ns - 1;
    estimate(SITE_FINAL);
    SAFE(1, SAFE_SITE);
    if (IER != 0) return;
    for (int32_t k = 1; k <= d.NSERIE; ++k) {
        double xm = 0.0, ss = 0.0, var = 0.0;
        SUMSQ(FVec<const double>(&DATVAL.X(1, k), d.NOB), 1, d.NOB, d.NOB, xm, ss, var);
        if (IER != 0) return;
    }
}

// "DATARET.123" with a block for each input the search added, between the blocks of the
// inputs it held and the output's. The file's blocks belong to the NBEFORE series the data
// set held before the search.
void rewrite_retained_values(int32_t NBEFORE) {
    RetainedBlocks blocks;
    if (!blocks.load(NBEFORE)) return;
    std::vector<int32_t> added;
    for (int32_t k = NBEFORE; k < DATSET.NSERIE; ++k)
        if (name_begins(DATSET.SERNAM(k), "FIXED_DAY")) added.push_back(k);
    blocks.rewrite(added);
}

}  // namespace

// A fixed day's coefficient is a change of the output: the floor is that of data near 100.
double fixed_day_t(double B, double S) { return std::fabs(S) >= 1e-6 * output_units_ratio() ? std::fabs(B / S) : 0.0; }

bool fixed_day_kept(double T) { return T > CRITICAL_T; }

void GENDAY() {
    if (ITRIGGER(SW_ROLLING) == 1) return;
    int32_t page = 0;
    if (!open_pooled(page, "TESTDAY.HTM")) {
        if (IER == 0) IER = ERR_OPEN;
        return;
    }
    uwrite(page, "(200A)", {std::string_view(" IN GENDAY ")});
    Trace trace("GENDAY");
    DatsetRecord& d = DATSET;
    const int32_t before = d.NSERIE;

    int32_t day1 = 0;
    const bool dated = fixed_day_first_day(day1) && ITRIGGER(SW_NOFIXDAY) != 1 && ITRIGGER(SW_2SEASON) != 1;
    if (dated) {
        int32_t yy = 0;
        read_internal(d.SERNAM(d.NSERIE).sub(7, 8), "(I2)", {yy});
        if (yy <= 50) {
            uwrite(page, "(200A)", {std::string_view(" IN GENDAY GO")});
            const int32_t report_unit = RPTPAGE.IREPU;
            RPTPAGE.IREPU = page;
            uwrite(page, "(200A)", {std::string_view(" IN GENDAY 1")});
            search(page);
            final_estimation();
            RPTPAGE.IREPU = report_unit;
            if (IER != 0) {
                FILECLOSE(page, IDEBUG == 1 ? 0 : 1);
                return;
            }
        }
        // A file that holds no block per series would be read wrongly by every later reader:
        // its blocks go by position.
        if (d.ISNU > 0) rewrite_retained_values(before);
    }
    FILECLOSE(page, IDEBUG == 1 ? 0 : 1);
}

}  // namespace qbx
