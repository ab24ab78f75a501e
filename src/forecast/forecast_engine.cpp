#include "forecast/forecast_engine.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "calendar/fixed_day_indicators.h"
#include "calendar/month_effects.h"
#include "estimation/identification_statistics.h"
#include "forecast/forecast_table.h"
#include "forecast/forecast_variance.h"
#include "forecast/inflation_factors.h"
#include "forecast/input_forecasts.h"
#include "forecast/output_forecasts.h"
#include "forecast/recomputation.h"
#include "foundation/build_flavour.h"
#include "foundation/earlier_hooks.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/model_filter.h"
#include "foundation/notes.h"
#include "foundation/polynomial.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/forecast_confidence.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/forecast_work.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/exact_real.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/utf8.h"

namespace qbx {

namespace {

constexpr int32_t MAXPI = 60;  // series up to which "PI.TXT" is written


// Call sites of the expansion, shown in its trace name.
constexpr int32_t SITE_WEIGHTS = 61;   // the whole model, for the weights
constexpr int32_t SITE_FORECAST = 62;  // the whole model, at each forecast origin
constexpr int32_t SITE_ONE_SERIES = 63;  // one series alone, for its response weights

// The expansion of one series on its own: its factors in a one-slot model with the output's
// differencing. Kept apart from MSEXOUT, which holds the whole model's expansion that the
// later steps use.
struct OneSeries {
    FArray<int32_t, 2> NF;
    FArray<int32_t, MAXFAC> NPF;
    FArray<int32_t, MAXNP> LAG;
    FArray<double, MAXNP> PAR;
    FArray<double, MAXNP> SE;
    FArray<int32_t, 1> ND;
    FArray<int32_t, MAXDIF> DLAG;
    FArray<double, MAXTERM> P0;  // its denominator D
    FArray<double, MAXTERM> P;   // its numerator U
    FArray<int32_t, 1> LS;
    int32_t L0;
    int32_t MLOST;
    ExpansionExtents written;  // what the expansions and the differencing below wrote into P0 and P
};
OneSeries one;

// The coefficient vector of the expansion: not used when the model's own coefficients are
// expanded, but never the forecast arrays that share the work area.
FArray<double, MAXTNP> unused_b;
FArray<double, MAXTNP> unused_s;

FArray<double, MAXSER> pi_row;  // one row of "PI.TXT"
std::string theta_text;         // a block of records of "THETA.RPT"

bool transformed(int32_t k) { return takes_power(IMMODEL.IM_PWR(k, 1)); }

// Puts X(1..N) of series k into its model's metric (DIR 1) or back (DIR 2). The model's
// offset is handed over as a copy, as the transform clears the offset it is given. False
// when the transform refused the values.
bool transform(double* x, int32_t n, int32_t k, int32_t dir) {
    if (n <= 0) return true;
    double offset = IMMODEL.IM_PWR(k, 2);
    int32_t status = dir;
    PWRTRN(FVec<double>(x, n), n, IMMODEL.IM_PWR(k, 1), offset, status);
    return status != -1;
}

bool begins(const FChar<22>& name, std::string_view prefix) {
    return name.str().substr(0, prefix.size()) == prefix;
}

// Expands the whole model into MSEXOUT (with the constant's place when ICONST is 1).
void expand_whole_model(int32_t iconst, int32_t site) {
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    const int32_t ns = DATSET.NSERIE;
    int32_t kb = 0;
    ExpansionModel model = expansion_model(m);
    model.ICONST = iconst;
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, unused_b.view(), unused_s.view(), ns, ns, model, kb, expansion_output(x),
         site);
}


// N / D to NOUT weights as the long division gives them, the first NEED always and the rest
// as far as they have not died out (see quotient_terms). Returns the number of weights
// written. Weights beyond 1e300 end the call with their own code: the model is explosive (or
// not invertible, for the inverted form), and no weight file or forecast can be made from it.
int32_t divide(FVec<const double> D, int32_t ND, FVec<const double> N, int32_t NN, int32_t NOUT, int32_t NEED,
               FVec<double> Q) {
    const int32_t made = quotient_terms(D, ND, N, NN, NOUT, NEED, Q);
    if (made >= 0 || IER) return made;
    IER = ERR_WEIGHTS_OVERFLOW;
    if (UNITS.LOGU != 0)
        uwrite(UNITS.LOGU, "(A,I6)", {" THE MODEL'S WEIGHTS PASS 1E300 AT LAG", -made - 1});
    return made;
}

// Response weights of series k on its own: its denominator D (for the output its
// autoregressive factors, for an input its transfer function's denominator) with the
// output's differencing, and its numerator U (moving-average factors, or the transfer
// function's numerator times the input's own differencing), expanded to NTOT weights.
void one_series_weights(int32_t k, int32_t ntot, FVec<double> psi) {
    const ImmodelRecord& m = IMMODEL;
    const int32_t ns = DATSET.NSERIE;
    one.NF(1) = m.IM_NF(1, k);
    one.NF(2) = m.IM_NF(2, k);
    for (int32_t f = 1; f <= MAXFAC; ++f) one.NPF(f) = m.IM_NPF(f, k);
    for (int32_t j = 1; j <= MAXNP; ++j) {
        one.LAG(j) = m.IM_LAG(j, k);
        one.PAR(j) = m.IM_PAR(j, k);
        one.SE(j) = m.IM_SE(j, k);
    }
    one.ND(1) = m.IM_ND(ns);
    for (int32_t i = 1; i <= MAXDIF; ++i) one.DLAG(i) = m.IM_DLAG(i, ns);

    MsexoutRecord& x = MSEXOUT;  // its work polynomials only
    double conval = 0.0, conse = 0.0;
    int32_t kb = 0;
    MSEX(k < ns ? FACTOR_FORM_NUMERATOR : FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, unused_b.view(), unused_s.view(), 1, 1,
         ExpansionModel{.ICONST = 0,
                        .CONVAL = conval,
                        .CONSE = conse,
                        .IM_NF = one.NF.view(),
                        .IM_ND = one.ND.view(),
                        .IM_DLAG = one.DLAG.view(),
                        .IM_NPF = one.NPF.view(),
                        .IM_LAG = one.LAG.view(),
                        .IM_PAR = one.PAR.view(),
                        .IM_SE = one.SE.view()},
         kb,
         ExpansionOutput{.P0 = one.P0.view(),
                         .P = one.P.view(),
                         .L0 = one.L0,
                         .LS = one.LS.view(),
                         .MLOST = one.MLOST,
                         .W1 = x.W1.view(),
                         .W2 = x.W2.view()},
         SITE_ONE_SERIES, &one.written);
    if (IER) return;

    int32_t lu = one.LS(1);
    if (k < ns) {
        for (int32_t i = 1; i <= std::min(m.IM_ND(k), MAXDIF); ++i) {
            const int32_t d = m.IM_DLAG(i, k);
            if (d < 1 || d + 1 > MAXTERM) continue;
            for (int32_t j = 1; j <= d + 1; ++j) x.W1(j) = 0.0;
            x.W1(1) = 1.0;
            x.W1(d + 1) = -1.0;
            int32_t nc = 0;
            POLYMUL(one.P.view(), lu, x.W1.view(), d + 1, MAXTERM, x.W2.view(), nc);
            for (int32_t j = 1; j <= nc; ++j) one.P(j) = x.W2(j);
            one.written.p_rows = std::max(one.written.p_rows, nc);
            lu = nc;
        }
    }
    if (one.L0 == 1) {
        const int32_t n = std::min(lu, ntot);
        for (int32_t j = 1; j <= n; ++j) psi(j) = one.P(j);
        for (int32_t j = n + 1; j <= ntot; ++j) psi(j) = 0.0;
    } else {
        divide(one.P0.view(), one.L0, one.P.view(), lu, ntot, ntot, psi);
    }
}

// "THETA.RPT": the output's psi weights down to the last one above 1e-6, but at least NF;
// weights beyond the MADE computed are 0. Written as one block of records.
void write_theta(FVec<const double> psi, int32_t made, int32_t nf) {
    int32_t m = 0;
    for (int32_t j = made; j >= 1; --j)
        if (std::fabs(psi(j)) > 1e-6) {
            m = j;
            break;
        }
    m = std::min<int32_t>(std::max(m, nf), static_cast<int32_t>(psi.size()));
    if (m < 1) return;
    int32_t iu = 0;
    if (!open_pooled(iu, "THETA.RPT")) return;
    // Each record as a free write of the one weight makes it, gathered into blocks of about
    // 60 kB: each block is written as one record of the unit (which ends it with a newline),
    // so the file holds the same lines with few writes and no buffer of the whole file.
    constexpr std::size_t kBlock = 60 * 1024;
    theta_text.reserve(kBlock + 64);
    theta_text.clear();
    for (int32_t j = 1; j <= m; ++j) {
        if (theta_text.size() >= kBlock) {
            io_write_record(iu, theta_text);
            theta_text.clear();
        } else if (j > 1) {
            theta_text += '\n';
        }
        append_list_real(theta_text, j <= made ? psi(j) : 0.0);
    }
    io_write_record(iu, theta_text);
    FILECLOSE(iu, 0);
}

// The weights of both blocks and their files. NTOT is NOB + NF weights per column.
void model_weights(int32_t ntot, int32_t nf, FMat<double> PSI1, FMat<double> PSI2) {
    const int32_t ns = DATSET.NSERIE;
    expand_whole_model(0, SITE_WEIGHTS);
    if (IER) return;
    MsexoutRecord& x = MSEXOUT;
    const FMat<double> P(x.P.data(), MAXTERM, MAXSLOT);

    // Inverted form: each input's polynomial and the output side over the output's error
    // polynomial.
    for (int32_t k = 1; k < ns; ++k) {
        FVec<double> col = PSI1.col(k);
        if (x.LS(ns) == 1) {
            const int32_t n = std::min(x.LS(k), ntot);
            for (int32_t j = 1; j <= n; ++j) col(j) = P(j, k);
            for (int32_t j = n + 1; j <= ntot; ++j) col(j) = 0.0;
        } else {
            divide(P.col(ns), x.LS(ns), P.col(k), x.LS(k), ntot, ntot, col);
            if (IER) return;
        }
    }
    divide(P.col(ns), x.LS(ns), x.P0.view(), x.L0, ntot, ntot, PSI1.col(ns));
    if (IER) return;

    if (ns == 1) {
        // The psi weights of a model without inputs, of the whole weight column as far as
        // they are read: lags 0 to NF for the variances, the cumulative variance and the
        // impulse responses, and up to the last weight that has not died out for "THETA.RPT".
        const int32_t made = divide(x.P0.view(), x.L0, P.col(1), x.LS(1), MAXPSI, std::min(nf + 1, MAXPSI), PSI2.col(1));
        if (IER) return;
        write_theta(PSI2.col(1), made, nf);
        return;
    }
    for (int32_t k = 1; k <= ns; ++k) {
        one_series_weights(k, ntot, PSI2.col(k));
        if (IER) return;
    }
}

// The PMML export of the final model, in the inverted form of its equation,
//     Y(t) = C + sum over inputs k, lags j of (Pk/PY)(j) Xk(t-j) - sum over j >= 1 of (P0/PY)(j) Y(t-j),
// where the model adds its constant c to P0(B) Y, so that C = c / PY(1): the constant divided
// by the error side's polynomial at B = 1 (the moving-average factors times every input's
// denominator), which is c itself only when there are none.
// from the inverted-form weights of PSI1 (NWEIGHTS per column, lag 0 first, before "PI.TXT"
// moves the output's column). One block per series in series order, pulse inputs left out,
// the output last; each block runs to its last weight above 0.001 in magnitude (an input's
// weights in the units of an input near 1 and an output near 100, input_coefficient_units
// carrying the bound to the data's; the output's own weights are plain numbers). The output's
// own block holds the coefficients of its past values (0 at lag 0, which is the predicted
// field and always written, so the document names what it predicts). The blocks are handed
// over in IWORK and YWORK, whose contents are put back afterwards.
[[maybe_unused]] void export_pmml(FMat<double> PSI1, int32_t nweights) {
    static FArray<int32_t, MAXSER> saved_counts;
    static FArray<double, MAXROW> saved_terms;
    const DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    const int32_t ns = d.NSERIE;
    const int32_t saved = std::min(ns, MAXIWS);
    for (int32_t i = 1; i <= saved; ++i) saved_counts(i) = IWORK(i);

    int32_t n = 0, f = 1;
    bool fits = true;
    for (int32_t k = 1; k <= ns && fits; ++k) {
        if (k < ns && name_of_kind(d.SERNAM(k), KIND_PULSE)) continue;
        const auto weight = [&](int32_t row) {
            if (k < ns) return PSI1(row, k);
            return row == 1 ? 0.0 : -PSI1(row, ns);
        };
        int32_t terms = k == ns ? 1 : 0;
        const double cut = 0.001 * (k < ns ? input_coefficient_units(k) : 1.0);
        for (int32_t row = nweights; row > terms; --row)
            if (std::fabs(weight(row)) > cut) {
                terms = row;
                break;
            }
        if (f + terms > MAXROW) {
            fits = false;
            break;
        }
        IWORK(++n) = terms;
        for (int32_t row = 1; row <= terms; ++row) {
            saved_terms(f + row) = v.YWORK(f + row);
            v.YWORK(f + row) = weight(row);
        }
        f += terms;
    }
    // The error polynomial at B = 1 (its coefficients' sum). A sum of about 0 (a moving-average
    // part with a unit root) leaves no finite intercept: no document then either.
    MsexoutRecord& x = MSEXOUT;
    const FMat<double> P(x.P.data(), MAXTERM, MAXSLOT);
    double py1 = 0.0;
    for (int32_t j = 1; j <= x.LS(ns); ++j) py1 += P(j, ns);
    const bool finite = std::fabs(py1) >= 1e-8;
    saved_terms(1) = v.YWORK(1);
    v.YWORK(1) = IMMODEL.ICONST == 1 && finite ? IMMODEL.CONVAL / py1 : 0.0;
    if (fits && finite) {
        call_hook(kEarlierHooks.PMMLMOD, n, f);
    } else {
        // Terms beyond the work column, or no finite intercept: no document rather than a
        // cut or wrong model.
        if (UNITS.LOGU != 0)
            uwrite(UNITS.LOGU, "(200A)",
                   {fits ? " PMMLMOD.TXT NOT WRITTEN: THE NOISE MODEL HAS A UNIT ROOT"
                         : " PMMLMOD.TXT NOT WRITTEN: THE MODEL'S TERMS DO NOT FIT THE EXPORT"});
        FILEDEL("PMMLMOD.TXT");
    }
    for (int32_t i = 1; i <= f; ++i) v.YWORK(i) = saved_terms(i);
    for (int32_t i = 1; i <= saved; ++i) IWORK(i) = saved_counts(i);
}

// The columns of an input's weights in "PI.TXT" when its fixed fields do not show them: a
// blank and a field of twelve.
constexpr int32_t PI_WIDE = 13;

// The count of significant digits a fixed-point text shows.
int32_t shown_digits(std::string_view text) {
    int32_t n = 0;
    for (char c : text)
        if (c >= '0' && c <= '9' && (n > 0 || c != '0')) ++n;
    return n;
}

// The columns of input K's weights in rows 1..ROWS of "PI.TXT": the eight of F8.3 where they
// show the column (its largest weight with at least three significant digits, none too large
// for the field or filling it), else PI_WIDE. An input's weights are the output's units per unit of the
// input, so inputs and outputs in small or large units would leave a column of 0.000 or of
// asterisks; the output's own weights have no units and keep their fields.
int32_t pi_column_width(FMat<double> PSI1, int32_t k, int32_t rows) {
    if (k == DATSET.NSERIE) return 8;
    double lo = 0.0, hi = 0.0, largest = 0.0;
    for (int32_t t = 1; t <= rows; ++t) {
        const double v = PSI1(t, k);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (std::fabs(v) > std::fabs(largest)) largest = v;
    }
    if (largest == 0.0) return 8;
    FChar<8> field;
    for (double v : {lo, hi}) {
        write_internal(field, "(F8.3)", {v});
        // Asterisks, or a text that fills the eight columns and runs into the lag or the
        // column before it ("1638.7251508.314").
        if (field.str().find('*') != std::string_view::npos || field.str()[0] != ' ') return PI_WIDE;
    }
    write_internal(field, "(F8.3)", {largest});
    return shown_digits(field.str()) >= 3 ? 8 : PI_WIDE;
}

// "PI.TXT": the inverted-form weights per lag, with the output's column (NTOT weights) moved
// down one row first (row t shows its weight of lag t - 2), which it keeps for the rest of
// the stage. A column of an input whose weights F8.3 does not show is PI_WIDE columns wide,
// each weight after a blank as the forecast tables write theirs in F12.3 (table_real_text),
// its name's heading as far into the column as the others'; a table whose columns all show
// is written as ever.
void write_pi(FMat<double> PSI1, int32_t ntot) {
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    // The column holds NTOT weights and zeros after them.
    for (int32_t t = std::min(ntot + 1, MAXPSI); t >= 2; --t) PSI1(t, ns) = PSI1(t - 1, ns);
    PSI1(1, ns) = 0.0;

    int32_t iu = 0;
    if (!open_pooled(iu, "PI.TXT")) return;
    const int32_t report_unit = RPTPAGE.IREPU;
    RPTPAGE.IREPU = iu;
    PRTNOTE(128, 5, 1);
    RPTPAGE.IREPU = report_unit;
    uwrite(iu, "(/)", {});
    FChar<80> line;
    line = " RIGHT-HAND SIDE CONSTANT IS = ";
    line.sub(32, 56) = table_real_text(IMMODEL.ICONST == 1 ? IMMODEL.CONVAL : 0.0, 25, "(F25.10)");
    uwrite(iu, "(200A)", {line});
    uwrite(iu, "(/)", {});
    FArray<int32_t, MAXPI> width;
    int32_t total = 0;
    for (int32_t k = 1; k <= ns; ++k) total += (width(k) = pi_column_width(PSI1, k, d.NOB));
    FChar<11 + PI_WIDE * MAXPI> head;
    head = "   LAG     ";
    for (int32_t k = 1, at = 12; k <= ns; at += width(k), ++k)
        head.sub(at, at + 7) = utf8_head(d.SERNAM(k).str(), 8);
    uwrite(iu, "(200A)", {head.sub(1, 11 + total)});
    uwrite(iu, "(/)", {});
    if (total == 8 * ns) {
        for (int32_t t = 1; t <= d.NOB; ++t) {
            for (int32_t k = 1; k <= ns; ++k) pi_row(k) = PSI1(t, k);
            uwrite(iu, "(I5,150F8.3)", {t - 1, OutItem::reals(pi_row.data(), ns)});
        }
    } else {
        FChar<5 + PI_WIDE * MAXPI> row;
        for (int32_t t = 1; t <= d.NOB; ++t) {
            write_internal(row.sub(1, 5), "(I5)", {t - 1});
            for (int32_t k = 1, at = 6; k <= ns; at += width(k), ++k) {
                if (width(k) == 8)
                    write_internal(row.sub(at, at + 7), "(F8.3)", {PSI1(t, k)});
                else
                    row.sub(at, at + PI_WIDE - 1) = " " + table_real_text(PSI1(t, k), PI_WIDE - 1, "(F12.3)");
            }
            uwrite(iu, "(200A)", {row.sub(1, 5 + total)});
        }
    }
    FILECLOSE(iu, 0);
}

// The future rows of every input kept in a power-transformed metric, into that metric.
void transform_future_inputs(int32_t rows) {
    const DatsetRecord& d = DATSET;
    const int32_t first = d.NOB + 1;
    const int32_t n = std::min(rows, MAXROW - d.NOB);
    for (int32_t k = 1; k < d.NSERIE; ++k)
        if (d.ITYPE(k) >= 2 && transformed(k)) transform(&DATVAL.X(first, k), n, k, 1);
}

// The output's history from the values in file order, in the model's metric when the output
// is forecast transformed; with the USEMOD switch the calendar inputs are rebuilt over the
// history.
void prepare_output_history(int32_t TR) {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    const int32_t ns = d.NSERIE, nob = d.NOB;
    double* raw = &v.XRAW((ns - 1) * nob + 1);
    if (TR == 2) transform(raw, nob, ns, 1);
    for (int32_t t = 1; t <= nob; ++t) v.X(t, ns) = raw[t - 1];

    if (ITRIGGER(SW_USEMOD) != 1) return;
    for (int32_t k = 1; k < ns; ++k) {
        if (begins(d.SERNAM(k), "FIXED_DAY")) {
            GENDAY2(k);
        } else if (begins(d.SERNAM(k), "FIXED_MON")) {
            int32_t month = 0;
            if (read_internal(d.SERNAM(k).sub(10, 11), "(I2)", {month}) != IO_OK) continue;
            // The work column starts as the input's history, so that a rebuild which leaves
            // rows alone leaves the input as it was.
            for (int32_t t = 1; t <= nob; ++t) v.YWORK(t) = v.X(t, k);
            GENMON1(month);
            for (int32_t t = 1; t <= nob; ++t) v.X(t, k) = v.YWORK(t);
        }
    }
}

// A start model forecast as it stands (neither identified nor estimated in this call: a
// stored model reused with its settings file, or one the host passes with the estimation
// off) comes to the forecasts with no residuals of its own: the residual array holds what an
// earlier pass left there (with inputs, the data less their mean, so that a stored model with
// a pulse got limits 14 times too wide). Its residuals are formed here from the model and
// the history, as the filter of an estimation forms them, with the first one that counts,
// so that the error variance, the residual autocorrelations and the simulation's pool are
// this model's. A model estimated in the call keeps the residuals of its estimation.
void start_model_residuals() {
    const RunctlRecord& r = RUNCTL;
    if (r.IEST != 0 || r.ITFID != 0 || r.DOITAFLAG != 0) return;
    const int32_t ns = DATSET.NSERIE, nob = DATSET.NOB;
    if (nob < 1) return;
    prepare_output_history(transformed(ns) ? 2 : 1);
    expand_whole_model(IMMODEL.ICONST, SITE_WEIGHTS);
    if (IER) return;
    MsexoutRecord& x = MSEXOUT;
    for (int32_t t = 1; t <= nob; ++t) YW(t) = 0.0;
    const double c = IMMODEL.ICONST == 1 ? IMMODEL.CONVAL : 0.0;
    const int32_t first = std::min(x.MLOST + 1, nob);
    MSFILT(1, ns, first, nob, nob, x.P0.view(), x.L0, x.P.flat(), x.LS.view(), MAXTERM, c, DATVAL.X.flat(), MAXROW,
           YW.view());
    IAAPTR = first;
}

// True when some input is stochastic (type 0), forecast by the engine from its own model.
bool stochastic_input() {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (DATSET.ITYPE(k) == 0) return true;
    return false;
}

// Reloads FCS from "TEMP.KVP", the retained values staged per series in blocks of ISNU
// values: the first NF values of each block (all of them when the block is shorter). A
// file that ends early leaves the values not read as they were and is noted in the run log.
void reload_retained(FMat<double> FCS, int32_t nf) {
    const DatsetRecord& d = DATSET;
    const int32_t block = d.ISNU;
    if (block <= 0) return;
    const int32_t keep = std::min<int32_t>({nf, block, static_cast<int32_t>(FCS.rows())});
    int32_t iu = 0;
    if (!open_pooled(iu, "TEMP.KVP")) return;
    bool complete = true;
    for (int32_t k = 1; k <= d.NSERIE && complete; ++k) {
        if (d.ISERNO(k) == 0) continue;
        for (int32_t i = 1; i <= block; ++i) {
            double value = 0.0;
            if (uread_list(iu, {value}) != IO_OK) {
                complete = false;
                break;
            }
            if (i <= keep) FCS(i, k) = value;
        }
    }
    FILECLOSE(iu, 0);
    if (!complete && UNITS.LOGU != 0)
        uwrite(UNITS.LOGU, "(200A)", {" TEMP.KVP HOLDS FEWER RETAINED VALUES THAN STAGED"});
}

}  // namespace

