// The seasonal dummies (see seasonal_dummy_search.h). Every dummy and interaction takes its values
// from the rule of its name (generated_inputs.h), the same rule that re-forms it later.
#include "search/seasonal_dummy_search.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <numeric>
#include <string_view>

#include "calendar/calendar_inputs.h"
#include "calendar/generated_inputs.h"
#include "calendar/seasonal_dummy_rules.h"
#include "estimation/regression_fits.h"
#include "foundation/debug_listings.h"
#include "foundation/failure_handled.h"
#include "foundation/files.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/save_areas.h"
#include "input/series_deletion.h"
#include "records/calendar.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/rptpage.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/units.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t SITE_SAVE = 1;      // the settings save before the build
constexpr int32_t SITE_DELETE = 2;    // deletions of the week reduction
constexpr int32_t SITE_DATA = 3;      // "FAST.DAT" rewritten at the end

constexpr float DUMMY_START = 0.01f;
constexpr float INPUT_START = 0.4321f;
constexpr float DYN_START = 0.1f;

// Monthly holiday inputs (compared over 14 characters) and moving-holiday inputs (over 9).
constexpr std::array<std::string_view, 16> kHolNames = {
    "M_CHRISTMAS",   "M_CINCODEMAYO", "M_EASTER",      "M_FATHERSDAY",  "M_HALLOWEEN",    "M_JULY4TH",
    "M_LABORDAY",    "M_MARTINLKING", "M_MEMORIALDAY", "M_MOTHERSDAY",  "M_NEWYEARS",     "M_PRESIDENTSDA",
    "M_STPATRICKS",  "M_STVALENTINES", "M_THANKSGIVING", "M_VETERANSDAY"};
constexpr std::array<std::string_view, 11> kMoveNames = {"MOVE_NYD", "MOVE_MLK", "MOVE_PRES", "MOVE_MDAY",
                                                         "MOVE_MEM", "MOVE_4TH", "MOVE_LABO", "MOVE_COLU",
                                                         "MOVE_VET", "MOVE_TKS", "MOVE_XMAS"};

void log_line(std::string_view text) { uwrite(UNITS.LOGU, "(200A)", {text}); }
void log_ints(std::string_view text, std::initializer_list<int32_t> values) {
    std::string line(text);
    for (int32_t v : values) line += " " + std::to_string(v);
    log_line(line);
}

// The first WIDTH characters of NAME, blank-padded to WIDTH.
std::string padded(std::string_view name, std::size_t width) {
    std::string s(name.substr(0, std::min(width, name.size())));
    s.resize(width, ' ');
    return s;
}

bool holiday_input() {
    const DatsetRecord& d = DATSET;
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        if (d.ITYPE(k) != 3) continue;
        const std::string_view n = d.SERNAM(k).str();
        for (std::string_view h : kHolNames)
            if (padded(n, 14) == padded(h, 14)) return true;
        for (std::string_view h : kMoveNames)
            if (padded(n, 9) == padded(h, 9)) return true;
    }
    return false;
}

bool has_month_effect() {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (name_begins(DATSET.SERNAM(k), "MONTH_EFF")) return true;
    return false;
}

// The slot of an input of the model: one numerator coefficient at lag 0, or for a "DYN" /
// "M_DYN" input one per lag 0..c, c from its name (also its prewhitening slot).
void refresh_input_slot(int32_t k) {
    ImmodelRecord& m = IMMODEL;
    const std::string_view name = DATSET.SERNAM(k).str();
    const bool dyn = name.substr(0, 3) == "DYN" || name.substr(0, 5) == "M_DYN";
    const int32_t lead = m.IM_LEAD(k);
    clear_model_slot(k);
    m.IM_LEAD(k) = lead;
    m.IM_NF(2, k) = 1;
    if (!dyn) {
        m.IM_NPF(1, k) = 1;
        m.IM_PAR(1, k) = start_in_weight_units(static_cast<double>(INPUT_START), k);
        return;
    }
    const std::string_view trimmed = DATSET.SERNAM(k).trim();
    const std::size_t from = trimmed.size() == 6 ? 4 : 6;
    int32_t c = 0;
    if (name.size() < from + 2 || read_internal(name.substr(from, 2), "(I2)", {c}) != IO_OK || c < 0) c = 0;
    c = std::min(c, 50);
    m.IM_NPF(1, k) = c + 1;
    IpmodelRecord& p = IPMODEL;
    p.IP_NF(1, k) = 0;
    p.IP_NF(2, k) = 1;
    for (int32_t f = 1; f <= MAXFAC; ++f) p.IP_NPF(f, k) = 0;
    p.IP_NPF(1, k) = c + 1;
    p.IP_ND(k) = 0;
    p.IP_PWR(k, 1) = 1.0;
    p.IP_PWR(k, 2) = 0.0;
    for (int32_t j = 1; j <= c + 1; ++j) {
        m.IM_LAG(j, k) = j - 1;
        m.IM_PAR(j, k) = start_in_weight_units(static_cast<double>(DYN_START), k);
        p.IP_LAG(j, k) = j - 1;
        p.IP_PAR(j, k) = static_cast<double>(DYN_START);
    }
    DATSET.ITYPE(k) = 1;
}

