/*
 * Defines the per-series run record and its reset, which zeroes the run's counters and flags.
 */
#include "records/series_run.h"

namespace qbx {

SeriesRunRecord SERIESRUN;

void SeriesRunRecord::reset() {
    ESTCALL = 0;
    DRVPASS = 0;
    ESTPASS = 0;
    ESTPLIM = 100;
    KEARLY = 0;
    IEDONE = 0;
    IDSUF0 = 0;
    MAXREV = 5;
    KCCF = 0;
    NPSAVE = 0;
    IAGAIN = 0;
    NRES = 0;
    lost_at_start = 0;
}

}  // namespace qbx
