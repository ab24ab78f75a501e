#include "report/line_plot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/dates.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/revision.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "report/html_text.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t BAND_FIRST = 10;
constexpr int32_t BAND_LAST = BAND_FIRST + PLOT_CELLS - 1;
constexpr int32_t VALUES_FIRST = 67;
constexpr int32_t SERIES_WIDTH = 13;
// The cell width as one fifty-fifth of the range, the widening of a cell's upper edge and the
// narrowing of a forecast cell's lower edge, all as the single-precision constants they were;
// the two slacks hold for values near 100 and go with the range's magnitude (edge_units).
constexpr double kCellFraction = 0.0181818176060915;
constexpr double kUpperSlack = 9.99999993922529e-09;
constexpr double kForecastSlack = 1e-10;
// Magnitudes treated as zero when the range is formed.
constexpr double kFlat = 1e-25;
constexpr double kZeroValue = 1e-26;
constexpr int32_t TRAILING_BLANK_LINES = 7;

// The records of a plot being drawn for the kept plot, when one is being kept: the "(200A)"
// lines and, marked by a1_81, the closing blank "(1A81)" records.
struct PlotRecord {
    std::string text;
    bool a1_81;
};
std::vector<PlotRecord>* g_recording = nullptr;

// The last plot drawn through repeatable_line_plot: every input it read, its records and what
// it left in its arguments.
struct KeptPlot {
    bool valid = false;
    std::vector<unsigned char> key;
    std::vector<PlotRecord> records;
    double ymin = 0.0, ymax = 0.0;
    int32_t iunit = 0, istat = 0;
    FChar<600> lbuf;
};
KeptPlot g_kept;

template <typename T>
void add_key(std::vector<unsigned char>& key, const T& v) {
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    key.insert(key.end(), b, b + sizeof v);
}

// The legend letter of series s.
char letter(int32_t s, int32_t ISYMB) { return ISYMB == 2 ? 'R' : static_cast<char>('A' + s - 1); }

// The date label of row i in columns 1 to 8 of the line.
void put_label(FChar<600>& line, int32_t KPLOT, int32_t i, int32_t IOFF) {
    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    if (IDAY0 >= 0) {
        int32_t m = 0, d = 0, y = 0;
        DAYTODAT(IDAY0 + ibreak + NDROPD + i - 1, m, d, y);
        write_internal(line.sub(1, 8), "(I2.2,A1,I2.2,A1,I2.2)", {m, "/", d, "/", MOD(MOD(y, 100) + 100, 100)});
        return;
    }
    const int32_t obs = KPLOT == PLOT_PLAIN || KPLOT == PLOT_PRE_DETECTION ? i : i + ibreak - 1;
    int32_t y = 0, p = 0;
    OBSDATE(obs, y, p);
    if (p != 0)
        write_internal(line.sub(1, 8), "(I4,A1,I3)", {y, "/", p});
    else
        write_internal(line.sub(1, 5), "(I4,A1)", {y + IOFF, " "});
}

// The magnitude of the range YMIN..YMAX over 100: the slacks of the cell edges are rounding
// allowances for values near 100, carried so to values in any units.
double edge_units(double YMIN, double YMAX) { return std::fmax(std::fabs(YMIN), std::fabs(YMAX)) / 100.0; }

}  // namespace

int32_t plot_cell(double V, double YMIN, double YMAX) {
    const double d = (YMAX - YMIN) * kCellFraction, h = d / 2.0;
    const double slack = kUpperSlack * edge_units(YMIN, YMAX);
    for (int32_t j = 1; j <= PLOT_CELLS; ++j) {
        const double c = YMIN + (j - 1) * d;
        if (c - h <= V && V <= c + h + slack) return j;
    }
    return 0;
}

