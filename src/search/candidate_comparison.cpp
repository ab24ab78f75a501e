// The comparison of a tournament candidate with the best candidate so far: sums of squares
// weighed against parameter counts, with an F test at 0.20 wherever the counts differ.
#include "search/candidate_comparison.h"

#include <cmath>
#include <string_view>

#include "detection/detection.h"
#include "foundation/distributions.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/units.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr double NEAR_TIE = 0.01f;          // relative difference of a near tie
constexpr double LEVEL = 0.2f;              // the F test's level
constexpr double REDUCTION = 0.1f;          // relative reduction that wins without more parameters
constexpr double NO_BEST = 1e29;            // a best sum of squares above it: no best yet
// Bounds on sums of squares and residual variances, in the output model's units squared: the
// values for output data near 100, carried to the data at hand (output_units_ratio, squared),
// so that the same series in other units meets the same verdicts.
constexpr double NO_BEST_SS = 1e30;         // the best sum of squares while there is no best
constexpr double NO_BEST_VARIANCE = 1e29;   // and its residual variance
constexpr double ZERO_BEST = 1e-61;         // a best sum of squares this small: a perfect fit
constexpr double ZERO_SS = 1e-11;           // a sum of squares or variance this small: none
constexpr double SAME_SS = 0.001;           // sums of squares this close: the same
constexpr double PERFECT_VARIANCE = 1e-6;   // a residual variance this small: a perfect fit
constexpr int32_t LAST_CANDIDATE = 6;

// A verdict: LINBUF blanked, the text put in, and with the debug switch written to the run log.
void verdict(std::string_view text, long column = 1) {
    if (column == 1) LINBUF.blank();
    LINBUF.sub(column, column + static_cast<long>(text.size()) - 1) = text;
    if (IDEBUG == 1) uwrite(UNITS.LOGU, "(5X,A)", {LINBUF.sub(1, 80)});
}

// The upper tail of F(df1, df2) at f. Without degrees of freedom there is no test: the tail
// is taken as 0, so a candidate with fewer parameters does not replace the best (the
// candidate with more parameters is caught before, by its own degrees of freedom).
double f_tail(double f, int32_t df1, int32_t df2) {
    if (df1 <= 0 || df2 <= 0) return 0.0;
    return FPROBU(f, df1, df2);
}

void free_line(std::string_view label, double a, double b, double c) {
    if (IDEBUG == 1) uwrite(UNITS.LOGU, "(A,3G16.7)", {label, a, b, c});
}

// Pulse interventions ("I~P" names) among the series.
int32_t pulse_inputs(FVec<FChar<22>> NAMES) {
    int32_t n = 0;
    const int32_t ns = DATSET.NSERIE;
    if (ns <= 1) return 0;
    for (int32_t k = 1; k <= ns && k <= NAMES.size(); ++k)
        if (name_of_kind(NAMES(k).str(), KIND_PULSE)) ++n;
    return n;
}

}  // namespace

