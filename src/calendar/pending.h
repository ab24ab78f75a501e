// Calendar and event regressors that are not built yet; each is a placeholder in pending.cpp
// that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

namespace qbx {

// Holiday-count inputs of daily data: appends the series with their future and retained
// values and rewrites and re-reads "FAST.DAT"; sets IER on failure.
void HOLM();
// Rebuilds the calendar inputs over the NF forecast rows and rewrites the future-values file
// open on IU; sets IER on failure.
void RECONB(int32_t& IU, int32_t NF);
// The day-of-week fixed effect of input K over the history, into YWORK.
void GENDAY2(int32_t K);
// The fixed-effect (seasonal dummy) inputs of the season scheme in SEASDUM: appends the series
// with their future and retained values and rewrites "FAST.DAT"; sets IER on failure.
void THEXMAT();
// The lead search of the event inputs (type 3) up to MAXLED: leaves the estimated model with
// the chosen leads in IMMODEL and rewrites "FAST.DAT"; IER 21 when the user's stop file ends it.
void FINDLEAD();
// The fixed-day inputs of a daily series dated by its output name: tries each day of the month
// and appends the significant ones with their retained values.
void GENDAY();

}  // namespace qbx
