#include "report/summary_page.h"

#include <string>
#include <string_view>

#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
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
#include "report/model_statistics.h"
#include "report/page.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t MAX_COPIED = 10000;   // records copied from a histogram or equation file
// The width of a histogram record: the class row's bounds, cumulative fraction and count (42
// columns) and its bar of up to 46 characters; a record cut at 80 columns would cut the
// longest bars.
constexpr int32_t HISTOGRAM_WIDTH = 88;
constexpr double MIN_VARIANCE = 1e-5;   // residual variance below which no statistics show

void put(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void empty_lines() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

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
    copy_file(name, HISTOGRAM_WIDTH);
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

}  // namespace

bool summary_statistics(const Fit& FIT) {
    const DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE, nob = d.NOB;
    double mean = 0.0, ss = 0.0, var = 0.0;
    SUMSQ(FVec<const double>(&YW(1), nob), 1, nob, nob - 1, mean, ss, var);
    if (IER) return false;
    const double units = output_units_ratio();  // MIN_VARIANCE is that of data near 100
    if (var <= MIN_VARIANCE * units * units) return false;
    RunctlRecord& r = RUNCTL;
    r.IPREST = 1;
    empty_lines();
    empty_lines();
    int32_t nres = SERIESRUN.NRES;
    int32_t first = nob - nres + 1;
    if (first >= 1) {
        PRTEH(0, 0, ns, nres, nob, FIT.NPMOD, YW.view(), DATVAL.X.col(ns), first, prteh_kind::STAGE, FIT);
        if (IER) return false;
    }
    r.IPRES2 = 1;
    r.IPRES3 = 1;
    return true;
}

void summary_histograms() {
    copy_histogram("BEGHIST.TXT", "        ORIGINAL SERIES      ");
    copy_histogram("ENDHIST.TXT", "        RESIDUAL SERIES      ");
}


bool begin_summary_page(int32_t KODE, int32_t& IU) {
    if (!open_page("STAT.HTM", IU)) return false;
    HEAD(head_page::SUMMARY);
    if (IER) return true;
    put(" EXECUTIVE MODEL SUMMARY ");
    if (CHOWRES.IBREAK >= 2) break_line();
    empty_lines();
    if (KODE == 3)
        put(" A POWER TRANSFORMATION WAS FOUND APPROPRIATE");
    else if (KODE > 1 && TSAYRES.NVCHG != 0)
        put(" TSAY VARIANCE WEIGHTS WERE FOUND APPROPRIATE");
    return true;
}

void end_summary_page(int32_t IU) {
    // The equation is the final model's, written before the page.
    if (IER == 0 && file_exists("EQUATION.TXT")) {
        copy_file("EQUATION.TXT", 100);
        empty_lines();
    }
    const int32_t open_blocks = open_pre_blocks();
    for (int32_t i = 0; i < open_blocks; ++i) put("</pre>");
    put("</body>  ");
    put("</html>  ");
    FILECLOSE(IU, 0);
}

void summary_not_available() {
    put(" PRESTAT.HTM IS NOT AVAILABLE FOR MODELS THAT HAVE AN R-SQUARED > .9999 ");
    empty_lines();
}

bool begin_robust_page(int32_t& IU) {
    if (!open_page("ROBUST.TXT", IU)) return false;
    HEAD(head_page::SUMMARY);
    if (IER) {
        FILECLOSE(IU, 0);
        return false;
    }
    return true;
}

void robust_estimate_line(const Fit& FIT) {
    if (IDEBUG != 1) return;
    put("***FINISHED ESTIMATION WITHOUT PULSES");
    uwrite_list(RPTPAGE.IREPU, {FIT.R});
}

}  // namespace qbx
