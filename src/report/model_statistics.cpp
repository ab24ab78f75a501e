#include "report/model_statistics.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/build_flavour.h"
#include "foundation/fit_statistics.h"
#include "foundation/notes.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/series_run.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "report/report_template.h"
#include "report/variable_labels.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Whether the block is printed for this call, by the step marker of the modelling stages
// (SERIESRUN.ESTCALL, the step last passed) and the estimation report switches.
bool block_wanted(int32_t KIND) {
    const int32_t step = SERIESRUN.ESTCALL;
    if (step == 0 || (step >= 30 && step <= 37 && step != 33) || (step >= 141 && step <= 180) ||
        (step >= 451 && step <= 460))
        return false;
    if (RUNCTL.IPREST != 1) return false;
    if (step == 7 || step == 12 || step == 33) return true;
    return KIND != prteh_kind::ESTIMATION || RUNCTL.IPRES2 + RUNCTL.IPRES3 != 0;
}

// The columns of value position I in the report line, or false when the template row did not
// give a usable position.
bool value_columns(int32_t I, int32_t& first, int32_t& last) {
    first = RPTFLD.FIRSTC(I);
    last = RPTFLD.LASTC(I);
    return first >= 1 && first <= last && last <= LINE_WIDTH;
}

// Writes a value into value position I of the report line with the position's record format.
void put_value(int32_t I, OutItem value) {
    int32_t first = 0, last = 0;
    if (!value_columns(I, first, last)) return;
    write_internal(RPTPAGE.LINE.sub(first, last), RPTFLD.FMTS(I).trim(), {value});
}

// Writes a word in place of a value ("NA" for a statistic that cannot be computed).
void put_word(int32_t I, std::string_view word) {
    int32_t first = 0, last = 0;
    if (!value_columns(I, first, last)) return;
    write_internal(RPTPAGE.LINE.sub(first, last), "(200A)", {word});
}

void print_report_line() { uwrite(RPTPAGE.IREPU, "(200A)", {RPTPAGE.LINE.sub(1, 80)}); }
void print_text(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void print_two_empty_lines() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

// The values of the block's statistic rows.
struct BlockValues {
    int32_t R;        // residuals
    double mean;      // residual mean (0 when at most 1e-5 in magnitude for data near 100)
    double sos;       // residual sum of squares
    double var;       // SOS / R
    double sem;       // standard error of the mean
    double mad;       // mean absolute deviation
    Fit fit;          // the fit the block describes
};

// The verdict row of NOTETAB for Durbin-Watson statistic DW against the bounds DL and DU;
// 0 for none (a statistic above 4).
int32_t dw_verdict(double DW, double DL, double DU) {
    if (DW >= 0.0 && DW < DL) return 83;
    if ((DW >= DL && DW <= DU) || (DW >= 4.0 - DU && DW < 4.0 - DL)) return 84;
    if (DW > DU && DW < 4.0 - DU) return 85;
    if (DW >= 4.0 - DL && DW <= 4.0) return 86;
    return 0;
}

// The Durbin-Watson statistic of the residuals E(FIRST..N): the squared changes between
// consecutive residuals over the residuals' sum of squares (2 when that is 0). The first
// residual has no predecessor among the residuals, so its change counts 0: what the caller's
// array holds before it is not a residual of this model.
double durbin_watson(FVec<const double> E, int32_t FIRST, int32_t N) {
    double changes = 0.0, squares = 0.0;
    for (int32_t t = FIRST; t <= N; ++t) {
        const double e = E(t);
        squares += e * e;
        if (t > FIRST) {
            const double d = e - E(t - 1);
            changes += d * d;
        }
    }
    return squares == 0.0 ? 2.0 : changes / squares;
}

void print_block(int32_t IDUM, int32_t ISER, int32_t N, int32_t IFIRST, FVec<const double> E,
                 const BlockValues& v, const AkaikeValue& aic) {
    print_text("MODEL STATISTICS AND EQUATION FOR THE CURRENT EQUATION (DETAILS FOLLOW).");

    // The variable head and the value positions of the block.
    int32_t icur = template_block_start(6);
    TBLINES(2, 0, IDUM, 0, icur);
    PRTVLAB(icur, ISER, ISER);
    TBLINES(3, 3, IDUM, 0, icur);

    const double adj = v.sos / v.fit.IDFRES;
    for (int32_t row = 1; row <= 15; ++row) {
        TBLINES(0, 1, IDUM, 0, icur);
        switch (row) {
            case 2: put_value(1, v.R); break;
            case 3: put_value(2, v.fit.IDFRES); break;
            case 4: put_value(3, v.mean); break;
            case 5: put_value(3, v.sos); break;
            case 6: put_value(3, v.var); break;
            case 7: put_value(3, adj); break;
            case 8:
                if (adj <= 0.0) put_word(3, "NA");
                else put_value(3, std::sqrt(adj));
                break;
            case 9: put_value(3, v.sem); break;
            case 10:
                if (std::fabs(v.sem) <= 1e-6 * output_units_ratio()) put_word(3, "NA");
                else put_value(3, v.mean / v.sem);
                break;
            case 11: put_value(3, v.mad); break;
            case 12:
                // A zero variance has no Akaike value: "NA", not the value of an earlier model.
                if (aic.known) put_value(3, aic.value);
                else put_word(3, "NA");
                break;
            case 15:
                if (v.fit.R < 0.0) put_word(3, "NON-ESTIMABLE");
                else put_value(3, v.fit.R);
                break;
            default: break;
        }
        print_report_line();
        if (row == 12) {
            print_two_empty_lines();
            if constexpr (flavour::kAicCaveatAndLog) {
                print_text("      You cannot compare AIC values between models with different ");
                print_text("      orders of differencing OR sample size OR transformation.");
            }
            print_two_empty_lines();
        }
    }

    // The Durbin-Watson statistic, with a verdict from the bounds when the model has inputs.
    if (RUNCTL.INTERM == 0 && v.fit.R < 0.999999 && N > 14) {
        const double dw = durbin_watson(E, IFIRST, N);
        RPTPAGE.LINE = " Durbin-Watson Statistic        =[A-A(T-1)]**2/A**2";
        put_value(3, dw);
        print_report_line();
        print_text(" ");
        const int32_t k = ISER - 1;
        if (k > 0) {
            const int32_t kp = std::min(k, DW_REGRESSORS);
            const int32_t c = N <= 40 ? N - 14 : std::min((N - 40) / 5 + 26, DW_SIZES);
            const int32_t note = dw_verdict(dw, DWTAB.DL(c, kp), DWTAB.DU(c, kp));
            if (note != 0) PRTNOTE(note, 1, 1);
            print_text(" ");
        }
    }

    print_two_empty_lines();
    print_text(" THE DURBIN-WATSON STATISTIC IS VALID ONLY FOR MODELS THAT HAVE A WHITE NOISE");
    print_text(" ERROR TERM AND NO LAGS OF THE Y SERIES. OTHERWISE IT IS INVALID.");
    const bool white_noise = ISER >= 1 && ISER <= MAXSLOT &&
                             IMMODEL.IM_NF(1, ISER) + IMMODEL.IM_NF(2, ISER) == 0;
    print_text(white_noise ? " IN THIS CASE THE TEST IS VALID." : " IN THIS CASE THE TEST IS INVALID.");
    print_two_empty_lines();
    print_two_empty_lines();
    print_two_empty_lines();
}

}  // namespace

