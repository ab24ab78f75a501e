// A new level at the series' end that the final model holds as pulses.
#pragma once

namespace qbx {

// When the final model holds a pulse, or a run of pulses of one sign on consecutive
// observations, past the latest start the level-shift search may take, and the observations
// after it stand at the level the pulses reached, the pulses are the start of that level:
// they are replaced by one level shift from the run's first observation. True when the model
// changed (the caller estimates it); pulses inside the series, and those the observations
// after them do not follow, stay as they are.
bool level_start_for_series_end_pulses();

}  // namespace qbx
