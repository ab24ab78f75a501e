// The intermittent-demand road of the set-up and the special runs before the hand-over to the
// modelling driver.
#include "run/intermittent_road.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "forecast/family_aggregates.h"
#include "forecast/intermittent_demand.h"
#include "forecast/series_simulation.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/data_preparation.h"
#include "input/datafile.h"
#include "input/forecast_confidence.h"
#include "input/run_input.h"
#include "input/save_areas.h"
#include "records/datset.h"
#include "records/forecast_record.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "run/results_to_host.h"
#include "runtime/exact_real.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {


// The result word of the sparse-data preparation.
constexpr int32_t SPARSE_MODELLED = 0;  // go on with the modelling
constexpr int32_t SPARSE_FORECAST = 1;  // the sparse model made the forecasts itself

constexpr int32_t MIN_INTERMITTENT_NOB = 8;
constexpr int32_t MIN_ONSETS = 4;           // demand onsets an intermittent series needs
constexpr int32_t MAX_SPARSE_WEEKLY = 10;   // non-zero weeks up to which weekly data are not seasonal
constexpr double ZERO_BEFORE_ONSET = 1e-6;

// The counts of the data set lie within what the records hold.
bool data_set_usable() {
    return DATSET.NSERIE >= 1 && DATSET.NSERIE <= MAXSER && DATSET.NOB >= 0 && DATSET.NOB <= MAXNOB;
}

double output_value(int32_t t) { return DATVAL.X(t, DATSET.NSERIE); }

// Observations of the output series that are not zero (|x| > 0).
int32_t nonzero_count() {
    int32_t n = 0;
    for (int32_t t = 1; t <= DATSET.NOB; ++t)
        if (std::fabs(output_value(t)) > 0.0) ++n;
    return n;
}

// Demand onsets: non-zero values after a value of at most 1e-6 in magnitude for data near 100
// (1e-8 of the output's scale, series_scale: the largest value of a series mostly of zeros,
// so that demands in any units have the same onsets). The value before
// the first observation counts as the first observation itself, so a series that opens with a
// demand does not open with an onset.
int32_t onset_count() {
    int32_t m = 0;
    const int32_t nob = DATSET.NOB;
    const double zero = nob >= 1 ? ZERO_BEFORE_ONSET / 100.0 * history_scale(DATSET.NSERIE, nob) : 0.0;
    double before = DATSET.NOB >= 1 ? output_value(1) : 0.0;
    for (int32_t t = 1; t <= DATSET.NOB; ++t) {
        const double x = output_value(t);
        if (std::fabs(x) > 0.0 && std::fabs(before) <= zero) ++m;
        before = x;
    }
    return m;
}

void refresh_prop0() {
    PROP0(1) = DATSET.IPERD;
    PROP0(2) = DATSET.IYEAR0;
    PROP0(3) = DATSET.IPER0;
}

// The settings of the interval model: the output modelled against the interval series
// "INTERVAL" with integer, positive forecasts, pulses only.
void interval_model_settings() {
    RunctlRecord& r = RUNCTL;
    ITRIGGER(SW_NOLEVEL) = 1;
    DATSET.ISNU = 0;
    r.IPCON = 0;
    r.ISPULS = 0;
    r.ITREND = 0;
    r.IFIXUP = 0;
    r.IEST = 1;
    r.IINTEG = 1;
    r.IPOS = 1;
    r.IDSUF = 1;
    r.IPULSE = 1;
    // (A run flag set here is held by no record.)
    const float share = DATSET.NOB >= 100 ? 0.2f : 0.5f;
    r.NST = INT(share * static_cast<float>(DATSET.NOB));
}

