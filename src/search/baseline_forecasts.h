// The baseline pass of the inputs (PRED): before the output series is modelled, every series
// that is not of type 1 is modelled on its own (DOITB, or DOITA with retained values or a
// first series named "VEZEDI..."), which leaves each one's model in "PWnnn.123" and the
// future values of the inputs in their ".ORP" files.
#pragma once

#include <cstdint>
#include <string>

#include "records/hostargs.h"

namespace qbx {

// The baseline pass with call-site number ICALL (written into the trace name) and the host's
// MODELP, handed on. The stored input models of earlier runs ("PW001.123" .. "PW150.123" and
// their ".ARI" companions) are deleted first; the pass's report goes to "PREFILT.TXT" on
// unit 14 (kept only with the debug switch or after a stop). Afterwards the series count, the
// settings the pass changes and the report switches are as before, the model record is
// empty, and with DOITB and simulation limits requested the NODIF switch is on for the rest
// of the call. IER 21 when the user's stop file ended the pass (nothing is put back then).
void PRED(int32_t& ICALL, HostVec<int16_t> MODELP);

}  // namespace qbx
