#include "estimation/order_search.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "estimation/preliminary_estimates.h"
#include "estimation/theoretical_acf.h"
#include "foundation/distributions.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/work_areas.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

IdfWorkArea IDFWORK;

namespace {
// The positions of IDFWORK's patterns the last search may have written (its INVWTZ); the
// patterns hold zeros beyond it. Static storage starts zeroed.
int32_t pattern_extent = 0;
}  // namespace

void IdfCandidate::clear() {
    NF.fill(0);
    NPF.fill(0);
    LAG.fill(0);
    PAR.fill(0.0);
    ND = 0;
    DLAG.fill(0);
    IPOL = 0;
    INUMP = 0;
    NNUM = 0;
    INODE = 0;
}

void IdfBest::clear() {
    NF.fill(0);
    NPF.fill(0);
    LAG.fill(0);
    PAR.fill(0.0);
    SBEST = 1e30;
    KBEST = 1000;
}

namespace {

constexpr int32_t kTraceUnit = 91;    // the search trace file, the report unit during the search
constexpr int32_t kReportUnit = 14;   // the report, which names the trace file when debugging

// Thresholds held in single precision.
constexpr double kSimplify = static_cast<double>(0.4f);    // small single coefficient
constexpr double kDefaultPar = static_cast<double>(0.1f);  // default start value
constexpr double kRedundant = static_cast<double>(0.1f);   // pole and zero cancel
constexpr double kDenFloor = static_cast<double>(-0.9f);   // transfer-function denominator

// A sample value at or below this counts as zero, for autocovariances of output data near 100
// and for weights of such an output over an input near 1; the search carries it to the data's
// units (Search::zero).
constexpr double kTiny = 1e-31;

// Whether the search trace file is open on its unit (it is not when the unit was busy).
bool trace_open = false;

void trace_text(OutList items) {
    if (trace_open) uwrite(kTraceUnit, "(200A)", items);
}
void trace_list(OutList items) {
    if (trace_open) uwrite_list(kTraceUnit, items);
}
void trace_break() {
    if (trace_open) uwrite(kTraceUnit, "(/)", {});
}
bool debugging() { return IDEBUG == 1; }
void debug_text(OutList items) {
    if (debugging()) trace_text(items);
}
void debug_list(OutList items) {
    if (debugging()) trace_list(items);
}

int32_t min_of(int32_t a, int32_t b) { return a < b ? a : b; }

template <typename T>
bool holds(FVec<T> v, long i) {
    return i >= v.lo() && i <= v.hi();
}
// An element of a caller's vector, or 0 beyond its end.
template <typename T>
T element_or_zero(FVec<T> v, long i) {
    return holds(v, i) ? v(i) : T{};
}

// Appends a factor with the given lags to the candidate (denominator factors must come first).
void add_factor(IdfCandidate& c, int32_t side, std::initializer_list<int32_t> lags) {
    c.NF(side) += 1;
    const int32_t f = c.NF(1) + c.NF(2);
    c.NPF(f) = static_cast<int32_t>(lags.size());
    for (int32_t lag : lags) {
        c.INUMP += 1;
        c.LAG(c.INUMP) = lag;
    }
    c.IPOL = f;
}

// The ARIMA candidate (IBOTT, ITOPP) with seasonal period p.
void build_arima(IdfCandidate& c, int32_t ibott, int32_t itopp, int32_t p) {
    switch (ibott) {
        case 2: add_factor(c, 1, {1}); break;
        case 3: add_factor(c, 1, {1, 2}); break;
        case 4: add_factor(c, 1, {1, 2, 3}); break;
        case 5: add_factor(c, 1, {p}); break;
        case 6: add_factor(c, 1, {1}), add_factor(c, 1, {p}); break;
        case 7: add_factor(c, 1, {1, 2}), add_factor(c, 1, {p}); break;
        default: break;
    }
    switch (itopp) {
        case 2: add_factor(c, 2, {1}); break;
        case 4: add_factor(c, 2, {1, 2, 3}); break;
        case 5: add_factor(c, 2, {p}); break;
        default: break;
    }
    c.INODE = 76000 + 10 * ibott + itopp;
}

// The transfer-function candidate (IBOTT, ITOPP): a numerator of ITOPP - 1 coefficients at
// lags 0, 1, ... alone, or a denominator at lag 1 with a numerator of ITOPP coefficients.
void build_transfer(IdfCandidate& c, int32_t ibott, int32_t itopp) {
    const int32_t nnum = ibott == 1 ? itopp - 1 : itopp;
    if (ibott == 2) {
        c.NF(1) = 1;
        c.NPF(1) = 1;
        c.LAG(1) = 1;
        c.INUMP = 1;
    }
    c.NF(2) = 1;
    const int32_t f = c.NF(1) + 1;
    c.NPF(f) = nnum;
    for (int32_t j = 0; j < nnum; ++j) c.LAG(c.INUMP + 1 + j) = j;
    c.INUMP += nnum;
    c.IPOL = c.NF(1) + c.NF(2);
    c.NNUM = nnum;
}

// 1 when the first coefficients of the candidate's list, k of them, lie outside the
// stationarity region (no test for other k).
int32_t outside_region(const IdfCandidate& c, int32_t k) {
    switch (k) {
        case 1: return ARSTAT1(c.PAR(1));
        case 2: return ARSTAT2(c.PAR(1), c.PAR(2));
        case 3: return ARSTAT3(c.PAR(1), c.PAR(2), c.PAR(3));
        default: return 0;
    }
}

// The context of one search, shared by its steps.
struct Search {
    int32_t ITYPMI;
    FVec<const double> WGT;
    int32_t INVWT;      // as passed
    int32_t NOBE;
    FVec<double> THEO;
    FVec<double> TFWORK;
    int32_t ITYP;
    int32_t p;          // ISIUZZ
    // The unit of the sample values: 1 for the autocorrelation kinds, whose scores compare
    // normalised patterns; |WGT(1)| for a transfer function, whose weights carry the units of
    // output over input, so that its floors on coefficients, weights and mean squares are
    // relative to its first weight instead of depending on those units.
    double unit;
    // The units of a transfer function's weights (the output's over the input's,
    // input_coefficient_units of the input searched): a bound on a weight given for an output
    // near 100 and an input near 1 is that bound times these. 1 for the other kinds.
    double weight_units = 1.0;
    // A sample value at or below this counts as zero: kTiny carried to the values' units
    // (weight_units for a transfer function's weights, the square of the output's units for the
    // autocovariances of the other kinds), so that an input or output in small units keeps
    // its pattern and one in large units does not gain values that are zero.
    double zero = kTiny;
};

// The candidate (IBOTT, ITOPP): built, checked, estimated, scored and compared with the best.
void try_candidate(const Search& s, int32_t ibott, int32_t itopp) {
    IdfWorkArea& w = IDFWORK;
    IdfCandidate& c = w.IDFCAND;
    IdfBest& b = w.IDFBEST;
    const bool arima = s.ITYPMI != 2;
    const int32_t nserie = DATSET.NSERIE;
    const int32_t invwtz = w.INVWTZ;

    failure_handled(Boundary::Candidate);
    c.clear();
    if (arima)
        build_arima(c, ibott, itopp, s.p);
    else
        build_transfer(c, ibott, itopp);
    debug_text({" CANDIDATE IBOTT,ITOPP"});
    debug_list({ibott, itopp});

    if (s.ITYPMI == 1 && s.ITYP == 2 && (ibott == 3 || ibott == 4 || itopp == 3 || itopp == 4)) {
        write_internal(LINBUF, "(I6)", {c.INODE});
        debug_text({" DROPPED: NOT A MODIFICATION"});
        return;
    }
    if (arima) {
        trace_list({c.IPOL});
        trace_list({c.INUMP});
    }
    if (arima && s.ITYP == 2) {
        switch (c.INODE) {
            case 76014: case 76024: case 76031: case 76034: case 76044: case 76054: case 76064:
                debug_text({" DROPPED: NOT A MODIFICATION"});
                return;
            default: break;
        }
    }
    const bool differenced = IMMODEL.IM_ND(nserie) != 0;  // the output series' slot
    if (arima && !differenced && itopp > 1) {
        debug_text({" DROPPED: MOVING AVERAGE OF A SERIES NOT DIFFERENCED"});
        return;
    }
    trace_text({" INVWTZ,INUMP,INVWT"});
    trace_list({invwtz, c.INUMP, s.INVWT});
    if (invwtz - c.INUMP < 0 || s.NOBE <= c.NNUM + c.INUMP + 1 || c.IPOL == 0) {
        debug_text({" DROPPED: TOO FEW VALUES"});
        return;
    }

    int32_t ifail = 0;
    ESTPSV(s.ITYPMI, s.WGT, c.NF.view(), c.NPF.view(), c.LAG.view(), c.PAR.view(), ifail);
    if (IER != 0) {
        debug_text({" DROPPED: NO PRELIMINARY ESTIMATES"});
        return;
    }
    debug_text({" PRELIMINARY ESTIMATES"});
    debug_list({OutItem::reals(c.PAR.data(), c.INUMP)});
    // A transfer function's denominator coefficient is a pure number; its numerator
    // coefficients are in the weights' units.
    const int32_t pure = arima ? c.INUMP : c.NF(1) == 0 ? 0 : c.NPF(1);
    for (int32_t i = 1; i <= c.INUMP; ++i)
        if (std::fabs(c.PAR(i)) <= (i <= pure ? 1e-6 : 1e-6 * s.unit)) {
            debug_text({" DROPPED: COEFFICIENT NEAR 0"});
            return;
        }
    if (!arima && ibott == 2 && c.PAR(1) < kDenFloor) {
        debug_text({" DROPPED: DENOMINATOR BELOW -0.9"});
        return;
    }
    if (ifail != 0) {
        debug_text({" DROPPED: ESTIMATES FAILED"});
        return;
    }

    // Stationarity of the tested side: the denominator of a transfer function, the
    // numerator of an ARIMA candidate; always on the first coefficients of the list.
    int32_t mark = 0;
    const int32_t f1 = arima ? c.NF(1) + 1 : 1;
    const int32_t f2 = arima ? c.NF(1) + c.NF(2) : c.NF(1);
    for (int32_t f = f1; f <= f2; ++f)
        if (outside_region(c, c.NPF(f)) == 1) mark = 1;
    if (s.ITYPMI == 1 && c.LAG(1) == 1 && c.IPOL == 1 && c.NPF(1) == 1) {
        if (std::fabs(c.PAR(1)) <= 0.2) mark = 1;
        if (invwtz >= 2 && std::fabs(s.WGT(2) / s.WGT(1)) <= 0.2) mark = 1;
    }
    if (mark != 0) {
        debug_text({" DROPPED: MARKED"});
        return;
    }

    // A two-coefficient numerator with a small first coefficient keeps its second alone; the
    // count stays 2 for the comparison. The kept coefficient becomes the factor's first, whose
    // sign is plus (c1 B^l1 - c2 B^l2), so it changes sign to keep its weight: c1 - c2 B keeps
    // the weight -c2 at lag 1.
    if (itopp == 3 && ibott == 1 && std::fabs(c.PAR(1)) < 2.0 * s.weight_units) {
        c.NPF(1) = 1;
        c.PAR(1) = -c.PAR(2);
        c.LAG(1) = c.LAG(2);
    }

    // The pattern starts cleared, so that a pattern the candidate does not produce is seen
    // (THEO(1) stays 0 for an ARIMA candidate) instead of scoring the previous candidate's.
    for (int32_t i = 1; i <= invwtz; ++i) s.THEO(i) = 0.0;
    THEORYA(s.ITYPMI - 1, theorya_kind::FROM_CANDIDATE, 1, s.THEO, invwtz, s.ITYPMI, c.NF.view(), c.ND, c.DLAG.view(),
            c.NPF.view(), c.LAG.view(), c.PAR.view(), 1);
    if (arima) {
        if (c.NF(2) == 1 && std::fabs(c.PAR(c.NPF(1) + c.NPF(2))) > 0.7) IER = ERR_BJUID;
        if (IER != 0) {
            debug_text({" DROPPED: NO PATTERN OR LAST COEFFICIENT ABOVE 0.7"});
            return;
        }
        if (invwtz >= 2 && s.THEO(1) != 1.0) {
            debug_text({" DROPPED: WEIGHTS WITHOUT BOUND"});
            return;
        }
    } else {
        if (IER != 0) {
            debug_text({" DROPPED: NO PATTERN"});
            return;
        }
        if (ibott == 1 && invwtz > 0) {
            for (int32_t i = 1; i <= invwtz; ++i) s.TFWORK(i) = s.WGT(i);
            for (int32_t i = itopp + 1; i <= invwtz; ++i) s.TFWORK(i) = 0.0;
        }
    }

    // A seasonal autoregressive factor alone: the autocorrelation at twice the period is the
    // square of the one at the period.
    if (arima && c.INODE == 76051) {
        const int32_t sp = DATSET.IPERD;
        if (sp >= 1 && holds(s.THEO, 2 * sp + 1)) s.THEO(2 * sp + 1) = s.THEO(sp + 1) * s.THEO(sp + 1);
    }
    for (int32_t i = 1; i <= invwtz; ++i) {
        const double t = s.THEO(i);
        w.TPAT(i) = std::fabs(t) < 1e-6 * s.unit ? 0.0 : (arima ? t / s.THEO(1) : t);
    }
    double S = 0.0;
    for (int32_t i = 1; i <= invwtz; ++i) {
        if (!arima) w.SPAT(i) = s.WGT(i);
        const double d = w.SPAT(i) - w.TPAT(i);
        S += d * d;
    }
    const int32_t IDEN = invwtz - c.INUMP;
    if (IDEN == 0) S = 1e30;
    const int32_t K = c.INUMP;
    debug_text({" SCORE, COEFFICIENTS, BEST SCORE, BEST COEFFICIENTS"});
    debug_list({S, K, b.SBEST, b.KBEST});

    // Mean squares at or below this are taken as a perfect fit (no test is made).
    const double ms_floor = 1e-5 * s.unit * s.unit;
    bool accept = false;
    if (S < b.SBEST && K <= b.KBEST) {
        accept = true;
        debug_text({" LESS SOS WITH FEW DF"});
        b.SBEST = S;
        b.KBEST = K;
    } else if (S < b.SBEST) {
        const double ms = S / IDEN;
        double P = 100.0;
        if (std::fabs(ms) > ms_floor) {
            const double F = ((b.SBEST - S) / (K - b.KBEST)) / ms;
            P = FPROBU(F, static_cast<double>(K - b.KBEST), static_cast<double>(K));
        }
        accept = DATSET.NOB > 1000 ? P < 0.1 : P < 0.2;
        debug_text({" LESS SOS WITH MORE DF: P"});
        debug_list({P});
    } else if (K < b.KBEST) {
        const int32_t dstar = invwtz - b.KBEST;
        if (dstar <= 0) {
            accept = true;
        } else {
            const double msstar = b.SBEST / dstar;
            const double T = std::fabs(msstar) > ms_floor ? std::sqrt(((S - b.SBEST) / (b.KBEST - K)) / msstar) : 0.0;
            accept = T >= 2.0 || (T >= 1.0 && s.p != 1 && s.NOBE <= 20);
            debug_text({" MORE SOS WITH FEWER DF: T"});
            debug_list({T});
        }
    }

    if (c.NF(1) == 1 && s.ITYPMI == 2 && c.NPF(2) >= 2) {
        trace_text({" CHECK ON REDUNDANCY "});
        trace_list({c.PAR(1), c.PAR(3)});
        if (std::fabs(c.PAR(1) + c.PAR(3)) <= kRedundant) {
            trace_text({"  REDUNDANT "});
            accept = false;
        }
    }
    if (!accept) {
        debug_text({" REJECTED"});
        return;
    }
    debug_text({" ACCEPTED"});
    b.SBEST = S;
    b.KBEST = c.INUMP;
    b.NF(1) = c.NF(1);
    b.NF(2) = c.NF(2);
    for (int32_t f = 1; f <= c.IPOL; ++f) b.NPF(f) = c.NPF(f);
    for (int32_t i = 1; i <= c.INUMP; ++i) {
        b.LAG(i) = c.LAG(i);
        b.PAR(i) = c.PAR(i);
    }
}

// The search ranges of the candidate loop (kept in IDFWORK): the denominator index runs over
// 1..IENDD, the numerator index over ISTARTN..IENDN.
void search_ranges(const Search& s, FVec<const int32_t> ISIG, int32_t ITYP, int32_t IDEAD, int32_t INOD) {
    IdfWorkArea& w = IDFWORK;
    const bool arima = s.ITYPMI != 2;
    const int32_t p = s.p;
    const int32_t invwtz = w.INVWTZ;
    const int32_t nob = DATSET.NOB;
    const int32_t nserie = DATSET.NSERIE;
    const bool noarima = ITRIGGER(SW_NOARIMA) == 1;
    const bool nodyn = ITRIGGER(SW_NODYN) == 1;
    const int32_t NOBE = s.NOBE;

    int32_t IENDN = min_of(invwtz, 4);
    int32_t IENDD = 2;
    if (arima) {
        IENDD = 4;
        if (p != 1 && 2 * p <= invwtz) {
            IENDN = 5;
            IENDD = 7;
            debug_text({" ADD 2 TO SEARCH"});
        }
    } else {
        if (invwtz <= 4) IENDD = 1;
        if (INOD == IDF_FROM_EVENT_INPUT) IENDD = 1;
    }

    // A sparse output series (at most 10 non-zero values) gets the smallest structures.
    int32_t nonzero = 0;
    if (nob > 0) {
        const long first = static_cast<long>(nob) * DATSET.ITYPE(0) + 1;
        long last = static_cast<long>(nob) * (DATSET.ITYPE(0) + 1);
        if (last > DATVAL.XRAW.hi()) last = DATVAL.XRAW.hi();
        // Values beyond 1e-8 of the output's scale count (1e-6 for data near 100).
        const long lo = first < 1 ? 1 : first;
        const int32_t count = static_cast<int32_t>(std::max(last - lo + 1, 0L));
        const double zero = count > 0 ? 1e-8 * series_scale(FVec<const double>(&DATVAL.XRAW(lo), count), count) : 0.0;
        for (long k = lo; k <= last; ++k)
            if (std::fabs(DATVAL.XRAW(k)) > zero) ++nonzero;
    }
    if (nonzero <= 10) {
        IENDN = 1;
        IENDD = nob - nonzero <= 3 ? 1 : 2;
    }
    if (!arima && noarima) IENDD = 1;

    if (NOBE == 6) {
        IENDN = min_of(IENDN, 3);
    } else if (NOBE == 5) {
        IENDN = min_of(IENDN, 2);
        IENDD = min_of(IENDD, 2);
    } else if (NOBE < 5) {
        IENDD = min_of(IENDD, 2);
    }
    if (!arima) {
        if (NOBE / (nserie < 1 ? 1 : nserie) < 4) IENDD = 1;
        if (element_or_zero(s.WGT, IDEAD + 2) < 0.0 && element_or_zero(s.WGT, IDEAD + 1) > 0.0) IENDD = 1;
    } else if (IENDD == 1) {
        IENDD = 2;
    }
    if (nob <= 20) IENDN = 1;
    int32_t ISTARTN = 2;
    if (arima) {
        ISTARTN = 1;
        if (IMMODEL.IM_ND(nserie) == 0) IENDN = 1;  // no moving average for a series not differenced
    }
    if (p == 1) {
        IENDN = min_of(IENDN, 4);
        IENDD = min_of(IENDD, 4);
    }

    // The ranges as they stand, and the kind of search.
    FChar<251>& LINE = RPTPAGE.LINE;
    trace_break();
    LINE = " DENOMINATOR MIN=    MAX=   ;NUMERATOR MIN=    MAX=";
    write_internal(LINE.sub(18, 20), "(I3)", {1});
    write_internal(LINE.sub(26, 28), "(I3)", {IENDD});
    write_internal(LINE.sub(44, 46), "(I3)", {ISTARTN});
    write_internal(LINE.sub(52, 54), "(I3)", {IENDN});
    trace_text({LINE.sub(1, 60)});
    trace_break();
    if (s.ITYPMI == 2) LINE.sub(1, 6) = "  TF  ";
    if (ITYP == 2) LINE.sub(8, 14) = "  MOD  ";
    if (s.ITYPMI == 3) LINE.sub(18, 28) = " SEAS ONLY ";
    trace_break();
    debug_text({LINE.sub(1, 60)});
    trace_break();

    if (NOBE <= 20 && p == 1) {
        IENDD = min_of(IENDD, 3);
        IENDN = min_of(IENDN, 3);
    }
    if (IMMODEL.IM_NF(1, nserie) == 2) IENDD = min_of(IENDD, 2);
    // A weak autocorrelation at the seasonal lag.
    if (p <= invwtz - 1 && std::fabs(w.SPAT(p + 1)) < 0.2) {
        IENDD = min_of(IENDD, 4);
        IENDN = min_of(IENDN, 4);
        LINBUF = "AT DPR 16 SET IENDD=";
        write_internal(LINBUF.sub(21, 24), "(BN,I4)", {IENDD});
        debug_text({LINBUF.sub(1, 24)});
    }
    if (!arima) {
        if (nodyn) IENDD = 1;
        if (ITYP == 2) IENDD = 1;
    } else if (element_or_zero(ISIG, 2) == 0 && p == 1) {
        ISTARTN = 1;  // no moving-average structure
        IENDN = 1;
    }
    trace_text({" IN IDFBNDX "});
    trace_list({nob, NOBE, s.ITYPMI, IENDN});
    if (!arima && nob <= 40) IENDN = 3;
    trace_list({nob, NOBE, s.ITYPMI, IENDN});
    if (!arima && nodyn) IENDD = 1;

    w.ISTARTD = 1;
    w.IENDD = IENDD;
    w.ISTARTN = ISTARTN;
    w.IENDN = IENDN;
}

// The best candidate into the target slot, with the simplifications and defaults of an
// initial identification, the dead time of a transfer function and the fixed seasonal
// substitutions; then the closing trace records.
void write_back(const Search& s, bool searched, int32_t IDEAD, FVec<int32_t> NF, FVec<int32_t> NPF,
                FVec<int32_t> LAG, FVec<double> PAR) {
    IdfBest& b = IDFWORK.IDFBEST;
    const bool arima = s.ITYPMI != 2;
    if (searched) {
        // A single small moving-average coefficient becomes an autoregressive one; a small
        // moving-average coefficient beside an autoregressive one is dropped.
        if (arima) {
            if (b.NF(1) == 0 && b.NF(2) == 1 && b.NPF(1) == 1 && std::fabs(b.PAR(1)) <= kSimplify) {
                b.NF(1) = 1;
                b.NF(2) = 0;
            }
            if (b.NF(1) == 1 && b.NF(2) == 1 && b.NPF(1) == 1 && b.NPF(2) == 1 && std::fabs(b.PAR(2)) <= kSimplify) {
                b.NF(2) = 0;
                b.NPF(2) = 0;
            }
        }
        const int32_t T = b.NF(1) + b.NF(2);
        int32_t K = 0;
        for (int32_t f = 1; f <= T; ++f) K += b.NPF(f);
        if (T == 0 && s.ITYP != 2) {
            if (arima) {
                NF(1) = 1, NF(2) = 0;
                NPF(1) = 1;
                LAG(1) = 1;
                PAR(1) = kDefaultPar;
            } else {
                // A transfer function with no accepted candidate keeps one weight at the dead
                // time, the first sample weight (the one of that lag): with a delay of b and a
                // single weight to search on (a monthly input acting three periods later) no
                // candidate fits, and the weight of lag b placed at lag 0 would lose the input.
                NF(1) = 0, NF(2) = 1;
                NPF(1) = 1;
                LAG(1) = IDEAD;
                PAR(1) = element_or_zero(s.WGT, 1);
            }
        } else {
            NF(1) = b.NF(1);
            NF(2) = b.NF(2);
            for (int32_t f = 1; f <= T; ++f) NPF(f) = b.NPF(f);
            for (int32_t i = 1; i <= K; ++i) {
                LAG(i) = b.LAG(i);
                PAR(i) = b.PAR(i);
            }
        }
        // The dead time goes to the numerator lags of a transfer function.
        if (!arima && T > 0) {
            const int32_t first = NF(1) == 0 ? 1 : NPF(1) + 1;
            const int32_t last = NF(1) == 0 ? NPF(1) : NPF(1) + NPF(2);
            for (int32_t i = first; i <= last; ++i) LAG(i) += IDEAD;
        }
        failure_handled(Boundary::Candidate);
        // Quarterly data: an autoregressive factor at lags 1, 2, 3 gets lag 4 as well.
        if (IDFWORK.ISIUZZ == 4 && NF(1) == 1 && NF(2) == 0 && NPF(1) == 3) {
            NPF(1) = 4;
            LAG(4) = 4;
            PAR(4) = 0.5;
        }
    }
    if (NF(1) + NF(2) == 0) {
        NPF(1) = 0, NPF(2) = 0;
        LAG(1) = 0, LAG(2) = 0;
    }

    trace_text({" LVNG IDFBNDX "});
    trace_list({NF(1), NF(2)});
    const int32_t nfac = NF(1) + NF(2);
    trace_list({OutItem::ints(NPF.data(), nfac)});
    int32_t ncoef = 0;
    for (int32_t f = 1; f <= nfac; ++f) ncoef += NPF(f);
    for (int32_t i = 1; i <= ncoef; ++i) trace_list({i, LAG(i), PAR(i)});

    // Monthly data whose autocorrelation is weak at lag 1 and strong at lag 3: factors at
    // lags 3 and 12 replace the single factor of an initial identification.
    if (DATSET.IPERD == 12 && nfac == 1 && s.ITYPMI == 1 && s.ITYP == 1 && s.NOBE >= 36 && holds(s.WGT, 4) &&
        std::fabs(s.WGT(1)) > s.zero) {
        const double r1 = s.WGT(2) / s.WGT(1);
        const double r3 = s.WGT(4) / s.WGT(1);
        if (std::fabs(r3) > kSimplify && std::fabs(r1) < kSimplify) {
            NF(1) = 2, NF(2) = 0;
            NPF(1) = 1, NPF(2) = 1;
            LAG(1) = 3, LAG(2) = 12;
            PAR(2) = PAR(1);
            PAR(1) = std::fabs(r3);
        }
    }
}

}  // namespace

