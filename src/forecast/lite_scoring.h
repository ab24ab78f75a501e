// The scorer of a stored lite model: point forecasts from "RBEXLITE.QBL", ".HIS" and ".FUT"
// without any estimation. Each forecast is the stored baseline plus the lagged-output terms and
// the dynamic-input terms, recomputed period by period, then taken back through the inverse
// power transform. Every step is traced into "SIMFORE.TXT".
#pragma once

#include "records/hostargs.h"

namespace qbx {

// Scores the lite model when "RBEXLITE.QBL" exists (nothing happens otherwise). The records of
// "RBEXLITE.QBL" go into MODLINES (60 characters each, MODELP(9) of them; MODELP(2) := 0, as no
// model line is left there), the NF forecasts into FORECASTS(1..NF) and the result area of the
// forecast work area, and MODELP(1) and MODELP(8) := NF. The data-set counts, the inputs'
// leads and the rows of X become those of the stored model. A file that is malformed or short
// ends the scoring with IER 2450, a count beyond what the engine or MODLINES holds with 2451, a
// lag that reaches values the files do not hold with 2452, a forecast that cannot be taken back
// through the power transform with 81; the data-set counts and leads are then put back, and
// neither FORECASTS nor MODELP(1) and (8) are changed.
void LITESCOR(HostArgsRecord& A);

}  // namespace qbx
