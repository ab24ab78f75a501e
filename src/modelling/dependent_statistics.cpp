// The statistics of the output series before identification (kind 1 of the second half of
// the stage): the lag count of the per-series statistics, the autocorrelations and partial
// autocorrelations of the output series in its ".AC1" and ".AC2" files, the autocorrelation
// report, the histogram, the global-estimation banner, the plot of the series, the residuals
// of a constant-only model and the closing notes.
#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/correlations.h"
#include "foundation/files.h"
#include "foundation/notes.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "model/model.h"
#include "modelling/second_half.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/series_run.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "report/correlation_report.h"
#include "report/histogram.h"
#include "report/html_text.h"
#include "report/line_plot.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t UNIT_AC1 = 95;
constexpr int32_t UNIT_AC2 = 96;
constexpr int32_t SITE_REPORT = 7;     // the autocorrelation report's call site
constexpr int32_t SITE_DA_SAVE = 71;   // the data set saved around the plot ...
constexpr int32_t SITE_DA_BACK = 72;   // ... and restored after it
constexpr double AC_BAND = 1.96;       // the band written into the files' headers

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void blank_line() { uwrite(RPTPAGE.IREPU, "(A)", {""}); }

// The two .AC files: block 1 the autocorrelations with their standard errors, block 2 the
// partial autocorrelations with 1/sqrt(NOB); lags 1..n2 in ".AC2", 1..n1 in ".AC1".
void write_ac_files(int32_t n1, int32_t n2, FVec<const double> r, FVec<const double> se, FVec<const double> p) {
    const std::string ac1 = output_file_name("AC1"), ac2 = output_file_name("AC2");
    KVPOPEN(UNIT_AC1, ac1);
    const int32_t held = io_unit_of(ac2);
    if (held != 0) KVPCLOSE(held, 0);
    KVPOPEN(UNIT_AC2, ac2);
    const double band = 1.0 / std::sqrt(static_cast<double>(DATSET.NOB));
    for (int32_t block = 1; block <= 2; ++block) {
        uwrite(UNIT_AC2, "(2I12,F10.3)", {n2, 0, AC_BAND});
        uwrite(UNIT_AC1, "(2I12,F10.3)", {n1, 0, AC_BAND});
        for (int32_t k = 1; k <= n2; ++k) {
            const double a = block == 1 ? r(k) : p(k);
            const double b = block == 1 ? se(k) : band;
            uwrite_list(UNIT_AC2, {k, a, b});
            if (k <= n1) uwrite_list(UNIT_AC1, {k, a, b});
        }
    }
    // The files stay for the host in the interactive run modes only.
    const int32_t remove = MODE == 0 || MODE == 2 || MODE == 3 ? 0 : 1;
    KVPCLOSE(UNIT_AC1, remove);
    KVPCLOSE(UNIT_AC2, remove);
}

// " QUORBEX IS PERFORMING A GLOBAL ESTIMATION ..." with the group count in columns 69-70.
void global_estimation_banner(int32_t groups) {
    LINBUF = " QUORBEX IS PERFORMING A GLOBAL ESTIMATION OF PARAMETERS ACROSS THE XX GROUPS";
    write_internal(&LINBUF(69), 2, "(I2)", {groups});
    blank_line();
    report_line(LINBUF.sub(1, 80));
    blank_line();
}

void closing_notes() {
    blank_line();
    PRTNOTE(119, 2, 1);
    blank_line();
    PRTNOTE(121, 3, 1);
    blank_line();
    PRTNOTE(127, 1, 1);
    blank_line();
    PRTNOTE(124, 3, 1);
    blank_line();
}

}  // namespace

DependentLags dependent_series_lags(int32_t NOB, int32_t NSERIE, int32_t IPERD, int32_t NF, bool two_season) {
    const int32_t k = std::min(NOB - NSERIE - 1, NOB - 2);
    int32_t m = 2 * IPERD;
    if (m < 12) m = 12;
    if (m >= 400) m = 400;
    m = std::min(m, k);
    if (IPERD == 7 || IPERD == 5) m = 4 * IPERD;
    m = std::min(m, static_cast<int32_t>(0.5f * static_cast<float>(NOB)));  // INT(0.5 * NOB) in single precision
    m += 1;
    if (m < 0) m = 2;
    int32_t l = m;
    if (IPERD == 7) {
        if (!two_season) l = 28;
        if (NF < NOB && NF <= 31) l = std::max(l, NF);
    }
    return DependentLags{m, l < 1 ? 1 : l};
}

