// The configuration step GCONF / GCONM: the defaults of every run setting and the choice
// between the defaults and the settings file.
#include "input/configuration.h"

#include <cmath>
#include <string_view>
#include <type_traits>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/forecast_confidence.h"
#include "input/settings_file.h"
#include "records/datset.h"
#include "records/forecast_counts.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Reads the one free-form value of the switch file NAME into V. A file that has gone, or
// whose first value is not a number, leaves V as it is and is noted in the run log: the
// switch promises one number, and the default is the safe reading of a broken promise.
template <typename T>
void read_switch_value(std::string_view name, T& v) {
    bool ok = false;
    if (file_exists(name)) {
        int32_t iu = 0;
        FIOGTU(iu);
        if (iu >= 1) {
            KVPOPEN(iu, name);
            T got{};
            if (io_connected(iu) && uread_list(iu, {got}) == IO_OK) {
                if constexpr (std::is_floating_point_v<T>) {
                    ok = std::isfinite(got);
                } else {
                    ok = true;
                }
                if (ok) v = got;
            }
            FILECLOSE(iu, 0);
        }
    }
    if (!ok && UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(200A)", {" NO NUMBER IN ", name, " : THE DEFAULT IS KEPT"});
}

void fill_work_file_names() {
    for (int32_t j = 1; j <= 150; ++j) {
        FChar<12>& n = PWNAME(j);
        n = "PW";
        write_internal(n.sub(3, 5), "(I3.3)", {j});
        n.sub(6, 9) = ".123";
    }
}

int32_t min(int32_t a, int32_t b) { return a < b ? a : b; }

}  // namespace

int32_t default_outlier_limit(int32_t NOB, int32_t K, int32_t IPERD) {
    int32_t b = 16;
    if (NOB > 600)
        b = INT(0.12 * NOB);
    else if (NOB > 500)
        b = INT(0.1 * NOB);
    else if (NOB > 400)
        b = INT(0.09 * NOB);
    else if (NOB > 300)
        b = INT(0.07 * NOB);
    int32_t m = min(b, 99 - K) + 1;
    if (NOB >= 41) {
        m = min(m, INT(0.2 * NOB));
        if (NOB >= 71) m = min(m, INT(0.09 * NOB));
    }
    if (NOB <= 40) {
        m = INT(0.25 * NOB);
        if (m < 30 && (IPERD == 5 || IPERD == 7)) m = INT(0.2 * NOB);
        if (NOB <= 20)
            m = min(m, INT(0.2 * NOB));
        else if (NOB <= 23)
            m = min(m, INT(0.1 * NOB));
        else if (NOB <= 36)
            m = 3;
    }
    if (m > 150 - K) m = min(m, INT(0.2 * (150 - K)));
    return m;
}

void GCONF(int32_t A, int32_t B) {
    Trace trace("GCONF", 6, 8, "(I1,I2)", {A, B});  // tags: A in column 6, B in 7-8
    RunctlRecord& r = RUNCTL;
    DatsetRecord& d = DATSET;
    if (!file_exists("ENGINE.KVP")) {
        GCONM(A, 14);
        return;
    }
    bool retained_rule = true;
    if (IENGIN == 1) {
        READKVP();
        if (IER != 0) {
            // A refused settings file is a request of this call alone: left behind, it would
            // refuse every later call with the same code after the host had taken its source
            // ("ENGINE.GO") away.
            FILEDEL("ENGINE.KVP");
            return;
        }
        if (r.IFORE == 0) {
            d.NF = 0;
        } else if (d.NF == 0) {
            r.IFORE = 0;
        }
    } else {
        // The file appeared after the start-up scan: the defaults, adjusted.
        GCONM(1, 13);
        if (ITRIGGER(SW_NOINTERM) == 1) r.INTERM = 0;
        if (d.NF == 0 && r.INTERM == 0) d.NF = 3 * d.IPERD;
        r.IDEFRUN = 1;
        if (file_exists("STARTMOD.123")) r.IDEFRUN = 0;
        if (file_exists("NOMGMT.KVP") || MODE == 2) r.IEXCEP = 0;
        if (d.NOB < 2 * d.IPERD) r.IDEFRUN = 0;
        FUTVAL.NEXTRA = 0;
        if (ITRIGGER(SW_NOINTERM) == 1) {
            r.INTERM = 0;
            retained_rule = false;
        }
    }
    // Retained values and the intermittent-demand conversion exclude each other.
    if (retained_rule && r.INTERM == 1 && file_exists("DATARET.123")) r.INTERM = 0;
    fill_work_file_names();
    r.IAUX = 1;
    if (d.NOB < 10) r.INTERM = 0;
    if (r.IEST2 > 1) {
        r.IPCON = 0;
        r.IPCONS = 0;
    }
}

