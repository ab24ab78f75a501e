// The intervention search: pass after pass, the single most telling pulse, level shift,
// seasonal pulse or local time trend in a residual series is found, tested and, when
// significant, taken into the event list; the residuals are adjusted for each accepted event.
//
// Everything the search reads from files (the switch files and the small settings files) is
// read once, at set-up; the passes and their candidate loops allocate nothing and do no I/O
// apart from the throttled test of the user's stop file and one summary per pass in the run
// log. The work areas are fixed arrays of this file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "detection/candidate_sums.h"
#include "detection/detection.h"
#include "detection/last_observation_alone.h"
#include "detection/search_settings.h"
#include "detection/trend_candidate.h"
#include "foundation/distributions.h"
#include "foundation/error_codes.h"
#include "foundation/files.h"
#include "foundation/statistics.h"
#include "foundation/stopfile.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tourney.h"
#include "records/units.h"
#include "records/work_areas.h"
#include "runtime/fortran.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Work areas of the search, private to it.
FArray<double, MAXNOB> SAVEDRES;     // the residuals saved at a rejection or at the first trend
FArray<double, MAXNOB> TRENDRES;     // the residuals of the winning trend model (trend work copy)
FArray<double, MAXNOB> ACCEPTEDRES;  // the residuals adjusted for the accepted events only
FArray<double, MAXNOB> CANDRES;      // the residuals of the best trend candidate of the pass
FArray<int32_t, MAXTNP> COPYPOS;     // the event list as the trend re-estimation reads it
FArray<int32_t, MAXTNP> COPYKIND;
FArray<double, MAXTNP> COPYCOEF;
FArray<double, MAXTNP + 1> TRENDPAR;  // parameter vector of the trend re-estimation
FArray<double, MAXTNP + 2> CANDCOEF;  // the best trend candidate's coefficients of its columns
CandidateSums SUMS;                   // the candidates' sums, for every position of a pass
FArray<int32_t, MAXNOB> KLIST;        // the admissible candidates of a kind in a pass
FArray<double, MAXNOB> KWORK;
FArray<unsigned char, MAXNOB> KTAKEN;  // 1 where an accepted event of the scanned kind lies
FArray<unsigned char, MAXNOB> KNEAR;   // 1 where a level shift lies too near an accepted event

void log_line(std::string_view text) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite(UNITS.LOGU, "(200A)", {text});
}

void log_list(OutList items) {
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU)) uwrite_list(UNITS.LOGU, items);
}

// A window of candidate indices k (residuals from the candidate to the end of the series).
struct Window {
    int32_t first = 0;
    int32_t last = -1;
    int32_t step = 1;
};

// One call of the search: the caller's arguments and the state of the passes.
class Search {
public:
    Search(int32_t mode, FVec<double> res, int32_t n, int32_t iperd, double& alpha, FVec<int32_t> kindsw,
           const SearchEvents& ev, FVec<double> pattern, FVec<double> filtw, SearchOutcome& out, int32_t maxtnp,
           int32_t& nst, int32_t& nst3)
        : MODE(mode), E(res), N(n), S(iperd), ALPHA(alpha), IPULSE(kindsw(1)), ISTEP(kindsw(2)),
          ISPULS(kindsw(3)), ITREND(kindsw(4)), KINDSW(kindsw), MAXOUT(ev.MAXOUT), NEV(ev.NEV), EVPOS(ev.EVPOS),
          EVKIND(ev.EVKIND), EVCOEF(ev.EVCOEF), EVPROB(ev.EVPROB), PAT(pattern), EVPERD(ev.EVPERD), FILTW(filtw),
          TRSTAT(out.TRSTAT), KINDTOP(out.KINDTOP), RESVAR(out.RESVAR), CAPACITY(maxtnp), TRCONST(out.TRCONST),
          TRREFSS(out.TRREFSS), TRFLAG(out.TRFLAG), ADJFLAG(out.ADJFLAG), NST(nst), NST3(nst3) {}

    void run(int32_t IFILT);

private:
    // Arguments.
    int32_t MODE;
    FVec<double> E;
    int32_t N;
    int32_t S;
    double& ALPHA;
    int32_t& IPULSE;
    int32_t& ISTEP;
    int32_t& ISPULS;
    int32_t& ITREND;
    FVec<int32_t> KINDSW;
    int32_t& MAXOUT;
    int32_t& NEV;
    FVec<int32_t> EVPOS;
    FVec<int32_t> EVKIND;
    FVec<double> EVCOEF;
    FVec<double> EVPROB;
    FVec<double> PAT;
    FVec<int32_t> EVPERD;
    FVec<double> FILTW;
    int32_t& TRSTAT;
    int32_t& KINDTOP;
    double& RESVAR;
    int32_t CAPACITY;
    double& TRCONST;
    double& TRREFSS;
    int32_t& TRFLAG;
    int32_t& ADJFLAG;
    int32_t& NST;
    int32_t& NST3;

    // Set-up.
    SearchSettings SET;
    int32_t ROOM = 0;      // entries the caller's event arrays hold
    int32_t NOB = 0;
    int32_t NSERIE = 0;
    int32_t NINP = 0;      // input series at set-up
    int32_t NPMOD0 = 0;    // parameters at set-up: the test's degrees of freedom
    int32_t NSTSAVE = 0;
    double PASSALPHA = 0.0;
    double FILEALPHA = 0.0;  // the settings-file alpha
    FChar<22> OUTNAME;       // the output series' name, which the trend re-estimation changes
    std::vector<InterventionAt> INPUTS;  // the model's intervention inputs at set-up
    int32_t TRSTATWIN = 0;   // the trend status of the last winning trend candidate
    int32_t COEFBASE = 1;    // the trend model's estimation vector before its first new column:
                             // the constant and the inputs' coefficients
    // Bounds on sums of squares of the residuals (in the output model's units squared):
    // nothing left to explain, and a reduction too large to be tested; their values for
    // output data near 100 carried to the data at hand (output_units_ratio, squared).
    double NIL_SS = 1e-25;
    double HUGE_SS = 1e32;

