// The intervention input series: an accepted pulse, level shift, seasonal pulse or local trend
// becomes an ordinary input series with a deterministic column, a name that carries its kind
// and observation, and one numerator coefficient at lag 0. The new series go in front of the
// output series, which keeps the last slot of every per-series table.
#include <algorithm>

#include "detection/detection.h"
#include "foundation/error_codes.h"
#include "foundation/start_values.h"
#include "foundation/trace.h"
#include "quorbex.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/safesave.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "runtime/memory.h"

namespace qbx {

namespace {

// Start value of the local trend that diagnostic checking asks for (single precision), for
// output data near 100.
constexpr double TREND_START = static_cast<double>(1.1f);

// The last row of X that any reader of an input column takes, with room to spare: the
// history at its longest (NOBIMP, the count imported, when observations have been dropped
// since), the longest stretch of future values an input may bring (which holds the forecast
// rows), MAXNF rows more for a lead, and the history once more for a later drop of
// observations from the front, which moves every row up. Rows after it are only ever copied
// whole, never looked at one by one.
int32_t readable_rows() {
    const int32_t history = std::clamp(std::max(DATSET.NOB, DATSET.NOBIMP), 0, MAXNOB);
    return std::min(MAXROW, 2 * history + MAXNF + QBX_MAX_FUTURE);
}

// The output series' fields that travel with it from slot FROM to slot TO (TO > FROM).
void move_output_model(int32_t from, int32_t to, bool into_save_area) {
    ImmodelRecord& m = IMMODEL;
    copy_slot_structure(m, from, to);
    m.IM_PWR(to, 1) = m.IM_PWR(from, 1);
    m.IM_PWR(to, 2) = m.IM_PWR(from, 2);
    IPMODEL.IP_PWR(to, 1) = m.IM_PWR(from, 1);
    IPMODEL.IP_PWR(to, 2) = m.IM_PWR(from, 2);
    m.IM_LEAD(to) = m.IM_LEAD(from);
    if (!into_save_area) return;
    // A later restore of the save area keeps the moved output model.
    SafesaveRecord& s = SAFESAVE;
    for (int32_t f = 1; f <= 2; ++f) s.IM_NF(f, to) = m.IM_NF(f, to);
    for (int32_t f = 1; f <= MAXFAC; ++f) s.IM_NPF(f, to) = m.IM_NPF(f, to);
    for (int32_t i = 1; i <= MAXNP; ++i) {
        s.IM_LAG(i, to) = m.IM_LAG(i, to);
        s.IM_PAR(i, to) = m.IM_PAR(i, to);
    }
}

// Slot J becomes the intervention input of kind KIND at observation T with start value VAL;
// OUT is the output's (new) slot, whose differencing the input takes.
void make_intervention(int32_t j, const InterventionKind& kind, int32_t t, double val, int32_t out,
                       FVec<FChar<22>> NAMES) {
    intervention_input_name(NAMES(j), kind, t, NAMES(out));

    DATSET.ITYPE(j) = 1;
    ImmodelRecord& m = IMMODEL;
    m.IM_LEAD(j) = 0;
    m.IM_PWR(j, 1) = 1.0;
    m.IM_PWR(j, 2) = 0.0;
    m.IM_NF(1, j) = 0;
    m.IM_NF(2, j) = 1;
    for (int32_t f = 1; f <= MAXFAC; ++f) m.IM_NPF(f, j) = 0;
    m.IM_NPF(1, j) = 1;
    m.IM_LAG(1, j) = 0;
    m.IM_PAR(1, j) = val;
    m.IM_SE(1, j) = 0.0;
    m.IM_ND(j) = m.IM_ND(out);
    for (int32_t d = 1; d <= MAXDIF; ++d) m.IM_DLAG(d, j) = m.IM_DLAG(d, out);
    // A deterministic input has no univariate model of its own.
    IpmodelRecord& q = IPMODEL;
    q.IP_ICON(j) = 0;
    q.IP_CONST(j) = 0.0;
    q.IP_PWR(j, 1) = 1.0;
    q.IP_PWR(j, 2) = 0.0;
    q.IP_NF(1, j) = 0;
    q.IP_NF(2, j) = 0;
    for (int32_t f = 1; f <= MAXFAC; ++f) q.IP_NPF(f, j) = 0;
    q.IP_ND(j) = 0;

    // The kind's column from the event on, up to the last row any reader takes
    // (readable_rows); zeros elsewhere. The column is cleared in place and only its non-zero
    // rows are written: of pages never written, a pulse makes only the event's resident.
    double* col = &DATVAL.X(1, j);
    const int32_t last = readable_rows();
    const int32_t period = DATSET.IPERD < 1 ? 1 : DATSET.IPERD;
    zero_in_place(col, sizeof(double) * MAXROW);
    for (int32_t r = t; r <= last; ++r) {
        const double v = kind.value(r, t, period);
        if (v != 0.0) col[r - 1] = v;
    }
}

// The history of every series, rows 1..NOB of X, copied into the file-order store XRAW.
void refresh_xraw() {
    const int32_t nob = std::clamp(DATSET.NOB, 0, MAXNOB);
    for (int32_t k = 1; k <= DATSET.NSERIE; ++k)
        std::copy_n(&DATVAL.X(1, k), nob, &DATVAL.XRAW(1) + static_cast<std::ptrdiff_t>(k - 1) * nob);
}

// Inserts C intervention inputs (kinds KIND(i), observations T(i), start values VAL(i)) in
// front of the output series. C is at least 1 and the data set has room for it.
void insert_interventions(FVec<double> WORK, FVec<FChar<22>> NAMES, int32_t c, const int32_t* kind,
                          const int32_t* t, const double* val, bool into_save_area) {
    DatsetRecord& d = DATSET;
    const int32_t n = d.NSERIE;
    const int32_t out = n + c;
    const int32_t nob = std::clamp(d.NOB, 0, MAXNOB);
    // The output's raw history and file flag, put back after the move.
    const double* raw = &DATVAL.XRAW(1) + static_cast<std::ptrdiff_t>(n - 1) * nob;
    for (int32_t r = 1; r <= nob; ++r) WORK(r) = raw[r - 1];
    const int32_t flag = d.ISERNO(n);

    move_output_model(n, out, into_save_area);
    NAMES(out) = NAMES(n);
    move_sparse(&DATVAL.X(1, out), &DATVAL.X(1, n), sizeof(double) * MAXROW);
    d.NSERIE = out;
    d.ITYPE(0) = out - 1;
    d.ITYPE(out) = 0;

    for (int32_t i = 0; i < c; ++i) make_intervention(n + i, *kind_by_number(kind[i]), t[i], val[i], out, NAMES);

    for (int32_t r = 1; r <= nob; ++r) DATVAL.X(r, out) = WORK(r);
    for (int32_t k = 1; k <= out; ++k) {
        d.SERNAM(k) = NAMES(k);
        SERNAM2(k) = NAMES(k);
    }
    refresh_xraw();
    for (int32_t k = n; k < out; ++k) d.ISERNO(k) = 0;
    d.ISERNO(out) = flag;
}

// An event the data column cannot hold (an observation outside 1..10600, a number no kind
// has) is a fault of the caller: nothing is added and the run ends with an internal failure.
bool events_valid(const int32_t* kind, const int32_t* t, int32_t c, FVec<FChar<22>> NAMES) {
    for (int32_t i = 0; i < c; ++i) {
        if (kind_by_number(kind[i]) == nullptr || t[i] < 1 || t[i] > MAXROW) {
            uwrite(UNITS.LOGU, "(A,3I6)", {" NO SUCH INTERVENTION TO ADD", i + 1, kind[i], t[i]});
            IER = ERR_INTERNAL;
            return false;
        }
    }
    if (NAMES.size() < DATSET.NSERIE + c) {
        uwrite(UNITS.LOGU, "(A)", {" NO ROOM FOR THE INTERVENTION NAMES"});
        IER = ERR_INTERNAL;
        return false;
    }
    return true;
}

}  // namespace

void ADDDE(int32_t ICODE, FVec<double> WORK, FVec<FChar<22>> NAMES, int32_t MODE, FVec<int32_t> EVOBS,
           FVec<int32_t> EVKIND, FVec<double> EVVAL, int32_t& NEV) {
    Trace tr("ADDDE", 6, 8, "(I1,1X,I1)", {ICODE % 10, MODE % 10});
    const int32_t room = MAXSER - DATSET.NSERIE;
    if (room <= 0) {
        refresh_xraw();
        return;
    }
    int32_t kind1 = KIND_TREND, obs1 = 1;
    double val1 = start_in_output_units(TREND_START);  // a slope: a change of the output per period
    const int32_t* kind = &kind1;
    const int32_t* t = &obs1;
    const double* val = &val1;
    int32_t c = 1;
    if (MODE != 2) {
        // The count is cut to the room left, so the output never lands outside the table or
        // before its own slot.
        c = std::clamp(NEV, 0, room);
        c = static_cast<int32_t>(std::min<long>({c, EVOBS.size(), EVKIND.size(), EVVAL.size()}));
        NEV = c;
        if (c == 0) return;
        kind = &EVKIND(1);
        t = &EVOBS(1);
        val = &EVVAL(1);
    }
    if (!events_valid(kind, t, c, NAMES)) {
        NEV = 0;
        return;
    }
    if (MODE == 2) IMMODEL.IM_ND(DATSET.NSERIE) = 0;  // neither the trend nor the output is differenced
    insert_interventions(WORK, NAMES, c, kind, t, val, true);
    NEV = c;
}

void BDDDE(int32_t ICODE, FVec<double> WORK, FVec<FChar<22>> NAMES, int32_t IOBS, double VAL) {
    Trace tr("BDDDE", 6, 6, "(I1)", {ICODE % 10});
    if (DATSET.NSERIE >= MAXSER) return;
    const int32_t kind = KIND_PULSE;
    if (!events_valid(&kind, &IOBS, 1, NAMES)) return;
    insert_interventions(WORK, NAMES, 1, &kind, &IOBS, &VAL, false);
}

void add_level_shift(FVec<double> WORK, FVec<FChar<22>> NAMES, int32_t IOBS, double VAL) {
    if (DATSET.NSERIE >= MAXSER) return;
    const int32_t kind = KIND_LEVEL;
    if (!events_valid(&kind, &IOBS, 1, NAMES)) return;
    insert_interventions(WORK, NAMES, 1, &kind, &IOBS, &VAL, false);
}

}  // namespace qbx
