#include "estimation/estimation_stage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "estimation/nonlinear_ls.h"
#include "estimation/power_search.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/series_deletion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t kMaxPass = 1001;  // the pass counter's stop value, and the tables' length
constexpr int32_t kCycleStop = 1001;
constexpr double kNoFit = 1e30;     // R-squared sentinel: the sample is too short for the model

FArray<int32_t, kMaxPass> signatures;  // structure signature of each pass (0: a deletion)
FArray<double, kMaxPass> rsquared;     // R-squared of each pass
FArray<int32_t, MAXSER> marks;         // 1: the input's first coefficient is not estimable
int32_t stage_calls = 0;

void report(OutList items) { uwrite(RPTPAGE.IREPU, "(200A)", items); }
void blank_line() { report({""}); }

// Position in IM_PAR of the first coefficient of factor f of slot k.
int32_t first_of_factor(int32_t f, int32_t k) {
    int32_t pos = 1;
    for (int32_t g = 1; g < f; ++g) pos += IMMODEL.IM_NPF(g, k);
    return pos;
}

int32_t factor_count(int32_t k) { return IMMODEL.IM_NF(1, k) + IMMODEL.IM_NF(2, k); }

int32_t coefficient_count(int32_t k) {
    int32_t c = 0;
    for (int32_t f = 1; f <= factor_count(k) && f <= MAXFAC; ++f) c += IMMODEL.IM_NPF(f, k);
    return c;
}

// True when every coefficient of input k is dependent on the parameters before it in the
// estimation's covariance step (standard error SE_NOT_ESTIMABLE).
bool inseparable(int32_t k) {
    const int32_t total = std::min(coefficient_count(k), MAXNP);
    bool dependent = total > 0;
    for (int32_t u = 1; u <= total && dependent; ++u) dependent = IMMODEL.IM_SE(u, k) >= SE_NOT_ESTIMABLE;
    return dependent;
}

// An input that the differencing makes a constant beside the model's constant: the two
// parameters cannot be told apart (the estimation leaves every coefficient of the input
// dependent). The last such input, or 0.
int32_t input_twin_of_the_constant() {
    if (IMMODEL.ICONST != 1) return 0;
    for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k)
        if (inseparable(k) && constant_after_differencing(k)) return k;
    return 0;
}

// Whether a coefficient b with standard error s (bounds for output data near 100 and an
// input near 1, carried by u to the coefficient's units) cannot be estimated: no standard
// error, the covariance step's stand-in for a coefficient without measurable effect (its
// floor), one beyond any use, or an estimate that is nothing beside its standard error. A
// small standard error beside a large estimate is no such sign: it is an input that explains
// the output closely (an almost exact relation), however large its t.
bool not_estimable(double b, double s, double u) {
    if (!(s > 0.0) || !std::isfinite(s)) return true;
    if (std::fabs(s - 1e-6 * u) <= 1e-9 * (1e-6 * u)) return true;
    return s > 1e10 * u || std::fabs(b / s) < 0.01;
}

// Input k's first coefficient cannot be estimated, but the weights of the input (its first
// numerator factor) hold another coefficient that can: the term goes, not the input (a
// denominator beside a strong weight, a weight at a lag before the input acts). Returns true
// when the term was dropped; the weight that comes first takes the first place's sign.
bool drop_first_term(int32_t k) {
    ImmodelRecord& m = IMMODEL;
    const int32_t nden = m.IM_NF(1, k);
    if (m.IM_NF(2, k) < 1 || nden < 0 || nden >= MAXFAC || m.IM_NPF(1, k) < 1) return false;
    const WeightSpan w = weight_span(k, DATSET.NSERIE, m);
    const double units = input_coefficient_units(k);
    bool other = false;
    for (int32_t u = std::max(w.first, 2); u <= w.last && u <= MAXNP; ++u)
        other = other || !not_estimable(m.IM_PAR(u, k), m.IM_SE(u, k), units);
    if (!other) return false;
    const bool whole_factor = m.IM_NPF(1, k) == 1;
    if (whole_factor && nden == 0) return false;  // the weight alone: nothing else of the factor stays
    const int32_t lag = m.IM_LAG(1, k);
    // The coefficient list closes up over the first place; a factor left empty (a denominator
    // of one coefficient) goes with it, the later factors moving up one place.
    const int32_t total = std::min(coefficient_count(k), MAXNP);
    for (int32_t u = 1; u < total; ++u) {
        m.IM_PAR(u, k) = m.IM_PAR(u + 1, k);
        m.IM_SE(u, k) = m.IM_SE(u + 1, k);
        m.IM_LAG(u, k) = m.IM_LAG(u + 1, k);
    }
    if (whole_factor) {
        const int32_t nf = std::min(factor_count(k), MAXFAC);
        for (int32_t f = 1; f < nf; ++f) m.IM_NPF(f, k) = m.IM_NPF(f + 1, k);
        m.IM_NPF(nf, k) = 0;
        m.IM_NF(1, k) -= 1;
    } else {
        m.IM_NPF(1, k) -= 1;
    }
    if (nden == 0) m.IM_PAR(1, k) = -m.IM_PAR(1, k);
    blank_line();
    const std::string text = " (X2>DROPPING THE NOT-ESTIMABLE TERM AT LAG " + std::to_string(lag) + " OF ";
    report({text, DATSET.SERNAM(k).str()});
    blank_line();
    return true;
}

