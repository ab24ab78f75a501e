// The error codes that steps of several files stop with, by name. Each is a row of the message
// table (messages.cpp), which gives its text; a code that only one file raises is named there.
#pragma once

#include <cstdint>

namespace qbx {

constexpr int32_t ERR_STOP = 21;                  // the user's stop file ("USER TERMINATED PROCESS")
constexpr int32_t ERR_BACK_TRANSFORM = 81;        // forecasts that cannot be transformed back
constexpr int32_t ERR_DATA_FILE = 2157;           // "FAST.DAT" or a record of it cannot be written
constexpr int32_t ERR_OPEN = 2300;                // a file cannot be opened (SESAME's code)
constexpr int32_t ERR_INTERNAL = 2402;            // an internal failure: the call is abandoned
constexpr int32_t ERR_NEGATIVE_COUNT = 2404;      // a negative count in DATAPROP
constexpr int32_t ERR_FUTURE_COUNT = 2405;        // future values per input out of range
constexpr int32_t ERR_NULL_ARGUMENT = 2406;       // a required argument is a null pointer
constexpr int32_t ERR_WEIGHTS_OVERFLOW = 2414;    // a model's weights pass 1e300: explosive or non-invertible

}  // namespace qbx