void IDF(int32_t ITYPMI, FVec<const double>, int32_t IPER, FVec<const double> WGT, int32_t INVWT, int32_t NOBE,
         double, FVec<const int32_t> ISIG, const IdfWorkVectors& work, const FactorColumns& slot, int32_t& ITYP,
         int32_t ISER, int32_t IDEAD, int32_t INOD) {
    Trace t("IDF", 4, 8, "(2I1,I3)", {ITYP, ITYPMI, INOD});
    const FVec<double> THEO = work.THEO, TFWORK = work.TFWORK;
    const FVec<int32_t> NF = slot.NF, NPF = slot.NPF, LAG = slot.LAG;
    const FVec<double> PAR = slot.PAR;
    RSQOUT.store_parameters(0);
    const int32_t nserie = DATSET.NSERIE;
    if (ITYPMI < 1 || ITYPMI > 3 || nserie < 1 || nserie > MAXSLOT) return;  // no such search
    IdfWorkArea& w = IDFWORK;
    const bool arima = ITYPMI != 2;
    const bool nosear = ITRIGGER(SW_NOSEASAR) == 1;
    const int32_t nob = DATSET.NOB;

    // The seasonal period: kept only when its autocorrelation is significant, the series is
    // long enough for two seasons (three with inputs) and seasonal structures are allowed.
    int32_t p = IPER < 1 ? 1 : IPER;
    if (p != 1) {
        if (element_or_zero(ISIG, p) == 0) p = 1;
        if (nosear) p = 1;
    }
    if (NOBE / p < 2) p = 1;
    if (DATSET.ISERNO(0) > 1 && 3 * p >= nob) p = 1;
    if (nosear) p = 1;

    if (ITRIGGER(SW_NOARIMA) == 1 && arima) return;

    // A modification of a noise model that has no coefficients is an initial identification.
    const int32_t nfac = IMMODEL.IM_NF(1, nserie) + IMMODEL.IM_NF(2, nserie);
    int32_t ncoef = 0;
    for (int32_t f = 1; f <= nfac && f <= MAXFAC; ++f) ncoef += IMMODEL.IM_NPF(f, nserie);
    if (nfac == 0 || ncoef == 0) ITYP = 1;

    NF(1) = 0, NF(2) = 0;
    for (int32_t f = 1; f <= 4; ++f) NPF(f) = 0;
    for (int32_t i = 1; i <= 4; ++i) LAG(i) = 0;
    NIDF += 1;
    if (NIDF >= 1000) NIDF = 0;

    // Fixed-effect inputs of the seasonal period leave no seasonal structure to the noise.
    for (int32_t i = 1; i <= DATSET.ITYPE(0) && i <= MAXSER; ++i) {
        const FChar<22>& name = DATSET.SERNAM(i);
        if (name.sub(1, 9) != std::string_view("FIXED_EFF")) continue;
        int32_t season = 0;
        if (read_internal(name.sub(14, 15), "(I2)", {season}) != IO_OK) continue;  // no number there
        if (season == p && p != 5 && DATSET.IPERD != 7) {
            p = 1;
            break;
        }
    }
    if (nosear) p = 1;
    if (ITYP == 2 && NOBSAV < 2 * DATSET.IPERD) p = 1;
    w.ISIUZZ = p;

    // The search trace file "Z_c_o_XY.nnn"; the report goes there for the search.
    const int32_t saved_repu = RPTPAGE.IREPU;
    if (TOURNEY.ICAND == 999) TOURNEY.ICAND = 0;
    FChar<12> name;
    name = "Z_ _ _  .";
    write_internal(name.sub(3, 3), "(I1)", {TOURNEY.ICAND});
    write_internal(name.sub(5, 5), "(I1)", {INOD});
    name(7) = ITYP == 1 ? 'I' : ITYP == 2 ? 'R' : ' ';
    name(8) = ITYPMI == 1 ? 'A' : ITYPMI == 2 ? 'T' : 'S';
    write_internal(name.sub(10, 12), "(I3.3)", {NIDF});
    // A unit another routine holds is left alone: the search then writes no trace, and the
    // report is not sent into that routine's file.
    const bool unit_free = !io_connected(kTraceUnit);
    if (unit_free) RPTPAGE.IREPU = kTraceUnit;
    if (debugging()) uwrite(kReportUnit, "(200A)", {" REVIEW ", name});
    trace_open = false;
    if (unit_free) {
        KVPOPEN(kTraceUnit, name);
        trace_open = io_connected(kTraceUnit);
    }
    trace_text({" ", name});
    trace_text({" REVIEW ", name, " FOR DETAILS"});
    debug_text({" SERIES, PERIOD"});
    debug_list({ISER, p});
    w.IDFBEST.clear();

    Search s{ITYPMI, WGT, INVWT, NOBE, THEO, TFWORK, ITYP, p, 1.0};
    if (!arima && WGT.size() >= 1) s.unit = std::fabs(WGT(1));
    if (ITYPMI == IDF_TRANSFER_FUNCTION) s.weight_units = input_coefficient_units(ISER);
    if (ITYPMI == IDF_TRANSFER_FUNCTION) {
        s.zero = kTiny * s.weight_units;
    } else {
        const double u = output_units_ratio();
        s.zero = kTiny * u * u;
    }

    // The usable sample values; a transfer function uses its first six weights at most.
    int32_t invwt = INVWT < 0 ? 0 : INVWT;
    if (ITYPMI == 2 && invwt > 6) invwt = 6;
    invwt = min_of(invwt, min_of(IDF_MAXPAT, static_cast<int32_t>(WGT.size())));
    int32_t invwtz = 0;
    for (int32_t i = 1; i <= invwt; ++i)
        if (std::fabs(WGT(i)) > s.zero) ++invwtz;
    // Every candidate's pattern is built in THEO; only a transfer function copies the weights
    // into TFWORK, so only its pattern is bounded by that vector too.
    const int32_t room = ITYPMI == 2 ? min_of(static_cast<int32_t>(THEO.size()), static_cast<int32_t>(TFWORK.size()))
                                     : static_cast<int32_t>(THEO.size());
    invwtz = min_of(invwtz, room);
    w.INVWTZ = invwtz;
    w.ISTARTD = 1;
    w.IENDD = 0;
    w.ISTARTN = 0;
    w.IENDN = 0;

    // No search with too few observations, nor when the pattern cannot be taken relative to
    // its first value.
    const bool searched = NOBSAV > 4 && !(invwtz > 0 && std::fabs(WGT(1)) <= s.zero);
    if (searched) {
        // Every search writes the patterns at positions 1 to its INVWTZ only, so clearing
        // the positions the last search wrote leaves both patterns all zeros, as a clearing
        // of the whole arrays does, at the cost of the pattern instead of their capacity.
        std::fill_n(w.SPAT.data(), pattern_extent, 0.0);
        std::fill_n(w.TPAT.data(), pattern_extent, 0.0);
        pattern_extent = std::max(invwtz, 1);  // the sample pattern's first value is always set
        trace_list({ITYPMI, INOD, INVWT});
        for (long i = 1; i <= 51 && i <= LAG.hi(); ++i) LAG(i) = 0;
        w.SPAT(1) = 1.0;
        for (int32_t j = 2; j <= invwtz; ++j) w.SPAT(j) = WGT(j) / WGT(1);

        search_ranges(s, ISIG, ITYP, IDEAD, INOD);
        if (w.IENDD >= 1)
            for (int32_t ibott = 1; ibott <= w.IENDD; ++ibott)
                for (int32_t itopp = w.ISTARTN; itopp <= w.IENDN; ++itopp) {
                    if (arima && itopp == 3) continue;  // no such numerator
                    try_candidate(s, ibott, itopp);
                }
    }
    write_back(s, searched, IDEAD, NF, NPF, LAG, PAR);

    if (trace_open) {
        if (debugging()) trace_text({" LVNG IDFBNDX A"});
        KVPCLOSE(kTraceUnit, debugging() ? 0 : 1);
    }
    trace_open = false;
    RPTPAGE.IREPU = saved_repu;
}

}  // namespace qbx
