// The first-pass initialisation of a call (INIT): it clears away what earlier calls left and
// sets the starting state of the call. It extends the call history "MEM.TXT", presets the
// shared records, deletes the work and output files of earlier calls, takes the settings
// file from "ENGINE.GO", scans the switch files, fixes the random seed, fills the message,
// note and report-template tables and settles the file-driven flags (array interface,
// maximum lag, per-series output switch). The entry point runs it once per call, on the
// first pass only, after the run log is open.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "foundation/call_files.h"
#include "records/hostargs.h"

namespace qbx {

constexpr int32_t ERR_ENGINE_GO = 2202;  // "ENGINE.GO" has fewer than the 45 settings lines
constexpr int32_t ERR_SEED_FILE = 2408;  // "SEED.KVP" does not hold a whole number

// A is the host's arguments: when its DATAPROP(5) is 0 the host passes no observations and
// its "FAST.DAT" is the call's input, so that file is kept; otherwise the data file of an
// earlier call is deleted with the other work files.
//
// IER on return: 2202 when "ENGINE.GO" has fewer than 45 records (the initialisation stops
// there, with only the message table filled for the error report); 2408 when "SEED.KVP"
// holds no whole number; else the first failure of a file step (2300, 2239), which does
// not stop the later steps; 0 after a clean initialisation.
void INIT(const HostArgsRecord& A);
// True when the host's "ENGINE.GO" is there and holds the 45 settings lines: only such a file
// becomes the call's "ENGINE.KVP".
bool host_settings_whole();

// The seed drawn from the clock at hour H, minute M and second S: (M x S) / H + S + 7653 in
// integer arithmetic, M x S + S + 7653 at hour 0. It depends on the time of day only.
int32_t clock_seed_of(int32_t H, int32_t M, int32_t S);

// The work files of earlier calls that the first pass deletes, in the order it deletes them:
// the fixed names the registry of the call's files removes at the start.
inline constexpr auto STALE_WORK_FILES = call_file::names_removed_by<false, call_file::START>();

}  // namespace qbx
