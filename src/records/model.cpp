/*
 * Holds the model slot records IMMODEL and IPMODEL and the series names SERNAM2, with their resets
 * and the copies between them. Arrays are numbered from 1, with the slot as the last index except
 * in the power arrays, which put the slot first. Each reset zeroes its record and then registers
 * its arrays' names. copy_prewhitening_to_slot and copy_slot_to_prewhitening move one model's
 * factor counts, parameters, lags, differencing and powers between an IPMODEL column and an
 * IMMODEL slot. copy_slot_structure copies one slot onto another within IMMODEL.
 */
#include "records/model.h"

#include "runtime/memory.h"

namespace qbx {

ImmodelRecord IMMODEL;
IpmodelRecord IPMODEL;
FArray<FChar<22>, MAXSLOT> SERNAM2;

void reset_sernam2() {
    for (auto& s : SERNAM2) s.blank();
    // The name is registered after the blanking, so it covers the whole array under its own name.
    register_array_name(SERNAM2.data(), sizeof SERNAM2, "SERNAM2");
}

void ImmodelRecord::reset() {
    zero_bytes(this, sizeof *this);  // only the pages of the slots in use cost anything
    // Registering follows zero_bytes, since the zeroing wipes the whole record first.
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

void copy_prewhitening_to_slot(const IpmodelRecord& p, int32_t k, ImmodelRecord& m, int32_t j) {
    // Fills only slot j of m from column k of p. Standard errors are not part of this copy, so
    // slot j keeps its own IM_SE.
    m.IM_NF(1, j) = p.IP_NF(1, k);
    m.IM_NF(2, j) = p.IP_NF(2, k);
    for (int32_t i = 1; i <= MAXFAC; ++i) m.IM_NPF(i, j) = p.IP_NPF(i, k);
    for (int32_t i = 1; i <= MAXNP; ++i) {
        m.IM_LAG(i, j) = p.IP_LAG(i, k);
        m.IM_PAR(i, j) = p.IP_PAR(i, k);
    }
    m.IM_ND(j) = p.IP_ND(k);
    for (int32_t i = 1; i <= MAXDIF; ++i) m.IM_DLAG(i, j) = p.IP_DLAG(i, k);
    // The powers are indexed with the slot first and the factor (1 or 2) second, unlike the other
    // arrays.
    m.IM_PWR(j, 1) = p.IP_PWR(k, 1);
    m.IM_PWR(j, 2) = p.IP_PWR(k, 2);
}

void copy_slot_structure(ImmodelRecord& m, int32_t from, int32_t to) {
    // Carries the standard errors along with the structure, but not IM_PWR. The powers of slot to
    // are left as they were.
    for (int32_t f = 1; f <= 2; ++f) m.IM_NF(f, to) = m.IM_NF(f, from);
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, to) = m.IM_NPF(f, from);
    for (int32_t j = 1; j <= MAXNP; ++j) {
        m.IM_LAG(j, to) = m.IM_LAG(j, from);
        m.IM_PAR(j, to) = m.IM_PAR(j, from);
        m.IM_SE(j, to) = m.IM_SE(j, from);
    }
    // The whole lag lists up to MAXNP and MAXDIF are copied, not just the counted entries, so no
    // stale tail is left behind.
    m.IM_ND(to) = m.IM_ND(from);
    for (int32_t d = 1; d <= MAXDIF; ++d) m.IM_DLAG(d, to) = m.IM_DLAG(d, from);
}

void copy_slot_to_prewhitening(const ImmodelRecord& m, int32_t j, IpmodelRecord& p, int32_t k) {
    // The mirror of copy_prewhitening_to_slot. It gives back every field that function takes, and
    // only those.
    p.IP_NF(1, k) = m.IM_NF(1, j);
    p.IP_NF(2, k) = m.IM_NF(2, j);
    for (int32_t i = 1; i <= MAXFAC; ++i) p.IP_NPF(i, k) = m.IM_NPF(i, j);
    for (int32_t i = 1; i <= MAXNP; ++i) {
        p.IP_LAG(i, k) = m.IM_LAG(i, j);
        p.IP_PAR(i, k) = m.IM_PAR(i, j);
    }
    p.IP_ND(k) = m.IM_ND(j);
    for (int32_t i = 1; i <= MAXDIF; ++i) p.IP_DLAG(i, k) = m.IM_DLAG(i, j);
    p.IP_PWR(k, 1) = m.IM_PWR(j, 1);
    p.IP_PWR(k, 2) = m.IM_PWR(j, 2);
}

}  // namespace qbx
