#include "input/save_areas.h"

#include <algorithm>
#include <cstring>

#include "foundation/trace.h"
#include "records/detection.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/work_areas.h"

namespace qbx {

DataSaveArea data_save_area;
OptsaveRecord OPTSAVE;

void DataSaveArea::reset() {
    // Static storage starts zeroed: only what a save has written needs clearing.
    const int32_t used = std::clamp<int32_t>(history_used, 0, MAXSER * MAXNOB);
    if (used > 0) std::memset(XRAW.data(), 0, static_cast<std::size_t>(used) * sizeof(double));
    const int32_t cols = std::clamp<int32_t>(future_cols, 0, MAXSER);
    if (cols > 0) std::memset(XFUT.data(), 0, static_cast<std::size_t>(cols) * DA2_FUTURE_ROWS * sizeof(double));
    IYEAR0 = 0;
    IPER0 = 0;
    NSERIE = 0;
    NOB = 0;
    ISERNO.fill(0);
    ITYPE.fill(0);
    IM_LEAD.fill(0);
    for (auto& s : SERNAM) s.blank();
    history_used = 0;
    future_cols = 0;
}

void OptsaveRecord::reset() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void DA2(int32_t MODE, int32_t ICALL) {
    Trace t(MODE == 1 ? "DA1-" : "DA2-", 5, 8, "(I4)", {ICALL});
    DataSaveArea& a = data_save_area;
    if (MODE == 1) {
        a.IYEAR0 = DATSET.IYEAR0;
        a.IPER0 = DATSET.IPER0;
        a.NSERIE = DATSET.NSERIE;
        a.NOB = DATSET.NOB;
    }
    // The copies below use the saved counts; the records guarantee them within capacity.
    const int32_t n = std::clamp<int32_t>(a.NSERIE, 0, MAXSER);
    const int32_t nob = std::clamp<int32_t>(a.NOB, 0, MAXNOB);
    const std::size_t history = static_cast<std::size_t>(n) * static_cast<std::size_t>(nob);
    if (MODE == 1) {
        for (int32_t k = 1; k <= n; ++k) {
            a.ISERNO(k) = DATSET.ISERNO(k);
            a.ITYPE(k) = DATSET.ITYPE(k);
            a.IM_LEAD(k) = IMMODEL.IM_LEAD(k);
            a.SERNAM(k) = DATSET.SERNAM(k);
        }
        if (history) std::memcpy(a.XRAW.data(), DATVAL.XRAW.data(), history * sizeof(double));
        for (int32_t k = 1; k <= n; ++k)
            std::memcpy(&a.XFUT(1, k), &DATVAL.X(nob + 1, k), DA2_FUTURE_ROWS * sizeof(double));
        a.history_used = std::max(a.history_used, static_cast<int32_t>(history));
        a.future_cols = std::max(a.future_cols, n);
        return;
    }
    DATSET.IYEAR0 = a.IYEAR0;
    DATSET.IPER0 = a.IPER0;
    DATSET.NSERIE = a.NSERIE;
    DATSET.ITYPE(0) = a.NSERIE - 1;
    DATSET.NOB = a.NOB;
    for (int32_t k = 1; k <= n; ++k) {
        DATSET.SERNAM(k) = a.SERNAM(k);
        SERNAM2(k) = a.SERNAM(k);
        IMMODEL.IM_LEAD(k) = a.IM_LEAD(k);
        DATSET.ISERNO(k) = a.ISERNO(k);
        DATSET.ITYPE(k) = a.ITYPE(k);
    }
    if (history) std::memcpy(DATVAL.XRAW.data(), a.XRAW.data(), history * sizeof(double));
    for (int32_t k = 1; k <= n; ++k)
        std::memcpy(&DATVAL.X(nob + 1, k), &a.XFUT(1, k), DA2_FUTURE_ROWS * sizeof(double));
}

// The save copies the whole of RUNCTL, not only the settings the save area was first drawn up
// for: the record holds further settings beside them (the report switches, IEST2, IQUIET,
// IPRESET and others), and a trial that changed one of those would otherwise leave it changed
// for the rest of the run. The restore puts every one back but the four named below.
void STO2(int32_t MODE, int32_t ICALL) {
    Trace t(MODE == 1 ? "STO1-" : "STO2-", 6, 8, "(I3)", {ICALL});
    if (MODE == 1) {
        std::memcpy(OPTSAVE.RUNCTL_IMAGE, static_cast<const void*>(&RUNCTL), sizeof(RunctlRecord));
        OPTSAVE.NF = DATSET.NF;
        OPTSAVE.ZCRIT = ZCRIT;
        OPTSAVE.CRITT = CRITVALS.CRITT;
        return;
    }
    // Four settings are not part of the saved state: they keep the value the trial left.
    const int32_t maxled = RUNCTL.MAXLED;
    const int32_t interm = RUNCTL.INTERM;
    const int32_t icaus = RUNCTL.ICAUS;
    const int32_t iexcep = RUNCTL.IEXCEP;
    std::memcpy(static_cast<void*>(&RUNCTL), OPTSAVE.RUNCTL_IMAGE, sizeof(RunctlRecord));
    RUNCTL.MAXLED = maxled;
    RUNCTL.INTERM = interm;
    RUNCTL.ICAUS = icaus;
    RUNCTL.IEXCEP = iexcep;
    DATSET.NF = OPTSAVE.NF;
    ZCRIT = OPTSAVE.ZCRIT;
    CRITVALS.CRITT = OPTSAVE.CRITT;
    EVCAP = RUNCTL.MAXOUT;
}

void reset_input_save_areas() {
    data_save_area.reset();
    OPTSAVE.reset();
}

}  // namespace qbx
