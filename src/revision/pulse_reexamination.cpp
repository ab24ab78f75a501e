// The pulse re-examination. The stage driver hands over the absolute standardised residuals
// (DATVAL.YWORK) and the marks of the observations that may get a pulse (PULSEMARK). The
// routine sorts the sizes, may turn a seasonal pulse of a short series into a pulse, and then
// adds pulses from the largest marked residual down, estimating after each addition, until
// the cap, the room for parameters or series, a perfect fit or an exploding estimate stops it.
// It finishes with the necessity stepdown on the enlarged model and a closing estimation.
#include "revision/pulse_reexamination.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "detection/detection.h"
#include "detection/last_observation_alone.h"
#include "estimation/estimation_stage.h"
#include "estimation/model_printing.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/series_deletion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "report/model_section.h"
#include "revision/necessity_stepdown.h"
#include "revision/structure_deletion.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double SCREEN_SIZE = 1.8;          // sizes the screening looks at
// A pulse's effect (its first numerator factor) is a change of the output: these bounds are
// those for output data near 100, carried to the output's units for those coefficients.
constexpr double NOT_ESTIMATED = 1e-6;       // a value or standard error at or below it
constexpr double EXPLODED_SE = 1e9;
constexpr double EXPLODED_VALUE = 1e31;
constexpr int32_t FIRST_SITE = 450;          // call sites 450 + k: the estimation after pulse k
constexpr int32_t CLOSING_SITE = 77;
constexpr int32_t PRINT_ADDED = 464;         // model printer site after each pulse
constexpr int32_t PRINT_STEPPED = 465;       // after the extra stepdown
constexpr int32_t STEP_FIRST = 41;           // stepdown and deletion call sites
constexpr int32_t STEP_EXTRA = 42;
constexpr int32_t DEL_EXPLODED = 44;
constexpr double STEP_CRIT = 1.0;            // critical |t| value of the stepdowns
// The finishing cycles go round again only while the extra stepdown keeps changing the
// parameter count; every round removes something, so this bound is never the reason to stop
// for a model of the engine's size.
constexpr int32_t MAX_CYCLES = MAXTNP;
constexpr std::string_view SCRATCH = "TEST.ZZZ";

// The sort order of the sizes (also IDX): IDX(j) is the observation of the j-th smallest.
FArray<int32_t, MAXNOB> IDX;

bool begins(int32_t k, std::string_view prefix) {
    return DATSET.SERNAM(k).str().substr(0, prefix.size()) == prefix;
}

// The observation of intervention input K (name columns 4-8), 0 when they hold no number.
int32_t period_of(int32_t k) {
    int32_t t = 0;
    if (read_internal(DATSET.SERNAM(k).str().substr(3, 5), "(I5)", {t}) != IO_OK) return 0;
    return t;
}

bool pulse_at(int32_t t) {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (name_of_kind(DATSET.SERNAM(k), KIND_PULSE) && period_of(k) == t) return true;
    return false;
}

int32_t interventions() {
    int32_t c = 0;
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (intervention_name(DATSET.SERNAM(k))) ++c;
    return c;
}

// The largest lag among the inputs: for each input the lag of its last first-factor
// coefficient, or of its last coefficient of the first two factors when it has a denominator.
int32_t largest_input_lag() {
    const ImmodelRecord& m = IMMODEL;
    int32_t lag = 0;
    for (int32_t k = 1; k < DATSET.NSERIE; ++k) {
        const int32_t last = m.IM_NF(1, k) > 0 ? m.IM_NPF(1, k) + m.IM_NPF(2, k) : m.IM_NPF(1, k);
        if (last < 1 || last > MAXNP) continue;
        lag = std::max(lag, m.IM_LAG(last, k));
    }
    return lag;
}

// Coefficients of slot K over its factors.
int32_t coefficients(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    const int32_t nf = std::clamp(m.IM_NF(1, k) + m.IM_NF(2, k), 0, MAXFAC);
    int32_t n = 0;
    for (int32_t f = 1; f <= nf; ++f) n += m.IM_NPF(f, k);
    return n;
}

// The factor of slot K that holds coefficient position I (0 when none does).
int32_t factor_of(int32_t k, int32_t i) {
    const ImmodelRecord& m = IMMODEL;
    const int32_t nf = std::clamp(m.IM_NF(1, k) + m.IM_NF(2, k), 0, MAXFAC);
    int32_t last = 0;
    for (int32_t f = 1; f <= nf; ++f) {
        last += m.IM_NPF(f, k);
        if (i <= last) return f;
    }
    return 0;
}

