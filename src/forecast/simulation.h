// The simulated paths of the output's forecasts: for each forecast period the residual
// bootstrap draws the period's shocks (BJSS), the paths around the point forecast give the
// percentile limits that "SIPLIM.TXT" carries to the forecast report, and the path and
// sample files keep every simulated value (SIPSIM); after the last period the summed paths
// close the limits file (close_simulation).
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// The residual bootstrap of forecast period SIMWORK.KPER: SIMSET.NSIM normal deviates drawn
// from RUNCTL.ISEED are mapped through Student's t distribution function onto the sorted
// residual pool (the history residuals A(IAAPTR..NOB), with the pulse effects added back
// when future pulses are allowed) and centred; the shocks are left in SIMWORK.DRAWS and the
// seed advanced by 759. An empty pool switches the simulation off with a report note; the
// weight-based limits then stand.
void BJSS(FVec<const double> A);

// The simulated values of forecast period q around the point forecast FC: opens the
// simulation files at q = 1, composes the paths from the period's shocks scaled by the
// period's inflation factor, writes the sample element and the path block, takes the limits
// of the sorted values at ranks LO and HI (MED the median), writes the period's six records
// to "SIPLIM.TXT", runs the critical-value test while one is requested, and adds the period
// to the summed paths.
void SIPSIM(int32_t q, double FC, int32_t LO, int32_t HI, int32_t MED);

// After the last period: the summed paths sorted and their group (ranks LO and HI) written,
// "SIPLIM.TXT" closed and kept, the debug file's tail written.
void close_simulation(int32_t LO, int32_t HI);

// The pool position a bootstrap draw takes: int(NU x P + 1) for the t distribution value P
// of the draw on scale NU, kept within the N residuals of the pool.
int32_t bootstrap_index(int32_t NU, double P, int32_t N);

// The rank of the simulated value tested against a critical value at confidence P percent:
// (P x NSIM) / 100, kept within 1..NSIM.
int32_t critical_rank(int32_t P, int32_t NSIM);

}  // namespace qbx
