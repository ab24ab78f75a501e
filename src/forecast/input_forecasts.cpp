#include "forecast/input_forecasts.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "estimation/model_printing.h"
#include "forecast/forecast_report_stage.h"
#include "forecast/forecast_variance.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/model_filter.h"
#include "foundation/notes.h"
#include "foundation/polynomial.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/future_values.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/units.h"
#include "report/holdout_accuracy.h"
#include "report/html_text.h"
#include "report/model_section.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

bool begins(const FChar<22>& name, std::string_view prefix) {
    return name.str().substr(0, prefix.size()) == prefix;
}

// Puts X(from .. from + n - 1) of input k into its model's metric (DIR 1) or back (DIR 2),
// as far as the rows of X go. The model's offset is handed over as a copy, as the transform
// clears the offset it is given.
void transform_rows(int32_t k, int32_t from, int32_t n, int32_t dir) {
    n = std::min(n, MAXROW - from + 1);
    if (n <= 0) return;
    double offset = IMMODEL.IM_PWR(k, 2);
    int32_t status = dir;
    PWRTRN(FVec<double>(&DATVAL.X(from, k), n), n, IMMODEL.IM_PWR(k, 1), offset, status);
}

// An input with supplied future values (type 1 to 3).
void supplied_input(ForecastOrigin& S, int32_t k) {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    RunctlRecord& rc = RUNCTL;
    const int32_t ns = d.NSERIE, nob = d.NOB, nf = d.NF;
    const int32_t o = S.o, r = S.r;
    const FChar<22>& name = d.SERNAM(k);
    const bool reported = !intervention_name(name) && !begins(name, "FIXED_");
    // The rows of FCS the stage carved (NF of them).
    const int32_t nfcs = std::min(nf, static_cast<int32_t>(S.FCS.rows()));
    const FVec<double> future(&v.X(o + 1, k), nf);
    const FVec<double> work(&v.YWORK(1), nf);

    S.skiplabel = 0;
    S.TR = 1;
    // The count of retained values the reports are given: one at the last origin.
    const int32_t n = r == 0 ? 1 : r;
    if (reported && rc.IPRFOX == 1) PRTFH(1, 0, ns, k, nf, r, n, future, S.FCS.col(k), 0.0);

    // At later origins the future rows of an input kept in a power-transformed metric go back
    // on the input's own scale before they are used again.
    if (d.ITYPE(k) >= 2 && r != ISNUC) transform_rows(k, o + 1, nf + FUTVAL.NEXTRA, 2);

    // The future values: a led input's block read on its own, otherwise the blocks of every
    // input read once in the call into the rows after NOB. Either way the values used from
    // this origin are those of periods o + 1 .. o + NF.
    if (rc.MAXLED != 0 && IMMODEL.IM_LEAD(k) >= 1) {
        if (S.IUFUT == 0) open_if_possible(S.IUFUT, "DATAYOU.123");
        // Without the file or the input's block the input's own rows stand.
        for (int32_t j = 1; j <= nf; ++j) work(j) = future(j);
        if (S.IUFUT != 0) GETWU5(k, S.IUFUT, o - nob);
        for (int32_t j = 1; j <= nfcs; ++j) S.FCS(j, k) = work(j);
    } else if (ns > 1 && d.ISERNO(0) > 1 && d.IWNU != 0) {
        if (S.future_loaded == 0) {
            // The reader goes forward through the open file from where it stands: a second
            // read in the same call would only find the file at its end.
            GETWU9(S.IU2);
            S.future_loaded = 1;
        }
        for (int32_t j = 1; j <= nfcs; ++j) S.FCS(j, k) = future(j);
        if (IER) return;
        for (int32_t j = 1; j <= nf; ++j) work(j) = future(j);
    } else {
        for (int32_t j = 1; j <= nf; ++j) work(j) = future(j);
    }

    if (reported && rc.IPRFOX == 1) {
        const int32_t iu = RPTPAGE.IREPU;
        uwrite(iu, "(/)", {});
        FChar<23> line;
        line = " ";
        line.sub(2, 23) = name.str();
        uwrite(iu, "(200A)", {line});
        uwrite(iu, "(/)", {});
        if (rc.INTERM == 1) S.nolimits = 1;
        if (d.IWNU != 0) {
            if (d.ITYPE(k) >= 2)
                for (int32_t j = 1; j <= nfcs; ++j) S.FCS(j, k) = work(j);
            double sumf = 0.0, suma = 0.0;
            const int32_t run_flag = rc.DOITAFLAG;
            rc.DOITAFLAG = PREDICTOR_ECHO;
            PRTF(PRTF_INPUT, {.KMET = S.TR, .IORG = o, .NF = nf, .FC = work, .FLO = S.FLOW, .FUP = S.FUPP,
                                    .NRET = r, .ACT = S.FCS.col(k), .ICONF = static_cast<int32_t>(rc.CLFORE),
                                    .ZMULT = rc.ZFORE, .MULTI = S.cumflag, .VARTOT = S.cumvar, .KTYPE = d.ITYPE(k),
                                    .KSER = k, .KOUT = ns, .NOLIM = S.nolimits, .SUMF = sumf, .SUMA = suma});
            rc.DOITAFLAG = run_flag;
        }
    }

    if (d.ITYPE(k) >= 2) transform_rows(k, o + 1, r == ISNUC ? nf + FUTVAL.NEXTRA : nf, 1);
}

