// Local-trend candidates of the intervention search. A trend has no pattern the search can
// regress residuals on; each candidate is judged by re-estimating the output series with the
// candidate's columns added as plain regression inputs, by the detection's quick estimation.
// The extension is temporary: what the routine changes in the data set and the model is saved
// in fixed areas of this file and put back before it returns, so one candidate never sees
// another's columns or estimates, and the search's caller finds the model it handed over.
#include "detection/trend_candidate.h"

#include <algorithm>

#include "detection/detection.h"
#include "detection/quick_estimation.h"
#include "foundation/distributions.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Start values of the two trend columns of a pair and of a lone candidate column, for output
// data near 100 (carried to the output's units where they are set).
constexpr double START_TREND_FROM_1 = 0.11111;
constexpr double START_TREND_PAIR = 0.22222;
constexpr double START_CANDIDATE = 0.1;
constexpr int32_t SITE_RESTORED = 85;  // the expansion's call site: the caller's model put back

// One model slot as the estimation and the extension may change it.
struct SlotCopy {
    int32_t nd;
    int32_t dlag[MAXDIF];
    int32_t nf[2];
    int32_t npf[MAXFAC];
    int32_t lag[MAXNP];
    double par[MAXNP];
    double se[MAXNP];
    double pwr[2];
    int32_t lead;
    int32_t type;
    FChar<22> name;
    FChar<22> name2;
};

// What a candidate changes, saved before and put back after (fixed areas: the candidate loop
// allocates nothing).
struct Saved {
    int32_t nob, nserie, type0, iconst;
    double conval, conse;
    int32_t slots;  // slots 1..slots are saved
    FArray<SlotCopy, MAXSLOT> slot;
    FArray<double, MAXNOB> output;  // rows 1..nob of the output column
};
Saved SAVED;

void save_slot(int32_t k, SlotCopy& c) {
    const ImmodelRecord& m = IMMODEL;
    c.nd = m.IM_ND(k);
    for (int32_t d = 1; d <= MAXDIF; ++d) c.dlag[d - 1] = m.IM_DLAG(d, k);
    c.nf[0] = m.IM_NF(1, k);
    c.nf[1] = m.IM_NF(2, k);
    for (int32_t f = 1; f <= MAXFAC; ++f) c.npf[f - 1] = m.IM_NPF(f, k);
    for (int32_t i = 1; i <= MAXNP; ++i) {
        c.lag[i - 1] = m.IM_LAG(i, k);
        c.par[i - 1] = m.IM_PAR(i, k);
        c.se[i - 1] = m.IM_SE(i, k);
    }
    c.pwr[0] = m.IM_PWR(k, 1);
    c.pwr[1] = m.IM_PWR(k, 2);
    c.lead = m.IM_LEAD(k);
    c.type = DATSET.ITYPE(k);
    c.name = DATSET.SERNAM(k);
    c.name2 = SERNAM2(k);
}

void restore_slot(int32_t k, const SlotCopy& c) {
    ImmodelRecord& m = IMMODEL;
    m.IM_ND(k) = c.nd;
    for (int32_t d = 1; d <= MAXDIF; ++d) m.IM_DLAG(d, k) = c.dlag[d - 1];
    m.IM_NF(1, k) = c.nf[0];
    m.IM_NF(2, k) = c.nf[1];
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, k) = c.npf[f - 1];
    for (int32_t i = 1; i <= MAXNP; ++i) {
        m.IM_LAG(i, k) = c.lag[i - 1];
        m.IM_PAR(i, k) = c.par[i - 1];
        m.IM_SE(i, k) = c.se[i - 1];
    }
    m.IM_PWR(k, 1) = c.pwr[0];
    m.IM_PWR(k, 2) = c.pwr[1];
    m.IM_LEAD(k) = c.lead;
    DATSET.ITYPE(k) = c.type;
    DATSET.SERNAM(k) = c.name;
    SERNAM2(k) = c.name2;
}

