// The one setter of the forecast confidence and its multiplier.
#include "input/forecast_confidence.h"

#include <cmath>

#include "foundation/distributions.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "runtime/fortran.h"

namespace qbx {

double forecast_quantile_search(int32_t NOB, double CLFORE) {
    if (NOB < 1) return 0.0;
    // The two-sided tail of the level: F -/+ t s holds CLFORE percent when P(|T| > t) is
    // what is left, half of it on each side.
    const double tail = (100.0 - CLFORE) / 100.0;
    const auto below = [&](double t) { return FPROBU(t * t, 1.0, NOB) < tail; };
    for (int32_t j = 1; j <= 300; ++j) {
        const float t = static_cast<float>(j) * 0.01f;
        const float f = t * t;
        if (FPROBU(f, 1.0, NOB) < tail) {
            // The quantile lies between the hundredth before (whose tail is not below) and
            // this one: the hundredths alone would widen the limits by up to 0.01 t.
            double lo = static_cast<double>(j - 1) * 0.01, hi = std::sqrt(static_cast<double>(f));
            while (hi - lo > 1e-9) {
                const double mid = 0.5 * (lo + hi);
                (below(mid) ? hi : lo) = mid;
            }
            return hi;
        }
    }
    return 0.0;
}

void set_forecast_confidence(ConfidenceSource from, double level, double stored) {
    RunctlRecord& r = RUNCTL;
    double z = r.ZFORE;
    switch (from) {
        case ConfidenceSource::defaults: {
            const double t = forecast_quantile_search(DATSET.NOB, level);
            if (t != 0.0) z = t;
            if (std::fabs(z) <= single(0.0001f)) {
                level = 95.0;
                z = single(1.96f);
            }
            break;
        }
        case ConfidenceSource::settings: {
            const double p = level / 100.0;
            NORMINV(z, p + (1.0 - p) * 0.5);
            break;
        }
        case ConfidenceSource::forecon_option:
            NORMINV(z, 1.0 - (1.0 - single(0.01f) * level) * 0.5);
            break;
        case ConfidenceSource::fixed_profile:
            z = single(1.28f);
            break;
        case ConfidenceSource::no_limits:
            z = 0.0;
            break;
        case ConfidenceSource::rolling_origin:
            z = stored;
            break;
    }
    r.CLFORE = level;
    r.ZFORE = z;
}

}  // namespace qbx
