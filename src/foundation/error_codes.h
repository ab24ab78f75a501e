// The result codes that steps of several files stop with, and every code a step sets by number,
// by name: each name stands for one code, and each code has one name. Each is a row of the
// message table (messages.cpp), which gives its text; a code that only one file raises may be
// named in that file.
#pragma once

#include <cstdint>

namespace qbx {

constexpr int32_t ERR_BJUID = 1;                  // a stop in the univariate identification
constexpr int32_t ERR_BJEST = 3;                  // a stop in the estimation
constexpr int32_t ERR_BETAIN = 5;                 // a stop in the incomplete beta ratio
constexpr int32_t ERR_MAXNP = 6;                  // a factor's parameters pass MAXNP
constexpr int32_t ERR_EST_REAL = 15;              // the estimation's real work space passes MAXRWS
constexpr int32_t ERR_MAXNOB = 16;                // observations plus forecasts pass MAXNOB
constexpr int32_t ERR_STOP = 21;                  // the user's stop file ("USER TERMINATED PROCESS")
constexpr int32_t ERR_SCALE_DATA = 28;            // values out of the computable scale: scale the data
constexpr int32_t ERR_RESIDUAL = 29;              // a filtered residual overflows
// The polynomial division (RMPDIV): a remainder term, a quotient term, a divisor term that is
// unusable or too large.
constexpr int32_t ERR_DIVISION_REMAINDER = 32;
constexpr int32_t ERR_DIVISION_QUOTIENT = 36;
constexpr int32_t ERR_DIVISION_DIVISOR = 37;
// Work-space limits of the stages (see work_partitions.h): real, then integer space.
constexpr int32_t ERR_TF_REAL = 52;               // transfer-function identification
constexpr int32_t ERR_UNI_REAL = 53;              // univariate identification
constexpr int32_t ERR_DC_REAL = 54;               // diagnostic checking
constexpr int32_t ERR_TF_INT = 62;
constexpr int32_t ERR_UNI_INT = 63;
constexpr int32_t ERR_DC_INT = 64;
constexpr int32_t ERR_MAXTNP = 66;                // the model's parameters pass MAXTNP
constexpr int32_t ERR_COEFFICIENT = 67;           // a filter coefficient passes its bound (MSFILT)
constexpr int32_t ERR_BACK_TRANSFORM = 81;        // forecasts that cannot be transformed back

// The data file "FAST.DAT" and the host's counts.
constexpr int32_t ERR_ZERO_OBSERVATIONS = 1005;   // no observations
constexpr int32_t ERR_ZERO_SERIES = 1006;         // no series
constexpr int32_t ERR_PERIODICITY = 1007;         // a periodicity out of range
constexpr int32_t ERR_FIRST_YEAR = 1008;          // a first year out of the calendars' range
constexpr int32_t ERR_FIRST_PERIOD = 1009;        // a first year or first period out of range
constexpr int32_t ERR_TOO_MANY_OBSERVATIONS = 1010;
constexpr int32_t ERR_FEW_NAMES = 1014;           // fewer series names than series
constexpr int32_t ERR_FEW_VALUES = 1015;          // fewer observations than the header gives
constexpr int32_t ERR_NO_DATA_FILE_YET = 1036;    // "FAST.DAT" does not exist
constexpr int32_t ERR_TOO_MANY_SERIES = 1051;
constexpr int32_t ERR_MALFORMED_DATA = 1070;      // a malformed data file, or a type outside 0 to 3
constexpr int32_t ERR_DYNAMIC_TYPE = 1075;        // a dynamic input that is not of type 1

constexpr int32_t ERR_RETAINED_SENTINEL = 2102;   // the output's retained value is -999.999
constexpr int32_t ERR_POOLED_MODEL = 2103;        // a pooled analysis without a starting model
constexpr int32_t ERR_FEW_FOR_MODEL = 2105;       // too few observations for the model given
constexpr int32_t ERR_DATA_FILE = 2157;           // "FAST.DAT" or a record of it cannot be written
constexpr int32_t ERR_FUTURE_VALUES_FILE = 2177;  // "DATAYOU.123" cannot be written or read back
constexpr int32_t ERR_ARRAY_OBSERVATIONS = 2180;  // "ARRAY.API": a wrong count of observations
constexpr int32_t ERR_ARRAY_FUTURE = 2181;        // "ARRAY.API": a wrong count of future values
constexpr int32_t ERR_ARRAY_RETAINED = 2182;      // "ARRAY.API": a wrong count of retained values
constexpr int32_t ERR_RUN_MODE = 2189;            // a run mode outside 0 to 6
constexpr int32_t ERR_INPUT_FUTURE = 2191;        // inputs without the future values they need
constexpr int32_t ERR_FUTURE_COUNTS = 2192;       // DATAPROP(6) = (8) but not (7)
constexpr int32_t ERR_OBJECTIVE_INPUTS = 2195;    // objective 201 with input series
constexpr int32_t ERR_REUSE_RETAINED = 2199;      // a reused model with retained values
constexpr int32_t ERR_FREEDOM = 2210;             // more parameters than residuals
constexpr int32_t ERR_SERIES_NAME = 2217;         // a series name that cannot be used
constexpr int32_t ERR_OUTPUT_TYPE = 2219;         // the output series is not of type 0
constexpr int32_t ERR_FUTURE_EXCEEDS = 2220;      // DATAPROP(6) above (7) = (8)
constexpr int32_t ERR_DIFFERENCING = 2221;        // the most differencing allowed is passed
constexpr int32_t ERR_PURGE = 2224;               // an unneeded series cannot be removed
constexpr int32_t ERR_TOO_MANY_RETAINED = 2232;   // more retained values than the engine holds
constexpr int32_t ERR_TOO_MANY_FORECASTS = 2238;  // more than 600 forecasts
constexpr int32_t ERR_NO_UNIT = 2239;             // no unit of the pool is free
constexpr int32_t ERR_FORECAST_FILE = 2245;       // an interim forecast table missing or not a number
constexpr int32_t ERR_OPEN = 2300;                // a file cannot be opened (SESAME's code)
constexpr int32_t RESULT_REVIEW_FINISHED = 2350;  // a rolling review finished: a success
constexpr int32_t ERR_DAILY_START = 2355;         // daily data that do not start in 2001 to 2030
constexpr int32_t ERR_ID_ONLY_ALL_INPUTS = 2362;  // identification only with every input kept
constexpr int32_t ERR_TYPED_FUTURE = 2367;        // inputs of type 1 or 2 without future values

constexpr int32_t ERR_INTERNAL = 2402;            // an internal failure: the call is abandoned
constexpr int32_t ERR_NO_SERIES = 2403;           // observations given without series
constexpr int32_t ERR_NEGATIVE_COUNT = 2404;      // a negative count in DATAPROP
constexpr int32_t ERR_FUTURE_COUNT = 2405;        // future values per input out of range
constexpr int32_t ERR_NULL_ARGUMENT = 2406;       // a required argument is a null pointer
constexpr int32_t ERR_YEAR_TOO_LARGE = 2407;      // a first year above what the header holds
// A future or retained value that is not a finite number, or one whose logarithm the "P" rule
// cannot take (a future value at or below 0, a retained value at or below -1).
constexpr int32_t ERR_FUTURE_RETAINED_VALUE = 2409;
constexpr int32_t ERR_CONFIDENCE_FILE = 2411;     // a forecast confidence not from 0 to below 100
constexpr int32_t ERR_WEIGHTS_OVERFLOW = 2414;    // a model's weights pass 1e300: explosive or non-invertible
constexpr int32_t ERR_FILE_NOT_WRITTEN = 2415;    // a file of the call cannot be created or written
constexpr int32_t NOTE_ID_ONLY = 2426;            // no forecasts asked for: identification only
constexpr int32_t NOTE_HORIZON = 2427;            // the short-series rule set the horizon
constexpr int32_t RESULT_SIMULATION_ONLY = 9800;  // "NOT AN ERROR CODE . JUST A RETURN": a success

}  // namespace qbx
