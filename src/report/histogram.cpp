#include "report/histogram.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/html_text.h"
#include "runtime/exact_real.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t FINE_CLASSES = 33;
constexpr int32_t CLASSES = 11;
constexpr int32_t BAR_WIDTH = 46;
// Values spanning no more than this (for values near 100, carried to the values' own scale)
// give no classes.
constexpr double kNoSpread = 1e-6;
// The gap between a class's lower bound and the previous class's upper bound: a single-precision
// 0.001 for classes at least one unit wide, else a thousandth of the class width, so that on
// data of a small scale a lower bound never passes its own upper bound.
constexpr double kBoundGap = 0.0010000000474974513;
double bound_gap(double class_width) { return std::min(kBoundGap, class_width * 1e-3); }
// A variance no larger than this (for values near 100, carried to their scale) shows no
// standard deviation.
constexpr double kNoVariance = 1e-11;

constexpr std::string_view kHeading = flavour::kHistogramHeading;
// The histogram file takes the heading without one trailing blank of the report's.
constexpr std::string_view kFileHeading =
    kHeading.ends_with(' ') ? kHeading.substr(0, kHeading.size() - 1) : kHeading;
constexpr std::string_view kRowFormat = "(E13.4,2X,E13.4,F6.2,F7.0,1X,46A1)";

// The records of one write, formatted once, go to two units in turn. A unit whose write
// fails takes no further record of that write, as a write of its own would stop there; the
// other unit goes on.
class TwoUnits final : public RecordSink {
public:
    TwoUnits(int32_t a, int32_t b) : a_(a), b_(b) {}
    int put(std::string_view record) override {
        if (!a_failed_ && io_write_record(a_, record) != IO_OK) a_failed_ = true;
        if (!b_failed_ && io_write_record(b_, record) != IO_OK) b_failed_ = true;
        return a_failed_ && b_failed_ ? IO_ERR_SYSTEM : IO_OK;
    }

private:
    int32_t a_, b_;
    bool a_failed_ = false, b_failed_ = false;
};

// The same formatted write on the report unit ru and the histogram file's unit fu.
void write_both(int32_t ru, int32_t fu, std::string_view fmt, OutList items) {
    if (!io_connected(ru) || !io_connected(fu)) {
        uwrite(ru, fmt, items);
        uwrite(fu, fmt, items);
        return;
    }
    TwoUnits both(ru, fu);
    write_records(both, fmt, items);
}

// A statistic's line: the label and the value in "(F20.4)" where those columns show the
// histogram's values (table_real_text's test, made on REFERENCE, the largest magnitude among
// them), else in "(E20.10)" in the same columns, so that a series in large units shows its
// statistics rather than asterisks and one in small units rather than 0.0000, while one in
// ordinary units keeps the fixed form for a mean near 0 too.
void statistic_line(int32_t ru, int32_t fu, std::string_view label, double v, double reference) {
    FChar<20> field;
    const std::string text = table_real_text(v, 20, "(F20.4)", reference);
    if (text.find('E') == std::string::npos)
        field = text;
    else
        write_internal(field, "(E20.10)", {v});
    write_both(ru, fu, "(2A)", {label, field});
}

}  // namespace

