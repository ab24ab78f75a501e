// The second half of the per-series stage. The entry dispatches on the kind; the finishing of
// the final model (kind 10) lives here, the other kinds in their own places.
#include "modelling/second_half.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "estimation/identification_statistics.h"
#include "estimation/report_switches.h"
#include "estimation/model_printing.h"
#include "forecast/forecast_stage.h"
#include "foundation/build_flavour.h"
#include "foundation/correlations.h"
#include "foundation/earlier_hooks.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/output_stem.h"
#include "foundation/fit_statistics.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "model/model.h"
#include "model/model_file.h"
#include "modelling/adjusted_series.h"
#include "modelling/partial_residuals.h"
#include "modelling/summary_stage.h"
#include "modelling/variance_checks.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_counts.h"
#include "records/hostargs.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/coefficient_table.h"
#include "report/correlation_report.h"
#include "report/fitted_values.h"
#include "report/histogram.h"
#include "report/line_plot.h"
#include "report/model_section.h"
#include "report/model_statistics.h"
#include "report/page.h"
#include "report/right_hand_side.h"
#include "revision/reduced_model.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_NO_ESTIMATION = 389;  // estimation site code of a model not estimated
constexpr int32_t HOLDOUT_DEFAULT = 2;       // the hold-out comparison without the ARIMA part
constexpr int32_t UNIT_HOLDOUT_SETTING = 1;  // "MINUS.KVP" is read on this unit

bool trial_or_baseline() { return RUNCTL.IDEFRUN == 1 || RUNCTL.DOITAFLAG == 1; }

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }

// 1 when the output series is modelled untransformed, else 2.
int32_t transformation_code() {
    return takes_power(IMMODEL.IM_PWR(DATSET.NSERIE, 1)) ? 2 : 1;
}

// The residual statistics of the final model and their reports: the autocorrelation tables,
// the residual autocorrelation report and, outside trials and baseline runs, the residual
// histogram. The statistics take the start of the work area: autocorrelations, their
// standard errors (one more place), partial autocorrelations, autocovariances (one more
// place) and the work of the recursion, one block after the other.
void residual_statistics(int32_t first) {
    SeriesRunRecord& s = SERIESRUN;
    // No more lags than the residuals can carry.
    const int32_t L = std::min(NLAGS, s.NRES - 1);
    if (L < 1) return;
    const int32_t r = 1, se = r + L, pacf = se + L + 1, acov = pacf + L, work = acov + L + 1;
    if (!rwork_reserve(static_cast<int64_t>(work) + 2 * L - 1)) return;
    const auto block = [](int32_t at, int32_t n) { return FVec<double>(&RWORK(at), n); };
    const auto cblock = [](int32_t at, int32_t n) { return FVec<const double>(&RWORK(at), n); };
    const FVec<const double> e(&YW(first), s.NRES);
    double mean = 0.0, ss = 0.0, var = 0.0;
    IDUS(e, s.NRES, L, 1, mean, ss, var, block(r, L), block(se, L + 1), block(pacf, L),
         block(acov, L + 1), block(work, 2 * L));
    if (IER) return;
    DCSTATE.R1RES = RWORK(r);
    RUNCTL.IPRTB = 1;  // the residual autocorrelation tables are wanted
    PRTUSS(2, cblock(r, L), cblock(se, L), cblock(pacf, L), L, s.NRES, RSQOUT.NPMOD);
    DatsetRecord& d = DATSET;
    const int32_t year = d.IYEAR0, period = d.IPER0;
    int32_t itrc = 9;
    correlation_switches();
    PRTP(itrc, prtp_kind::AUTOCORRELATIONS, 2, CRITVALS.CRITT, L, cblock(r, L), cblock(se, L), cblock(pacf, L));
    d.IYEAR0 = year;
    d.IPER0 = period;
    if (!trial_or_baseline()) {
        double hmean = 0.0;
        HIST(2, e, s.NRES, RPTPAGE.IREPU, 1, hmean);
        d.IYEAR0 = year;
        d.IPER0 = period;
    }
}

