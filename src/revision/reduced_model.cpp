#include "revision/reduced_model.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "estimation/identification_statistics.h"
#include "estimation/model_printing.h"
#include "estimation/power_search.h"
#include "estimation/report_switches.h"
#include "estimation/residuals.h"
#include "foundation/correlations.h"
#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/series_deletion.h"
#include "model/model.h"
#include "model/save_areas.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/correlation_report.h"
#include "report/histogram.h"
#include "report/line_plot.h"
#include "report/model_section.h"
#include "report/model_statistics.h"
#include "revision/diagnostic_rules.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_FULL = 888;         // parameter count of the full model
constexpr int32_t SITE_REDUCED = 501;      // parameter counts of the reduced model, its report
constexpr int32_t SITE_DELETE = 161;
constexpr double NO_EFFECT = 999.999f;     // the effect when the full model has no error variance

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void blank() { uwrite(RPTPAGE.IREPU, "(/)", {}); }
void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

// The data set as the full model uses it: what deleting the interventions moves. Kept here
// rather than in the shared save areas, which the callers of the modelling run hold their
// own states in. Only the columns and values in use are copied.
struct FullDataSet {
    int32_t NSERIE;
    FArray<int32_t, MAXSER + 1, 0> ITYPE;
    FArray<int32_t, MAXSER + 1, 0> ISERNO;
    FArray<FChar<22>, MAXSER> SERNAM;
    FArray<FChar<22>, MAXSER> SERNAM2;
    FArray<double, MAXSER * MAXNOB> XRAW;
    FArray2<double, MAXROW, MAXSER> X;
    alignas(IpmodelRecord) unsigned char IPMODEL_IMAGE[sizeof(IpmodelRecord)];
};
FullDataSet FULLDATA;

// The run's state around the full model that the host receives (the model itself is in EQ2;
// its fit stays in RSQOUT, since the reduced model keeps a fit of its own).
struct FullFit {
    double CONSE;
    int32_t IAAPTR, NRES;
    FArray<double, MAXROW> RESID;
};
FullFit FULLFIT;

void save_data_set() {
    const DatsetRecord& d = DATSET;
    FullDataSet& s = FULLDATA;
    const int32_t n = std::clamp(d.NSERIE, 0, MAXSER);
    const int32_t nob = std::clamp(d.NOB, 0, MAXNOB);
    s.NSERIE = n;
    for (int32_t k = 0; k <= n; ++k) {
        s.ITYPE(k) = d.ITYPE(k);
        s.ISERNO(k) = d.ISERNO(k);
    }
    for (int32_t k = 1; k <= n; ++k) {
        s.SERNAM(k) = d.SERNAM(k);
        s.SERNAM2(k) = SERNAM2(k);
    }
    if (n > 0 && nob > 0)
        std::memcpy(s.XRAW.data(), DATVAL.XRAW.data(), sizeof(double) * static_cast<std::size_t>(n) * nob);
    if (n > 0) std::memcpy(s.X.data(), DATVAL.X.data(), sizeof(double) * static_cast<std::size_t>(n) * MAXROW);
    std::memcpy(s.IPMODEL_IMAGE, static_cast<const void*>(&IPMODEL), sizeof(IpmodelRecord));
}

void restore_data_set() {
    DatsetRecord& d = DATSET;
    const FullDataSet& s = FULLDATA;
    const int32_t n = s.NSERIE;
    const int32_t nob = std::clamp(d.NOB, 0, MAXNOB);
    d.NSERIE = n;
    for (int32_t k = 0; k <= n; ++k) {
        d.ITYPE(k) = s.ITYPE(k);
        d.ISERNO(k) = s.ISERNO(k);
    }
    for (int32_t k = 1; k <= n; ++k) {
        d.SERNAM(k) = s.SERNAM(k);
        SERNAM2(k) = s.SERNAM2(k);
    }
    if (n > 0 && nob > 0)
        std::memcpy(DATVAL.XRAW.data(), s.XRAW.data(), sizeof(double) * static_cast<std::size_t>(n) * nob);
    if (n > 0) std::memcpy(DATVAL.X.data(), s.X.data(), sizeof(double) * static_cast<std::size_t>(n) * MAXROW);
    std::memcpy(static_cast<void*>(&IPMODEL), s.IPMODEL_IMAGE, sizeof(IpmodelRecord));
}

