#include "earlier/critical_value_check.h"

#include <cmath>
#include <string_view>

#include "forecast/critical_value.h"
#include "foundation/files.h"
#include "records/datset.h"
#include "records/units.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr std::string_view kCopyFile = "LIMITVAL.XXX";
constexpr int32_t kCopyUnit = 82;
// A multiplier at or below this in magnitude means the report has no limits (confidence 0):
// the period's standard deviation cannot be taken from them.

void log_text(std::string_view text) {
    if (UNITS.LOGU != 0) uwrite(UNITS.LOGU, "(200A)", {text});
}

}  // namespace

void drop_limit_copy() {
    if (!file_exists(kCopyFile)) return;
    KVPOPEN(kCopyUnit, kCopyFile);
    KVPCLOSE(kCopyUnit, 1);
}

void LIMCHK(double F, double U, int32_t IT, int32_t IOFF, double Z0) {
    if (!file_exists(kCopyFile)) return;
    if (std::fabs(Z0) <= kNoMultiplier) {
        log_text(" NO LIMITS AT THIS CONFIDENCE: LIMITVAL.XXX IS NOT CHECKED");
        return;
    }
    int32_t conf = 0;
    double crit = 0.0;
    if (!read_limit_request(conf, crit, kCopyFile)) {
        log_text(" LIMITVAL.XXX HOLDS NO USABLE REQUEST: IT IS NOT CHECKED");
        return;
    }
    const double z = one_sided_quantile(conf);
    const double s = (U - F) / Z0;
    const double L = crit > 0.0 ? F + z * s : F - z * s;
    if (!crosses_critical(L, crit)) return;
    mark_crossing_row();
    const int32_t period = IT + IOFF;
    EXCEED(DATSET.CURNAM, L, crit, period, period_date(period), conf);
    // Answered: no later row or pass checks the copy again, and no later call copies the
    // request again (a request stays in force until a crossing answers it).
    drop_limit_copy();
    FILEDEL("LIMITVAL.KVP");
}

}  // namespace qbx
