/*
 * Runs the baseline pass of the inputs ahead of modelling the output series. PRED deletes earlier
 * input-model files, counts the stochastic inputs and, if there is work to do, saves the run
 * settings and report switches it changes. It then sends a report to "PREFILT.TXT", calls DOITB or
 * DOITA, and afterwards puts the settings back and clears the model record unless the user's stop
 * ended the pass.
 */
#include "search/baseline_forecasts.h"

#include <string>

#include "forecast/forecast_stage.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/simset.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "search/baseline_models.h"

namespace qbx {

namespace {

// The seven report switches of the input-model report: the notes' group (the first on, the
// second 2), the five others off.
struct ReportSwitches {
    // Indexed like report_switch: v[j] holds the value of the field that report_switch(j) points
    // to.
    int32_t v[7];
};

// Maps j in 0..6 to a field of the global RUNCTL record, so reads and writes through the pointer
// change the run settings themselves.
int32_t* report_switch(int32_t j) {
    RunctlRecord& r = RUNCTL;
    int32_t* const fields[7] = {&r.IPRTB, &r.IPRSWA, &r.IPRSWB, &r.IPRSWC, &r.IPRSWD, &r.IPRSWF, &r.IPRSWG};
    return fields[j];
}

}  // namespace

void PRED(int32_t& ICALL, HostVec<int16_t> MODELP) {
    Trace t("PRED", 7, 8, "(I2)", {ICALL});
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    // IER is kept around the deletions, so that deleting files that do not exist leaves no error
    // code behind.
    const int32_t kept = IER;
    for (int32_t m = 1; m <= MAX_INPUT_MODELS; ++m) FILEDEL(input_model_name(m, ".123"));
    IER = kept;

    // Every series but the last, the output, is an input: NSERIE 4 gives ITYPE(0) = 3.
    d.ITYPE(0) = d.NSERIE - 1;
    int32_t stochastic = 0;
    for (int32_t k = 1; k <= d.ITYPE(0); ++k)
        if (d.ITYPE(k) == 0) ++stochastic;
    if (stochastic == 0 && r.IEST == 0) return;
    if (d.ITYPE(0) < 1) return;

    // NOARIMA is off during the pass and is put back at the end on every path past this point, the
    // stop path included.
    const int32_t noarima = ITRIGGER(SW_NOARIMA);
    ITRIGGER(SW_NOARIMA) = 0;
    for (int32_t m = 1; m <= MAX_INPUT_MODELS; ++m) {
        FILEDEL(input_model_name(m, ".123"));
        FILEDEL(input_model_name(m, ".ARI"));
    }
    IER = kept;

    if (r.IEST != 0 || r.IFORE != 0 || r.ITFID != 0 || r.ISIM != 1) {
        const int32_t ispuls = r.ISPULS, itrend = r.ITREND, idsuf = r.IDSUF, ipulse = r.IPULSE, istep = r.ISTEP;
        // ISERNO(0) holds the series count so that it can be put back once the runs have changed
        // NSERIE.
        d.ISERNO(0) = d.NSERIE;
        for (int32_t k = 1; k <= d.NSERIE; ++k) SERNAM2(k) = d.SERNAM(k);
        ReportSwitches saved{};
        for (int32_t j = 0; j < 7; ++j) {
            saved.v[j] = *report_switch(j);
            *report_switch(j) = j == 0 ? 1 : j == 1 ? 2 : 0;
        }
        RPTPAGE.IREPU = REPORT_UNIT;
        RPTPAGE.RPTFILE = "PREFILT.TXT";
        KVPOPEN(REPORT_UNIT, "PREFILT.TXT");
        ImmodelRecord& m = IMMODEL;
        const int32_t ns = d.NSERIE;
        m.IM_NF(1, ns) = 0;
        m.IM_NF(2, ns) = 0;
        for (int32_t j = 1; j <= 3; ++j) m.IM_NPF(j, ns) = 0;
        const int32_t icaus = r.ICAUS, issuf = r.ISSUF, inec = r.INEC;
        r.ICAUS = 0;
        r.ISSUF = 1;
        r.INEC = 1;

        const bool newer = d.ISNU == 0 && d.SERNAM(1).sub(1, 6) != "VEZEDI";
        if (MODE == 0 && ROLLSET.IPASS == 0)
            uwrite(0, "(200A)", {newer ? " USING NEW VERSION " : " USING OLD VERSION "});
        if (newer) {
            // Simulation limits come from the baseline models' differencing as it stands: no
            // stage adds differencing for the rest of the call.
            if (SIMSET.simulated()) ITRIGGER(SW_NODIF) = 1;
            DOITB(MODELP);
        } else {
            DOITA(MODELP);
        }

        r.INEC = inec;
        r.ISSUF = issuf;
        r.ICAUS = icaus;
        // After a stop, the report switches, the series count and the model record stay as the
        // pass left them. The five settings saved above are restored on both paths.
        if (IER == ERR_STOP) {
            KVPCLOSE(REPORT_UNIT, 0);
            RPTPAGE.IREPU = REPORT_UNIT;
        } else {
            KVPCLOSE(REPORT_UNIT, IDEBUG == 1 ? 0 : 1);
            RPTPAGE.IREPU = REPORT_UNIT;
            for (int32_t k = 1; k <= d.NSERIE; ++k) {
                m.IM_NF(1, k) = 0;
                m.IM_NF(2, k) = 0;
                for (int32_t j = 1; j <= 3; ++j) m.IM_NPF(j, k) = 0;
                for (int32_t j = 1; j <= MAXNP; ++j) {
                    m.IM_LAG(j, k) = 0;
                    m.IM_PAR(j, k) = 0.0;
                }
            }
            for (int32_t j = 0; j < 7; ++j) *report_switch(j) = saved.v[j];
            d.NSERIE = d.ISERNO(0);
        }
        r.ISPULS = ispuls;
        r.ITREND = itrend;
        r.IDSUF = idsuf;
        r.IPULSE = ipulse;
        r.ISTEP = istep;
    }
    ITRIGGER(SW_NOARIMA) = noarima;
}

}  // namespace qbx
