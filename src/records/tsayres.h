// The result of the variance-change test (TSAYRES): whether the model is estimated with
// observation weights, and the weights. The revision stage's variance-change test sets them;
// the estimation weights its residuals with them, the statistics block stays silent while
// they are in use, and the simulation and the reports read them.
// Owned by src/revision/ (the variance-change test; declared with the fields in use).
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "runtime/farray.h"

namespace qbx {

struct TsayresRecord {
    int32_t GLSFLAG;                  // 1: estimate with the weights (also IGLS)
    int32_t NVCHG;                    // variance changes the latest test found (the change-found flag)
    FArray<double, MAXROW> WEIGHT;    // observation weights w(1..NOB), 1 when no change
    // The change points found, in the order found (1..NVCHG): the first observation of the
    // later region, negated where the variance falls there.
    FArray<int32_t, 10> IVCHG;

    TsayresRecord() = default;
    TsayresRecord(const TsayresRecord&) = delete;
    TsayresRecord& operator=(const TsayresRecord&) = delete;
    void reset();  // flag and count 0, every weight 1
};

extern TsayresRecord TSAYRES;

}  // namespace qbx
