#include "records/fit.h"

namespace qbx {

FitRecord RSQOUT;
double CIBOUND;
int32_t IEHSET;

void FitRecord::store_statistics(double r, double varres, double asos) {
    R = r;
    VARRES = varres;
    ASOS = asos;
}

void FitRecord::store_df(int32_t idfres) { IDFRES = idfres; }

void FitRecord::store_parameters(int32_t npmod) { NPMOD = npmod; }

void FitRecord::store_aic(double aicval) { AICVAL = aicval; }

void FitRecord::store(const Fit& fit) {
    store_statistics(fit.R, fit.VARRES, fit.ASOS);
    store_df(fit.IDFRES);
    store_parameters(fit.NPMOD);
    store_aic(fit.AICVAL);
}

void FitRecord::reset() { store(Fit{}); }

void reset_fit_records() {
    RSQOUT.reset();
    CIBOUND = 0.0;
    IEHSET = 0;
}

}  // namespace qbx
