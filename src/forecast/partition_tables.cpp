// The partition tables of the fitted values ("BREAKIN.TXT") and of the predicted values
// ("BREAKOUT.TXT"): for every period, what the constant, each input, the lagged output and the
// error part contribute to the value, with each part's share of it.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "forecast/recomputation.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/forecast_work.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/interval_series.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t WIDTH = 80;      // columns of a composed table record
constexpr int32_t PER_BLOCK = 2;   // periods side by side
constexpr int32_t CELL = 28;       // columns from one period's value cell to the next
constexpr int32_t ENTRY = 26;      // columns from one period's heading entry to the next
constexpr int32_t ENTRY0 = 24;     // first column of the first period's heading entries

// One composed record of a table (written without its trailing blanks).
struct Row {
    char c[WIDTH];
    Row() { std::fill(c, c + WIDTH, ' '); }
    // Text from column col (1-based), cut at the record's end.
    void put(int32_t col, std::string_view s) {
        for (std::size_t i = 0; i < s.size() && col - 1 + static_cast<int32_t>(i) < WIDTH; ++i)
            c[col - 1 + i] = s[i];
    }
    // An edited item of width w from column col.
    void edit(int32_t col, int32_t w, std::string_view fmt, OutList items) {
        if (col < 1 || col + w - 1 > WIDTH) return;
        write_internal(c + col - 1, static_cast<std::size_t>(w), fmt, items);
    }
};

class Table {
public:
    Table(int32_t iu, int32_t k, double c)
        : iu_(iu), k_(k), c_(c), keep_sum_(k < MAXSER - 1), units_(output_units_ratio()) {}

    void line(const Row& r) {
        int32_t n = WIDTH;
        while (n > 0 && r.c[n - 1] == ' ') --n;
        uwrite(iu_, "(200A)", {std::string_view(r.c, static_cast<std::size_t>(n))});
    }
    // A fixed text, written exactly.
    void text(std::string_view s) { uwrite(iu_, "(200A)", {s}); }
    void blank() { uwrite(iu_, "(200A)", {""}); }

    // The block of periods t0 .. t0 + n - 1.
    void block(int32_t t0, int32_t n) {
        const DatsetRecord& ds = DATSET;
        const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
        blank();
        if (ds.IPERD != 1) {
            Row r;
            for (int32_t j = 1; j <= n; ++j) {
                int32_t y = 0, p = 0;
                // The data set's calendar already starts at the break, as in the fitted-values
                // table: period t is dated as observation t.
                OBSDATE(t0 + j - 1, y, p);
                const int32_t col = ENTRY0 + ENTRY * (j - 1);
                if (p == 0)
                    r.edit(col, 8, "(I8)", {y});
                else
                    r.edit(col, 8, "(I4,1A1,I3)", {y, "/", p});
            }
            line(r);
        }
        Row r;
        for (int32_t j = 1; j <= n; ++j) {
            const int32_t t = t0 + j - 1;
            const int32_t col = ENTRY0 + ENTRY * (j - 1);
            r.edit(col, 5, "(I5)", {t + ibreak - 1 + NDROPD});
            if (IDAY0 >= 0) {
                int32_t m = 0, d = 0, y = 0;
                DAYTODAT(IDAY0 + NDROPD + ibreak + t - 1, m, d, y);
                const int32_t yy = ((y - 2000) % 100 + 100) % 100;
                r.edit(col + 6, 8, "(I2.2,A,I2.2,A,I2.2)", {m, "/", d, "/", yy});
            }
        }
        line(r);
        text("------");

        if (IMMODEL.ICONST == 1) {
            Row c;
            c.put(1, IMMODEL.IM_ND(k_) != 0 ? "TREND:" : "CONSTANT:");
            for (int32_t j = 1; j <= n; ++j) cell(c, j, t0 + j - 1, c_, true);
            line(c);
        }
        bool user = false, kvp = false;
        for (int32_t s = 1; s <= k_ - 1; ++s) {
            if (s <= k_ - 2) {
                if (ds.ISERNO(s) == 1 && !user) {
                    text("USER SUGGESTED:");
                    user = true;
                }
                if (ds.ISERNO(s) == 0 && !kvp) {
                    text("KVP SUGGESTED:");
                    kvp = true;
                }
            }
            Row in;
            in.put(3, shown_name(s).str());
            for (int32_t j = 1; j <= n; ++j) cell(in, j, t0 + j - 1, XWORK(t0 + j - 1, s), false);
            line(in);
        }
        optional_row("LAG Y", t0, n, k_, -1.0);
        if (!keep_sum_) return;
        optional_row("ERROR", t0, n, k_ + 1, 1.0);
        Row sep;
        for (int32_t j = 1; j <= n; ++j) {
            sep.put(26 + CELL * (j - 1), "----------");
            sep.put(36 + CELL * (j - 1), "----------");
        }
        line(sep);
        Row pr;
        pr.put(1, "PREDICTION:");
        for (int32_t j = 1; j <= n; ++j) cell(pr, j, t0 + j - 1, XWORK(t0 + j - 1, k_ + 2), false);
        line(pr);
    }

private:
    // A row of column col of XWORK (times sign), written only when some value of the block
    // is above 1e-6 in magnitude (for data near 100; the bounds on values go with the
    // output's units, units_).
    void optional_row(std::string_view label, int32_t t0, int32_t n, int32_t col, double sign) {
        bool any = false;
        for (int32_t j = 1; j <= n; ++j) any = any || std::fabs(XWORK(t0 + j - 1, col)) > 1e-6 * units_;
        if (!any) return;
        Row r;
        r.put(3, label);
        for (int32_t j = 1; j <= n; ++j) cell(r, j, t0 + j - 1, sign * XWORK(t0 + j - 1, col), false);
        line(r);
    }

