/*
 * Saves the current model, and in SAFE also the data set, into one of three global save areas and
 * copies it back later. EQ2 and STOEQUA share save_model and restore_model, which differ only in
 * whether series names go with the model. SAFE copies its own fields and the history directly. All
 * three use save_slot and restore_slot for each series' model slot. Every count that bounds a loop
 * or copy is clamped to the record's capacity, so an out-of-range count can never read or write
 * past an array.
 */
#include "model/save_areas.h"

#include <algorithm>
#include <cstring>

#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/fit.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/work_areas.h"
#include "runtime/memory.h"

namespace qbx {

ModelSaveRecord EQSAVE;
ModelSaveRecord EQUASAVE;

void ModelSaveRecord::reset() {
    zero_bytes(this, sizeof *this);  // only the pages a save wrote cost anything
    for (auto& s : SERNAM) s.blank();
}

namespace {

// A negative count gives 0, so nothing is copied; e.g. clamp(-3, MAXDIF) is 0 and clamp(MAXDIF +
// 5, MAXDIF) is MAXDIF.
int32_t clamp(int64_t v, int32_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi)); }

// The parts of slot k that its counts make meaningful: the differencing lags and the
// coefficient entries of its factors. Counts beyond the record's capacity (which the
// expansion refuses later with its own code) are kept as they are, but only the capacity is
// copied.
int32_t lags_used(int32_t nd) { return clamp(nd, MAXDIF); }
// The two factor counts are added in 64 bits, so two large int32 counts cannot overflow before the
// clamp.
int32_t factors_used(int32_t nf1, int32_t nf2) { return clamp(int64_t{nf1} + nf2, MAXFAC); }

template <typename T>
void copy_n(const T* from, int32_t n, T* to) {
    // A count of zero or less copies nothing; memmove stays correct even if the ranges overlap.
    if (n > 0) std::memmove(to, from, static_cast<std::size_t>(n) * sizeof(T));
}

// The slot model of IMMODEL slot k into a save area (save) or back (restore); the counts that
// bound the copy are those of the side copied from.
void save_slot(SavedSlots& a, int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    a.IM_ND(k) = m.IM_ND(k);
    copy_n(&m.IM_DLAG(1, k), lags_used(m.IM_ND(k)), &a.IM_DLAG(1, k));
    a.IM_NF(1, k) = m.IM_NF(1, k);
    a.IM_NF(2, k) = m.IM_NF(2, k);
    // The coefficient entries of all factors lie one after another, so their total bounds the
    // copy; e.g. factors with 2 and 3 coefficients copy 5 entries each of IM_LAG, IM_PAR and
    // IM_SE. A negative factor count adds nothing.
    int64_t coefs = 0;
    for (int32_t f = 1; f <= factors_used(m.IM_NF(1, k), m.IM_NF(2, k)); ++f) {
        a.IM_NPF(f, k) = m.IM_NPF(f, k);
        coefs += std::max(m.IM_NPF(f, k), 0);
    }
    const int32_t n = clamp(coefs, MAXNP);
    copy_n(&m.IM_LAG(1, k), n, &a.IM_LAG(1, k));
    copy_n(&m.IM_PAR(1, k), n, &a.IM_PAR(1, k));
    copy_n(&m.IM_SE(1, k), n, &a.IM_SE(1, k));
}

// Mirrors save_slot, but its bounds come from the saved counts, which are the ones written into
// IMMODEL.
void restore_slot(const SavedSlots& a, int32_t k) {
    ImmodelRecord& m = IMMODEL;
    m.IM_ND(k) = a.IM_ND(k);
    copy_n(&a.IM_DLAG(1, k), lags_used(a.IM_ND(k)), &m.IM_DLAG(1, k));
    m.IM_NF(1, k) = a.IM_NF(1, k);
    m.IM_NF(2, k) = a.IM_NF(2, k);
    int64_t coefs = 0;
    for (int32_t f = 1; f <= factors_used(a.IM_NF(1, k), a.IM_NF(2, k)); ++f) {
        m.IM_NPF(f, k) = a.IM_NPF(f, k);
        coefs += std::max(a.IM_NPF(f, k), 0);
    }
    const int32_t n = clamp(coefs, MAXNP);
    copy_n(&a.IM_LAG(1, k), n, &m.IM_LAG(1, k));
    copy_n(&a.IM_PAR(1, k), n, &m.IM_PAR(1, k));
    copy_n(&a.IM_SE(1, k), n, &m.IM_SE(1, k));
}

void save_model(ModelSaveRecord& a, bool names) {
    a.NSERIE = DATSET.NSERIE;
    // NSERIE is stored unclamped, so the restore gives back exactly the count that was saved; only
    // the per-series loop is limited to MAXSER.
    for (int32_t k = 1; k <= clamp(a.NSERIE, MAXSER); ++k) {
        a.ITYPE(k) = DATSET.ITYPE(k);
        a.IM_LEAD(k) = IMMODEL.IM_LEAD(k);
        a.IM_PWR(k, 1) = IMMODEL.IM_PWR(k, 1);
        a.IM_PWR(k, 2) = IMMODEL.IM_PWR(k, 2);
        if (names) a.SERNAM(k) = DATSET.SERNAM(k);
        save_slot(a, k);
    }
    a.CONVAL = IMMODEL.CONVAL;
    a.ICONST = IMMODEL.ICONST;
}

