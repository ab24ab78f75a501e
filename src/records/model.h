// The current model (IMMODEL) and the store of univariate input models (IPMODEL). Owned by the
// model's routines in src/model/; read by every stage.
//
// IMMODEL describes a transfer-function model with ARIMA noise: one slot per series of the
// data set, the output series in slot NSERIE, inputs in slots 1..NSERIE-1, and one constant.
// A slot holds up to 4 polynomial factors (IM_NF(1,k) denominator factors first, then
// IM_NF(2,k) numerator factors), their coefficients factor after factor in IM_LAG / IM_PAR /
// IM_SE (at most 51 per slot, lags ascending within a factor), and up to 3 differencing
// factors (1 - B**d). Sign conventions:
//   - a denominator factor of any slot, and a numerator factor of the output slot, is
//     1 - c1 B**l1 - c2 B**l2 - ...;
//   - a numerator factor of an input slot has no leading 1 and keeps the sign of its first
//     coefficient: c1 B**l1 - c2 B**l2 - ... (a first lag above 0 is the input's delay).
// The arrays are column-major with one slot contiguous, as the model files and the
// estimation vector expect.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t MAXSLOT = 150;  // series slots
constexpr int32_t MAXFAC = 4;     // polynomial factors per slot
constexpr int32_t MAXNP = 51;     // coefficients per slot (error 6 beyond it in the expansion)
constexpr int32_t MAXDIF = 3;     // differencing factors per slot
constexpr int32_t MAXTNP = 150;   // parameters in all (error 66 beyond it)

struct ImmodelRecord {
    int32_t ICONST;                           // 1: the model has a constant
    double CONVAL;                            // its value
    double CONSE;                             // its standard error
    FArray2<int32_t, 2, MAXSLOT> IM_NF;       // (1,k) denominator, (2,k) numerator factors
    FArray2<int32_t, MAXFAC, MAXSLOT> IM_NPF; // coefficients of factor f, denominators first
    FArray2<int32_t, MAXNP, MAXSLOT> IM_LAG;  // lag of each coefficient, factor after factor
    FArray2<double, MAXNP, MAXSLOT> IM_PAR;   // coefficient values
    FArray2<double, MAXNP, MAXSLOT> IM_SE;    // their standard errors
    FArray<int32_t, MAXSLOT> IM_ND;           // differencing factors of slot k, 0..3
    FArray2<int32_t, MAXDIF, MAXSLOT> IM_DLAG; // lag d of each differencing factor (1 - B**d)
    FArray2<double, MAXSLOT, 2> IM_PWR;       // (k,1) power (1 none, 0 log); (k,2) offset
    FArray<int32_t, MAXSLOT> IM_LEAD;         // lead of input k, 0 for none

    ImmodelRecord() = default;
    ImmodelRecord(const ImmodelRecord&) = delete;
    ImmodelRecord& operator=(const ImmodelRecord&) = delete;
    void reset();
};

// One univariate model per input series (slot k for input k), for prewhitening and for
// forecasting the inputs. Same conventions as IMMODEL; no standard errors, no leads.
struct IpmodelRecord {
    FArray<int32_t, MAXSLOT> IP_ICON;          // 1: model k has a constant
    FArray<double, MAXSLOT> IP_CONST;          // its constant
    FArray2<double, MAXSLOT, 2> IP_PWR;        // power and offset, as IM_PWR
    FArray2<int32_t, 2, MAXSLOT> IP_NF;        // autoregressive and moving-average factors
    FArray2<int32_t, MAXFAC, MAXSLOT> IP_NPF;  // coefficients per factor
    FArray2<int32_t, MAXNP, MAXSLOT> IP_LAG;   // lags, factor after factor
    FArray2<double, MAXNP, MAXSLOT> IP_PAR;    // coefficients
    FArray<int32_t, MAXSLOT> IP_ND;            // differencing factors
    FArray2<int32_t, MAXDIF, MAXSLOT> IP_DLAG; // differencing lags

    IpmodelRecord() = default;
    IpmodelRecord(const IpmodelRecord&) = delete;
    IpmodelRecord& operator=(const IpmodelRecord&) = delete;
    void reset();
};

extern ImmodelRecord IMMODEL;
extern IpmodelRecord IPMODEL;
// A second list of the series names, kept beside DATSET.SERNAM in the same order and normally
// equal to it: the routines that insert, delete or rename series keep it aligned, the data
// restore refills it, and the model printers and the lead search read it; the stored-model
// check holds one side of its comparison here.
extern FArray<FChar<22>, MAXSLOT> SERNAM2;

// Blanks SERNAM2.
void reset_sernam2();

// Copies the univariate model of prewhitening slot K into slot J of a model record as that
// slot's noise form: its factors, differencing and power (not the constant, which a model
// record holds once), and back again.
void copy_prewhitening_to_slot(const IpmodelRecord& p, int32_t k, ImmodelRecord& m, int32_t j);
void copy_slot_to_prewhitening(const ImmodelRecord& m, int32_t j, IpmodelRecord& p, int32_t k);

// Copies slot FROM's factors (counts, lags, coefficients, standard errors) and differencing
// into slot TO of the same model record; power, offset and lead stay as they are.
void copy_slot_structure(ImmodelRecord& m, int32_t from, int32_t to);

}  // namespace qbx
