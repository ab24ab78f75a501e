// The last steps of the output series' forecasts from one origin: fit statistics, the pulse
// constant of an intermittent-demand model, floors, variance and limits, integer rounding,
// the retained values for the reports, the forecast report and table, and the transform back
// to the series' own scale.
#include "forecast/output_forecasts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "forecast/forecast_limits.h"
#include "forecast/forecast_report_stage.h"
#include "forecast/forecast_table.h"
#include "forecast/forecast_variance.h"
#include "forecast/rule_overrides.h"
#include "forecast/whole_numbers.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/output_stem.h"
#include "foundation/power_transform.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_record.h"
#include "records/forecast_work.h"
#include "records/interval_series.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/work_areas.h"
#include "report/fitted_values.h"
#include "report/forecast_report.h"
#include "report/holdout_accuracy.h"
#include "report/model_statistics.h"
#include "report/right_hand_side.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {


bool palunek() { return ITRIGGER(SW_PALUNEK) == 1; }

// A positive limit to a whole number by adding one half and dropping the fraction.
double half_up(double v) { return std::floor(v + 0.5); }

// The output's forecasts from the origin: rows o + 1 .. o + nf of its column of X.
FVec<double> forecasts(const ForecastOrigin& S, int32_t nf) {
    if (nf < 1) return FVec<double>();
    return FVec<double>(&DATVAL.X(S.o + 1, DATSET.NSERIE), nf);
}

void floor_at_zero(FVec<double> v, int32_t n) {
    for (int32_t j = 1; j <= n; ++j) v(j) = std::max(0.0, v(j));
}

// What the floors at 0 before the limits raised each forecast of the origin by: the model's
// own forecast of period j is the floored one less raised(j), and the limits are formed about
// it (a limit about a floored forecast says nothing of the model: a forecast of -25 floored
// to 0 once got limits -7 .. 7, where the model's are -32 .. -17).
FArray<double, MAXROW> raised;
// The model's own forecasts, formed from the floored ones for the variance step.
FArray<double, MAXROW> model_forecasts;

// The forecasts at least 0, keeping what each was raised by.
void floor_forecasts(FVec<double> fc, int32_t n) {
    for (int32_t j = 1; j <= n; ++j) {
        const double v = std::max(0.0, fc(j));
        raised(j) += v - fc(j);
        fc(j) = v;
    }
}

// Positive forecasts: the forecasts, and with the summary switch off the lower limits, at
// least 0.
void positive_first_pass(const FVec<double>& fc, ForecastOrigin& S, int32_t nf) {
    if (RUNCTL.IPOS != 1 || nf < 1) return;
    floor_forecasts(fc, nf);
    if (!palunek()) floor_at_zero(S.FLOW, nf);
}

// Transforms v(1..n) back to the series' own scale; false when the transform refuses them.
bool back_transform(FVec<double> v, int32_t n) {
    const int32_t ns = DATSET.NSERIE;
    double offset = IMMODEL.IM_PWR(ns, 2);  // the transform clears the offset it is given
    int32_t dir = 2;
    PWRTRN(v, n, IMMODEL.IM_PWR(ns, 1), offset, dir);
    return dir != -1;
}

// Puts v(1..n) into the transformed metric one value at a time, so that a value the
// transform refuses (one that is not positive) stays as it is without holding back the rest.
void forward_each(FVec<double> v, int32_t n) {
    const int32_t ns = DATSET.NSERIE;
    for (int32_t j = 1; j <= n; ++j) {
        double offset = IMMODEL.IM_PWR(ns, 2);
        int32_t dir = 1;
        PWRTRN(v.from(j), 1, IMMODEL.IM_PWR(ns, 1), offset, dir);
    }
}

// The statistics table of the forecasting stage. A model forecast without estimation in this
// run has had no statistics computed yet: they are computed here from its residuals, unless the
// weighted estimation left them (its residuals here are the weighted ones).
void print_statistics() {
    const int32_t ns = DATSET.NSERIE;
    int32_t nres = 0, first = 0;
    if (TSAYRES.GLSFLAG != 1) RSQOUT.store(FITSTAT(RSQOUT.value(), DATSET.NOB, YW.view(), DATVAL.X.col(ns), false));
    store_fit_aic(DATSET.NOB, YW.view());
    PRTEH(1, 0, ns, nres, DATSET.NOB, RSQOUT.NPMOD, YW.view(), DATVAL.X.col(ns), first, prteh_kind::FORECAST);
}

