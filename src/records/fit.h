// The fit statistics of the current model (RSQOUT) and the bound of the factor admissibility
// check (CIBOUND). Owned by src/foundation/: RSQ fills RSQOUT and MSCI reads CIBOUND; the
// estimation, revision, modelling, forecasting and run stages read the statistics, and the
// callers of MSCI store the bound before each call. IEHSET is set with the fit's Akaike value
// (store_fit_aic).
#pragma once

#include <cstdint>

namespace qbx {

struct RsqoutRecord {
    double R;       // R-squared of the current model, 0 when not above 1e-5 or no better than the mean
    double VARRES;  // residual variance: sum of squared residuals over (residuals - parameters)
    double ASOS;    // sum of squared residuals

    RsqoutRecord() = default;
    RsqoutRecord(const RsqoutRecord&) = delete;
    RsqoutRecord& operator=(const RsqoutRecord&) = delete;
    void reset();
};

extern RsqoutRecord RSQOUT;

// 1 once a stage has stored the Akaike value of a fit whose statistics RSQOUT holds (every
// call that is not under the weighted estimation and has residuals and degrees of freedom
// left); the stages that put the final model back save and restore it.
extern int32_t IEHSET;

// The bound B of the admissibility tests of MSCI: 1 tests the exact stationarity (or
// invertibility) region, values below 1 demand a margin, a huge value accepts everything.
// Other name: BNDCI.
extern double CIBOUND;

// All of them back to the state of a freshly loaded library (all zero).
void reset_fit_records();

}  // namespace qbx