constexpr int32_t ERR_POWER_MISMATCH = 9;        // the input's two models use different powers
constexpr int32_t SITE_INPUT_MODEL = 64;         // the expansion's call site: an input's own model
constexpr int32_t PRM_SITE_INPUT = 3;            // the model printer's site for an input's model

// The input's own model expanded on its own: the common denominator D (its differencing
// times its autoregressive factors) with its length L0, its moving-average side in column 1
// of P with its length LS(1), and the periods the model loses at the start.
struct OwnModel {
    FArray<double, MAXTERM> P0;
    FArray<double, MAXTERM> P;
    FArray<int32_t, 1> LS;
    int32_t L0 = 0;
    int32_t MLOST = 0;
};
OwnModel own;
// The input model's residuals over the history: kept apart from the output model's, which
// the results and the output's variance still read.
FArray<double, MAXROW> own_resid;
// The product of the output's response weights to the input and the input's own psi weights.
FArray<double, MAXTERM> response_product;
// The input's model as a one-slot model, for the model printer.
ImmodelRecord own_print;
// The input's forecasts in its model's metric while they are shown on its own scale.
FArray<double, MAXNF> metric_forecasts;

// Expands slot k of the input models into OWN. Sets IER on failure.
void expand_own_model(int32_t k) {
    expand_input_slot(k,
                      ExpansionOutput{.P0 = own.P0.view(),
                                      .P = own.P.view(),
                                      .L0 = own.L0,
                                      .LS = own.LS.view(),
                                      .MLOST = own.MLOST,
                                      .W1 = MSEXOUT.W1.view(),
                                      .W2 = MSEXOUT.W2.view()},
                      SITE_INPUT_MODEL);
}

// The coefficients the input's own model estimated: its factors' coefficients and its constant.
int32_t own_parameter_count(int32_t k) {
    const IpmodelRecord& p = IPMODEL;
    int32_t n = p.IP_ICON(k) == 1 ? 1 : 0;
    const int32_t factors = std::min(p.IP_NF(1, k) + p.IP_NF(2, k), MAXFAC);
    for (int32_t f = 1; f <= factors; ++f) n += std::max(p.IP_NPF(f, k), 0);
    return n;
}