    // Pass state.
    double BEST = 0.0;
    int32_t WKIND = 0;
    int32_t WPOS = 0;
    double WCOEF = 0.0;
    double ME = 0.0;         // mean of the residuals during the pass
    bool END = false;
    bool PERFECT = false;
    double SSPREV = 0.0;     // sum of squares about the mean at the end of the last pass
    // The trend winner of the pass: its model's residual sum of squares, trend status and
    // constant (the coefficients of its columns are in CANDCOEF, its residuals in CANDRES).
    double TRENDC = 0.0;
    int32_t TRSTATCAND = 0;
    double TRCONSTCAND = 0.0;

    double P(int32_t i, int32_t c) const { return PAT(i + static_cast<long>(c - 1) * N); }
    int32_t& kind_switch(int32_t c) { return KINDSW(c); }
    int32_t count_kind(int32_t kind) const {
        int32_t m = 0;
        for (int32_t i = 1; i <= NEV; ++i) m += EVKIND(i) == kind ? 1 : 0;
        return m;
    }
    bool accepted_at(int32_t pos, int32_t kind) const {
        for (int32_t i = 1; i <= NEV; ++i)
            if (EVPOS(i) == pos && EVKIND(i) == kind) return true;
        return false;
    }

    bool set_up();
    void build_patterns(int32_t IFILT);
    void pass_start();
    bool window(int32_t c, Window& w);
    void evaluate_kind(int32_t c);
    bool passes_without_last(int32_t c, int32_t k) const;
    bool contradicted_before_last(int32_t c, int32_t k, double b) const;
    bool last_residual_stands_out() const;
    bool last_value_follows_pulse_before() const;
    bool passes_on_first(int32_t m, int32_t c, int32_t T, double b, double red) const;
    double test_alpha(int32_t c) const;
    void take_winner(int32_t c, int32_t T, double b, double red);
    void evaluate_trend(const Window& w);
    void after_kinds();
    bool accept(double p, double ss, bool trends_before);
    void pass_end();
    void finish();
    void log_summary();
};

bool Search::set_up() {
    const double units = output_units_ratio();
    NIL_SS = 1e-25 * units * units;
    HUGE_SS = 1e32 * units * units;
    if (ISWISS == 1) ALPHA = single(0.2f);
    NEV = 0;
    DETECT.NTREND = 0;
    log_line(" IN BBFOUT ");
    NOB = DATSET.NOB;
    NSERIE = DATSET.NSERIE;
    NINP = NSERIE - 1;
    COEFBASE = 1;
    for (int32_t k = 1; k <= NINP && k <= MAXSLOT; ++k)
        for (int32_t f = 1; f <= std::min(IMMODEL.IM_NF(1, k) + IMMODEL.IM_NF(2, k), MAXFAC); ++f)
            COEFBASE += IMMODEL.IM_NPF(f, k);
    OUTNAME = DATSET.SERNAM(std::clamp(NSERIE, 1, MAXSER));
    if (N - NSERIE < 21) ITREND = 0;

    read_search_settings(SET, NOB);
    INPUTS = intervention_inputs_of_model();
    if (SET.no_pulse) IPULSE = 0;
    if (SET.no_level) ISTEP = 0;
    if (SET.no_seasonal || SET.no_fixed) ISPULS = 0;
    if (SET.no_trend) ITREND = 0;
    log_list({" ISPKVP ??   ", IENGIN});
    if (SET.pool) IPULSE = ISTEP = ISPULS = ITREND = 0;

    log_line(" ZUDOQQ1");
    if (SET.has_stepnumb) NST = SET.stepnumb;
    if (NST < 1) NST = 1;
    // The cap from the room for parameters: 0.65 x (capacity - NPMOD) in single precision.
    NPMOD0 = RSQOUT.NPMOD;
    const int32_t cap = INT(static_cast<double>(0.65f * static_cast<float>(CAPACITY - NPMOD0)));
    MAXOUT = std::min(MAXOUT, cap);
    if (IENGIN == 1) {
        FILEALPHA = N > 600 ? ALPHA * single(1.3f) : ALPHA;
        NSTSAVE = NST;
    }
    log_line(" ZUDOQQ2");
    if (SET.swiss) {
        FILEALPHA = single(0.2f);
        MAXOUT = 25;
    }
    log_line(" ZUDOQQ3");
    if (NST < 6) NST3 = NST;

    log_line(" IN BBFOUT BEFORE CORNER TEST ");
    const int32_t out = std::clamp(NSERIE, 1, MAXSER);
    if (N >= 1)
        log_list({TOURNEY.ICAND, IPULSE, ISTEP, ISPULS, ITREND, NOB, N, MAXOUT, NST, NST3, IMMODEL.IM_ND(out), E(1),
                  E(N)});
    // The corner test of local time trends decides only for series of more than 300 residuals.
    if (N >= 1) corner_test(FVec<const double>(&E(1), N), N, ITREND);
    log_line(" AFTER EVAL OF TIME TRENDS ");

    PASSALPHA = N > 600 ? ALPHA * single(1.3f) : ALPHA;
    if (SET.interval_input) ISPULS = ITREND = 0;
    if (S < 1 || N / S < 2) ISPULS = 0;

    for (int32_t t = 1; t <= N; ++t) {
        SAVEDRES(t) = 0.0;
        TRENDRES(t) = 0.0;
        ACCEPTEDRES(t) = E(t);
    }
    const int32_t clear = std::min(std::max(MAXOUT, 0) + 2, ROOM);
    for (int32_t i = 1; i <= clear; ++i) {
        EVPOS(i) = 0;
        EVKIND(i) = 0;
        EVCOEF(i) = 0.0;
        EVPROB(i) = 0.0;
        EVPERD(i) = 0;
    }
    TRFLAG = 0;
    ADJFLAG = 0;
    return IPULSE == 1 || ISTEP == 1 || ISPULS == 1 || ITREND == 1;
}

