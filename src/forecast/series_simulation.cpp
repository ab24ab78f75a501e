#include "forecast/series_simulation.h"

#include <cmath>
#include <cstdint>

#include "estimation/identification_statistics.h"
#include "estimation/model_printing.h"
#include "foundation/correlations.h"
#include "foundation/files.h"
#include "foundation/model_filter.h"
#include "foundation/power_transform.h"
#include "foundation/random.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/correlation_report.h"
#include "report/line_plot.h"
#include "report/model_section.h"
#include "report/stage_tables.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t ERR_PREPARATION = 1035;  // the data could not be prepared for the simulation
constexpr int32_t ERR_WORK_SPACE = 57;     // the work space cannot hold the simulation's columns
constexpr int32_t ERR_SIM_TRANSFORM = 2449;  // the simulated series cannot be taken back
constexpr int64_t WORK_LIMIT = 3227200;    // most values NSERIE columns of the work space may use
constexpr int32_t SIM_LAGS = 36;           // autocorrelation lags of the simulated series
constexpr int32_t SITE_PARAMETERS = 122;   // call site of the parameter count
constexpr int32_t SITE_EXPANSION = 22;     // call site of the expansion
constexpr int32_t SITE_MODEL_BLOCK = 351;  // report block of the model printed before the run
constexpr int32_t PLOT_SIMULATED = 5;      // plot code of the simulated series

// One divisor per simulation step; the callers set every one to 1.0.
FArray<double, SIM_STEPS> g_shock_weights;
// The generator's table.
FArray<int32_t, 55> g_generator;
// The autocorrelation statistics of the simulated series.
FArray<double, SIM_LAGS> g_acf;
FArray<double, SIM_LAGS + 1> g_acf_se;
FArray<double, SIM_LAGS> g_pacf;
FArray<double, SIM_LAGS + 1> g_acov;
FArray<double, 2 * SIM_LAGS> g_acf_work;
FArray<int32_t, MAXDIF> g_no_differencing{};  // the simulated series is listed as it stands

// The first NOBS observed values of the output series in file order (its block of XRAW).
FVec<const double> output_values(int32_t nobs) {
    const long block = static_cast<long>(DATSET.NSERIE - 1) * DATSET.NOB;
    return FVec<const double>(&DATVAL.XRAW(block + 1), nobs);
}

// Steps shared by VEZEDI and BJMAINS: the centred output series in YW, the shock weights,
// the fallback variance of the last NOBS - np centred values, the work-space check and BJSIM.
// NOBS is the count of observed values; SET_LENGTH, when positive, becomes NOB before the
// simulation (BJMAINS with one series). The series centred and the fallback are the output's
// own, not those of the first series in file order: the noise they stand in for is the
// output's, and with several series the first series in file order is an input, whose
// variance says nothing of the output's noise (with one series both are the same).
void prepare_and_simulate(int32_t nobs, int32_t set_length) {
    DatsetRecord& d = DATSET;
    // A data set without an output series (or beyond the records) has nothing to simulate.
    if (d.NSERIE < 1 || d.NSERIE > MAXSER || nobs < 0 || nobs > MAXNOB) {
        IER = ERR_PREPARATION;
        return;
    }
    double mean = 0.0;
    const FVec<const double> y = output_values(nobs);
    if (nobs > 0) XMEAN(y, nobs, mean);
    for (int32_t t = 1; t <= nobs; ++t) YW(t) = y(t) - mean;
    g_shock_weights.fill(1.0);
    // The output's units, measured on its observed values while NOB still counts them.
    const double units = units_ratio(series_scale(y, nobs), IMMODEL.IM_PWR(d.NSERIE, 1));

    int32_t np = 0;
    NPAZ(np, SITE_PARAMETERS);
    double fallback = 0.0;
    const int32_t n = nobs - np;
    if (n > 0 && IER == 0) {
        const FVec<const double> tail(&YW(np + 1), n);
        double tail_mean = 0.0, ss = 0.0;
        XMEAN(tail, n, tail_mean);
        SUMSQ(tail, 1, n, n, tail_mean, ss, fallback);
    }
    if (IER != 0) {
        IER = ERR_PREPARATION;
        return;
    }

    if (set_length > 0) d.NOB = set_length;
    const int64_t columns = static_cast<int64_t>(d.NSERIE) * SIM_STEPS;
    if (columns > WORK_LIMIT || !rwork_reserve(columns + SIM_STEPS)) {
        IER = ERR_WORK_SPACE;
        return;
    }
    const long used = static_cast<long>(columns + SIM_STEPS);
    for (long i = 1; i <= used; ++i) RWORK(i) = 0.0;
    int32_t mlost = 0;
    BJSIM(RUNCTL.VARNOI, RUNCTL.ISEED, FVec<double>(&RWORK(1), used),
          FVec<double>(&RWORK(1) + columns, SIM_STEPS), g_generator.view(), fallback, mlost, units);
}

