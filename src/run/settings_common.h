// What the start-model and settings rules of the set-up share: the switches they test and
// the readers of their option files.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/switches.h"

namespace qbx::setup_rules {

// Switch numbers of the switch table.
constexpr int32_t SW_2SEASON = 1;
constexpr int32_t SW_BREAK = 5;
constexpr int32_t SW_ENGINE = 7;
constexpr int32_t SW_FORECONF = 8;
constexpr int32_t SW_STARTMOD = 11;
constexpr int32_t SW_CLASSIC = 14;
constexpr int32_t SW_NOMOD = 20;
constexpr int32_t SW_NOCSV = 22;
constexpr int32_t SW_CONVERGE = 31;
constexpr int32_t SW_NOARIMA = 33;
constexpr int32_t SW_NOFIXDAY = 36;
constexpr int32_t SW_STEPDOWN = 37;
constexpr int32_t SW_NOHOLWEK = 38;
constexpr int32_t SW_POSITIVE = 39;
constexpr int32_t SW_STEPUPDE = 40;
constexpr int32_t SW_STEPUPST = 41;
constexpr int32_t SW_NUMBFORE = 44;
constexpr int32_t SW_PUL2STEP = 46;
constexpr int32_t SW_SAVEMOD = 47;
constexpr int32_t SW_USEMOD = 50;
constexpr int32_t SW_NOTREND = 52;
constexpr int32_t SW_NOAUX = 53;
constexpr int32_t SW_INTEGER = 55;
constexpr int32_t SW_ALLOWMOD = 56;
constexpr int32_t SW_PUL2SPUL = 58;
constexpr int32_t SW_NOWEEKLY = 65;
constexpr int32_t SW_NOINTERM = 67;
constexpr int32_t SW_NOPULSE = 68;
constexpr int32_t SW_INVERT = 76;
constexpr int32_t SW_SETLEVEL = 78;
constexpr int32_t SW_SETTREND = 79;
constexpr int32_t SW_NOFIXED = 92;
constexpr int32_t SW_NOMONDUM = 94;
constexpr int32_t SW_NOHOLDUM = 95;
constexpr int32_t SW_NOTSAY = 99;
constexpr int32_t SW_NOLEVEL = 101;
constexpr int32_t SW_NOPARCON = 102;
constexpr int32_t SW_NOVARCON = 103;
constexpr int32_t SW_NODAY = 117;
constexpr int32_t SW_LASTPULS = 126;
constexpr int32_t SW_ROLLING = 128;
constexpr int32_t SW_USEARIMA = 139;

inline bool on(int32_t j) { return ITRIGGER(j) == 1; }

// One line in the run log (when it is open).
void note(std::string_view text);

// A group size (a whole number of at least 1) from the option file NAME into V. False, with V
// as it was, when the file is missing or holds no usable size (noted in the run log).
bool read_group_size(std::string_view name, int32_t& v);

// A confidence level in percent from the option file NAME into C: at least 0 (no limits) and
// below 100 (100 has no normal quantile). False, with C as it was, when the file is missing or
// holds no usable level (noted in the run log).
bool read_percent(std::string_view name, double& c);

// The confidence of the forecast limits in percent from the option file NAME into C, checked as
// the settings file checks its own: at least 0 (limits of zero width) and below 100. A file that
// holds no such level is refused: IER 2411, C as it was. False when the file is missing or
// refused.
bool read_forecast_confidence(std::string_view name, double& c);

}  // namespace qbx::setup_rules