// The unit patterns of pulses, level shifts and seasonal pulses, filtered when asked, and the
// candidates' sums that depend on the patterns alone.
void Search::build_patterns(int32_t IFILT) {
    build_search_patterns(PAT, N, S, IFILT, FILTW);
    SUMS.set_patterns(PAT, N, S);
}

void Search::pass_start() {
    if (NEV > 0 && SSPREV <= 5.0 * NIL_SS && NEV > 1) {
        NEV = NEV - 1;
        END = true;
    }
    if (NEV >= 1 && KINDTOP == KIND_TREND && count_kind(KIND_TREND) < NEV) KINDTOP = KIND_SEASONAL;
    if (KINDTOP == KIND_SEASONAL && ISPULS == 0) KINDTOP = KIND_LEVEL;
    if (KINDTOP == KIND_LEVEL && ISTEP == 0) KINDTOP = KIND_PULSE;
    BEST = 0.0;
    DETECT.NTREND = 0;
    if (NEV > 0) {
        bool short_rule = false;
        if (EVKIND(NEV) == KIND_TREND && NEV > 2) {
            ITREND = 0;
            short_rule = N < 61;
        } else {
            short_rule = N < 61 && NEV > 1;
        }
        if (short_rule) {
            const int32_t c4 = count_kind(KIND_TREND);
            const int32_t c2 = N < 49 ? count_kind(KIND_LEVEL) : 0;
            if (c4 > 1) ITREND = 0;
            if (c4 + c2 > 2) ISTEP = ITREND = 0;
        }
    }
    if (SET.no_pulse) IPULSE = 0;
    if (SET.no_level) ISTEP = 0;
    if (SET.no_seasonal) ISPULS = 0;
    if (SET.no_trend) ITREND = 0;
}

// The engine copy's switch of kind c (IPULSE, ISTEP, ISPULS or ITREND).
int32_t engine_switch(const EngineCopy& L, int32_t c) {
    switch (static_cast<KindNumber>(c)) {
        case KIND_PULSE: return L.IPULSE;
        case KIND_LEVEL: return L.ISTEP;
        case KIND_SEASONAL: return L.ISPULS;
        case KIND_TREND: return L.ITREND;
    }
    return 0;  // a number no kind has: the search passes only kind numbers here
}

// The window of kind c for this pass; false when the kind is skipped.
bool Search::window(int32_t c, Window& w) {
    if (N <= 0) return false;
    // Trend step: a fifth of short series, 2 up to 70 residuals, a tenth beyond.
    const int32_t trend_step = N <= 60 ? INT(static_cast<double>(0.2f * static_cast<float>(N)))
                               : N <= 70 ? 2
                                         : INT(static_cast<double>(0.1f * static_cast<float>(N)));
    const bool trend_accepted = count_kind(KIND_TREND) > 0;
    if (IENGIN == 1) {
        const EngineCopy& L = SET.engine;
        NST = NST3 = NSTSAVE;
        PASSALPHA = FILEALPHA;
        if (L.IDSUF == 0 || engine_switch(L, c) == 0 || NEV > L.MAXOUT) return false;
        w.first = L.NST + 1;
        w.last = N - L.NST - 1;
        w.step = c == KIND_TREND ? trend_step : 1;
        if (c == KIND_SEASONAL) {
            if (S == 1 || S > N) return false;
            w.first = std::max(w.first, INT(0.05 * N));
            w.last = N;
            if (N >= 6 * S) {
                w.first = 2 * S + 1;
                w.last = N - 2 * S - 1;
            }
        }
        if (c == KIND_LEVEL && trend_accepted) w.last -= NST;
        if (c == KIND_TREND && std::max(1, NST3) > NOB) return false;
        return w.step > 0;
    }
    if (S == 2 && NOB > 60) NST = std::max(1, INT(static_cast<double>(0.05f * static_cast<float>(NOB))));
    if (NOB > 300 && !SET.has_setlevel_switch) {
        NST = NST3 = std::max(1, INT(static_cast<double>(0.1f * static_cast<float>(NOB))));
    }
    if ((c == KIND_LEVEL || c == KIND_TREND) && SET.has_setlevel) {
        NST = SET.setlevel;
        NST3 = NST;
    }
    switch (static_cast<KindNumber>(c)) {
        case KIND_PULSE:
            w = {1, N, 1};
            return true;
        case KIND_LEVEL:
            w = {NST, N - NST, 1};
            if (trend_accepted) w.last -= NST;
            return true;
        case KIND_SEASONAL:
            if (S == 1 || S > N) return false;
            // The fraction is the single-precision 0.05 applied in double precision.
            w = {std::max(1, INT(single(0.05f) * N)), N, 1};
            if (N >= 6 * S) w = {2 * S + 1, N - 2 * S - 1, 1};
            return true;
        case KIND_TREND:
            if (std::max(1, NST3) > NOB || trend_step <= 0) return false;
            w.step = trend_step;
            w.first = N <= 100 ? std::max(INT(static_cast<double>(0.4f * static_cast<float>(NOB))), trend_step)
                               : trend_step;
            w.last = N - w.first;
            return true;
    }
    return false;  // a number no kind has: the search passes only kind numbers here
}