// "SIMDATA.TXT" (the values) and "SIMDATA.ASC" (the data-set export layout with the values),
// storing each value as observation t of the output series in X and in its block of XRAW.
void write_simulated(int32_t kept) {
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    const long block = static_cast<long>(ns - 1) * d.NOB;
    // An open that succeeds clears IER: a failure the simulation met stays the run's, and so
    // does a failed open of either file.
    const int32_t pending = IER;
    int32_t txt = 0, asc = 0;
    FIOGTU(txt);
    SESAME(txt, "SIMDATA.TXT");
    const int32_t txt_open = IER;
    FIOGTU(asc);
    SESAME(asc, "SIMDATA.ASC");
    if (IER == 0) IER = txt_open;
    if (pending != 0) IER = pending;
    const int32_t zero = 0;
    for (int32_t i = 1; i <= 3; ++i) uwrite(asc, "(BN,I4)", {zero});
    // A count that does not fit four columns (10000 observations of several series, a wider
    // year) is written wider, as the data-set export does, so that the record reads back.
    for (const int32_t v : {ns, d.IPERD, d.IYEAR0, d.IPER0, d.NOB, zero, zero, 3 * d.IPERD})
        uwrite(asc, v >= -999 && v <= 9999 ? "(BN,I4)" : "(I12)", {v});
    uwrite(asc, "(200A)", {d.SERNAM(ns).sub(1, 14)});
    uwrite(asc, "(BN,I4)", {zero});
    for (int32_t t = 1; t <= kept; ++t) {
        const double v = YW(t);
        uwrite_list(txt, {v});
        uwrite_list(asc, {v});
        DATVAL.X(t, ns) = v;
        DATVAL.XRAW(block + t) = v;
    }
    FILECLOSE(txt, 0);
    FILECLOSE(asc, 0);
}

// The autocorrelation statistics of the simulated series on the report. The correlogram
// plots those statistics, so it is printed only where they are computed, with one series:
// with several no statistics exist, and a correlogram would plot whatever an earlier step
// left in the work arrays.
void simulated_statistics(int32_t kept) {
    RunctlRecord& r = RUNCTL;
    if (DATSET.NSERIE != 1 || IER != 0) return;
    double xbar = 0.0, ss = 0.0, var = 0.0;
    IDUS(FVec<const double>(&YW(1), kept), kept, SIM_LAGS, 1, xbar, ss, var, g_acf.view(), g_acf_se.view(),
         g_pacf.view(), g_acov.view(), g_acf_work.view());
    if (IER != 0) return;
    r.IPRTA = 1;
    r.IPREST = 1;
    PRTIH(1, 0, 0, g_no_differencing.view(), 1.0, kept, xbar, var);
    PRTUSS(1, g_acf.view(), g_acf_se.view(), g_pacf.view(), SIM_LAGS, kept, 0);
    int32_t site = PLOT_SIMULATED;
    PRTP(site, prtp_kind::AUTOCORRELATIONS, 0, ZCRIT, SIM_LAGS, g_acf.view(), g_acf_se.view(), g_pacf.view());
}

}  // namespace

