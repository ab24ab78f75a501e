// A new level at the series' end that the final model holds as pulses.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

// When the final model holds a pulse, or a run of pulses of one sign on consecutive
// observations, past the latest start the level-shift search may take, and the observations
// after it stand at the level the pulses reached, the pulses are the start of that level:
// they are replaced by one level shift from the run's first observation. A late level that the
// model splits into a level shift at the search's latest start and pulses (of the level's sign
// at its start, or of the other sign just before it) becomes one level shift when that fits
// better by the Schwarz criterion, with a margin, with the last observation and without it.
// True when the model changed (the caller estimates it); pulses inside the series, and those
// the observations after them do not follow, stay as they are.
// A pulse at the observation before the last one that the last value follows within its error
// is the start of a level too.
bool level_start_for_series_end_pulses();

// Under one regular difference, in a series of periodicity above 1, a pulse of the final model
// at the observation before the last one that the last value stays with (the step into it beyond three residual standard
// deviations, with the pulse's sign, and three quarters of it kept by the last value) is
// replaced by a level shift from that observation. True when the model changed (the caller
// estimates it and runs its final stepdowns again).
bool level_at_last_two_under_difference();

// Inputs of the final model that act at the last observation (a seasonal pulse, a fixed
// seasonal effect, a level shift) with a coefficient that the observations before it speak
// against, when the last value stands out of what they say: the last value moves the input's
// coefficient (all intervention inputs fitted together) further than the coefficient those
// observations give it, with which they would fit worse than without it. Such an input is
// carried by a last value that stands out, the barred pulse there by another name (a seasonal
// pulse whose earlier occurrence keeps a residual of its size, or whose other occurrences
// pulses hold at the old level), and goes. True when an input was dropped (the caller
// estimates the model and runs its final stepdowns again).
bool drop_inputs_carried_by_last_value();

// Deletes the inputs in SLOTS from the model (the highest slot first, as the later inputs
// move down one slot at each deletion), the deletion site SITE, keeping the necessity-check
// switch as it was. The number of inputs deleted (0 under an error).
int32_t delete_inputs(std::vector<int32_t> slots, int32_t site);

}  // namespace qbx
