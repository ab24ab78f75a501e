// Whether a set of interventions can act at the series' last observation alone. A pulse there
// is barred: it would say that the last value was a one-off, which no later observation can
// yet confirm. Other sets do the same thing by another name: a seasonal pulse from n - S (on a
// series shorter than six seasons it acts at n - S and n only) with a pulse at n - S taking up
// its first occurrence, a level shift from n - 1 with a pulse at n - 1, and so on. Detection,
// the re-examination of pulses and the final model ask this one question of the interventions
// they hold. Owned by src/detection/.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

// An intervention of KIND (a number of records/intervention_kinds.h) from observation FROM.
struct InterventionAt {
    int32_t kind = 0;
    int32_t from = 0;
};

// True when some combination of the interventions ITEMS (their columns over observations 1 to
// NOB, in data of PERIOD periods a year) is non-zero at observation NOB and zero at every
// other: the set holds a free effect on the last observation alone. Pulses take up their own
// observations; the question is then whether the last row of the other columns is outside
// the span of their rows at the observations no pulse holds. Items outside 1..NOB act on no
// observation of the sample and are passed over. LOWEST, when given, receives the lowest
// observation whose row the answer drew on (NOB + 1 when it drew on none, 1 when it is true):
// a pulse added before it cannot change a false answer.
bool acts_on_last_observation_alone(const std::vector<InterventionAt>& ITEMS, int32_t NOB, int32_t PERIOD,
                                    int32_t* LOWEST = nullptr);

// The intervention inputs of the current model (intervention_of_input over slots 1 to
// NSERIE - 1), with EXTRA added: true when they act on observation NOB alone.
bool inputs_act_on_last_observation_alone(const std::vector<InterventionAt>& EXTRA = {});

// Input K of the current model as an intervention into AT: one whose name carries a kind and
// an observation, or a fixed seasonal effect of the data's periodicity (a seasonal pulse from
// its first occurrence). False for any other input.
bool intervention_of_input(int32_t K, InterventionAt& AT);

// Whether input K of the current model is one coefficient at lag 0 (a pulse, a seasonal pulse,
// a level shift, a fixed seasonal effect): its model is that coefficient alone.
bool single_coefficient(int32_t K);

// The effect of the current model's pulse input at observation OBS (a one-coefficient input
// named as a pulse there), 0 when the model has none.
double pulse_input_effect_at(int32_t OBS);

// The intervention inputs of the current model, as kind and observation (fixed seasonal
// effects among them).
std::vector<InterventionAt> intervention_inputs_of_model();

}  // namespace qbx
