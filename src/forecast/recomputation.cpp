#include "forecast/recomputation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "forecast/simulation.h"
#include "forecast/simulation_files.h"
#include "foundation/dates.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/forecast_work.h"
#include "records/interval_series.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "report/report_template.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"
#include "runtime/memory.h"

namespace qbx {

namespace {

// The units of each input's weights (input_coefficient_units), worked out once per call.
FArray<double, MAXSLOT> weight_units;

constexpr int32_t MAXHOL = 150;         // holiday records of one period

// What the period loop needs to know of each input, worked out once before it.
enum InputKind : uint8_t {
    PLAIN = 0,
    HOLIDAY = 1,       // name "M_...": its recorded holidays replace the weekday effect
    WEEKDAY_RULE = 2,  // weekly fixed effect ("FIXED_EFF", column 16 "7") that yields to them
};

// Static work storage of the recomputation: nothing in the period loop allocates.
FArray<int32_t, MAXTERM> den_shift;  // nonzero terms of the output-side polynomial: lag
FArray<double, MAXTERM> den_coef;    // and coefficient
FArray<int32_t, MAXTERM> err_shift;  // nonzero terms of the error polynomial: the distance
FArray<double, MAXTERM> err_coef;    // back to the residual they weigh, and the coefficient
FArray<uint8_t, MAXSER> input_kind;
FArray<int32_t, MAXSER> input_lead;
FArray<int32_t, MAXSER> recorded_at;  // period of an input's latest holiday record
FArray<int32_t, MAXSER> weekly_slot;  // weekly fixed effects of the data set and
FArray<int32_t, MAXSER> weekly_pos;   // their weekday positions
FArray<int32_t, MAXSER> event_slot;   // led event inputs
FArray<uint8_t, MAXSER> event_feast;  // 1 new-year input, 2 Christmas input, else 0
FArray<int32_t, MAXSER> n1_pos;       // positions of the "FIXED_EFF_N1..07" inputs
// Holiday records of the current forecast period: period, period mod IPERD, input slot.
FArray<int32_t, MAXHOL> hol_period;
FArray<int32_t, MAXHOL> hol_mod;
FArray<int32_t, MAXHOL> hol_slot;

bool starts(const FChar<22>& name, std::string_view head) { return name.str().starts_with(head); }

// A two-digit number in columns c..c+1 of a name; false when they do not read as one.
bool name_number(const FChar<22>& name, int32_t c, int32_t& v) {
    v = 0;
    return read_internal(name.sub(c, c + 1), "(I2)", {v}) == IO_OK;
}

// A message of the disable rules: one line on the report, and in run mode 0 on standard error.
void say(std::string_view text) {
    RPTPAGE.LINE = text;
    uwrite(RPTPAGE.IREPU, "(200A)", {text});
    if (MODE == 0) uwrite(0, "(200A)", {text});
}

// The simulation is off for the rest of the run, and no limits file of an earlier forecast
// is left for the report to take.
void disable() {
    SIMSET.set_limits(LimitMethod::psi_weights);
    FILEDEL(SIPLIM);
}

bool power_transformed(int32_t k) { return takes_power(IMMODEL.IM_PWR(k, 1)); }

bool intermittent() { return interval_series_name(DATSET.SERNAM(1)); }

void intermittent_rule() {
    say("*SIM FEATURE  NOT AVAILABLE FOR INTERMITTENT DEMAND MODELS.");
    disable();
    ITRIGGER(SW_KVP2SIP) = 0;
    ITRIGGER(SW_NOSIM) = 1;
}

// The types of the inputs that are neither interventions nor fixed effects must agree with
// the first input's: stochastic (0) or supplied (1, 2).
bool mixed_input_types() {
    const int32_t first = DATSET.ITYPE(1);
    for (int32_t j = 2; j <= DATSET.NSERIE - 1; ++j) {
        const FChar<22>& name = DATSET.SERNAM(j);
        if (intervention_name(name) || starts(name, "FIXED_")) continue;
        const int32_t t = DATSET.ITYPE(j);
        if (first == 0 && (t == 1 || t == 2)) return true;
        if ((first == 1 || first == 2) && t == 0) return true;
    }
    return false;
}

// The rules that keep the simulation off, in their order; the simulation set-up when it
// survives them. Returns the ranks of the limits.
PercentileRanks simulation_setup(int32_t k, FVec<const int32_t> NP) {
    const RunctlRecord& r = RUNCTL;
    const int32_t NF = DATSET.NF;
    if (r.IDEFRUN == 0 && SIMSET.simulated() && ITRIGGER(SW_NOSIM) != 0) {
        uwrite(RPTPAGE.IREPU, "(/)", {});
        say("*DISABLED SIMCAST DUE TO USER REQUEST VIA CONTROL FILE NOSIM.KVP   2 ");
        uwrite(RPTPAGE.IREPU, "(/)", {});
        disable();
    }
    if (r.DOITAFLAG == 1 && r.IDEFRUN == 0 && ITRIGGER(SW_KVP2SIP) != 0 && SIMSET.NSIM < 1) {
        uwrite(RPTPAGE.IREPU, "(/)", {});
        say("*DISABLED SIMCAST DUE TO USER REQUEST VIA CONTROL FILE KVP2SIP.KVP    3 ");
        uwrite(RPTPAGE.IREPU, "(/)", {});
        disable();
    }
    if (r.IDEFRUN == 0 && SIMSET.simulated() && power_transformed(k)) {
        say("*DISABLED SIMCAST DUE TO POWER TRANSFORM");
        disable();
        ITRIGGER(SW_KVP2SIP) = 0;
        ITRIGGER(SW_NOSIM) = 1;
    }

    if (SIMSET.simulated()) {
        FILEDEL(SIPLIM);
        SIMWORK.FMTSIM = "(F12.02)";
        if (intermittent()) intermittent_rule();
    }

    // No input's paths are in hand until this forecast reads them.
    SIMWORK.NCAUS = 0;
    for (int32_t j = 1; j <= MAXSER; ++j) SIMWORK.PATHOK(j) = 0;
    PercentileRanks ranks;
    if (!SIMSET.simulated()) return ranks;
    if (intermittent()) intermittent_rule();
    // SIMS holds the periods and their sums column: at most 149 periods.
    const bool too_long = NF >= MAXSER;
    if (SIMSET.simulated() && too_long && r.IDEFRUN == 0) {
        say("*SIM  DISABLED:FORECAST EXCEEDS MAXIMUM ALLOWED # OF SERIES");
        FChar<42> l;
        write_internal(l, "(A,I4)", {" REDUCE THE LENGTH OF THE FORECAST TO ", MAXSER - 1});
        say(l.str());
        disable();
    }
    if (SIMSET.simulated() && mixed_input_types()) {
        RPTPAGE.LINE = "NOT ALLOWED TO MIX AND MATCH 0/1 SERIES SIMULATION SUSPENDED";
        if (!file_exists("GORVINME.KVP")) disable();
        SIMWORK.NCAUS = 0;
    }
    if (SIMSET.simulated() && r.IDEFRUN == 0 && r.DOITAFLAG == 0 && DATSET.NSERIE > 1) {
        causal_input_scan(NP);
        if (IER) return ranks;
    }
    if (SIMSET.simulated() && (power_transformed(k) || too_long)) {
        say(power_transformed(k) ? "*DISABLED SIMULATION DUE TO POWER TRANSFORM DISABLES SIMULATION"
                                 : "*DISABLED SIMULATION DUE TO FORECAST LENGTH EXCEEDS MAX SERIES ");
        uwrite(RPTPAGE.IREPU, "(/)", {});
        disable();
    }
    if (SIMSET.simulated() && r.DOITAFLAG == 0 && SIMWORK.NCAUS >= 1) {
        read_causal_paths();
        if (IER) return ranks;
    }
    if (!SIMSET.simulated()) return ranks;

    // Too few paths for limits at the stated confidence: the limits from the psi weights,
    // or ranks widened until they cover it; the report and the run log say which. (A count
    // of no paths draws nothing: the limits from the psi weights stand without a word.)
    ranks = percentile_ranks(SIMSET.NSIM, r.CLFORE);
    const RankCover cover = cover_confidence(SIMSET.NSIM, r.CLFORE, ranks);
    if (SIMSET.NSIM >= 1 && cover == RankCover::too_few) {
        const std::string why = "*DISABLED SIMULATION: " + std::to_string(SIMSET.NSIM) +
                                " PATHS ARE TOO FEW FOR LIMITS AT THE STATED CONFIDENCE";
        say(why);
        if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {why});
        disable();
        return ranks;
    }
    uwrite(RPTPAGE.IREPU, "(200A)", {""});
    FChar<33> l;
    write_internal(l, "(A,I4)", {" PROCEEDING WITH SIMULATION: ", SIMSET.NSIM});
    uwrite(RPTPAGE.IREPU, "(200A)", {l});
    if (cover == RankCover::widened) {
        const std::string why = " SIMULATED LIMITS WIDENED TO RANKS " + std::to_string(ranks.lo) + " AND " +
                                std::to_string(ranks.hi) + " OF " + std::to_string(SIMSET.NSIM) +
                                " PATHS TO COVER THE STATED CONFIDENCE";
        uwrite(RPTPAGE.IREPU, "(200A)", {why});
        if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {why});
    }
    // The running sums start from zero in every call.
    const int32_t nsim = std::min(SIMSET.NSIM, MAXSIMS);
    for (int32_t q = 1; q <= NF + 1 && nsim >= 1; ++q)
        for (int32_t i = 1; i <= nsim; ++i) SIMWORK.SIMS(i, q) = 0.0;
    return ranks;
}