// Every admissible candidate of kind c (any but the trend, which has its own step) gets its
// reduction of the sum of squares; the largest so far in the pass wins.
void Search::evaluate_kind(int32_t c) {
    Window w;
    if (!window(c, w)) return;
    if ((w.last - w.first + w.step) / w.step <= 0) return;
    // The admissible candidates in the order of examination; the winner among them is the
    // first with the largest reduction, when it beats the pass's best so far.
    int32_t count = 0;
    // The positions of the accepted events of kind c, marked once: the event list stays as it
    // is while the candidates are examined.
    const bool marked = N >= 1 && N <= MAXNOB;
    if (marked) {
        std::fill_n(&KTAKEN(1), N, static_cast<unsigned char>(0));
        for (int32_t i = 1; i <= NEV; ++i)
            if (EVKIND(i) == c && EVPOS(i) >= 1 && EVPOS(i) <= N) KTAKEN(EVPOS(i)) = 1;
    }
    const auto taken = [&](int32_t pos) {
        return marked ? pos >= 1 && pos <= N && KTAKEN(pos) != 0 : accepted_at(pos, c);
    };
    // A level shift's positions too near an accepted event: just after a trend's start, or
    // within NST of an accepted level shift on either side.
    const bool near_marked = marked && c == KIND_LEVEL;
    if (near_marked) {
        std::fill_n(&KNEAR(1), N, static_cast<unsigned char>(0));
        const auto mark = [&](long from, long to) {
            for (long T = std::max(from, 1L); T <= std::min(to, static_cast<long>(N)); ++T) KNEAR(T) = 1;
        };
        for (int32_t i = 1; i <= NEV; ++i) {
            const long q = EVPOS(i);
            if (EVKIND(i) == KIND_TREND) mark(q + 1, q + 1);
            if (EVKIND(i) == KIND_LEVEL) {
                mark(q + 1, q + NST);
                mark(q - NST, q - 1);
            }
        }
    }
    // When the residuals end at the series' last observation, the last one is left to the
    // noise model. A pulse there would say that the last value was a one-off, which no later
    // observation can yet confirm: the forecasts would start from the level before it. Left
    // alone, a last value that stands out lets the search find what the data do show before
    // it (a bump that has ended is pulses before the last value); a level shift from the last
    // observation is not taken either, as it would stand in for the pulse. With the setting
    // that turns a pulse at the last observation into a level shift the candidates are
    // examined and such a pulse becomes one. Under two regular differences the last residual is the series' latest change of
    // slope: a pulse or a level shift there cannot be told from it, and taking one would leave
    // the forecasts the slope of the observations before it (a last value that rose would
    // turn into a falling trend). Such a candidate is not examined, as a seasonal pulse within
    // the last period is not.
    const bool twice = DETECT.ENDDIFF >= END_BARRING_DIFFERENCES;
    const bool end_pulse = DETECT.SERIESEND == 1 && RUNCTL.IPLSTP != 1;
    // A level shift that starts at the last observation touches it alone and would stand in
    // for the pulse (on a short series, or with the shift's distance from the ends set to 1).
    const bool end_barred = (c == KIND_PULSE || c == KIND_LEVEL) && (twice || end_pulse);
    // Nor, when the residuals end at the last observation, a candidate that would make the
    // inputs and the accepted events act on the last observation alone: the barred pulse by
    // another name (a seasonal pulse from n - S beside a pulse at n - S, or that pulse beside
    // the seasonal pulse).
    bool alone_barred = DETECT.SERIESEND == 1 && c != KIND_TREND;
    // The inputs and the accepted events, with the lowest observation whose row their answer
    // drew on: a pulse candidate before it cannot change that answer. A candidate that acts
    // at the last observation alike at an earlier observation R (a level shift at n - 1, a
    // seasonal pulse at n - S) completes a set only when R is a pulse's, or some input or event
    // acts otherwise at R than at the last observation: the combination would have to vanish
    // at R. A candidate that does not act at the last observation is not examined (the final
    // model's guard covers every set). A set that already acts on the last observation alone
    // (brought by another road) bars nothing here; the final model drops it.
    std::vector<InterventionAt> items;
    int32_t lowest = NOB + 1;
    bool open_before[2] = {false, false};  // R = n - 1 (level shifts), n - S (seasonal pulses)
    if (alone_barred) {
        items = INPUTS;
        for (int32_t i = 1; i <= NEV; ++i) items.push_back({EVKIND(i), EVPOS(i) + NOB - N});
        if (acts_on_last_observation_alone(items, NOB, S, &lowest)) alone_barred = false;
        const int32_t per = std::max(S, 1);
        for (int32_t j = 0; j < 2; ++j) {
            const int32_t r = NOB - (j == 0 ? 1 : per);
            for (const InterventionAt& it : items) {
                const InterventionKind* kind = kind_by_number(it.kind);
                if (kind == nullptr) continue;
                if (it.kind == KIND_PULSE ? it.from == r : kind->value(NOB, it.from, per) != kind->value(r, it.from, per))
                    open_before[j] = true;
            }
        }
    }
    const auto stand_in = [&](int32_t obs) {
        if (c == KIND_PULSE) {
            if (obs < lowest) return false;
        } else {
            const int32_t per = std::max(S, 1);
            if (kind_by_number(c)->value(NOB, obs, per) == 0.0) return false;
            const int32_t j = c == KIND_LEVEL ? 0 : 1;
            if (NOB - (j == 0 ? 1 : per) >= obs && !open_before[j]) return false;
        }
        items.push_back({c, obs});
        const bool alone = acts_on_last_observation_alone(items, NOB, S);
        items.pop_back();
        return alone;
    };
    for (int32_t k = w.first; k <= w.last; k += w.step) {
        if (k < 1 || k > N) continue;
        if (end_barred && k == 1) continue;
        const int32_t T = N - k + 1;
        const int32_t obs = NOB - k + 1;
        if (c == KIND_PULSE && SET.input_at(obs, KIND_PULSE)) continue;
        if (c == KIND_LEVEL) {
            if (SET.input_at(obs - 1, KIND_LEVEL)) continue;
            bool near = near_marked && KNEAR(T) != 0;
            for (int32_t i = 1; i <= NEV && !near && !near_marked; ++i) {
                const int32_t q = EVPOS(i);
                if (EVKIND(i) == KIND_TREND && q == T - 1) near = true;
                if (EVKIND(i) == KIND_LEVEL && ((T >= q + 1 && T <= q + NST) || (T >= q - NST && T <= q - 1)))
                    near = true;
            }
            if (near) continue;
        }
        if (c == KIND_SEASONAL) {
            if (k <= S) continue;
            // From n - S (a series shorter than six seasons) a seasonal pulse acts at n - S and
            // at the last observation only: judged without the last residual it is the pulse at
            // n - S, and beside it the pulse at the last observation.
            if (alone_barred && k == S + 1) continue;
            if (SET.input_at(obs, KIND_SEASONAL)) continue;
            if (T - S > 0 && taken(T - S)) continue;
        }
        if (taken(T)) continue;
        if (alone_barred && !(c == KIND_PULSE && obs == NOB) && stand_in(obs)) continue;
        if (c == KIND_PULSE && MODE == SEARCH_QUICK_PULSE) {
            // The quick statistic: the candidate's first residual alone.
            double pm = 0.0, sxy = 0.0, sxx = 0.0;
            SUMS.statistic(c, k, pm, sxy, sxx);
            sxy = (P(k, 1) - pm) * (E(T) - ME);
            sxx = (P(k, 1) - pm) * (P(k, 1) - pm);
            if (!(std::fabs(sxx) > 0.0)) continue;
            const double b = sxy / sxx;
            const double red = std::fabs(sxy * b);
            if (red > BEST) take_winner(c, T, b, red);
            continue;
        }
        KLIST(++count) = k;
    }
    if (count == 0) return;
    double red = 0.0, b = 0.0;
    int32_t k = SUMS.pick(c, KLIST.view(), count, BEST, KWORK.view(), red, b);
    // At the series' end a seasonal pulse acts at the last residual (in phase with it, or
    // through its mean) and is judged as any other, with every residual. One in phase with the
    // last residual must also pass the test on the residuals before the last one: a last value
    // that stands out would otherwise decide it alone, the pulse there by another name. And
    // when the last value stands out (the barred pulse there would pass the test), no seasonal
    // pulse may take a coefficient that the residuals before the last one speak against (with
    // it they would fit worse than without it): the last value pulls the coefficient toward
    // itself, and a seasonal pulse whose other occurrences do not follow is the barred pulse
    // carried by a set (beside a pulse at an earlier occurrence, or out of phase beside a level
    // shift). One that fails leaves the kind's candidates, and the next best of them is taken.
    // A last value that stands out beside a pulse of its sign at the observation before it is
    // no lone value: the last two values moved together, and the rule leaves them alone.
    if (c == KIND_SEASONAL && DETECT.SERIESEND == 1) {
        const int32_t per = std::max(S, 1);
        int32_t stands_out = -1;  // whether the last value stands out alone, found when first asked
        const auto carried = [&](int32_t j, double coef) {
            if (!contradicted_before_last(c, j, coef)) return false;
            if (stands_out < 0) stands_out = last_residual_stands_out() && !last_value_follows_pulse_before() ? 1 : 0;
            return stands_out == 1;
        };
        while (k != 0 && (((k - 1) % per == 0 && !passes_without_last(c, k)) || carried(k, b))) {
            int32_t j = 1;
            while (j <= count && KLIST(j) != k) ++j;
            for (; j < count; ++j) KLIST(j) = KLIST(j + 1);
            if (--count == 0) return;
            k = SUMS.pick(c, KLIST.view(), count, BEST, KWORK.view(), red, b);
        }
    }
    if (k != 0) take_winner(c, N - k + 1, b, red);
}

