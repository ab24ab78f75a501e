// What the start-model and settings rules of the set-up share: the switches they test and
// the readers of their option files.
#pragma once

#include <cstdint>
#include <string_view>

#include "records/switches.h"

namespace qbx::setup_rules {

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