void save_fit() {
    FullFit& f = FULLFIT;
    f.CONSE = IMMODEL.CONSE;
    f.IAAPTR = IAAPTR;
    f.NRES = SERIESRUN.NRES;
    const int32_t nob = std::clamp(DATSET.NOB, 0, MAXNOB);
    for (int32_t t = 1; t <= nob; ++t) f.RESID(t) = YW(t);
}

void restore_fit() {
    const FullFit& f = FULLFIT;
    IMMODEL.CONSE = f.CONSE;
    IAAPTR = f.IAAPTR;
    SERIESRUN.NRES = f.NRES;
    const int32_t nob = std::clamp(DATSET.NOB, 0, MAXNOB);
    for (int32_t t = 1; t <= nob; ++t) YW(t) = f.RESID(t);
}

// R-squared and residual variance of the residuals IAAPTR..NOB into FIT.
void fit_statistics(Fit& FIT) {
    const int32_t n = DATSET.NOB - IAAPTR + 1;
    if (n < 1 || IAAPTR < 1) return;
    double var = 0.0, ssr = 0.0, se = 0.0, varr = 0.0, mean = 0.0, sst = 0.0;
    RSQ(n, FIT.NPMOD, var, ssr, se, varr, mean, sst, YW.from(IAAPTR), DATVAL.X.col(DATSET.NSERIE).from(IAAPTR),
        FIT);
}

// The statistics block and the model section of the model whose fit is FIT.
void model_report(Fit& FIT) {
    int32_t nres = DATSET.NOB - IAAPTR + 1, first = IAAPTR;
    if (TSAYRES.GLSFLAG != 1) FIT = FITSTAT(FIT, DATSET.NOB, YW.view(), DATVAL.X.col(DATSET.NSERIE), false);
    store_fit_aic(DATSET.NOB, YW.view(), FIT);
    PRTEH(1, 0, DATSET.NSERIE, nres, DATSET.NOB, FIT.NPMOD, YW.view(), DATVAL.X.col(DATSET.NSERIE), first,
          prteh_kind::STAGE, FIT);
    print_model_section(prm_kode::ESTIMATED, DATSET.NSERIE, IMMODEL, SITE_REDUCED, FIT.NPMOD);
}

// The reduced model's estimation with the run's settings (which it leaves as they were); FIT
// is the reduced model's fit.
void estimate_reduced(Fit& FIT) {
    RunctlRecord& r = RUNCTL;
    const int32_t nob = DATSET.NOB;
    NPAZ(FIT.NPMOD, SITE_REDUCED);
    int32_t n = 0, np = 0;
    if (FIT.NPMOD == 0) {
        // Nothing left to estimate: the residuals of the model as it stands.
        EFFIT(2, FVec<double>(&RWORK(RW_BETA), MAXTNP), FVec<double>(&RWORK(RW_SE), MAXTNP), DATSET.NSERIE,
              YW.view(), n, np);
        if (IER == 0) IAAPTR = nob - n + 1;
        return;
    }
    if (!rwork_reserve(static_cast<int64_t>(RW_PERTURB) - 1 + static_cast<int64_t>(nob) * FIT.NPMOD)) {
        IER = ERR_MAXTNP;
        return;
    }
    int32_t iest = r.IEST, maxit = r.MAXIT, nlamb = r.NLAMB, itfid = r.ITFID;
    double tol1 = r.PCTSS, tol2 = r.PCTPAR;
    auto area = [](int32_t first, long len) { return FVec<double>(&RWORK(first), len); };
    const long np2 = static_cast<long>(FIT.NPMOD) * FIT.NPMOD;
    BJEST(iest, 1, tol1, tol2, maxit, nlamb, r.ALAMB.view(), n, np,
          {.B = area(RW_BETA, MAXTNP), .S = area(RW_SE, MAXTNP), .C = area(RW_COV, np2), .A = area(RW_CORR, np2),
           .D = area(RW_SCALE, MAXTNP), .G = area(RW_GRAD, MAXTNP), .H = area(RW_STEP, MAXTNP),
           .Z = area(RW_PERTURB, static_cast<long>(nob) * FIT.NPMOD)},
          area(RW_BEST, MAXTNP), TSAYRES.GLSFLAG, itfid, FIT);
}

