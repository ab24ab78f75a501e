#include "report/summary_page.h"

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "estimation/estimation_stage.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/power_transform.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "input/export_files.h"
#include "input/save_areas.h"
#include "input/series_deletion.h"
#include "model/expansion.h"
#include "model/save_areas.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/hostargs.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "report/html_text.h"
#include "report/model_section.h"
#include "report/model_statistics.h"
#include "report/page.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SW_NOHOLWEK = 38;
constexpr int32_t SW_ROBUST = 75;
constexpr int32_t SW_MODELNOP = 93;
constexpr int32_t SW_ROLLING = 128;

constexpr int32_t STEP_SUMMARY = 91;  // the step marker of the page's re-estimate
constexpr int32_t STEP_ROBUST = 92;   // and of the intervention-free estimate
constexpr int32_t SITE_SUMMARY = 471; // the model printer's site on the page
constexpr int32_t SAVE_SITE = 47;     // the call site the save areas trace
constexpr int32_t ERR_STOP = 21;

constexpr int32_t MAX_COPIED = 10000;   // records copied from a histogram or equation file
constexpr double MIN_VARIANCE = 1e-5;   // residual variance below which no statistics show

void put(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void empty_lines() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

// What the final model's results hold, which an estimate for a report must not change.
struct FinalModelState {
    double R = 0.0, VARRES = 0.0, ASOS = 0.0, AICVAL = 0.0, CONSE = 0.0, CONSCALE = 0.0;
    int32_t IDFRES = 0, IEHSET = 0, NRES = 0, NPMOD = 0, ESTPASS = 0, ESTCALL = 0, NLAMB = 0;
    int32_t GLSFLAG = 0, IEST = 0, MLOST = 0, IAAPTR = 0;
    std::vector<double> residuals;  // YW(1..NOB)

    void save() {
        R = RSQOUT.R;
        VARRES = RSQOUT.VARRES;
        ASOS = RSQOUT.ASOS;
        AICVAL = LEADSET.AICVAL;
        CONSE = IMMODEL.CONSE;
        CONSCALE = qbx::CONSCALE;
        IDFRES = qbx::IDFRES;
        IEHSET = qbx::IEHSET;
        NRES = SERIESRUN.NRES;
        NPMOD = qbx::NPMOD;
        ESTPASS = SERIESRUN.ESTPASS;
        ESTCALL = SERIESRUN.ESTCALL;
        NLAMB = RUNCTL.NLAMB;
        GLSFLAG = TSAYRES.GLSFLAG;
        IEST = RUNCTL.IEST;
        MLOST = MSEXOUT.MLOST;
        IAAPTR = qbx::IAAPTR;
        const int32_t n = std::min(DATSET.NOB, MAXROW);
        residuals.assign(&YW(1), &YW(1) + std::max(n, 0));
        EQ2(1, SAVE_SITE);
    }
    void restore() const {
        EQ2(2, SAVE_SITE);
        RSQOUT.R = R;
        RSQOUT.VARRES = VARRES;
        RSQOUT.ASOS = ASOS;
        LEADSET.AICVAL = AICVAL;
        IMMODEL.CONSE = CONSE;
        qbx::CONSCALE = CONSCALE;
        qbx::IDFRES = IDFRES;
        qbx::IEHSET = IEHSET;
        SERIESRUN.NRES = NRES;
        qbx::NPMOD = NPMOD;
        SERIESRUN.ESTPASS = ESTPASS;
        SERIESRUN.ESTCALL = ESTCALL;
        RUNCTL.NLAMB = NLAMB;
        TSAYRES.GLSFLAG = GLSFLAG;
        RUNCTL.IEST = IEST;
        MSEXOUT.MLOST = MLOST;
        qbx::IAAPTR = IAAPTR;
        for (std::size_t i = 0; i < residuals.size(); ++i) YW(static_cast<int32_t>(i) + 1) = residuals[i];
    }
};

// Opens NAME on a free unit and points the report unit at it; false (IER as the open set it)
// when it cannot be opened.
bool open_page(std::string_view name, int32_t& iu) {
    if (!open_pooled(iu, name)) return false;
    RPTPAGE.IREPU = iu;
    RPTPAGE.RPTFILE = name;
    return true;
}

// Copies the records of NAME (up to MAX_COPIED of WIDTH characters) into the page, escaped:
// the equation holds series names, which come from outside.
void copy_file(std::string_view name, int32_t width) {
    int32_t iu = 0;
    if (!open_pooled(iu, name)) {
        failure_handled(Boundary::Optional);  // a file that cannot be read is not copied
        return;
    }
    for (int32_t i = 1; i <= MAX_COPIED; ++i) {
        std::string record;
        if (io_read_record(iu, record) != 0) break;
        if (static_cast<int32_t>(record.size()) > width) record.resize(static_cast<std::size_t>(width));
        put(html_escape(record));
    }
    FILECLOSE(iu, 0);
}

// A histogram file under its title, when it exists.
void copy_histogram(std::string_view name, std::string_view title) {
    if (!file_exists(name)) return;
    empty_lines();
    put(title);
    empty_lines();
    copy_file(name, 80);
}

// The break line: the break's observation counted from the data as the host gave them, and
// the start of the data set, which after a break is the break's date.
void break_line() {
    const DatsetRecord& d = DATSET;
    FChar<79> line;
    line = " A SIGNIFICANT BREAKPOINT IN PARAMETERS WAS FOUND AT TIME POINT:    :";
    write_internal(line.sub(65, 68), "(I4)", {CHOWRES.IBREAK + NDROPD});
    write_internal(line.sub(70, 73), "(I4)", {d.IYEAR0});
    if (d.IPERD != 1) {
        line(75) = '/';
        write_internal(line.sub(76, 77), "(I2)", {d.IPER0});
    }
    empty_lines();
    put(line.str());
}

// The page's model statistics, model section and histograms, from the re-estimated model.
void statistics_sections() {
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE, nob = d.NOB;
    double mean = 0.0, ss = 0.0, var = 0.0;
    SUMSQ(FVec<const double>(&YW(1), nob), 1, nob, nob - 1, mean, ss, var);
    if (IER) return;
    if (var <= MIN_VARIANCE) return;
    RunctlRecord& r = RUNCTL;
    r.IPREST = 1;
    empty_lines();
    empty_lines();
    int32_t nres = SERIESRUN.NRES;
    int32_t first = nob - nres + 1;
    if (first >= 1) {
        PRTEH(0, 0, ns, nres, nob, NPMOD, YW.view(), DATVAL.X.col(ns), first, 3);
        if (IER) return;
    }
    r.IPRES2 = 1;
    r.IPRES3 = 1;
    PRM(0, ns, IMMODEL, SITE_SUMMARY);
    if (IER) return;
    copy_histogram("BEGHIST.TXT", "        ORIGINAL SERIES      ");
    copy_histogram("ENDHIST.TXT", "        RESIDUAL SERIES      ");
}

void summary_page(int32_t KODE) {
    int32_t iu = 0;
    if (!open_page("STAT.HTM", iu)) return;
    HEAD(1);
    if (IER == 0) {
        put(" EXECUTIVE MODEL SUMMARY ");
        if (CHOWRES.IBREAK >= 2) break_line();
        empty_lines();
        const bool weights = TSAYRES.NVCHG != 0;
        if (KODE == 3)
            put(" A POWER TRANSFORMATION WAS FOUND APPROPRIATE");
        else if (KODE > 1 && weights)
            put(" TSAY VARIANCE WEIGHTS WERE FOUND APPROPRIATE");

        // The re-estimate, under the variance weights when the test found a change.
        FinalModelState kept;
        kept.save();
        if (weights) {
            const int32_t nob = DATSET.NOB;
            for (int32_t t = nob - SERIESRUN.NRES + 1; t <= nob; ++t)
                if (t >= 1) YW(t) *= TSAYRES.WEIGHT(t);
        }
        RunctlRecord& r = RUNCTL;
        r.IPRES2 = 0;
        r.IPRES3 = 0;
        r.NLAMB = 0;  // the final model's power stays: no search
        SERIESRUN.ESTCALL = STEP_SUMMARY;
        forget_pass_signature();
        int32_t iout = 0;
        BJES(TSAYRES.GLSFLAG, SERIESRUN.NRES, NPMOD, STEP_SUMMARY, iout);
        if (IER == 0) statistics_sections();
        kept.restore();
    }
    // The equation is the final model's, written before the page.
    if (IER == 0 && file_exists("EQUATION.TXT")) {
        copy_file("EQUATION.TXT", 100);
        empty_lines();
    }
    put("</body>  ");
    put("</html>  ");
    FILECLOSE(iu, 0);
}

// The model estimated without its intervention inputs, on "ROBUST.TXT"; everything put back
// afterwards unless the stop file forbids the estimate.
void robust_page() {
    int32_t iu = 0;
    if (!open_page("ROBUST.TXT", iu)) return;
    HEAD(1);
    if (IER) {
        FILECLOSE(iu, 0);
        return;
    }
    FinalModelState kept;
    kept.save();
    DA2(1, SAVE_SITE);
    SAFE(1, SAVE_SITE);
    for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) {
        const std::string_view kind = DATSET.SERNAM(k).sub(2, 3).str();
        if (kind != "~L" && kind != "~P" && kind != "~S" && kind != "~T") continue;
        ITRIGGER(SW_NOHOLWEK) = 0;
        DEL(k, DATSET.SERNAM.view(), SITE_SUMMARY);
    }
    RunctlRecord& r = RUNCTL;
    TSAYRES.GLSFLAG = 0;
    SERIESRUN.ESTCALL = STEP_ROBUST;
    r.IEST = 1;
    r.IPREST = r.IPRES2 = r.IPRES3 = 1;
    r.NLAMB = 0;
    forget_pass_signature();
    int32_t iout = 0;
    if (IER == 0) BJES(0, SERIESRUN.NRES, NPMOD, STEP_ROBUST, iout);
    if (stop_file_present()) {
        IER = ERR_STOP;
    } else {
        if (IDEBUG == 1) {
            put("***FINISHED ESTIMATION WITHOUT PULSES");
            uwrite_list(RPTPAGE.IREPU, {RSQOUT.R});
        }
        SAFE(2, SAVE_SITE);
        DA2(2, SAVE_SITE);
        kept.restore();
    }
    FILECLOSE(iu, 0);
}

