// The operator expansion: multiplies the factors of a model (IMMODEL, or one slot of IPMODEL)
// out into the full lag polynomials of one equation,
//     P0(B) Y(t) = C + sum over inputs j of Pj(B) Xj(t) + PY(B) a(t),
// the common-denominator form that the model filter (MSFILT) runs, and moves coefficients
// between the model record and the estimation vector of the nonlinear least squares.
//
// P0 = (output differencing) x every denominator factor of every slot (the output's
// autoregressive factors included); Pj = (differencing of j) x the numerator factors of j x
// the denominator factors of every other slot; PY = the output's moving-average factors x the
// denominator factors of every input. The constant C is CONVAL (or B(1)) as it stands.
//
// Coefficient modes (MODE):
//   0  IM_PAR is used;                 nothing else changes
//   1  B(KB) is used;                  nothing else changes
//   2  IM_PAR is used;                 B(KB) := IM_PAR  (model copied into the vector)
//   3  B(KB) is used;                  IM_PAR := B(KB), IM_SE := S(KB) (vector into the model)
// The constant follows the same rule with B(1), S(1), CONVAL and CONSE. The vector holds the
// constant first (when there is one), then slot after slot the coefficients in IM_PAR order.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/model.h"
#include "records/model.h"
#include "records/msexout.h"
#include "runtime/farray.h"

