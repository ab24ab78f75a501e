#include "records/fit.h"

namespace qbx {

RsqoutRecord RSQOUT;
double CIBOUND;
int32_t IEHSET;

void RsqoutRecord::reset() {
    R = 0.0;
    VARRES = 0.0;
    ASOS = 0.0;
}

void reset_fit_records() {
    RSQOUT.reset();
    CIBOUND = 0.0;
    IEHSET = 0;
}

}  // namespace qbx