// Saves the model slots 1..SLOTS (the inputs, whose coefficients the estimation writes back,
// and every slot the extension uses or the quick estimation names) and the counts.
void save_state(int32_t slots) {
    Saved& s = SAVED;
    const DatsetRecord& d = DATSET;
    s.nob = d.NOB;
    s.nserie = d.NSERIE;
    s.type0 = d.ITYPE(0);
    s.iconst = IMMODEL.ICONST;
    s.conval = IMMODEL.CONVAL;
    s.conse = IMMODEL.CONSE;
    s.slots = slots;
    for (int32_t k = 1; k <= slots; ++k) save_slot(k, s.slot(k));
    const double* out = &DATVAL.X(1, d.NSERIE);
    std::copy_n(out, s.nob, &s.output(1));
}

// Puts back what save_state saved and expands the model again, so the expansion describes the
// model the search's caller holds.
void restore_state() {
    const Saved& s = SAVED;
    DatsetRecord& d = DATSET;
    d.NOB = s.nob;
    d.NSERIE = s.nserie;
    d.ITYPE(0) = s.type0;
    IMMODEL.ICONST = s.iconst;
    IMMODEL.CONVAL = s.conval;
    IMMODEL.CONSE = s.conse;
    for (int32_t k = 1; k <= s.slots; ++k) restore_slot(k, s.slot(k));
    std::copy_n(&s.output(1), s.nob, &DATVAL.X(1, s.nserie));

    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    int32_t kb = 0;
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, RWORK.from(RW_BETA), RWORK.from(RW_SE), d.NSERIE, d.NSERIE,
         expansion_model(m), kb, expansion_output(x), SITE_RESTORED);
}

// Slot K becomes a plain regression input: one coefficient at lag 0 starting at VAL, no
// differencing, no denominator.
void regression_slot(int32_t k, double val) {
    ImmodelRecord& m = IMMODEL;
    DATSET.ITYPE(k) = 1;
    m.IM_ND(k) = 0;
    for (int32_t d = 1; d <= MAXDIF; ++d) m.IM_DLAG(d, k) = 0;
    m.IM_NF(1, k) = 0;
    m.IM_NF(2, k) = 1;
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, k) = 0;
    m.IM_NPF(1, k) = 1;
    m.IM_LAG(1, k) = 0;
    m.IM_PAR(1, k) = val;
    m.IM_SE(1, k) = 0.0;
    m.IM_PWR(k, 1) = 1.0;
    m.IM_PWR(k, 2) = 0.0;
    m.IM_LEAD(k) = 0;
}

// Rows 1..N of column K: the regressor of an event of KIND at observation POS, over every row
// as the intervention inputs hold it (the kind's column from POS on, with S the periodicity;
// 0 elsewhere).
void fill_column(int32_t k, const InterventionKind& kind, int32_t pos, int32_t s, int32_t n) {
    double* col = &DATVAL.X(1, k);
    std::fill(col, col + n, 0.0);
    const int32_t from = std::max(pos, 1);
    for (int32_t t = from; t <= n; ++t) col[t - 1] = kind.value(t, from, std::max(s, 1));
}

void debug_print(int32_t P, double C, int32_t np, FVec<double> PARAM) {
    if (UNITS.LOGU == 0 || !io_connected(UNITS.LOGU)) return;
    uwrite_list(UNITS.LOGU, {" TREND CANDIDATE AT", P, " SUM OF SQUARES", C});
    for (int32_t i = 1; i <= np; ++i) uwrite_list(UNITS.LOGU, {i, PARAM(i)});
}

}  // namespace

