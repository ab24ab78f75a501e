// Calendar and event regressors that are not built yet; each is a placeholder in pending.cpp
// that traces itself, logs "NOT BUILT: <name>" and returns without setting IER.
#pragma once

#include <cstdint>

namespace qbx {

// Holiday-count inputs of daily data: appends the series with their future and retained
// values and rewrites and re-reads "FAST.DAT"; sets IER on failure.
void HOLM();
// Month-effect inputs of daily data dated by the output's name: appends the series and
// re-reads the data; sets IER on failure.
void GENMON();
// The fixed-day input K over the history and forecast rows (the history of every series
// refreshed from XRAW first).
void GENDAY1(int32_t K);
// The day-of-week fixed effect of input K over the history, into YWORK.
void GENDAY2(int32_t K);
// The month-effect input of month M over the history, into YWORK.
void GENMON1(int32_t M);
// Week-of-month inputs of daily data under their switch: appends the series and rewrites the
// work files; sets IER on failure.
void WEEKINMO();
// The lead search of the event inputs (type 3) up to MAXLED: leaves the estimated model with
// the chosen leads in IMMODEL and rewrites "FAST.DAT"; IER 21 when the user's stop file ends it.
void FINDLEAD();
// The fixed-day inputs of a daily series dated by its output name: tries each day of the month
// and appends the significant ones with their retained values.
void GENDAY();

}  // namespace qbx
