#include "forecast/input_forecasts.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "forecast/future_values.h"
#include "forecast/pending.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "report/forecast_report.h"
#include "report/holdout_accuracy.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t REPORT_FORECASTS = 1;  // the forecast report's code for forecasts of a series
constexpr int32_t PREDICTOR_ECHO = 99;   // the run flag while an input's forecasts are reported

bool begins(const FChar<22>& name, std::string_view prefix) {
    return name.str().substr(0, prefix.size()) == prefix;
}

// Puts X(from .. from + n - 1) of input k into its model's metric (DIR 1) or back (DIR 2),
// as far as the rows of X go. The model's offset is handed over as a copy, as the transform
// clears the offset it is given.
void transform_rows(int32_t k, int32_t from, int32_t n, int32_t dir) {
    n = std::min(n, MAXROW - from + 1);
    if (n <= 0) return;
    double offset = IMMODEL.IM_PWR(k, 2);
    int32_t status = dir;
    PWRTRN(FVec<double>(&DATVAL.X(from, k), n), n, IMMODEL.IM_PWR(k, 1), offset, status);
}

// An input with supplied future values (type 1 to 3).
void supplied_input(ForecastOrigin& S, int32_t k) {
    DatsetRecord& d = DATSET;
    DatvalRecord& v = DATVAL;
    RunctlRecord& rc = RUNCTL;
    const int32_t ns = d.NSERIE, nob = d.NOB, nf = d.NF;
    const int32_t o = S.o, r = S.r;
    const FChar<22>& name = d.SERNAM(k);
    const bool reported = !begins(name, "I~") && !begins(name, "FIXED_");
    // The rows of FCS the stage carved (NF of them).
    const int32_t nfcs = std::min(nf, static_cast<int32_t>(S.FCS.rows()));
    const FVec<double> future(&v.X(o + 1, k), nf);
    const FVec<double> work(&v.YWORK(1), nf);

    S.skiplabel = 0;
    S.TR = 1;
    // The count of retained values the reports are given: one at the last origin.
    const int32_t n = r == 0 ? 1 : r;
    if (reported && rc.IPRFOX == 1) PRTFH(1, 0, ns, k, nf, r, n, future, S.FCS.col(k), 0.0);

    // At later origins the future rows of an input kept in a power-transformed metric go back
    // on the input's own scale before they are used again.
    if (d.ITYPE(k) >= 2 && r != ISNUC) transform_rows(k, o + 1, nf + FUTVAL.NEXTRA, 2);

    // The future values: a led input's block read on its own, otherwise the blocks of every
    // input read once in the call into the rows after NOB. Either way the values used from
    // this origin are those of periods o + 1 .. o + NF.
    if (rc.MAXLED != 0 && IMMODEL.IM_LEAD(k) >= 1) {
        if (S.IUFUT == 0) open_if_possible(S.IUFUT, "DATAYOU.123");
        // Without the file or the input's block the input's own rows stand.
        for (int32_t j = 1; j <= nf; ++j) work(j) = future(j);
        if (S.IUFUT != 0) GETWU5(k, S.IUFUT, o - nob);
        for (int32_t j = 1; j <= nfcs; ++j) S.FCS(j, k) = work(j);
    } else if (ns > 1 && d.ISERNO(0) > 1 && d.IWNU != 0) {
        if (S.future_loaded == 0) {
            // The reader goes forward through the open file from where it stands: a second
            // read in the same call would only find the file at its end.
            GETWU9(S.IU2);
            S.future_loaded = 1;
        }
        for (int32_t j = 1; j <= nfcs; ++j) S.FCS(j, k) = future(j);
        if (IER) return;
        for (int32_t j = 1; j <= nf; ++j) work(j) = future(j);
    } else {
        for (int32_t j = 1; j <= nf; ++j) work(j) = future(j);
    }

    if (reported && rc.IPRFOX == 1) {
        const int32_t iu = RPTPAGE.IREPU;
        uwrite(iu, "(/)", {});
        FChar<23> line;
        line = " ";
        line.sub(2, 23) = name.str();
        uwrite(iu, "(200A)", {line});
        uwrite(iu, "(/)", {});
        if (rc.INTERM == 1) S.nolimits = 1;
        if (d.IWNU != 0) {
            if (d.ITYPE(k) >= 2)
                for (int32_t j = 1; j <= nfcs; ++j) S.FCS(j, k) = work(j);
            double sumf = 0.0, suma = 0.0;
            const int32_t run_flag = rc.DOITAFLAG;
            rc.DOITAFLAG = PREDICTOR_ECHO;
            PRTF(REPORT_FORECASTS, S.TR, o, nf, work, S.FLOW, S.FUPP, r, S.FCS.col(k),
                 static_cast<int32_t>(rc.CLFORE), rc.ZFORE, S.cumflag, S.cumvar, d.ITYPE(k), k, ns, S.nolimits,
                 sumf, suma);
            rc.DOITAFLAG = run_flag;
        }
    }

    if (d.ITYPE(k) >= 2) transform_rows(k, o + 1, r == ISNUC ? nf + FUTVAL.NEXTRA : nf, 1);
}

}  // namespace

void forecast_input_series(ForecastOrigin& S, int32_t k) {
    if (DATSET.ITYPE(k) == 0)
        forecast_stochastic_input(S, k);
    else
        supplied_input(S, k);
    // Whatever the input, the later inputs and the output print their reports in full.
    RunctlRecord& rc = RUNCTL;
    rc.IPRFOX = 1;
    rc.IPRFOR = 1;
    rc.IPRFO1 = 1;
}

}  // namespace qbx