namespace qbx {

// What expansions into a caller's own P0 and P (not MSEXOUT's), and the caller after them,
// may have written beyond the first terms: the terms of P0 up to P0_TERMS, the rows of P up to
// P_ROWS in its first P_COLUMNS columns. Beyond them the arrays hold what MSEX prepares
// (zeros in P0, ones in P), so that MSEX prepares only that much. A caller that writes further
// into the arrays notes it here; the defaults say that nothing is known.
struct ExpansionExtents {
    int32_t p0_terms = INT32_MAX;
    int32_t p_rows = INT32_MAX;
    int32_t p_columns = 0;
};

// Coefficient modes of an expansion (MODE of MSEX and MSEXFAC): where the coefficients come
// from, and what is copied on the way (see the table at the top of this file).
constexpr int32_t EXPAND_FROM_MODEL = 0;       // IM_PAR is used
constexpr int32_t EXPAND_FROM_VECTOR = 1;      // B(KB) is used
constexpr int32_t EXPAND_MODEL_TO_VECTOR = 2;  // IM_PAR is used and copied into B
constexpr int32_t EXPAND_VECTOR_TO_MODEL = 3;  // B is used and copied into IM_PAR, S into IM_SE

// The form of a factor's terms (NUMFORM of MSEXFAC; as NUMSGN of MSEX, the form of the output
// slot's numerator factors): the plain form 1 - c1 B - c2 B**2 ..., or the input-numerator
// form c1 - c2 B ... (no leading 1, the first coefficient with its own sign).
constexpr int32_t FACTOR_FORM_PLAIN = 0;
constexpr int32_t FACTOR_FORM_NUMERATOR = 1;

// The model an expansion reads: the constant and the factor arrays of a model store
// (IMMODEL, one slot of IPMODEL, or a caller's own copy), each from its first element, with
// the store's leading dimensions: LDD for IM_DLAG, LDF for IM_NPF, LDC for IM_LAG, IM_PAR and
// IM_SE (also the coefficient limit); IM_NF has 2 rows. IM_SE may be empty (a store without
// standard errors). CONVAL and CONSE are written in mode EXPAND_VECTOR_TO_MODEL, IM_PAR and
// IM_SE in that mode too.
struct ExpansionModel {
    int32_t ICONST;
    double& CONVAL;
    double& CONSE;
    FVec<int32_t> IM_NF, IM_ND, IM_DLAG, IM_NPF, IM_LAG;
    FVec<double> IM_PAR, IM_SE;
    int32_t LDD = MAXDIF, LDF = MAXFAC, LDC = MAXNP;
};

// Where an expansion writes: the output side's polynomial P0 and its length L0, the columns
// of P (leading dimension LDP) and their lengths LS, the observations lost at the start MLOST;
// W1 and W2 are work space.
struct ExpansionOutput {
    FVec<double> P0, P;
    int32_t& L0;
    FVec<int32_t> LS;
    int32_t& MLOST;
    FVec<double> W1, W2;
    int32_t LDP = MAXTERM;
};

// The current model's store, as an expansion reads it (with its own ICONST).
ExpansionModel expansion_model(ImmodelRecord& m);
// MSEXOUT's arrays, as an expansion writes them.
ExpansionOutput expansion_output(MsexoutRecord& x);

// Expands slot K of the input models' store (IPMODEL) on its own into OUT, as the prewhitening
// and the input's own forecasts read it: a one-series model of the slot's differencing and
// factors with the slot's coefficients (EXPAND_FROM_MODEL, plain factor form), without its
// constant. ICALL and IER as MSEX's.
void expand_input_slot(int32_t k, const ExpansionOutput& out, int32_t icall);

// Expands the model MODEL into OUT. NS series, slot NS the output side; NSX slots have their
// factors expanded (normally NS). NUMSGN = FACTOR_FORM_NUMERATOR gives the output slot's
// numerator factors the input form as well. Results: KB (vector positions used), OUT's P0, P,
// L0, LS, MLOST. P0 holds zeros beyond L0; the columns of P are written up to their lengths
// (their readers read no further). The work is proportional to the model: into MSEXOUT's own
// arrays only the terms earlier expansions wrote are cleared; other arrays are prepared over
// LDP terms. ICALL is written "(I2)" into columns 5-6 of the trace name. IER 21 (stop file),
// 6 (more than LDC coefficients in a slot, more than LDF factors, or a lag whose polynomial
// passes LDP terms), 2221 (differencing count beyond LDD or a lag below 1), 66 (the vector B
// or S is shorter than the parameters). EXTENTS (a caller's own arrays only) says what was
// written into P0 and P, and is kept.
void MSEX(int32_t NUMSGN, int32_t MODE, FVec<double> B, FVec<double> S, int32_t NS, int32_t NSX,
          const ExpansionModel& MODEL, int32_t& KB, const ExpansionOutput& OUT, int32_t ICALL,
          ExpansionExtents* EXTENTS = nullptr);

// MSEXOUT after one coefficient of an estimation vector moved: MSEXOUT must hold what
// MSEX(0, 1, B0, ..., NS, NS, MAXDIF, MAXFAC, MAXNP, MAXTERM, IMMODEL's arrays, MSEXOUT's arrays)
// made of the current model with a vector B0 that differs from B at most in positions MOVED1
// and MOVED2 (0: none), and nothing else may have written MSEXOUT since. The factors are
// formed as MSEX forms them from B; only the polynomials that a factor reading a moved
// position reaches are multiplied out again, each as MSEX multiplies it, so that MSEXOUT then
// holds to the last bit what MSEX would make of B (the lengths and MLOST are those of B0's
// expansion: they do not depend on the coefficients). KEPT = 1 when the last call of this
// routine was for the same model and NS with a vector that differs from B at most in MOVED1 and
// MOVED2 (B0 then): its factors are used again, and only those that read a moved position are
// formed again. KB as MSEX gives it. IER 21 (stop file), and the factor routine's codes, which
// end the routine with MSEXOUT partly rewritten.
void MSEX_moved(FVec<double> B, int32_t NS, int32_t MOVED1, int32_t MOVED2, int32_t KEPT, int32_t& KB,
                int32_t ICALL);

// The coefficient columns of one slot as a factor's expansion reads them: LAG, PAR and SE (SE
// may be empty: a store without standard errors takes the values only), and LIMIT, the
// coefficients a slot holds (51).
struct SlotColumns {
    FVec<int32_t> LAG;
    FVec<double> PAR, SE;
    int32_t LIMIT;
};

// The estimation-vector side of an expansion: the coefficient mode MODE, KB the vector
// positions used so far (advanced), the vector B and its standard errors S.
struct CoefficientVector {
    int32_t MODE;
    int32_t& KB;
    FVec<double> B, S;
};

// Expands one factor of one slot into W(1..LW). NFAC counts the slot's factors expanded, POS
// the slot's coefficients before this factor (both advanced); NPF is the factor's coefficient
// count; SLOT the slot's columns; NUMFORM the form of the factor's terms (FACTOR_FORM_PLAIN or
// FACTOR_FORM_NUMERATOR); VEC the vector side. NEXT is the position after the last
// coefficient used. Coefficients are used only while their lags ascend.
void MSEXFAC(int32_t& NFAC, int32_t& NEXT, int32_t& POS, int32_t NPF, const SlotColumns& SLOT, FVec<double> W,
             int32_t& LW, const CoefficientVector& VEC, int32_t NUMFORM);

// The number of a dynamic input, from its name: "DYNxdd" (six characters) carries it in
// characters 5-6, "M_DYNxdd" (eight characters) in characters 7-8, read as "(I2)". 0 for
// any other name, and for number characters that do not read as an integer.
int32_t dynamic_input_number(std::string_view name);

}  // namespace qbx