    // The value v of period t in the j-th cell of the row, with its share of the prediction
    // (always for the constant, else only for a value above 1e-6 in magnitude), formed when
    // the prediction exceeds 0.1 in magnitude (both for data near 100).
    void cell(Row& r, int32_t j, int32_t t, double v, bool always_share) const {
        const int32_t col = 22 + CELL * (j - 1);
        r.edit(col + 1, 13, "(G13.5)", {v});
        if (!always_share && std::fabs(v) <= 1e-6 * units_) return;
        const double pred = keep_sum_ ? XWORK(t, k_ + 2) : 0.0;
        double share = 0.0;
        if (keep_sum_ && std::fabs(pred) > 0.1 * units_) share = std::trunc(100.0 * v / pred + 0.5);
        if (!(share < 1e6)) return;  // too large to show (or not a number): the field stays blank
        const int32_t shown = static_cast<int32_t>(std::max(share, -1e6));
        r.put(col + 14, " (      %)");
        r.edit(col + 16, 6, "(25I6)", {shown});
    }

    // The input's name as the table shows it: a fixed effect's position counts from the data
    // before the leading observations were dropped.
    FChar<22> shown_name(int32_t s) const {
        FChar<22> name = DATSET.SERNAM(s);
        if (!name.str().starts_with("FIXED_EFF")) return name;
        int32_t pp = 0, ss = 0;
        if (read_internal(name.sub(13, 14), "(I2)", {pp}) != IO_OK ||
            read_internal(name.sub(15, 16), "(I2)", {ss}) != IO_OK || ss <= 0)
            return name;
        write_internal(name.sub(13, 14), "(I2.2)", {MOD(pp + NDROPD, ss)});
        return name;
    }

    int32_t iu_;
    int32_t k_;
    double c_;
    bool keep_sum_;
    double units_;  // output_units_ratio(): the bounds above hold for data near 100
};

void write_table(std::string_view file, int32_t k, double c, int32_t from, int32_t to, std::string_view title,
                 bool special) {
    int32_t iu = 0;
    if (!open_pooled(iu, file)) {
        uwrite(UNITS.LOGU, "(200A)", {std::string(file) + " NOT WRITTEN: THE FILE COULD NOT BE OPENED"});
        return;
    }
    Table tb(iu, k, c);
    if (NDROPD != 0) {
        tb.blank();
        Row r;
        r.put(1, " xxxx VALUES HAVE BEEN LOST DUE TO STARTING ZEROES");
        r.edit(1, 5, "(I4,1X)", {NDROPD});
        tb.line(r);
        tb.text(" FIXED_EFF SERIES NAMES REFLECT ORIGINAL POSITION");
        tb.blank();
    }
    tb.blank();
    tb.text(title);
    if (special) tb.text("                              RESULTS PRESENTED HERE MAY DIFFER DUE TO SPECIAL RULES");
    tb.text("                                           (PERIOD)         ");
    // The partition holds the periods that fit its rows.
    to = std::min(to, MAXXWORK);
    for (int32_t t = from; t <= to; t += PER_BLOCK) tb.block(t, std::min(PER_BLOCK, to - t + 1));
    FILECLOSE(iu, 0);
}

}  // namespace

void write_partition_tables(int32_t K, int32_t IFIRST, int32_t IORIG, int32_t ILAST, double C) {
    const bool asked = (ITRIGGER(SW_BREAK) != 0 || MODE == 0 || MODE == 3 || MODE == 4) &&
                       ITRIGGER(SW_ROLLING) == 0;
    if (!asked || ITRIGGER(SW_NOAUX) != 0 || RUNCTL.IDEFRUN != 0 || RUNCTL.DOITAFLAG != 0 ||
        interval_series_name(DATSET.SERNAM(1)))
        return;
    if (K < 1 || K > MAXSER) return;
    // The tables are a report: one that cannot be opened is logged and left out, and neither
    // the other table nor the forecasts depend on it (the run's error code stays as it was).
    const int32_t ier = IER;
    write_table("BREAKIN.TXT", K, C, IFIRST, IORIG, "                              PARTITIONING THE FITTED VALUE",
                false);
    IER = ier;
    write_table("BREAKOUT.TXT", K, C, IORIG + 1, ILAST,
                "                              PARTITIONING THE PREDICTED VALUE", true);
    IER = ier;
}

}  // namespace qbx
