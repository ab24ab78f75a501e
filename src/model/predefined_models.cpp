#include "model/predefined_models.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/units.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t LINES = 106;   // lines of the template table
constexpr std::size_t WRITTEN = 79;  // characters of a line that reach the file

// A template header in the model-file header layout: the name in columns 1-22, the
// placeholder calendar (1998, period 6, periodicity 12) and the series count in columns 38-41.
// The readers take only the name and the count from it.
#define QBX_HEADER(name, count) name "1998    6   12    " count

// The template lines in table order (line i is element i - 1). Each is a 41-character text at
// most; the rest of a line is blank.
constexpr std::array<const char*, LINES> BJ4TAB = {
    // code 1, lines 1-5: the constant 10 alone
    QBX_HEADER("ZZ                    ", "1"), "     1", "         10.", "   1.000      0.0",
    "     0     0     0",
    // code 2, lines 6-13: constant 10, AR factor lag 1 with 0.1
    QBX_HEADER("ZZ                    ", "1"), "     1", "         10.", "   1.0000    0.",
    "     1     0     0", "     1", "     1", "          .1",
    // code 3, lines 14-21: constant 10, AR factor lags 1, 2 with 0.2, 0.2
    QBX_HEADER("ZZ                    ", "1"), "     1", "         10.", "   1.000000   0.",
    "     1     0     0", "     2", "     1     2", "          .2          .2",
    // code 4, lines 22-29: (1-B), MA factor lag 1 with 0.3
    QBX_HEADER("ZZ                    ", "1"), "     0", "   1.0000     0.0", "     0     1     1",
    "     1", "     1", "     1", "          .3",
    // code 5, lines 30-37: (1-B)(1-B), MA factor lags 1, 2 with 0.4, 0.2
    QBX_HEADER("ZZ                    ", "1"), "     0", "   1.00000  0.", "     0     2     1",
    "     1     1", "     2", "     1     2", "          .4          .2",
    // code 6, lines 38-42: (1-B) alone
    QBX_HEADER("ZZ                    ", "1"), "     0", "   1.000       0.", "     0     1     0",
    "     1",
    // code 7, lines 43-48: (1-B) with the constant 0.1
    QBX_HEADER("ZZ                    ", "1"), "     1", "          .1", "   1.00     0.",
    "     0     1     0", "     1",
    // code 8, lines 49-59: the output on the input "TIME" (lag 0, 0.2), constant 10
    QBX_HEADER("YTIME                 ", "2"), "     1", "   10.", "   1.000    0.0",
    "     0     0     0", "TIME", "   1.00000  0.0", "     0     0     1", "     1", "     0",
    "          .2",
    // code 9, lines 60-73: as code 8 with an AR factor lag 1 with 0.2 on the output
    QBX_HEADER("YTIME                 ", "2"), "     1", "   10.", "   1.00       0.0",
    "     1     0     0", "     1", "     1", "          .2", "TIME", "   1.00000    0.0",
    "     0     0     1", "     1", "     0", "          .2",
    // codes 10, 11, 51, 52, lines 74-77: keywords
    "FOURIER", "TSF", "OLS", "OLSP",
    // code 12, lines 78-85: (1-B), AR factor lag 1 with 0.2, MA factor lags 1, 2 with 0.2, 0.2
    QBX_HEADER("ZZ                    ", "1"), "     0", "   1.000000   0.", "     1     1     1",
    "     1", "     1     2", "     1     1     2", "          .2          .2          .2",
    // codes 13, 14, lines 86-87: keywords
    "SES", "WMA",
    // code 15, lines 88-95: (1-B)(1-B**12) with MA factors lag 1 and lag 12, 0.1 each
    QBX_HEADER("BJ07                  ", "1"), "     0", "        1.00         0.0",
    "     0     2     2", "     1    12", "     1     1", "     1    12", "          .1          .1",
    // line 96: selected by no code
    "non-existent",
    // codes 17, 18, lines 97-98: keywords
    "ARMA0", "ARMA1",
    // code 16, lines 99-106: constant 10, AR factors lag 3 with 0.4 and lag 12 with 0.2
    QBX_HEADER("ZZ                    ", "1"), "     1", "        10.", "   1.00000  0.",
    "     2     0     0", "     1     1", "     3    12", "          .4          .2",
};

#undef QBX_HEADER

// Where each code's request starts in the table and how many lines it has.
struct Request {
    int32_t code, first, count;
};
constexpr std::array<Request, 20> REQUESTS = {{
    {1, 1, 5},   {2, 6, 8},   {3, 14, 8},   {4, 22, 8},  {5, 30, 8},  {6, 38, 5},  {7, 43, 6},
    {8, 49, 11}, {9, 60, 14}, {10, 74, 1},  {11, 75, 1}, {51, 76, 1}, {52, 77, 1}, {12, 78, 8},
    {13, 86, 1}, {14, 87, 1}, {15, 88, 8},  {17, 97, 1}, {18, 98, 1}, {16, 99, 8},
}};

// The table lines that hold a start in the output's units: the constant of codes 1, 2, 3, 7,
// 8, 9 and 16, and the weight of "TIME" (periods have no units) in codes 8 and 9. The table
// gives them for an output near 100.
struct OutputStart {
    int32_t line;
    double at_100;
};
constexpr std::array<OutputStart, 9> OUTPUT_STARTS = {{
    {3, 10.0}, {8, 10.0}, {16, 10.0}, {45, 0.1}, {51, 10.0}, {59, 0.2}, {62, 10.0}, {73, 0.2}, {101, 10.0},
}};

// The factor that carries a start given for an output near 100 to the output at hand: the
// scale of X(1..NOB, NSERIE) (series_scale, the median magnitude) over 100; 1 without data.
// Every template has power 1, so the scale is that of the plain values.
double output_start_units() {
    const DatsetRecord& d = DATSET;
    if (d.NSERIE < 1 || d.NSERIE > MAXSER || d.NOB < 1) return 1.0;
    return units_ratio(history_scale(d.NSERIE, std::min<int32_t>(d.NOB, MAXROW)), 1.0);
}

}  // namespace

void MAKEBJ4(int32_t CODE) {
    Trace t("MAKEBJ4");
    int32_t iu = 0;
    if (!open_pooled(iu, "SPECIAL.MDL")) return;
    int32_t first = 0, count = 0;
    for (const Request& r : REQUESTS)
        if (r.code == CODE) {
            first = r.first;
            count = r.count;
        }
    // A start in the output's units: the model reader takes a constant at the rounding level of
    // the output's units for none, and the estimation ends near where it starts, so a fixed
    // start would give the same data in other units another model. It is written in the
    // twelve-column field the reader takes, to four significant digits as every start of a
    // model request; data near 100 keep the table's text.
    const double units = output_start_units();
    for (int32_t i = first; i < first + count; ++i) {
        FChar<WRITTEN> line;
        line = BJ4TAB[static_cast<std::size_t>(i - 1)];
        for (const OutputStart& o : OUTPUT_STARTS)
            if (o.line == i && units != 1.0) {
                line.blank();
                write_internal(line.sub(1, 12), "(D12.4)", {o.at_100 * units});
            }
        uwrite(iu, "(200A)", {line});
    }
    FILECLOSE(iu, 0);
}

bool predefined_model(int32_t CODE) {
    for (const Request& r : REQUESTS)
        if (r.code == CODE) return true;
    return false;
}

}  // namespace qbx