// The recomputation of periods f..L: the preparation of the input rows, then the period loop.
// False when it ended with IER.
bool recompute(int32_t MAOFF, int32_t k, int32_t f, int32_t L, int32_t o, FVec<const double> D,
               int32_t nD, FMat<const double> PM, FVec<const int32_t> NP, double c, FMat<double> XM,
               FVec<double> A, const PercentileRanks& ranks) {
    const DatsetRecord& ds = DATSET;
    const int32_t rows = static_cast<int32_t>(XM.rows());
    const int32_t iperd = std::max(ds.IPERD, 1);  // no periodicity reads as annual
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    const bool dated_daily = iperd == 7 && IDAY0 >= 0;

    // The inputs, sorted out once.
    int32_t nweekly = 0, nevent = 0, nn1 = 0;
    for (int32_t j = 1; j <= k - 1; ++j) {
        const FChar<22>& name = ds.SERNAM(j);
        input_kind(j) = starts(name, "M_") ? HOLIDAY
                        : (starts(name, "FIXED_EFF") && name.sub(16, 16) == "7") ? WEEKDAY_RULE
                                                                                : PLAIN;
        input_lead(j) = IMMODEL.IM_LEAD(j);
        recorded_at(j) = 0;
        int32_t pp = 0, ss = 0;
        if (starts(name, "FIXED_EFF") && name_number(name, 15, ss) && ss == 7 && name_number(name, 13, pp)) {
            weekly_slot(++nweekly) = j;
            weekly_pos(nweekly) = pp;
        }
        if (starts(name, "FIXED_EFF_N1") && name.sub(15, 16) == "07" && name_number(name, 13, pp))
            n1_pos(++nn1) = pp;
        if (ds.ITYPE(j) == 3 && input_lead(j) >= 1) {
            event_slot(++nevent) = j;
            const std::string_view n = name.str();
            uint8_t feast = 0;
            for (std::string_view h : {"M_NEWYEAR", "M_New_Year", "m_New_Year", "New_Year", "NEW_YEAR"})
                if (n.starts_with(h)) feast = 1;
            for (std::string_view h : {"M_XMAS", "M_Xmas", "m_Xmas", "XMAS", "Xmas"})
                if (n.starts_with(h)) feast = 2;
            event_feast(nevent) = feast;
        }
    }

    // Weekly fixed effects: the first one of each weekday position is 1 on its days. With a
    // stored model the weekday dummies are already whole: those the data hold are the user's
    // columns, which may stand in the phase of a model that starts on another weekday, and
    // those made from their names count from the data's first row as this rule does. The
    // rule would add the data's phase to the user's columns.
    if (nweekly > 0 && ITRIGGER(SW_USEMOD) != 1) {
        const int32_t last = std::min(ds.NOB + ds.NF, rows);
        for (int32_t t = 1; t <= last; ++t) {
            const int32_t m = MOD(t, iperd);
            for (int32_t w = 1; w <= nweekly; ++w)
                if (weekly_pos(w) == m) {
                    XM(t, weekly_slot(w)) = 1.0;
                    break;
                }
        }
    }

    // Leads: a led series carries its last value on past the horizon.
    int32_t maxlead = 0;
    for (int32_t j = 1; j <= k; ++j) {
        const int32_t l = IMMODEL.IM_LEAD(j);
        maxlead = std::max(maxlead, l);
        for (int32_t t = L + 1; t <= std::min(L + l, rows); ++t) XM(t, j) = XM(L, j);
    }
    const int32_t nkeep = std::min({L + maxlead, rows, static_cast<int32_t>(MAXROW)});
    for (int32_t t = 1; t <= nkeep; ++t) DATVAL.YWORK(t) = XM(t, k);

    // The partition of the periods that XWORK can hold.
    const bool keep_sum = k < MAXSER - 1;  // error and prediction columns fit
    const int32_t ncolw = keep_sum ? k + 2 : k;
    const int32_t lastw = std::min(L, MAXXWORK);
    for (int32_t j = 1; j <= ncolw; ++j)
        for (int32_t t = f; t <= lastw; ++t) XWORK(t, j) = 0.0;

    // Future event values move back by their lead; feasts of a dated daily series fall on
    // their calendar day.
    for (int32_t r = std::max(maxlead + 1, o + 1); r <= std::min(maxlead + L, rows); ++r) {
        for (int32_t e = 1; e <= nevent; ++e) {
            const int32_t j = event_slot(e), l = input_lead(j);
            XM(r - l, j) = XM(r, j);
            if (event_feast(e) != 0 && dated_daily) {
                int32_t mm = 0, dd = 0, yy = 0;
                DAYTODAT(IDAY0 + NDROPD + ibreak + r - 1, mm, dd, yy);
                if ((event_feast(e) == 1 && mm == 1 && dd == 1) || (event_feast(e) == 2 && mm == 12 && dd == 25))
                    XM(r - l, j) = 1.0;
            }
        }
    }
    for (int32_t j = 1; j <= k - 1; ++j)
        for (int32_t t = L + 1; t <= std::min(L + 10, rows); ++t) XM(t, j) = XM(L, j);

    DATSET.ITYPE(0) = k - 1;
    for (int32_t t = o + 1; t <= L; ++t) XM(t, k) = 0.0;
    const int32_t nA = static_cast<int32_t>(A.size());
    if (RUNCTL.IEST2 == 1 && MAOFF == 1 && o < L)
        for (int32_t t = o + 1; t <= std::min(L, nA); ++t) A(t) = 0.0;

    const bool norule = ITRIGGER(SW_NORULE) != 0;
    const bool holiday_week = iperd == 7 && ITRIGGER(SW_NOHOLWEK) != 0 && nn1 > 0;

    // The nonzero terms of the output side and of the error polynomial.
    int32_t nden = 0;
    for (int32_t i = 1; i <= nD; ++i)
        if (D(i) != 0.0) {
            den_shift(++nden) = i - 1;
            den_coef(nden) = D(i);
        }
    const int32_t npk = std::min(NP(k), static_cast<int32_t>(PM.rows()));
    int32_t nerr = 0;
    for (int32_t m = MAOFF + 1; m <= npk; ++m)
        if (PM(m, k) != 0.0) {
            err_shift(++nerr) = m - MAOFF;
            err_coef(nerr) = PM(m, k);
        }
    // The error sum reaches back to residual t - (npk - MAOFF); a residual beyond 1e100 there
    // ends the call (the latest such residual is the one a later period meets first).
    const int32_t reach = npk - MAOFF;
    int32_t huge_at = 0;

    const bool weighted = TSAYRES.GLSFLAG == 1;
    const bool simulate = SIMSET.simulated();
    const CausalTerms causal{PM, NP, FMat<const double>(XM.data(), XM.ld(), XM.cols(), XM.rows()), o};
    double* const a = A.data();
    double* const y = &XM(1, k);
    // Weights are changes of the output per unit of the input: their bounds below are those of
    // output data near 100 and an input near 1, carried to the series' units.
    for (int32_t j = 1; j <= std::min(k - 1, MAXSLOT); ++j) weight_units(j) = input_coefficient_units(j);
    for (int32_t t = f; t <= L; ++t) {
        const int32_t kper = t - o;
        SIMWORK.KPER = kper;
        const bool horizon = t > o;
        const bool keep = t <= MAXXWORK;

        // Lagged-output part.
        double s = 0.0;
        if (nD < 2) {
            s = y[t - 1];
        } else {
            for (int32_t i = 1; i <= nden; ++i) {
                const int32_t r = t - den_shift(i);
                if (r < 1) break;
                const double v = y[r - 1];
                if (v != 0.0) s += den_coef(i) * v;
            }
        }
        if (keep) XWORK(t, k) = s - y[t - 1];

        // Whether the holiday inputs sit out this period (the weekday effect stands instead).
        bool holidays_out = false;
        if (horizon && holiday_week && !norule && MOD(kper, 7) != 0) {
            const int32_t day = MOD(IDAY0 + NDROPD + ibreak + t - 1, 7);
            if (day == 1) holidays_out = true;
            if (day == 0)
                for (int32_t n = 1; n <= nn1; ++n)
                    if (n1_pos(n) == MOD(kper, 7) + 1) holidays_out = true;
        }
        const bool rules = horizon && !norule;
        int32_t nhol = 0;

        // Input part.
        double sx = 0.0;
        for (int32_t j = 1; j <= k - 1; ++j) {
            const int32_t nj = std::min({NP(j), t, static_cast<int32_t>(PM.rows())});
            if (nj < 1) continue;
            const uint8_t kind = input_kind(j);
            if (kind == HOLIDAY && holidays_out) continue;
            const double* const p = &PM(1, j);
            const double* const x = &XM(1, j);
            const double units = weight_units(j);
            double part = 0.0;
            for (int32_t m = 1; m <= nj; ++m) {
                const double pm = p[m - 1];
                if (std::fabs(pm) > 1e100) {
                    for (int32_t r = 1; r <= std::min(o, nkeep); ++r) y[r - 1] = DATVAL.YWORK(r);
                    IER = ERR_COEFFICIENT;
                    return false;
                }
                double xv = x[t - m];
                if (rules && kind == HOLIDAY && std::fabs(pm) > 1e-6 * units && recorded_at(j) != t) {
                    const int32_t lead = input_lead(j);
                    const int32_t r = t - m + 1 + lead;
                    if ((lead == 0 || lead == m) && r >= 1 && r <= rows && std::fabs(XM(r, j) - 1.0) <= 1e-6 &&
                        nhol < MAXHOL) {
                        ++nhol;
                        hol_period(nhol) = t;
                        hol_mod(nhol) = MOD(t, iperd);
                        hol_slot(nhol) = j;
                        recorded_at(j) = t;
                    }
                } else if (rules && kind == WEEKDAY_RULE) {
                    for (int32_t h = 1; h <= nhol; ++h)
                        if (hol_period(h) == t && hol_mod(h) == MOD(t, iperd)) {
                            xv = 0.0;
                            hol_period(h) = -9999;
                            break;
                        }
                }
                if (std::fabs(pm) <= 1e-11 * units) continue;
                part += pm * xv;
            }
            sx += part;
            if (keep) XWORK(t, j) = part;
        }

        // Error part.
        if (reach >= 1 && huge_at >= 1 && huge_at >= t - reach && huge_at < t) {
            IER = ERR_RESIDUAL;
            return false;
        }
        double e = 0.0;
        for (int32_t i = 1; i <= nerr; ++i) {
            const int32_t r = t - err_shift(i);
            if (r < 1) break;
            if (r <= nA) e += err_coef(i) * a[r - 1];
        }
        if (keep && keep_sum) XWORK(t, k + 1) = e;

        if (!horizon) {
            double at = s - c - sx - e;
            if (weighted) at *= TSAYRES.WEIGHT(t);
            a[t - 1] = at;
            if (std::fabs(at) > 1e100) huge_at = t;
            if (keep && keep_sum) XWORK(t, k + 2) = y[t - 1] - at;
        } else {
            y[t - 1] = e + sx + c - s;
            if (keep && keep_sum) XWORK(t, k + 2) = y[t - 1];
            if (simulate && SIMSET.simulated()) {
                BJSS(A);
                if (IER) return false;
                SIPSIM(kper, y[t - 1], ranks.lo, ranks.hi, ranks.med, &causal);
                if (IER) return false;
            }
        }
    }
    return true;
}

}  // namespace

