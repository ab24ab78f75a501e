// The fit record of the current model (RSQOUT) and the bound of the factor admissibility
// check (CIBOUND). The estimation fills RSQOUT where it takes the model's residuals (FITSTAT and
// RSQ of src/foundation/, the Akaike value by store_fit_aic) and the model's routines of
// src/model/ keep its parameter count; the estimation, revision, modelling, forecasting,
// report and run stages read it, and the callers
// of MSCI store the bound before each call.
#pragma once

#include <cstdint>

namespace qbx {

// The fit of one model as a value: what the estimation found for it. An estimate of a model
// beside the current one (the summary and robust pages, the reduced model of the comparison)
// keeps that model's fit in such a value (BJES and BJEST with a Fit), so that RSQOUT keeps the
// current model's fit throughout and nothing has to be put back.
struct Fit {
    double R = 0.0;
    double VARRES = 0.0;
    double ASOS = 0.0;
    int32_t IDFRES = 0;
    int32_t NPMOD = 0;
    double AICVAL = 0.0;
    int32_t IEHSET = 0;
};

// Each field is written by one member routine only, so that every place that changes the fit
// is a call that can be found by its name.
struct FitRecord {
    double R;        // R-squared of the current model, 0 when not above 1e-5 or no better than the mean
    double VARRES;   // residual variance: sum of squared residuals over (residuals - parameters)
    double ASOS;     // sum of squared residuals
    int32_t IDFRES;  // residual degrees of freedom (residuals less parameters, at least 0); the
                     // results step returns it as STATISTICS(10)
    int32_t NPMOD;   // parameters of the current model (constant counted once)
    double AICVAL;   // Akaike value R ln(SOS / R) + 2 NPMOD + 2 of the fit, stored by the stages that
                     // print the fit's statistics block (store_fit_aic)
    int32_t IEHSET;  // 1 once a stage has stored the Akaike value of the fit (every call of
                     // store_fit_aic that is not under the weighted estimation and has residuals
                     // and degrees of freedom left), even when a zero variance left AICVAL as it was

    FitRecord() = default;
    FitRecord(const FitRecord&) = delete;
    FitRecord& operator=(const FitRecord&) = delete;

    // The statistics of a fit (all three at once: a caller that changes one passes the others on).
    void store_statistics(double r, double varres, double asos);
    void store_df(int32_t idfres);
    void store_parameters(int32_t npmod);
    void store_aic(double aicval, int32_t iehset);
    // The whole fit of a model, and the fit as a value.
    void store(const Fit& fit);
    Fit value() const { return Fit{R, VARRES, ASOS, IDFRES, NPMOD, AICVAL, IEHSET}; }
    void reset();
};

extern FitRecord RSQOUT;

// The intermittent-demand road's final model (the demand sizes over the intervals between
// demands) as it stood when it made the forecasts: its rows are the demand events, and once the
// forecasts are turned back into periods the data set is the whole series again, over which
// the results step must not judge that model. KNOWN is false on every other road.
struct IntervalModelFit {
    bool known = false;
    Fit fit;
};
extern IntervalModelFit INTERVAL_FIT;

// The bound B of the admissibility tests of MSCI: 1 tests the exact stationarity (or
// invertibility) region, values below 1 demand a margin, a huge value accepts everything.
// Other name: BNDCI.
extern double CIBOUND;

// All of them back to the state of a freshly loaded library (all zero).
void reset_fit_records();

}  // namespace qbx