// The structure signature of the current model with R-squared r: integer arithmetic wraps
// at 32 bits, the sum with the R-squared is truncated.
int32_t signature(double r) {
    const ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    uint32_t h = static_cast<uint32_t>(m.ICONST);
    for (int32_t j = 1; j <= ns; ++j) {
        const int32_t nfac = factor_count(j) < MAXFAC ? factor_count(j) : MAXFAC;
        h += static_cast<uint32_t>(nfac);
        for (int32_t f = 1; f <= nfac; ++f) {
            const uint32_t c = static_cast<uint32_t>(m.IM_NPF(f, j));
            const uint32_t w = h + c;
            h = f > m.IM_NF(1, j) ? w : static_cast<uint32_t>(f) * c * w;
        }
        const int32_t total = coefficient_count(j) < MAXNP ? coefficient_count(j) : MAXNP;
        for (int32_t u = 1; u <= total; ++u)
            h += static_cast<uint32_t>(j) *
                 (static_cast<uint32_t>(u) * static_cast<uint32_t>(m.IM_LAG(u, j)) + 1u);
    }
    const uint32_t whole = static_cast<uint32_t>(RUNCTL.ISSUF) + static_cast<uint32_t>(ns) * h;
    double sum = static_cast<double>(static_cast<int32_t>(whole)) + 1e5 * r + RUNCTL.INEC;
    if (!(sum < 2147483647.0)) sum = 2147483647.0;  // an R-squared sentinel or NaN
    if (sum < -2147483648.0) sum = -2147483648.0;
    return static_cast<int32_t>(sum);
}

// The revision cycle: the model of this pass (its signature and R-squared) was estimated
// before, within the last five passes, and another model came in between. The stages often
// estimate an unchanged model once more (an estimate after a stepdown that removed nothing);
// such repeats of the immediately preceding estimation are one estimation of the model,
// however many there are, and make no cycle: only a model that comes back after a different
// one does. A pass that deleted an input (signature 0) is never the same model.
bool model_came_back(int32_t pass) {
    const int32_t first = pass - 4 > 1 ? pass - 4 : 1;
    auto same = [&](int32_t p) {
        return signatures(p) != 0 && signatures(p) == signatures(pass) &&
               std::fabs(rsquared(p) - rsquared(pass)) <= 1e-4;
    };
    int32_t p = pass - 1;
    while (p >= first && same(p)) --p;  // the repeats of this model right before it
    for (; p >= first; --p)
        if (same(p)) return true;
    return false;
}

// The sum of the coefficients of the first numerator factor of input k.
double numerator_sum(int32_t k) {
    const int32_t f = IMMODEL.IM_NF(1, k) + 1;
    if (f > factor_count(k) || f > MAXFAC) return 0.0;
    const int32_t first = first_of_factor(f, k);
    double s = 0.0;
    for (int32_t u = first; u < first + IMMODEL.IM_NPF(f, k) && u <= MAXNP; ++u)
        s += IMMODEL.IM_PAR(u, k);
    return s;
}

// The sign rule of input k from a sign file: the first record whose columns 1.. hold the
// input's trimmed name decides. Returns the sign character (blank for none) and, for the
// file with values, V from columns 41-50. Each record compared is listed when list is set.
char sign_rule(std::string_view file, int32_t k, bool with_value, double& v) {
    const std::string name(DATSET.SERNAM(k).trim());
    const int32_t kept = IER;  // the open clears the error code; the stage keeps it
    int32_t iu = 0;
    FIOGTU(iu);
    if (iu < 1) return ' ';
    SESAME(iu, file);
    if (IER != 0) {
        IER = kept;
        return ' ';
    }
    IER = kept;
    char sign = ' ';
    std::string rec;
    while (io_read_record(iu, rec) == IO_OK) {
        if (with_value)
            report({name, " ", rec.substr(0, name.size())});
        if (rec.compare(0, name.size(), name) != 0 || rec.size() < name.size()) continue;
        sign = rec.size() >= 31 ? rec[30] : ' ';
        if (with_value) {
            double value = 0.0;
            const std::string field = rec.size() > 40 ? rec.substr(40, 10) : std::string();
            if (read_list_internal(field, {value}) != IO_OK || !std::isfinite(value))
                sign = ' ';  // no number: no rule
            v = value;
        }
        break;
    }
    FILECLOSE(iu, 0);
    IER = kept;
    return sign;
}