// The plot of the final model's residuals on the report.
void residual_plot() {
    const DatsetRecord& d = DATSET;
    report_line(" PLOT OF THE FINAL MODEL RESIDUALS");
    double ymin = 0.0, ymax = 0.0;
    int32_t unit = RPTPAGE.IREPU;
    int32_t status = 0;
    PLTLINA({.KPLOT = PLOT_PLAIN, .Y = FVec<const double>(YW.data(), d.NOB), .LDY = MAXROW, .NPTS = d.NOB,
             .YMIN = ymin, .YMAX = ymax, .NAMES = FVec<const FChar<22>>(&d.SERNAM(d.NSERIE), 1), .IUNIT = unit,
             .LBUF = LINBUF, .ISTAT = status});
}

// The hold-out comparison of the first rolling pass when "MINUS.KVP" asks for it: its mode
// from the file (2 when it holds none), the report sent to "MINUS.TXT" meanwhile.
void holdout_comparison(int32_t& IEXIST) {
    RUNCTL.INTERM = file_exists("FAST.SPA") ? 1 : 0;
    IEXIST = file_exists("MINUS.KVP") ? 1 : 0;
    if (IEXIST != 1 || ROLLSET.NORIG1 != 0 || RUNCTL.INTERM != 0) return;
    // The final model's residual variance is what the host receives; the comparison puts it
    // back when it ends, so only a comparison cut short by a user stop leaves it at 0.
    const double varres = RSQOUT.VARRES;
    RSQOUT.store_statistics(RSQOUT.R, 0.0, RSQOUT.ASOS);
    int32_t mode = HOLDOUT_DEFAULT;
    KVPOPEN(UNIT_HOLDOUT_SETTING, "MINUS.KVP");
    int32_t value = 0;
    if (uread(UNIT_HOLDOUT_SETTING, "(BN,I4)", {value}) == IO_OK) mode = value;
    KVPCLOSE(UNIT_HOLDOUT_SETTING, 0);
    int32_t iu = 0;
    // A report file that cannot be opened costs the comparison, not the run.
    if (!open_pooled(iu, "MINUS.TXT")) {
        failure_handled(Boundary::Optional);
        RSQOUT.store_statistics(RSQOUT.R, varres, RSQOUT.ASOS);
        return;
    }
    RPTPAGE.IREPU = iu;
    FILEDEL("FAST.DAT");
    MINUS(mode);
    FILECLOSE(iu, 0);
    // What the comparison left open is closed and kept.
    const std::string aci = output_file_name("ACI");
    for (const std::string& name : {std::string("FAST.DAT"), aci}) {
        const int32_t u = io_unit_of(name);
        if (u != 0) FILECLOSE(u, 0);
    }
    // A failure inside the comparison does not stop the run; a user stop does.
    if (IER != ERR_STOP) {
        failure_handled(Boundary::Optional);
        RSQOUT.store_statistics(RSQOUT.R, varres, RSQOUT.ASOS);
    }
}

// "RECOVER.TXT", when it exists, replaces the residuals 1..NOB (one value per record). A file
// that does not hold NOB numbers leaves the residuals as they are (and says so in the run
// log): a part of the residuals replaced would be worse than none. The read keeps whatever
// error code stands.
void recover_residuals(int32_t& IEXIST) {
    IEXIST = file_exists("RECOVER.TXT") ? 1 : 0;
    if (IEXIST != 1) return;
    const int32_t kept = IER;
    int32_t iu = 0;
    if (!open_pooled(iu, "RECOVER.TXT")) {
        IER = kept;
        return;
    }
    const int32_t nob = DATSET.NOB;
    std::vector<double> values(static_cast<std::size_t>(nob > 0 ? nob : 0));
    bool whole = true;
    for (int32_t t = 1; t <= nob && whole; ++t) {
        double v = 0.0;
        whole = uread_list(iu, {v}) == IO_OK && std::isfinite(v);
        values[static_cast<std::size_t>(t - 1)] = v;
    }
    FILECLOSE(iu, 0);
    IER = kept;
    if (whole) {
        for (int32_t t = 1; t <= nob; ++t) YW(t) = values[static_cast<std::size_t>(t - 1)];
    } else if (UNITS.LOGU != 0) {
        uwrite(UNITS.LOGU, "(200A)", {" RECOVER.TXT DOES NOT HOLD NOB VALUES: RESIDUALS KEPT"});
    }
}