void GCONM(int32_t A, int32_t B) {
    Trace trace("GCONM", 6, 8, "(I1,I2)", {A, B});
    RunctlRecord& r = RUNCTL;
    const DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB;

    r.ICAUS = 0;
    ITRIGGER(SW_ALLOWMOD) = 1;
    CHOWRES.IBREAK = 1;
    r.IEST2 = 1;

    for (auto& n : WFNAME) n.blank();
    for (auto& n : PWNAME) n.blank();
    DATSET.ITYPE(0) = d.NSERIE - 1;
    const int32_t k = DATSET.ITYPE(0);

    // No power transform anywhere, an empty prewhitening store, no differencing lags.
    for (int32_t s = 1; s <= MAXSLOT; ++s) {
        IMMODEL.IM_PWR(s, 1) = 1.0;
        IMMODEL.IM_PWR(s, 2) = 0.0;
        IPMODEL.IP_PWR(s, 1) = 1.0;
        IPMODEL.IP_PWR(s, 2) = 0.0;
        IPMODEL.IP_ICON(s) = 0;
        IPMODEL.IP_CONST(s) = 0.0;
        IPMODEL.IP_NF(1, s) = 0;
        IPMODEL.IP_NF(2, s) = 0;
        IPMODEL.IP_ND(s) = 0;
        for (int32_t i = 1; i <= MAXDIF; ++i) IMMODEL.IM_DLAG(i, s) = 0;
    }

    WFEXT = "123";
    LINBUF.sub(1, 29) = "";
    fill_work_file_names();
    WFNAME(1) = "FAST.DAT";
    WFNAME(8) = "QB50SIM.";
    WFNAME(8).sub(9, 11) = WFEXT.str();
    WFNAME(9) = "PASS2MOD.123";

    r.MAXLED = 2;
    r.IAUX = ITRIGGER(SW_NOAUX) == 1 && MODE >= 4 ? 0 : 1;
    r.IVARCH = 1;
    r.IVARCH2 = 1;
    r.IEXCEP = 1;
    r.INTERM = ITRIGGER(SW_NOINTERM) == 1 ? 0 : 1;
    r.ISTORE = 0;
    if (IPRESET == 0) r.IDEFRUN = 1;
    r.ISIM = 0;
    r.IEST = 1;
    r.MAXIT = 4;

    r.ISSUF = 1;
    if (ITRIGGER(SW_NOARIMA) == 1) {
        r.ISSUF = 0;
        r.IDEFRUN = 0;
    }

    // Seasonal dummies are fixed up with three seasons of data at least; IFIXUP keeps its
    // value otherwise.
    if ((d.IPERD != 1 && d.IPERD != 0 && nob / d.IPERD >= 3) || ITRIGGER(SW_WEEKPCT) == 1) r.IFIXUP = 1;

    r.IDIFTF = file_exists("NODIF.KVP") || ITRIGGER(SW_NODIF) == 1 ? 0 : 1;

    r.IINTEG = 0;
    r.IPLSTP = 0;
    r.IPLSPL = 0;
    r.IPOS = 0;
    r.MINPOL = 5;

    if (ITRIGGER(SW_SETLEVEL) != 1) {
        r.NST = nob <= 100 ? INT(0.2 * nob) : INT(0.15 * nob);
        r.NSTAUX = r.NST;
    }

    r.ICLCON = 99;
    r.CLSS = 95.0;
    r.CLNEC = 95.0;
    r.CLDS = nob <= 70 ? 88.0 : 94.0;
    if (ITRIGGER(SW_PVALHT) == 1) read_switch_value("PVALHT.KVP", r.CLDS);

    r.CLVAR = 99.0;
    // The level 95 and its t quantile; an earlier quantile stays when no trial qualifies.
    set_forecast_confidence(ConfidenceSource::defaults, 95.0);

    r.PCTSS = 0.0;
    r.PCTPAR = single(0.001f);
    r.VARNOI = single(0.1f);
    ZCRIT = single(1.96f);
    IFUTV = 0;
    r.IPRTA = 1;
    r.IPRTB = 1;
    r.IPRSWA = 1;
    r.IPRSWB = 1;
    r.IPRSWC = 1;
    r.IPRSWD = 1;
    r.IPRSWF = 1;
    r.IPRSWG = 0;
    r.IPREST = 1;
    r.IPRES2 = 1;
    r.IPRES3 = 1;
    r.IPRES4 = 1;
    r.effect_report = 1;
    r.IPRFOR = 1;
    r.IPRFO1 = 1;
    r.IPRFO2 = 1;
    r.IPRFOX = 1;
    r.residual_report = 1;
    r.predictor_report = 1;
    r.IAID = 1;
    r.SEASMAX = 60;
    r.ARBOUND = single(0.9f);
    CRITVALS.CRITT = single(1.96f);

    r.NLAMB = 1;
    r.ALAMB(1) = 1.0;
    r.ALAMB(2) = 0.0;

    if (IPRESET == 0 && PREDEF == 0) r.ITFID = 1;
    if (file_exists("STARTMOD.123") || file_exists("SPECIAL.MDL")) r.ITFID = 0;

    if (ITRIGGER(SW_NOPARCON) == 1) {
        r.IPCON = 0;
        r.IPCONS = 0;
    } else {
        r.IPCON = 1;
        r.IPCONS = 1;
    }
    if (ITRIGGER(SW_NOVARCON) == 1) {
        r.IVARCH = 0;
        r.IVARCH2 = 0;
    }

    // The intervention limit: "STEPUPDE.KVP" when its switch is on (the rule when the file
    // holds no number), else the rule.
    r.MAXOUT = default_outlier_limit(nob, k, d.IPERD);
    if (ITRIGGER(SW_STEPUPDE) == 1) read_switch_value("STEPUPDE.KVP", r.MAXOUT);
    r.ITREND = 1;
    r.IDSUF = 1;
    r.IPULSE = 1;
    r.ISTEP = 1;
    r.ISPULS = 1;
    if (ITRIGGER(SW_MAXLEAD) == 1) read_switch_value("MAXLEAD.KVP", r.MAXLED);
    if (r.MAXOUT == 0) {
        r.IDSUF = 0;
        r.IPULSE = 0;
        r.ISTEP = 0;
        r.ISPULS = 0;
        r.ITREND = 0;
    }
    if (IPRESET != 0) r.ITREND = 0;
}

}  // namespace qbx
