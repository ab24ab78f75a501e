#include "model/model.h"

#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

void ACON1(double C) {
    Trace t("ACON1");
    IMMODEL.IM_PWR(1, 1) = 1.0;
    IMMODEL.IM_PWR(1, 2) = 0.0;
    IMMODEL.IM_ND(1) = 0;
    IMMODEL.IM_DLAG(1, 1) = 0;
    IMMODEL.IM_NF(1, 1) = 0;
    IMMODEL.IM_NF(2, 1) = 0;
    IMMODEL.IM_NPF(1, 1) = 0;
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = C;
}

double ar_gain(const ImmodelRecord& M, int32_t k) {
    double gain = 1.0;
    int32_t pos = 0;
    const int32_t nden = M.IM_NF(1, k) < MAXFAC ? M.IM_NF(1, k) : MAXFAC;
    for (int32_t f = 1; f <= nden; ++f) {
        double sum = 0.0;
        for (int32_t c = 1; c <= M.IM_NPF(f, k) && pos < MAXNP; ++c) sum += M.IM_PAR(++pos, k);
        gain *= 1.0 - sum;
    }
    return gain;
}

namespace {

// Factors of slot k that the count can see: a slot holds at most MAXFAC factors, so a count
// beyond that (which no valid model carries) does not read into the next slot.
int32_t slot_factors(int32_t k) {
    const int32_t nf = IMMODEL.IM_NF(1, k) + IMMODEL.IM_NF(2, k);
    return nf < MAXFAC ? nf : MAXFAC;
}

int32_t slots() { return DATSET.NSERIE < MAXSLOT ? DATSET.NSERIE : MAXSLOT; }

int32_t count_parameters() {
    int32_t np = IMMODEL.ICONST == 1 ? 1 : 0;
    for (int32_t k = 1; k <= slots(); ++k)
        for (int32_t f = 1; f <= slot_factors(k); ++f) np += IMMODEL.IM_NPF(f, k);
    return np;
}

}  // namespace

void NPAZ(int32_t& NP, int32_t ICALL) {
    Trace t("NPAZ", 6, 8, "(I3)", {ICALL});
    NP = count_parameters();
}

void CNTPAR() { NPMOD = count_parameters(); }

void NPAY(int32_t& NP, int32_t ICALL) {
    Trace t("NPAY");
    (void)ICALL;
    const int32_t logu = UNITS.LOGU;
    int32_t np = IMMODEL.ICONST == 1 ? 1 : 0;
    uwrite_list(logu, {IMMODEL.ICONST, DATSET.NSERIE});
    for (int32_t k = 1; k <= slots(); ++k) {
        uwrite_list(logu, {k, IMMODEL.IM_NF(1, k), IMMODEL.IM_NF(2, k)});
        for (int32_t f = 1; f <= slot_factors(k); ++f) {
            const int32_t before = np;
            np += IMMODEL.IM_NPF(f, k);
            uwrite_list(logu, {before, np});
        }
    }
    uwrite_list(logu, {int32_t{9999}});
    NP = np;
}

void NOOP() {}

}  // namespace qbx
