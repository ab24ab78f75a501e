#include "revision/sufficiency_addition.h"

#include "foundation/trace.h"
#include "records/fit.h"
#include "records/model.h"

namespace qbx {

void MSADDM(int32_t IADD, int32_t ISIDE, int32_t& IPOLY, int32_t NADD, FVec<const int32_t> LAGADD,
            FVec<const double> PARADD, FVec<int32_t> NF, FVec<int32_t> NPF, FVec<int32_t> LAG, FVec<double> PAR,
            int32_t NPCAP, int32_t& IFULL, int32_t ICALL, FVec<double> SE) {
    Trace t("MSADDM", 7, 9, "(I3)", {ICALL});
    IFULL = 1;
    if (RSQOUT.NPMOD + NADD > NPCAP) return;

    // What the slices can hold: a refused addition changes nothing, so the model never holds
    // a factor without coefficients or a list longer than its arrays.
    const int32_t nfac = NF(1) + NF(2);
    int32_t ncoef = 0;
    for (int32_t f = 1; f <= nfac; ++f) ncoef += NPF(f);
    const bool fits = (ISIDE == 1 || ISIDE == 2) && NADD >= 1 && NADD <= LAGADD.size() &&
                      NADD <= PARADD.size() && ncoef + NADD <= LAG.size() && ncoef + NADD <= PAR.size() &&
                      (SE.size() == 0 || ncoef + NADD <= SE.size()) &&
                      (IADD == 1 ? nfac + 1 <= NPF.size() : IPOLY >= 1 && IPOLY <= nfac);
    if (!fits) return;

    IFULL = 0;
    RSQOUT.store_parameters(RSQOUT.NPMOD + NADD);

    // The factor that receives the coefficients, and where its new coefficients go.
    int32_t f = IPOLY;
    int32_t s = 1;
    if (IADD == 1) {
        f = ISIDE == 1 ? NF(1) + 1 : nfac + 1;
        IPOLY = f;
        for (int32_t g = 1; g < f; ++g) s += NPF(g);
        for (int32_t g = nfac; g >= f; --g) NPF(g + 1) = NPF(g);  // room for the new factor's count
    } else {
        for (int32_t g = 1; g < f; ++g) s += NPF(g);
        const int32_t end = s + NPF(f);
        while (s < end && LAG(s) <= LAGADD(1)) ++s;
    }

    const bool with_se = SE.size() > 0;
    for (int32_t j = ncoef; j >= s; --j) {
        LAG(j + NADD) = LAG(j);
        PAR(j + NADD) = PAR(j);
        if (with_se) SE(j + NADD) = SE(j);
    }
    for (int32_t i = 1; i <= NADD; ++i) {
        LAG(s + i - 1) = LAGADD(i);
        PAR(s + i - 1) = PARADD(i);
        if (with_se) SE(s + i - 1) = 0.0;
    }

    if (IADD == 1) {
        NF(ISIDE) += 1;
        NPF(f) = NADD;
    } else {
        NPF(f) += NADD;
    }
}

}  // namespace qbx