// The test of the pass (a winner's reduction over twice the variance its removal leaves)
// applied to the candidate of kind C at index K on the residuals before the last one, as if
// the series ended there: true when it would be accepted.
bool Search::passes_without_last(int32_t c, int32_t k) const {
    if (k < 2) return false;
    double pm = 0.0, sxy = 0.0, sxx = 0.0;
    SUMS.statistic_without_last(c, k, pm, sxy, sxx);
    if (!(std::fabs(sxx) > 0.0)) return false;
    const double b = sxy / sxx;
    return passes_on_first(N - 1, c, N - k + 1, b, std::fabs(sxy * b));
}

// Whether the pulse at the last residual, which the search does not take, would pass the
// pass's test: the last value stands out of what the model and the accepted events say.
bool Search::last_residual_stands_out() const {
    double pm = 0.0, sxy = 0.0, sxx = 0.0;
    SUMS.exact_statistic(KIND_PULSE, 1, pm, sxy, sxx);
    if (!(std::fabs(sxx) > 0.0)) return false;
    const double b = sxy / sxx;
    return passes_on_first(N, KIND_PULSE, N, b, std::fabs(sxy * b));
}

// Whether the observation before the last one holds a pulse (an event of the pass or an input
// of the model) of the sign of the last residual.
bool Search::last_value_follows_pulse_before() const {
    if (N < 2) return false;
    const double last = E(N);
    for (int32_t i = 1; i <= NEV; ++i)
        if (EVKIND(i) == KIND_PULSE && EVPOS(i) == N - 1 && EVCOEF(i) * last > 0.0) return true;
    return pulse_input_effect_at(NOB - 1) * last > 0.0;
}

