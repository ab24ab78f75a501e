// The seasonal-period search: one whole modelling run of the output series per trial period,
// scored by the residual variance of its model. Every trial starts from the data set and the
// settings saved before the first one, so no trial inherits another's model or switches.
#include "search/seasonal_period_search.h"

#include <cmath>
#include <string>

#include "foundation/error_codes.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/fit_statistics.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/datafile.h"
#include "input/export_files.h"
#include "input/save_areas.h"
#include "input/series_deletion.h"
#include "model/model.h"
#include "modelling/stage_driver.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/forecast_record.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE = 46;            // call site of the save areas and data-file steps
constexpr int32_t KIND_TRIAL = 5;       // the stage driver's call kind of a seasonality trial
constexpr int32_t TRIAL_FORECASTS = 5;
// The score of a trial without a usable model, as the report shows it. The bound a first
// trial's residual variance must pass is this score for output data near 100, carried to the
// output's units squared, so that a trial of a series in large units is not taken for one
// without a model.
constexpr double NO_FIT = 1e32;

// The search's report "FINDSEAS.HTM" on the report unit for as long as the search runs; the
// report unit the caller had is its own again afterwards.
class SearchReport {
public:
    SearchReport() : saved_unit_(RPTPAGE.IREPU), saved_file_(RPTPAGE.RPTFILE) {
        unit_ = REPORT_UNIT;
        if (io_connected(unit_)) FIOGTU(unit_);  // unit 14 holds another report: a pool unit
        if (unit_ > 0) KVPOPEN(unit_, "FINDSEAS.HTM");
        if (unit_ <= 0 || !io_connected(unit_)) unit_ = 0;
        RPTPAGE.IREPU = unit_;
        RPTPAGE.RPTFILE = "FINDSEAS.HTM";
    }
    ~SearchReport() {
        if (unit_ != 0 && io_connected(unit_)) FILECLOSE(unit_, delete_ ? 1 : 0);
        RPTPAGE.IREPU = saved_unit_;
        RPTPAGE.RPTFILE = saved_file_;
    }
    SearchReport(const SearchReport&) = delete;
    SearchReport& operator=(const SearchReport&) = delete;

    void text(std::string_view s) const {
        if (unit_ != 0) uwrite(unit_, "(200A)", {s});
    }
    void list(OutList items) const {
        if (unit_ != 0) uwrite_list(unit_, items);
    }
    // The report is deleted when the search ends (a constant output, the user's stop).
    void discard(bool yes) { delete_ = yes; }

private:
    int32_t unit_ = 0;
    int32_t saved_unit_;
    FChar<12> saved_file_;
    bool delete_ = false;
};

// The settings of one trial on top of the restored settings: estimation and five forecasts,
// automatic identification, every intervention kind, necessity and both sufficiency tests,
// no variance or constancy test, and no listings beyond the search's own progress records.
void trial_settings(int32_t P) {
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    r.IPULSE = 1;
    r.ISTEP = 1;
    r.ISPULS = 1;
    r.ITREND = 1;
    r.IVARCH = 0;
    r.IVARCH2 = 0;
    r.IPCON = 0;
    r.IDSUF = 1;
    r.IAUX = 0;
    r.ISSUF = 1;
    r.INEC = 1;
    r.ITFID = 1;
    r.IEST = 1;
    r.IFORE = 1;
    r.DOITAFLAG = 0;
    r.IPRTA = 0;
    r.IPREST = 0;
    r.IPRFOR = 0;
    r.IQUIET = IDEBUG == 1 ? 0 : 1;
    if (IDEBUG == 1) r.IAID = 1;
    d.NF = TRIAL_FORECASTS;
    d.IPERD = P;
    RSQOUT.store_statistics(-1.0, RSQOUT.VARRES, RSQOUT.ASOS);
    LEADSET.AICVAL = static_cast<double>(999.999f);
    WFEXT = "123";
    d.ISERNO(0) = d.NSERIE;
    for (int32_t k = 1; k <= d.NSERIE; ++k) d.ISERNO(k) = k;
}

// The residual variance of the trial's model (its sum of squares SSR over NOB - 1), or NO_FIT
// with FAILED set when the trial failed or its residuals cannot be summed; the trial's error is
// cleared.
double trial_score(double& ssr, bool& failed) {
    const DatsetRecord& d = DATSET;
    ssr = NO_FIT;
    failed = true;
    if (IER != 0) {
        failure_handled(Boundary::Candidate);
        return NO_FIT;
    }
    int32_t np = 0;
    NPAZ(np, SITE);
    double var = 0.0, se = 0.0, varr = 0.0, meanr = 0.0, sst = 0.0;
    double sum = 0.0;
    RSQ(d.NOB, np, var, sum, se, varr, meanr, sst, FVec<const double>(&YW(1), d.NOB),
        FVec<const double>(&DATVAL.X(1, d.NSERIE), d.NOB));
    if (IER != 0) {
        failure_handled(Boundary::Candidate);
        return NO_FIT;
    }
    ssr = sum;
    failed = false;
    return varr;
}

}  // namespace

