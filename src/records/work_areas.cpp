#include "records/work_areas.h"

#include <cstring>

#include "runtime/memory.h"

namespace qbx {

FArray<double, MAXRWS> RWORK;
FArray<int32_t, MAXIWS> IWORK;
FArray<double, MAXROW> YW;
int32_t NEFF;
int32_t NLAGS;
int32_t NOBSAV;
int32_t NIDF;
double ZCRIT;
int32_t NSTGID;
int32_t IAAPTR;
int32_t IAAPFIN;
int32_t MAXLAG;
int32_t MAXLAG_FILE;
int32_t ESTSKIP;

namespace {

// Static storage starts zeroed, so a freshly loaded library has nothing to clear.
int64_t rwork_used = 0;

}  // namespace

bool rwork_reserve(int64_t n) {
    if (n > MAXRWS) return false;
    if (n > rwork_used) rwork_used = n;
    return true;
}

int64_t rwork_extent() {
    return rwork_used;
}

void clear_rwork() {
    // The stages declare more than they write (fixed places of 150 coefficients, matrices
    // of 150 x 150): pages of the extent that nothing wrote are neither faulted in nor written.
    zero_in_place(RWORK.data(), static_cast<std::size_t>(rwork_used) * sizeof(double));
    rwork_used = 0;
}

void reset_work_areas() {
    clear_rwork();
    // Both areas are sized for the largest problem: only the pages a call wrote cost anything.
    zero_bytes(IWORK.data(), sizeof IWORK);
    zero_bytes(YW.data(), sizeof YW);
    NEFF = 0;
    NLAGS = 0;
    NOBSAV = 0;
    NIDF = 0;
    ZCRIT = 0.0;
    NSTGID = 0;
    IAAPTR = 0;
    IAAPFIN = 0;
    MAXLAG = 0;
    MAXLAG_FILE = -1;
    ESTSKIP = 0;
    register_array_name(RWORK.data(), sizeof RWORK, "RWORK");
    register_array_name(IWORK.data(), sizeof IWORK, "IWORK");
    register_array_name(YW.data(), sizeof YW, "YW");
}

}  // namespace qbx
