#include "estimation/power_search.h"

#include <cmath>
#include <optional>
#include <vector>

#include "estimation/model_printing.h"
#include "estimation/nonlinear_ls.h"
#include "estimation/residuals.h"
#include "foundation/admissibility.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/model_filter.h"
#include "foundation/notes.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/model_section.h"
#include "report/model_statistics.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double kMeanTooLarge = 600.0;  // no power search above this mean of the output
constexpr double kLogMeanLimit = 6000.0;
constexpr double kStartBest = 1e100;
constexpr int32_t kChosenPowerAdmissibilitySite = 81;  // the admissibility check's call site: the chosen power

// NLAMB back at its entry value whatever road the search leaves by.
class CountRestore {
public:
    explicit CountRestore(int32_t& count) : count_(count), entry_(count) {}
    ~CountRestore() { count_ = entry_; }
    CountRestore(const CountRestore&) = delete;
    CountRestore& operator=(const CountRestore&) = delete;

private:
    int32_t& count_;
    int32_t entry_;
};

// The 5 % point of the chi-square distribution of one degree of freedom.
constexpr double kOnePowerChiSquare = 3.841458820694124;

// Whether the output stands in levels beside a random-walk input (a stochastic input whose own
// model is differenced, in the model, the output undifferenced). There the output spans the
// walk's wandering level, and a power bends the relation over that whole range: a chance
// curvature, one degree of freedom's worth, takes about 1/n of the sum of squares (1.5 % at 70
// values), above the search's 1 % margin, and an annual series of 70 values on a walk input
// took a logarithm at 2.7 % less.
bool levels_beside_walk_input() {
    const ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    if (m.IM_ND(ns) != 0) return false;
    for (int32_t j = 1; j < ns; ++j)
        if ((DATSET.ITYPE(j) == 0 || DATSET.ITYPE(j) == 2) && IPMODEL.IP_ND(j) >= 1 &&
            m.IM_NF(1, j) + m.IM_NF(2, j) > 0)
            return true;
    return false;
}

// Whether a power's sum of squares (normalised to the untransformed series' metric) beats the
// untransformed one by more than chance: beside a walk input in levels, the likelihood ratio of
// the power against none, n ln(rival / sos), must pass its 5 % point as well as the margin.
bool power_beats_chance(double sos, double rival_sos, int32_t n, bool walk_levels) {
    if (!walk_levels || sos <= 0.0 || rival_sos <= 0.0 || n <= 0) return true;
    return static_cast<double>(n) * std::log(rival_sos / sos) > kOnePowerChiSquare;
}