// The pass's test of the candidate of kind C from residual T with coefficient B and
// reduction RED on the first M residuals: their sum of squares about their mean with the
// candidate removed gives the variance; true when the candidate would be accepted.
bool Search::passes_on_first(int32_t m, int32_t c, int32_t T, double b, double red) const {
    if (m - NPMOD0 <= 0 || !(red > NIL_SS)) return false;
    double mean = 0.0;
    for (int32_t t = 1; t <= m; ++t) mean += E(t) - (t >= T ? b * P(t - T + 1, c) : 0.0);
    mean /= m;
    double ss = 0.0;
    for (int32_t t = 1; t <= m; ++t) {
        const double d = E(t) - (t >= T ? b * P(t - T + 1, c) : 0.0) - mean;
        ss += d * d;
    }
    const double v = ss / m;
    if (std::fabs(v) <= NIL_SS) return true;
    const double p = FPROBU(red / (2.0 * v), 1.0, static_cast<double>(m - NPMOD0));
    if (IER) return false;
    return !(p > 2.0 * test_alpha(c));
}

// Whether the residuals before the last one speak against the candidate of kind C at index K
// taking the coefficient B: their sum of squares with B times the candidate removed is not
// below their sum of squares without it (B is not between 0 and twice the coefficient those
// residuals give it alone).
bool Search::contradicted_before_last(int32_t c, int32_t k, double b) const {
    if (N < 3 || k < 2) return false;
    double pm = 0.0, sxy = 0.0, sxx = 0.0;
    SUMS.statistic_without_last(c, k, pm, sxy, sxx);
    return !(2.0 * b * sxy - b * b * sxx > 0.0);
}

// The alpha of the test of a winner of kind C.
double Search::test_alpha(int32_t c) const {
    double A = PASSALPHA;
    if (ITRIGGER(SW_STEPUPDE) == 1) A = single(0.1f);
    if (SET.has_prob(c)) A = SET.prob[c - 1];
    if (NOB > 300) A = single(0.05f);
    return A;
}

void Search::take_winner(int32_t c, int32_t T, double b, double red) {
    WKIND = c;
    WPOS = c == KIND_LEVEL ? T - 1 : T;  // a level shift is held at the last old residual
    WCOEF = b;
    BEST = red;
}

// Local-time-trend candidates, each judged by re-estimating the model with the accepted
// events and a trend pair (a single trend once a pair has been accepted). A candidate is
// admitted when the sum of squares C of its model is below three times the best reduction of
// the other kinds in this pass (or, under "NOARIMA.KVP" with level shifts and seasonal pulses
// off, always) and its model lowers the sum of squares of the current residuals. Of the
// admitted candidates the one with the smallest C takes the pass when its reduction is larger
// than that of the other kinds' winner; it is then tested like any other winner.
void Search::evaluate_trend(const Window& w) {
    if ((w.last - w.first + w.step) / w.step <= 0) return;
    if (NEV >= 3 && (S == 5 || S == 7)) return;
    const int32_t out = std::clamp(NSERIE, 1, MAXSLOT);
    // The reference of the reductions: the sum of squares about the mean of the residuals as
    // the accepted events leave them.
    double xm = 0.0, ref = 0.0, v = 0.0;
    SUMSQ(E, 1, N, N, xm, ref, v);
    if (IER) return;
    const double limit = 3.0 * BEST;  // BEST: the best reduction of pulses, level shifts, seasonal pulses
    const bool always = ITRIGGER(SW_NOARIMA) == 1 && ISTEP == 0 && ISPULS == 0;
    // The event list does not change while the candidates are evaluated.
    const int32_t copy = std::min({NEV, ROOM, MAXTNP});
    for (int32_t i = 1; i <= copy; ++i) {
        COPYPOS(i) = EVPOS(i);
        COPYKIND(i) = EVKIND(i);
        COPYCOEF(i) = EVCOEF(i);
    }
    if (IMMODEL.IM_NF(1, out) == 0 && IMMODEL.IM_NF(2, out) == 0) {
        const long rows = std::min<long>(NOB, FILTW.size());
        for (long t = 1; t <= rows; ++t) FILTW(t) = 1.0;
    }
    const int32_t ncol = DETECT.NTREND == 0 ? copy + 2 : copy + 1;
    double cbest = NO_TREND_FIT;
    int32_t tbest = 0;
    for (int32_t k = w.first; k <= w.last; k += w.step) {
        if (k < 1 || k > N) continue;
        const int32_t T = N - k + 1;
        if (SET.input_at(NOB - k + 1, KIND_TREND)) continue;
        if (k < NST || T == 1) continue;
        bool late = false;
        if (NEV >= 2)
            for (int32_t i = 1; i <= NEV; ++i) late = late || EVPOS(i) >= T - NST;
        if (late) continue;
        if (accepted_at(T, KIND_TREND)) continue;
        // A later trend is one more event, but only while the cap leaves room for a pair.
        if (DETECT.NTREND > 0 && (NEV + 2 > MAXOUT || NEV + 2 > ROOM)) continue;

        TRSTAT = 0;
        double b = 0.0, red = 0.0, C = NO_TREND_FIT;
        MODQ(N, DETECT.NTREND, T,
             CandidateEvents{.NEV = copy, .EVPOS = COPYPOS.view(), .EVKIND = COPYKIND.view(), .EVVAL = COPYCOEF.view()},
             TrendFit{.B = b, .R = red, .C = C}, TRCONST, ref, TRSTAT, KINDSW, NINP, S, CAPACITY, TRENDPAR.view());
        DATSET.SERNAM(out) = OUTNAME;
        if (IER) {
            if (IDEBUG == 1) log_line(" RETURNING AT 2");
            return;
        }
        // A candidate without a fit (its estimation failed, or it could not be estimated)
        // cannot win.
        if (C == NO_TREND_FIT) continue;
        const bool admitted = (C < limit || always) && red > 0.0;
        if (IDEBUG == 1) log_list({" A MYSTERY ", C, BEST, admitted ? 1 : 0});
        if (!admitted || !(C < cbest)) continue;
        cbest = C;
        tbest = T;
        TRSTATCAND = TRSTAT;
        TRCONSTCAND = TRENDPAR(1);
        for (int32_t j = 1; j <= ncol; ++j) CANDCOEF(j) = TRENDPAR(std::min(COEFBASE + j, MAXTNP + 1));
        for (int32_t t = 1; t <= N; ++t) CANDRES(t) = YW(t);
    }
    // The trend takes the pass only when it reduces the sum of squares more than the other
    // kinds' winner: an admitted trend that explains less would be tested in that winner's
    // place, and its rejection would end the search with the stronger event never tested.
    if (tbest == 0 || !(ref - cbest > BEST)) return;
    // The trend wins the pass over the other kinds' winner.
    WKIND = KIND_TREND;
    WPOS = tbest;
    BEST = ref - cbest;
    TRENDC = cbest;
    TRSTATWIN = TRSTATCAND;
    TRFLAG = 1;
    TRCONST = TRCONSTCAND;
    for (int32_t t = 1; t <= N; ++t) TRENDRES(t) = CANDRES(t);
    if (IDEBUG == 1 && DETECT.NTREND > 0) log_line(" SETTING BEST AT POINT 2 ");
}