// Q(1..NOUT) := N / D, zeros after the terms the division writes. False, with IER set, when
// the weights pass 1e300 (an explosive model: no variance can be formed from it).
bool divide_into(FVec<const double> D, int32_t ND, FVec<const double> N, int32_t NN, int32_t NOUT, FVec<double> Q) {
    if (ND <= 1) {
        const int32_t n = std::min(NN, NOUT);
        for (int32_t j = 1; j <= n; ++j) Q(j) = N(j);
        for (int32_t j = n + 1; j <= NOUT; ++j) Q(j) = 0.0;
        return true;
    }
    const int32_t made = quotient_terms(D, ND, N, NN, NOUT, NOUT, Q);
    failure_handled(Boundary::Start);
    if (made < 0) {
        IER = ERR_WEIGHTS_OVERFLOW;
        if (UNITS.LOGU != 0)
            uwrite(UNITS.LOGU, "(A,I6)", {" THE INPUT MODEL'S WEIGHTS PASS 1E300 AT LAG", -made - 1});
        return false;
    }
    for (int32_t j = made + 1; j <= NOUT; ++j) Q(j) = 0.0;
    return true;
}

// The weights of stochastic input k: PSI1(., k) becomes the input's own psi weights
// theta/D, and PSI2(., k), which holds the output's response weights to the input, becomes
// their product with those psi weights, so that the output's variance carries the input's
// forecast errors. Both to NTOT weights.
bool input_weights(ForecastOrigin& S, int32_t k, int32_t ntot) {
    const FVec<double> psi1 = S.PSI1.col(k);
    const FVec<double> psi2 = S.PSI2.col(k);
    if (!divide_into(own.P0.view(), own.L0, own.P.view(), own.LS(1), ntot, psi1)) return false;
    int32_t m = 0;
    for (int32_t j = ntot; j >= 1 && m == 0; --j)
        if (psi2(j) != 0.0) m = j;
    if (m == 0) return true;  // no response to the input: nothing to carry
    int32_t nw = 0;
    POLYMUL(psi2, m, own.P.view(), own.LS(1), MAXTERM, response_product.view(), nw);
    return divide_into(own.P0.view(), own.L0, response_product.view(), nw, ntot, psi2);
}

// A model that loses the whole history: each forecast repeats the value one season earlier
// (the earliest one of that season the rows hold, when the season runs back before row 1).
void seasonal_repeat(int32_t k, int32_t o, int32_t nf) {
    const int32_t s = std::max(DATSET.IPERD, 1);
    for (int32_t j = 1; j <= nf && o + j <= MAXROW; ++j) {
        int32_t from = o + j - s;
        while (from < 1) from += s;
        DATVAL.X(o + j, k) = DATVAL.X(from, k);
    }
}

// A season whose values have never moved keeps its value: each forecast period t after the
// origin whose earlier same-season values all lie within 1e-5 of the first (for an input near
// 1, carried to the input's units: input_units) takes that value.
void same_season_rule(int32_t k, int32_t o, int32_t nf) {
    const int32_t s = DATSET.IPERD;
    if (s < 1 || DATSET.NOB <= 3 * s) return;
    const double same = 1e-5 * input_units(k);
    for (int32_t t = o + 1; t <= o + nf && t <= MAXROW; ++t) {
        const int32_t first = t % s == 0 ? s : t % s;
        const double v = DATVAL.X(first, k);
        bool flat = true;
        for (int32_t u = first + s; u < t && flat; u += s) flat = std::fabs(DATVAL.X(u, k) - v) <= same;
        if (flat) DATVAL.X(t, k) = v;
    }
}