void PLTLINA(const LinePlotArgs& args) {
    if (ITRIGGER(SW_ROLLING) == 1) return;
    Trace t("PLTLINA");
    args.ISTAT = 0;
    if (args.KPLOT == PLOT_PRE_DETECTION) args.IUNIT = REPORT_UNIT;
    if (args.NPTS + args.NF <= 1 || args.NSER < 1) return;
    const bool forecasts = args.NFC > 0;
    const long ny = args.Y.size(), nfc = args.FC.size();
    // Element i of series s, when the caller's array holds it.
    const auto value_at = [&](int32_t s, int32_t i, double& v) {
        const long at = i + static_cast<long>(s - 1) * args.LDY;
        if (at < 1 || at > ny) return false;
        v = args.Y(at);
        return true;
    };

    if (args.IFIX != 1) {
        double hi = -1e37, lo = 1e37, v = 0.0;
        for (int32_t s = 1; s <= args.NSER; ++s)
            for (int32_t i = 1; i <= args.NPTS; ++i)
                if (value_at(s, i, v)) {
                    hi = std::max(hi, v);
                    lo = std::min(lo, v);
                }
        if (forecasts)
            for (int32_t i = 1; i <= std::min<long>(args.NF, nfc); ++i) {
                hi = std::max(hi, args.FC(i));
                lo = std::min(lo, args.FC(i));
            }
        if (std::fabs(hi) <= kFlat && std::fabs(lo) <= kFlat) {
            hi = 1.0;
            lo = -1.0;
        }
        if (std::fabs(hi - lo) <= kFlat) {
            // All values equal: a range of half the value either side of the first forecast
            // (the first value when the caller passes no forecasts).
            v = nfc >= 1 ? args.FC(1) : (ny >= 1 ? args.Y(1) : 0.0);
            if (std::fabs(v) <= kZeroValue) {
                lo = -1.0;
                hi = 1.0;
            } else {
                lo = std::min(v - 0.5 * v, v + 0.5 * v);
                hi = std::max(v - 0.5 * v, v + 0.5 * v);
            }
        }
        args.YMIN = lo;
        args.YMAX = hi;
    }
    const int32_t L = SERIES_WIDTH * args.NSER + 66;
    if (L > args.LMAX || L > 600) return;
    // The series names of the legend come from outside: escaped on an HTML page.
    const bool html = report_is_html(args.IUNIT);
    const auto put = [&](int32_t outside_first = 0, int32_t outside_last = -1) {
        std::string text(args.LBUF.sub(1, L));
        if (html && outside_first <= outside_last) text = escape_columns(text, outside_first, outside_last);
        if (g_recording) g_recording->push_back({text, false});
        uwrite(args.IUNIT, "(200A)", {std::string_view(text)});
    };

    if (args.KPLOT != PLOT_PLAIN && args.KPLOT != PLOT_PRE_DETECTION) {
        const int32_t shown = std::clamp(args.LNAME, 0, std::min(22, L - 13));
        for (int32_t s = 1; s <= args.NSER; ++s) {
            args.LBUF.blank();
            args.LBUF(10) = letter(s, args.ISYMB);
            args.LBUF(12) = '=';
            if (shown > 0 && s <= args.NAMES.size()) args.LBUF.sub(14, 13 + shown) = args.NAMES(s).sub(1, shown);
            put(14, 13 + shown);
        }
        if (forecasts) {
            args.LBUF.blank();
            args.LBUF(10) = 'F';
            args.LBUF(12) = '=';
            args.LBUF.sub(14, 22) = "FORECASTS";
            put();
        }
        args.LBUF.blank();
        put();
    }
    if (NOPLTSCL == 0) {
        args.LBUF.blank();
        write_internal(args.LBUF.sub(6, 16), "(G11.5)", {args.YMIN});
        write_internal(args.LBUF.sub(55, 65), "(G11.5)", {args.YMAX});
        put();
    }
    args.LBUF.blank();
    args.LBUF.sub(1, 8) = "  DATE  ";
    for (int32_t c = BAND_FIRST; c <= BAND_LAST; ++c) args.LBUF(c) = '+';
    if (args.KPLOT == PLOT_PRE_DETECTION) args.LBUF.sub(14, 45) = " PRIOR TO INTERVENTION DETECTION";
    put();

    const double d = (args.YMAX - args.YMIN) * kCellFraction, h = d / 2.0;
    const int32_t rows = forecasts ? args.NFC + args.NF - 1 : args.NPTS;
    for (int32_t i = 1; i <= rows; ++i) {
        args.LBUF.blank();
        put_label(args.LBUF, args.KPLOT, i, args.IOFF);
        const bool forecast_row = forecasts && i >= args.NFC;
        for (int32_t s = 1; s <= args.NSER; ++s) {
            double v = 0.0;
            if (forecast_row) {
                if (i - args.NFC + 1 > nfc) continue;
                v = args.FC(i - args.NFC + 1);
            } else if (!value_at(s, i, v)) {
                continue;
            }
            const int32_t first = VALUES_FIRST + SERIES_WIDTH * (s - 1);
            write_internal(args.LBUF.sub(first, first + 11), "(1X,G11.5)", {v});
            const int32_t j = plot_cell(v, args.YMIN, args.YMAX);
            if (j > 0) args.LBUF(BAND_FIRST - 1 + j) = i > args.NPTS ? 'F' : letter(s, args.ISYMB);
            if (forecast_row)
                for (int32_t k = 1; k <= PLOT_CELLS; ++k) {
                    const double c = args.YMIN + (k - 1) * d;
                    if (c - h + kForecastSlack * edge_units(args.YMIN, args.YMAX) < v && v <= c + h)
                        args.LBUF(BAND_FIRST - 1 + k) = 'F';
                }
        }
        put();
    }
    args.LBUF.blank();
    for (int32_t c = BAND_FIRST; c <= BAND_LAST; ++c) args.LBUF(c) = '+';
    put();
    for (int32_t k = 1; k <= TRAILING_BLANK_LINES; ++k) {
        if (g_recording) g_recording->push_back({std::string(), true});
        uwrite(args.IUNIT, "(1A81)", {" "});
    }
}