// The test of the pass's winner and its acceptance.
void Search::after_kinds() {
    if (NEV >= 2)
        for (int32_t i = 1; i <= NEV; ++i)
            if (EVPOS(i) == WPOS && (EVKIND(i) == KIND_SEASONAL || EVKIND(i) == WKIND)) {
                END = true;
                return;
            }
    if (WKIND == 0) {
        if (IDEBUG == 1) log_line(" ILAR6 = 1 AT A");
        END = true;
        return;
    }
    if (BEST <= NIL_SS) {
        END = true;
        return;
    }
    const bool trends_before = DETECT.NTREND > 0;
    double ss = 0.0, xm = 0.0, v = 0.0;
    if (WKIND != KIND_TREND) {
        const int32_t start = WKIND == KIND_LEVEL ? WPOS + 1 : WPOS;
        for (int32_t t = start; t <= N; ++t) E(t) -= WCOEF * P(t - start + 1, WKIND);
        ADJFLAG = 1;
        SUMSQ(E, 1, N, N, xm, ss, v);
        if (IER) return;
        v = ss / N;
    } else {
        ss = TRENDC;
        v = ss / N;
        TRFLAG = 1;
    }
    RESVAR = v;

    double p = 0.0;
    if (std::fabs(v) <= NIL_SS) {
        // The winner explains all that was left: it is accepted and the search ends.
        if (IDEBUG == 1) log_line(" PERFRCT ");
        PERFECT = true;
        END = true;
    } else {
        // The statistic: the winner's reduction over twice the variance after its removal; for
        // a trend the reduction its model achieves over the current residuals.
        const double F = BEST / (2.0 * v);
        p = FPROBU(F, 1.0, static_cast<double>(N - NPMOD0));
        if (IER) return;
    }
    const double A = test_alpha(WKIND);
    if (IDEBUG == 1) log_list({" EVALUATING PROB", BEST, v, p, A});
    if (!PERFECT && p > 2.0 * A) {
        for (int32_t t = 1; t <= N; ++t) SAVEDRES(t) = E(t);
        if (IDEBUG == 1) log_line(" ILAR6 = 1 AT J");
        END = true;
        return;
    }
    if (!accept(p, ss, trends_before)) return;
    if (PERFECT) {
        BEST = 0.0;
        END = true;
        return;
    }
    if ((NEV == MAXSER - NSERIE && DETECT.NTREND > 0) || NEV > MAXOUT) {
        BEST = 0.0;
        END = true;
        return;
    }
    BEST = 0.0;
    if (DETECT.NTREND > 0) {
        SUMSQ(E, 1, N, N, xm, TRREFSS, v);
        if (IER) return;
        TRFLAG = 1;
        for (int32_t t = 1; t <= N; ++t) TRENDRES(t) = E(t);
    }
}

// Takes the winner into the event list; false (and the search ends) when it does not fit.
bool Search::accept(double p, double ss, bool trends_before) {
    if (WKIND == KIND_TREND && DETECT.NTREND == 0) {
        // The first trend: a pair (a trend from the first residual and one from T), whatever
        // the cap, as long as the caller's arrays hold it.
        if (NEV + 2 > ROOM) {
            END = true;
            return false;
        }
        EVPOS(NEV + 1) = 1;
        EVPOS(NEV + 2) = WPOS;
        for (int32_t i = NEV + 1; i <= NEV + 2; ++i) {
            EVKIND(i) = KIND_TREND;
            EVPROB(i) = p;
            EVPERD(i) = 0;
        }
        // The events' coefficients become those of the joint fit with the pair.
        for (int32_t j = 1; j <= NEV + 2; ++j) EVCOEF(j) = CANDCOEF(j);
        DETECT.NTREND = DETECT.NTREND + 1;
        ISTEP = 0;
        ADJFLAG = 1;
        NEV = NEV + 2;
        // The search goes on with the residuals of the trend model.
        for (int32_t t = 1; t <= N; ++t) {
            E(t) = TRENDRES(t);
            SAVEDRES(t) = E(t);
            ACCEPTEDRES(t) = E(t);
        }
        double xm = 0.0, v = 0.0;
        SUMSQ(E, 1, N, N, xm, TRREFSS, v);
        if (IER) return false;
        TRFLAG = 1;
        if (NEV >= MAXOUT) {
            if (IDEBUG == 1) log_line(" ILAR6 = 1 AT F");
            END = true;
        }
        return true;
    }
    if (NEV + 1 > MAXOUT || NEV + 1 > ROOM) {
        END = true;
        return false;
    }
    NEV = NEV + 1;
    EVPOS(NEV) = WKIND == KIND_LEVEL ? WPOS + 1 : WPOS;
    EVKIND(NEV) = WKIND;
    // A later trend takes the coefficient of its own column, the last of its model.
    EVCOEF(NEV) = WKIND == KIND_TREND ? CANDCOEF(NEV) : WCOEF;
    EVPROB(NEV) = p;
    EVPERD(NEV) = WKIND == KIND_SEASONAL ? S : 0;
    if (WKIND == KIND_TREND) {
        ISTEP = 0;
        for (int32_t t = 1; t <= N; ++t) E(t) = TRENDRES(t);
    }
    for (int32_t t = 1; t <= N; ++t) ACCEPTEDRES(t) = E(t);
    if (trends_before) {
        TRREFSS = ss;
        if (DETECT.NTREND >= 4) ITREND = 0;
    }
    return true;
}