// The residual report of the model's right-hand side, outside trial and baseline runs.
void residual_report() {
    const RunctlRecord& r = RUNCTL;
    if (r.residual_report != 1 || r.IDEFRUN != 0 || r.DOITAFLAG != 0) return;
    const MsexoutRecord& x = MSEXOUT;
    if (PRTRST(DATSET.NSERIE, x.P0.view(), IAAPTR, FVec<const double>(x.P.data(), MAXTERM * MAXSLOT),
               x.LS.view(), MAXTERM, IMMODEL.CONVAL))
        name_output_files(DATSET.NSERIE);
}

// The history of the output in file order back on its own scale (it was put into the
// transformed metric for the forecasts of a model with inputs).
void raw_history_back() {
    const DatsetRecord& d = DATSET;
    const long base = static_cast<long>(d.NSERIE - 1) * d.NOB;
    back_transform(FVec<double>(&DATVAL.XRAW(base + 1), d.NOB), d.NOB);
}

// Without estimation in this run: the fitted values for the fitted-values report, its table
// and the statistics table.
void fit_without_estimation(const ForecastOrigin& S) {
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    const int32_t rows = std::min(d.NOB, MAXXWORK);
    for (int32_t t = 1; t <= rows; ++t) XWORK(t, 1) = DATVAL.X(t, ns) - YW(t);
    const int32_t nres = S.o - MSEXOUT.MLOST;  // the residuals up to the origin
    MSEXOUT.MLOST = d.NOB - nres;
    FITTY(fitty_site::FORECAST_ORIGIN, nres, S.TR == 2 ? 2 : 1);
    print_statistics();
}

// The average effect of the pulses of an intermittent-demand model, added to the forecasts
// and both limits: the sum of the first coefficients of the pulse inputs over NOB.
void add_pulse_constant(ForecastOrigin& S, int32_t nf) {
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    if (ITRIGGER(SW_NOPULADJ) == 1 || !interval_series_name(d.SERNAM(1)) || d.NOB < 1) return;
    double c = 0.0;
    for (int32_t k = 1; k < ns; ++k)
        if (name_of_kind(d.SERNAM(k), KIND_PULSE)) c += IMMODEL.IM_PAR(1, k) / d.NOB;
    LINBUF = " A CONSTANT WAS ADDED TO REFLECT THE AVERAGE EFFECT OF PULSES=";
    write_internal(LINBUF.sub(63, 72), "(1F10.3)", {c});
    const int32_t u = RPTPAGE.IREPU;
    uwrite(u, "(/)", {});
    uwrite(u, "(200A)", {LINBUF.sub(1, 72)});
    uwrite(u, "(/)", {});
    for (int32_t j = 1; j <= nf; ++j) {
        S.FUPP(j) += c;
        S.FLOW(j) += c;
        DATVAL.X(S.o + j, ns) += c;
    }
}

// The variance and limits of every forecast period, about the model's own forecasts (before
// the floors at 0 that raised them, so that the limits are the model's).
void variance_and_limits(ForecastOrigin& S, int32_t nf) {
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    const FVec<double> floored = forecasts(S, nf);
    for (int32_t j = 1; j <= nf; ++j) model_forecasts(j) = floored(j) - raised(j);
    const FVec<double> fc(&model_forecasts(1), nf);
    // A model whose error variance vanished gets the residuals' own variance, when they leave
    // degrees of freedom to form it (a variance, not a standard deviation: it takes the place
    // of a variance).
    double repl = 0.0;
    if (vanishing_variance(S.SIG2(ns), fc, nf)) {
        double ss = 0.0;
        for (int32_t t = std::max(IAAPTR, 1); t <= d.NOB; ++t) ss += YW(t) * YW(t);
        const double df = static_cast<double>(S.o - MSEXOUT.MLOST - RSQOUT.NPMOD);
        if (df > 0.0 && ss > 0.0) repl = ss / df;
    }
    SSFVAR(ns, S.PSI2, S.SIG2, FVec<const int32_t>(&DATSET.ITYPE(1), MAXSER), RUNCTL.ZFORE, fc, S.FVAR,
           S.FLOW, S.FUPP, repl);
    // Under a negative power the transform back reverses the order of the limits.
    if (reverses_order(IMMODEL.IM_PWR(ns, 1)))
        for (int32_t j = 1; j <= nf; ++j) std::swap(S.FLOW(j), S.FUPP(j));
}