void restore_model(const ModelSaveRecord& a, bool names) {
    DATSET.NSERIE = a.NSERIE;
    for (int32_t k = 1; k <= clamp(a.NSERIE, MAXSER); ++k) {
        DATSET.ITYPE(k) = a.ITYPE(k);
        IMMODEL.IM_LEAD(k) = a.IM_LEAD(k);
        IMMODEL.IM_PWR(k, 1) = a.IM_PWR(k, 1);
        IMMODEL.IM_PWR(k, 2) = a.IM_PWR(k, 2);
        if (names) DATSET.SERNAM(k) = a.SERNAM(k);
        restore_slot(a, k);
    }
    IMMODEL.CONVAL = a.CONVAL;
    IMMODEL.ICONST = a.ICONST;
}

}  // namespace

void EQ2(int32_t MODE, int32_t ICALL) {
    Trace t(MODE == 1 ? "EQ1-" : "EQ2-", 5, 8, "(I4)", {ICALL});
    // MODE 1 saves and any other value restores; names are never copied here.
    if (MODE == 1)
        save_model(EQSAVE, false);
    else
        restore_model(EQSAVE, false);
}

void STOEQUA(int32_t MODE) {
    Trace t("STOEQUA");
    if (MODE == 1)
        save_model(EQUASAVE, true);
    else
        restore_model(EQUASAVE, true);
}

void SAFE(int32_t MODE, int32_t ICALL) {
    Trace t("SAFE", 5, 8, "(I2,I2)", {MODE, ICALL});
    SafesaveRecord& s = SAFESAVE;
    if (MODE == 1) {
        s.ICONST = IMMODEL.ICONST;
        s.NPMOD = RSQOUT.NPMOD;
        s.NSERIE = DATSET.NSERIE;
        s.NOB = DATSET.NOB;
        s.CONSE = IMMODEL.CONSE;
        s.CONVAL = IMMODEL.CONVAL;
        const int32_t n = clamp(s.NSERIE, MAXSER);
        const int32_t nob = clamp(s.NOB, MAXNOB);
        for (int32_t k = 1; k <= n; ++k) {
            s.SERNAM(k) = DATSET.SERNAM(k);
            s.IM_LEAD(k) = IMMODEL.IM_LEAD(k);
            // XRAW holds the series as consecutive blocks of nob values, so series k starts at
            // offset (k - 1) * nob; e.g. with nob 10, series 3 starts at offset 20.
            copy_n(&DATVAL.XRAW(1) + static_cast<std::ptrdiff_t>(k - 1) * nob, nob, &s.X(1, k));
        }
        for (int32_t k = 1; k <= n; ++k) save_slot(s, k);
        s.IAAPTR = IAAPTR;
        copy_n(&MSEXOUT.LS(1), n, &s.LS(1));
        // These only grow across saves and return to zero only through reset.
        s.data_rows = std::max(s.data_rows, nob);
        s.data_cols = std::max(s.data_cols, n);
        return;
    }
    IMMODEL.CONVAL = s.CONVAL;
    DATSET.NSERIE = s.NSERIE;
    DATSET.ITYPE(0) = s.NSERIE - 1;
    // NPMOD is put back through store_parameters rather than assigned directly.
    RSQOUT.store_parameters(s.NPMOD);
    DATSET.NOB = s.NOB;
    IMMODEL.ICONST = s.ICONST;
    IMMODEL.CONSE = s.CONSE;
    const int32_t n = clamp(s.NSERIE, MAXSER);
    const int32_t nob = clamp(s.NOB, MAXNOB);
    for (int32_t k = 1; k <= n; ++k) {
        DATSET.SERNAM(k) = s.SERNAM(k);
        IMMODEL.IM_LEAD(k) = s.IM_LEAD(k);
        copy_n(&s.X(1, k), nob, &DATVAL.XRAW(1) + static_cast<std::ptrdiff_t>(k - 1) * nob);
        // The saved history goes into both XRAW and rows 1..nob of X; rows of X after nob keep
        // whatever the trial left.
        copy_n(&s.X(1, k), nob, &DATVAL.X(1, k));
    }
    for (int32_t k = 1; k <= n; ++k) restore_slot(s, k);
    IAAPTR = s.IAAPTR;
    copy_n(&s.LS(1), n, &MSEXOUT.LS(1));
}

// Calls reset on each area, which zeroes its bytes and blanks its names.
void reset_model_save_areas() {
    EQSAVE.reset();
    EQUASAVE.reset();
    SAFESAVE.reset();
}

}  // namespace qbx
