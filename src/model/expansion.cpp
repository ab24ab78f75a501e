#include "model/expansion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/polynomial.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/msexout.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "runtime/memory.h"


namespace qbx {

void MSEXFAC(int32_t& NFAC, int32_t& NEXT, int32_t& POS, int32_t NPF, const SlotColumns& SLOT, FVec<double> W,
             int32_t& LW, const CoefficientVector& VEC, int32_t NUMFORM) {
    if (stop_file_present()) {
        IER = ERR_STOP;
        return;
    }
    NFAC += 1;
    const int32_t first = POS + 1;
    const int32_t last = POS + NPF;
    POS = last;
    if (first > SLOT.LIMIT || last > SLOT.LIMIT) {
        NEXT = first;
        IER = ERR_MAXNP;
        return;
    }
    // A factor without coefficients, or whose highest lag is negative, cannot name a lag of
    // its own (its "highest lag" would be a coefficient of another factor or no lag at all):
    // it is the polynomial 1 and uses nothing.
    if (NPF <= 0 || SLOT.LAG(last) < 0) {
        failure_handled(Boundary::Success);
        LW = 1;
        W(1) = 1.0;
        NEXT = first;
        return;
    }
    LW = SLOT.LAG(last) + 1;
    if (LW > W.size()) {
        // The factor's highest lag does not fit an expanded polynomial.
        NEXT = first;
        IER = ERR_MAXNP;
        return;
    }
    failure_handled(Boundary::Success);
    W(1) = 1.0;
    const int32_t start = NUMFORM == FACTOR_FORM_NUMERATOR ? 1 : 2;
    if (LW < start) {
        NEXT = first;
        return;
    }
    // Each term from start to LW is 0 but where a coefficient is met.
    const bool from_vector = VEC.MODE == EXPAND_FROM_VECTOR || VEC.MODE == EXPAND_VECTOR_TO_MODEL;
    int32_t p = first;
    bool first_used = true;
    for (int32_t q = start; q <= LW; ++q) {
        // A coefficient whose lag is not above its predecessor's is never met, and stops the
        // use of the factor's later coefficients.
        if (p > last || SLOT.LAG(p) != q - 1) {
            W(q) = 0.0;
            continue;
        }
        VEC.KB += 1;
        if ((VEC.MODE >= EXPAND_FROM_VECTOR && VEC.MODE <= EXPAND_VECTOR_TO_MODEL && VEC.KB > VEC.B.size()) ||
            (VEC.MODE == EXPAND_VECTOR_TO_MODEL && VEC.KB > VEC.S.size())) {
            // More parameters than the caller's vector holds.
            IER = ERR_MAXTNP;
            NEXT = p;
            for (int32_t r = q; r <= LW; ++r) W(r) = 0.0;
            return;
        }
        double v;
        if (from_vector) {
            v = VEC.B(VEC.KB);
            if (VEC.MODE == EXPAND_VECTOR_TO_MODEL) {
                SLOT.PAR(p) = v;
                // A model store without standard errors (the input models) takes the values only.
                if (SLOT.SE.size() >= p) SLOT.SE(p) = VEC.S(VEC.KB);
            }
        } else {
            v = SLOT.PAR(p);
            if (VEC.MODE == EXPAND_MODEL_TO_VECTOR) VEC.B(VEC.KB) = v;
        }
        W(q) = NUMFORM == FACTOR_FORM_NUMERATOR && first_used ? v : -v;
        first_used = false;
        p += 1;
    }
    NEXT = p;
}

int32_t dynamic_input_number(std::string_view name) {
    const std::string_view t = trim_right(name);
    std::string_view digits;
    if (t.size() == 6 && t.substr(0, 3) == "DYN")
        digits = t.substr(4, 2);
    else if (t.size() == 8 && t.substr(0, 5) == "M_DYN")
        digits = t.substr(6, 2);
    else
        return 0;
    int32_t n = 0;
    // Characters that are not a number (letters in a user's name) give no dynamic form.
    if (read_internal(digits, "(I2)", {n}) != IO_OK) return 0;
    return n;
}

namespace {

// Two doubles side by side: each operation on a pair is the operation on each of its two
// elements (a rounded product, a rounded sum).
typedef double Pair __attribute__((vector_size(2 * sizeof(double))));

// o[k] := 0.0 + f * x[k] (F_FIRST) or 0.0 + x[k] * f for k = 1..n, two at a time (x may be
// o itself: each place is read before it is written).
void products_from_zero(double* o, const double* x, double f, bool f_first, int32_t n) {
    const Pair ff = {f, f}, zero = {0.0, 0.0};
    int32_t k = 1;
    for (; k + 1 <= n; k += 2) {
        Pair v;
        std::memcpy(&v, x + k, sizeof v);
        v = zero + (f_first ? ff * v : v * ff);
        std::memcpy(o + k, &v, sizeof v);
    }
    if (k <= n) o[k] = 0.0 + (f_first ? f * x[k] : x[k] * f);
}

// out := out x W1(1..LW), truncated to ldp terms; len is the length of out. Each term is
// formed as POLYMUL forms it (a sum from +0 of the products out(i) * W1(j), i + j - 1 = k, in
// increasing i), to the last bit; the terms are formed from the highest down, so that out
// takes each in place (a term reads only the terms of out up to its own) and W2 is not
// needed.
void multiply_into(FVec<double> out, int32_t& len, FVec<double> W1, int32_t LW, FVec<double> /*W2*/,
                   int32_t ldp) {
    const int32_t nc = len + LW - 1 < ldp ? len + LW - 1 : ldp;
    if (nc < 1) {
        len = nc;
        return;
    }
    // The last places read and written, through the arrays' own access (checked in a checked
    // build); the loops below run on plain pointers.
    double* o = &out(nc) - nc;  // o[i] is out(i)
    const double* w = &W1(LW) - LW;
    // The usual shapes, with their one or two products a term: a factor of one term (an
    // input's gain), a polynomial of one term (a column's start), a factor of two terms.
    // In these two each term reads only its own place of out (or the first, read before).
    if (LW == 1) {
        products_from_zero(o, o, w[1], true, nc);
        len = nc;
        return;
    }
    if (len == 1) {
        products_from_zero(o, w, o[1], false, nc);
        len = nc;
        return;
    }
    if (LW == 2 && len >= 1) {
        const double w1 = w[1], w2 = w[2];
        // Term k: from i = k - 1 (with w2), then i = k (with w1), as far as out reaches: the
        // term past out's last (when nc reaches it) has the first product only, the first
        // term the second only, those between both.
        int32_t k = nc;
        if (k > len) {
            o[k] = 0.0 + w2 * o[k - 1];
            --k;
        }
        // Terms k - 1 and k side by side (each reads the places below k + 1 before any is
        // written), each formed as alone.
        const Pair ww1 = {w1, w1}, ww2 = {w2, w2}, zero = {0.0, 0.0};
        for (; k >= 3; k -= 2) {
            Pair lower, upper;
            std::memcpy(&lower, o + k - 2, sizeof lower);
            std::memcpy(&upper, o + k - 1, sizeof upper);
            const Pair v = zero + ww2 * lower + ww1 * upper;
            std::memcpy(o + k - 1, &v, sizeof v);
        }
        for (; k >= 2; --k) o[k] = 0.0 + w2 * o[k - 1] + w1 * o[k];
        o[1] = 0.0 + w1 * o[1];
        len = nc;
        return;
    }
    // A factor of two terms at lags 0 and LW - 1 (a seasonal factor 1 - c B**s): when every
    // term of out is a finite number, each product with one of the zero terms between is a
    // zero that leaves a sum from +0 as it is, so term k takes the product of the last
    // term (i = k - LW + 1, when there is one), then that of the first (i = k, when out
    // reaches it), as the loop below takes them.
    bool two_terms = true;
    int32_t m = 2;
    for (const Pair zero = {0.0, 0.0}; m + 3 < LW && two_terms; m += 4) {
        Pair v0, v1;
        std::memcpy(&v0, w + m, sizeof v0);
        std::memcpy(&v1, w + m + 2, sizeof v1);
        const auto both = (v0 == zero) & (v1 == zero);
        two_terms = both[0] & both[1];
    }
    for (; m < LW && two_terms; ++m) two_terms = w[m] == 0.0;
    for (int32_t i = 1; i <= len && two_terms; ++i) two_terms = std::isfinite(o[i]);
    if (two_terms) {
        const double w_first = w[1], w_last = w[LW];
        for (int32_t k = nc; k >= 1; --k) {
            double c = 0.0;
            if (k >= LW) c = c + w_last * o[k - LW + 1];  // k - LW + 1 <= len, as k <= nc
            if (k <= len) c = c + w_first * o[k];
            o[k] = c;
        }
        len = nc;
        return;
    }
    for (int32_t k = nc; k >= 1; --k) {
        const int32_t i_first = k - LW + 1 > 1 ? k - LW + 1 : 1;
        const int32_t i_last = k < len ? k : len;
        double c = 0.0;
        for (int32_t i = i_first; i <= i_last; ++i) c = c + w[k - i + 1] * o[i];
        o[k] = c;
    }
    len = nc;
}

// The trace name of an expansion: "MSEX" with the call site written "(I2)" into columns 5-6.
// It is formed again only when the site differs from the last one's (an estimation expands
// from one site thousands of times).
std::string_view expansion_trace_name(int32_t ICALL) {
    static FChar<12> name;
    static int32_t formed_for = 0;
    static bool formed = false;
    if (!formed || formed_for != ICALL) {
        name = "MSEX";
        write_internal(name.sub(5, 6), "(I2)", {ICALL});
        formed_for = ICALL;
        formed = true;
    }
    return name.str();
}

// The expansion's error lines on the run log: a tag line, then the code.
void report_failure(std::string_view tag) {
    uwrite(UNITS.LOGU, "(200A)", {tag});
    uwrite_list(UNITS.LOGU, {IER});
}

// The differencing factors of a slot: a count within the capacity (a negative count is no
// differencing, as a loop over it runs zero times) and lags of at least 1 whose factor fits
// the expanded polynomial.
bool differencing_fits(const FMat<int32_t>& DLAG, int32_t nd, int32_t k, int32_t ldp) {
    if (nd > DLAG.rows()) return false;
    for (int32_t m = 1; m <= nd; ++m)
        if (DLAG(m, k) < 1 || DLAG(m, k) + 1 > ldp) return false;
    return true;
}

// Column h of a coefficient matrix, or an empty view when the caller passed none (a model
// store without standard errors).
FVec<double> column_or_empty(const FMat<double>& m, int32_t h) {
    return h <= m.cols() ? m.col(h) : FVec<double>();
}

}  // namespace

ExpansionModel expansion_model(ImmodelRecord& m) {
    return ExpansionModel{.ICONST = m.ICONST,
                          .CONVAL = m.CONVAL,
                          .CONSE = m.CONSE,
                          .IM_NF = m.IM_NF.flat(),
                          .IM_ND = m.IM_ND.view(),
                          .IM_DLAG = m.IM_DLAG.flat(),
                          .IM_NPF = m.IM_NPF.flat(),
                          .IM_LAG = m.IM_LAG.flat(),
                          .IM_PAR = m.IM_PAR.flat(),
                          .IM_SE = m.IM_SE.flat()};
}

ExpansionOutput expansion_output(MsexoutRecord& x) {
    return ExpansionOutput{.P0 = x.P0.view(),
                           .P = x.P.flat(),
                           .L0 = x.L0,
                           .LS = x.LS.view(),
                           .MLOST = x.MLOST,
                           .W1 = x.W1.view(),
                           .W2 = x.W2.view()};
}

void expand_input_slot(int32_t k, const ExpansionOutput& out, int32_t icall) {
    IpmodelRecord& p = IPMODEL;
    // No constant: CONVAL and CONSE are neither read nor written. The store keeps no standard
    // errors, and the coefficients come from the store, so no vector is read.
    double conval = 0.0, conse = 0.0;
    int32_t kb = 0;
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, FVec<double>(), FVec<double>(), 1, 1,
         ExpansionModel{.ICONST = 0,
                        .CONVAL = conval,
                        .CONSE = conse,
                        .IM_NF = FVec<int32_t>(&p.IP_NF(1, k), 2),
                        .IM_ND = FVec<int32_t>(&p.IP_ND(k), 1),
                        .IM_DLAG = FVec<int32_t>(&p.IP_DLAG(1, k), MAXDIF),
                        .IM_NPF = FVec<int32_t>(&p.IP_NPF(1, k), MAXFAC),
                        .IM_LAG = FVec<int32_t>(&p.IP_LAG(1, k), MAXNP),
                        .IM_PAR = FVec<double>(&p.IP_PAR(1, k), MAXNP),
                        .IM_SE = FVec<double>()},
         kb, out, icall);
}

