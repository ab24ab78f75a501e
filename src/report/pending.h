// Report routines that are not built yet; each is a placeholder in pending.cpp that traces
// itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// The combined fitted-value and forecast tables.
void TABL();
// The intervention list "INTRVENT.HTM"; with KODE 2 also XINTERV, MODELP(4) and MODELP(7).
void INTEV(int32_t KODE, HostArgsRecord& A);
// The early-signal summary of the output series' forecasts.
void PRTESIG(HostArgsRecord& A);

}  // namespace qbx
