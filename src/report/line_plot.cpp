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
#include "report/html_text.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t UNIT_REPORT_HTML = 14;
constexpr int32_t KIND_PLAIN = 6;      // no legend, rows labelled by observation from 1
constexpr int32_t KIND_PRE_DETECT = 7;  // as 6, on unit 14 with its own title
constexpr int32_t BAND_FIRST = 10;
constexpr int32_t BAND_LAST = BAND_FIRST + PLOT_CELLS - 1;
constexpr int32_t VALUES_FIRST = 67;
constexpr int32_t SERIES_WIDTH = 13;
// The cell width as one fifty-fifth of the range, the widening of a cell's upper edge and the
// narrowing of a forecast cell's lower edge, all as the single-precision constants they were.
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
    const int32_t obs = KPLOT == KIND_PLAIN || KPLOT == KIND_PRE_DETECT ? i : i + ibreak - 1;
    int32_t y = 0, p = 0;
    OBSDATE(obs, y, p);
    if (p != 0)
        write_internal(line.sub(1, 8), "(I4,A1,I3)", {y, "/", p});
    else
        write_internal(line.sub(1, 5), "(I4,A1)", {y + IOFF, " "});
}

}  // namespace

int32_t plot_cell(double V, double YMIN, double YMAX) {
    const double d = (YMAX - YMIN) * kCellFraction, h = d / 2.0;
    for (int32_t j = 1; j <= PLOT_CELLS; ++j) {
        const double c = YMIN + (j - 1) * d;
        if (c - h <= V && V <= c + h + kUpperSlack) return j;
    }
    return 0;
}

void PLTLINA(int32_t KPLOT, FVec<const double> Y, int32_t LDY, int32_t NPTS, int32_t NSER, int32_t IFIX,
             double& YMIN, double& YMAX, FVec<const FChar<22>> NAMES, int32_t LNAME, int32_t& IUNIT,
             FChar<600>& LBUF, int32_t LMAX, int32_t& ISTAT, int32_t NFC, int32_t NF, FVec<const double> FC,
             int32_t ISYMB, int32_t IOFF) {
    if (ITRIGGER(SW_ROLLING) == 1) return;
    Trace t("PLTLINA");
    ISTAT = 0;
    if (KPLOT == KIND_PRE_DETECT) IUNIT = UNIT_REPORT_HTML;
    if (NPTS + NF <= 1 || NSER < 1) return;
    const bool forecasts = NFC > 0;
    const long ny = Y.size(), nfc = FC.size();
    // Element i of series s, when the caller's array holds it.
    const auto value_at = [&](int32_t s, int32_t i, double& v) {
        const long at = i + static_cast<long>(s - 1) * LDY;
        if (at < 1 || at > ny) return false;
        v = Y(at);
        return true;
    };

    if (IFIX != 1) {
        double hi = -1e37, lo = 1e37, v = 0.0;
        for (int32_t s = 1; s <= NSER; ++s)
            for (int32_t i = 1; i <= NPTS; ++i)
                if (value_at(s, i, v)) {
                    hi = std::max(hi, v);
                    lo = std::min(lo, v);
                }
        if (forecasts)
            for (int32_t i = 1; i <= std::min<long>(NF, nfc); ++i) {
                hi = std::max(hi, FC(i));
                lo = std::min(lo, FC(i));
            }
        if (std::fabs(hi) <= kFlat && std::fabs(lo) <= kFlat) {
            hi = 1.0;
            lo = -1.0;
        }
        if (std::fabs(hi - lo) <= kFlat) {
            // All values equal: a range of half the value either side of the first forecast
            // (the first value when the caller passes no forecasts).
            v = nfc >= 1 ? FC(1) : (ny >= 1 ? Y(1) : 0.0);
            if (std::fabs(v) <= kZeroValue) {
                lo = -1.0;
                hi = 1.0;
            } else {
                lo = std::min(v - 0.5 * v, v + 0.5 * v);
                hi = std::max(v - 0.5 * v, v + 0.5 * v);
            }
        }
        YMIN = lo;
        YMAX = hi;
    }
    const int32_t L = SERIES_WIDTH * NSER + 66;
    if (L > LMAX || L > 600) return;
    // The series names of the legend come from outside: escaped on an HTML page.
    const bool html = report_is_html(IUNIT);
    const auto put = [&](int32_t outside_first = 0, int32_t outside_last = -1) {
        std::string text(LBUF.sub(1, L));
        if (html && outside_first <= outside_last) text = escape_columns(text, outside_first, outside_last);
        if (g_recording) g_recording->push_back({text, false});
        uwrite(IUNIT, "(200A)", {std::string_view(text)});
    };

    if (KPLOT != KIND_PLAIN && KPLOT != KIND_PRE_DETECT) {
        const int32_t shown = std::clamp(LNAME, 0, std::min(22, L - 13));
        for (int32_t s = 1; s <= NSER; ++s) {
            LBUF.blank();
            LBUF(10) = letter(s, ISYMB);
            LBUF(12) = '=';
            if (shown > 0 && s <= NAMES.size()) LBUF.sub(14, 13 + shown) = NAMES(s).sub(1, shown);
            put(14, 13 + shown);
        }
        if (forecasts) {
            LBUF.blank();
            LBUF(10) = 'F';
            LBUF(12) = '=';
            LBUF.sub(14, 22) = "FORECASTS";
            put();
        }
        LBUF.blank();
        put();
    }
    if (NOPLTSCL == 0) {
        LBUF.blank();
        write_internal(LBUF.sub(6, 16), "(G11.5)", {YMIN});
        write_internal(LBUF.sub(55, 65), "(G11.5)", {YMAX});
        put();
    }
    LBUF.blank();
    LBUF.sub(1, 8) = "  DATE  ";
    for (int32_t c = BAND_FIRST; c <= BAND_LAST; ++c) LBUF(c) = '+';
    if (KPLOT == KIND_PRE_DETECT) LBUF.sub(14, 45) = " PRIOR TO INTERVENTION DETECTION";
    put();

    const double d = (YMAX - YMIN) * kCellFraction, h = d / 2.0;
    const int32_t rows = forecasts ? NFC + NF - 1 : NPTS;
    for (int32_t i = 1; i <= rows; ++i) {
        LBUF.blank();
        put_label(LBUF, KPLOT, i, IOFF);
        const bool forecast_row = forecasts && i >= NFC;
        for (int32_t s = 1; s <= NSER; ++s) {
            double v = 0.0;
            if (forecast_row) {
                if (i - NFC + 1 > nfc) continue;
                v = FC(i - NFC + 1);
            } else if (!value_at(s, i, v)) {
                continue;
            }
            const int32_t first = VALUES_FIRST + SERIES_WIDTH * (s - 1);
            write_internal(LBUF.sub(first, first + 11), "(1X,G11.5)", {v});
            const int32_t j = plot_cell(v, YMIN, YMAX);
            if (j > 0) LBUF(BAND_FIRST - 1 + j) = i > NPTS ? 'F' : letter(s, ISYMB);
            if (forecast_row)
                for (int32_t k = 1; k <= PLOT_CELLS; ++k) {
                    const double c = YMIN + (k - 1) * d;
                    if (c - h + kForecastSlack < v && v <= c + h) LBUF(BAND_FIRST - 1 + k) = 'F';
                }
        }
        put();
    }
    LBUF.blank();
    for (int32_t c = BAND_FIRST; c <= BAND_LAST; ++c) LBUF(c) = '+';
    put();
    for (int32_t k = 1; k <= TRAILING_BLANK_LINES; ++k) {
        if (g_recording) g_recording->push_back({std::string(), true});
        uwrite(IUNIT, "(1A81)", {" "});
    }
}

