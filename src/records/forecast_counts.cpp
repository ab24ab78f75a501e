#include "records/forecast_counts.h"

namespace qbx {

int32_t ISNUC;
int32_t ISPFORE;

}  // namespace qbx
