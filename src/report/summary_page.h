// The writers of the executive summary page "STAT.HTM": a short stand-alone page on the final
// model of the output series (header, a parameter-break note, the model's statistics and
// equation block, the model section, the histograms of the output and of
// the residuals and the model's equation), and of the page "ROBUST.TXT" that shows the model
// estimated without its intervention inputs. The modelling stage runs the estimates between
// these writers and prints the model section (modelling/summary_stage.h); the writers print
// what it leaves.
#pragma once

#include <cstdint>

#include "records/fit.h"

namespace qbx {

// Opens "STAT.HTM" on a free unit IU and points the report unit at it, then writes the page
// header, the title, the break line when the constancy test found a break, and the note line
// for KODE (3: a power transformation; 2 and above: the variance weights, when the
// variance-change test found a change). False, with IER as the open set it, when the page
// cannot be opened; with IER set by the header only the header is written.
bool begin_summary_page(int32_t KODE, int32_t& IU);

// The page's statistics and equation block from the model as it stands and its fit FIT (the
// estimate the page made of it), with the report switches of the model section after it
// turned on. False when the page shows nothing more:
// the residual variance is at most 1e-5, or IER is set. Otherwise the stage prints the model
// section (at prm_site::SUMMARY_PAGE) and then, with IER clear, summary_histograms().
bool summary_statistics(const Fit& FIT);

// The histograms of the output and of the residuals, each under its title when its file exists.
void summary_histograms();

// The final model's equation (when IER is clear and "EQUATION.TXT" exists), the closing tags,
// and the page closed.
void end_summary_page(int32_t IU);

// The report line that says no page is made for a near-perfect fit.
void summary_not_available();

// Opens "ROBUST.TXT" on a free unit IU, points the report unit at it and writes the page
// header. False when the page cannot be opened or its header fails (the page is then closed).
bool begin_robust_page(int32_t& IU);

// With the debug switch: the line that ends the intervention-free estimate and the R-squared
// of its fit FIT.
void robust_estimate_line(const Fit& FIT);

}  // namespace qbx