// A step keeps its level: an input modelled by its mean alone (no factors, no differencing)
// whose history up to the origin takes two levels and changes from one to the other at most
// twice (a step, or a step that returns) holds its last level on every forecast period. Its
// level changes are rare events, not draws about a mean: the mean would put a step that holds
// at 1 at its share of ones. An input whose two levels alternate more often (a scattered 0/1
// input) stays at its mean. Levels are told apart within 1e-5 of the input's units.
void step_level_rule(int32_t k, int32_t o, int32_t nf) {
    const IpmodelRecord& p = IPMODEL;
    if (o < 2 || p.IP_ND(k) != 0 || p.IP_NF(1, k) + p.IP_NF(2, k) != 0) return;
    const double same = 1e-5 * input_units(k);
    const double first = DATVAL.X(1, k);
    bool other_seen = false;
    double other = first;
    int32_t changes = 0;
    for (int32_t t = 2; t <= o; ++t) {
        const double v = DATVAL.X(t, k);
        if (std::fabs(v - first) > same) {
            if (!other_seen) {
                other_seen = true;
                other = v;
            } else if (std::fabs(v - other) > same) {
                return;  // a third level
            }
        }
        if (std::fabs(v - DATVAL.X(t - 1, k)) > same && ++changes > 2) return;
    }
    if (changes == 0) return;
    const double last = DATVAL.X(o, k);
    for (int32_t t = o + 1; t <= o + nf && t <= MAXROW; ++t) DATVAL.X(t, k) = last;
}

// The input model's one-step error variance: the residuals' sum of squares over their count
// less the input model's own coefficients. Without degrees of freedom left, the mean square
// of the residuals; without residuals, 0.
double own_error_variance(int32_t k, int32_t o) {
    double ss = 0.0;
    for (int32_t t = own.MLOST + 1; t <= o; ++t) ss += own_resid(t) * own_resid(t);
    const int32_t n = o - own.MLOST;
    const int32_t dof = n - own_parameter_count(k);
    if (dof > 0) return ss / dof;
    return n > 0 ? ss / n : 0.0;
}

// The retained values of input k (r of them, from its block of ISNU values in the retained-
// values file) into FCS(.., k), as far as its rows go. A file that ends early leaves the rest
// as they were and is noted in the run log.
void read_retained(ForecastOrigin& S, int32_t k) {
    const DatsetRecord& d = DATSET;
    if (S.IU1 == 0 || d.ISERNO(k) < 1) return;
    io_rewind(S.IU1);
    const int64_t skip = static_cast<int64_t>(d.ISERNO(k) - 1) * d.ISNU;
    bool ok = true;
    FChar<1> rec;
    for (int64_t j = 0; j < skip && ok; ++j) ok = uread(S.IU1, "(200A)", {rec}) == IO_OK;
    const int32_t keep = std::min(S.r, static_cast<int32_t>(S.FCS.rows()));
    for (int32_t i = 1; i <= S.r && ok; ++i) {
        double v = 0.0;
        ok = uread_list(S.IU1, {v}) == IO_OK;
        if (ok && i <= keep) S.FCS(i, k) = v;
    }
    if (!ok && UNITS.LOGU != 0)
        uwrite(UNITS.LOGU, "(200A)", {" RETAINED VALUES MISSING FOR INPUT " + std::string(d.SERNAM(k).str())});
}

// Puts v(1..n) of input k into its transfer-function metric (DIR 1) or back from its own
// model's metric (DIR 2). False when the transform refused the values.
bool transform_values(FVec<double> v, int32_t n, int32_t k, int32_t dir) {
    if (n <= 0) return true;
    const bool into = dir == 1;
    double offset = into ? IMMODEL.IM_PWR(k, 2) : IPMODEL.IP_PWR(k, 2);
    int32_t status = dir;
    PWRTRN(v, n, into ? IMMODEL.IM_PWR(k, 1) : IPMODEL.IP_PWR(k, 1), offset, status);
    return status != -1;
}

// The two banner lines of an input's model in the report.
void predictor_banner(const FChar<22>& name) {
    const int32_t iu = RPTPAGE.IREPU;
    uwrite(iu, "(200A)", {"            ***** THIS IS A PREDICTOR SERIES MODEL *****"});
    uwrite(iu, "(200A)", {std::string_view(line_for_unit(iu, "                  INPUT SERIES NAME IS : " +
                                                                   std::string(name.str()), 42, 63))});
}