// The sign rules of the LOGICAL switches; true when an input was deleted.
bool sign_rules_delete(int32_t kind) {
    const int32_t ns = DATSET.NSERIE;
    if (ns <= 1) return false;
    struct Rule {
        int32_t sw;
        const char* file;
        bool with_value;
        const char* tag;
    };
    for (const Rule& r : {Rule{SW_LOGICAL, "LOGICAL.KVP", false, " (A3)DELETING "},
                          Rule{SW_LOGICAL1, "LOGICAL1.KVP", true, " (A4)DELETING "}}) {
        if (ITRIGGER(r.sw) != 1) continue;
        for (int32_t k = 1; k < DATSET.NSERIE; ++k) {
            double v = 0.0;
            const char sign = sign_rule(r.file, k, r.with_value, v);
            if (sign != '+' && sign != '-') continue;
            const double s = numerator_sum(k);
            // A plain rule wants the effect's sign; a rule with a value bounds the effect:
            // "+" from above, "-" from below.
            const bool wrong = r.with_value ? (sign == '+' ? s > v : s < v)
                                            : (sign == '+' ? s < 0.0 : s > 0.0);
            if (!wrong) continue;
            if (!r.with_value) blank_line();
            report({r.tag, DATSET.SERNAM(k).str(), " ILLOGICAL "});
            if (!r.with_value) blank_line();
            DEZ(k, DATSET.SERNAM.view(), kind);
            if (SERIESRUN.ESTPASS >= 1 && SERIESRUN.ESTPASS <= kMaxPass)
                signatures(SERIESRUN.ESTPASS) = 0;
            return true;
        }
    }
    return false;
}

// Drops the output's power and the search after the power search met values it cannot
// transform (IER 3).
void drop_power() {
    failure_handled(Boundary::Fallback);
    RUNCTL.NLAMB = 1;
    IMMODEL.IM_PWR(DATSET.NSERIE, 1) = 1.0;
}

// Input k after its own differencing, when that is one value throughout (to 1e-9 of the
// input's scale): the value.
std::optional<double> differenced_constant(int32_t k) {
    const int32_t nob = DATSET.NOB;
    std::vector<double> v(static_cast<std::size_t>(std::max(nob, 0)));
    for (int32_t t = 1; t <= nob; ++t) v[static_cast<std::size_t>(t - 1)] = DATVAL.X(t, k);
    for (int32_t j = 1; j <= std::clamp<int32_t>(IMMODEL.IM_ND(k), 0, MAXDIF); ++j) {
        const std::size_t d = static_cast<std::size_t>(std::max(IMMODEL.IM_DLAG(j, k), 1));
        if (d >= v.size()) return std::nullopt;
        for (std::size_t t = v.size() - 1; t >= d; --t) v[t] -= v[t - d];
        v.erase(v.begin(), v.begin() + static_cast<long>(d));
    }
    if (v.size() < 2) return std::nullopt;
    const double scale = history_scale(k, nob);
    for (const double x : v)
        if (std::fabs(x - v.front()) > 1e-9 * scale) return std::nullopt;
    return v.front();
}

}  // namespace

bool constant_after_differencing(int32_t k) { return differenced_constant(k).has_value(); }

double differenced_constant_start(double START) {
    // An input that the differencing makes a constant other than 0 (a differenced time trend;
    // not a series of zeros, nor one that the difference makes zeros) is the constant's twin.
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (const std::optional<double> c = differenced_constant(k);
            c && std::fabs(*c) > 1e-9 * history_scale(k, DATSET.NOB))
            return 0.0;
    return start_in_output_units(START);
}

void reset_estimation_stage() {
    clear_estimation_passes();
    keep_noise_factors_admissible(false);
    for (int32_t& m : marks) m = 0;
    stage_calls = 0;
}

void forget_pass_signature() {
    if (SERIESRUN.ESTPASS >= 1 && SERIESRUN.ESTPASS <= kMaxPass) signatures(SERIESRUN.ESTPASS) = 0;
}

