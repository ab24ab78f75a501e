// The checks of the final model's assumptions, kind 6 of the second half of the stage.
#pragma once

namespace qbx {

// Kind 6 of the second half of the stage (BJM2, modelling/second_half.h): the variance-change
// test with its weighted re-estimation, or the power-transform check.
void variance_and_power_checks();

}  // namespace qbx