// The retained values the reports compare the forecasts with, into the columns of FCS.
void retained_values(ForecastOrigin& S) {
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    const int32_t rows = static_cast<int32_t>(S.FCS.rows());
    if (file_exists("TEMP.KVP")) {
        if (d.ISNU < S.NF) S.NF = d.ISNU;
        int32_t iu = 0;
        if (open_if_possible(iu, "TEMP.KVP")) {
            // The file holds one block of ISNU values per series: read every block whole so
            // that each series starts at its own block, and keep its first NF values.
            const int32_t keep = std::min(S.NF, rows);
            bool ok = true;
            for (int32_t k = 1; k <= ns && ok; ++k) {
                if (d.ISERNO(k) == 0) continue;
                for (int32_t i = 1; i <= d.ISNU && ok; ++i) {
                    double v = 0.0;
                    ok = uread_list(iu, {v}) == IO_OK;
                    if (ok && i <= keep) S.FCS(i, k) = v;
                }
            }
            FILECLOSE(iu, 0);
        }
    } else if (ISNUC > 0) {
        // The values were staged at the start of the array, ISNUC per series; the columns are
        // NF long, so a column lies at or after its staged block when ISNUC <= NF (move the
        // last series first) and before it otherwise (move the first series first).
        double* const base = S.FCS.data();
        const long ld = S.FCS.ld();
        const long extent = ld * ns;  // the staged values lie within the same stretch
        const int32_t n = std::min(ISNUC, rows);
        const auto move = [&](int32_t k, int32_t i) {
            const long from = static_cast<long>(k - 1) * ISNUC + (i - 1);
            if (from < extent) base[(k - 1) * ld + (i - 1)] = base[from];
        };
        if (ISNUC <= ld) {
            for (int32_t k = ns; k >= 1; --k)
                for (int32_t i = n; i >= 1; --i) move(k, i);
        } else {
            for (int32_t k = 1; k <= ns; ++k)
                for (int32_t i = 1; i <= n; ++i) move(k, i);
        }
    }
    if (S.TR == 2 && S.NF >= d.NF) forward_each(S.FCS.col(ns), std::min(d.NF, rows));
}

// The output's retained values of the last block of the retained-values file, when the copy
// made before the modelling run says how long that file is.
void last_retained_block(ForecastOrigin& S) {
    const DatsetRecord& d = DATSET;
    const int32_t r = S.r;
    if (!file_exists("DATARET.601") || d.ISNU == 0 || r <= 0) return;
    int32_t iu = 0;
    if (!open_if_possible(iu, "DATARET.601")) return;
    long m = 0;
    FChar<200> rec;
    while (uread(iu, "(200A)", {rec}) == IO_OK) ++m;
    FILECLOSE(iu, 0);
    REWINDU(S.IU1);
    const long skip = std::max(0L, (m / r - 1) * r);
    double v = 0.0;
    for (long i = 1; i <= skip; ++i)
        if (uread_list(S.IU1, {v}) != IO_OK) return;
    const int32_t n = std::min(r, static_cast<int32_t>(S.FCS.rows()));
    const int32_t ns = d.NSERIE;
    for (int32_t i = 1; i <= n; ++i) {
        if (uread_list(S.IU1, {v}) != IO_OK) return;
        S.FCS(i, ns) = v;
    }
    if (S.TR == 2) forward_each(S.FCS.col(ns), n);
}

// The forecast report of the output series.
void forecast_report(ForecastOrigin& S, int32_t code, int32_t nf) {
    const int32_t ns = DATSET.NSERIE;
    double sumf = 0.0, suma = 0.0;
    PRTF(code, {.KMET = S.TR, .IORG = S.o, .NF = nf, .FC = forecasts(S, nf), .FLO = S.FLOW, .FUP = S.FUPP,
                .NRET = S.r, .ACT = S.FCS.col(ns), .ICONF = static_cast<int32_t>(RUNCTL.CLFORE),
                .ZMULT = RUNCTL.ZFORE, .MULTI = S.cumflag, .VARTOT = S.cumvar, .KTYPE = DATSET.ITYPE(ns), .KSER = ns,
                .KOUT = ns, .NOLIM = S.nolimits, .SUMF = sumf, .SUMA = suma,
                .LEADVAR = FVec<const double>(&S.LEADVAR(1), std::min(S.nlead, nf))});
}

