// The argument echo: what the host passed in, written to "PARAMIN.TXT" on the first pass of a
// call, and the model restrictions "MAXCOMBO.KVP" derives from the output series' name.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Argument echo "PARAMIN.TXT" and the "MAXCOMBO.KVP" letter rules. Does nothing after the
// first pass of a call. Reads the host's arrays with the host's counts, which the caller has
// checked.
void WRPARAM(HostArgsRecord& A);

}  // namespace qbx
