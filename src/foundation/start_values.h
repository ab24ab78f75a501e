// Start values of the estimation in the data's units.
#pragma once

#include <cstdint>

namespace qbx {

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