// The output slot after a build: no factors, no differencing, lead 0, no power; the constant
// on, and no differencing taken over from the inputs' own models.
void reset_output_slot() {
    const int32_t out = DATSET.NSERIE;
    DATSET.ITYPE(out) = 0;
    clear_model_slot(out);
    IMMODEL.ICONST = 1;
    RUNCTL.IDIFTF = 0;
}

// Rows of the generated columns: the history, the forecasts and the retained rows.
int32_t filled_rows() {
    const DatsetRecord& d = DATSET;
    return std::min(d.NOB + d.NF + d.ISNU, MAXROW);
}

// The interactions of the strongest members of the first group with every column of the
// second. False for a stop (IER set).
bool add_interactions(int32_t S, int32_t L1, int32_t L2, int32_t U, int32_t N, int32_t first_dummy) {
    DatsetRecord& d = DATSET;
    if ((S == 1 && !has_month_effect()) || L1 == 12 || L1 == 52 || L1 == 4 || L1 == 5) ITRIGGER(SW_USEINTER) = 0;
    if (!on(SW_USEINTER)) return true;
    // The second group: the dummies of the inner season (one season) or of the outer one.
    std::vector<int32_t> first, second;
    std::vector<int32_t> codes;  // position 13-14 of an interaction's name, per member
    if (S == 1) {
        log_line(" ITCNT = 1 ");
        // The month effects: the eleven inputs from the first "MONTH_EFF" on; a member is named
        // by its month, which is how its interactions are re-formed.
        int32_t k = 1;
        while (k < first_dummy && !name_begins(d.SERNAM(k), "MONTH_EFF")) ++k;
        for (; k < first_dummy && static_cast<int32_t>(first.size()) < 11; ++k) {
            int32_t month = 0;
            if (!name_begins(d.SERNAM(k), "MONTH_EFF") ||
                read_internal(d.SERNAM(k).str().substr(9, 2), "(I2)", {month}) != IO_OK)
                break;
            first.push_back(k);
            codes.push_back(month);
        }
        for (int32_t j = 1; j <= L1 - 1; ++j) second.push_back(first_dummy + j - 1);
    } else {
        // Two seasons: the block-1 dummies with the block-2 dummies, as the "4" names say.
        if (U < 2) return true;
        for (int32_t j = 1; j <= L1 - 1; ++j) {
            first.push_back(first_dummy + j - 1);
            codes.push_back(j);
        }
        for (int32_t j = 1; j <= L2 - 1; ++j) second.push_back(first_dummy + L1 - 1 + j - 1);
    }
    const int32_t n = static_cast<int32_t>(first.size());
    const int32_t m = static_cast<int32_t>(second.size());
    if (n == 0 || m == 0) return true;

    // The regression runs with the report on the run log; the report unit is put back.
    const int32_t repu = RPTPAGE.IREPU;
    RPTPAGE.IREPU = UNITS.LOGU;
    RUNCTL.IEST = 1;
    OLW();
    RPTPAGE.IREPU = repu;
    if (IER != 0) return false;
    std::vector<double> t(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t k = first[static_cast<std::size_t>(i)];
        t[static_cast<std::size_t>(i)] = member_ratio(IMMODEL.IM_PAR(1, k), IMMODEL.IM_SE(1, k));
    }
    int32_t cap = S == 2 ? (MAXSER - N - m - n) / m : (MAXSER - N) / n - 1;
    cap = std::min(cap, (MAXSER - d.NSERIE) / m);
    const std::vector<int32_t> kept = kept_members(t, cap);
    if (kept.empty()) return true;

    const int32_t old = d.NSERIE;
    const int32_t added = static_cast<int32_t>(kept.size()) * m;
    keep_output_history();
    move_output_series(added);
    int32_t slot = old;
    for (int32_t member : kept)
        for (int32_t q = 1; q <= m; ++q) {
            char name[64];
            std::snprintf(name, sizeof name, "FIXED_EFF_N%d%02d%02d", S == 2 ? 4 : 5,
                          codes[static_cast<std::size_t>(member - 1)] % 100, q % 100);
            set_generated_slot(slot, name, 1, start_in_output_units(static_cast<double>(INPUT_START)));
            ++slot;
        }
    for (int32_t k = old; k < old + added; ++k) generate_rows(k, 1, filled_rows());
    rebuild_xraw();
    reset_output_slot();
    MAT(0, mat_code::FIXED_EFFECTS);
    RPTPAGE.IREPU = UNITS.LOGU;
    OLW();
    RPTPAGE.IREPU = repu;
    return IER == 0;
}

