// What the intervention search reads from files, read once when a search starts: the switch
// files that turn kinds off, the small settings files of the windows, the cap and the test,
// the detection lines of the settings file, and the intervention inputs the model already has.
// Owned by src/detection/ (the search).
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "runtime/farray.h"

namespace qbx {

// The search was handed arrays shorter than its series (a caller's fault): nothing is searched.
constexpr int32_t ERR_SEARCH_ARRAYS = 2421;

// The detection lines 21 to 28 of the settings file, as the search's own copy.
struct EngineCopy {
    int32_t IDSUF = 0;
    double CLDS = 0.0;  // stored as 1 - 0.01 CLDS; no decision reads it
    int32_t MAXOUT = 0;
    int32_t IPULSE = 0;
    int32_t ISTEP = 0;
    int32_t NST = 0;
    int32_t ISPULS = 0;
    int32_t ITREND = 0;
};

struct SearchSettings {
    bool no_pulse = false;     // "NOPULSE.KVP"
    bool no_level = false;     // "NOLEVEL.KVP"
    bool no_seasonal = false;  // "NOSEASP.KVP"
    bool no_fixed = false;     // "NOFIXED.KVP"
    bool no_trend = false;     // "NOTREND.KVP"
    bool pool = false;         // "POOL.KVP"
    bool swiss = false;        // "SWISS.KVP"
    bool interval_input = false;  // an input series named "INTERVAL"
    bool has_stepnumb = false;    // "STEPNUMB.KVP" with its switch, holding a number
    int32_t stepnumb = 0;         // its group size, at least 1
    bool has_setlevel_switch = false;
    bool has_setlevel = false;    // "SETLEVEL.KVP" with its switch, holding a number
    int32_t setlevel = 0;         // its group size, at least 1
    bool has_maxlevel = false;    // "MAXLEVEL.KVP" holding a count of at least 1
    int32_t maxlevel = 0;
    bool has_prob_kind[4] = {false, false, false, false};  // "PROB.KVP" with its switch
    double prob[4] = {0.0, 0.0, 0.0, 0.0};  // record k: the alpha of kind k, within (0, 1)
    EngineCopy engine;            // read when the settings file exists

    bool has_prob(int32_t kind) const { return kind >= 1 && kind <= 4 && has_prob_kind[kind - 1]; }
    // True when an intervention input of KIND (a number of records/intervention_kinds.h) sits
    // at observation OBS.
    bool input_at(int32_t obs, int32_t kind) const;
};

namespace search_settings_detail {
// Bit KIND - 1 of entry t: an intervention input of that kind at observation t (filled by
// read_search_settings).
extern FArray<int32_t, MAXNOB> INPUTMARK;
}  // namespace search_settings_detail

// Defined here so that the search's candidate loops inline it.
inline bool SearchSettings::input_at(int32_t obs, int32_t kind) const {
    if (obs < 1 || obs > MAXNOB) return false;
    return (search_settings_detail::INPUTMARK(obs) >> (kind - 1) & 1) != 0;
}

// Fills S from the files of the working directory and the series names of the data set.
// A file that is missing, cannot be read or holds a value out of range leaves its default
// (the rule does not apply, or the value in force is kept); a group size read below 1 is 1.
void read_search_settings(SearchSettings& S, int32_t NOB);

}  // namespace qbx
