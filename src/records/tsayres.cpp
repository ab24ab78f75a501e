/*
 * Defines TSAYRES; reset() restores unweighted estimation with no change points.
 */
#include "records/tsayres.h"

namespace qbx {

TsayresRecord TSAYRES;

void TsayresRecord::reset() {
    GLSFLAG = 0;
    NVCHG = 0;
    for (double& w : WEIGHT) w = 1.0;
    for (int32_t& p : IVCHG) p = 0;
}

}  // namespace qbx
