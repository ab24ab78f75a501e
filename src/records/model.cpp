#include "records/model.h"

#include "runtime/memory.h"

namespace qbx {

ImmodelRecord IMMODEL;
IpmodelRecord IPMODEL;
int32_t NPMOD;
FArray<FChar<22>, MAXSLOT> SERNAM2;

void reset_sernam2() {
    for (auto& s : SERNAM2) s.blank();
    register_array_name(SERNAM2.data(), sizeof SERNAM2, "SERNAM2");
}

void ImmodelRecord::reset() {
    zero_bytes(this, sizeof *this);  // only the pages of the slots in use cost anything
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
    zero_bytes(this, sizeof *this);  // only the pages of the slots in use cost anything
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

}  // namespace qbx
