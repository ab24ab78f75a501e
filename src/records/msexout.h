// The expanded equation of the current model (MSEXOUT): the polynomials the operator expansion
// (MSEX) multiplies out of the model, which the residual, fitting, forecasting and report
// stages read. Owned by src/model/ (the expansion).
#pragma once

#include <cstdint>

#include "records/model.h"
#include "runtime/farray.h"

namespace qbx {

constexpr int32_t MAXTERM = 10000;  // terms of an expanded polynomial; longer products are cut

// The expanded equation of the current model, used by the residual, fitting and forecasting
// stages (elsewhere also called EXPDEN = P0, EXPPOL = P, EXPLEN = LS).
struct MsexoutRecord {
    FArray<double, MAXTERM> P0;            // output-side polynomial; 0 beyond L0
    int32_t L0;                            // its length
    FArray2<double, MAXTERM, MAXSLOT> P;   // column j: input j's polynomial; column NSERIE: PY
    FArray<int32_t, MAXSLOT> LS;           // lengths of the columns of P
    int32_t MLOST;                         // observations lost at the start of the residuals
    FArray<double, MAXTERM> W1;            // work polynomial: one factor
    FArray<double, MAXTERM> W2;            // work polynomial: one product
    // What the expansions since the last clearing may have written into P0 and P: terms of
    // P0, rows and columns of P. Beyond them both hold zeros, so a clearing costs what the
    // models used, not the capacity.
    int32_t p0_extent;
    int32_t p_rows;
    int32_t p_columns;

    MsexoutRecord() = default;
    MsexoutRecord(const MsexoutRecord&) = delete;
    MsexoutRecord& operator=(const MsexoutRecord&) = delete;
    void reset();
    // P0 and P cleared over the extents written (the model of an earlier run is not carried
    // into the next); the lengths stay as they are.
    void clear_polynomials();
};

extern MsexoutRecord MSEXOUT;

}  // namespace qbx