void NASH(int32_t& ICOUNT, double& ASOS, int32_t& NP, double& VARRES, double& BESTSS, int32_t& BESTNP,
          double& BESTVAR, FVec<FChar<22>> NAMES, int32_t& IWINNER) {
    Trace t("NASH");
    TourneyRecord& tr = TOURNEY;
    const int32_t nres = SERIESRUN.NRES;
    const double units = output_units_ratio();
    const double squares = units * units;
    // No best yet: no candidate has won in this tournament (the best sum of squares is then the
    // tournament's marker 1e30). Read from the sum of squares itself, a series in large units
    // (sums of squares above 1e29) would lose its best after every candidate. The candidate
    // then meets a best of 1e30 with 100 parameters and variance 1e29 in the units of data
    // near 100, which any fit beats: in fixed units, the first candidate compared after one
    // that is not (an ARIMA(1,1,1) with local trends allowed) lost to no model at all once
    // its sum of squares passed 1e30.
    const bool no_best = tr.NOBWIN <= 0 && BESTSS > NO_BEST;
    const double B = no_best ? NO_BEST_SS * squares : BESTSS;
    if (std::fabs(ASOS - B) < NEAR_TIE * B) return;
    if (tr.NOBWIN > 0 && nres > 0) ASOS = ASOS * tr.NOBWIN / nres;
    const double S = ASOS;
    if (no_best) {
        BESTNP = 100;
        BESTVAR = NO_BEST_VARIANCE * squares;
    }
    IWINNER = 0;
    const double zero_best = ZERO_BEST * squares, zero_ss = ZERO_SS * squares;
    const double same_ss = SAME_SS * squares, perfect_variance = PERFECT_VARIANCE * squares;

    if (IDEBUG == 1) {
        LINBUF.blank();
        LINBUF.sub(1, 6) = " ICNT=";
        write_internal(LINBUF.sub(8, 11), "(BN,I4)", {tr.ICAND});
        uwrite(UNITS.LOGU, "(5X,A)", {LINBUF.sub(1, 80)});
        for (int32_t row = 0; row < (ICOUNT > 1 ? 2 : 1); ++row) {
            LINBUF.blank();
            LINBUF.sub(1, 49) = row == 0 ? " NEW SOS=              NEW # PAR=         NEW MSE="
                                         : " OLD SOS=              OLD # PAR=         OLD MSE";
            write_internal(LINBUF.sub(10, 21), "(25D12.4)", {row == 0 ? S : B});
            write_internal(LINBUF.sub(34, 37), "(BN,I4)", {row == 0 ? NP : BESTNP});
            write_internal(LINBUF.sub(49, 60), "(25D12.4)", {row == 0 ? VARRES : BESTVAR});
            uwrite(UNITS.LOGU, "(5X,A)", {LINBUF.sub(1, 80)});
        }
    }

    int32_t win = 0;
    if (B <= zero_best) {
        verdict(" OLD BEST HAS ZERO SUM OF SQUARES ...BYE");
    } else if (S <= zero_ss || NP == 0) {
        verdict("  ZERO SUM OF SQUARES ...NEW WINNER");
        win = 1;
    } else if (ICOUNT > 1 && BESTNP == 0) {
        verdict(" A WINNER SINCE THE OLD GUY HAD ZERO PARAMETERS");
        win = 1;
    } else if (ICOUNT == 1) {
        verdict(" A WINNER FIRST TRIAL ");
        win = 1;
    } else if (S > B) {
        const int32_t d = NP - BESTNP;
        if (d >= 0) {
            verdict(d == 0 ? " INCREASE IN SOS WITH SAME PARAMETERS = LOSER"
                           : " INCREASE IN SOS WITH MORE PARAMETERS = LOSER");
        } else {
            const int32_t k = -d;
            const double q = (S - B) / k;
            if (BESTVAR > VARRES) {
                verdict(" REDUCTION IN RMSE WITH LESS PARAMETERS");
                const double p = f_tail(q / VARRES, k, nres - NP);
                free_line(" F, P, LEVEL", q / VARRES, p, LEVEL);
                if (p > LEVEL) {
                    verdict(" A STATISICALLY SIGNIFICANT REDUCTION", 39);
                    win = 1;
                } else {
                    verdict(" NOT A STATISICALLY SIGNIFICANT REDUCTION", 39);
                }
            } else {
                verdict(" OLD GUY HAS SMALLER RMSE ");
                if (std::fabs(BESTVAR) > zero_ss) {
                    double p = f_tail(q / BESTVAR, k, nres - BESTNP);
                    free_line(" F, P, LEVEL", q / BESTVAR, p, LEVEL);
                    if (p <= LEVEL && VARRES <= perfect_variance) {
                        verdict(" OLD GUY HAS PERFECT FIT");
                        p = 9999.0;
                    }
                    if (p <= LEVEL) {
                        verdict(" SIGNIFICANT INCREASE THUS A LOSER");
                    } else if (tr.ICAND <= LAST_CANDIDATE) {
                        verdict(" CANDIDATE HAS SLIGHTLY LARGER MSE ");
                        win = 1;
                    } else {
                        verdict(" DIFFERENCING IN PLACE ");
                    }
                }
            }
        }
    } else {
        const int32_t d = NP - BESTNP;
        if (d == 0 && std::fabs(S - B) <= same_ss && pulse_inputs(NAMES) > 0) {
            verdict(" CANDIDATE HAS SAME PARAMETERS AND SAME SOS");
            win = 1;
        } else if (d > 0) {
            if (DETECT.NOBR <= 0 || nres - NP <= 0) {
                verdict(" CANDIDATE HAS ZERO DEGREES OF FREEDOM  PARAMETERS");
            } else {
                const double f = ((B - S) / d) / VARRES;
                const double p = f_tail(f, d, nres - NP);
                free_line(" F, P, LEVEL", f, p, LEVEL);
                if (p > LEVEL) {
                    verdict(" CANDIDATE HAS NON-SIG REDUCTION IN SOS PARAMETERS");
                } else {
                    verdict(" CANDIDATE HAS REDUCED SOS WITH MORE PARAMETERS");
                    win = 1;
                }
            }
        } else if (std::fabs(S - B) / S > REDUCTION) {
            verdict(" CANDIDATE HAS REDUCED SOS WITHOUT MORE PARAMETERS");
            win = 1;
        }
    }

    if (win == 1) {
        verdict(" A WINNER ");
        tr.NOBWIN = nres;
        IWINNER = 1;
        BESTNP = NP;
        BESTSS = S;
        BESTVAR = VARRES;
    }
    verdict(IWINNER == 1 ? "      A NEW TOP DOG " : "      ANOTHER LOSER ");
}

}  // namespace qbx
