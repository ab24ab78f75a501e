// The short-series rule: a preset model for a single series too short for an automatically
// identified seasonal model, kept in the code file "ZANTHORP.KVP".
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// "ZANTHORP.KVP" exists but holds no readable model code, or a code that names no predefined
// model while "SPECIAL.MDL" holds no model of the host's.
constexpr int32_t ERR_PRESET_CODE = 2453;

// The short-series rule. ICALL (1, 2 or 3) names the call site in the trace ("HARD" with
// ICALL in columns 5-6). SIGVAR is the variance of the output's history, IONE a flag of the
// caller (the automatic rule needs it at 1), NCHG the number of observations at which the
// output changes from the one before.
//
// One monthly series of at most 24 observations (no simulation, no intermittent demand, no
// "NUMBFORE.KVP" yet) gets the code file "ZANTHORP.KVP" holding 11 and its copy
// "ZANTHORP.000". With the code file in force (its switch on) the forecast count NOB goes to
// "NUMBFORE.KVP" when that file is absent, and the code is read back: 0 changes nothing; 11
// installs the seasonal preset model 11 when IPERD + 4 < NOB and NOB - IPERD < NCHG (with
// NOB < 2 IPERD it only turns automatic identification off); any other code installs that
// predefined model and, without a settings file, turns the searches and tests off. Without
// the code file, the automatic rule installs model 11 for a single varying series with
// IPERD + 4 < NOB <= 2 IPERD and NOB - IPERD < NCHG, when no settings file or start model is
// given. A preset model in force sets IPREDEF (and IPREFLG), IPRESET, METHOD in OBJECTIVES(1)
// for model 11, and writes "SPECIAL.MDL". With the code file in force and "NUMBFORE.KVP" not
// yet written, IPERD forecasts are asked for. An unreadable code file, or a code of no model
// (none predefined, none in "SPECIAL.MDL"), stops with ERR_PRESET_CODE; a file that cannot be written or copied stops with the file helpers' codes.
void HARD(int32_t ICALL, double SIGVAR, int32_t IONE, int32_t NCHG, int32_t& IPREDEF,
          HostVec<int16_t> OBJECTIVES);

// Call sites of HARD (ICALL).
namespace hard_site {
constexpr int32_t LONG_SERIES = 1;          // a series longer than two seasons without a preset model
constexpr int32_t LONG_SERIES_2SEASON = 2;  // the same under "2SEASON.KVP"
constexpr int32_t FEW_CHANGES = 3;          // any other series whose output changes at most four times
}  // namespace hard_site

}  // namespace qbx
