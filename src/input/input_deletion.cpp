// Deleting one input series from the data set and the model: protected series are refused
// first (fixed effects kept by "RETFIXED.KVP", single-coefficient inputs listed in
// "CONSTRAN.KVP"); only a series that is really deleted loses its baseline files, and every
// later series moves down one slot.
#include <string>
#include <string_view>

#include "foundation/files.h"
#include "foundation/kept_series.h"
#include "foundation/trace.h"
#include "input/series_deletion.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {


// Coefficients of all the factors of slot k.
int32_t coefficients(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    const int32_t nf = m.IM_NF(1, k) + m.IM_NF(2, k);
    int32_t n = 0;
    for (int32_t f = 1; f <= nf && f <= MAXFAC; ++f) n += m.IM_NPF(f, k);
    return n;
}

// The refusal: necessity testing stops, so the caller's stepdown does not pick the series again.
void refuse() { RUNCTL.INEC = 0; }

}  // namespace

void DEL(int32_t K, FVec<FChar<22>> NAMES, int32_t ICALL) {
    Trace t("DEL", 4, 8, "(I2,I3)", {ICALL, K});
    const int32_t n = DATSET.NSERIE;
    // Only an input can be deleted: the output (slot NSERIE) or a slot outside the data set
    // is refused like a protected series, and nothing changes.
    if (K < 1 || K > n - 1 || NAMES.size() < n) {
        if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
            uwrite(UNITS.LOGU, "(A,2I6)", {" DEL: NOT AN INPUT SERIES, NOT DELETED", K, n});
        refuse();
        return;
    }
    if (ITRIGGER(SW_RETFIXED) == 1 && NAMES(K).sub(1, 9) == "FIXED_EFF") {
        refuse();
        return;
    }
    if (ITRIGGER(SW_CONSTRAN) == 1 && coefficients(K) == 1 && listed_as_kept(SERNAM2(K), KeptSeriesRule::NamePrefix)) {
        refuse();
        return;
    }

    // The series goes: its baseline forecasts and model go with it (they are kept while a
    // tournament candidate or an input's own baseline runs, which still need them).
    if (RUNCTL.IDEFRUN != 1 && RUNCTL.DOITAFLAG != 1) {
        const int32_t L = lentrm(NAMES(K).str(), 22);
        if (L >= 1) {
            const std::string stem(NAMES(K).str().substr(0, static_cast<std::size_t>(L)));
            if (delete_whole_name(series_file_name(stem, "ORP"))) delete_whole_name(series_file_name(stem, "QUE"));
        }
    }
    DEZ(K, NAMES, ICALL);
}

}  // namespace qbx
