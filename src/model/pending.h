// Routines of the model representation and persistence that are not built yet; each is a
// placeholder in pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without
// setting IER.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/model_file.h"  // the model file routines, once placeholders here
#include "model/stored_model.h"  // the stored-model check and the quick forecast set-up, likewise
#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Writes the lite model of the final model with the forecast variances FVAR.
void LITE(FVec<double> FVAR);

}  // namespace qbx
