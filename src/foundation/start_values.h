// Start values of the estimation in the data's units.
#pragma once

#include <cstdint>

namespace qbx {

// The start value of a constant, or of the weight of an input near 1, for data near 100 (the
// AT_100 of the two routines below); the airline pattern's moving averages start at it too.
constexpr double START_AT_100 = static_cast<double>(0.1f);
// The start of the constant, for data near 100, when a unit root found in the noise adds a
// difference to the model.
constexpr double UNIT_ROOT_CONSTANT = static_cast<double>(0.05f);

// A start value AT_100 of the constant, or of the weight of an input near 1 (an intervention, a
// calendar dummy), given for data near 100 and carried to the output's units:
// AT_100 * output_units_ratio(). The estimation runs few iterations on the default road and
// ends near where it starts, so a start in fixed units would make the model depend on the
// data's units. Set the output's power first: the ratio is taken in its metric.
double start_in_output_units(double at_100);

// A start value AT_100 of a weight of input slot K, given for an output near 100 and an input
// near 1, carried to the data at hand: AT_100 * input_coefficient_units(K). Set the powers of
// the output and of input K first, and the input's values.
double start_in_weight_units(double at_100, int32_t k);

}  // namespace qbx
