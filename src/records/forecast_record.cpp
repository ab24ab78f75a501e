#include "records/forecast_record.h"

#include "runtime/format.h"

namespace qbx {

FctableRecord FCTABLE;

std::string forecast_value_fields(const ForecastPeriod& p) {
    std::string out(75, ' ');
    write_internal(out.data(), 25, "(F25.3)", {p.point});
    if (p.limits) {
        write_internal(out.data() + 25, 25, "(F25.3)", {p.lower});
        write_internal(out.data() + 50, 25, "(F25.3)", {p.upper});
    }
    return out;
}

void FctableRecord::reset() {
    FILE.blank();
    PERIODS.clear();
}

}  // namespace qbx
