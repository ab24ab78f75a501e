// The whole-state save area SAFESAVE: the data set and the current model together, as a trial
// of the modelling stages found them, so that the trial can be undone. SAFE writes it (mode 1)
// and puts it back (other modes); the intervention detection also writes the model of a moved
// output slot straight into it, and the lite model writer reads its names.
// Owned by src/model/ (the model's save areas).
//
// The per-series model fields have the layout of IMMODEL (records/model.h), so a
// stage can address slot k of the saved model as it addresses slot k of the current one.
// Only the part of a slot that its counts make meaningful is ever written or read.
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "records/model.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// The structure of the model slots as a save area holds them (no powers, leads or constant).
struct SavedSlots {
    FArray<int32_t, MAXSLOT> IM_ND;
    FArray2<int32_t, MAXDIF, MAXSLOT> IM_DLAG;
    FArray2<int32_t, 2, MAXSLOT> IM_NF;
    FArray2<int32_t, MAXFAC, MAXSLOT> IM_NPF;
    FArray2<int32_t, MAXNP, MAXSLOT> IM_LAG;
    FArray2<double, MAXNP, MAXSLOT> IM_PAR;
    FArray2<double, MAXNP, MAXSLOT> IM_SE;
};

struct SafesaveRecord : SavedSlots {
    int32_t NSERIE;
    int32_t NPMOD;
    int32_t NOB;
    int32_t IAAPTR;
    int32_t ICONST;
    double CONVAL;
    double CONSE;
    FArray<FChar<22>, MAXSER> SERNAM;
    FArray<int32_t, MAXSER> IM_LEAD;
    FArray2<double, MAXROW, MAXSER> X;  // column k: the NOB history values of series k
    FArray<int32_t, MAXSLOT> LS;        // lengths of the expanded polynomials (MSEXOUT.LS)
    int32_t data_rows;                  // rows and columns of X written since the last reset
    int32_t data_cols;

    SafesaveRecord() = default;
    SafesaveRecord(const SafesaveRecord&) = delete;
    SafesaveRecord& operator=(const SafesaveRecord&) = delete;
    // Puts the area back into the load state (zeros, blank names). It clears only the rows
    // and columns that saves have written since the last reset (the data part is 12.7 MB).
    void reset();
};

extern SafesaveRecord SAFESAVE;

}  // namespace qbx
