/*
 * Defines the forecasting stage's work storage and its reset. SimworkRecord::reset clears the
 * small fields, and reset_forecast_work adds the forecast table, the horizon, the stage count and
 * the lite-model marks.
 */
#include "records/forecast_work.h"

#include "records/forecast_record.h"

namespace qbx {

FArray2<double, MAXXWORK, MAXSER> XWORK;
SimworkRecord SIMWORK;
int32_t NFSTAGE = 0;
FArray<int32_t, MAXSER> LITEDYN;

void SimworkRecord::reset() {
    KPER = 0;
    NCAUS = 0;
    AAXFNSIM = 0;
    for (int32_t k = 1; k <= MAXSER; ++k) {
        CAUSNAM(k).blank();
        PATHOK(k) = 0;
    }
    FMTSIM.blank();
    IUSIP = IUXML = IUFUM = IUWDD = 0;
    NFMUL = 0;
    SIMTOT = 0.0;
    // The extremes start at opposite huge values, so the first value compared replaces both.
    SIPMIN = 1e34;
    SIPMAX = -1e34;
    SD1 = 0.0;
}

void reset_forecast_work() {
    SIMWORK.reset();
    FCTABLE.reset();
    HORIZON.reset();
    NFSTAGE = 0;
    for (int32_t k = 1; k <= MAXSER; ++k) LITEDYN(k) = 0;
}

}  // namespace qbx
