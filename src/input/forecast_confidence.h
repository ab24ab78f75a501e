// The confidence of the forecast limits: the level CLFORE (percent) and its two-sided
// multiplier ZFORE, set together by one routine wherever the level comes from, so that the
// choice between the t and the normal quantile is made in one place.
#pragma once

#include <cstdint>

namespace qbx {

// Where a forecast confidence comes from; the source decides how its multiplier is found.
enum class ConfidenceSource {
    defaults,        // the configuration defaults: the two-sided t quantile with NOB degrees
                     // of freedom (forecast_quantile_search); an earlier multiplier stays when
                     // no quantile is found, and a missing one becomes 1.96 at 95 %
    settings,        // a level the run is given (line 41 of "ENGINE.KVP", "FORECONF.KVP"): the
                     // normal quantile of p + (1 - p) / 2 with p = level / 100
    forecon_option,  // "FORECON.KVP" under switch FORECONF: the normal quantile of
                     // 1 - (1 - 0.01 level) / 2, the hundredth in single precision
    fixed_profile,   // the fixed profile of "SWISS.KVP": the rounded multiplier 1.28 (single
                     // precision) of its 80 % limits
    no_limits,       // no limits wanted (a level of 0): multiplier 0
    rolling_origin,  // a multiplier held from before: the one the first origin of a rolling
                     // run stored, for a later origin; the call's own, kept when a method
                     // code gives way to automatic modelling and the defaults are set again
};

// Sets RUNCTL.CLFORE to LEVEL and RUNCTL.ZFORE to its multiplier by the rule of FROM (the
// defaults may replace the level, see above). STORED is the multiplier of rolling_origin and
// is read by no other source. Never sets IER; the caller has checked the level.
void set_forecast_confidence(ConfidenceSource from, double level, double stored = 0.0);

// The default forecast quantile for NOB observations at the confidence CLFORE (percent): the
// two-sided t quantile with NOB degrees of freedom, the t whose two-sided tail
// P(|T| > t) = P(F(1, NOB) > t * t) is 1 - CLFORE / 100 (2.0003 for 95 % and 60
// observations), so that F -/+ t s covers CLFORE percent. The hundredths t = j / 100
// (j = 1..300, t and t * t in single precision) find the first whose tail is below that
// level; a bisection between it and the hundredth before takes t to within 1e-9 of where the
// tail crosses the level. 0 when no hundredth up to 3 qualifies or NOB < 1.
double forecast_quantile_search(int32_t NOB, double CLFORE);

}  // namespace qbx