// The forecasts, limits and retained values back on the series' own scale, with the reports
// of that scale. IER 81 when the forecasts cannot be taken back.
void transform_back(ForecastOrigin& S, int32_t nf, int32_t n) {
    const int32_t ns = DATSET.NSERIE;
    const FVec<double> fc = forecasts(S, nf);
    if (!back_transform(fc, nf)) {
        IER = ERR_BACK_TRANSFORM;
        return;
    }
    const double lambda = IMMODEL.IM_PWR(ns, 1);
    if (S.nolimits == 1) {
        for (int32_t j = 1; j <= nf; ++j) S.FLOW(j) = S.FUPP(j) = fc(j);
    } else {
        // Each limit goes back on its own: one the way back cannot take (a lower limit of the
        // squares below 0) is bounded by the range of the way back, and holds back neither
        // the other limits nor the reports.
        for (int32_t j = 1; j <= nf; ++j) {
            S.FLOW(j) = back_transform_limit(S.FLOW(j), lambda, true);
            S.FUPP(j) = back_transform_limit(S.FUPP(j), lambda, false);
        }
    }
    // The variance of the total on the series' own scale: the errors of the transformed
    // metric carried over by the slope of the way back at each forecast.
    {
        std::array<double, MAXNF> slope{};
        const int32_t n = std::min(nf, MAXNF);
        for (int32_t j = 1; j <= n; ++j) slope[static_cast<std::size_t>(j - 1)] = back_transform_slope(fc(j), lambda);
        double total_variance = 0.0;
        if (n >= 1)
            SSAVAR(n, ns, S.PSI2, S.SIG2, FVec<const int32_t>(&DATSET.ITYPE(1), MAXSER), S.FVAR,
                   FVec<const double>(slope.data(), n), total_variance);
        S.cumflag = 1;
        S.cumvar = total_variance;
    }
    if (S.r > 0 && !back_transform(S.FCS.col(ns), std::min(S.r, static_cast<int32_t>(S.FCS.rows())))) return;
    // The no-change reference of the accuracy report: the last value before the origin, on
    // the same scale as the forecasts.
    double naive = DATVAL.X(S.o, ns);
    back_transform(FVec<double>(&naive, 1), 1);
    PRTFH(S.TR, S.skiplabel, ns, ns, nf, S.r, n, fc, S.FCS.col(ns), naive);
    const bool floors = (RUNCTL.IPOS == 1 || ITRIGGER(SW_POSITIVE) == 1) && !palunek();
    for (int32_t j = 1; j <= nf; ++j) {
        // The model's distance from the forecast to its upper limit, before any floor.
        const double above = S.FUPP(j) - fc(j);
        if (RUNCTL.IINTEG == 1) {
            fc(j) = std::max(0.0, nearest(fc(j)));
            S.FLOW(j) = nearest(S.FLOW(j));
            S.FUPP(j) = std::max(0.0, nearest(S.FUPP(j)));
        }
        if (floors) {
            const double floored = std::max(0.0, fc(j));
            S.FUPP(j) = upper_above_floor(S.FUPP(j), S.FUPP(j) - above, floored);
            fc(j) = floored;
            S.FLOW(j) = std::max(0.0, S.FLOW(j));
        }
    }
    if (file_exists("TEMP.PKZ")) {
        int32_t iu = 0;
        if (open_if_possible(iu, "TEMP.PKZ")) {
            const int32_t rows = std::min(nf, static_cast<int32_t>(S.FCS.rows()));
            double v = 0.0;
            for (int32_t i = 1; i <= rows && uread_list(iu, {v}) == IO_OK; ++i) S.FCS(i, ns) = v;
            FILECLOSE(iu, 1);
        }
    }
    if (RUNCTL.INTERM == 1) S.nolimits = 1;
    forecast_report(S, PRTF_OUTPUT, nf);
}

