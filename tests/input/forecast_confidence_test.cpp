// The forecast confidence setter: each source of a level sets the level and its multiplier
// together, by its own rule (t or normal quantile, a fixed or stored multiplier, none).
#include <gtest/gtest.h>

#include <string>

#include "foundation/distributions.h"
#include "input/forecast_confidence.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "test_support.h"

namespace qbx {
namespace {

double normal_quantile(double p) {
    double z = 0.0;
    NORMINV(z, p);
    return z;
}

// The normal rules differ only in how the probability is formed, by less than NORMINV's own
// accuracy, so their probabilities are checked exactly (NORMINV of the reference) and the
// quantiles against Python's statistics.NormalDist().inv_cdf within NORMINV's accuracy.
// Probabilities from /usr/bin/python3 with numpy:
//   import numpy as np; f = float(np.float32(0.01))
//   p = L / 100; p + (1 - p) * 0.5      -> 0.95 (L = 90), 0.975 (L = 95)
//   1 - (1 - f * L) * 0.5               -> 0.9749999893829226 (L = 95), 0.8999999910593033 (L = 80)
// float(np.float32(1.28)) = 1.2799999713897705, float(np.float32(1.96)) = 1.9600000381469727.
// The t quantile with 60 degrees of freedom at 95 % (2.000297821) is scipy's stats.t.ppf(0.975, 60).
TEST(ForecastConfidence, EachSourceSetsTheLevelWithItsMultiplier) {
    constexpr double kUnset = -1.0;  // the multiplier before the call, for the sources that keep it
    const struct {
        const char* name;
        ConfidenceSource from;
        double level;
        int nob;
        double earlier;    // ZFORE before the call
        double stored;     // the rolling origin's stored multiplier
        double want_level;
        double want_z;     // compared exactly
        double near_z;     // the independent quantile, within 2e-5; 0: not checked
    } cases[] = {
        // The defaults take the t quantile of the data's degrees of freedom, not the normal one.
        {"defaults 60 observations", ConfidenceSource::defaults, 95.0, 60, kUnset, 0.0, 95.0, kUnset, 2.000297821},
        // Too few observations for the search: an earlier multiplier stays, a missing one is 1.96.
        {"defaults 3 observations, none earlier", ConfidenceSource::defaults, 95.0, 3, 0.0, 0.0, 95.0,
         1.9600000381469727, 0.0},
        {"defaults 3 observations, one earlier", ConfidenceSource::defaults, 95.0, 3, 3.5, 0.0, 95.0, 3.5, 0.0},
        {"settings 90", ConfidenceSource::settings, 90.0, 60, 7.0, 0.0, 90.0, normal_quantile(0.95),
         1.6448536269514715},
        {"settings 95", ConfidenceSource::settings, 95.0, 60, 7.0, 0.0, 95.0, normal_quantile(0.975),
         1.9599639845400536},
        {"settings 0", ConfidenceSource::settings, 0.0, 60, 7.0, 0.0, 0.0, 0.0, 0.0},
        {"FORECON.KVP 95", ConfidenceSource::forecon_option, 95.0, 60, 7.0, 0.0, 95.0,
         normal_quantile(0.9749999893829226), 1.9599638028810107},
        {"FORECON.KVP 80", ConfidenceSource::forecon_option, 80.0, 60, 7.0, 0.0, 80.0,
         normal_quantile(0.8999999910593033), 1.281551514599977},
        {"fixed profile", ConfidenceSource::fixed_profile, 80.0, 60, 7.0, 0.0, 80.0, 1.2799999713897705, 0.0},
        {"no limits", ConfidenceSource::no_limits, 1e-7, 60, 1.96, 0.0, 1e-7, 0.0, 0.0},
        {"rolling origin", ConfidenceSource::rolling_origin, 90.0, 60, 1.96, 1.645, 90.0, 1.645, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_all_records();
        DATSET.NOB = c.nob;
        RUNCTL.CLFORE = 50.0;
        RUNCTL.ZFORE = c.earlier;
        set_forecast_confidence(c.from, c.level, c.stored);
        EXPECT_EQ(RUNCTL.CLFORE, c.want_level);
        if (c.want_z != kUnset) {
            EXPECT_EQ(RUNCTL.ZFORE, c.want_z);
        }
        if (c.near_z != 0.0) {
            EXPECT_NEAR(RUNCTL.ZFORE, c.near_z, 2e-5);
        }
    }
}

}  // namespace
}  // namespace qbx