// The week-of-year dummies outside the window of the start date are deleted.
void reduce_weeks() {
    DatsetRecord& d = DATSET;
    log_ints(" LOOK AT REDUCING UNWANTED WEEKS ", {d.NSERIE});
    if (!on(SW_PARTWEEK)) return;
    NameDate date;
    if (!read_name_date(d.SERNAM(d.NSERIE).str(), date)) return;
    log_line(" REVIEW REDUCING ");
    int32_t lo = 0, hi = 0;
    week_window(date.month, date.day, lo, hi);
    for (int32_t k = d.NSERIE - 1; k >= 1; --k) {
        const std::string_view n = d.SERNAM(k).str();
        if (!name_begins(d.SERNAM(k), "FIXED_EFF") || n.substr(14, 2) != "52") continue;
        int32_t pos = 0;
        if (read_internal(n.substr(12, 2), "(I2)", {pos}) != IO_OK) continue;
        if (pos < lo || pos > hi) DEL(k, d.SERNAM.view(), SITE_DELETE);
        if (IER != 0) return;
    }
}

}  // namespace

double member_ratio(double ESTIMATE, double SE) {
    // A dummy's coefficient is a change of the output: the floor is that of data near 100.
    return std::fabs(SE) < 1e-6 * output_units_ratio() ? 0.0 : t_ratio(ESTIMATE, SE);
}

std::vector<int32_t> kept_members(const std::vector<double>& T, int32_t CAP) {
    std::vector<int32_t> order(T.size());
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&T](int32_t a, int32_t b) { return T[static_cast<std::size_t>(a - 1)] < T[static_cast<std::size_t>(b - 1)]; });
    std::vector<int32_t> kept;
    for (auto it = order.rbegin(); it != order.rend() && static_cast<int32_t>(kept.size()) < CAP; ++it)
        // The integer part of a ratio is at least 1 exactly when the ratio is; compared as a
        // real, a ratio too large for an integer is kept and one that is not a number is not.
        if (T[static_cast<std::size_t>(*it - 1)] >= 1.0) kept.push_back(*it);
    std::sort(kept.begin(), kept.end());
    return kept;
}