void BJFOR(int32_t& IU1, int32_t& IU2, int32_t NF, FMat<double> FCS, FMat<double> PSI1,
           FMat<double> PSI2, FVec<double> SIG2, FVec<double> FVAR, FVec<double> FLOW,
           FVec<double> FUPP) {
    Trace trace("BJFOR");
    DatsetRecord& d = DATSET;
    RunctlRecord& rc = RUNCTL;
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    DatvalRecord& v = DATVAL;
    const int32_t ns = d.NSERIE, nob = d.NOB;

    const int32_t ntot = nob + d.NF;
    if (d.ISNU == 0) ISNUC = 0;
    start_model_residuals();
    if (IER) return;
    if (IAAPTR < 1) IAAPTR = 1;
    SIG2(ns) = output_error_variance();
    // The forecast variance and the safety stock take the autocorrelations of this model's
    // residuals from the output's ".AC3" file.
    if (nob >= IAAPTR)
        write_residual_autocorrelations(FVec<const double>(&YW(IAAPTR), nob - IAAPTR + 1), nob - IAAPTR + 1);
    if (IER) return;

    ++NFSTAGE;
    RPTPAGE.LINE = "MODEL STAGE:          FORE";
    write_internal(RPTPAGE.LINE.sub(18, 21), "(BN,I4)", {NFSTAGE});

    if (d.ISNU == d.IWNU) ISNUC = d.ISNU;
    if (transformed(ns)) rc.IPOS = 0;
    FILEDEL("TEMP.KVP");
    FILECOPY("TEMP4.KVP", "TEMP.KVP");
    if (IER) return;

    // The weight blocks arrive cleared (the stage clears its work area before the call), and
    // the weights are written as far as they are read, so they need no clearing here. The
    // data matrix's copy and the cleared work column cover the rows of the history, the
    // horizon and the retained values: no reader looks beyond them.
    const int32_t rows = std::min(MAXXWORK, std::max(nob, d.NOBIMP) + d.NF + std::max(ISNUC, 0));
    for (int32_t k = 1; k <= ns; ++k) std::copy_n(&v.X(1, k), rows, &SIMWORK.SIMS(1, k));
    std::fill_n(&v.YWORK(1), std::min(rows, MAXNOB), 0.0);
    if (ISNUC != 0 && d.ISERNO(0) == 1) FUTVAL.NEXTRA = ISNUC;

    model_weights(ntot, d.NF, PSI1, PSI2);
    if (IER) return;
    if constexpr (kEarlierBuild) {
        if (ITRIGGER(SW_PMML) == 1 && rc.DOITAFLAG == 0) export_pmml(PSI1, ntot);
    }
    if (ns <= MAXPI) {
        write_pi(PSI1, ntot);
        if (IER) return;
    }

    ForecastOrigin S;
    S.IU1 = IU1;
    S.IU2 = IU2;
    S.NF = NF;
    S.FCS = FCS;
    S.PSI1 = PSI1;
    S.PSI2 = PSI2;
    S.SIG2 = SIG2;
    S.FVAR = FVAR;
    S.FLOW = FLOW;
    S.FUPP = FUPP;
    S.nolimits = std::fabs(rc.CLFORE) <= 1e-6 ? 1 : 0;
    if (S.nolimits == 1) set_forecast_confidence(ConfidenceSource::no_limits, rc.CLFORE);
    S.o = nob;
    S.r = d.ISNU;
    if (S.r < 0) return;

    for (;;) {
        // A led event input's future rows in X were moved one period earlier when the lead
        // was chosen; an input forecast that re-reads its block of supplied future values
        // from "DATAYOU.123" brings the unmoved values back into those rows.
        for (int32_t k = 1; k < ns && IER == 0; ++k) forecast_input_series(S, k);
        // The future-values file that led inputs read at this origin is closed before the
        // output is forecast.
        if (S.IUFUT != 0) {
            FILECLOSE(S.IUFUT, 0);
            S.IUFUT = 0;
        }
        if (IER) return;
        if ((S.r == 0 && ITYPIN != 0 && d.ISERNO(0) > 1) || S.o == nob + ISNUC)
            transform_future_inputs(d.NF + ISNUC);

        S.TR = 1;
        if (transformed(ns)) {
            S.TR = 2;
            if (S.r > 0) transform(FCS.data() + (ns - 1) * FCS.ld(), std::min<int32_t>(S.r, FCS.rows()), ns, 1);
        }

        expand_whole_model(m.ICONST, SITE_FORECAST);
        if (IER) return;
        // The constant enters only a model that has one, at every origin: without it CONVAL
        // may still hold a start value of the estimation.
        const double c = m.ICONST == 1 ? m.CONVAL : 0.0;
        const FVec<const int32_t> types = d.ITYPE.from(1);
        if (ns == 1) {
            SSFVAZ(ns, PSI2, types);
            MSFILI(MSFILI_SITE_SINGLE_SERIES, 1, 1, x.MLOST + 1, S.o + d.NF, S.o, x, c, v.X.flat(), MAXROW,
                   YW.view());
        } else {
            prepare_output_history(S.TR);
            SSFVAZ(ns, PSI2, types);
            MSFILI(MSFILI_SITE_WITH_INPUTS, 1, ns, x.MLOST + 1, S.o + d.NF, S.o, x, c, v.X.flat(), MAXROW,
                   YW.view());
        }
        if (IER) return;

        if (rc.DOITAFLAG == 1) {
            // The baseline run of an input: its forecast table from the last origin only.
            if (S.r == 0) {
                // The table's limits and standard deviations are the input's own, formed
                // here from its model: the output's later steps, which form them otherwise,
                // do not run for a baseline.
                forecast_limits_alone(S);
                if (IER) return;
                d.NOB = S.o;
                // Still in the transformed metric when the input is modelled so: no floor at
                // the smallest observation of the series' own scale.
                WRF(rc.INTERM == 1 ? 2 : 1, FLOW, FUPP, IU2, d.NF, 0, d.SERNAM(ns),
                    ns == 1 ? wrf_site::ENGINE_SINGLE : wrf_site::ENGINE_INPUTS, S.TR != 2, FVAR);
                d.NOB = nob;
            }
            return;
        }

        finish_output_forecasts(S);
        if (IER) return;

        // The output's forecasts from this origin, where the simulation looks for them.
        for (int32_t t = nob + 1; t <= nob + d.NF; ++t) SIMWORK.SIMS(t, ns) = v.X(t, ns);

        bool retained_output = false;
        const int32_t nret = std::min<int32_t>(ISNUC, FCS.rows());
        // Retained values beyond 1e-6 for data near 100, carried to the output's scale.
        const double none = 1e-8 * history_scale(ns, nob);
        for (int32_t i = 1; i <= nret; ++i)
            if (std::fabs(FCS(i, ns)) > none) retained_output = true;
        if (S.NF != 0 && file_exists("TEMP.KVP")) reload_retained(FCS, S.NF);

        bool stop = false;
        bool step = true;
        if (retained_output) {
            if (FUTVAL.NEXTRA == 0) {
                stop = true;
                step = false;
            } else {
                if (ISNUC == 0) return;
                if (d.IWNU == d.ISNU && S.r == d.NF) {
                    stop = true;
                    step = false;
                }
            }
        }
        if (step) {
            if (S.r <= 0) {
                stop = true;
            } else {
                S.r -= 1;
                // An origin whose horizon would run past the rows of X is not taken.
                if (d.IWNU <= 0 || S.o + 1 + d.NF > MAXROW) {
                    stop = true;
                } else if (stochastic_input()) {
                    // A stochastic input's column holds its forecasts from the first origin
                    // in the rows after NOB, not its observed values: a later origin would
                    // take those forecasts for observations. The forecasts stay those of the
                    // first origin, which the retained values are compared with. The log
                    // says so only when a later origin was due (enough retained values left).
                    stop = true;
                    if (S.r >= d.NF && UNITS.LOGU != 0)
                        uwrite(UNITS.LOGU, "(200A)",
                               {" LATER FORECAST ORIGINS NOT TAKEN: A STOCHASTIC INPUT HAS NO VALUES AFTER THE FIRST"});
                } else {
                    S.o += 1;
                    for (int32_t k = 1; k <= ns; ++k)
                        if (!intervention_mark(d.SERNAM(k))) transform(&v.X(S.o, k), 1, k, 1);
                }
            }
        }
        if ((d.IWNU == 0 && d.NF == d.ISNU) || S.r < d.NF || stop) return;
    }
}

}  // namespace qbx
