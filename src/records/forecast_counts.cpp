#include "records/forecast_counts.h"

namespace qbx {

int32_t ISNUC;

}  // namespace qbx
