/*
 * Defines the forecast-table and horizon-limit records and the text of forecast fields: each value
 * takes 25 columns, and a period without limits gets 50 blanks.
 */
#include "records/forecast_record.h"

#include "runtime/exact_real.h"
#include "runtime/format.h"

namespace qbx {

FctableRecord FCTABLE;
HorizonLimitsRecord HORIZON;

std::string forecast_field(double v) {
    return table_real_text(v, 25, "(F25.3)");
}

double forecast_shown(double v) {
    double shown = 0.0;
    // A field that does not read back gives the unrounded value instead.
    return read_internal(forecast_field(v), "(F25.3)", {shown}) == IO_OK ? shown : v;
}

std::string forecast_value_fields(const ForecastPeriod& p) {
    std::string out = forecast_field(p.point);
    out += p.limits ? forecast_field(p.lower) + forecast_field(p.upper) : std::string(50, ' ');
    return out;
}

void FctableRecord::reset() {
    // clear_table keeps FINAL_RUN, so a full reset clears it here.
    clear_table();
    FINAL_RUN = false;
}

void FctableRecord::clear_table() {
    FILE.blank();
    FINAL = false;
    PERIODS.clear();
    LIMITS_NOTE = LIMITS_MEASURED;
}

void HorizonLimitsRecord::reset() {
    // Every record starts with psi-weight limits over zero periods.
    KIND = LimitMethod::psi_weights;
    PERIODS = 0;
}

}  // namespace qbx
