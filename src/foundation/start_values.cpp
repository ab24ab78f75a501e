/*
 * Multiplies start values given for data near 100 by the data's unit ratios.
 */
#include "foundation/start_values.h"

#include "foundation/statistics.h"

namespace qbx {

double start_in_output_units(double at_100) { return at_100 * output_units_ratio(); }

// An out-of-range K gets the output's ratio alone.
double start_in_weight_units(double at_100, int32_t k) { return at_100 * input_coefficient_units(k); }

}  // namespace qbx
