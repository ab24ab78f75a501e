/*
 * Defines the forecasting counts and future-value record; reset zeroes both FUTVAL fields.
 */
#include "records/forecast_counts.h"

namespace qbx {

int32_t ISNUC;
int32_t ISPFORE;
int32_t NSERF;
int32_t ITYPIN;
int32_t MEANINT;
FutvalRecord FUTVAL;

void FutvalRecord::reset() {
    NEXTRA = 0;
    IWNU0 = 0;
}

}  // namespace qbx
