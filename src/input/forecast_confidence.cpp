// The one setter of the forecast confidence and its multiplier.
#include "input/forecast_confidence.h"

#include <cmath>

#include "foundation/distributions.h"
#include "input/configuration.h"
#include "records/datset.h"
#include "records/runctl.h"
#include "runtime/fortran.h"

namespace qbx {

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