void PRTEH(int32_t IDUM, int32_t, int32_t ISER, int32_t& NRES, int32_t N, int32_t,
           FVec<const double> E, FVec<const double> Y, int32_t& IFIRST, int32_t KIND) {
    PRTEH(IDUM, 0, ISER, NRES, N, 0, E, Y, IFIRST, KIND, RSQOUT.value());
}

void PRTEH(int32_t IDUM, int32_t, int32_t ISER, int32_t& NRES, int32_t N, int32_t,
           FVec<const double> E, FVec<const double> Y, int32_t& IFIRST, int32_t KIND, const Fit& FIT) {
    Trace t("PRTEH");
    // Under the weighted estimation the block is not shown.
    if (TSAYRES.GLSFLAG == 1) return;
    (void)Y;

    const int32_t mlost = MSEXOUT.MLOST;
    const int32_t R = N - mlost;
    NRES = R;
    IFIRST = mlost + 1;
    // The statistics are those the estimation left (FITSTAT), when they describe these
    // residuals.
    if (!fit_stated(N, FVec<const double>(E), FIT)) return;

    // The block's figures: the sums of squares from the fit record, the mean and the mean
    // absolute deviation from the residuals shown.
    BlockValues v{};
    v.R = R;
    v.fit = FIT;
    v.sos = FIT.ASOS;
    double sum = 0.0, mad = 0.0;
    for (int32_t i = IFIRST; i <= N; ++i) {
        sum = sum + E(i);
        mad += std::fabs(E(i));
    }
    v.mean = sum / R;
    // The residuals are in the output model's units: the bounds are those of data near 100.
    if (std::fabs(v.mean) <= 1e-5 * output_units_ratio()) v.mean = 0.0;
    v.sem = std::sqrt(FIT.VARRES) / static_cast<double>(std::sqrt(static_cast<float>(FIT.IDFRES)));
    v.var = v.sos / R;
    v.mad = mad / R;

    // The Akaike value the stage stored for this fit (store_fit_aic), taken the same way.
    const AkaikeValue aic = akaike_value(R, v.sos, FIT.NPMOD);
    if (aic.known) {
        if constexpr (flavour::kAicCaveatAndLog) {
            const int32_t logu = UNITS.LOGU;
            uwrite(logu, "(A)", {"AIC STUFF"});
            uwrite_list(logu, {FIT.IDFRES, FIT.NPMOD, R});
            uwrite_list(logu, {v.sos, v.var});
            uwrite_list(logu, {aic.lnvar});
            uwrite_list(logu, {aic.penalty});
            uwrite_list(logu, {aic.value});
        }
    }

    if (!block_wanted(KIND)) return;
    print_block(IDUM, ISER, N, IFIRST, E, v, aic);
}

}  // namespace qbx