void HIST(int32_t MODE, FVec<const double> X, int32_t N, int32_t IUNIT, int32_t FLAG, double& XMEAN) {
    if ((MODE == 0 && IUNIT == REPORT_UNIT && FLAG == 1) || ITRIGGER(SW_ROLLING) == 1) return;
    Trace t("HIST");
    const int32_t n = std::min<int32_t>(N, static_cast<int32_t>(X.size()));
    if (n < 1) return;
    // The title, the values' classes and the copy for the median keep their storage from call
    // to call: the simulation calls this for every forecast period.
    static std::string title;
    static std::vector<double> sorted;
    static std::vector<uint8_t> fine_of;
    title.assign(21, ' ');
    std::string_view file;
    switch (MODE) {
        case 1: {
            const int32_t L = std::clamp(DATSET.LCURNM, 0, 22);
            title += "A HISTOGRAM OF THE DEPENDENT : ";
            title += DATSET.CURNAM.str().substr(0, static_cast<std::size_t>(L));
            file = "BEGHIST.TXT";
            break;
        }
        case 2:
            title += "A HISTOGRAM OF THE MODEL RESIDUALS";
            file = "ENDHIST.TXT";
            break;
        case 3:
            title += "A HISTOGRAM OF THE SIMULATED VALUES";
            file = "SIMHIST.TXT";
            break;
        default:
            return;
    }
    const int32_t ru = IUNIT == 1 ? UNITS.LOGU : IUNIT;
    // The file is rewritten from its start: an old histogram never shows through.
    int32_t fu = 0;
    if (!open_keeping_error(fu, file, OpenedAs::Fresh)) return;

    // x - x is 0 for a finite x and not a number for an infinite one or a not-a-number, so
    // the sum of those differences is 0 exactly when every value is finite.
    double xmin = X(1), xmax = X(1), nonfinite = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const double x = X(i);
        nonfinite += x - x;
        xmin = std::min(xmin, x);
        xmax = std::max(xmax, x);
    }
    const bool finite = nonfinite == 0.0 && std::isfinite(xmax - xmin);
    // The values' own scale (series_scale) over 100: the bounds on their spread and variance
    // hold for values near 100, and the same values in other units meet the same tests.
    const double units = finite ? series_scale(X, n) / 100.0 : 1.0;
    if (!finite || std::fabs(xmax - xmin) <= kNoSpread * units) {
        if (!finite) uwrite(UNITS.LOGU, "(200A)", {" HISTOGRAM NOT DRAWN: VALUES THAT ARE NOT FINITE"});
        FILECLOSE(fu, 0);
        return;
    }

    // Thirty-three fine classes (the largest value counted in the last), merged three by three.
    // Each value's fine class is kept for the median below.
    const double w = (xmax - xmin) / FINE_CLASSES;
    fine_of.resize(static_cast<std::size_t>(n));
    int32_t fine[FINE_CLASSES + 1] = {};
    for (int32_t i = 1; i <= n; ++i) {
        // Every value and the width are finite, so f is a finite number within [1, 33].
        const double f = std::clamp((X(i) - xmin) / w + 1.0, 1.0, static_cast<double>(FINE_CLASSES));
        const int32_t k = static_cast<int32_t>(f);
        fine_of[static_cast<std::size_t>(i - 1)] = static_cast<uint8_t>(k);
        fine[k] += 1;
    }
    int32_t counts[CLASSES + 1] = {};
    for (int32_t k = 1; k <= FINE_CLASSES; ++k) counts[(k + 2) / 3] += fine[k];
    int32_t cmin = counts[1], cmax = counts[1];
    for (int32_t k = 2; k <= CLASSES; ++k) {
        cmin = std::min(cmin, counts[k]);
        cmax = std::max(cmax, counts[k]);
    }

    const auto both = [&](std::string_view fmt, OutList items) { write_both(ru, fu, fmt, items); };
    both("(/)", {});
    if (report_is_html(ru)) {
        // The series name in the title comes from outside: escaped on the HTML page.
        uwrite(ru, "(200A)", {std::string_view(escape_columns(title, 22, static_cast<int>(title.size())))});
        uwrite(fu, "(200A)", {std::string_view(title)});
    } else {
        both("(200A)", {title});
    }
    uwrite(ru, "(/)", {});
    uwrite(ru, "(200A)", {kHeading});
    uwrite(ru, "(/)", {});
    uwrite(fu, "(/)", {});
    uwrite(fu, "(200A)", {kFileHeading});
    uwrite(fu, "(/)", {});
    FChar<1> bar[BAR_WIDTH];
    int32_t cumulative = 0;
    for (int32_t k = 1; k <= CLASSES; ++k) {
        const double lower = xmin + (k - 1) * 3 * w + (k > 1 ? bound_gap(3 * w) : 0.0);
        const double upper = xmin + k * 3 * w;
        cumulative += counts[k];
        const int32_t len =
            cmax == cmin ? 0 : INT(static_cast<double>(counts[k] - cmin) * BAR_WIDTH / (cmax - cmin) + 0.5);
        for (int32_t j = 0; j < BAR_WIDTH; ++j) bar[j] = j < len ? "I" : " ";
        both(kRowFormat, {lower, upper, static_cast<double>(cumulative) / n, static_cast<double>(counts[k]),
                          OutItem::chars(bar, BAR_WIDTH)});
    }
    both("(/)", {});

    double sd = 0.0;
    bool stats = true;
    if (n > 1) {
        const int32_t kept = IER;
        double mean = 0.0, ss = 0.0, var = 0.0;
        SUMSQ(X, 1, n, n - 1, mean, ss, var);
        stats = IER == kept;
        IER = kept;
        if (stats) {
            XMEAN = mean;
            sd = std::fabs(var) > kNoVariance * units * units ? std::sqrt(var) : 0.0;
        } else {
            uwrite(UNITS.LOGU, "(200A)", {" HISTOGRAM STATISTICS NOT FORMED: VALUES TOO LARGE"});
        }
    }
    if (stats) {
        // The median: the middle value (the lower of the two middle ones) of the sorted values.
        // A value's fine class never decreases as the value grows (each step from the value to
        // its class is monotonic), so a value of a lower class is below every value of a higher
        // one: the median is the value of its rank among those of the class that holds the
        // middle rank.
        const int32_t rank = (n + 1) / 2;
        int32_t below = 0, K = 1;
        while (below + fine[K] < rank) below += fine[K++];
        sorted.resize(static_cast<std::size_t>(fine[K]));
        const uint8_t* const cls = fine_of.data();
        const double* const x = X.data();
        for (std::size_t i = 0, m = 0; m < sorted.size(); ++i)
            if (cls[i] == K) sorted[m++] = x[i];
        auto mid = sorted.begin() + (rank - below - 1);
        std::nth_element(sorted.begin(), mid, sorted.end());
        if (*mid == 0.0) {
            // Zeros of both signs compare equal, and which of them lands in the middle
            // depends on the whole set: the zero printed is the one a selection over all
            // the values gives.
            sorted.assign(x, x + n);
            mid = sorted.begin() + (rank - 1);
            std::nth_element(sorted.begin(), mid, sorted.end());
        }
        const double reference = std::fmax(std::fabs(xmin), std::fabs(xmax));
        statistic_line(ru, fu, " THE AVERAGE IS = ", XMEAN, reference);
        statistic_line(ru, fu, " THE MEDIAN  IS = ", *mid, reference);
        statistic_line(ru, fu, " THE STD DEV IS = ", sd, reference);
        statistic_line(ru, fu, " THE MINIMUM IS = ", xmin, reference);
        statistic_line(ru, fu, " THE MAXIMUM IS = ", xmax, reference);
        both("(A,I15)", {" THE # OF VALUES=  ", n});
        both("(/)", {});
    }
    FILECLOSE(fu, 0);
}

}  // namespace qbx