// Prints input k's own model as a forecast model.
void print_own_model(int32_t k) {
    const IpmodelRecord& p = IPMODEL;
    ImmodelRecord& f = own_print;
    f.reset();
    copy_prewhitening_to_slot(p, k, f, 1);
    f.ICONST = p.IP_ICON(k);
    f.CONVAL = p.IP_CONST(k);
    print_model_section(prm_kode::FORECAST_MODEL, 1, f, PRM_SITE_INPUT);
}

// The forecast report of input k with forecasts FC and retained values ACT, the run flag
// marking the report as an input's while it prints.
void input_report(ForecastOrigin& S, int32_t k, int32_t code, FVec<double> fc, FVec<double> act) {
    RunctlRecord& rc = RUNCTL;
    const DatsetRecord& d = DATSET;
    double sumf = 0.0, suma = 0.0;
    const int32_t run_flag = rc.DOITAFLAG;
    rc.DOITAFLAG = PREDICTOR_ECHO;
    PRTF(code, {.KMET = S.TR, .IORG = S.o, .NF = d.NF, .FC = fc, .FLO = S.FLOW, .FUP = S.FUPP, .NRET = S.r,
                .ACT = act, .ICONF = static_cast<int32_t>(rc.CLFORE), .ZMULT = rc.ZFORE, .MULTI = S.cumflag,
                .VARTOT = S.cumvar, .KTYPE = d.ITYPE(k), .KSER = k, .KOUT = d.NSERIE, .NOLIM = S.nolimits,
                .SUMF = sumf, .SUMA = suma});
    rc.DOITAFLAG = run_flag;
}

// The baseline forecasts the input's own modelling run stored in "<name>.ORP", read into
// YWORK(1..NF): the name record, then one value a record. The file is deleted once read.
// False, with a note in the run log, when a value is missing or cannot be read: the model's
// forecasts then stand.
bool read_stored_forecasts(const std::string& file, int32_t nf) {
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, file)) return false;
    FChar<200> rec;
    bool ok = uread(iu, "(200A)", {rec}) == IO_OK;
    for (int32_t i = 1; i <= nf && ok; ++i) {
        double v = 0.0;
        ok = uread(iu, "(1F25.10)", {v}) == IO_OK && std::isfinite(v);
        if (ok) DATVAL.YWORK(i) = v;
    }
    FILECLOSE(iu, 1);
    if (!ok && UNITS.LOGU != 0) uwrite(UNITS.LOGU, "(200A)", {" STORED FORECASTS UNREADABLE IN " + file});
    return ok;
}

