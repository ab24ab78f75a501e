#include "report/correlation_report.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/rptpage.h"
#include "records/rpttpl.h"
#include "records/switches.h"
#include "report/report_template.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t BLOCK_CORRELATIONS = 4;
constexpr std::string_view TABLE_FILE = "RESIDACF.TXT";
constexpr std::string_view TITLE = "  AUTOCORRELATION FUNCTION (ACF)            PARTIAL ACF";

// Value positions of the lag line (descriptors of the template block).
constexpr int32_t POS_LAG = 1, POS_R = 2, POS_T = 3, POS_R2 = 5, POS_T2 = 6;
// The zero columns of the two bars.
constexpr int32_t CENTRE_1 = 30, CENTRE_2 = 67;
constexpr double MAX_BAND = 0.99;
constexpr double BAND_SLACK = 1e-5;

void print_line(int32_t unit) { uwrite(unit, "(200A)", {RPTPAGE.LINE.sub(1, 80)}); }

bool field_ok(int32_t i) {
    const int32_t first = RPTFLD.FIRSTC(i), last = RPTFLD.LASTC(i);
    return first >= 1 && first <= last && last <= 80;
}

void put_value(int32_t i, OutItem v) {
    if (field_ok(i)) write_internal(RPTPAGE.LINE.sub(RPTFLD.FIRSTC(i), RPTFLD.LASTC(i)), RPTFLD.FMTS(i).trim(), {v});
}

void put_na(int32_t i) {
    if (field_ok(i)) RPTPAGE.LINE.sub(RPTFLD.FIRSTC(i), RPTFLD.LASTC(i)) = "NA";
}

// The bar of value V around column C: a star for every tenth that V reaches (V rounded to
// the nearest tenth), on V's side of C, and the band S x CRIT (at most 0.99) marked "{" and
// "}" at the tenth it rounds to on both sides. A band mark overwrites a star of its column.
void draw_bar(double v, double s, double crit, int32_t c) {
    const int32_t d = v >= 0.0 ? 1 : -1;
    const double a = std::fabs(v) + 0.05;
    const double b = std::min(std::fabs(s * crit), MAX_BAND);
    for (int32_t j = 1; j <= 9; ++j) {
        const double tenth = j / 10.0;
        if (a >= tenth) RPTPAGE.LINE(c + d * j) = '*';
        if (tenth - 0.05 + BAND_SLACK <= b && b < tenth + 0.05 - BAND_SLACK) {
            RPTPAGE.LINE(c + j) = '}';
            RPTPAGE.LINE(c - j) = '{';
        }
    }
}

}  // namespace

bool correlations_printed() {
    if (ITRIGGER(SW_ROLLING) != 0 || ITRIGGER(SW_MUTE) != 0 || file_exists("KITCHSNK.LST")) return false;
    return template_block_start(BLOCK_CORRELATIONS) > 0;
}

void PRTP(int32_t& ITRC, int32_t KIND, int32_t SPARE, double CRIT, int32_t NLAG, FVec<const double> R,
          FVec<const double> SE, FVec<const double> R2) {
    Trace t("PRTP", 5, 8, "(I4)", {ITRC});
    if (!correlations_printed()) return;
    const int32_t block = template_block_start(BLOCK_CORRELATIONS);

    const int32_t report_unit = RPTPAGE.IREPU;
    int32_t unit = 0;
    if (!open_keeping_error(unit, TABLE_FILE)) return;
    RPTPAGE.IREPU = unit;

    uwrite(unit, "(/)", {});
    uwrite(unit, "(200A)", {TITLE});
    uwrite(unit, "(/)", {});
    // The seven value positions, the two heading rows printed; the lag row is next.
    int32_t cursor = block;
    TBLINES(7, 3, SPARE, 2, cursor);
    const int32_t lag_row = cursor - 1;

    const int32_t nob = DATSET.NOB;
    // The second column's standard error, in single precision as the band has always used.
    const double s2 = nob > 0 ? static_cast<double>(1.0f / std::sqrt(static_cast<float>(nob))) : 0.0;
    const double root_nob = nob > 0 ? std::sqrt(static_cast<double>(nob)) : 0.0;
    const int32_t n = static_cast<int32_t>(std::min({static_cast<long>(NLAG), R.size(), SE.size(), R2.size()}));
    for (int32_t i = 1; i <= n; ++i) {
        cursor = lag_row;
        TBLINES(0, 1, SPARE, 0, cursor);
        put_value(POS_LAG, KIND == prtp_kind::AUTOCORRELATIONS ? i : i - 1);
        put_value(POS_R, R(i));
        if (SE(i) != 0.0)
            put_value(POS_T, R(i) / SE(i));
        else
            put_na(POS_T);
        put_value(POS_R2, R2(i));
        if (nob > 0)
            put_value(POS_T2, R2(i) * root_nob);
        else
            put_na(POS_T2);
        draw_bar(R(i), SE(i), CRIT, CENTRE_1);
        draw_bar(R2(i), s2, CRIT, CENTRE_2);
        print_line(unit);
    }
    cursor = lag_row + 1;
    TBLINES(0, 1, SPARE, 0, cursor);
    print_line(unit);
    uwrite(unit, "(/)", {});
    FILECLOSE(unit, 0);
    RPTPAGE.IREPU = report_unit;
    ITRC = 9;

    // The whole table into the report, not only its first NLAG + 5 records: the report shows
    // the table this call wrote, heading, lag rows and closing rows, and a fixed count of
    // records would cut off the closing rows of a template that gives the table more
    // heading rows than that count allows for.
    int32_t in = 0;
    if (!open_keeping_error(in, TABLE_FILE)) return;
    while (uread(in, "(200A)", {RPTPAGE.LINE}) == IO_OK) print_line(report_unit);
    FILECLOSE(in, 0);
    uwrite(report_unit, "(/)", {});
}

}  // namespace qbx
