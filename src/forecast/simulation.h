// The simulated paths of the output's forecasts: for each forecast period the residual
// bootstrap draws the period's shocks (BJSS), the paths around the point forecast give the
// percentile limits that "SIPLIM.TXT" carries to the forecast report, and the path and
// sample files keep every simulated value (SIPSIM); after the last period the summed paths
// close the limits file (close_simulation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/farray.h"

namespace qbx {

constexpr std::string_view SIPLIM = "SIPLIM.TXT";  // the simulated limits of the run

// 1 when the shocks of a forecast period are drawn from the residuals of the same weekday.
extern int32_t IDAYVAR;

// What the causal inputs' simulated paths move the output's paths through: the expanded
// polynomials of the model (column l of P holds the NP(l) terms of input l), the data matrix
// X whose rows after ORIGIN hold the inputs' values that the point forecasts used, and the
// forecast origin.
struct CausalTerms {
    FMat<const double> P;
    FVec<const int32_t> NP;
    FMat<const double> X;
    int32_t ORIGIN = 0;
};

// The residual bootstrap of forecast period SIMWORK.KPER: SIMSET.NSIM normal deviates drawn
// from RUNCTL.ISEED are mapped through Student's t distribution function onto the sorted
// residual pool (the history residuals A(IAAPTR..NOB) scaled by pool_scale, with the pulse
// effects added back when future pulses are allowed) and centred on the mean of the draws
// between the ranks of the limits (so that the point forecast lies inside its limits); the
// shocks are left in SIMWORK.DRAWS and the seed advanced by 759. An empty pool switches the simulation off
// with a report note; the weight-based limits then stand.
void BJSS(FVec<const double> A);

// The simulated values of forecast period q around the point forecast FC: opens the
// simulation files at q = 1, composes the paths from the period's shocks scaled by the
// period's inflation factor and, with CAUSAL, the deviations of the causal inputs' paths
// from their forecast values through the model's terms (add_causal_correction), writes the sample element and the path block, takes the limits
// of the sorted values at ranks LO and HI (MED the median), writes the period's six records
// to "SIPLIM.TXT", runs the critical-value test while one is requested, and adds the period
// to the summed paths.
void SIPSIM(int32_t q, double FC, int32_t LO, int32_t HI, int32_t MED, const CausalTerms* CAUSAL = nullptr);

// Adds to the NSIM values S(1..NSIM) of forecast period q the correction of every input whose
// paths were read (SIMWORK.PATHOK) and whose polynomial fits the horizon: for each term m
// whose period q - m + 1 lies in the horizon, the coefficient times the deviation of the
// input's path from the value the point forecast used in that period. Path i of the output
// takes path NSIM + 1 - i of each input. The correction follows the input terms alone; it
// does not feed back through the lagged output.
void add_causal_correction(int32_t q, FVec<double> S, int32_t NSIM, const CausalTerms& M);

// After the last period: the summed paths sorted and their group (ranks LO and HI) written,
// "SIPLIM.TXT" closed and kept, the debug file's tail written.
void close_simulation(int32_t LO, int32_t HI);

// The run log's records of the draws' conversion, "(I4,4F10.3,10X,I4)" of the draw's number,
// its deviate, the deviate's square, its probability, the pool value it lands on and that
// value's position. The last two fields depend on the position alone: they are formed once
// for each pool value (start), the first four for each draw (record).
class ConversionRecords {
public:
    // The pool POOL(1..N) of the period's draws. The fields of a pool the same to the bit as
    // the last one are kept (the periods of a horizon share their pool).
    void start(FVec<const double> POOL, int32_t N);
    // The record of draw I with deviate Z, its square ZZ and probability P, landing on pool
    // position J (1..N of start).
    std::string_view record(int32_t I, double Z, double ZZ, double P, int32_t J);

private:
    static constexpr std::size_t kHead = 34;  // I4,3F10.3
    static constexpr std::size_t kTail = 24;  // F10.3,10X,I4
    std::vector<double> pool_;
    std::vector<char> tails_;
    char rec_[kHead + kTail] = {};
};

// The pool position a bootstrap draw takes: int(NU x P + 1) for the t distribution value P
// of the draw on scale NU, kept within the N residuals of the pool.
int32_t bootstrap_index(int32_t NU, double P, int32_t N);

// The factor that gives N residuals of the current model the spread of the output's error
// variance: sqrt(N / (N - NPMOD)), 1 when the model leaves no degrees of freedom (its
// variance is then the residuals' own mean square) or there are no residuals.
double pool_scale(int32_t N);

// The ranks of the simulated values that give the lower and upper limit and the median of a
// forecast period, among NSIM sorted values at confidence CLFORE percent; each is kept within
// 1..NSIM (all 0 when NSIM < 1).
struct PercentileRanks {
    int32_t lo = 0;
    int32_t hi = 0;
    int32_t med = 0;
};
PercentileRanks percentile_ranks(int32_t NSIM, double CLFORE);

// Whether ranks lo and hi of NSIM sorted paths give limits at the confidence CLFORE (per
// cent). On average (hi - lo) / (NSIM + 1) of the distribution lies between the values of
// the two ranks. The rank rule rounds its ranks and falls a little short with many paths
// (1000 paths: 94.9 % at 95 %); a shortfall of more than half a point (few paths: 3 paths
// put the upper limit on the median, 41 cover about 88 %) widens the ranks to the nearest
// pair that covers the confidence, and when even the smallest and the largest path cannot
// (fewer than (1 + c) / (1 - c) paths: 39 for 95 %) the paths give no limits.
enum class RankCover { kept, widened, too_few };
RankCover cover_confidence(int32_t NSIM, double CLFORE, PercentileRanks& ranks);

// The rank of the simulated value tested against a critical value at confidence P percent:
// (P x NSIM) / 100, kept within 1..NSIM.
int32_t critical_rank(int32_t P, int32_t NSIM);

}  // namespace qbx