void MSEX(int32_t NUMSGN, int32_t MODE, FVec<double> B, FVec<double> S, int32_t NS, int32_t NSX,
          const ExpansionModel& MODEL, int32_t& KB, const ExpansionOutput& OUT, int32_t ICALL,
          ExpansionExtents* EXTENTS) {
    Trace trace(expansion_trace_name(ICALL));
    if (stop_file_present()) {
        IER = ERR_STOP;
        uwrite(UNITS.LOGU, "(200A)", {" SET IEXE=21 AT Q1 "});
        return;
    }

    // The model arrays with the caller's leading dimensions.
    const FMat<int32_t> NF(MODEL.IM_NF.data(), 2, MODEL.IM_NF.size() / 2);
    const FMat<int32_t> DLAG(MODEL.IM_DLAG.data(), MODEL.LDD, MODEL.IM_DLAG.size() / MODEL.LDD);
    const FMat<int32_t> NPF(MODEL.IM_NPF.data(), MODEL.LDF, MODEL.IM_NPF.size() / MODEL.LDF);
    const FMat<int32_t> LAG(MODEL.IM_LAG.data(), MODEL.LDC, MODEL.IM_LAG.size() / MODEL.LDC);
    const FMat<double> PAR(MODEL.IM_PAR.data(), MODEL.LDC, MODEL.IM_PAR.size() / MODEL.LDC);
    const FMat<double> SE(MODEL.IM_SE.data(), MODEL.LDC, MODEL.IM_SE.size() / MODEL.LDC);
    const FMat<double> PM(OUT.P.data(), OUT.LDP, OUT.P.size() / OUT.LDP);

    // Start: every polynomial is 1. P0 is cleared beyond its first term, so that whatever
    // reads past L0 meets zeros rather than the terms of an earlier model. MSEXOUT's own
    // arrays hold zeros beyond what earlier expansions wrote, so only that much is cleared
    // (and the extents are noted again on every way out); other arrays are prepared over
    // their whole length, or over what their EXTENTS say was written.
    const bool own_p0 = OUT.P0.data() == MSEXOUT.P0.data();
    const bool own_p = OUT.P.data() == MSEXOUT.P.data();
    ExpansionExtents* const ext = own_p0 || own_p ? nullptr : EXTENTS;
    struct NoteExtents {
        bool own_p0, own_p;
        ExpansionExtents* ext;
        const int32_t& L0;
        FVec<int32_t> LS;
        int32_t NS;
        ~NoteExtents() {
            MsexoutRecord& x = MSEXOUT;
            if (own_p0) x.p0_extent = std::max(x.p0_extent, L0);
            if (ext) ext->p0_terms = std::max(ext->p0_terms, L0);
            int32_t* const rows = own_p ? &x.p_rows : ext ? &ext->p_rows : nullptr;
            if (!rows) return;
            for (int32_t k = 1; k <= NS && k <= LS.size(); ++k) *rows = std::max(*rows, LS(k));
            int32_t& columns = own_p ? x.p_columns : ext->p_columns;
            columns = std::max(columns, NS);
        }
    } note{own_p0, own_p, ext, OUT.L0, OUT.LS, NS};
    OUT.P0(1) = 1.0;
    const int32_t lp0 = OUT.LDP < OUT.P0.size() ? OUT.LDP : static_cast<int32_t>(OUT.P0.size());
    const int32_t clear0 = own_p0 ? std::min(lp0, MSEXOUT.p0_extent) : ext ? std::min(lp0, ext->p0_terms) : lp0;
    for (int32_t i = 2; i <= clear0; ++i) OUT.P0(i) = 0.0;
    if (ext) ext->p0_terms = 1;
    OUT.L0 = 1;
    const int32_t clearp = own_p ? std::min(OUT.LDP, MSEXOUT.p_rows) : OUT.LDP;
    // A caller's own P: the columns noted are prepared as far as noted, the others in full;
    // then the first NS columns hold ones from row 2 (later columns count as unknown).
    const int32_t ext_rows = ext ? std::min(OUT.LDP, ext->p_rows) : OUT.LDP;
    for (int32_t k = 1; k <= NS; ++k) {
        OUT.LS(k) = 1;
        PM(1, k) = 1.0;
        if (own_p && k > MSEXOUT.p_columns) continue;  // never written: zeros already
        const double fill = own_p ? 0.0 : 1.0;
        const int32_t rows = ext && k <= ext->p_columns ? ext_rows : clearp;
        for (int32_t i = 2; i <= rows; ++i) PM(i, k) = fill;
    }
    if (ext) {
        ext->p_rows = 1;
        ext->p_columns = NS;
    }

    // Differencing: of each input into its own column, of the output into P0.
    for (int32_t k = 1; k <= NS; ++k) {
        const int32_t nd = MODEL.IM_ND(k);
        if (!differencing_fits(DLAG, nd, k, OUT.LDP)) {
            IER = ERR_DIFFERENCING;
            report_failure(" IEXE IS <> 0");
            return;
        }
        for (int32_t m = 1; m <= nd; ++m) {
            const int32_t d = DLAG(m, k);
            OUT.W1(1) = 1.0;
            for (int32_t i = 2; i <= d; ++i) OUT.W1(i) = 0.0;
            OUT.W1(d + 1) = -1.0;
            if (k < NS) {
                int32_t len = OUT.LS(k);
                multiply_into(PM.col(k), len, OUT.W1, d + 1, OUT.W2, OUT.LDP);
                OUT.LS(k) = len;
            } else {
                multiply_into(OUT.P0, OUT.L0, OUT.W1, d + 1, OUT.W2, OUT.LDP);
            }
        }
    }

    // The constant takes the vector's first place.
    if (MODEL.ICONST != 0) {
        KB = 1;
        if ((MODE == EXPAND_MODEL_TO_VECTOR || MODE == EXPAND_VECTOR_TO_MODEL) && B.size() < 1) {
            IER = ERR_MAXTNP;
            return;
        }
        if (MODE == EXPAND_MODEL_TO_VECTOR) B(1) = MODEL.CONVAL;
        if (MODE == EXPAND_VECTOR_TO_MODEL) {
            if (S.size() < 1) {
                IER = ERR_MAXTNP;
                return;
            }
            MODEL.CONVAL = B(1);
            MODEL.CONSE = S(1);
        }
    } else {
        KB = 0;
    }

    const CoefficientVector vec{MODE, KB, B, S};
    for (int32_t h = 1; h <= NSX; ++h) {
        int32_t NFAC = 0;
        int32_t POS = 0;
        int32_t NEXT = 0;
        const int32_t nden = NF(1, h);
        const int32_t nnum = NF(2, h);
        if (nden < 0 || nnum < 0 || nden + nnum > MODEL.LDF) {
            // More factors than a slot holds.
            IER = ERR_MAXNP;
            report_failure(" IEXE IS <> 0");
            return;
        }
        const SlotColumns slot{LAG.col(h), PAR.col(h), column_or_empty(SE, h), MODEL.LDC};
        int32_t LW = 0;

        for (int32_t f = 1; f <= nden; ++f) {
            MSEXFAC(NFAC, NEXT, POS, NPF(NFAC + 1, h), slot, OUT.W1, LW, vec, FACTOR_FORM_PLAIN);
            if (IER) {
                report_failure(" IEXE IS <> 0");
                return;
            }
            multiply_into(OUT.P0, OUT.L0, OUT.W1, LW, OUT.W2, OUT.LDP);
            for (int32_t j = 1; j <= NS; ++j) {
                if (j == h) continue;
                int32_t len = OUT.LS(j);
                multiply_into(PM.col(j), len, OUT.W1, LW, OUT.W2, OUT.LDP);
                OUT.LS(j) = len;
            }
        }

        const int32_t numform = h < NS || NUMSGN == FACTOR_FORM_NUMERATOR ? FACTOR_FORM_NUMERATOR : FACTOR_FORM_PLAIN;
        for (int32_t f = 1; f <= nnum; ++f) {
            MSEXFAC(NFAC, NEXT, POS, NPF(NFAC + 1, h), slot, OUT.W1, LW, vec, numform);
            if (IER) {
                report_failure(" IEXE IS <> 0    POINT 2");
                return;
            }
            int32_t len = OUT.LS(h);
            multiply_into(PM.col(h), len, OUT.W1, LW, OUT.W2, OUT.LDP);
            OUT.LS(h) = len;
        }
    }

    // Observations lost at the start: the output side's degree, or an input's, whichever is
    // larger; a dynamic input with a number other than 0 does not count.
    OUT.MLOST = OUT.L0 - 1;
    for (int32_t j = 1; j <= NS - 1; ++j) {
        if (OUT.LS(j) - 1 <= OUT.MLOST) continue;  // raises nothing, dynamic or not
        if (dynamic_input_number(DATSET.SERNAM(j).str()) != 0) continue;
        OUT.MLOST = OUT.LS(j) - 1;
    }
}