void dependent_series_statistics() {
    DatsetRecord& d = DATSET;
    RunctlRecord& run = RUNCTL;
    const int32_t ns = d.NSERIE, nob = d.NOB;
    // No output series: nothing to describe (a state no stage leaves).
    if (ns < 1 || ns > MAXSER || nob < 0 || nob > MAXNOB) return;
    RSQOUT.store_parameters(0);
    SERIESRUN.NRES = nob;

    const DependentLags lags = dependent_series_lags(nob, ns, d.IPERD, d.NF, ITRIGGER(SW_2SEASON) == 1);
    const int32_t L = lags.L;
    NLAGS = L;

    // The statistics at the start of the work area: r(1..L), their standard errors (one more
    // place), the partial autocorrelations, the autocovariances (one more place) and the work
    // of the recursion. Lags the series is too short for read 0, not an earlier stage's values.
    const int32_t at_r = 1, at_se = at_r + L, at_p = at_se + L + 1, at_acov = at_p + L, at_work = at_acov + L + 1;
    const int32_t used = at_work + 2 * L - 1;
    if (!rwork_reserve(used)) return;
    for (int32_t i = 1; i <= used; ++i) RWORK(i) = 0.0;
    const auto block = [](int32_t at, int32_t n) { return FVec<double>(&RWORK(at), n); };
    const FVec<const double> y(&DATVAL.X(1, ns), nob > 0 ? nob : 0);
    double mean = 0.0, ss = 0.0, var = 0.0;
    IDUS(y, nob, L, 1, mean, ss, var, block(at_r, L), block(at_se, L + 1), block(at_p, L), block(at_acov, L + 1),
         block(at_work, 2 * L));
    const FVec<const double> r(&RWORK(at_r), L), se(&RWORK(at_se), L), p(&RWORK(at_p), L);

    // ".AC2" holds the lags 1..L-1, ".AC1" those of the lag count before the daily override,
    // 1..M-2 (never more than were computed; no negative count in a header).
    if (ITRIGGER(SW_POOL) != 1) {
        const int32_t n2 = std::max(0, L - 1), n1 = std::clamp(lags.M - 2, 0, n2);
        write_ac_files(n1, n2, r, se, p);
    }

    // The series name comes from outside: escaped on an HTML page.
    std::string name(d.SERNAM(ns).sub(1, 22));
    if (report_is_html(RPTPAGE.IREPU)) name = html_escape(name);
    report_line(" AUTOCORRELATION OF DEPENDENT SERIES." + name);
    blank_line();

    run.IPRTA = 1;
    run.IPRTB = 1;
    NLAGS = lags.M;
    // The report shows the lags of the count before the daily override, but never more than
    // the statistics hold.
    int32_t itrc = SITE_REPORT;
    const int32_t shown = std::min(lags.M, L);
    PRTP(itrc, prtp_kind::AUTOCORRELATIONS, 1, CRITVALS.CRITT, shown, r, se, p);

    if (run.DOITAFLAG == 0 && run.IDEFRUN == 0) {
        const int32_t year = d.IYEAR0, period = d.IPER0;
        HIST(1, y, nob, RPTPAGE.IREPU, 1, mean);
        d.IYEAR0 = year;
        d.IPER0 = period;
    }

    const int32_t groups = run.IEST2 == 0 ? 1 : run.IEST2;
    if (groups > 1) global_estimation_banner(groups);

    // The residuals of a model with a constant only; the plot of the series on its own.
    DA2(1, SITE_DA_SAVE);
    for (int32_t t = 1; t <= nob; ++t) YW(t) = DATVAL.X(t, ns) - mean;
    d.NSERIE = 1;
    double ymin = 0.0, ymax = 0.0;
    int32_t unit = RPTPAGE.IREPU, status = 0;
    PLTLINA({.KPLOT = PLOT_OUTPUT_SERIES, .Y = y, .LDY = MAXROW, .NPTS = nob, .YMIN = ymin, .YMAX = ymax,
             .NAMES = FVec<const FChar<22>>(&d.SERNAM(ns), 1), .IUNIT = unit, .LBUF = LINBUF, .ISTAT = status});
    DA2(2, SITE_DA_BACK);

    closing_notes();
}

}  // namespace qbx
