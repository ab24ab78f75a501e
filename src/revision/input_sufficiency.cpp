#include "revision/input_sufficiency.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "detection/detection.h"
#include "foundation/notes.h"
#include "foundation/statistics.h"
#include "model/model.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/work_areas.h"
#include "records/interval_series.h"
#include "runtime/fchar.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_COUNT = 46;            // call site of the parameter counts
constexpr int32_t LAGS_EXAMINED = 4;          // lags 0..3
constexpr int32_t LAGS_WITH_LEAD = 5;         // lags 0..4 for an event input with a lead
constexpr int32_t MAX_CHECKED_COEFFICIENTS = 4;
constexpr int32_t MAX_NUMERATOR = 50;         // coefficients of one numerator before the notes
constexpr int32_t MAX_RUNNING = 149;          // numerator coefficients over the inputs examined
constexpr int32_t NOTE_NO_ROOM = 14;          // notes 14-15: no room for more parameters
constexpr double MIN_MARKED = 0.1;            // |c| above it marks a significant lag
constexpr double MIN_ADDED = 0.25;            // |c| below it adds nothing
constexpr double STRONG_T = 3.0;              // |c/se| of a lag the input plainly lacks
constexpr double MIN_VARIANCE = 1e-21;
constexpr double MIN_SE = 1e-10;

void report_line(std::string_view text) { uwrite(RPTPAGE.IREPU, "(200A)", {text}); }
void blank() { uwrite(RPTPAGE.IREPU, "(/)", {}); }

int32_t slot_coefficients(int32_t k) {
    const ImmodelRecord& m = IMMODEL;
    int32_t n = 0;
    for (int32_t f = 1; f <= m.IM_NF(1, k) + m.IM_NF(2, k) && f <= MAXFAC; ++f) n += m.IM_NPF(f, k);
    return n;
}

// Coefficients of the first numerator factor of input k (no denominator factors).
int32_t numerator_coefficients(int32_t k) { return IMMODEL.IM_NF(2, k) > 0 ? IMMODEL.IM_NPF(1, k) : 0; }

bool numerator_has_lag(int32_t k, int32_t lag) {
    for (int32_t j = 1; j <= numerator_coefficients(k); ++j)
        if (IMMODEL.IM_LAG(j, k) == lag) return true;
    return false;
}

// The largest lag of that factor.
int32_t last_numerator_lag(int32_t k) {
    int32_t last = 0;
    for (int32_t j = 1; j <= numerator_coefficients(k); ++j) last = std::max(last, IMMODEL.IM_LAG(j, k));
    return last;
}

// The lags 0..n-1 examined for input k with NCOEF numerator coefficients (n returned) and the
// largest lag that may be added (REACH).
int32_t examined_lags(int32_t k, int32_t ncoef, int32_t KCCF, FVec<const double> CCF, FVec<const double> SECCF,
                      int32_t& reach) {
    int32_t nlag = DATSET.ITYPE(k) == 3 && IMMODEL.IM_LEAD(k) != 0 ? LAGS_WITH_LEAD : LAGS_EXAMINED;
    // An input whose numerator reaches the last lag examined here or beyond it may act one
    // period later as well: identification sees only the lags up to MAXLAG, so an input with
    // its delay there (or a weight added there) and a second weight just past it would never
    // get that weight. The lags up to the one after the numerator's last are examined, and that
    // one may be added beyond MAXLAG.
    const int32_t last = ncoef > 0 ? last_numerator_lag(k) : -1;
    const bool at_end = ncoef > 0 && last >= nlag - 1;
    if (at_end) nlag = last + 2;
    reach = at_end ? std::max(MAXLAG, nlag - 1) : MAXLAG;
    if (DETECT.NOBR <= 4) nlag = 1;
    nlag = std::min(nlag, KCCF);
    // Only the input's own block of the statistics is read.
    const long base = static_cast<long>(k - 1) * std::max(KCCF, 0);
    return static_cast<int32_t>(std::max<long>(0, std::min<long>({nlag, CCF.size() - base, SECCF.size() - base})));
}

}  // namespace