void MODQ(int32_t N, int32_t FORM, int32_t P, const CandidateEvents& EV, const TrendFit& FIT, double CONST0,
          double REFSS, int32_t& TRSTAT, FVec<int32_t> KINDSW, int32_t, int32_t S, int32_t MAXTNP_,
          FVec<double> PARAM) {
    Trace t("MODQ");
    // A failure pending on entry is the caller's: nothing is estimated and it stays.
    if (IER) return;
    FIT.B = 0.0;
    FIT.R = 0.0;
    FIT.C = NO_TREND_FIT;
    DatsetRecord& d = DATSET;
    const int32_t ns0 = d.NSERIE;
    const int32_t ninp = ns0 - 1;
    // FORM 0 estimates a pair: a trend from observation 1 and the candidate's trend. The trend
    // from observation 1 is a column of its own after the events, rather than taking the place
    // of the first event, so that every event the caller listed stays in the candidate's model
    // and the caller's lists are left as they came; its start value and the candidate's are
    // 0.11111 and 0.22222 with or without events, and the constant starts at the output's mean,
    // as in the other forms, rather than at 0.1.
    const bool pair = FORM == 0;
    const int32_t ncol = EV.NEV + (pair ? 2 : 1);
    const int32_t out = ns0 + ncol;  // the output's slot while the candidate is estimated
    // The candidate has no fit when its columns do not fit: the series table (the quick
    // estimation names two slots past the output), the parameters, the sample or the lists.
    if (N < 1 || N > MAXNOB || N > d.NOB || EV.NEV < 0 || out + 2 > MAXSER || EV.EVPOS.size() < EV.NEV ||
        EV.EVKIND.size() < EV.NEV || EV.EVVAL.size() < EV.NEV || KINDSW.size() < 2)
        return;
    // An event of a number no kind has is a fault of the caller: no column is made for it.
    for (int32_t j = 1; j <= EV.NEV; ++j) {
        if (kind_by_number(EV.EVKIND(j)) == nullptr) {
            if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
                uwrite(UNITS.LOGU, "(A,2I6)", {" NO SUCH INTERVENTION KIND", j, EV.EVKIND(j)});
            IER = ERR_INTERNAL;
            return;
        }
    }
    if (!pair)
        for (int32_t j = 1; j <= EV.NEV; ++j)
            if (EV.EVKIND(j) == KIND_TREND && EV.EVPOS(j) == P) return;  // a trend is there already
    if (EV.NEV == 0 && P == 1 && KINDSW(2) == 0) return;

    // The output's mean over the N observations starts the constant.
    double mean = 0.0, ss = 0.0, var = 0.0;
    SUMSQ(FVec<const double>(&DATVAL.X(1, ns0), N), 0, N, N, mean, ss, var);
    if (IER) return;
    // A slope is a change of the output per period: the trend columns start in its units,
    // taken while the output is still in its own slot.
    const double slope_units = output_units_ratio();

    // The trend model's parameters: the constant, the inputs' coefficients, the new columns.
    int32_t np = 1 + ncol;
    for (int32_t k = 1; k <= ninp; ++k)
        for (int32_t f = 1; f <= IMMODEL.IM_NF(1, k) + IMMODEL.IM_NF(2, k); ++f) np += IMMODEL.IM_NPF(f, k);
    if (np > std::min(MAXTNP_, MAXTNP) || PARAM.size() < np) return;

    save_state(out + 2);
    ImmodelRecord& m = IMMODEL;
    // The output moves to the slot after the new columns: no differencing, no noise factors.
    const SlotCopy& o = SAVED.slot(ns0);
    std::copy_n(&SAVED.output(1), N, &DATVAL.X(1, out));
    DATSET.ITYPE(out) = 0;
    m.IM_ND(out) = 0;
    m.IM_NF(1, out) = 0;
    m.IM_NF(2, out) = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, out) = 0;
    m.IM_PWR(out, 1) = o.pwr[0];
    m.IM_PWR(out, 2) = o.pwr[1];
    m.IM_LEAD(out) = 0;
    // The columns, events first (in list order), then the trend from observation 1 of a pair,
    // then the candidate: the coefficients of the estimation vector follow the same order.
    for (int32_t j = 1; j <= EV.NEV; ++j) {
        const int32_t k = ns0 - 1 + j;
        regression_slot(k, EV.EVVAL(j));
        fill_column(k, *kind_by_number(EV.EVKIND(j)), EV.EVPOS(j), S, N);
    }
    if (pair) {
        regression_slot(out - 2, START_TREND_FROM_1 * slope_units);
        fill_column(out - 2, *kind_by_number(KIND_TREND), 1, S, N);
    }
    regression_slot(out - 1, (pair ? START_TREND_PAIR : START_CANDIDATE) * slope_units);
    fill_column(out - 1, *kind_by_number(KIND_TREND), P, S, N);
    d.NSERIE = out;
    d.ITYPE(0) = out - 1;
    d.NOB = N;
    m.ICONST = 1;
    m.CONVAL = FORM == 1 ? CONST0 : mean;
    m.CONSE = 0.0;
    if (EV.NEV > 0) TRSTAT = 0;

    int32_t n = 0, maxit = 5, irpt = 0;
    double tol1 = 0.001, tol2 = 0.001, red = 0.0, blast = 0.0, sos = 0.0;
    MODQ1(n, maxit, tol1, tol2, quick_arrays(PARAM), REFSS, QuickFit{.R = red, .BLAST = blast, .S_OUT = sos}, irpt);
    const int32_t failure = IER;
    if (failure == 0) {
        FIT.B = blast;
        FIT.R = red;
        FIT.C = sos;
        if (IDEBUG == 1) debug_print(P, FIT.C, np, PARAM);
    } else if (failure != 21) {
        // The estimation of this candidate failed: it cannot win, and the search goes on.
        if (IDEBUG == 1 && UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
            uwrite_list(UNITS.LOGU, {" TREND CANDIDATE NOT ESTIMATED AT", P, " CODE", failure});
        failure_handled(Boundary::Candidate);
    }
    restore_state();
    // The user's stop ends the search with its own code.
    if (failure == ERR_STOP) IER = ERR_STOP;
}