// A short series (at most three seasons): the first seasonal pulse one season before
// observation T whose effect is at most the residual there becomes a pulse at T. COUNT is the
// number of intervention inputs passed, the converted one included. True when one was turned.
bool seasonal_to_pulse(int32_t t, int32_t& count) {
    DatsetRecord& d = DATSET;
    DatvalRecord& x = DATVAL;
    const int32_t s = d.IPERD;
    count = 0;
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        if (!intervention_name(DATSET.SERNAM(k))) continue;
        ++count;
        if (!name_of_kind(DATSET.SERNAM(k), KIND_SEASONAL)) continue;
        const int32_t v = period_of(k);
        if (!(IMMODEL.IM_PAR(1, k) <= YW(t) && MOD(t, s) == MOD(v, s) && t - v == s)) continue;
        // Named as every pulse input is, so that its readers find the observation and kind.
        FChar<22>& name = d.SERNAM(k);
        intervention_input_name(name, *kind_by_number(KIND_PULSE), t, d.SERNAM(d.NSERIE));
        SERNAM2(k) = name;
        const int32_t nob = d.NOB;
        double* raw = &x.XRAW(1) + static_cast<std::ptrdiff_t>(k - 1) * nob;
        for (int32_t r = 1; r <= nob; ++r) {
            raw[r - 1] = r == t ? 1.0 : 0.0;
            x.X(r, k) = raw[r - 1];
        }
        for (int32_t r = nob + 1; r <= std::min(nob + d.NF, MAXROW); ++r) x.X(r, k) = 0.0;
        return true;
    }
    return false;
}

// Short monthly series: a fixed month effect of the month T falls in (T - 12 = its month) is
// removed and the pulse goes one year earlier. True when T moved.
bool fixed_month_moved(int32_t& t) {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k) {
        if (!begins(k, "FIXED_EFF_N1_")) continue;
        int32_t month = 0;
        if (read_internal(DATSET.SERNAM(k).str().substr(13, 3), "(I3)", {month}) != IO_OK) continue;
        if (12 + month != t) continue;
        const int32_t ns = DATSET.NSERIE;
        DEL(k, DATSET.SERNAM.view(), STEP_FIRST);
        if (IER != 0 || DATSET.NSERIE == ns) return false;
        t -= 12;
        return true;
    }
    return false;
}

// The output's first F coefficients (F its number of factors), saved before the first pulse
// is added and read back before the closing estimations.
bool save_output_start(int32_t& f) {
    const int32_t ns = DATSET.NSERIE;
    f = std::clamp(IMMODEL.IM_NF(1, ns) + IMMODEL.IM_NF(2, ns), 0, MAXFAC);
    if (f == 0) return false;
    const int32_t kept = IER;
    int32_t iu = 0;
    if (!open_pooled(iu, SCRATCH)) {
        IER = kept;
        uwrite(UNITS.LOGU, "(A)", {" TEST.ZZZ CANNOT BE WRITTEN: NO START VALUES KEPT"});
        return false;
    }
    for (int32_t i = 1; i <= f; ++i) uwrite_list(iu, {IMMODEL.IM_PAR(i, ns)});
    FILECLOSE(iu, 0);
    return true;
}

void restore_output_start(int32_t f) {
    const int32_t kept = IER;
    int32_t iu = 0;
    if (!open_pooled(iu, SCRATCH)) {
        IER = kept;
        return;
    }
    double v[MAXFAC] = {};
    bool whole = true;
    for (int32_t i = 1; i <= f && whole; ++i) whole = uread_list(iu, {v[i - 1]}) == IO_OK && std::isfinite(v[i - 1]);
    FILECLOSE(iu, 0);
    IER = kept;
    if (!whole) return;
    const int32_t ns = DATSET.NSERIE;
    for (int32_t i = 1; i <= f; ++i) IMMODEL.IM_PAR(i, ns) = v[i - 1];
}

bool estimate(int32_t site) {
    SeriesRunRecord& s = SERIESRUN;
    s.ESTCALL = site;
    BJES(TSAYRES.GLSFLAG, s.NRES, site, s.IAGAIN);
    return IER == 0;
}

// One stepdown at call site SITE; true when it changed the model.
bool stepdown(int32_t site) {
    double tcon = 0.0;
    int32_t mscall = 0;
    int32_t iret = 0;
    BJDCN(RUNCTL.INEC, RUNCTL.IPRTA, STEP_CRIT, 0, iret, DATSET.SERNAM.view(), tcon, mscall, site);
    return iret == 2;
}

