#include "report/stage_tables.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/runctl.h"
#include "report/report_template.h"
#include "report/variable_labels.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t BLOCK_IDENTIFICATION = 1;
constexpr int32_t BLOCK_SUFFICIENCY = 10;
constexpr int32_t BLOCK_SIMULATED = 16;

// Rows of the sufficiency block, counted from its first row.
constexpr int32_t ROW_NOISE_ADD = 9;       // "Recommended Adjustment  Add parameters to the model"
constexpr int32_t ROW_INPUT = 10;          // the input's field rows
constexpr int32_t ROW_INPUT_SUFFICIENT = 15;
constexpr int32_t ROW_INPUT_ADD = 16;
constexpr int32_t ROW_CLOSING = 17;        // the blank row that opens the closing text
constexpr int32_t CLOSING_ENABLED = 5;     // rows after it when the fix-up is enabled
constexpr int32_t CLOSING_DISABLED = 6;    // and when it is disabled

// The floor of the standard error of the mean, for data near 100; the output's units ratio
// carries it to the data at hand, so that the mean over it is the same in any units.
constexpr double MIN_SEM = 1e-11;

void print_line() { uwrite(RPTPAGE.IREPU, "(200A)", {RPTPAGE.LINE.sub(1, 80)}); }

// Loads template row ROW into the report line.
void load_row(int32_t row) {
    int32_t cursor = row;
    TBLINES(0, 1, 0, 0, cursor);
}

// Prints template row ROW.
void print_row(int32_t row) {
    load_row(row);
    print_line();
}

// A value into value position I of the report line, with FMT or the position's own format.
void put_value(int32_t I, OutItem v, std::string_view fmt = {}) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || first > last || last > LINE_WIDTH) return;
    write_internal(RPTPAGE.LINE.sub(first, last), fmt.empty() ? RPTFLD.FMTS(I).trim() : fmt, {v});
}

// A word in place of a value ("NA").
void put_word(int32_t I, std::string_view word) {
    const int32_t first = RPTFLD.FIRSTC(I), last = RPTFLD.LASTC(I);
    if (first < 1 || first > last || last > LINE_WIDTH) return;
    RPTPAGE.LINE.sub(first, last) = word;
}

// The statistics rows of the identification table (the rows after the two passed over):
// a blank row, the differencing lags, the power, the number of observations, the mean, the
// variance, the standard deviation, the standard error of the mean, the mean over it and a
// closing blank row. Descriptor 1 gives the first column of the lags and their width less
// one; the lags stand in fields of that width, separated by commas.
void identification_statistics(int32_t& cursor, int32_t ND, FVec<const int32_t> DLAG, double PWR, int32_t NEFF,
                               double XMEAN, double XVAR) {
    const double sd = XVAR > 0.0 ? std::sqrt(XVAR) : 0.0;
    const double min_sem = MIN_SEM * output_units_ratio();
    double sem = (NEFF > 0 && XVAR > 0.0) ? std::sqrt(XVAR / NEFF) : min_sem;
    if (std::fabs(sem) < min_sem) sem = min_sem;
    for (int32_t row = 1; row <= 10; ++row) {
        TBLINES(0, 1, 0, 0, cursor);
        switch (row) {
            case 2: {
                const int32_t width = RPTFLD.LASTC(1) + 1;
                int32_t col = RPTFLD.FIRSTC(1);
                const int32_t n = std::min<int32_t>(ND, static_cast<int32_t>(DLAG.size()));
                for (int32_t i = 1; i <= n && col >= 1 && col + width - 1 <= 80; ++i) {
                    write_internal(RPTPAGE.LINE.sub(col, col + width - 1), RPTFLD.FMTS(1).trim(), {DLAG(i)});
                    if (i < n && col + width <= 80) RPTPAGE.LINE(col + width) = ',';
                    col += width + 1;
                }
                break;
            }
            case 3: put_value(2, PWR); break;
            case 4: put_value(3, NEFF); break;
            case 5: put_value(4, XMEAN); break;
            case 6: put_value(5, XVAR); break;
            case 7:
                if (XVAR > 0.0) put_value(6, sd);
                else put_word(6, "NA");
                break;
            case 8: put_value(7, sem); break;
            case 9: put_value(8, XMEAN / sem); break;
            default: break;
        }
        print_line();
    }
}

}  // namespace