// The report of an input whose stored baseline forecasts replace its model's: the lines that
// say so, the model's equation from "<name>.QUE", then the stored forecasts in X(o + 1 .., k)
// with the limits moved along with them. False when the stored forecasts cannot be read.
bool use_stored_forecasts(ForecastOrigin& S, int32_t k, const std::string& stem) {
    const DatsetRecord& d = DATSET;
    const FChar<22>& name = d.SERNAM(k);
    const int32_t iu = RPTPAGE.IREPU;
    const int32_t nf = d.NF;
    uwrite(iu, "(/)", {});
    if (RUNCTL.predictor_report == 1) predictor_banner(name);
    uwrite(iu, "(/)", {});
    FChar<60> structure;
    structure = " THE MODEL FOR THIS SERIES INCLUDES DETERMINISTIC STRUCTURE.";
    uwrite(iu, "(200A)", {structure});
    FChar<70> stored;
    stored = " WE WILL USE STORED FORECASTS FOR INPUT SERIES: ";
    stored.sub(49, 70) = name.str();
    uwrite(iu, "(200A)", {std::string_view(line_for_unit(iu, stored.str(), 49, 70))});
    uwrite(iu, "(/)", {});

    const std::string que = series_file_name(stem, "QUE");
    if (whole_name_exists(que)) {
        int32_t qu = 0;
        if (open_plain_if_possible(qu, que)) {
            uwrite(iu, "(/)", {});
            FChar<100> line;
            // The input's equation text: its series names come from outside.
            while (uread(qu, "(200A)", {line}) == IO_OK)
                uwrite(iu, "(200A)", {std::string_view(line_for_unit(iu, line.str(), 1, 100))});
            FILECLOSE(qu, 1);
            uwrite(iu, "(/)", {});
        }
    }
    const std::string orp = series_file_name(stem, "ORP");
    if (SIMSET.simulated()) {
        LINBUF = "* IN BJFOR READING BASELINE FORECASTS FROM " + orp;
        if (MODE == 0) {
            if (S.stored_echoed == 0) uwrite(0, "(/)", {});
            S.stored_echoed = 1;
            uwrite(0, "(200A)", {LINBUF.sub(1, 60)});
        }
    }
    if (!read_stored_forecasts(orp, nf)) return false;

    // The input's own modelling run stored its forecasts in its model's metric, the metric
    // the model's forecasts are in here; the limits about the model's forecasts move with
    // them, keeping their half-widths.
    const FVec<double> work(&DATVAL.YWORK(1), nf);
    for (int32_t i = 1; i <= nf; ++i) {
        if (RUNCTL.INTERM == 0) {
            const double shift = work(i) - DATVAL.X(S.o + i, k);
            S.FLOW(i) += shift;
            S.FUPP(i) += shift;
        }
        DATVAL.X(S.o + i, k) = work(i);
    }
    input_report(S, k, PRTF_INPUT, work, S.FCS.col(k));
    return true;
}

}  // namespace

