/*
 * Deletes series P from the data set and both model records by sliding every later series down one
 * slot, in ascending order. DEZ first checks P, NSERIE and the name list, and on failure logs the
 * values and sets IER. It then moves XRAW blocks, whole X columns, per-series names and codes, and
 * each IMMODEL and IPMODEL array, using one overlapping move per array through shift_slots. NSERIE
 * and ITYPE(0) are lowered only after every move.
 */
#include "input/series_deletion.h"

#include <cstring>

#include "foundation/error_codes.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "runtime/memory.h"

namespace qbx {

namespace {

// Moves SLOTS consecutive slots of LD entries each, the first of them at SLOT_FROM, down by
// one slot (the order of ascending single moves).
template <typename T>
void shift_slots(T* slot_from, int32_t slots, long ld) {
    // memmove is needed because the source and target overlap, with the target one slot lower. For
    // example, ld = 51 and slots = 3 copy 153 entries to start 51 entries earlier.
    if (slots > 0)
        std::memmove(slot_from - ld, slot_from, static_cast<std::size_t>(slots) * ld * sizeof(T));
}

}  // namespace

void DEZ(int32_t P, FVec<FChar<22>> NAMES, int32_t ICALL) {
    Trace t("DEZ", 4, 8, "(I2,I3)", {ICALL, P});
    const int32_t n = DATSET.NSERIE;
    if (P < 1 || P > n || n > MAXSER || NAMES.size() < n) {
        uwrite(UNITS.LOGU, "(A,2I6)", {" DEZ: NO SUCH SERIES TO DELETE", P, n});
        IER = ERR_INTERNAL;
        return;
    }
    const int32_t moved = n - P;  // series P+1..n
    if (moved > 0) {
        const int32_t nob = DATSET.NOB < 0 ? 0 : (DATSET.NOB > MAXNOB ? MAXNOB : DATSET.NOB);
        // Series P+1's block starts after P blocks of nob values. For example, nob = 100 and P = 2
        // move XRAW(201) onward onto XRAW(101), which is series 2's block.
        if (nob > 0) shift_slots(&DATVAL.XRAW(1) + static_cast<std::ptrdiff_t>(P) * nob, moved, nob);
        // The columns' pages that no value reached stay out of memory.
        move_sparse(&DATVAL.X(1, P), &DATVAL.X(1, P + 1), sizeof(double) * static_cast<std::size_t>(moved) * MAXROW);
        for (int32_t i = P + 1; i <= n; ++i) {
            NAMES(i - 1) = NAMES(i);
            SERNAM2(i - 1) = SERNAM2(i);
            DATSET.ISERNO(i - 1) = DATSET.ISERNO(i);
            DATSET.ITYPE(i - 1) = DATSET.ITYPE(i);
        }
        ImmodelRecord& m = IMMODEL;
        shift_slots(&m.IM_LEAD(P + 1), moved, 1);
        shift_slots(&m.IM_NF(1, P + 1), moved, 2);
        shift_slots(&m.IM_NPF(1, P + 1), moved, MAXFAC);
        shift_slots(&m.IM_LAG(1, P + 1), moved, MAXNP);
        shift_slots(&m.IM_PAR(1, P + 1), moved, MAXNP);
        shift_slots(&m.IM_SE(1, P + 1), moved, MAXNP);
        // IM_PWR takes the series as its first index, so each of its two columns is shifted
        // separately with a stride of 1.
        shift_slots(&m.IM_PWR(P + 1, 1), moved, 1);
        shift_slots(&m.IM_PWR(P + 1, 2), moved, 1);
        shift_slots(&m.IM_ND(P + 1), moved, 1);
        shift_slots(&m.IM_DLAG(1, P + 1), moved, MAXDIF);
        IpmodelRecord& q = IPMODEL;
        shift_slots(&q.IP_NF(1, P + 1), moved, 2);
        shift_slots(&q.IP_NPF(1, P + 1), moved, MAXFAC);
        shift_slots(&q.IP_LAG(1, P + 1), moved, MAXNP);
        shift_slots(&q.IP_PAR(1, P + 1), moved, MAXNP);
        shift_slots(&q.IP_CONST(P + 1), moved, 1);
        shift_slots(&q.IP_PWR(P + 1, 1), moved, 1);
        shift_slots(&q.IP_PWR(P + 1, 2), moved, 1);
        shift_slots(&q.IP_ND(P + 1), moved, 1);
        shift_slots(&q.IP_DLAG(1, P + 1), moved, MAXDIF);
        shift_slots(&q.IP_ICON(P + 1), moved, 1);
    }
    DATSET.NSERIE = n - 1;
    DATSET.ITYPE(0) = DATSET.NSERIE - 1;
}

}  // namespace qbx