// The sparse preparation ran: its forecasts go back to the host, or the data it left are
// read again and the set-up goes on with them.
SetupEnd after_sparse_preparation(int32_t w) {
    if (w == SPARSE_FORECAST && IER == 0 && FCTABLE.FINAL) {
        NDROPD = 0;
        PARAM(HOSTARGS, param_code::SPARSE_EXIT);
        // A failure of the results step returns its code through the common exit.
        return IER == 0 ? SetupEnd::SparseExit : SetupEnd::CommonExit;
    }
    // The sparse model said it made its forecasts but left no forecast table: a failure, not
    // a result of 0 without forecasts.
    if (w == SPARSE_FORECAST && IER == 0) IER = ERR_FORECAST_FILE;
    if (IER != 0) return SetupEnd::ErrorExit;

    if (IDEBUG == 1) copy_file("FAST.DAT", "SPARSE.DPR");
    RDA2(1);
    RUNCTL.INTERM = 0;
    if (IER != 0) return SetupEnd::ErrorExit;
    // The first input's own model starts from its rounded mean as its constant: the mean
    // interval when the preparation put the interval series first.
    if (DATSET.NOB >= 1) {
        double mean = 0.0;
        XMEAN(FVec<const double>(&DATVAL.X(1, 1), DATSET.NOB), DATSET.NOB, mean);
        IPMODEL.IP_ICON(1) = 1;
        IPMODEL.IP_CONST(1) = INT(mean + 0.5);
    }
    if (interval_series_name(DATSET.SERNAM(1))) interval_model_settings();
    return SetupEnd::Model;
}

// The road proper while INTERM is 1; says how the set-up goes on.
SetupEnd intermittent_tests() {
    RunctlRecord& r = RUNCTL;
    DROPZERO();
    refresh_prop0();
    DATSET.ITYPE(0) = DATSET.NSERIE - 1;
    if (DATSET.NOB < MIN_INTERMITTENT_NOB) {
        r.INTERM = 0;
        return SetupEnd::Model;
    }
    const int32_t nonzero = nonzero_count();
    // An output without any demand stays on the road's setting: nothing to convert.
    if (nonzero == 0) return SetupEnd::Model;
    const int32_t z = DATSET.NOB - nonzero;
    if (INT(sparse_share() * DATSET.NOB) > z) {
        r.INTERM = 0;
        return SetupEnd::Model;
    }
    if (onset_count() < MIN_ONSETS) r.INTERM = 0;
    if (ISWISS == 1 || DATSET.ISNU > 0) r.INTERM = 0;
    if (whole_name_exists("RWFPARAMS.RWF") || r.INTERM != 1 || DATSET.NOB <= DATSET.NSERIE) {
        r.INTERM = 0;
        return SetupEnd::Model;
    }
    r.INTERM = 0;
    DATSET.IWNU = 0;
    int32_t w = SPARSE_MODELLED;
    PRESPAR(w);
    return after_sparse_preparation(w);
}

}  // namespace

SetupEnd intermittent_demand_road() {
    Trace t("INTERMIT");
    RunctlRecord& r = RUNCTL;
    refresh_prop0();
    if (on(SW_NOINTERM)) {
        r.INTERM = 0;
    } else if (on(SW_DISABLES) && (DATSET.IPERD == 5 || DATSET.IPERD == 7)) {
        r.INTERM = 0;
    }
    if (!data_set_usable()) return SetupEnd::Model;
    if (r.INTERM == 1) {
        const SetupEnd end = intermittent_tests();
        if (end != SetupEnd::Model) return end;
    }

    // Weekly data with few demands have no season to speak of. The demands are counted on
    // the data as they stand now, whether or not the road above ran.
    if (DATSET.IPERD == 52 && r.INTERM == 0 && nonzero_count() <= MAX_SPARSE_WEEKLY) {
        DATSET.IPERD = 1;
        for (int32_t j : {SW_NOARIMA, SW_NOSIM, SW_NOTSAY, SW_NOPARCON}) ITRIGGER(j) = 1;
        r.IDSUF = 0;
        SIMSET.set_limits(LimitMethod::psi_weights);
    }
    return SetupEnd::Model;
}