void forecast_stochastic_input(ForecastOrigin& S, int32_t k) {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    RunctlRecord& rc = RUNCTL;
    const IpmodelRecord& p = IPMODEL;
    const int32_t ns = d.NSERIE, nob = d.NOB, nf = d.NF;
    const int32_t o = S.o, r = S.r;
    const FChar<22>& name = d.SERNAM(k);
    const bool transformed = takes_power(IMMODEL.IM_PWR(k, 1));

    if (std::fabs(IMMODEL.IM_PWR(k, 1) - p.IP_PWR(k, 1)) > 0.01) {
        IER = ERR_POWER_MISMATCH;
        return;
    }
    if (o + nf > MAXROW) return;  // the engine takes no origin whose horizon passes the rows

    if (d.ISNU > 0 && r > 0) read_retained(S, k);
    S.TR = transformed ? 2 : 1;
    const int32_t nret = std::min(r, static_cast<int32_t>(S.FCS.rows()));
    // Retained values the transform refuses stay on their own scale, and are not taken back.
    bool retained_in_metric = false;
    if (S.TR == 2 && nret > 0) {
        retained_in_metric = transform_values(S.FCS.col(k), nret, k, 1);
        if (!retained_in_metric) PRTNOTE(8, 3, 1);
    }

    failure_handled(Boundary::Start);
    expand_own_model(k);
    if (IER) return;
    // The weights are the same from every origin: formed once, at the first.
    const int32_t ntot = std::min(nob + nf, MAXPSI);
    if (o == nob && !input_weights(S, k, ntot)) return;

    const double c = p.IP_ICON(k) == 1 ? p.IP_CONST(k) : 0.0;
    if (own.L0 > nob) {
        seasonal_repeat(k, o, nf);
    } else {
        MSFILT(1, 1, own.MLOST + 1, o + nf, o, own.P0.view(), own.L0, own.P.view(), own.LS.view(), MAXTERM, c,
               FVec<double>(&v.X(1, k), MAXROW), MAXROW, own_resid.view());
    }
    same_season_rule(k, o, nf);
    step_level_rule(k, o, nf);
    if (IER) return;
    S.SIG2(k) = own_error_variance(k, o);

    const FVec<double> forecasts(&v.X(o + 1, k), nf);
    if (rc.INTERM == 0) {
        SSFVAR(1, FMat<double>(&S.PSI1(1, k), MAXPSI, 1), FVec<double>(&S.SIG2(k), 1),
               FVec<const int32_t>(&d.ITYPE(1), MAXSER), rc.ZFORE, forecasts, S.FVAR, S.FLOW, S.FUPP, 0.0);
        if (reverses_order(p.IP_PWR(k, 1)))
            for (int32_t i = 1; i <= nf; ++i) std::swap(S.FLOW(i), S.FUPP(i));
    }

    const bool pulse = name_of_kind(name, KIND_PULSE);
    const bool calendar = begins(name, "FIXED_");
    if (!pulse && !calendar && r == 0 && rc.predictor_report == 1) {
        predictor_banner(name);
        if (!file_exists("KITCHSNK.LST")) print_own_model(k);
    }

    // The variance of the input's cumulative forecast, from its own psi weights and the
    // variances just formed; never a figure left from another series.
    S.cumvar = 0.0;
    S.cumflag = 0;
    if (S.TR == 1 && rc.INTERM == 0) {
        S.cumflag = 1;
        if (nf >= 1) SSAVAR(nf, S.FVAR, S.PSI1.col(k), S.cumvar);
    }

    const int32_t n = r == 0 ? 1 : r;
    if (!pulse) {
        if (!calendar) {
            // The no-change reference of the input's accuracy is the input's own last value.
            PRTFH(S.TR, 0, ns, k, nf, r, n, forecasts, S.FCS.col(k), v.X(o, k));
            if (rc.predictor_report == 1) {
                FChar<40> line;
                line = " SERIES NAME IS : ";
                line.sub(19, 40) = name.str();
                uwrite(RPTPAGE.IREPU, "(200A)", {std::string_view(line_for_unit(RPTPAGE.IREPU, line.str(), 19, 40))});
            }
        }
        const std::string stem(name.str().substr(0, static_cast<std::size_t>(std::max(lentrm(name.str(), 22), 0))));
        const bool stored = !stem.empty() && whole_name_exists(series_file_name(stem, "ORP"));
        if (!stored || !use_stored_forecasts(S, k, stem))
            input_report(S, k, PRTF_INPUT, forecasts, S.FCS.col(k));
    }

    if (S.TR == 2) {
        // Back on the input's own scale for the report of that scale, then into the
        // transfer function's metric again, where the output's equation reads them.
        // Forecasts that cannot be taken back (outside the inverse's domain) keep the values
        // they have in the metric: the inverse leaves them partly changed.
        std::copy_n(&forecasts(1), nf, &metric_forecasts(1));
        const bool back = transform_values(forecasts, nf, k, 2);
        transform_values(S.FUPP, nf, k, 2);
        transform_values(S.FLOW, nf, k, 2);
        if (retained_in_metric) transform_values(S.FCS.col(k), nret, k, 2);
        S.skiplabel = 1;
        S.TR = 1;
        if (rc.INTERM == 1) S.nolimits = 1;
        input_report(S, k, PRTF_INPUT_TAKEN_BACK, forecasts, S.FCS.col(k));
        if (back)
            transform_values(forecasts, nf, k, 1);
        else
            std::copy_n(&metric_forecasts(1), nf, &forecasts(1));
    }
}

void forecast_input_series(ForecastOrigin& S, int32_t k) {
    if (DATSET.ITYPE(k) == 0)
        forecast_stochastic_input(S, k);
    else
        supplied_input(S, k);
    // Whatever the input, the later inputs and the output print their reports in full.
    RunctlRecord& rc = RUNCTL;
    rc.IPRFOX = 1;
    rc.IPRFOR = 1;
    rc.IPRFO1 = 1;
}

}  // namespace qbx
