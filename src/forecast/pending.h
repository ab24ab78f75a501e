// Forecasting routines that are not built yet; each is a placeholder in pending.cpp that
// traces itself, logs "NOT BUILT: <name>" and returns without setting IER. The records of the
// forecasting stage that other stages already use are declared here with the fields in use;
// they grow when the forecasting stage is built.
#pragma once

#include <cstdint>

#include "records/hostargs.h"

namespace qbx {

// Scores the stored lite model supplied by the host ("SIMFORE.KVP").
void LITESCOR(HostArgsRecord& A);
// Loads the future values of the inputs from "DATAYOU.123" into the rows after NOB of X.
void GETWU4();

// The future values of the input series.
struct FutvalRecord {
    int32_t NEXTRA;  // future rows beyond NF that the inputs carry (also FUTEXTRA)

    FutvalRecord() = default;
    FutvalRecord(const FutvalRecord&) = delete;
    FutvalRecord& operator=(const FutvalRecord&) = delete;
    void reset();
};

extern FutvalRecord FUTVAL;

}  // namespace qbx