// Where the additions end.
enum class Next { Stepdown, ReadBack, Extra };

}  // namespace

bool check_pulse_estimates(int32_t& IFLAG) {
    ImmodelRecord& m = IMMODEL;
    const double units = output_units_ratio();
    for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) {
        if (!name_of_kind(DATSET.SERNAM(k), KIND_PULSE)) continue;
        IFLAG = 0;
        // A removal closes the gap: the coefficient that moves into place i is looked at next,
        // and the count shrinks with it.
        for (int32_t i = 1; i <= coefficients(k);) {
            const double par = m.IM_PAR(i, k), se = m.IM_SE(i, k);
            const double u = factor_of(k, i) == m.IM_NF(1, k) + 1 ? units : 1.0;
            if (std::fabs(par) > NOT_ESTIMATED * u && std::fabs(se) > NOT_ESTIMATED * u)
                IFLAG = se > EXPLODED_SE * u || std::fabs(par) > EXPLODED_VALUE * u ? 1 : 0;
            if (IFLAG != 1) {
                ++i;
                continue;
            }
            const int32_t first_numerator = m.IM_NF(1, k) + 1;
            if (first_numerator <= MAXFAC && m.IM_NPF(first_numerator, k) == 1) {
                uwrite(RPTPAGE.IREPU, "(2A)", {" DELETING ", DATSET.SERNAM(k).str()});
                DEL(k, DATSET.SERNAM.view(), DEL_EXPLODED);
                IFLAG = 0;
                return true;
            }
            const int32_t before = coefficients(k);
            MSDELM(msdelm_kind::COEFFICIENT, factor_of(k, i), i, m.IM_NF.col(k), STEP_FIRST, m.IM_SE.col(k),
                   m.IM_NPF.col(k), m.IM_LAG.col(k), m.IM_PAR.col(k), k, m.ICONST);
            if (coefficients(k) == before) ++i;  // refused: nothing moved into place i
        }
    }
    return false;
}