namespace {

// A factor of the current model as MSEX_moved forms it: its terms (LW of the store from
// FIRST on), what it multiplies (TARGET alone, or with ALL_BUT P0 and every column but
// TARGET; target 0 is P0) and the positions of the vector it reads (KB_FROM + 1 .. KB_TO).
struct MovedStep {
    int32_t first, lw, target;
    bool all_but;
    int32_t kb_from, kb_to;
    int32_t nfac, pos, numform;  // for a factor of a slot (nfac >= 0): MSEXFAC's start
};
std::vector<MovedStep> g_moved_steps;
std::vector<double> g_moved_terms;
std::vector<char> g_moved_again;  // the polynomials to multiply out again (0: P0)
int32_t g_moved_kb = 0;           // KB after the factors of the last call
// The factors that reach each polynomial t (0: P0), in their order: the step numbers from
// g_moved_reach[g_moved_reach_at[t]] up to g_moved_reach_at[t + 1].
std::vector<int32_t> g_moved_reach;
std::vector<int32_t> g_moved_reach_at;
// The step whose factor reads each position of the vector (g_moved_reader[p], p = 1..KB;
// -1: none).
std::vector<int32_t> g_moved_reader;
std::vector<int32_t> g_moved_next;  // work space of the lists' making

bool reaches(const MovedStep& s, int32_t t) { return s.all_but ? t != s.target : t == s.target; }

}  // namespace