// The simulated limits ("SIPLIM.TXT", six records per period and six for the horizon's
// total) were drawn before the daily rules fixed some periods, and the periods take those
// limits and forecasts in place of the model's (forecast/forecast_limits.h). A period a rule
// fixed takes the rule's value in all six records of its group, and the total moves by what
// the rules changed, so the rules reach the forecasts and limits whether or not the horizon
// was simulated. A file shorter than the stage reads is left as it is (the periods then keep
// the model's values).
void rules_into_simulated_limits(const FVec<double>& fc, const std::array<int32_t, MAXNF>& ruled, int32_t nf) {
    constexpr std::string_view name = "SIPLIM.TXT";
    const int32_t n = std::min(nf, MAXNF);
    bool any = false;
    for (int32_t j = 1; j <= n; ++j) any = any || ruled[static_cast<std::size_t>(j - 1)] == 1;
    if (!any || HORIZON.KIND != LimitMethod::simulation) return;
    const std::size_t count = 6 * (static_cast<std::size_t>(nf) + 1);
    std::vector<double> v(count, 0.0);
    int32_t iu = 0;
    if (!open_if_possible(iu, name)) return;
    bool ok = true;
    for (std::size_t i = 0; i < count && ok; ++i) ok = uread_list(iu, {v[i]}) == IO_OK && std::isfinite(v[i]);
    FILECLOSE(iu, 0);
    if (!ok) return;
    double shift = 0.0;
    for (int32_t j = 1; j <= n; ++j) {
        if (ruled[static_cast<std::size_t>(j - 1)] != 1) continue;
        double* const group = &v[6 * static_cast<std::size_t>(j - 1)];
        shift += fc(j) - group[3];
        std::fill(group, group + 6, fc(j));
    }
    double* const total = &v[6 * static_cast<std::size_t>(nf)];
    for (int32_t k = 0; k < 4; ++k) total[k] += shift;
    FILEDEL(name);
    if (!open_pooled(iu, name)) return;
    for (const double x : v) uwrite_list(iu, {x});
    FILECLOSE(iu, 0);
}

}  // namespace

void forecast_limits_alone(ForecastOrigin& S) {
    if (RUNCTL.INTERM != 0) return;
    int32_t nf = std::min<int32_t>(DATSET.NF, static_cast<int32_t>(std::min({S.FLOW.size(), S.FUPP.size(), S.FVAR.size()})));
    nf = std::max(0, std::min(nf, MAXROW - S.o));
    for (int32_t j = 1; j <= nf; ++j) raised(j) = 0.0;
    variance_and_limits(S, nf);
}