void PRTIH(int32_t NS, int32_t ISKIP, int32_t ND, FVec<const int32_t> DLAG, double PWR, int32_t NEFF,
           double XMEAN, double XVAR) {
    Trace t("PRTIH");
    if (RUNCTL.IPRTA == 0) return;
    int32_t cursor = template_block_start(BLOCK_IDENTIFICATION);
    TBLINES(2, 0, 0, 0, cursor);
    if (ISKIP != 0)
        cursor += 4;
    else
        PRTVLAB(cursor, NS, NS);
    if (NS != 1) return;
    TBLINES(8, 0, 0, 0, cursor);
    // The heading of the statistics ("in terms of the differenced and transformed data").
    print_row(cursor);
    print_row(cursor + 1);
    cursor += 2;
    identification_statistics(cursor, ND, DLAG, PWR, NEFF, XMEAN, XVAR);
}

void PRTDCS(int32_t KIND, double CRIT, FVec<const int32_t> LAGFLG, int32_t NLAG, int32_t IADD, int32_t ISS,
            int32_t IINP, int32_t IMODE, int32_t ICALL) {
    if (KIND == prtdcs_kind::NOTHING) return;
    Trace t("PRTDCS", 7, 8, "(I2)", {ICALL});
    const int32_t block = template_block_start(BLOCK_SUFFICIENCY);
    FChar<251>& line = RPTPAGE.LINE;

    if (IMODE != 2) {
        const bool noise = KIND == prtdcs_kind::NOISE;
        int32_t cursor = block;
        if (noise) {
            TBLINES(1, 0, 0, 2, cursor);
            put_value(1, CRIT);
            print_line();
            TBLINES(1, 0, 0, 2, cursor);
        } else {
            cursor = block + ROW_INPUT;
            TBLINES(2, 0, 0, 1, cursor);
            // The input's label: "X" and its number (the number alone where both do not fit).
            FChar<4> label;
            label.blank();
            if (IINP >= 0 && IINP <= 99) {
                label(1) = 'X';
                write_internal(label.sub(2, 3), IINP < 10 ? "(I1)" : "(I2)", {IINP});
            } else {
                write_internal(label.sub(1, 3), "(I3)", {IINP});
            }
            put_value(2, label.sub(1, 3), "(A)");
        }

        // The significant lags, five columns each from descriptor 1's first column, wrapping
        // to column 1 when a line is full.
        const int32_t first = RPTFLD.FIRSTC(1), last = RPTFLD.LASTC(1);
        bool any = false;
        if (first >= 1 && last <= 80 && first + 3 <= last) {
            int32_t h = first;
            const int32_t n = std::min<int32_t>(NLAG, static_cast<int32_t>(LAGFLG.size()));
            for (int32_t i = 1; i <= n; ++i) {
                if (LAGFLG(i) != 1) continue;
                any = true;
                write_internal(line.sub(h, h + 2), "(I3)", {noise ? i : i - 1});
                line(h + 3) = ',';
                h += 5;
                if (h > last - 5 && i < n) {
                    print_line();
                    line.sub(1, last) = std::string_view();
                    h = 1;
                }
            }
        }
        if (any) {
            print_line();
        } else {
            print_row(cursor);
            ++cursor;
        }
        if (IMODE != 1) return;
        // The recommendation that goes with the lags.
        if (noise) {
            if (any) print_row(block + ROW_NOISE_ADD);
        } else {
            print_row(block + (any ? ROW_INPUT_ADD : ROW_INPUT_SUFFICIENT));
        }
    }

    // The closing text.
    const int32_t closing = block + ROW_CLOSING;
    print_row(closing);
    if (IADD != 0) {
        const int32_t from = ISS != 0 ? closing + 1 : closing + 1 + CLOSING_ENABLED;
        const int32_t rows = ISS != 0 ? CLOSING_ENABLED : CLOSING_DISABLED;
        for (int32_t r = from; r < from + rows; ++r) print_row(r);
    }
    uwrite(RPTPAGE.IREPU, "(/)", {});
}

void PRTSS(FVec<const double> X, int32_t N, double SEED) {
    if (RUNCTL.IPRSIM != 1) return;
    Trace t("PRTSS");
    int32_t cursor = template_block_start(BLOCK_SIMULATED);
    TBLINES(3, 0, 0, 2, cursor);
    // The seed as an integer; one beyond the integer range prints as asterisks.
    if (std::fabs(SEED) < 2147483647.0)
        put_value(1, static_cast<int32_t>(SEED));
    else
        put_word(1, "**********");
    print_line();
    for (int32_t r = 0; r < 4; ++r) print_row(cursor + r);
    const int32_t value_row = cursor + 4;
    const int32_t n = std::min<int32_t>(N, static_cast<int32_t>(X.size()));
    for (int32_t i = 1; i <= n; ++i) {
        load_row(value_row);
        put_value(2, i);
        put_value(3, X(i));
        print_line();
    }
    print_row(value_row + 1);
    uwrite(RPTPAGE.IREPU, "(/)", {});
}

}  // namespace qbx
