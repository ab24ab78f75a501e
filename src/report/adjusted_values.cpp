#include "report/adjusted_values.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/model_filter.h"
#include "foundation/trace.h"
#include "model/expansion.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/msexout.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/switches.h"
#include "records/work_areas.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_FILTER = 17;

// Work areas indexed by observation (fixed storage: no allocation per call).
FArray<double, MAXROW> SAVED_RESID;
FArray<double, MAXNOB> CORRECTION;

// The observation in name columns 4-8 of an intervention input; 0 when they hold no number.
int32_t observation_of(const FChar<22>& name) {
    int32_t n = 0;
    bool digits = false;
    for (long i = 4; i <= 8; ++i) {
        const char c = name.c[i - 1];
        if (c == ' ' && !digits) continue;
        if (c < '0' || c > '9') return 0;
        n = 10 * n + (c - '0');
        digits = true;
    }
    return digits ? n : 0;
}

// The model filter over the current model and data: false (IER set) when it fails.
bool filter_runs() {
    const int32_t ns = DATSET.NSERIE;
    const int32_t nob = DATSET.NOB;
    ImmodelRecord& m = IMMODEL;
    MsexoutRecord& x = MSEXOUT;
    int32_t kb = 0;
    MSEX(FACTOR_FORM_PLAIN, EXPAND_FROM_MODEL, RWORK.from(RW_BETA), RWORK.from(RW_SE), ns, ns, expansion_model(m), kb,
         expansion_output(x), SITE_FILTER);
    if (IER) return false;
    const double c = m.ICONST != 0 ? m.CONVAL : 0.0;
    MSFILT(1, ns, std::min(x.MLOST + 1, nob), nob, nob, x.P0.view(), x.L0, x.P.flat(), x.LS.view(), MAXTERM, c,
           DATVAL.X.flat(), MAXROW, YW.view());
    return IER == 0;
}

}  // namespace

void ADJVAL(int32_t MODE, FVec<FChar<22>> NAMES, int32_t) {
    if (ITRIGGER(SW_ROLLING) == 1) return;
    Trace t("ADJVAL-", 8, 8, "(I1)", {MODE});
    DatsetRecord& d = DATSET;
    const int32_t ns = d.NSERIE;
    const int32_t nob = std::min(d.NOB, MAXNOB);
    if (NAMES(1).trim() == "INTERVAL") return;
    if (std::fabs(IMMODEL.IM_PWR(ns, 1) - 1.0) > 1e-6) return;

    for (int32_t i = 1; i <= nob; ++i) SAVED_RESID(i) = YW(i);
    FILEDEL("MODIFIED.123");
    FILEDEL("MODIFIED.XXX");
    FILEDEL("MODIFIED.CLS");
    const bool final_model = MODE == 1;
    int32_t iv = 0, it = 0;
    if (!open_pooled(iv, final_model ? "MODIFIED.123" : "MODIFIED.XXX")) return;
    if (!open_pooled(it, final_model ? "ADJUSTED.TXT" : "ADJUSTED.XXX")) {
        FILECLOSE(iv, 1);
        return;
    }

    int32_t kind = 12;
    DATESTMP(kind);
    FChar<80> header;
    header.blank();
    header.sub(1, 10) = DTSTAMP.sub(16, 25).str();
    kind = 1;
    DATESTMP(kind);
    header.sub(12, 21) = DTSTAMP.sub(16, 25).str();
    header.sub(25, 46) = NAMES(ns).str();
    header.sub(51, 80) = " TABLE OF     ADJUSTED VALUES";
    write_internal(header.sub(60, 63), "(BN,I4)", {d.NOB});
    uwrite(it, "(200A)", {header});

    if (!filter_runs()) {
        FILECLOSE(iv, 1);
        FILECLOSE(it, 1);
        for (int32_t i = 1; i <= nob; ++i) YW(i) = SAVED_RESID(i);
        return;
    }

    const int32_t ibreak = std::max(CHOWRES.IBREAK, 1);
    const long base = static_cast<long>(ns - 1) * d.NOB;
    FChar<107> line;
    for (int32_t tt = 1; tt <= nob; ++tt) {
        double c = 0.0;
        for (int32_t k = 1; k < ns; ++k) {
            const FChar<22>& name = NAMES(k);
            if (name.sub(1, 2) != "I~") continue;
            const int32_t n = observation_of(name);
            if (n < 1 || n > tt) continue;
            const double b = IMMODEL.IM_PAR(1, k);
            switch (name.c[2]) {
                case 'P':
                    if (n == tt) c -= b;
                    break;
                case 'L': c -= b; break;
                case 'T':
                    if (!final_model) c -= static_cast<double>(tt - n + 1) * b;
                    break;
                default: break;
            }
        }
        const double v = DATVAL.XRAW(base + tt);
        const double a = v + c;
        CORRECTION(tt) = c;
        if (RUNCTL.IPOS == 1 && a < 0.0) {
            CORRECTION(tt) = 0.0;
            uwrite(iv, "(1F25.10)", {v});
        } else {
            uwrite(iv, "(1F25.10)", {a});
        }
        line.blank();
        int32_t y = 0, p = 0;
        OBSDATEA(tt - 1 + ibreak, y, p, d.IPERD, d.IYEAR0, d.IPER0);
        if (p == 0)
            write_internal(line.sub(1, 8), "(I4,1A1)", {y, std::string_view(" ")});
        else
            write_internal(line.sub(1, 8), "(I4,1A1,I3)", {y, std::string_view("/"), p});
        write_internal(line.sub(9, 33), "(1F25.10)", {a});
        line.sub(86, 107) = NAMES(ns).str();
        uwrite(it, "(200A)", {line});
    }
    for (int32_t tt = 1; tt <= nob; ++tt) uwrite(iv, "(1F25.10)", {CORRECTION(tt)});
    FILECLOSE(iv, 0);
    FILECLOSE(it, 0);
    for (int32_t i = 1; i <= nob; ++i) YW(i) = SAVED_RESID(i);
}

}  // namespace qbx