void repeatable_line_plot(int32_t KPLOT, FVec<const double> Y, int32_t LDY, int32_t NPTS, int32_t NSER, int32_t IFIX,
                          double& YMIN, double& YMAX, FVec<const FChar<22>> NAMES, int32_t LNAME, int32_t& IUNIT,
                          FChar<600>& LBUF, int32_t LMAX, int32_t& ISTAT, int32_t NFC, int32_t NF,
                          FVec<const double> FC, int32_t ISYMB, int32_t IOFF) {
    const auto plot = [&]() {
        PLTLINA(KPLOT, Y, LDY, NPTS, NSER, IFIX, YMIN, YMAX, NAMES, LNAME, IUNIT, LBUF, LMAX, ISTAT, NFC, NF, FC,
                ISYMB, IOFF);
    };
    if (ITRIGGER(SW_ROLLING) == 1) return plot();
    // Every input the plot reads: the arguments, all of Y and FC, the names, and the settings
    // behind the scale line and the date labels.
    std::vector<unsigned char> key;
    for (const int32_t v : {KPLOT, LDY, NPTS, NSER, IFIX, LNAME, IUNIT, LMAX, NFC, NF, ISYMB, IOFF, NOPLTSCL, IDAY0,
                            CHOWRES.IBREAK, NDROPD, DATSET.IYEAR0, DATSET.IPER0, DATSET.IPERD})
        add_key(key, v);
    if (IFIX == 1) {
        add_key(key, YMIN);
        add_key(key, YMAX);
    }
    add_key(key, Y.size());
    if (Y.size() > 0) key.insert(key.end(), reinterpret_cast<const unsigned char*>(&Y(1)),
                                 reinterpret_cast<const unsigned char*>(&Y(1) + Y.size()));
    add_key(key, FC.size());
    if (FC.size() > 0) key.insert(key.end(), reinterpret_cast<const unsigned char*>(&FC(1)),
                                  reinterpret_cast<const unsigned char*>(&FC(1) + FC.size()));
    add_key(key, NAMES.size());
    for (long s = 1; s <= std::min<long>(NSER, NAMES.size()); ++s) add_key(key, NAMES(s));

    if (g_kept.valid && g_kept.key == key) {
        // The same plot again: its records as they were written, and its results.
        Trace t("PLTLINA");
        for (const PlotRecord& r : g_kept.records) {
            if (r.a1_81) uwrite(g_kept.iunit, "(1A81)", {" "});
            else uwrite(g_kept.iunit, "(200A)", {r.text});
        }
        YMIN = g_kept.ymin;
        YMAX = g_kept.ymax;
        IUNIT = g_kept.iunit;
        ISTAT = g_kept.istat;
        LBUF = g_kept.lbuf;
        return;
    }
    g_kept.valid = false;
    g_kept.records.clear();
    g_recording = &g_kept.records;
    plot();
    g_recording = nullptr;
    g_kept.key = std::move(key);
    g_kept.ymin = YMIN;
    g_kept.ymax = YMAX;
    g_kept.iunit = IUNIT;
    g_kept.istat = ISTAT;
    g_kept.lbuf = LBUF;
    g_kept.valid = !g_kept.records.empty();  // a plot that drew nothing left what the call gave it
}

void forget_kept_plot() {
    g_kept.valid = false;
    g_kept.key.clear();
    g_kept.records.clear();
}

}  // namespace qbx