void FINDSEAS(HostVec<int16_t> OBJECTIVES, int32_t FIRST, int32_t LAST) {
    Trace t("FINDSEAS");
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;

    int32_t best_period = d.IPERD;
    const double output_units = output_units_ratio();
    const double no_fit = NO_FIT * output_units * output_units;
    double best = NO_FIT;
    bool found = false;  // a trial has improved on NO_FIT
    r.IDEFRUN = 0;
    r.DOITAFLAG = 0;
    SearchReport report;
    report.list({d.IPERD, r.SEASMAX, d.NOB});
    WFNAME(1) = "FAST.DAT";
    DA2(1, SITE);
    STO2(1, SITE);

    // A constant output has no season to find.
    {
        const int32_t kept = IER;
        double mean = 0.0, ss = 0.0, var = 0.0;
        if (d.NOB > 1)
            SUMSQ(FVec<const double>(&DATVAL.XRAW(static_cast<long>(d.NSERIE - 1) * d.NOB + 1), d.NOB), 1, d.NOB,
                  d.NOB - 1, mean, ss, var);
        IER = kept;
        // The bound is that of data near 100.
        if (d.NOB <= 1 || std::fabs(var) <= 1e-5 * output_units * output_units) {
            d.IPERD = 1;
            report.discard(true);
            return;
        }
    }
    FILEDEL("STARTMOD.123");

    for (int32_t P = FIRST; P <= LAST; ++P) {
        DA2(2, SITE);
        STO2(2, SITE);
        trial_settings(P);
        // The trial models the output series alone.
        for (int32_t k = d.NSERIE - 1; k >= 1; --k) DEL(k, d.SERNAM.view(), SITE);
        d.ITYPE(0) = d.NSERIE - 1;
        report.text(" TRIAL SEASON ");
        report.list({P});
        report.text(" SET IPRHS =0 AT A2 ");
        report.text(" SET IPRHS =0 AT A3 ");

        int32_t forecast = 0;
        if (open_pooled(forecast, "QB50PRO.123")) {
            PROP0(1) = P;
            int32_t scratch = 0, third = 0, work = 0, kind = KIND_TRIAL;
            // The trial writes the forecast file itself; the final run writes it again.
            const ForecastRunScope final_run(true);
            BJMAIN(scratch, forecast, third, work, kind, HOSTARGS.modelp());
            if (io_connected(forecast)) FILECLOSE(forecast, 0);
        }
        if (IER == ERR_STOP || stop_file_present()) {
            IER = ERR_STOP;
            report.discard(IDEBUG != 1);
            return;
        }

        double ssr = 0.0;
        bool failed = true;
        const double score = trial_score(ssr, failed);
        report.text("JUDGEMENT DAY ");
        report.list({P, best, ssr});
        if (failed || score >= (found ? best : no_fit)) {
            report.text(" NO IMPROVEMENT ");
        } else {
            found = true;
            best = score;
            best_period = P;
            report.text(" AN IMPROVEMENT ");
        }
        FChar<51> line;
        line.blank();
        write_internal(line.sub(21, 24), "(I4)", {P});
        write_internal(line.sub(38, 50), "(1G13.6)", {best});
        report.text(line.str());
        FILEDEL("STARTMOD.123");
    }

    DA2(2, SITE);
    STO2(2, SITE);
    FChar<48> closing;
    closing.blank();
    closing.sub(1, 42) = " THE DATA APPEARS TO HAVE A SEASONALITY OF";
    write_internal(closing.sub(44, 47), "(BN,I4)", {best_period});
    report.text(closing.str());
    PROP0(1) = best_period;
    PROP0(2) = 1;
    PROP0(3) = 1;

    // The data file carries the chosen period.
    RDA2(SITE);
    if (IER != 0) return;
    d.IPERD = best_period;
    MAKD(SITE);
    if (IER == 0) RDA2(SITE);
    if (IER != 0) return;
    // The export of the data set, by whose calendar the forecast tables are dated, carries it
    // too.
    if (file_exists("CURRENT.ASC")) MAS(mas_kode::CURRENT, HOSTARGS, mas_site::SEASONAL_PERIOD);
    if (IER != 0) return;

    // The settings are those the search began with: the confidence levels stay the fractions
    // and critical values the run driver made of them, with or without a settings file.
    STO2(2, SITE);
    r.INTERM = 0;
    r.MAXLED = 0;
    OBJECTIVES.put(1, 0);
    IMMODEL.IM_ND(d.NSERIE) = 0;
    IMMODEL.IM_DLAG(1, d.NSERIE) = 0;
    FILEDEL("STARTMOD.123");
    if (IDEBUG == 1 && UNITS.ISNOOP != 0) REWINDU(UNITS.ISNOOP);
}

}  // namespace qbx
