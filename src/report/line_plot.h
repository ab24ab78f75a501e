// Character line plots in the text report: one printed line per period, the date at the left,
// a band of 56 cells in which each value is marked by a letter, and the values to its right.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Cells of the plotting band (columns 10 to 65).
constexpr int32_t PLOT_CELLS = 56;

// The plot kinds KPLOT: the legend and the row labels depend on them (6 and 7 print no
// legend and label row i with observation i, the others with i + IBREAK - 1; 7 goes to the
// report unit 14 with its own title).
constexpr int32_t PLOT_OUTPUT_WITH_FORECASTS = 1;  // the output series with its forecasts
constexpr int32_t PLOT_DETECTION_PASS = 4;         // the residuals a detection pass starts from
constexpr int32_t PLOT_SIMULATED_SERIES = 5;       // a simulated series
constexpr int32_t PLOT_PLAIN = 6;                  // residuals, without legend
constexpr int32_t PLOT_PRE_DETECTION = 7;          // as 6, on unit 14, before the detection
constexpr int32_t PLOT_OUTPUT_SERIES = 15;         // the output series

// What a line plot is given: NSER series of NPTS values (series s from element 1 + (s - 1) LDY
// of Y) with the first LNAME characters of NAMES as labels, on IUNIT, built in the line buffer
// LBUF of which LMAX characters may be used (a plot of k series needs 13 k + 66); KPLOT the
// plot kind; IFIX 1 takes the range YMIN..YMAX as given, else it is computed from the values
// and returned; NF forecasts FC shown from row NFC (0: none), marked "F"; ISYMB 2 labels every
// series "R"; IOFF is added to the year of annual labels; ISTAT := 0. The references are the
// caller's. Callers build it in place with designated initialisers and leave out the fields
// whose value is the usual one: one series, the range computed, a name of 22 characters, the
// whole buffer, no forecasts, letters, no year offset.
struct LinePlotArgs {
    int32_t KPLOT;
    FVec<const double> Y;
    int32_t LDY;
    int32_t NPTS;
    int32_t NSER = 1;
    int32_t IFIX = 0;
    double& YMIN;
    double& YMAX;
    FVec<const FChar<22>> NAMES;
    int32_t LNAME = 22;
    int32_t& IUNIT;
    FChar<600>& LBUF;
    int32_t LMAX = 600;
    int32_t& ISTAT;
    int32_t NFC = 0;
    int32_t NF = 0;
    FVec<const double> FC = {};
    int32_t ISYMB = 0;
    int32_t IOFF = 0;
};

// A character line plot, one printed line per period. Nothing under "ROLLING.KVP".
void PLTLINA(const LinePlotArgs& args);

// As PLTLINA, for a plot that the run may draw again with the same inputs: a plot whose every
// input (arguments, all of Y and FC, the names, the scale switch and what the date labels are
// formed from) equals that of the last one drawn here writes that one's records again, without
// forming them, and leaves the same results in its arguments.
void repeatable_line_plot(const LinePlotArgs& args);

// Forgets the plot kept by repeatable_line_plot (a fresh call of the engine).
void forget_kept_plot();

// The cell (1 to PLOT_CELLS) of the band on the range YMIN..YMAX in which value V is marked:
// the first cell whose centre lies within half a cell width of V (the upper edge widened by
// 1e-8 for a range whose larger end is 100 in magnitude, in proportion to it otherwise); 0 when
// V lies outside every cell.
int32_t plot_cell(double V, double YMIN, double YMAX);

}  // namespace qbx