bool strong_missing_input_lag(int32_t KCCF, FVec<const double> CCF, FVec<const double> SECCF) {
    const DatsetRecord& d = DATSET;
    const ImmodelRecord& m = IMMODEL;
    for (int32_t k = 1; k <= d.NSERIE - 1; ++k) {
        if (m.IM_NF(1, k) != 0 || (d.ITYPE(k) != 0 && d.ITYPE(k) != 2) || d.SERNAM(k).trim() == "INTERVAL") continue;
        if (d.SERNAM(k).sub(1, 10) == "MOVE_PRICE") continue;
        const int32_t ncoef = numerator_coefficients(k);
        if (ncoef < 1 || ncoef > MAX_CHECKED_COEFFICIENTS || m.IM_LAG(ncoef, k) > MAXLAG) continue;
        int32_t reach = MAXLAG;
        const int32_t nlag = examined_lags(k, ncoef, KCCF, CCF, SECCF, reach);
        const long base = static_cast<long>(k - 1) * std::max(KCCF, 0);
        for (int32_t i = 1; i <= nlag; ++i) {
            const double c = CCF(base + i), se = SECCF(base + i);
            if (std::fabs(se) <= MIN_SE || i - 1 > reach || numerator_has_lag(k, i - 1)) continue;
            if (std::fabs(c / se) >= STRONG_T && std::fabs(c) >= MIN_ADDED) return true;
        }
    }
    return false;
}

bool insert_numerator_lag(int32_t K, int32_t LAG, double VALUE) {
    ImmodelRecord& m = IMMODEL;
    if (K < 1 || K >= DATSET.NSERIE || m.IM_NF(1, K) != 0 || m.IM_NF(2, K) < 1) return false;
    const int32_t total = slot_coefficients(K);
    if (total >= MAXNP || numerator_has_lag(K, LAG)) return false;
    const int32_t n = m.IM_NPF(1, K);
    int32_t p = n + 1;
    for (int32_t j = 1; j <= n; ++j) {
        if (m.IM_LAG(j, K) > LAG) {
            p = j;
            break;
        }
    }
    for (int32_t j = total; j >= p; --j) {
        m.IM_LAG(j + 1, K) = m.IM_LAG(j, K);
        m.IM_PAR(j + 1, K) = m.IM_PAR(j, K);
        m.IM_SE(j + 1, K) = m.IM_SE(j, K);
    }
    m.IM_LAG(p, K) = LAG;
    m.IM_PAR(p, K) = VALUE;
    m.IM_SE(p, K) = 0.0;
    if (p == 1 && n >= 1) m.IM_PAR(2, K) = -m.IM_PAR(2, K);
    m.IM_NPF(1, K) = n + 1;
    return true;
}

