// The final setting rules of the set-up. Each block below is one rule; they run in this order
// and a later block overrides what an earlier one set. Option files are read list-directed;
// a value that cannot be read, or that lies outside what the engine can hold, leaves the
// setting as it was.
#include "run/final_rules.h"

#include <algorithm>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/forecast_confidence.h"
#include "input/save_areas.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/interval_series.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t MAXFORECASTS = 600;    // forecasts the engine can hold
constexpr int32_t SWISS_MAXOUT = 25;
constexpr int32_t SWISS_NF = 24;

bool starts_with(const FChar<22>& name, std::string_view head) {
    return name.str().substr(0, head.size()) == head;
}

bool first_series_is_interval() { return interval_series_name(DATSET.SERNAM(1)); }

// Writes the intervention limit N to "STEPUPDE.KVP" as one list-directed record.
void write_intervention_limit(int32_t n) {
    FILEDEL("STEPUPDE.KVP");
    KVPOPEN(1, "STEPUPDE.KVP");
    uwrite_list(1, {n});
    KVPCLOSE(1, 0);
}

}  // namespace

SetupEnd final_setting_rules() {
    Trace t("FINALSET");
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    const bool settings_file = IENGIN == 1;
    const int32_t p = d.IPERD;

    // Parameter count of the current model; intervention detection needs room for
    // interventions and something to detect.
    NPAZ(npaz_site::FINAL_RULES);
    if (r.MAXOUT < 1) {
        r.MAXOUT = 0;
        r.IDSUF = 0;
    }
    if (on(SW_SAVEMOD)) ISAVMD = 1;
    if (r.IFIXUP == 0 && r.IPULSE == 0 && r.ISTEP == 0 && r.ISPULS == 0 && r.ITREND == 0) r.IDSUF = 0;

    // Without a settings file the model is kept in the host modes above 3 only on request.
    if (!settings_file && !on(SW_SAVEMOD) && MODE > 3) ISAVMD = 0;

    // Unweighted estimation: every observation weight 1. (The three further weight arrays of
    // the weighted estimation are not held by this engine.)
    if (TSAYRES.GLSFLAG != 1) {
        for (int32_t t2 = 1; t2 <= MAXROW; ++t2) TSAYRES.WEIGHT(t2) = 1.0;
    }

    if (r.INTERM == 1) {
        r.IPCON = 0;
        r.IVARCH = 0;
    }
    if (on(SW_NOTREND)) r.ITREND = 0;
    // (An unnamed run flag cleared here is held by no record.)

    // Short monthly series under automatic identification look for local trends, and few
    // observations allow few interventions.
    if (p == 12 && r.ITFID == 1) {
        const bool trend_rule = r.IDSUF == 1 && !on(SW_NOTREND) && METHOD != 11;
        if (d.NOB <= 36 && trend_rule) r.ITREND = 1;
        if (ISWISS != 1 && d.NOB <= 20) {
            r.MAXOUT = 4;
            if (trend_rule) r.ITREND = 1;
        }
    }

    if (MODE == 3 && d.NF == 1) ITRIGGER(SW_SAVEMOD) = 0;

    // Few degrees of freedom: no trends and at most two interventions, and a looser
    // detection level for short series.
    if (!on(SW_STEPUPDE) && !settings_file) {
        const int32_t room = d.NOB - d.NSERIE;
        if (room <= 10) {
            r.ITREND = 0;
            r.MAXOUT = room <= 6 ? 1 : 2;
        }
        if (d.NOB <= 20) r.CLDS = double(0.25f);
    }

    if (on(SW_ZANTHORP) && !settings_file) r.MAXOUT = 0;
    if (on(SW_NOTREND)) r.ITREND = 0;
    if (r.INTERM == 1) {
        r.IPCON = 0;
        r.IVARCH = 0;
        // (Two related flags cleared here, and one run flag for periodicity 1, are held by
        // no record.)
    }

    if (!on(SW_STARTMOD) && r.ISSUF == 0 && settings_file) ITRIGGER(SW_NOARIMA) = 1;

    // The forecast count of a single series without retained values; a count the engine
    // cannot hold leaves it as it was.
    if (on(SW_NUMBFORE) && d.NSERIE == 1 && d.ISNU == 0) {
        int32_t nf = 0;
        if (read_option("NUMBFORE.KVP", nf) && nf >= 0 && nf <= MAXFORECASTS) {
            d.NF = nf;
            HOSTARGS.dataprop().put(8, static_cast<int16_t>(nf));
            r.IFORE = 1;
        }
    }

    // Level group size: a fifth of a short series, at least 3 for the shortest.
    if (!settings_file && d.NOB <= 20) {
        r.NST = d.NOB <= 10 ? 3 : static_cast<int32_t>(0.2f * static_cast<float>(d.NOB));
    }
    if (r.IEST2 > 1) {
        r.IVARCH = 0;
        r.IPCON = 0;
    }
    if (r.INTERM == 1) ITRIGGER(SW_STEPDOWN) = 0;
    r.NSTAUX = r.NST;  // the trend group size follows the level group size

    CRYPTMODE = 1;
    if (on(SW_PALUNEK)) r.IVARCH = 0;

    // The user's intervention limit, kept within the room the series capacity leaves.
    if (on(SW_STEPUPDE)) {
        int32_t m = 0;
        if (read_option("STEPUPDE.KVP", m)) {
            r.MAXOUT = std::clamp(m, 0, std::max(0, INTERVENTION_ROOM - d.NSERIE));
        }
    }
    if (r.MAXOUT <= 0) {
        r.IDSUF = 0;
        r.IPULSE = 0;
    }

    // (The debug flag decides an unnamed run flag that no record holds.)
    if (on(SW_NOPULSE)) r.IPULSE = 0;
    if (on(SW_NOLEVEL) && !first_series_is_interval()) r.ISTEP = 0;
    if (on(SW_NOTREND)) r.ITREND = 0;
    if (r.INTERM == 1) {
        r.ISPULS = 0;
        r.ITREND = 0;
    }

    // A trend group size given by the user turns trend detection on; a size below 1 cannot
    // be used and leaves both settings as they were.
    {
        int32_t size = 0;
        if (read_option("SETTREND.KVP", size) && size >= 1) {
            r.ITREND = 1;
            r.NSTAUX = size;
        }
    }
    if (r.INTERM == 1) r.IPCON = 0;  // (and a related flag no record holds)

    if (p >= 17 && p <= 23) {
        r.ISSUF = 0;
        r.IFIXUP = 0;
    }
    if (on(SW_NOINT)) r.IINTEG = 0;
    if (on(SW_2SEASON)) r.IVARCH = 0;  // (and a related flag no record holds)

    // Interval data: no variance or constancy tests, and interventions in proportion.
    if (first_series_is_interval()) {
        r.IVARCH = 0;
        r.IPCON = 0;
        r.MAXOUT = static_cast<int32_t>(0.2f * static_cast<float>(d.NOB));
    }
    if (on(SW_NOPARCON)) r.IPCON = 0;
    if (on(SW_NOVARCON)) r.IVARCH = 0;
    if (on(SW_ALLIN)) r.ICAUS = 1;

    // Trends need two seasons (and more than 140 days of daily data); variance changes
    // need four.
    if (d.NOB < 2 * p) r.ITREND = 0;
    if (d.NOB <= 140 && (p == 5 || p == 7)) r.ITREND = 0;
    if (d.NOB < 4 * p) r.IVARCH = 0;

    if (ISWISS == 1) {
        // The fixed profile of "SWISS.KVP", whatever the host or the settings asked for.
        ITRIGGER(SW_MUTE) = 0;
        ITRIGGER(SW_NOAUX) = 0;
        for (int32_t j : {SW_INVERT, SW_NOSIM, SW_NOLEVEL, SW_NOVARCON, SW_NOSEASP, SW_NOPARCON, SW_ADJUSTED}) {
            ITRIGGER(j) = 1;
        }
        MODE = 4;
        SIMSET.set_limits(LimitMethod::psi_weights);
        r.MAXOUT = SWISS_MAXOUT;
        write_intervention_limit(SWISS_MAXOUT);
        r.CLSS = double(0.2f);
        r.CLDS = double(0.15f);
        r.CLNEC = 95.0;
        set_forecast_confidence(ConfidenceSource::fixed_profile, 80.0);
        CRITVALS.CRITT = double(1.96f);
        CRITVALS.CRITSUF = double(1.96f);
        r.ISTEP = 0;
        r.ITREND = 0;
        r.IFIXUP = 0;
        r.IPCON = 0;  // (and two related flags no record holds)
        r.IDSUF = 1;
        r.IPULSE = 1;
        r.ISPULS = 1;
        d.NF = SWISS_NF;
        r.IFORE = 1;
    } else if (d.NOB <= 50) {
        r.MAXOUT = std::min(r.MAXOUT, 6);
    }

    const FChar<22>& output = d.SERNAM(d.NSERIE);
    if (starts_with(output, "BJ07") || starts_with(output, "GAS-OUT")) r.IPCON = 0;
    if (d.IWNU == 0 && (METHOD == 51 || METHOD == 52)) r.IFORE = 0;
    if (on(SW_NOINTEGR)) r.IINTEG = 0;
    if (on(SW_NOSEASP)) r.ISPULS = 0;
    if (r.MAXOUT <= 1) r.ITREND = 0;

    // Saved for the trials of the modelling stages to restore.
    STO2(1, sto2_site::FINAL_RULES);
    PROP0(1) = p;
    if (d.ISERNO(0) != 2) ITRIGGER(SW_ECM) = 0;
    return SetupEnd::Model;
}

}  // namespace qbx