void rolling_critical_values() {
    const int32_t pass = ROLLSET.IPASS;
    if (pass < 1) return;
    if (pass == 1) {
        // Each value whole (the fixed field where it holds it, else its exact text): every later
        // origin takes exactly the first origin's values, not three decimals of them.
        std::string rec;
        for (double v : {CRITVALS.CRITT, CRITVALS.CRITSUF, ZCRIT, RUNCTL.ZFORE})
            rec += exact_real_text(v, 25, "(F25.3)");
        KVPOPEN(1, "TVALS.ROL");
        uwrite(1, "(200A)", {rec});
        KVPCLOSE(1, 0);
    } else if (file_exists("TVALS.ROL")) {
        // Values that cannot be read leave this origin with the values it has.
        double v[4] = {};
        KVPOPEN(1, "TVALS.ROL");
        const bool ok = uread(1, "(4F25.3)", {v[0], v[1], v[2], v[3]}) == IO_OK &&
                        std::all_of(v, v + 4, [](double x) { return std::isfinite(x); });
        KVPCLOSE(1, 0);
        if (ok) {
            CRITVALS.CRITT = v[0];
            CRITVALS.CRITSUF = v[1];
            ZCRIT = v[2];
            set_forecast_confidence(ConfidenceSource::rolling_origin, RUNCTL.CLFORE, v[3]);
        } else if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) {
            uwrite(UNITS.LOGU, "(200A)", {" TVALS.ROL UNREADABLE: CRITICAL VALUES OF THIS ORIGIN KEPT "});
        }
    }
    if (pass == ROLLSET.NORIG1) FILEDEL("TVALS.ROL");
}

SetupEnd special_runs_and_handover() {
    Trace t("SPECIALS");
    RunctlRecord& r = RUNCTL;

    // The restricted profile: no rolling review, no reports for the host to read, none of the
    // optional outputs.
    if (ENTRY.twexo == 1) {
        FILEDEL("ROLLING.KVP");
        ITRIGGER(SW_NOMGMT) = 1;
        ITRIGGER(SW_MUTE) = 1;
        for (int32_t j : {SW_KVP2SIP, SW_USEMOD, SW_ADJUSTED, SW_NOAUX, SW_BUCKET, SW_RETAINED, SW_REMAIN,
                          SW_ROLLING, SW_SAVELITE, SW_CLEANSED, SW_MAKEX11}) {
            ITRIGGER(j) = 0;
        }
    }

    STO2(1, sto2_site::INTERMITTENT);

    // The simulation-only run: its product is "VEZEDI.FUM"; the call never goes on to
    // modelling and always returns 9800. The report holds the one line that says so (any
    // earlier page of the report is replaced).
    if (on(SW_VEZEDI)) {
        if (MODE != 2 && MODE != 3) {
            VEZEDI();
            KVPCLOSE(REPORT_UNIT, 1);
            FILEDEL("SIMDATA.ASC");
            FILEDEL("SIMDATA.TXT");
        }
        const int32_t open_report = io_unit_of("DETAILS.HTM");
        if (open_report != 0) KVPCLOSE(open_report, 0);
        KVPOPEN(1, "DETAILS.HTM");
        uwrite(1, "(200A)", {" FINISHED MAKING VEZEDI.FUM "});
        KVPCLOSE(1, 0);
        IER = RESULT_SIMULATION_ONLY;
        ENTRY.result_value = RESULT_SIMULATION_ONLY;
        return SetupEnd::ErrorExit;
    }

    if (on(SW_ZANTHORP) && IENGIN == 0) {
        r.ISSUF = 0;
        r.IDSUF = 0;
        r.IVARCH = 0;
    }
    if (ENTRY.twexo == 1) CRYPT(CRYPTMODE);

    // The family aggregates end the call, whatever they did.
    if (on(SW_FAMILY)) {
        FAMILY();
        return SetupEnd::ErrorExit;
    }

    if (file_exists("RECOVERY.KVP")) {
        CRYPTMODE = 2;
        CRYPT(CRYPTMODE);
    }
    rolling_critical_values();
    return SetupEnd::Model;
}

}  // namespace qbx
