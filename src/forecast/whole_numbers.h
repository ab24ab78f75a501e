// The rounding of whole-number forecasts and limits, shared by the output's last steps and the
// forecast report.
#pragma once

#include <cmath>

namespace qbx {

// Nearest whole number, halves away from zero (2.5 -> 3, -2.5 -> -3): the rounding of whole-
// number forecasts and limits. Done in floating point so that values beyond the range of a
// 32-bit integer keep their size.
inline double nearest(double v) { return std::round(v); }

}  // namespace qbx
