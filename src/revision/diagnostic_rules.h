// The rule sets of one diagnostic-checking call: the admissibility rules of the output's noise
// factors (the repairs made right after the residual autocorrelation report, and those made
// after the cross-correlations) and the residual sufficiency rules. Only the stage itself
// (diagnostic_checking.cpp) calls them; they share the call's state through DcCall.
#pragma once

#include <cstdint>

#include "runtime/farray.h"

namespace qbx {

// Residual statistics of one call, in fixed storage: lags 1..nstat were computed (the lag
// count may grow past them within the call; the rules never read beyond nstat).
constexpr int32_t DC_MAXLAG = 1000;

struct DcCall {
    int32_t& IAGAIN;
    int32_t& NRES;
    int32_t& NLAGS;
    int32_t NPEST;
    FVec<int32_t> IDCFIRST;  // the six once-per-run flags
    FVec<int32_t> FFLAG;     // flags per noise factor (at least 4 places)
    FVec<double> work;       // room for the expanded polynomial of the admissibility check
    int32_t kinddc_entry;    // KINDDC as the call found it
    int32_t ICALLDC;
    int32_t nstat;           // lags with statistics
    FVec<const double> r;    // residual autocorrelations r(1..nstat)
    FVec<const double> se;   // their standard errors
    FVec<const double> pacf; // partial autocorrelations
    FVec<const double> acov; // autocovariances of lags 0..nstat (entry k + 1 is lag k)
    FVec<int32_t> ISIG;      // significant-lag marks, 1..nstat
    double resid_mean;
    bool flagged = false;         // a factor was flagged by the admissibility check
    bool changed = false;         // a rule changed the model and asked for an estimation
    bool structure_added = false; // the sufficiency rules left a proposal (summary flag)
};

// What a rule set asks of the stage.
enum class DcNext { go_on, end_call };

// The rules made right after the residual autocorrelation report (random walk, admissibility,
// differencing instead of a non-stationary factor); only when the output's first
// coefficient lies at lag 1.
DcNext admissibility_rules(DcCall& c);
// The noise rules made after the cross-correlations, in order; end_call when one returned.
DcNext noise_rules(DcCall& c);
// The stochastic sufficiency rules; go_on means: go on with the summary.
DcNext sufficiency_rules(DcCall& c);

// Helpers on the output series' slot shared by the rule sets.
int32_t output_coefficients();                   // coefficients of all its factors
int32_t factor_start(int32_t f);                 // position of factor f's first coefficient
void clear_output_factors();                     // the output keeps no factors
bool add_differencing(int32_t k, int32_t lag);   // one more factor at lag, unless k has three
bool any_input_named(const char* prefix);        // an input's name begins with prefix
bool any_input_of_kind(int32_t kind);            // an input is an intervention of that kind

}  // namespace qbx
