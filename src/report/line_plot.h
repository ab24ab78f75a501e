// Character line plots in the text report: one printed line per period, the date at the left,
// a band of 56 cells in which each value is marked by a letter, and the values to its right.
#pragma once

#include <cstdint>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Cells of the plotting band (columns 10 to 65).
constexpr int32_t PLOT_CELLS = 56;

// A character line plot of NSER series of NPTS values (series s from element 1 + (s - 1) LDY
// of Y) with the first LNAME characters of NAMES as labels, on IUNIT, built in the line buffer
// LBUF of which LMAX characters may be used (a plot of k series needs 13 k + 66): KPLOT the
// plot kind (6 and 7 print no legend and label row i with observation i, the others with
// i + IBREAK - 1; 7 goes to the report unit 14 with its own title); IFIX 1 takes the range
// YMIN..YMAX as given, else it is computed from the values and returned; NF forecasts FC shown
// from row NFC (0: none), marked "F"; ISYMB 2 labels every series "R"; IOFF is added to the
// year of annual labels; ISTAT := 0. Nothing under "ROLLING.KVP".
void PLTLINA(int32_t KPLOT, FVec<const double> Y, int32_t LDY, int32_t NPTS, int32_t NSER, int32_t IFIX,
             double& YMIN, double& YMAX, FVec<const FChar<22>> NAMES, int32_t LNAME, int32_t& IUNIT,
             FChar<600>& LBUF, int32_t LMAX, int32_t& ISTAT, int32_t NFC, int32_t NF, FVec<const double> FC,
             int32_t ISYMB, int32_t IOFF);

// As PLTLINA, for a plot that the run may draw again with the same inputs: a plot whose every
// input (arguments, all of Y and FC, the names, the scale switch and what the date labels are
// formed from) equals that of the last one drawn here writes that one's records again, without
// forming them, and leaves the same results in its arguments.
void repeatable_line_plot(int32_t KPLOT, FVec<const double> Y, int32_t LDY, int32_t NPTS, int32_t NSER, int32_t IFIX,
                          double& YMIN, double& YMAX, FVec<const FChar<22>> NAMES, int32_t LNAME, int32_t& IUNIT,
                          FChar<600>& LBUF, int32_t LMAX, int32_t& ISTAT, int32_t NFC, int32_t NF,
                          FVec<const double> FC, int32_t ISYMB, int32_t IOFF);

// Forgets the plot kept by repeatable_line_plot (a fresh call of the engine).
void forget_kept_plot();

// The cell (1 to PLOT_CELLS) of the band on the range YMIN..YMAX in which value V is marked:
// the first cell whose centre lies within half a cell width of V (the upper edge widened by
// 1e-8); 0 when V lies outside every cell.
int32_t plot_cell(double V, double YMIN, double YMAX);

}  // namespace qbx
