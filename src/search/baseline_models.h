// The baseline models of a data set with inputs: every series that is not of type 1 (the
// output series included) is modelled on its own by a full run of the stage driver (call
// kind 4). Each model is stored in the series' "PWnnn.123" (nnn its slot) and read into its
// slot of IPMODEL, where identification finds its prewhitening filter and the forecasting
// stage the input's own model; an input's model equation is kept in "<name>.QUE", and the
// future values of a series in "<name>.ORP". The data set, the names, the types and the run
// settings the runs change are put back afterwards; the model record, DOITAFLAG (1), NLAMB
// (1), ARBOUND, IQUIET, IPULSE, ISPULS and the estimation report switches stay as the last
// run left them (the caller saves and restores them around the pass).
#pragma once

#include <cstdint>
#include <string>

#include "records/hostargs.h"

namespace qbx {

// The version used with retained values (or a first series named "VEZEDI..."): the baseline
// runs make no forecasts when there are retained or future values, and an ".ORP" file holds
// the series' own baseline forecasts. MODELP is handed to the stage driver.
void DOITA(HostVec<int16_t> MODELP);
// The version used otherwise: the baseline runs forecast whenever NF > 0; the ".ORP" file of
// a stochastic series (type 0) holds its baseline forecasts, that of a type-2 input its
// future values from "DATAYOU.123", and a series of another type gets none.
void DOITB(HostVec<int16_t> MODELP);

// ".ORP" files are written only from forecasts the series' own baseline run made (or, for a
// type-2 input, from its own block of "DATAYOU.123"): a run that ended before forecasting
// leaves no file, so rows after NOB that another series' run left in the work column are
// never taken for this series' future values, and the forecasting stage forecasts the input
// from its model instead.

// The name of a file of the baseline pass for series M: "PW" + M in three digits + EXT
// ("PW007.123" holds series 7's model).
std::string input_model_name(int32_t m, const char* ext = ".123");

namespace baseline {

// The number of steps t = 1..NOB-1 at which X(t+1) is zero or does not move from X(t) (both
// within 1e-5 of the series' scale, series_scale, so that a series in any units has the same
// flat steps), X given from its first value: a series with more than half its steps flat,
// or fewer than 5 observations, is given the mean model.
int32_t flat_steps(const double* x, int32_t nob);

}  // namespace baseline

}  // namespace qbx