// Removes every pulse input for good and writes the data set out again.
void strip_pulses() {
    for (int32_t k = DATSET.NSERIE - 1; k >= 1; --k) {
        if (DATSET.SERNAM(k).sub(2, 3).str() != "~P") continue;
        DEL(k, DATSET.SERNAM.view(), SITE_SUMMARY);
    }
    MAS(10, HOSTARGS, 1);
}

}  // namespace

void PRESTAT(int32_t KODE) {
    // Nothing to summarise after a failure (a user stop among them).
    if (IER != 0 || ITRIGGER(SW_ROLLING) == 1) return;
    Trace t("PRESTAT");
    const int32_t report_unit = RPTPAGE.IREPU;
    if (RSQOUT.R >= static_cast<double>(0.9999f)) {
        put(" PRESTAT.HTM IS NOT AVAILABLE FOR MODELS THAT HAVE AN R-SQUARED > .9999 ");
        empty_lines();
        return;
    }
    // The page's header starts the section count of a page; the report's own count goes on.
    const int32_t sections = RPTPAGE.NSECT;
    const FChar<12> report_file = RPTPAGE.RPTFILE;
    const auto back_to_report = [&] {
        RPTPAGE.IREPU = report_unit;
        RPTPAGE.RPTFILE = report_file;
        RPTPAGE.NSECT = sections;
    };
    if (MODE <= 5 && RUNCTL.INTERM == 0) summary_page(KODE);
    back_to_report();

    // The output's data column back on its own scale when it carries a power (whether or not
    // a page was written).
    const int32_t ns = DATSET.NSERIE;
    double& lambda = IMMODEL.IM_PWR(ns, 1);
    if (std::fabs(lambda - 1.0) >= 1e-4) {
        int32_t dir = 2;
        PWRTRN(DATVAL.X.col(ns), DATSET.NOB, lambda, IMMODEL.IM_PWR(ns, 2), dir);
    }
    if (IER) return;

    if (ITRIGGER(SW_ROBUST) == 1) {
        robust_page();
        back_to_report();
    } else if (ITRIGGER(SW_MODELNOP) == 1) {
        strip_pulses();
    }
}

}  // namespace qbx