// The reduced model's residuals as a one-series data file "<name>.EEE".
void store_residuals() {
    const DatsetRecord& d = DATSET;
    const std::string name = output_file_name("EEE");
    FChar<60> line;
    line = " STORING RESIDUALS IN ";
    line.sub(23, 60) = name;
    report_line(line.trim());
    int32_t iu = 0;
    if (!open_plain_if_possible(iu, name)) return;  // the open's diagnosis is in the run log
    for (int32_t v : {0, 0, 0, 1, d.IPERD, d.IYEAR0, d.IPER0, d.NOB}) uwrite(iu, "(I4)", {v});
    for (int i = 0; i < 4; ++i) uwrite(iu, "(A)", {""});
    uwrite(iu, "(200A)", {"MINUSERRROS"});
    for (int32_t t = 1; t <= d.NOB; ++t) uwrite_list(iu, {YW(t)});
    FILECLOSE(iu, 0);
}

// The residual autocorrelations of the reduced model; the ".ACF" file keeps the full model's.
void residual_correlations(int32_t NPMOD) {
    const DatsetRecord& d = DATSET;
    const std::string acf = output_file_name("ACF");
    const bool kept = whole_name_exists(acf);
    if (kept) {
        COPYTXT(acf, static_cast<int32_t>(acf.size()), "TEST.999", 8);
        delete_whole_name(acf);
    }
    failure_handled(Boundary::Optional);
    report_line(" EXAMINE ACF OF THE ERRORS FOR REDUCED MODEL");
    const int32_t n = d.NOB - IAAPTR + 1;
    const int32_t nlag = std::clamp(std::min(2 * d.IPERD, n - 1), 0, DC_MAXLAG);
    const int32_t year = d.IYEAR0, period = d.IPER0;
    if (n >= 2 && IAAPTR >= 1 && nlag >= 1) {
        static FArray<double, DC_MAXLAG + 1> r, se, pacf;
        static FArray<double, DC_MAXLAG + 6> acov;
        static FArray<double, 2 * DC_MAXLAG> work;
        double mean = 0.0, ss = 0.0, var = 0.0;
        IDUS(YW.from(IAAPTR), n, nlag, 1, mean, ss, var, r.view(), se.view(), pacf.view(), acov.view(),
             work.view());
        failure_handled(Boundary::Optional);
        PRTUSS(1, r.view(), se.view(), pacf.view(), nlag, n, NPMOD);
        int32_t itrc = 1;
        correlation_switches();
        PRTP(itrc, prtp_kind::AUTOCORRELATIONS, 0, CRITVALS.CRITT, nlag, r.view(), se.view(), pacf.view());
        failure_handled(Boundary::Optional);
        if (RUNCTL.DOITAFLAG != 1 && RUNCTL.IDEFRUN != 1) {
            double hmean = 0.0;
            HIST(2, YW.from(IAAPTR), n, RPTPAGE.IREPU, 1, hmean);
            failure_handled(Boundary::Optional);
        }
    }
    DATSET.IYEAR0 = year;
    DATSET.IPER0 = period;
    delete_whole_name(acf);
    if (kept) {
        COPYTXT("TEST.999", 8, acf, static_cast<int32_t>(acf.size()));
        FILEDEL("TEST.999");
    }
    failure_handled(Boundary::Optional);
}

// The three MSE lines: the label, then the value free-format from column 25.
void mse_line(std::string_view label, double value) {
    std::string line(label);
    line.resize(24, ' ');
    line += list_text({value});
    report_line(line);
}

void comparison(int32_t KIND, double full, double reduced) {
    if (TSAYRES.GLSFLAG == 1) {
        blank();
        report_line("GENERALIZED LEAST SQUARES (TSAY TEST) INVOKED");
        report_line("COMPARISON OF R SQUARED NOT VALID HERE ");
        return;
    }
    blank();
    mse_line(" FULL MODEL MSE       =", full);
    mse_line(" REDUCED MODEL MSE    =", reduced);
    mse_line(" DIFFERENCE IN MSE    =", reduced - full);
    const double units = output_units_ratio();  // the bound is that of data near 100
    const double e = std::fabs(full) <= 1e-6 * units * units ? NO_EFFECT : (reduced - full) / full;
    FChar<80> line;
    line = "MSE EFFECT  :             %             IN MSE                       ";
    write_internal(line.sub(14, 23), "(F10.3)", {100.0 * e});
    if (e < 0.0) line.sub(28, 37) = "REDUCTION";
    if (e > 0.0) line.sub(28, 37) = " INCREASE";
    line.sub(39, 80) = KIND == 1 ? "NO INTERVENTIONS" : KIND == 2 ? "NO MEMORY (ARMA)"
                                                                  : "NO INTERVENTIONS & NO MEMORY (ARMA)";
    if (MODE == 0) uwrite(0, "(200A)", {" " + std::string(line.sub(1, 79).str())});
    blank();
    report_line(" " + std::string(line.sub(1, 78).str()));
    blank();
    blank();
}

}  // namespace