void BJMAIN5(int32_t KIND, int32_t& IFLAG) {
    Trace trace("BJMAIN5", 8, 8, "(I1)", {KIND});
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    DatvalRecord& x = DATVAL;

    if (interval_series_name(d.SERNAM(1)) || r.IPULSE == 0 || RSQOUT.R > single(0.9999f)) return;
    CNTPAR();
    if (MAXTNP - RSQOUT.NPMOD <= 10 || DETECT.NOBR <= 10) r.IPULSE = 0;

    // The run's estimation settings, and its number of power-transform values, on every way
    // out but a user stop; the power transform is held while pulses are added. A model the
    // routine changed has its estimations counted afresh, as after detection: the routine
    // re-estimates the model it has just estimated (after the last pulse, and before and after
    // the stepdown), which the estimation stage would otherwise take for a recurring model,
    // and the spent count would keep the stage from revising the new model.
    struct Settings {
        RunctlRecord& r;
        int32_t maxit, nlamb;
        double pctss, pctpar;
        int32_t np, ns;
        bool armed = true;
        void lambdas() { r.NLAMB = nlamb; }
        ~Settings() {
            CNTPAR();
            if (RSQOUT.NPMOD != np || DATSET.NSERIE != ns) {
                SERIESRUN.ESTPASS = 1;
                clear_estimation_passes();
            }
            if (!armed) return;
            r.MAXIT = maxit;
            r.PCTSS = pctss;
            r.PCTPAR = pctpar;
            r.NLAMB = nlamb;
        }
    } settings{r, r.MAXIT, r.NLAMB, r.PCTSS, r.PCTPAR, RSQOUT.NPMOD, d.NSERIE};

    const int32_t c = interventions();
    if (EVCAP - c < 1) return;
    uwrite(RPTPAGE.IREPU, "(A/)",
           {KIND == bjmain5_kind::REVISION
                ? " WE WILL RE-EXAMINE THE NEED TO AUGMENT THE MODEL WITH PULSE INTERVENTIONS(A)."
                : " WE WILL RE-EXAMINE THE NEED TO AUGMENT THE MODEL WITH PULSE INTERVENTIONS(B)."});
    const int32_t nob = std::clamp(d.NOB, 0, MAXNOB);
    const int32_t L = nob - SERIESRUN.NRES + largest_input_lag();
    const int32_t lowest = std::max(L + 1, 1);
    SORTIX(x.YWORK.view(), IDX.view(), nob);

    // Screening of the large residuals: a short series may carry a seasonal pulse that is
    // really a pulse one season later.
    int32_t passed = 0;
    if (L < nob && d.NSERIE > 1) {
        for (int32_t j = nob; j >= lowest && x.YWORK(j) > SCREEN_SIZE; --j) {
            const int32_t t = IDX(j);
            if (t == nob || pulse_at(t)) continue;
            passed = 0;
            if (d.IPERD != 1 && d.IPERD > 0 && nob / d.IPERD <= 3 && seasonal_to_pulse(t, passed)) {
                IDX(j) = 0;
                x.YWORK(j) = 0.0;
            }
        }
    }

    int32_t saved = 0;
    const bool written = save_output_start(saved);

    // The additions, from the largest size down.
    int32_t site = FIRST_SITE;
    Next next = Next::Stepdown;
    if (L < nob) {
        r.NLAMB = 1;
        const int32_t room = r.MAXOUT - c;
        const int32_t n = EVCAP - c;
        const int32_t q = r.MAXOUT + d.ISERNO(0) - d.NSERIE + 2;
        int32_t count = passed;
        int32_t k = 0;
        // A large last residual is left to the noise model, whatever the differencing: a
        // pulse at the last observation would say that the last value was a one-off, which no
        // later observation can yet confirm (under two regular differences it would also leave
        // the forecasts the slope of the observations before it). The search takes none there,
        // and neither does this re-examination, nor a pulse that would make the inputs act on
        // the last observation alone (at n - S beside a seasonal pulse from n - S, which then
        // keeps only its effect at n).
        for (int32_t j = nob; j >= lowest; --j) {
            int32_t t = IDX(j);
            if (t == nob) continue;
            if (!(d.NSERIE - d.ISERNO(0) < r.MAXOUT && count < q && t >= 1 && t <= nob && PULSEMARK(t) != 0))
                continue;
            if (inputs_act_on_last_observation_alone({{KIND_PULSE, t}})) continue;
            CNTPAR();
            if (nob - RSQOUT.NPMOD <= 5 || MAXSER - d.NSERIE <= 1) {
                next = Next::Extra;
                break;
            }
            if (k >= n || d.NSERIE >= MAXSER) continue;
            if (nob <= 24 && d.IPERD == 12) {
                fixed_month_moved(t);
                if (IER != 0) return;
            }
            ++k;
            BDDDE(bddde_site::PULSE_REEXAMINATION, x.YWORK.view(), d.SERNAM.view(), t, YW(t));
            if (IER != 0) return;
            // One pulse per observation: a pulse moved a year earlier cannot meet another there.
            PULSEMARK(t) = 0;
            IDX(j) = 0;
            if (k > room) continue;
            if (MAXTNP - RSQOUT.NPMOD <= 20 && nob > 100) {
                next = Next::Stepdown;
                break;
            }
            ++count;
            site = FIRST_SITE + k;
            if (!estimate(site)) return;
            print_model_section(prm_kode::ESTIMATED, d.NSERIE, IMMODEL, PRINT_ADDED);
            if (RSQOUT.R > EXACT_FIT_R2) {
                next = Next::ReadBack;
                break;
            }
            if (stop_file_present()) {
                IER = ERR_STOP;
                settings.armed = false;
                return;
            }
            if (check_pulse_estimates(IFLAG)) {
                next = Next::ReadBack;
                break;
            }
        }
        settings.lambdas();
    }

    // The finishing cycles.
    for (int32_t cycle = 1; cycle <= MAX_CYCLES; ++cycle) {
        if (next == Next::Stepdown) {
            CNTPAR();
            if (!estimate(++site)) return;
            const bool changed = stepdown(STEP_FIRST);
            if (IER != 0) return;
            if (!changed) return;
            if (!estimate(++site)) return;
            CNTPAR();
            next = Next::ReadBack;
        }
        if (next == Next::ReadBack) {
            if (written) restore_output_start(saved);
            if (!estimate(site)) return;
            next = Next::Extra;
        }
        if (IFLAG != 1) break;
        CNTPAR();
        const int32_t p0 = RSQOUT.NPMOD;
        stepdown(STEP_EXTRA);
        if (IER != 0) return;
        if (!estimate(++site)) return;
        print_model_section(prm_kode::ESTIMATED, d.NSERIE, IMMODEL, PRINT_STEPPED);
        CNTPAR();
        if (RSQOUT.NPMOD == p0) break;
        next = Next::Stepdown;
    }
    estimate(CLOSING_SITE);
}

}  // namespace qbx
