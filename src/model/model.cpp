#include "model/model.h"

#include <cstring>

#include "foundation/format.h"
#include "foundation/iounit.h"
#include "foundation/trace.h"
#include "foundation/units.h"
#include "input/datset.h"

namespace qbx {

ImmodelRecord IMMODEL;
IpmodelRecord IPMODEL;
int32_t NPMOD;

void ImmodelRecord::reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    register_array_name(IM_NF.data(), sizeof IM_NF, "IM_NF");
    register_array_name(IM_NPF.data(), sizeof IM_NPF, "IM_NPF");
    register_array_name(IM_LAG.data(), sizeof IM_LAG, "IM_LAG");
    register_array_name(IM_PAR.data(), sizeof IM_PAR, "IM_PAR");
    register_array_name(IM_SE.data(), sizeof IM_SE, "IM_SE");
    register_array_name(IM_ND.data(), sizeof IM_ND, "IM_ND");
    register_array_name(IM_DLAG.data(), sizeof IM_DLAG, "IM_DLAG");
    register_array_name(IM_PWR.data(), sizeof IM_PWR, "IM_PWR");
    register_array_name(IM_LEAD.data(), sizeof IM_LEAD, "IM_LEAD");
}

void IpmodelRecord::reset() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    register_array_name(IP_ICON.data(), sizeof IP_ICON, "IP_ICON");
    register_array_name(IP_CONST.data(), sizeof IP_CONST, "IP_CONST");
    register_array_name(IP_PWR.data(), sizeof IP_PWR, "IP_PWR");
    register_array_name(IP_NF.data(), sizeof IP_NF, "IP_NF");
    register_array_name(IP_NPF.data(), sizeof IP_NPF, "IP_NPF");
    register_array_name(IP_LAG.data(), sizeof IP_LAG, "IP_LAG");
    register_array_name(IP_PAR.data(), sizeof IP_PAR, "IP_PAR");
    register_array_name(IP_ND.data(), sizeof IP_ND, "IP_ND");
    register_array_name(IP_DLAG.data(), sizeof IP_DLAG, "IP_DLAG");
}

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
    FChar<12> name;
    name = "NPAZ";
    write_internal(name.sub(6, 8), "(I3)", {ICALL});
    Trace t(name.str());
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
