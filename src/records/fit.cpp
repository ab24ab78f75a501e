/*
 * Defines the current fit, the intermittent road's fit and the admissibility bound; store writes a
 * whole Fit through the four single-field setters.
 */
#include "records/fit.h"

namespace qbx {

FitRecord RSQOUT;
IntervalModelFit INTERVAL_FIT;
double CIBOUND;

void FitRecord::store_statistics(double r, double varres, double asos) {
    R = r;
    VARRES = varres;
    ASOS = asos;
}

void FitRecord::store_df(int32_t idfres) { IDFRES = idfres; }

void FitRecord::store_parameters(int32_t npmod) { NPMOD = npmod; }

void FitRecord::store_aic(double aicval, int32_t iehset) {
    AICVAL = aicval;
    IEHSET = iehset;
}

void FitRecord::store(const Fit& fit) {
    store_statistics(fit.R, fit.VARRES, fit.ASOS);
    store_df(fit.IDFRES);
    store_parameters(fit.NPMOD);
    store_aic(fit.AICVAL, fit.IEHSET);
}

// Storing a default Fit zeroes every field through those same setters.
void FitRecord::reset() { store(Fit{}); }

void reset_fit_records() {
    RSQOUT.reset();
    // The intermittent fit goes back to unknown with a zero fit.
    INTERVAL_FIT = IntervalModelFit{};
    CIBOUND = 0.0;
}

}  // namespace qbx