void clear_estimation_passes() {
    for (int32_t& s : signatures) s = 0;
    for (double& r : rsquared) r = 0.0;
}

void BJES(int32_t IWT, int32_t& N, int32_t KIND, int32_t& IOUT) {
    int32_t np = RSQOUT.NPMOD;
    BJES(IWT, N, np, KIND, IOUT);
}

void BJES(int32_t IWT, int32_t& N, int32_t& NP, int32_t KIND, int32_t& IOUT) {
    Fit fit = RSQOUT.value();
    BJES(IWT, N, NP, KIND, IOUT, fit);
    RSQOUT.store(fit);
}

void BJES(int32_t IWT, int32_t& N, int32_t KIND, int32_t& IOUT, Fit& FIT) {
    int32_t np = FIT.NPMOD;
    BJES(IWT, N, np, KIND, IOUT, FIT);
}

void BJES(int32_t IWT, int32_t& N, int32_t& NP, int32_t KIND, int32_t& IOUT, Fit& FIT) {
    if (KIND == bjes_kind::SKIPPED || KIND == bjes_kind::SKIPPED_CHANGING) return;
    Trace trace("BJES", 5, 8, "(I4)", {KIND});
    for (int32_t& m : marks) m = 0;
    IOUT = 0;
    RunctlRecord& r = RUNCTL;
    SeriesRunRecord& run = SERIESRUN;

    // The intermittent-demand layout: a constant interval series leaves no constant to fit.
    if (KIND == bjes_kind::IDENTIFIED && interval_series_name(DATSET.SERNAM(1))) {
        bool constant = true;
        for (int32_t t = 2; t <= DATSET.NOB; ++t)
            if (std::fabs(DATVAL.X(t, 1) - DATVAL.X(1, 1)) > 1e-6) constant = false;
        if (DATSET.NOB < 2 || constant) IMMODEL.ICONST = 0;
    }
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (name_of_kind(DATSET.SERNAM(k).str(), KIND_TREND)) ITRIGGER(SW_NODIF) = 1;  // NODIF under a local trend

    // Banner.
    ++stage_calls;
    FChar<31> banner;
    banner = "MODEL STAGE:          EST      ";
    write_internal(banner.sub(13, 16), "(I4)", {KIND});
    write_internal(banner.sub(18, 22), "(I5)", {stage_calls});
    write_internal(banner.sub(27, 30), "(I4)", {run.ESTPASS});
    blank_line();
    report({banner.sub(1, 30)});
    blank_line();

    for (;;) {
        const int32_t ns = DATSET.NSERIE;
        const int32_t nob = DATSET.NOB;
        if (nob - IAAPTR - FIT.NPMOD < 0) {
            FIT.R = kNoFit;
            return;
        }
        if (ITRIGGER(SW_NOARIMA) == 1 && ITRIGGER(SW_POOL) != 1 && r.ITFID == 1) {
            // NOARIMA without pooling: the output keeps no noise model.
            IMMODEL.IM_NF(1, ns) = 0;
            IMMODEL.IM_NF(2, ns) = 0;
            IMMODEL.IM_ND(ns) = 0;
        }

        bool estimated = false;
        if (stop_file_present()) {
            IER = ERR_STOP;
        } else if (r.MAXIT > 0 || (r.IEST == 0 && takes_power(IMMODEL.IM_PWR(ns, 1)))) {
            // A power model that is not estimated (a stored model used as it stands) goes
            // through the estimation step whatever the iteration limit: that is where the
            // output is put into the model's power metric and its residuals are formed there;
            // without it the forecasts would filter the untransformed series through the
            // transformed model.
            failure_handled(Boundary::Start);
            NPAZ(FIT.NPMOD, KIND);
            NP = FIT.NPMOD;
            const int32_t np = FIT.NPMOD > 0 ? FIT.NPMOD : 1;
            if (!rwork_reserve(static_cast<int64_t>(RW_PERTURB) - 1 + static_cast<int64_t>(nob) * np)) {
                IER = ERR_MAXTNP;
                return;
            }
            auto area = [](int32_t first, long n) { return FVec<double>(&RWORK(first), n); };
            const long np2 = static_cast<long>(np) * np;
            BJEST(r.IEST, 1, r.PCTSS, r.PCTPAR, r.MAXIT, r.NLAMB, r.ALAMB.view(), N, NP,
                  {.B = area(RW_BETA, MAXTNP), .S = area(RW_SE, MAXTNP), .C = area(RW_COV, np2),
                   .A = area(RW_CORR, np2), .D = area(RW_SCALE, MAXTNP), .G = area(RW_GRAD, MAXTNP),
                   .H = area(RW_STEP, MAXTNP), .Z = area(RW_PERTURB, static_cast<long>(nob) * np)},
                  area(RW_BEST, MAXTNP), IWT, r.ITFID, FIT);
            estimated = true;
            // A stop met inside the estimation takes the road of a stop before it; any other
            // error leaves the model as the failed estimation found it, and the stage judges
            // no input by estimates it does not have.
            if (IER == ERR_STOP) estimated = false;
            if (IER != 0 && IER != ERR_BJEST && IER != ERR_STOP) return;
        }

        if (estimated) {
            if (ns == 1) {
                // Values above 1e-8 of the series' scale count (1e-6 for values near 100): the
                // bound is scaled to the series rather than fixed at 1e-6, so that a series in
                // small units is not taken for a series of zeros, for which detection and
                // estimation stop.
                const double zero = 1e-8 * history_scale(ns, nob);
                int32_t moving = 0;
                for (int32_t t = 1; t <= nob; ++t)
                    if (std::fabs(DATVAL.X(t, ns)) > zero) ++moving;
                if (moving <= FIT.NPMOD) {
                    r.IDSUF = 0;
                    r.IEST = 0;
                }
            }
            if (IER == ERR_BJEST) {
                drop_power();
                return;
            }

            // Inputs whose first coefficient is not estimable: bounds on its standard error
            // for output data near 100 and an input near 1, carried to the series' units
            // when the coefficient is a weight (a denominator's has no units).
            auto first_units = [](int32_t k) {
                return IMMODEL.IM_NF(1, k) == 0 ? input_coefficient_units(k) : 1.0;
            };
            for (int32_t k = 1; k < ns; ++k) {
                const double b = IMMODEL.IM_PAR(1, k);
                const double s = IMMODEL.IM_SE(1, k);
                const double u = first_units(k);
                marks(k) = not_estimable(b, s, u);
            }
            marks(ns) = 1;

            ++run.ESTPASS;
            if (run.ESTPASS > run.ESTPLIM) return;

            // An input that the differencing makes a constant (a time trend under a first
            // difference) cannot be told apart from the model's constant: the constant goes,
            // so that one of the two stays and the parameters count once (the input's
            // coefficient, near its value, takes the constant's part), and the model is
            // estimated again.
            if (const int32_t k = input_twin_of_the_constant(); k != 0) {
                if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
                    uwrite(UNITS.LOGU, "(A,A)", {" CONSTANT DROPPED: AFTER ITS DIFFERENCING A CONSTANT IS INPUT ",
                                                 DATSET.SERNAM(k).trim()});
                IMMODEL.ICONST = 0;
                IMMODEL.CONVAL = 0.0;
                continue;
            }

            if (KIND == bjes_kind::IDENTIFIED && r.INEC != 0) {
                bool deleted = false;
                for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) {
                    // Every input's first coefficient still at one start value, each read in
                    // its own units (the starts are set in them).
                    for (int32_t j = 1; j < DATSET.NSERIE; ++j)
                        if (std::fabs(IMMODEL.IM_PAR(1, j) / first_units(j) - IMMODEL.IM_PAR(1, k) / first_units(k)) > 1e-6)
                            marks(k) = 0;
                    if (marks(k) != 1) continue;
                    if (drop_first_term(k)) {
                        deleted = true;
                        continue;
                    }
                    blank_line();
                    report({" (X2>DELETING ", DATSET.SERNAM(k).str(), "   NOT-ESTIMABLE"});
                    blank_line();
                    const int32_t before = DATSET.NSERIE;
                    DEL(k, DATSET.SERNAM.view(), KIND);
                    if (DATSET.NSERIE < before) deleted = true;  // a refusal deletes nothing
                }
                if (deleted) continue;
            }
        }

        // Cycle guard.
        const double rsq = FIT.R;
        const int32_t sig = signature(rsq);
        const int32_t pass = run.ESTPASS;
        if (pass >= 1 && pass <= kMaxPass) {
            signatures(pass) = sig;
            rsquared(pass) = rsq;
            if (pass >= 5 && IWT == 0 && model_came_back(pass)) {
                run.ESTPASS = kCycleStop;
                return;
            }
        }

        if (IER == ERR_BJEST) {
            drop_power();
            return;
        }
        if (r.DOITAFLAG == 1) return;
        if (sign_rules_delete(KIND)) continue;
        return;
    }
}

}  // namespace qbx
