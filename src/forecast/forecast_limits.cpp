#include "forecast/forecast_limits.h"

#include <algorithm>
#include <cmath>

#include "forecast/whole_numbers.h"
#include "foundation/files.h"
#include "records/forecast_record.h"
#include "records/runctl.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// The simulated values of "SIPLIM.TXT": NF + 1 groups of six records of one value each. False
// when the file is absent, shorter than that or holds a record that is not a number.
bool read_simulated_values(int32_t nf, SimulatedValues& SIM) {
    int32_t iu = 0;
    if (!open_if_possible(iu, "SIPLIM.TXT")) return false;
    bool ok = true;
    FChar<200> rec;
    for (int32_t g = 1; g <= nf + 1 && ok; ++g) {
        for (int32_t k = 1; k <= 6 && ok; ++k) {
            double v = 0.0;
            ok = uread(iu, "(200A)", {rec}) == IO_OK && read_list_internal(rec.str(), {v}) == IO_OK &&
                 std::isfinite(v);
            SIM(g, k) = v;
        }
    }
    FILECLOSE(iu, 0);
    if (!ok) return false;
    for (int32_t g = 1; g <= nf + 1; ++g) {
        for (int32_t k = 1; k <= 4; ++k) {
            double& v = SIM(g, k);
            if (RUNCTL.IPOS == 1) v = std::max(0.0, v);
            if (RUNCTL.IINTEG == 1) v = nearest(v);
        }
    }
    return true;
}

}  // namespace

double upper_above_floor(double UPPER, double FORECAST, double FLOORED) {
    const double upper = std::max(0.0, UPPER);
    const double width = UPPER - FORECAST;
    if (width > 0.0 && upper <= FLOORED) return FLOORED + width;
    return upper;
}

LimitMethod limits_in_force(int32_t NF, SimulatedValues& SIM) {
    // The kind the horizon was given decides; the simulation's file only holds its values.
    if (HORIZON.KIND != LimitMethod::simulation || RUNCTL.DOITAFLAG == PREDICTOR_ECHO) return LimitMethod::psi_weights;
    if (NF >= 1 && NF <= MAXNF && read_simulated_values(NF, SIM)) return LimitMethod::simulation;
    return LimitMethod::psi_weights;
}

void put_in_limits(LimitMethod METHOD, const SimulatedValues& SIM, const ForecastPeriods& P) {
    switch (METHOD) {
    case LimitMethod::psi_weights:
        return;
    case LimitMethod::simulation: {
        const int32_t nf = std::min({P.NF, MAXNF, static_cast<int32_t>(P.FC.size()),
                                     static_cast<int32_t>(P.FLO.size()), static_cast<int32_t>(P.FUP.size())});
        for (int32_t j = 1; j <= nf; ++j) {
            if (P.LIMITS) {
                P.FLO(j) = SIM(j, 1);
                P.FUP(j) = SIM(j, 2);
            }
            P.FC(j) = SIM(j, 4);
        }
        return;
    }
    }
}

}  // namespace qbx