void finish_output_forecasts(ForecastOrigin& S) {
    DatsetRecord& d = DATSET;
    RunctlRecord& rc = RUNCTL;
    const int32_t ns = d.NSERIE;
    // The periods the arrays and the rows after the origin can carry.
    int32_t nf = d.NF;
    nf = std::min<int32_t>(nf, static_cast<int32_t>(std::min({S.FLOW.size(), S.FUPP.size(), S.FVAR.size()})));
    nf = std::max(0, std::min(nf, MAXROW - S.o));
    const FVec<double> fc = forecasts(S, nf);
    for (int32_t j = 1; j <= nf; ++j) raised(j) = 0.0;
    // The periods whose forecast a daily rule fixed.
    std::array<int32_t, MAXNF> ruled{};

    if (ns > 1) {
        residual_report();
        if (S.TR == 2) raw_history_back();
        positive_first_pass(fc, S, nf);
        if (rc.IEST == 0) fit_without_estimation(S);
        add_pulse_constant(S, nf);
        // Daily override rules, from the first origin only: at a later origin the rows after
        // NOB hold retained observations, which a rule must not overwrite.
        if (d.IPERD == 7 && S.o == d.NOB) RULE(S.FUPP, S.FLOW, FVec<int32_t>(ruled.data(), MAXNF));
    } else {
        print_statistics();
        residual_report();
        positive_first_pass(fc, S, nf);
        if (S.r != 0) {
            // The last r of the first NEXTRA retained values, for the accuracy report.
            REWINDU(S.IU1);
            const int32_t m = FUTVAL.NEXTRA;
            double v = 0.0;
            for (int32_t i = 1; i <= m && uread_list(S.IU1, {v}) == IO_OK; ++i) {
                const int32_t at = i - (m - S.r);
                if (at >= 1 && at <= MAXROW) DATVAL.YWORK(at) = v;
            }
        }
    }

    // Forecasts and limits at least 0 on the series' own scale: in a transformed metric the
    // floor waits for the way back (0 in a log metric is 1 on the series' scale).
    const bool positive = ITRIGGER(SW_POSITIVE) == 1 && !palunek();
    if (positive && S.TR == 1) {
        floor_at_zero(S.FLOW, nf);
        floor_at_zero(S.FUPP, nf);
        floor_forecasts(fc, nf);
    }

    if (rc.INTERM == 0) {
        variance_and_limits(S, nf);
        // The model's own limits obey the floor its forecasts obey: both at least 0 (an upper
        // limit below 0 would leave the floored forecast above its own limits).
        if ((positive || rc.IPOS == 1) && S.TR == 1) {
            floor_at_zero(S.FLOW, nf);
            for (int32_t j = 1; j <= nf; ++j) S.FUPP(j) = upper_above_floor(S.FUPP(j), model_forecasts(j), fc(j));
        }
        // A period fixed by a rule is certain: the limits formed about it give way to the
        // rule's zero width.
        for (int32_t j = 1; j <= std::min(nf, MAXNF); ++j)
            if (ruled[static_cast<std::size_t>(j - 1)] == 1) S.FLOW(j) = S.FUPP(j) = fc(j);
    }

    // The variances of the sums of the forecast errors over the first 1, 2, ..., nf periods,
    // from the psi weights, at every origin: a model without weights beyond lag 0 gets the
    // sums of the period variances, never a figure left from another series. The safety-stock
    // table takes them in the metric of the period variances; the forecast total takes the
    // last in the series' own metric only.
    double total_variance = 0.0;
    // The errors of a stochastic input reach the sums through its own weights, not through
    // the correlations of the output's noise; intermittent data form no period variances.
    if (nf < 1)
        S.nlead = 0;
    else if (rc.INTERM == 0)
        S.nlead = SSAVAR(nf, ns, S.PSI2, S.SIG2, FVec<const int32_t>(&DATSET.ITYPE(1), MAXSER), S.FVAR,
                         FVec<const double>(), total_variance, S.LEADVAR.view());
    else
        S.nlead = SSAVAR(nf, S.FVAR, S.PSI2.col(ns), total_variance, S.LEADVAR.view());
    if (S.TR == 1) {
        S.cumflag = 1;
        S.cumvar = total_variance;
    } else {
        S.cumflag = 0;
    }

    S.skiplabel = 0;
    const int32_t n = S.r != 0 ? S.r : 1;

    if (S.TR == 1 && !palunek()) {
        if (rc.IINTEG == 1) {
            for (int32_t j = 1; j <= nf; ++j) {
                fc(j) = nearest(fc(j));
                if (S.FLOW(j) > 0.0) S.FLOW(j) = half_up(S.FLOW(j));
                if (S.FUPP(j) > 0.0) S.FUPP(j) = half_up(S.FUPP(j));
            }
        }
        if (rc.IPOS == 1) {
            floor_at_zero(S.FLOW, nf);
            floor_at_zero(fc, nf);
        }
    }

    // No limits wanted (a confidence of 0): an interval of 0 % has no width, so both limits
    // are the forecast.
    if (std::fabs(rc.CLFORE) <= 1e-6)
        for (int32_t j = 1; j <= nf; ++j) S.FLOW(j) = S.FUPP(j) = fc(j);
    rules_into_simulated_limits(fc, ruled, nf);

    if (S.NF != 0) retained_values(S);
    if (rc.INTERM == 1) S.nolimits = 1;
    last_retained_block(S);
    forecast_report(S, PRTF_OUTPUT_TRANSFORMED, nf);

    if (S.r == 0) {
        // The table dates its rows from NOB: the origin stands in for it during the call.
        const int32_t nob = d.NOB;
        d.NOB = S.o;
        // Before the way back from a transform the rows are not on the series' scale.
        WRF(rc.INTERM == 1 ? 2 : 1, S.FLOW, S.FUPP, S.IU2, nf, 0, d.SERNAM(ns), wrf_site::OUTPUT_FORECASTS, S.TR != 2,
            S.FVAR);
        d.NOB = nob;
    }

    if (S.TR == 2) transform_back(S, nf, n);
}

}  // namespace qbx
