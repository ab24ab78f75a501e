// Simulation of a series from the current model: BJSIM runs the model's difference equation
// forward over 10000 steps from random shocks (and the observed inputs), keeps the tail as
// the new output series and writes it to "SIMDATA.TXT" and "SIMDATA.ASC"; VEZEDI prepares it
// for the simulation-only run of "VEZEDI.KVP" (whose product is the random sample
// "VEZEDI.FUM"); BJMAINS prepares it for the modelling driver's simulation road and prints
// the simulated series.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

constexpr int32_t SIM_STEPS = 10000;   // simulation steps, and rows of a work-space column
constexpr int32_t SIM_KEPT_ONE = 300;  // values a one-series simulation hands on

// Simulates the output series. WORK is the real work space seen as columns of SIM_STEPS
// values (at least NSERIE + 1 of them, the first NSERIE + 1 cleared by the caller): input j
// goes right-aligned into column j, the simulated output into column NSERIE; SHOCK is column
// NSERIE + 1. VARNOI (the noise variance; at most 1e-11 UNITS^2 takes FALLBACK and keeps it), ISEED
// (the seed, which the histogram draws of "VEZEDI.KVP" replace), IA the generator's table,
// MLOST (out) the steps lost to the expanded model. UNITS carries the bounds on the noise
// variance and on the constant (a constant of at most 1e-6 UNITS is made 0) from data near 100
// to the output's units: output_units_ratio() of the observed output, which the callers
// measure before a one-series run sets NOB to the simulation's length.
// The model is run as expanded: each input's polynomial carries that input's own differencing
// (the expansion puts it there), so the inputs act on the output as the model says.
// One series: the last 300 of the 10000 steps are kept and NOB := 300; several series: the
// last NOB. The kept values, transformed back with the output's power, go to YW, to the start
// of WORK, to the output's column of X and to its block of XRAW, and to the two files.
// A failure of the expansion or the filter leaves its IER; the files are written with what
// there is, the inverse transform and the statistics are left out. A simulated value that
// the output's power cannot take back (not positive under a negative power, say) leaves IER
// 2449 after the files are written.
void BJSIM(double& VARNOI, double& ISEED, FVec<double> WORK, FVec<double> SHOCK, FVec<int32_t> IA,
           double FALLBACK, int32_t& MLOST, double UNITS = 1.0);

// The simulation-only run: the series simulated from the current model with the draws of the
// random source, which under switch VEZEDI writes "VEZEDI.FUM". IER 1035 when the data cannot
// be prepared (a value beyond 1e100), 57 when the work space is too small.
void VEZEDI();

// The simulation road of the modelling driver: the output series simulated from the start
// model (one series: from 10000 steps, of which the last 300 are kept), summarised, plotted on
// the report and listed in the run log. IER as VEZEDI.
void BJMAINS();

}  // namespace qbx
