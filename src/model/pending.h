// Routines of the model representation and persistence that are not built yet; each is a
// placeholder in pending.cpp that traces itself, logs "NOT BUILT: <name>" and returns without
// setting IER.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/model_file.h"  // the model file routines, once placeholders here
#include "records/hostargs.h"
#include "runtime/farray.h"

namespace qbx {

// Makes the series names of the stored model "STARTMOD.123" and of the data set agree: the
// data's inputs the model lacks are deleted from the data, "FAST.DAT" and "DATAYOU.123", the
// model's series the data lack are removed from the model ("QUICKF.MOD" and "STARTMOD.123");
// any such change deletes "DATARET.123" and sets ISNU to 0. Series the engine makes itself
// (names starting "I~", "FIXED_EFF", "FIXED_DAY" or "FIXED_MON") are kept on both sides; under
// switch POOL, or with exactly two series, nothing is checked. IER 2226 when no series of the
// model is left.
void NAMECHEK();
// Completes the data set for a stored model that holds more series than the data: the
// intervention and fixed-effect inputs of "QUICKF.MOD" are made again over the history and
// the forecast rows and "FAST.DAT" is rewritten; IER 1073 without "FAST.DAT", 1074 without
// "QUICKF.MOD".
void FASTFOR1();

}  // namespace qbx