void corner_test(FVec<const double> E, int32_t N, int32_t& ITREND) {
    const auto log = [](std::string_view text) {
        if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
    };
    if (ITREND != 1 || N < 10) {
        if (IDEBUG == 1) log(" NO TEST CONDUCTED ");
        return;
    }
    log(" DO TEST");
    // The median: the h-th smallest residual, h = N / 2 (for odd N the value just below the
    // middle one).
    static FArray<double, MAXNOB> sorted;
    const int32_t n = std::min(N, MAXNOB);
    std::copy_n(&E(1), n, &sorted(1));
    const int32_t h = n / 2;
    std::nth_element(&sorted(1), &sorted(h), &sorted(1) + n);
    const double med = sorted(h);
    int32_t c1 = 0, c2 = 0, c3 = 0;
    for (int32_t j = 1; j <= n; ++j) {
        if (j < h && E(j) < med) ++c1;
        if (j > h && E(j) < med) ++c2;
        if (j > h && E(j) > med) ++c3;
    }
    const double e = static_cast<double>(0.25f * static_cast<float>(n));
    const double chi = (c1 - e) * (c1 - e) / e + (c2 - e) * (c2 - e) / e + (c3 - e) * (c3 - e) / e;
    double p = 0.0;
    CHIPROB(chi, 3, p);
    if (p < 0.0) p = 0.0;
    LINBUF = " CHI SQUARE FOR CORNER TEST=            PROB:=";
    write_internal(LINBUF.sub(29, 38), "(F10.3)", {chi});
    write_internal(LINBUF.sub(48, 57), "(F10.6)", {p});
    write_internal(LINBUF.sub(60, 64), "(I5)", {TOURNEY.ICAND});
    if (IDEBUG == 1) log(std::string_view(LINBUF.str()).substr(0, 70));
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite_list(UNITS.LOGU, {p, 0.02});
    if (p > 0.02 && n > 300) {
        ITREND = 0;
        log(" CORNER TEST REJECTS TIME TREND VARIABLES");
    } else {
        log(" CORNER TEST ACCEPTS TIME TREND VARIABLES");
    }
}

}  // namespace qbx