void repeatable_line_plot(const LinePlotArgs& args) {
    const auto plot = [&]() { PLTLINA(args); };
    if (ITRIGGER(SW_ROLLING) == 1) return plot();
    // Every input the plot reads: the arguments, all of Y and FC, the names, and the settings
    // behind the scale line and the date labels.
    std::vector<unsigned char> key;
    for (const int32_t v : {args.KPLOT, args.LDY, args.NPTS, args.NSER, args.IFIX, args.LNAME, args.IUNIT, args.LMAX,
                            args.NFC, args.NF, args.ISYMB, args.IOFF, NOPLTSCL, IDAY0,
                            CHOWRES.IBREAK, NDROPD, DATSET.IYEAR0, DATSET.IPER0, DATSET.IPERD})
        add_key(key, v);
    if (args.IFIX == 1) {
        add_key(key, args.YMIN);
        add_key(key, args.YMAX);
    }
    add_key(key, args.Y.size());
    if (args.Y.size() > 0)
        key.insert(key.end(), reinterpret_cast<const unsigned char*>(&args.Y(1)),
                   reinterpret_cast<const unsigned char*>(&args.Y(1) + args.Y.size()));
    add_key(key, args.FC.size());
    if (args.FC.size() > 0)
        key.insert(key.end(), reinterpret_cast<const unsigned char*>(&args.FC(1)),
                   reinterpret_cast<const unsigned char*>(&args.FC(1) + args.FC.size()));
    add_key(key, args.NAMES.size());
    for (long s = 1; s <= std::min<long>(args.NSER, args.NAMES.size()); ++s) add_key(key, args.NAMES(s));

    if (g_kept.valid && g_kept.key == key) {
        // The same plot again: its records as they were written, and its results.
        Trace t("PLTLINA");
        for (const PlotRecord& r : g_kept.records) {
            if (r.a1_81) uwrite(g_kept.iunit, "(1A81)", {" "});
            else uwrite(g_kept.iunit, "(200A)", {r.text});
        }
        args.YMIN = g_kept.ymin;
        args.YMAX = g_kept.ymax;
        args.IUNIT = g_kept.iunit;
        args.ISTAT = g_kept.istat;
        args.LBUF = g_kept.lbuf;
        return;
    }
    g_kept.valid = false;
    g_kept.records.clear();
    g_recording = &g_kept.records;
    plot();
    g_recording = nullptr;
    g_kept.key = std::move(key);
    g_kept.ymin = args.YMIN;
    g_kept.ymax = args.YMAX;
    g_kept.iunit = args.IUNIT;
    g_kept.istat = args.ISTAT;
    g_kept.lbuf = args.LBUF;
    g_kept.valid = !g_kept.records.empty();  // a plot that drew nothing left what the call gave it
}

void forget_kept_plot() {
    g_kept.valid = false;
    g_kept.key.clear();
    g_kept.records.clear();
}

}  // namespace qbx
