// The save areas of the current model: the modelling stages change the model for a trial (add
// an intervention, delete a term, try another data set), measure the result and either keep
// the change or go back to a saved state. Each routine saves in mode 1 and restores in any
// other mode; each area holds one state, and a new save replaces it. The three areas are
// independent, so a stage may hold a whole-state save while inner trials use the others.
//
// What each restore brings back (everything else keeps the value the trial left):
//   EQ2      NSERIE (ITYPE(0) untouched); per series 1..NSERIE: ITYPE, IM_LEAD, IM_PWR(k,1..2)
//            and the model slot; CONVAL and ICONST. Not CONSE, not the names, not the data.
//   STOEQUA  as EQ2, and SERNAM(k) of each series.
//   SAFE     NSERIE, ITYPE(0) := NSERIE - 1, NPMOD, NOB, ICONST, CONVAL, CONSE, IAAPTR; per
//            series SERNAM, IM_LEAD, the model slot, the history (into XRAW and rows 1..NOB
//            of X), MSEXOUT.LS. Not IM_PWR, not ITYPE(k), not the future rows of X, not
//            SERNAM2, not ISERNO, not the start date.
// None of them holds IPMODEL. The model slot is IM_ND with its IM_ND differencing lags,
// IM_NF, the IM_NPF counts of the slot's factors and the IM_LAG, IM_PAR, IM_SE entries of
// those factors; entries beyond the counts are neither saved nor restored.
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "records/safesave.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t TAG_FULL = 501;  // EQ2's save of the full model before it is restricted or reduced

// The layout of EQSAVE and EQUASAVE (only STOEQUA uses SERNAM).
struct ModelSaveRecord : SavedSlots {
    int32_t NSERIE;
    FArray<int32_t, MAXSER> ITYPE;
    FArray<int32_t, MAXSLOT> IM_LEAD;
    FArray2<double, MAXSLOT, 2> IM_PWR;
    FArray<FChar<22>, MAXSER> SERNAM;
    double CONVAL;
    int32_t ICONST;

    ModelSaveRecord() = default;
    ModelSaveRecord(const ModelSaveRecord&) = delete;
    ModelSaveRecord& operator=(const ModelSaveRecord&) = delete;
    void reset();
};

extern ModelSaveRecord EQSAVE;    // the model, by EQ2
extern ModelSaveRecord EQUASAVE;  // the model with the series names, by STOEQUA

// Saves the model into EQSAVE (MODE 1, traced "EQ1-") or restores it (traced "EQ2-"); ICALL,
// the call site, is written "(I4)" into columns 5-8 of the trace name.
void EQ2(int32_t MODE, int32_t ICALL);

// Call sites of EQ2 (ICALL).
namespace eq2_site {
constexpr int32_t VARIANCE_CHECKS = 201;    // the model before the variance and power checks
constexpr int32_t VARIANCE_SAVE = 401;      // the variance-change test: the unweighted model saved
constexpr int32_t VARIANCE_RESTORE = 402;   // and put back when the weights are not kept
}  // namespace eq2_site

// Stores the model and the series names into EQUASAVE (MODE 1) or restores them.
void STOEQUA(int32_t MODE);
// Saves the data set and the model into SAFESAVE (MODE 1) or restores them; MODE is written
// "(I2)" into columns 5-6 and ICALL "(I2)" into columns 7-8 of the trace name.
void SAFE(int32_t MODE, int32_t ICALL);

// Call sites of SAFE (ICALL).
namespace safe_site {
constexpr int32_t DETECTION_PASS = 1;       // a detection pass: the model and data before its trials
constexpr int32_t CONSTANCY_TEST = 1;       // the parameter-constancy test: the whole sample
constexpr int32_t ROOT_CHECK = 3;           // a factor's estimate without the last observation
}  // namespace safe_site

// Puts EQSAVE, EQUASAVE and SAFESAVE back into their load state.
void reset_model_save_areas();

}  // namespace qbx
