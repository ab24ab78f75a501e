// The work storage of the forecasting stage: the partition matrix of fitted and predicted
// values, and the simulation's work record. The large arrays are never cleared as a whole
// (that would touch tens of megabytes on every call): each user clears the rows and columns
// it is about to use, as the stage that fills them says.
// Owned by src/forecast/.
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int32_t MAXXWORK = 10000;  // rows of a column of XWORK
constexpr int32_t MAXSIMS = 10600;   // rows of a column of SIMS
constexpr int32_t MAXAAXF = 1590000; // values of the causal inputs' paths (SIMWORK.AAXF)

// The shared work matrix of 10000 rows per column. After forecasting it holds the partition
// of every fitted and predicted value of the output series k (column j < k the contribution
// of input j, column k the lagged-output part, k + 1 the error part, k + 2 the fitted or
// predicted value; the last two only for k < 149); column 1 carries the fitted values for the
// fitted-values report when nothing was estimated.
extern FArray2<double, MAXXWORK, MAXSER> XWORK;

// The work record of the simulation-based limits.
struct SimworkRecord {
    int32_t KPER;                              // current period minus the forecast origin
    FArray<double, 10000> DRAWS;               // draws of the current period
    FArray<double, 10000> FDUM;                // residual pool of the current period, sorted
    FArray2<double, MAXSIMS, MAXSER> SIMS;     // simulated values (column = forecast period);
                                               // also the engine's copy of the data matrix
    // Simulated paths of the causal inputs read from their path files: the block of input
    // slot j holds, at ((j - 1) x NF + q - 1) x NSIM + i, path i of forecast period q.
    FArray<double, MAXAAXF> AAXF;
    int32_t AAXFNSIM;                          // paths per period of the blocks read
    int32_t NCAUS;                             // causal inputs with a path file
    FArray<FChar<22>, MAXSER> CAUSNAM;         // their names
    FArray<int32_t, MAXSER> PATHOK;            // 1 for an input whose paths are read
    FChar<8> FMTSIM;                           // format of the values in the XML file
    // The simulation's files while a horizon is simulated (0: not open): "SIPLIM.TXT", the
    // sample file "<stem>.XML", the path file "<stem>.FUM" and the debug file "WDD.OUT".
    int32_t IUSIP;
    int32_t IUXML;
    int32_t IUFUM;
    int32_t IUWDD;
    FArray<double, MAXNF> FMUL;                // inflation factor of each forecast period
    int32_t NFMUL;                             // factors read from "FOREMUL.TXT"
    double SIMTOT;                             // point forecasts summed over the horizon
    double SIPMIN;                             // smallest and largest value of the last
    double SIPMAX;                             // period written to the sample file
    double SD1;                                // standard deviation of period 1's values

    SimworkRecord() = default;
    SimworkRecord(const SimworkRecord&) = delete;
    SimworkRecord& operator=(const SimworkRecord&) = delete;
    // Clears the counts and the small fields; the value arrays are cleared by their users.
    void reset();
};

extern SimworkRecord SIMWORK;

// Forecasting stages the engine has run in this call; its stage banner shows the count.
extern int32_t NFSTAGE;
// The dynamic inputs of the lite model: 1 for an input whose future values a scorer of the
// lite model may change, else 0. The lite-model writer marks them and its forecast filter
// separates their terms by them; other routines may use the array as scratch, so it means
// something only from the marking to the end of the lite model's forecasts.
extern FArray<int32_t, MAXSER> LITEDYN;

// Resets the forecasting stage's work storage to the state of a freshly loaded library, as
// far as any reader can tell (the large arrays are cleared by their users before reading).
void reset_forecast_work();

}  // namespace qbx
