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

void FitRecord::reset() {
    store_statistics(0.0, 0.0, 0.0);
    store_df(0);
    store_parameters(0);
}

void reset_fit_records() {
    RSQOUT.reset();
    CIBOUND = 0.0;
    IEHSET = 0;
}

}  // namespace qbx