void input_cross_correlation_sufficiency(int32_t KCCF, FVec<const double> CCF, FVec<const double> SECCF,
                                         FVec<const double> TFV2, FVec<const double> TFV4, FVec<int32_t> ISIG,
                                         FVec<double> START, int32_t& IAGAIN) {
    DatsetRecord& d = DATSET;
    ImmodelRecord& m = IMMODEL;
    RunctlRecord& r = RUNCTL;
    DcstateRecord& st = DCSTATE;
    int32_t& nobr = DETECT.NOBR;
    const int32_t ninput = d.NSERIE - 1;

    bool stochastic = false;
    for (int32_t k = 1; k <= ninput; ++k)
        if (d.ITYPE(k) != 1) stochastic = true;
    if (stochastic && r.IPRTA == 1) {
        report_line(" For the CAUSAL model :");
        blank();
    }

    int32_t running = 0;  // numerator coefficients of the inputs examined so far
    for (int32_t k = 1; k <= ninput; ++k) {
        if (m.IM_NF(1, k) != 0) continue;
        for (long i = 1; i <= ISIG.size(); ++i) ISIG(i) = 0;
        if ((d.ITYPE(k) != 0 && d.ITYPE(k) != 2) || interval_series_name(d.SERNAM(k)) || r.IPRTA != 1) continue;
        blank();
        FChar<33> heading;
        heading = " ANALYZING ";
        heading.sub(12, 33) = d.SERNAM(k).sub(1, 22);
        report_line(heading.sub(1, 33));
        blank();

        int32_t ncoef = numerator_coefficients(k);
        if (ncoef > MAX_CHECKED_COEFFICIENTS) {
            r.ISSUF = 0;
            IAGAIN = 0;
            NPAZ(SITE_COUNT);
            return;
        }
        running += ncoef;
        const double vx = k <= TFV2.size() ? TFV2(k) : 0.0, vy = k <= TFV4.size() ? TFV4(k) : 0.0;
        // The variances are the input's and the output's: their floor, and the weight that
        // stands in for their ratio, are those of an input near 1 and output data near 100,
        // carried to the series' units.
        const double ux = input_units(k), uy = output_units_ratio();
        const double g = vx <= MIN_VARIANCE * ux * ux || vy <= MIN_VARIANCE * uy * uy
                             ? 1e-6 * input_coefficient_units(k)
                             : std::sqrt(vy) / std::sqrt(vx);

        int32_t reach = MAXLAG;
        int32_t nlag = examined_lags(k, ncoef, KCCF, CCF, SECCF, reach);
        const long base = static_cast<long>(k - 1) * std::max(KCCF, 0);

        bool found = false;
        bool carried = false;  // lag 0 was significant and present: its value goes on to lag 1
        double carried_value = 0.0;
        for (int32_t i = 1; i <= nlag; ++i) {
            double c = CCF(base + i);
            bool significant = false;
            if (carried) {
                c = carried_value;
                carried = false;
                significant = true;
            } else {
                const double se = SECCF(base + i);
                const double t = std::fabs(se) <= MIN_SE ? 0.0 : std::fabs(c / se);
                if (d.NOB <= 50) st.CRITR /= 2.0;
                significant = t >= st.CRITR && std::fabs(c) > MIN_MARKED;
            }
            if (!significant) continue;
            if (i <= ISIG.size()) ISIG(i) = 1;
            const int32_t lag = i - 1;
            if (numerator_has_lag(k, lag)) {
                if (lag == 0) {
                    // A present lag 0 that the residuals still show points at a delay one
                    // period longer: lag 1 takes over its mark and correlation.
                    found = true;
                    if (ISIG.size() >= 2) {
                        ISIG(1) = 0;
                        ISIG(2) = 1;
                    }
                    carried = true;
                    carried_value = c;
                }
                continue;
            }
            found = true;
            if (r.ISSUF != 1) continue;
            if (ncoef > MAX_NUMERATOR || running > MAX_RUNNING || slot_coefficients(k) >= MAXNP) {
                PRTNOTE(NOTE_NO_ROOM, 2, 1);
                continue;
            }
            if (d.SERNAM(k).sub(1, 10) == "MOVE_PRICE" || nobr - lag < 1) continue;
            nobr -= lag;
            if (ncoef == 0) {
                IAGAIN = 0;
                NPAZ(SITE_COUNT);
                return;
            }
            if (lag > reach || m.IM_LAG(ncoef, k) > MAXLAG || std::fabs(c) < MIN_ADDED) continue;
            const double start = g * c;
            if (START.size() >= 1) START(1) = start;
            if (insert_numerator_lag(k, lag, start)) {
                ++ncoef;
                ++running;
                break;
            }
        }
        NPAZ(SITE_COUNT);
        if (found && r.ISSUF == 1) IAGAIN = 2;
    }
}

}  // namespace qbx