void report(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void blank_line() { report(""); }

// The raw history of series k: block k of XRAW, NOB values.
FVec<double> raw_series(int32_t k) {
    const int32_t nob = DATSET.NOB;
    return FVec<double>(&DATVAL.XRAW(static_cast<long>(k - 1) * nob + 1), nob);
}

FVec<double> column(int32_t k) { return FVec<double>(&DATVAL.X(1, k), DATSET.NOB); }

void restore_column(int32_t k) {
    const FVec<double> raw = raw_series(k);
    const FVec<double> x = column(k);
    for (int32_t t = 1; t <= DATSET.NOB; ++t) x(t) = raw(t);
}

// Sum of squares of YW(first..NOB) about 0 and that sum over n (SUMSQ's rules and codes).
void residual_sum(int32_t first, int32_t n, double& ss, double& var) {
    const int32_t nob = DATSET.NOB;
    const int32_t count = nob - first + 1;
    FVec<const double> tail;
    if (count > 0) tail = FVec<const double>(&YW(first), count);
    double xm = 0.0;
    ss = 0.0;
    SUMSQ(tail, 0, count > 0 ? count : 0, n, xm, ss, var);
}

void debug_line(std::string_view fmt, OutList items) {
    if (IDEBUG == 1) uwrite(RPTPAGE.IREPU, fmt, items);
}

// The residuals of the current model into YW, the first one that counts into IAAPTR and the
// parameter count into the model's fit FIT; a residual count of 0 is taken as NOB.
void residuals(int32_t mode, FVec<double> B, FVec<double> S, int32_t& N, int32_t& NP, Fit& FIT) {
    const int32_t ns = DATSET.NSERIE;
    EFFIT(mode, B, S, ns, YW.view(), N, NP);
    if (IER != 0) return;
    IAAPTR = DATSET.NOB - N + 1;
    NPAZ(FIT.NPMOD, npaz_site::POWER_SEARCH);
    if (N == 0) N = DATSET.NOB;
}

// Transforms the output column with power lambda; false when the transform refuses the
// series (the column is then left raw).
bool transform_output(double lambda) {
    const int32_t ns = DATSET.NSERIE;
    int32_t dir = 1;
    PWRTRN(column(ns), DATSET.NOB, lambda, IMMODEL.IM_PWR(ns, 2), dir);
    return dir != -1;
}

// Scales the transformed output column by the geometric mean of the raw output, so that the
// sums of squares of different powers compare; also the constant. False with IER 3 when the
// mean of the logarithms is beyond use.
bool normalise(double lambda, double c0) {
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = DATSET.NOB;
    const FVec<double> raw = raw_series(ns);
    double mlog = 0.0;
    for (int32_t t = 1; t <= nob; ++t) mlog += std::log(raw(t));
    mlog /= nob;
    if (mlog > kLogMeanLimit) {
        IER = ERR_BJEST;
        return false;
    }
    const double g = std::exp(mlog);
    const FVec<double> x = column(ns);
    if (is_log_power(lambda)) {
        for (int32_t t = 1; t <= nob; ++t) x(t) = g * x(t);
        if (IMMODEL.ICONST == 1) IMMODEL.CONVAL = g * std::fabs(c0);
    } else {
        const double scale = lambda * std::pow(g, lambda - 1.0);
        for (int32_t t = 1; t <= nob; ++t) x(t) = (x(t) - 1.0) / scale;
        IMMODEL.CONVAL = std::fabs(c0) / scale;
    }
    return true;
}

// How the column of a search trial, normalised to compare with the untransformed series,
// stands to the column the final estimation fits: final = SCALE * trial + SHIFT. The
// logarithm was multiplied by the geometric mean g; another power became (y**p - 1) / SCALE.
struct Normalisation {
    double scale = 1.0;
    double shift = 0.0;
};

Normalisation normalisation_of(double lambda) {
    const FVec<double> raw = raw_series(DATSET.NSERIE);
    double mlog = 0.0;
    for (int32_t t = 1; t <= DATSET.NOB; ++t) mlog += std::log(raw(t));
    const double g = std::exp(mlog / DATSET.NOB);
    if (is_log_power(lambda)) return {1.0 / g, 0.0};
    return {lambda * std::pow(g, lambda - 1.0), 1.0};
}

// The estimates of a normalised trial (vector B, in the trial's metric) written into the model
// in the metric of the transformed column itself, where the final estimation starts: the
// weights of every input (its first numerator factor, which carries the input's gain) and the
// constant take the scale, the constant the shift as the model's output side sees it (the
// expanded output polynomial at 1: no shift survives a difference). The noise model and the
// denominators have no units. Started from the trial's own values instead, the final
// estimation would fit a column g times smaller (the logarithm) with weights g times too
// large, and may end far from the fit that won the trial.
void carry_trial_estimates(FVec<double> B, FVec<double> S, const Normalisation& to) {
    const int32_t ns = DATSET.NSERIE;
    int32_t n = 0, np = 0;
    EFFIT(EXPAND_VECTOR_TO_MODEL, B, S, ns, YW.view(), n, np);
    if (IER != 0) return;
    ImmodelRecord& m = IMMODEL;
    for (int32_t k = 1; k < ns && k <= MAXSLOT; ++k) {
        const int32_t f = m.IM_NF(1, k) + 1;
        if (m.IM_NF(2, k) < 1 || f > MAXFAC) continue;
        int32_t first = 1;
        for (int32_t h = 1; h < f; ++h) first += m.IM_NPF(h, k);
        for (int32_t u = first; u < first + m.IM_NPF(f, k) && u <= MAXNP; ++u) m.IM_PAR(u, k) *= to.scale;
    }
    if (m.ICONST == 1) {
        double at_one = 0.0;
        for (int32_t i = 1; i <= MSEXOUT.L0 && i <= MAXTERM; ++i) at_one += MSEXOUT.P0(i);
        m.CONVAL = to.scale * m.CONVAL + to.shift * at_one;
    }
}

bool search_off(int32_t count) {
    const int32_t ns = DATSET.NSERIE;
    if (count == 1 && takes_power(IMMODEL.IM_PWR(ns, 1))) return true;
    if (RUNCTL.IDSUF == 1 && SERIESRUN.DRVPASS == 0) return true;
    if (RUNCTL.DOITAFLAG == 1 || RUNCTL.IDEFRUN == 1) return true;
    if (ITRIGGER(SW_PALUNEK) == 1) return true;
    return RUNCTL.INTERM == 1;
}

void choice_report(double power) {
    FChar<88> line;
    line.blank();
    line.sub(20, 88) = "THE OPTIMAL TRANSFORM TO DECOUPLE THE FIRST AND";
    report(line.str());
    line.blank();
    line.sub(20, 88) = "SECOND MOMENT (POWER TRANSFORM/BOX-COX TEST) IS =      ";
    write_internal(line.sub(75, 80), "(F6.2)", {power});
    report(line.str());
    blank_line();
    for (const char* text : {"     1.0  =  NO TRANSFORM", "      .5  =  SQUARE ROOT",
                             "      .0  =  LOGARITHMS ", "    - .5  =  RECIPROCAL SQUARE ROOT ",
                             "    -1.0  =  RECIPROCAL "}) {
        line.blank();
        line.sub(28, 88) = text;
        report(line.str());
    }
    blank_line();
}

}  // namespace