void MINUS(int32_t KIND) {
    Trace t("MINUS");
    DatsetRecord& d = DATSET;
    if (KIND < 1 || KIND > 3) {
        // "MINUS.KVP" names no reduction this comparison knows.
        log_line(" MINUS: THE KIND OF REDUCTION IS NOT 1, 2 OR 3; NO COMPARISON");
        return;
    }
    const bool without_interventions = KIND == 1 || KIND == 3;
    const bool without_arima = KIND == 2 || KIND == 3;

    // The full model.
    EQ2(1, TAG_FULL);
    blank();
    report_line("*** SHOWING FULL MODEL");
    blank();
    Fit full = RSQOUT.value();
    model_report(full);
    RSQOUT.store(full);
    log_line(" AFTER PRTEH");
    log_line(" AFTER MON021");
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(A,2I6)", {" IN DROP", d.NOB, d.NOB - IAAPTR + 1});
    NPAZ(SITE_FULL);
    full = RSQOUT.value();
    fit_statistics(full);
    RSQOUT.store(full);
    const double mse_full = RSQOUT.VARRES;
    save_fit();

    // The reduction.
    bool interventions = false;
    for (int32_t i = 1; i < d.NSERIE; ++i)
        if (intervention_name(d.SERNAM(i).str())) interventions = true;
    const bool data_changed = without_interventions && interventions;
    if (data_changed) {
        save_data_set();
        for (int32_t i = d.NSERIE - 1; i >= 1; --i)
            if (intervention_name(d.SERNAM(i).str())) DEL(i, d.SERNAM.view(), SITE_DELETE);
    }
    const auto restore = [&] {
        const int32_t err = IER;
        failure_handled(Boundary::Cleanup);
        if (data_changed) restore_data_set();
        EQ2(2, TAG_FULL);
        restore_fit();
        NPAZ(SITE_FULL);
        IER = err;
    };
    if (IER) return restore();
    const int32_t nso = d.NSERIE;
    const bool output_factors = IMMODEL.IM_NF(1, nso) + IMMODEL.IM_NF(2, nso) > 0;
    if (without_arima) {
        const int32_t ns = d.NSERIE;
        IMMODEL.IM_NF(1, ns) = 0;
        IMMODEL.IM_NF(2, ns) = 0;
        for (int32_t f = 1; f <= MAXFAC; ++f) IMMODEL.IM_NPF(f, ns) = 0;
    }

    blank();
    report_line("*** SHOWING REDUCED MODEL");
    blank();
    if (without_interventions) report_line("***ESTIMATION WITHOUT EMPIRICALLY IDENTIFIED INTERVENTION VARIABLES***");
    if (without_arima) report_line("***ESTIMATION WITHOUT ARIMA STRUCTURE***");
    blank();

    // Nothing taken away: the reduced model is the full one, which a re-estimation from its
    // own optimum could only move by rounding.
    const bool reduced = data_changed || (without_arima && output_factors);
    // The reduced model keeps its own fit: RSQOUT keeps the full model's throughout.
    Fit cut = RSQOUT.value();
    failure_handled(Boundary::Start);
    if (reduced) {
        estimate_reduced(cut);
        NPAZ(cut.NPMOD, SITE_REDUCED);
        // A failed re-estimation has no reduced model to compare; the full model goes back.
        if (IER) return restore();
        fit_statistics(cut);
    }

    model_report(cut);
    failure_handled(Boundary::Optional);
    const double mse_reduced = cut.VARRES;
    blank();
    report_line(" PLOT OF REDUCED MODEL RESIDUALS ");
    double ymin = 0.0, ymax = 0.0;
    int32_t unit = RPTPAGE.IREPU, status = 0;
    PLTLINA({.KPLOT = PLOT_PLAIN, .Y = FVec<const double>(YW.data(), d.NOB), .LDY = MAXROW, .NPTS = d.NOB,
             .YMIN = ymin, .YMAX = ymax, .NAMES = FVec<const FChar<22>>(&d.SERNAM(d.NSERIE), 1), .IUNIT = unit,
             .LBUF = LINBUF, .ISTAT = status});
    blank();
    store_residuals();
    residual_correlations(cut.NPMOD);
    comparison(KIND, mse_full, mse_reduced);

    blank();
    report_line("***RESTORING COMPLETE MODEL***");
    if (stop_file_present()) IER = ERR_STOP;
    restore();
    if (IER == ERR_STOP) DELSCR();
}

}  // namespace qbx