void MSEX_moved(FVec<double> B, int32_t NS, int32_t MOVED1, int32_t MOVED2, int32_t KEPT, int32_t& KB,
                int32_t ICALL) {
    Trace trace(expansion_trace_name(ICALL));
    if (stop_file_present()) {
        IER = ERR_STOP;
        uwrite(UNITS.LOGU, "(200A)", {" SET IEXE=21 AT Q1 "});
        return;
    }
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    std::vector<MovedStep>& steps = g_moved_steps;
    std::vector<double>& terms = g_moved_terms;
    // The steps whose factors read a moved position (at most two, in their order); the
    // positions read by the factors of the steps are those of the last call when KEPT is 1.
    int32_t moved_steps[2];
    int32_t n_moved = 0;
    const auto find_moved = [&]() {
        n_moved = 0;
        for (const int32_t p : {MOVED1, MOVED2}) {
            if (p < 1 || static_cast<std::size_t>(p) >= g_moved_reader.size()) continue;
            const int32_t k = g_moved_reader[static_cast<std::size_t>(p)];
            if (k < 0 || (n_moved > 0 && moved_steps[0] == k)) continue;
            moved_steps[n_moved++] = k;
        }
        if (n_moved == 2 && moved_steps[1] < moved_steps[0]) std::swap(moved_steps[0], moved_steps[1]);
    };
    const FVec<double> none;
    // A factor of slot h formed from B into W1, from MSEXFAC's start NFAC, POS and KB.
    const auto form = [&](int32_t h, int32_t NFAC, int32_t POS, int32_t numform, int32_t& LW) {
        int32_t NEXT = 0;
        const SlotColumns slot{FVec<int32_t>(&m.IM_LAG(1, h), MAXNP), FVec<double>(&m.IM_PAR(1, h), MAXNP),
                               FVec<double>(&m.IM_SE(1, h), MAXNP), MAXNP};
        MSEXFAC(NFAC, NEXT, POS, m.IM_NPF(NFAC + 1, h), slot, x.W1.view(), LW,
                CoefficientVector{EXPAND_FROM_VECTOR, KB, B, none}, numform);
        if (IER) report_failure(NFAC <= m.IM_NF(1, h) ? " IEXE IS <> 0" : " IEXE IS <> 0    POINT 2");
        return IER == 0;
    };
    if (KEPT == 1) {
        // The factors of the last call, but those that read a moved position, formed again.
        find_moved();
        for (int32_t q = 0; q < n_moved; ++q) {
            MovedStep& s = steps[static_cast<std::size_t>(moved_steps[q])];
            if (s.nfac < 0) continue;
            KB = s.kb_from;
            int32_t LW = 0;
            if (!form(s.target, s.nfac, s.pos, s.numform, LW)) return;
            std::copy(x.W1.data(), x.W1.data() + LW, terms.begin() + s.first);
        }
        KB = steps.empty() ? (m.ICONST != 0 ? 1 : 0) : g_moved_kb;
    } else {
        steps.clear();
        terms.clear();
        g_moved_reader.clear();  // until the steps are complete
    }
    const auto record = [&](int32_t lw, int32_t target, bool all_but, int32_t kb_from, int32_t nfac, int32_t pos,
                            int32_t numform) {
        steps.push_back({static_cast<int32_t>(terms.size()), lw, target, all_but, kb_from, KB, nfac, pos, numform});
        terms.insert(terms.end(), x.W1.data(), x.W1.data() + lw);
    };

    // The factors in MSEX's order, formed by the same routine from the same vector.
    if (KEPT != 1) {
        KB = 0;
        for (int32_t k = 1; k <= NS; ++k)
            for (int32_t d = 1; d <= m.IM_ND(k); ++d) {
                const int32_t lag = m.IM_DLAG(d, k);
                x.W1(1) = 1.0;
                for (int32_t i = 2; i <= lag; ++i) x.W1(i) = 0.0;
                x.W1(lag + 1) = -1.0;
                record(lag + 1, k < NS ? k : 0, false, KB, -1, 0, 0);
            }
        KB = m.ICONST != 0 ? 1 : 0;
        for (int32_t h = 1; h <= NS; ++h) {
            int32_t NFAC = 0, POS = 0;
            for (int32_t f = 1; f <= m.IM_NF(1, h) + m.IM_NF(2, h); ++f) {
                const int32_t numform =
                    f <= m.IM_NF(1, h) ? FACTOR_FORM_PLAIN : (h < NS ? FACTOR_FORM_NUMERATOR : FACTOR_FORM_PLAIN);
                const int32_t kb_from = KB;
                int32_t LW = 0;
                if (!form(h, NFAC, POS, numform, LW)) return;
                record(LW, h, f <= m.IM_NF(1, h), kb_from, NFAC, POS, numform);
                NFAC += 1;
                POS += m.IM_NPF(NFAC, h);
            }
        }
        g_moved_kb = KB;
        g_moved_reader.assign(static_cast<std::size_t>(KB) + 1, -1);
        for (std::size_t k = 0; k < steps.size(); ++k)
            for (int32_t p = steps[k].kb_from + 1; p <= steps[k].kb_to; ++p)
                g_moved_reader[static_cast<std::size_t>(p)] = static_cast<int32_t>(k);
        find_moved();
        // Counted per polynomial, then placed step by step (so each list keeps the order).
        std::vector<int32_t>& at = g_moved_reach_at;
        at.assign(static_cast<std::size_t>(NS) + 2, 0);
        int32_t all_but = 0;  // the factors that reach all polynomials but their own
        for (const MovedStep& s : steps) {
            if (s.all_but) {
                ++all_but;
                --at[static_cast<std::size_t>(s.target) + 1];
            } else {
                ++at[static_cast<std::size_t>(s.target) + 1];
            }
        }
        for (int32_t t = 1; t <= NS + 1; ++t)
            at[static_cast<std::size_t>(t)] += at[static_cast<std::size_t>(t) - 1] + all_but;
        g_moved_reach.resize(static_cast<std::size_t>(at[static_cast<std::size_t>(NS) + 1]));
        std::vector<int32_t>& next = g_moved_next;
        next.assign(at.begin(), at.end() - 1);
        for (std::size_t k = 0; k < steps.size(); ++k) {
            const MovedStep& s = steps[k];
            for (int32_t t = s.all_but ? 0 : s.target; t <= (s.all_but ? NS : s.target); ++t)
                if (t != s.target || !s.all_but) g_moved_reach[static_cast<std::size_t>(next[static_cast<std::size_t>(t)]++)] = static_cast<int32_t>(k);
        }
    }

    // The polynomials that a factor reading a moved position reaches, multiplied out again
    // from 1 (their lengths do not depend on the coefficients: the terms beyond them stay 0).
    std::vector<char>& again = g_moved_again;
    again.assign(static_cast<std::size_t>(NS) + 1, 0);
    for (int32_t q = 0; q < n_moved; ++q) {
        const MovedStep& s = steps[static_cast<std::size_t>(moved_steps[q])];
        for (int32_t t = s.all_but ? 0 : s.target; t <= (s.all_but ? NS : s.target); ++t)
            if (reaches(s, t)) again[static_cast<std::size_t>(t)] = 1;
    }
    const FMat<double> PM(x.P.data(), MAXTERM, MAXSLOT);
    for (int32_t t = 0; t <= NS; ++t) {
        if (!again[static_cast<std::size_t>(t)]) continue;
        FVec<double> out = t == 0 ? x.P0.view() : PM.col(t);
        out(1) = 1.0;
        int32_t len = 1;
        for (int32_t r = g_moved_reach_at[static_cast<std::size_t>(t)]; r < g_moved_reach_at[static_cast<std::size_t>(t) + 1]; ++r) {
            const MovedStep& s = steps[static_cast<std::size_t>(g_moved_reach[static_cast<std::size_t>(r)])];
            multiply_into(out, len, FVec<double>(&terms[static_cast<std::size_t>(s.first)], s.lw), s.lw, x.W2.view(), MAXTERM);
        }
    }
}

}  // namespace qbx