void BJEST(int32_t& IEST, int32_t IFINAL, double& TOL1, double& TOL2, int32_t& MAXIT, int32_t& NLAMB,
           FVec<double> ALAMB, int32_t& N, int32_t& NP, const EstimationArrays& work, FVec<double> BEST, int32_t IWT,
           int32_t& ITFID) {
    Fit fit = RSQOUT.value();
    BJEST(IEST, IFINAL, TOL1, TOL2, MAXIT, NLAMB, ALAMB, N, NP, work, BEST, IWT, ITFID, fit);
    RSQOUT.store(fit);
}

void BJEST(int32_t& IEST, int32_t IFINAL, double& TOL1, double& TOL2, int32_t& MAXIT, int32_t& NLAMB,
           FVec<double> ALAMB, int32_t& N, int32_t& NP, const EstimationArrays& work, FVec<double> BEST, int32_t IWT,
           int32_t& ITFID, Fit& FIT) {
    Trace trace("BJEST");
    const FVec<double> B = work.B, S = work.S;
    CountRestore restore(NLAMB);
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = DATSET.NOB;
    double& power = IMMODEL.IM_PWR(ns, 1);

    // Set-up: which search, on which values.
    int32_t exists = 0;
    FILEXIST("MAXCOMBO.KVP", exists);
    if (exists == 1) SIMSET.set_limits(LimitMethod::psi_weights);
    if (search_off(NLAMB)) NLAMB = 0;
    debug_line("(A,2I6)", {" IN BJEST", RUNCTL.DOITAFLAG, NLAMB});
    if (NLAMB > 0) {
        double mean = 0.0;
        XMEAN(FVec<const double>(&DATVAL.X(1, ns), nob), nob, mean);
        if (mean > kMeanTooLarge) {
            blank_line();
            report(" THE VALUES ARE TOO LARGE TO TEST FOR A POWER TRANSFORM. PLEASE SCALE YOUR DATA.");
            blank_line();
            NLAMB = 0;
        }
    }
    for (int32_t k = 1; k <= ns; ++k) restore_column(k);
    if (IEST == 0) {
        // A model that is not estimated (a stored model used as it stands) leaves what an
        // estimated one leaves for the stages after it: the output column in the model's
        // metric and the model's residuals there, from which the forecasts take their error
        // variance. Its power cannot be dropped as the estimation drops one the series cannot
        // take (its coefficients belong to the transformed series): such a series ends the
        // call.
        if (takes_power(power) && !transform_output(power)) {
            IER = ERR_POWER_DATA;
            return;
        }
        residuals(2, B, S, N, NP, FIT);
        return;
    }
    if (NLAMB <= 1 && IFINAL == 0) return;
    if (!(NLAMB <= 1 && !takes_power(power))) {
        const FVec<double> raw = raw_series(ns);
        for (int32_t t = 1; t <= nob; ++t) {
            if (raw(t) <= 0.0) {
                PRTNOTE(1, 3, 1);
                power = 1.0;
                NLAMB = 0;
                break;
            }
        }
    }

    int32_t effit_mode = 2;
    int32_t kind = NLAMB > 0 ? NLS_ESTIMATES_ONLY : NLS_FINAL_DERIVATIVES;  // while searching, in full
    const double c0 = IMMODEL.CONVAL;
    const int32_t count = NLAMB;
    const int32_t trials = count > 0 ? count : 1;
    int32_t best_trial = 0;
    double best = kStartBest;
    double assq = 0.0;
    bool sum_failed = false;
    bool header_printed = false;
    bool weighted_residuals = false;  // YW holds w e, the residuals of the weighted estimation
    // The untransformed trial, the rival every other power must beat: its sum of squares and
    // estimates. The final estimation of another power starts from that power's trial carried
    // to the transformed column's own metric (carry); when it does not end below the rival
    // by the search's own margin, the power explains less than the untransformed series did
    // and the rival is estimated in its place (once).
    int32_t rival_trial = 0;
    double rival_sos = 0.0;
    std::vector<double> rival;
    bool carry = false;
    bool fell_back = false;
    const bool walk_levels = levels_beside_walk_input();

    // One pass per trial power, then the full estimation of the chosen one.
    for (int32_t loop = 1;; ++loop) {
        const bool final_pass = kind == NLS_FINAL_DERIVATIVES;
        double lambda = power;
        if (!final_pass || count > 0) {
            if (final_pass)
                lambda = best_trial > 0 ? ALAMB(best_trial) : 1.0;
            else
                lambda = ALAMB(loop);
        }
        power = lambda;
        IMMODEL.CONVAL = c0;
        bool usable = true;
        if (takes_power(lambda) && !transform_output(lambda)) {
            // The series cannot take this power: a trial is dropped, the final estimation
            // goes on untransformed.
            usable = false;
            power = 1.0;
        }
        if (usable && !final_pass && takes_power(lambda) && !normalise(lambda, c0))
            return;
        if (final_pass && carry && usable) {
            carry_trial_estimates(B, S, normalisation_of(lambda));
            if (IER != 0) return;
            effit_mode = EXPAND_MODEL_TO_VECTOR;
        }

        if (usable || final_pass) {
            // More parameters than the estimation holds: the note, before the expansion
            // refuses the model on its own.
            NPAZ(FIT.NPMOD, npaz_site::POWER_SEARCH);
            if (FIT.NPMOD > MAXTNP) {
                IER = ERR_MAXTNP;
                PRTNOTE(76, 2, 1);
                return;
            }
            // The estimation filters the data its start residuals were filtered from, which
            // nothing changes in between: the filter keeps the start run for its derivatives.
            std::optional<HeldFilterInputs> held;
            held.emplace();
            residuals(effit_mode, B, S, N, NP, FIT);
            if (IER != 0) return;
            debug_line("(A,5I7)", {" NOB,IAAPTR,NP,NPP,MLOST", nob, IAAPTR, NP, FIT.NPMOD, nob - N});
            debug_line("(A,I4)", {" IDOAI ", ITFID});

            if (MAXIT != 0 && NP > nob - IAAPTR + 1) {
                // More parameters than residuals.
                if (ITFID == 0) {
                    IER = ERR_FREEDOM;
                    return;
                }
                bool enough = false;
                if (SERIESRUN.ESTCALL < 450) {
                    residuals(effit_mode, B, S, N, NP, FIT);
                    if (IER != 0) return;
                    enough = NP <= nob - IAAPTR + 1;
                }
                if (enough && IEST == 0) return;
                for (int32_t t = 1; t <= nob; ++t) YW(t) = 0.0;
                IEST = 0;
                ITFID = 0;
                PRTNOTE(36, 4, 1);
                return;
            }

            double sos = 0.0;
            double var = 0.0;
            residual_sum(IAAPTR, N, sos, var);
            if (IER != 0 || IEST == 0) return;

            sum_failed = false;
            if (NP < 1) {
                failure_handled(Boundary::Start);
                NP = FIT.NPMOD;
                assq = sos;
            } else {
                if (IWT != 0) {
                    // The estimation compares weighted sums and differences weighted
                    // residuals, so it starts from weighted residuals too.
                    for (int32_t t = 1; t <= nob; ++t) YW(t) *= TSAYRES.WEIGHT(t);
                    residual_sum(IAAPTR, N, sos, var);
                    if (IER != 0) return;
                }
                int32_t report_option = RUNCTL.effect_report;
                const RepeatableEstimations repeatable;
                ESTNLS({.MODE = kind, .TOL1 = TOL1, .TOL2 = TOL2, .M = MAXIT, .NOB = nob, .NS = ns, .NP = NP,
                        .IAAPTR = IAAPTR, .E = YW.view(), .SOS = sos, .VAR = var,
                        .work = work,
                        .W = TSAYRES.WEIGHT.view(), .IWT = IWT, .IRPT = report_option});
                held.reset();
                RUNCTL.effect_report = report_option;
                if (IER != 0) {
                    if (final_pass) return;
                    if (takes_power(lambda)) {
                        FChar<60> line;
                        line.blank();
                        write_internal(line, "(A,F8.3)",
                                       {" ENCOUNTERED PROBLEMS WITH THE TRANSFORMATION:", lambda});
                        report(line.trim());
                        report(" BOX-COX SEARCH HALTED.");
                        failure_handled(Boundary::Trial);
                        return;
                    }
                    failure_handled(Boundary::Trial);
                }
                // The weighted sum of squares of the estimates. A search trial leaves the
                // residuals of its last trial, already weighted. The full estimation may end
                // with the unweighted residuals of its estimates or, on an early end, with
                // weighted ones: they are taken afresh from the accepted vector and weighted
                // once.
                if (IWT != 0 && kind != NLS_ESTIMATES_ONLY) {
                    int32_t n2 = 0, np2 = 0;
                    EFFIT(1, B, S, ns, YW.view(), n2, np2);
                    if (IER != 0) return;
                    for (int32_t t = 1; t <= nob; ++t) YW(t) *= TSAYRES.WEIGHT(t);
                    weighted_residuals = true;
                }
                residual_sum(IAAPTR, N, assq, var);
                NP = FIT.NPMOD;
                if (IER != 0) sum_failed = true;
            }
            debug_line("(A,2I6,1PE16.7)", {" IKINDE IEXE ASSQ ", kind, IER, assq});
        }

        if (final_pass) {
            if (carry && !fell_back && !sum_failed && rival_trial > 0 && takes_power(power)) {
                const double a = normalisation_of(power).scale;
                const double normalised = assq / (a * a);
                // A sum of squares reached only through a noise model outside the region
                // (an autoregression that is not stationary, a moving average that is not
                // invertible) compares with nothing: the later checks remove that noise
                // model and the power is left fitting the series worse than none.
                FArray<int32_t, MAXFAC> flags;
                const bool admissible = first_rejected_output_factor(flags, kChosenPowerAdmissibilitySite) == 0;
                if (!admissible || !(normalised < static_cast<double>(0.99f) * rival_sos) ||
                    !power_beats_chance(normalised, rival_sos, N, walk_levels)) {
                    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
                        uwrite(UNITS.LOGU, "(A,F6.2)",
                               {" POWER SEARCH: THE CHOSEN POWER FITS NO BETTER THAN NONE; KEPT NONE INSTEAD OF",
                                power});
                    fell_back = true;
                    carry = false;
                    best_trial = rival_trial;
                    for (int32_t j = 1; j <= static_cast<int32_t>(rival.size()) && j <= B.size(); ++j)
                        B(j) = rival[static_cast<std::size_t>(j - 1)];
                    effit_mode = EXPAND_FROM_VECTOR;
                    restore_column(ns);
                    continue;
                }
            }
            break;
        }

        debug_line("(A,4I6,1PE16.7)", {"REPORT ", kind, IER, IDEBUG, loop, count, assq});
        if (usable && !sum_failed) {
            if (count > 1) {
                // The first row printed carries the header, and compares with itself.
                FChar<80> row;
                if (!header_printed) {
                    report("      BOX-COX:   TRIAL   CURRENT    PREV BEST SOS  TRANSFORMATION");
                    blank_line();
                    header_printed = true;
                }
                write_internal(row, "(15X,I7,2E15.6,F10.2)",
                               {loop, assq, best_trial == 0 ? assq : best, lambda});
                report(row.trim());
            }
            if (!takes_power(lambda) && rival_trial == 0) {
                rival_trial = loop;
                rival_sos = assq;
                rival.assign(static_cast<std::size_t>(NP > 0 ? NP : 0), 0.0);
                for (int32_t j = 1; j <= NP && j <= B.size(); ++j) rival[static_cast<std::size_t>(j - 1)] = B(j);
            }
            const bool beats_chance =
                !takes_power(lambda) || rival_trial == 0 || power_beats_chance(assq, rival_sos, N, walk_levels);
            if (best_trial == 0 || (assq < static_cast<double>(0.99f) * best && beats_chance)) {
                best = assq;
                best_trial = loop;
                for (int32_t j = 1; j <= NP && j <= BEST.size(); ++j) BEST(j) = B(j);
                debug_line("(A,1PE16.7,0PF8.3)", {" NEW BEST LAMBDA ", best, lambda});
            }
            debug_line("(A)", {" TRIAL LAMDA   SOS   IBEST PREV BEST SOS"});
            debug_line("(I6,F8.3,1PE16.7,I6,E16.7)", {loop, lambda, assq, best_trial, best});
        }
        debug_line("(A,2I6)", {" BEFORE ILOOP TEST ", loop, trials});
        if (count > 1 && loop == trials) blank_line();
        restore_column(ns);
        failure_handled(Boundary::Trial);
        if (loop < trials) continue;

        // After the last trial.
        if (IFINAL == 0) {
            power = best_trial > 0 ? ALAMB(best_trial) : 1.0;
            return;
        }
        if (best_trial > 0)
            for (int32_t j = 1; j <= NP && j <= BEST.size(); ++j) B(j) = BEST(j);
        effit_mode = best_trial > 0 ? 1 : 2;
        carry = best_trial > 0 && takes_power(ALAMB(best_trial));
        kind = NLS_FINAL_DERIVATIVES;
    }

    // The choice and the statistics of the final model.
    int32_t stats_kind = 1;
    if (count > 1) {
        if (sum_failed) power = 1.0;
        choice_report(power);
        if (takes_power(power)) stats_kind = 2;
    }
    failure_handled(Boundary::Trial);
    // Every estimation leaves the statistics of the model it returns, weighted or not.
    FIT = FITSTAT(FIT, nob, YW.view(), column(ns), weighted_residuals);
    if (SERIESRUN.ESTCALL != 91 && SERIESRUN.ESTCALL != 251) {
        int32_t first = IAAPTR;
        store_fit_aic(nob, YW.view(), FIT);
        PRTEH(stats_kind, 0, ns, N, nob, NP, YW.view(), column(ns), first, prteh_kind::ESTIMATION, FIT);
    }
    // The summary page's pass (91) prints no model section either: the summary stage prints
    // the section itself, once, after the page's statistics block.
    if (SERIESRUN.ESTCALL != 91)
        print_model_section(prm_kode::ESTIMATED, ns, IMMODEL, prm_site::ALWAYS_PRINTED, FIT.NPMOD);
}

}  // namespace qbx