void THEXMAT() {
    Trace trace("THEXMAT");
    DatsetRecord& d = DATSET;
    RunctlRecord& r = RUNCTL;
    SeasdumRecord& sd = SEASDUM;
    const int32_t p = d.IPERD;
    const int32_t N = d.NSERIE;
    int32_t S = sd.NSEAS, L1 = sd.L1, L2 = sd.L2;
    auto keep_scheme = [&] {
        sd.NSEAS = S;
        sd.L1 = L1;
        sd.L2 = L2;
    };
    log_ints(" IN THEXMAT TOP ", {S, L1, L2, r.IFIXUP, ITRIGGER(SW_2SEASON)});

    // The season scheme.
    if ((S == 1 && (L1 == 52 || L1 == 7 || L1 == 5)) || (p != 5 && p != 7 && p != 52)) ITRIGGER(SW_PARTWEEK) = 0;
    if (on(SW_2SEASON)) {
        int32_t first = 0;
        int32_t iu = 0;
        bool read = false;
        if (open_pooled(iu, "2SEASON.KVP")) {
            read = uread_list(iu, {first}) == IO_OK;
            FILECLOSE(iu, 0);
        }
        if (!read || first < 2) {
            // Without a usable length there is no first season to build.
            log_line(" 2SEASON.KVP HOLDS NO SEASON LENGTH OF 2 OR MORE: NO SEASONAL DUMMIES ");
            return;
        }
        L1 = first;
        L2 = p;
        S = 2;
        ITRIGGER(SW_NOWEEKLY) = 1;
        ITRIGGER(SW_PARTWEEK) = 0;
    }
    if (L2 == 0) S = 1;
    if (N + L1 + L2 - S > MAXSER) {
        log_line(" BYE 1 ");
        return;
    }
    if (S == 1 && ((L1 == 7 && on(SW_NODAY)) || (L1 == 52 && on(SW_NOWEEKLY)))) {
        log_line(" BYE 2 ");
        return;
    }
    if (S == 2) {
        log_ints(" TWO SEASONS ", {S, L1, L2, ITRIGGER(SW_NOWEEKLY), ITRIGGER(SW_NODAY)});
        if (L1 == 7 && L2 == 52) {
            if (on(SW_NODAY)) {
                S = 1, L1 = 52, L2 = 0;
            } else if (on(SW_NOWEEKLY)) {
                S = 1, L2 = 0;
            }
        } else if (L1 == 52 && L2 == 7 && on(SW_NOWEEKLY)) {
            S = 1, L1 = 7, L2 = 0;
        }
    }
    const bool holiday = N > 1 && (r.IFIXUP == 0 || p == 52) && holiday_input();
    if (holiday && L1 == 52) {
        if (L2 > 0) S = 1, L1 = L2, L2 = 0;
    } else {
        if (L2 > 0)
            S = 2;
        else if (L1 > 0)
            S = 1;
    }
    if (on(SW_NODAY) && !on(SW_2SEASON)) {
        if (S == 1 && (L1 == 5 || L1 == 7)) S = 0;
        if (S == 2 && (L2 == 5 || L2 == 7)) S = 1, L2 = 0;
    }
    if (p >= 61) {
        S = 1;
        L2 = 0;
    }
    keep_scheme();
    if (S == 0) return;

    // Build.
    STO2(1, SITE_SAVE);
    FILEDEL("DATAYOU.TMP");
    failure_handled(Boundary::Start);
    if (on(SW_PARTWEEK)) {
        ITRIGGER(SW_NOWEEKLY) = 0;
        S = 2, L1 = 52, L2 = 7;
        keep_scheme();
    }
    if (L1 >= 100 || L2 >= 100) {
        // Positions 100 and above are named with three digits over the block digit, so the
        // dummy of position 5 and that of position 105 would share one name: their future
        // values, found by name, would be the same.
        // The scheme left behind says that no season has dummies: the later stages read it.
        log_line(" A SEASON OF 100 OR MORE PERIODS CANNOT BE NAMED: NO SEASONAL DUMMIES ");
        S = 0, L1 = 0, L2 = 0;
        keep_scheme();
        return;
    }
    std::array<int32_t, 2> T{};
    int32_t U = 0;
    if (S >= 1 && d.NOB >= L1) T[static_cast<std::size_t>(U++)] = L1;
    if (S == 2 && d.NOB >= L1 * L2) T[static_cast<std::size_t>(U++)] = L2;
    if (N + U >= 144) return;

    RetainedBlocks retained;
    retained.load(N);
    if (IER != 0) return;

    int32_t D = 0;
    const bool build = U > 0 && U * N < 149;
    if (build) {
        D = T[0] - 1 + (U == 2 && S == 2 ? T[1] - 1 : 0);
        if (N + D > MAXSER) {
            // The week-reduction scheme is chosen after the capacity test of the scheme.
            log_line(" BYE 1 ");
            return;
        }
        keep_output_history();
        move_output_series(D);
        reset_output_slot();
        if (N > 1) {
            bool lead = false;
            for (int32_t k = 1; k < N; ++k) lead = lead || IMMODEL.IM_LEAD(k) != 0;
            if (!lead)
                for (int32_t k = 1; k < N; ++k) refresh_input_slot(k);
        }
        int32_t slot = N;
        for (int32_t b = 1; b <= (U == 2 && S == 2 ? 2 : 1); ++b)
            for (int32_t j = 1; j < T[static_cast<std::size_t>(b - 1)]; ++j)
                set_generated_slot(slot++, seasonal_dummy_name(b, j, T[static_cast<std::size_t>(b - 1)]), 1,
                                   start_in_output_units(static_cast<double>(DUMMY_START)));
        for (int32_t k = N; k < N + D; ++k) generate_rows(k, 1, filled_rows());
        rebuild_xraw();
        for (int32_t k = 1; k <= d.NSERIE; ++k) SERNAM2(k) = d.SERNAM(k);
        MAT(0, mat_code::SEASONAL_DUMMIES);
        if (!add_interactions(S, L1, L2, U, N, N)) return;
    }
    reduce_weeks();
    if (IER != 0) return;

    // The work files.
    log_line(" SAT001 ");
    std::vector<int32_t> added;
    for (int32_t k = N; k < d.NSERIE; ++k) added.push_back(k);
    retained.rewrite(added);
    if (IER != 0) return;
    log_line(" SAT011 ");
    std::vector<int32_t> future;
    for (int32_t k = N; k < d.NSERIE; ++k)
        if (d.ITYPE(k) != 0) future.push_back(k);
    log_line(" SAT021 ");
    append_future_values(future, ROLLSET.IPASS > 0 ? d.NF : d.NF + d.ISNU);
    if (IER != 0) return;
    log_line(" SAT031 ");
    rewrite_data_file(SITE_DATA);
    log_line(" SAT041 ");
    if (IER != 0) return;
    log_line(" SAT051 ");
}

}  // namespace qbx