void Search::pass_end() {
    double xm = 0.0, ss = 0.0, v = 0.0;
    SUMSQ(E, 1, N, N, xm, ss, v);
    if (IER) return;
    RESVAR = ss / N;
    SSPREV = ss;
    if (ss <= NIL_SS || NEV == 0 || NEV == MAXOUT || NEV == N) END = true;
    log_summary();
}

void Search::log_summary() {
    if (UNITS.LOGU == 0 || !io_connected(UNITS.LOGU)) return;
    log_list({" SUMMARY:TYPE", TOURNEY.ICAND, KINDTOP, NEV});
    for (int32_t i = 1; i <= NEV; ++i) log_list({EVKIND(i), EVPOS(i)});
}

// The residuals handed back are those adjusted for the accepted events only; the residual
// variance is their plain sum of squares over n.
void Search::finish() {
    if (IDEBUG == 1) log_line(" AFTER 4350  ");
    double ss = 0.0;
    for (int32_t t = 1; t <= N; ++t) {
        E(t) = ACCEPTEDRES(t);
        ss += E(t) * E(t);
    }
    RESVAR = ss / N;
    TRSTAT = TRSTATWIN;
    if (IDEBUG == 1) log_line(" RETURNING AT 6");
}

void Search::run(int32_t IFILT) {
    ROOM = static_cast<int32_t>(std::min({EVPOS.size(), EVKIND.size(), EVCOEF.size(), EVPROB.size(),
                                          EVPERD.size(), static_cast<long>(MAXNOB)}));
    if (!set_up()) return;
    if (N <= 0) return;
    build_patterns(IFILT);
    KINDTOP = std::clamp(KINDTOP, 1, KIND_COUNT);
    for (;;) {
        pass_start();
        XMEAN(E, N, ME);
        SUMS.set_residuals(E, ME);
        for (int32_t c = 1; c <= KINDTOP; ++c) {
            if (kind_switch(c) != 1) continue;
            LINBUF = " EVALUATING:             ";
            LINBUF.sub(14, 20) = kind_by_number(c)->search_label;
            if (c == KIND_TREND && (ITREND == 0 || (NEV > 0 && EVKIND(NEV) == KIND_TREND && N < 31))) continue;
            if (MODE == SEARCH_QUICK_PULSE && c != KIND_PULSE && BEST > HUGE_SS && ROOM >= 1) {
                ISTEP = ISPULS = ITREND = 0;
                log_line(" SE OK(2)= 0   AT Q1 ");
                NEV = 1;
                EVPOS(1) = WPOS;
                EVKIND(1) = WKIND;
                EVCOEF(1) = WCOEF;
                EVPROB(1) = 0.0;
                return;
            }
            if (NEV > 0 && SET.has_maxlevel) {
                int32_t levels = 0;
                for (int32_t i = 1; i <= NEV; ++i)
                    if (EVKIND(i) == KIND_LEVEL && ++levels == SET.maxlevel) ISTEP = 0;
            }
            if (kind_switch(c) != 1) continue;
            if (c == KIND_TREND) NST3 = std::max(NST3, 8);
            if (stop_file_present()) {
                IER = ERR_STOP;
                return;
            }
            if (NEV > 0) DETECT.NTREND = count_kind(KIND_TREND);
            if (c == KIND_TREND) {
                Window w;
                if (window(c, w)) evaluate_trend(w);
                if (IER) return;
            } else {
                evaluate_kind(c);
            }
        }
        after_kinds();
        if (IER) {
            if (IER != ERR_STOP) finish();
            return;
        }
        pass_end();
        if (IER) {
            finish();
            return;
        }
        if (END) break;
    }
    finish();
}

}  // namespace

void BBFOUT(int32_t MODE, FVec<double> RES, int32_t N, int32_t IPERD, int32_t IFILT, FVec<double> FILTW,
            double& ALPHA, FVec<int32_t> KINDSW, const SearchEvents& EV, FVec<double> PATTERN, SearchOutcome& OUT,
            int32_t MAXTNP_, int32_t& NST, int32_t& NST3) {
    Trace t("BBFOUT");
    EV.NEV = 0;
    // The arrays must hold the series: a caller that hands shorter ones gets an error, never
    // a write past their end.
    if (N > MAXNOB || RES.size() < N || PATTERN.size() < 3L * std::max(N, 0) || KINDSW.size() < 4 ||
        (IFILT != 0 && FILTW.size() < N)) {
        IER = ERR_SEARCH_ARRAYS;
        return;
    }
    Search s(MODE, RES, N, IPERD, ALPHA, KINDSW, EV, PATTERN, FILTW, OUT, MAXTNP_, NST, NST3);
    s.run(IFILT);
}

}  // namespace qbx
