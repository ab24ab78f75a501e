// The forecast counts of the forecasting stage that are not fields of the data set: the
// forecasting copy of the retained-value count, the series count and input kind at the start
// of the stage, and the mean demand interval of intermittent data. (The other counts the stage works with are
// DATSET's NF, IWNU and ISNU.) Also the record of the inputs' future values, FUTVAL.
// Owned by src/forecast/ (the forecast stage; declared with the fields in use).
#pragma once

#include <cstdint>

namespace qbx {

// The forecasting copy of ISNU: set by the forecast stage before the forecasting engine runs
// and cleared after it; 0 outside the forecast stage.
extern int32_t ISNUC;
// 1 once the forecast stage has met the intermittent-demand model: the first series of the
// data set is the interval series named "INTERVAL". The results step then returns
// the intermittent-demand counts. Never cleared within a call.
extern int32_t ISPFORE;
// The series count NSERIE at the start of the forecast stage; the simulation takes its series
// and input counts from it.
extern int32_t NSERF;
// 1 when some input series has supplied future values (a type other than 0) and the
// "KVP2SIP" switch is off; 0 without inputs.
extern int32_t ITYPIN;
// The mean interval between demands of intermittent data, a whole number of periods.
extern int32_t MEANINT;

// The future values of the input series.
struct FutvalRecord {
    int32_t NEXTRA;  // future rows beyond NF that the inputs carry (also FUTEXTRA)
    // Future values per input that the host gave, before the set-up's generated inputs
    // added their own to IWNU.
    int32_t IWNU0;

    FutvalRecord() = default;
    FutvalRecord(const FutvalRecord&) = delete;
    FutvalRecord& operator=(const FutvalRecord&) = delete;
    void reset();
};

extern FutvalRecord FUTVAL;

}  // namespace qbx