void BJSIM(double& VARNOI, double& ISEED, FVec<double> WORK, FVec<double> SHOCK, FVec<int32_t> IA,
           double FALLBACK, int32_t& MLOST, double UNITS) {
    Trace t("BJSIM");
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    const int32_t ns = d.NSERIE;
    const FMat<double> W(WORK.data(), SIM_STEPS, WORK.size() / SIM_STEPS);

    // The expanded equation of every series.
    int32_t kb = 0;
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, FVec<double>(), FVec<double>(), ns, ns, expansion_model(m), kb,
         expansion_output(x), SITE_EXPANSION);
    MLOST = x.MLOST;
    const bool expanded = IER == 0;

    // The inputs as observed, right-aligned in their columns.
    const int32_t nob = d.NOB;
    if (nob >= 1 && nob <= SIM_STEPS) {
        for (int32_t j = 1; j <= ns - 1; ++j) {
            const long block = static_cast<long>(j - 1) * nob;
            for (int32_t t = 1; t <= nob; ++t) W(SIM_STEPS - nob + t, j) = DATVAL.XRAW(block + t);
        }
    }

    // The bounds on the noise variance and the constant hold for data near 100; UNITS carries
    // them to the output's units. The shock weights divide the shocks: plain numbers, whose
    // bound stays as it is.
    if (VARNOI <= 1e-11 * UNITS * UNITS) VARNOI = FALLBACK;
    MSRNG(SIM_STEPS, VARNOI, ISEED, SHOCK, IA);
    for (int32_t i = 1; i <= SIM_STEPS; ++i) {
        if (std::fabs(g_shock_weights(i)) <= 1e-6) g_shock_weights(i) = static_cast<double>(0.0001f);
        SHOCK(i) = SHOCK(i) / g_shock_weights(i);
    }

    // The constant of the equation.
    double c = 0.0;
    if (std::fabs(m.CONVAL) <= 1e-6 * UNITS) {
        m.ICONST = 1;
        m.CONVAL = 0.0;
    } else if (m.ICONST == 1) {
        c = m.CONVAL;
    }
    if (m.IM_NF(1, ns) == 0 && m.IM_NF(2, ns) == 0) c = m.CONVAL;

    RUNCTL.IPRTA = 1;
    RUNCTL.IPREST = 1;
    RUNCTL.IPRES2 = 1;
    print_model_section(prm_kode::START_MODEL, ns, m, SITE_MODEL_BLOCK);

    if (expanded && IER == 0 && MLOST < SIM_STEPS)
        MSFILT(0, ns, MLOST + 1, SIM_STEPS, MLOST, x.P0.view(), x.L0, x.P.flat(), x.LS.view(), MAXTERM, c,
               WORK, SIM_STEPS, SHOCK);
    const bool filtered = IER == 0;

    // The tail of the simulation: with one series the last 300 steps (whatever the observed
    // count), with several the last NOB, so that the inputs keep their observed values.
    int32_t kept = ns == 1 ? SIM_KEPT_ONE : nob;
    if (kept < 0) kept = 0;
    if (kept > SIM_STEPS) kept = SIM_STEPS;
    for (int32_t i = 1; i <= kept; ++i) YW(i) = W(SIM_STEPS - kept + i, ns);
    // The power taken back is that of the output's slot, the series simulated, rather than
    // that of slot 1: with several series slot 1 is an input, whose power is not the
    // simulated output's (with one series the two slots are the same).
    if (filtered) {
        double offset = m.IM_PWR(ns, 2);
        int32_t dir = 2;
        PWRTRN(FVec<double>(&YW(1), kept), kept, m.IM_PWR(ns, 1), offset, dir);
        // A value the power cannot take back leaves the series partly in the model's metric:
        // no series to hand on as data.
        if (dir == -1) IER = ERR_SIM_TRANSFORM;
    }
    if (ns == 1) d.NOB = kept;
    for (int32_t i = 1; i <= kept; ++i) WORK(i) = YW(i);

    write_simulated(kept);
    simulated_statistics(kept);
}

void VEZEDI() {
    Trace t("VEZEDI");
    prepare_and_simulate(DATSET.NOB, 0);
}

void BJMAINS() {
    Trace t("BJMAINS");
    DatsetRecord& d = DATSET;
    uwrite(RPTPAGE.IREPU, "(200A)", {" IN BJMAIN5"});
    // The set-up has already made room for the 10000 steps of a one-series simulation; the
    // observed values are the count it kept.
    int32_t nobs = d.NOB;
    if (d.NSERIE == 1 && CHOWRES.NOBFULL >= 1 && CHOWRES.NOBFULL < nobs) nobs = CHOWRES.NOBFULL;
    prepare_and_simulate(nobs, d.NSERIE == 1 ? SIM_STEPS : 0);
    if (IER != 0) return;

    const int32_t ns = d.NSERIE;
    const FVec<const double> y(&DATVAL.X(1, ns), d.NOB);
    PRTSS(y, d.NOB, RUNCTL.ISEED);
    LINBUF = " PLOT OF THE SIMULATED SERIES";
    double ymin = 0.0, ymax = 0.0;
    int32_t unit = RPTPAGE.IREPU, status = 0;
    PLTLINA({.KPLOT = PLOT_SIMULATED_SERIES, .Y = y, .LDY = MAXROW, .NPTS = d.NOB, .YMIN = ymin, .YMAX = ymax,
             .NAMES = FVec<const FChar<22>>(&d.SERNAM(ns), 1), .IUNIT = unit, .LBUF = LINBUF, .ISTAT = status});
    uwrite(UNITS.LOGU, "(200A)", {" XF IN BJMAINS "});
    for (int32_t i = 1; i <= d.NOB; ++i) uwrite_list(UNITS.LOGU, {DATVAL.X(i, ns)});
}

}  // namespace qbx