void MSFILI(int32_t ISITE, int32_t MAOFF, int32_t K, int32_t IFIRST, int32_t ILAST, int32_t IORIG,
            const MsexoutRecord& expanded, double C, FVec<double> X, int32_t LDX, FVec<double> A) {
    char name[8] = "MSFILI?";
    if (ISITE >= 0 && ISITE <= 9) name[6] = static_cast<char>('0' + ISITE);
    Trace trace(std::string_view(name, 7));
    // A new horizon: its limits are the model's until the simulation has written its own.
    HORIZON.reset();
    DatsetRecord& ds = DATSET;
    ds.ITYPE(0) = NSERF - 1;
    if (SIMSET.NSIM == 0) IDAYVAR = 0;
    if (RUNCTL.IDEFRUN == 0 && ITRIGGER(SW_KVP2SIP) != 0 && intermittent()) {
        say("*DISABLED SIMCAST DUE TO INTERMITTANT DEMAND MODEL");
        disable();
        ITRIGGER(SW_NOSIM) = 1;
    }
    if (file_exists("DAILYVAR.KVP")) IDAYVAR = 0;
    if (ds.NOB == 0) return;
    if (ds.IPERD != 7) IDAYVAR = 0;

    // Arguments that cannot describe a forecast of this data matrix are an internal failure,
    // found before anything is read or written.
    const FVec<const double> D = expanded.P0.view();
    const int32_t ND = expanded.L0;
    const FVec<const int32_t> NP = expanded.LS.view();
    const long xcols = LDX > 0 ? X.size() / LDX : 0;
    const long pcols = expanded.P.cols();
    if (K < 1 || K > xcols || K > pcols || K > NP.size() || K > MAXSER || IORIG < 0 || IORIG > A.size() ||
        ILAST > LDX || IORIG > ILAST || ND > D.size() || MAOFF < 0) {
        IER = ERR_INTERNAL;
        return;
    }
    const int32_t f = std::max(IFIRST, 1);
    // The residual places are cleared in place: a place never written is not faulted in.
    const long cleared = std::min<long>(A.size(), MAXNOB);
    if (cleared > 0) zero_in_place(A.data(), static_cast<std::size_t>(cleared) * sizeof(double));

    const PercentileRanks ranks = simulation_setup(K, NP);
    if (IER) return;

    const FMat<const double> PM(expanded.P.data(), expanded.P.rows(), pcols);
    const FMat<double> XM(X.data(), LDX, xcols);
    if (!recompute(MAOFF, K, f, ILAST, IORIG, D, std::max(ND, 0), PM, NP, C, XM, A, ranks)) return;

    if (SIMSET.simulated()) {
        close_simulation(ranks.lo, ranks.hi);
        if (IER) return;
    }
    if (MODE != 2 && MODE != 3 && (RUNCTL.DOITAFLAG == 1 || ds.SERNAM(1).str().starts_with("VEZEDI")))
        FILEDEL("WDD.OUT");
    MAKEBJ1A();
    write_partition_tables(K, f, IORIG, ILAST, C);
}

}  // namespace qbx