// Finishing the final model: its reports, the residual analysis, fitted values and model
// file, the forecasts, the adjusted values, the summary page and the hold-out comparison.
void finish_model(int32_t& IU1, int32_t& IU2, int32_t ISSUFS, int32_t& IEXIST, int32_t ESTMOD2S,
                  int32_t ESTMOD1S) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    SeriesRunRecord& s = SERIESRUN;
    const int32_t ns = d.NSERIE;

    if (r.IEST == 0) {
        s.ESTCALL = SITE_NO_ESTIMATION;
        if (r.MAXIT == 0) r.IPRES2 = r.IPRES3 = r.IPRES4 = 0;
    }
    // The first residual of the final model. More residuals than observations is a state no
    // stage leaves: no report may read residuals before the first row.
    int32_t first = d.NOB - s.NRES + 1;
    if (first < 1) {
        IER = ERR_INTERNAL;
        return;
    }

    if (r.DOITAFLAG == 1 || r.IDEFRUN == 0) {
        r.IPRES2 = ESTMOD1S;
        r.IPRES3 = ESTMOD2S;
        if (r.IEST != 0) {
            store_fit_aic(d.NOB, YW.view());
            PRTEH(1, 0, ns, s.NRES, d.NOB, RSQOUT.NPMOD, YW.view(), DATVAL.X.col(ns), first, prteh_kind::STAGE);
            print_model_section(prm_kode::ESTIMATED, ns, IMMODEL, prm_site::FINAL_MODEL);
        } else {
            print_model_section(prm_kode::START_MODEL, ns, IMMODEL, prm_site::FINAL_MODEL);
        }
    }
    if (MODE <= 4 && !trial_or_baseline() && ISWISS == 0)
        write_coefficient_table(prtmoz_kode::ESTIMATED, ns, IMMODEL, prtmoz_site::FINAL_MODEL);
    NPAZ(npaz_site::FINAL_MODEL);

    const double units = output_units_ratio();  // the sum of squares' bound for data near 100
    if (r.IDEFRUN == 1 || RSQOUT.ASOS <= 1e-26 * units * units) {
        // A trial, or a fit without residual variance: no residual analysis.
        if (!trial_or_baseline()) {
            if (r.IEST == 1)
                FITTY(fitty_site::NO_ANALYSIS, s.NRES, 1);
            else
                PASS2MO(pass2mo_site::NOT_ESTIMATED_NO_ANALYSIS);
        }
    } else {
        if (r.IEST == 1) residual_statistics(first);
        r.IPRTA = 1;  // the master report switch
        if (r.DOITAFLAG == 0 && r.IEST != 0)
            residual_plot();
        else if (ISAVMD == 1 && !trial_or_baseline())
            PASS2MO(pass2mo_site::SAVED_MODEL);
        const int32_t code = transformation_code();
        if (!trial_or_baseline()) {
            if (r.IEST == 1)
                FITTY(fitty_site::FINAL_MODEL, s.NRES, code);
            else
                PASS2MO(pass2mo_site::NOT_ESTIMATED);
        }
        if (r.IFORE == 0 && r.IAUX == 1 && !trial_or_baseline()) {
            const MsexoutRecord& x = MSEXOUT;
            if (PRTRST(ns, x.P0.view(), IAAPTR, FVec<const double>(x.P.data(), MAXTERM * MAXSLOT),
                       x.LS.view(), MAXTERM, IMMODEL.CONVAL))
                name_output_files(ns);
        }
    }

    IAAPFIN = IAAPTR;
    first = d.NOB - s.NRES + 1;
    if (first < 1) {
        IER = ERR_INTERNAL;
        return;
    }
    const int32_t nob = d.NOB;

    if (r.IFORE == 0) {
        FILECLOSE(IU2, 1);
        d.NF = 0;
    } else {
        ISTAGE = 7;
        HTMSECT(2);
        BJMAINF(IU1, IU2);
        if (io_connected(IU2)) KVPCLOSE(IU2, 0);
        FILECLOSE(IU1, 0);
        d.NOB = nob;  // also after a failure: the caller sees the data set as modelled
        if (IER) return;
    }
    d.NOB = nob;

    if (IER == 0) {
        r.ISSUF = ISSUFS;
        bool interventions = false;
        for (int32_t k = 1; k <= d.NSERIE; ++k)
            if (intervention_mark(d.SERNAM(k))) interventions = true;
        if (interventions && !trial_or_baseline() && r.IEST == 1) adjusted_series(1, d.SERNAM.view());
        r.IDSUF = s.IDSUF0;
    }
    if (d.ISNU == d.IWNU) FUTVAL.NEXTRA = 0;

    const int32_t report_unit = RPTPAGE.IREPU;
    const bool untransformed = !takes_power(IMMODEL.IM_PWR(d.NSERIE, 1));
    if ((MODE <= 4 || ITRIGGER(SW_PALUNEK) == 1) && untransformed) {
        // The error code is cleared after the summary page: a failure there does not stop the
        // run. A user stop is never cleared.
        const auto clear_error = [] {
            if (IER != ERR_STOP) failure_handled(Boundary::Optional);
        };
        if (FUTVAL.NEXTRA == 0) {
            if (!trial_or_baseline() && r.IEST == 1 && ISWISS == 0) PRESTAT(prestat_kode::NO_NOTE);
            clear_error();
            // A pulse at the last observation leaves no residual there for the later reports.
            for (int32_t k = 1; k < d.NSERIE; ++k) {
                if (pulse_input_period(k) != d.NOB) continue;
                YW(d.NOB) = 0.0;
                break;
            }
            if (!trial_or_baseline() && ROLLSET.IPASS == 0 && IER == 0) holdout_comparison(IEXIST);
        } else {
            if (!trial_or_baseline() && r.IEST == 1 && ITRIGGER(SW_NOAUX) != 1) PRESTAT(prestat_kode::NO_NOTE);
            clear_error();
        }
    }
    RPTPAGE.IREPU = report_unit;
    recover_residuals(IEXIST);

    // The earlier build closes the output series with its plain-language summary of the final
    // model, outside trials, baseline runs and intermittent-demand models. It dates the
    // observations from the data set's start as it stands, as every other report does, so the
    // start is not moved for it.
    if constexpr (kEarlierBuild) {
        if (IER == 0 && MODE <= 4 && r.INTERM == 0 && r.IDEFRUN == 0 && r.DOITAFLAG == 0)
            call_hook(kEarlierHooks.MAKEMGTA);
    }
}

}  // namespace

int32_t pulse_input_period(int32_t k) {
    const std::string_view name = DATSET.SERNAM(k).str();
    if (!name_of_kind(name, KIND_PULSE)) return 0;
    int32_t t = 0;
    if (read_internal(name.substr(3, 5), "(I5)", {t}) != IO_OK) return 0;
    return t;
}

void BJM2(int32_t& KIND, int32_t& IU1, int32_t& IU2, int32_t& ISSUFS, int32_t& IEXIST,
          int32_t& ESTMOD2S, int32_t& ESTMOD1S, HostVec<int16_t>) {
    if (ITRIGGER(SW_UCM) == 1) return;
    Trace t("BJM2", 6, 8, "(I3.3)", {KIND});
    IEXIST = 0;
    switch (KIND) {
        case 6:
            variance_and_power_checks();
            break;
        case 7:
            partial_residual_plots();
            break;
        case 10:
            finish_model(IU1, IU2, ISSUFS, IEXIST, ESTMOD2S, ESTMOD1S);
            break;
        default:
            dependent_series_statistics();
            break;
    }
}

}  // namespace qbx
