// The management summary "VERBAL.TXT". Every sentence is a fixed template placed in a
// 600-character sentence line; numbers, dates and short words are then written over fixed
// columns, and the record is the first W characters of the line (W per sentence). An empty
// line is a record holding one blank.
#include "earlier/management_summary.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "records/fit.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/revision.h"
#include "records/run_tables.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/tsayres.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

constexpr int32_t DAILY = 7;           // the periodicity of day-dated series
constexpr long PARTITION_WIDTH = 80;   // the records of "BREAKOUT.TXT", blank-padded to this
constexpr long PARTITION_READ = 200;   // a longer heading of the table is copied whole
constexpr int32_t MAX_POINTS = 10;     // variance-change points the test keeps
constexpr int32_t MAX_TRENDS = 150;    // one per series at most

// What an input's name says of it, worked out once before the pass over the observations.
enum class InputKind : int8_t { Ordinary, FixedEffect, Event };

struct InputInfo {
    InputKind kind = InputKind::Ordinary;
    const InterventionKind* event = nullptr;  // the kind of an event input (null: a letter no kind has)
    int32_t at = 0;       // its observation (name columns 4-8)
};

// A local time trend, known here by the intervention mark and the trend's letter.
bool trend_input(const FChar<22>& name) { return kind_of_marked_name(name) == kind_by_number(KIND_TREND); }

bool begins(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// The observation number an intervention or trend input carries in name columns 4-8; 0 when
// they hold no number.
int32_t named_observation(const FChar<22>& name) {
    int32_t n = 0;
    if (read_internal(name.sub(4, 8), "(I5)", {n}) != IO_OK) return 0;
    return n;
}

class Summary {
public:
    explicit Summary(int32_t unit) : unit_(unit) {
        const DatsetRecord& d = DATSET;
        ns_ = d.NSERIE;
        name_ = d.SERNAM(ns_).str().substr(0, static_cast<std::size_t>(lentrm(d.SERNAM(ns_).str(), 22)));
        ibreak_ = CHOWRES.IBREAK > 1 ? CHOWRES.IBREAK : 1;  // 0 before any constancy test: no break
        daily_ = d.IPERD == DAILY && begins(d.SERNAM(ns_).str(), "__") && IDAY0 >= 0;
        // This page keeps its own bands, wider than the engine's power tolerance (takes_power,
        // is_log_power): the earlier build's page calls a power within 0.1 of 1 none and one
        // within 0.1 of 0 logs, and shows a power with one decimal only.
        const double lambda = IMMODEL.IM_PWR(ns_, 1);
        untransformed_ = std::fabs(lambda - 1.0) <= 0.1;
        logs_ = std::fabs(lambda) <= 0.1;
        line_.blank();
    }

    void header();
    void fit();
    void trends();
    void interventions();
    void variance();
    void events();
    void stochastic_trend();
    void memory();
    void parameter_changes();
    void power();
    void partition_table();

private:
    // The sentence line: replaced by a template, or by the pieces of one, blank-filled.
    void compose(std::initializer_list<std::string_view> pieces) {
        line_.blank();
        std::size_t at = 0;
        for (std::string_view p : pieces) {
            const std::size_t n = std::min(p.size(), line_.size() - at);
            for (std::size_t i = 0; i < n; ++i) line_.c[at + i] = p[i];
            at += n;
        }
    }
    void text_at(long c0, long c1, std::string_view s) { line_.sub(c0, c1) = s; }
    void value_at(long c0, long c1, std::string_view fmt, OutItem v) { write_internal(line_.sub(c0, c1), fmt, {v}); }
    void write(long w) { uwrite(unit_, "(200A)", {line_.sub(1, w)}); }
    void empty() { uwrite(unit_, "(200A)", {" "}); }
    // A sentence followed by an empty line.
    void say(long w) {
        write(w);
        empty();
    }
    void say(std::initializer_list<std::string_view> pieces, long w) {
        compose(pieces);
        say(w);
    }

    // Year and period of modelled observation n: observation n + IBREAK - 1 of the data set,
    // whose start already lies after the dropped leading values.
    void date_of(int32_t n, int32_t& y, int32_t& p) const {
        const DatsetRecord& d = DATSET;
        OBSDATEA(n + ibreak_ - 1, y, p, d.IPERD, d.IYEAR0, d.IPER0);
    }
    // The standard date field: "yyyy/pp  ", or the year alone for annual data.
    FChar<9> date(int32_t n) const {
        FChar<9> f;
        f.blank();
        int32_t y = 0, p = 0;
        date_of(n, y, p);
        write_internal(f.sub(1, 4), "(I4.4)", {y});
        if (DATSET.IPERD != 1) {
            f(5) = '/';
            write_internal(f.sub(6, 7), "(I2)", {p});
        }
        return f;
    }
    // The level-shift form: "yyyy/pppp" with both right-aligned; the year alone for annual data.
    FChar<9> shift_date(int32_t n) const {
        FChar<9> f;
        f.blank();
        int32_t y = 0, p = 0;
        date_of(n, y, p);
        write_internal(f.sub(1, 4), "(I4)", {y});
        if (DATSET.IPERD != 1) {
            f(5) = '/';
            write_internal(f.sub(6, 9), "(I4)", {p});
        }
        return f;
    }
    // The calendar date of a day-dated series' observation n: "mm/dd/yyyy", month and day
    // right-aligned, counted from the start as delivered (the dropped leading values and the
    // observations before a break included).
    FChar<10> day_date(int32_t n) const {
        FChar<10> f;
        f.blank();
        int32_t m = 0, dd = 0, y = 0;
        DAYTODAT(IDAY0 + NDROPD + n + ibreak_ - 1, m, dd, y);
        write_internal(f, "(I2,A1,I2,A1,I4)", {m, "/", dd, "/", y});
        return f;
    }
    std::string_view input_name(int32_t l) const {
        const FChar<22>& s = DATSET.SERNAM(l);
        return s.str().substr(0, static_cast<std::size_t>(lentrm(s.str(), 22)));
    }
    // The output series' history value at observation k, its forecast after NOB.
    double output_value(int32_t k) const {
        const DatsetRecord& d = DATSET;
        if (k <= d.NOB) return DATVAL.XRAW(static_cast<long>(ns_ - 1) * d.NOB + k);
        return DATVAL.X(k, ns_);
    }
    void event_sentences(int32_t l, int32_t k, const InterventionKind* kind);
    void describe_input(int32_t l);

    int32_t unit_;
    int32_t ns_ = 0;
    std::string_view name_;
    int32_t ibreak_ = 1;
    bool daily_ = false;
    bool untransformed_ = true;
    bool logs_ = false;
    bool fixed_effects_said_ = false;
    FChar<600> line_;
};

void Summary::header() {
    int32_t kind = 2;
    DATESTMP(kind);
    const FChar<18> date = fchar<18>(DTSTAMP.sub(9, 26));
    kind = 1;
    DATESTMP(kind);
    const FChar<18> time = fchar<18>(DTSTAMP.sub(9, 26));
    compose({" ", "Management Summary for Series", " ", name_, date.str(), time.str()});
    write(78);
    empty();
    uwrite(unit_, "(200A)", {" Automatic time-series modelling and forecasting"});
    uwrite(unit_, "(200A)", {" Summary of the final model in plain words"});
    uwrite(unit_, "(200A)", {VERSTAMP});
    empty();
}

void Summary::fit() {
    compose({" The R-Squared for the model is = 12345 ."});
    value_at(35, 39, "(F5.3)", RSQOUT.R);
    say(76);
    compose({" The MSE for the model is =        "});
    value_at(28, 41, "(1G13.6)", RSQOUT.VARRES);
    write(76);
    line_.blank();
    empty();
}

// The local time trends ("I~T" inputs), in series order. With several, trend m is reported for
// the stretch from its own start (the first from observation 1) to the observation before the
// next trend's start, the last to NOB.
void Summary::trends() {
    const DatsetRecord& d = DATSET;
    int32_t count = 0;
    for (int32_t k = 1; k < ns_; ++k)
        if (trend_input(d.SERNAM(k))) ++count;
    if (count == 0) return;
    if (count == 1) {
        for (int32_t k = 1; k < ns_; ++k) {
            if (!trend_input(d.SERNAM(k))) continue;
            compose({" There is one time trend in the series starting at "});
            text_at(52, 60, date(named_observation(d.SERNAM(k))).str());
            value_at(62, 71, "(1F10.3)", IMMODEL.IM_PAR(1, k));
            say(71);
        }
        return;
    }
    compose({" There are    distinctly different time trends in the series"});
    value_at(12, 13, "(I2)", count);
    write(78);
    // The stretches run from one trend's start to the next one's, so they are taken in the order
    // of their starts: detection adds its inputs in the order it finds them, not by date.
    std::array<int32_t, MAX_TRENDS> start{};
    std::array<int32_t, MAX_TRENDS> slot{};
    int32_t n = 0;
    for (int32_t k = 1; k < ns_ && n < MAX_TRENDS; ++k) {
        if (!trend_input(d.SERNAM(k))) continue;
        int32_t i = n++;
        const int32_t at = named_observation(d.SERNAM(k));
        for (; i > 0 && start[static_cast<std::size_t>(i - 1)] > at; --i) {
            start[static_cast<std::size_t>(i)] = start[static_cast<std::size_t>(i - 1)];
            slot[static_cast<std::size_t>(i)] = slot[static_cast<std::size_t>(i - 1)];
        }
        start[static_cast<std::size_t>(i)] = at;
        slot[static_cast<std::size_t>(i)] = k;
    }
    int32_t from = 1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t to = i + 1 < n ? start[static_cast<std::size_t>(i + 1)] - 1 : d.NOB;
        compose({" The time trend for period xxxxxxxxx to xxxxxxxxx was                 "});
        text_at(28, 36, date(from).str());
        text_at(41, 49, date(to).str());
        value_at(55, 64, "(1F10.3)", IMMODEL.IM_PAR(1, slot[static_cast<std::size_t>(i)]));
        write(76);
        from = to + 1;
    }
    empty();
}

void Summary::interventions() {
    const DatsetRecord& d = DATSET;
    bool any = false;
    for (int32_t k = 1; k < ns_; ++k)
        if (intervention_mark(d.SERNAM(k))) any = true;
    if (any)
        say({" ", name_, " has intervention", " variables thus the solution is robust."}, 76);
    else if (RUNCTL.IDSUF == 1)
        say({" ", name_, " appears to be free of intervention", " variables."}, 76);
    else
        say({""}, 76);
}

void Summary::variance() {
    if (TSAYRES.GLSFLAG == 0) {
        say({""}, 78);
    } else if (TSAYRES.NVCHG != 0) {
        say({" ", name_, " has ", "non-constant variance thus weighted estimation was employed."}, 78);
    } else {
        say({" ", name_, " has ", "constant variance over time."}, 78);
    }
}

// The sentences of an event input l at its observation k; b is its effect.
void Summary::event_sentences(int32_t l, int32_t k, const InterventionKind* kind) {
    if (kind == nullptr) return;  // a letter no kind has: nothing to say
    const double b = IMMODEL.IM_PAR(1, l);
    switch (kind->number) {
        case KIND_PULSE: {
            compose({" An unusually      value (              ) was detected at "});
            text_at(15, 18, b > 0.0 ? "high" : " low");
            value_at(27, 40, "(1G13.6)", output_value(k));
            text_at(59, 67, date(k).str());
            if (daily_) text_at(68, 77, day_date(k).str());
            say(80);
            if (untransformed_) {
                compose({" This implies a  reduction of XXXXXXXXXXXXXX at "});
                if (b > 0.0) text_at(15, 26, "an increment");
                value_at(31, 44, "(1G13.6)", b);
                text_at(49, 57, date(k).str());
                say(76);
            }
            break;
        }
        case KIND_LEVEL: {
            compose({" The mean of the first xxxxx values has been found to be significantly"});
            value_at(24, 28, "(I5)", k - 1);
            write(76);
            compose({" less than the mean of the last xxxxx values."});
            if (b < 0.0) text_at(2, 5, "more");
            value_at(33, 37, "(I5)", DATSET.NOB - k + 1);
            write(76);
            if (untransformed_) {
                compose({" The difference between the two means(intercepts) is                               ."});
                value_at(54, 78, "(1F25.10)", b);
                write(78);
            }
            compose({" This implies that there is a level shift in the intercept starting at         "});
            text_at(73, 81, shift_date(k).str());
            text_at(82, 83, " .");
            if (daily_) text_at(83, 92, day_date(k).str());
            say(93);
            break;
        }
        case KIND_SEASONAL: {
            compose({" A      set of seasonal values, (                   ),", " starting at            "});
            text_at(4, 7, b > 0.0 ? "high" : " low");
            value_at(34, 51, "(1F18.4)", b);
            text_at(69, 77, date(k).str());
            if (daily_) text_at(80, 89, day_date(k).str());
            say(90);
            break;
        }
        case KIND_TREND:  // trends have their own step
            break;
    }
}

// What an ordinary input does: its name, a deterministic trend, a dynamic effect, and each
// coefficient of its first numerator factor as a lag or lead effect.
void Summary::describe_input(int32_t l) {
    const ImmodelRecord& m = IMMODEL;
    compose({" We have an input or causative series:", input_name(l), "."});
    write(76);
    const bool time = begins(DATSET.SERNAM(l).str(), "TIME");
    if (time) {
        empty();
        compose({" Thus we have a determistic trend of xxxxxxxxxx per period.        "});
        value_at(38, 47, "(1F10.3)", m.IM_PAR(1, l));
        say(76);
    }
    const int32_t nden = m.IM_NF(1, l);
    if (nden != 0) {
        empty();
        compose({" The relationship has a dynamic effect with value    =                     "});
        value_at(55, 64, "(1F10.3)", m.IM_PAR(1, l));
        say(76);
    }
    if (time || m.IM_NF(2, l) < 1 || nden < 0 || nden >= MAXFAC) return;
    // The first numerator factor follows every denominator factor, and its coefficients
    // follow all of theirs.
    int32_t first = 1;
    for (int32_t f = 1; f <= nden; ++f) first += m.IM_NPF(f, l);
    int32_t count = m.IM_NPF(nden + 1, l);
    if (first < 1 || first > MAXNP) return;
    if (count > MAXNP - first + 1) count = MAXNP - first + 1;
    const int32_t lead = m.IM_LEAD(l);
    for (int32_t j = 1; j <= count; ++j) {
        const int32_t g = m.IM_LAG(first + j - 1, l);
        double v = m.IM_PAR(first + j - 1, l);
        // Later terms of a numerator factor are held with the opposite sign; the first term
        // holds the weight as it acts, also when its lag is not 0 (a delayed input).
        const bool reversed = count > 1 && j > 1 && ((lead >= 1 && g - lead > 0) || (lead == 0 && g > 0));
        if (reversed) v = -v;
        compose({" The relationship has a xxxx of xx period with value =                     "});
        text_at(25, 28, g - lead < 0 ? "lead" : " lag");
        value_at(33, 34, "(I2)", lead >= 1 ? g - lead : g);
        value_at(55, 79, "(1F25.10)", v);
        say(76);
    }
}

// Observation by observation (history and horizon): the inputs' sentences at their
// observations, the inputs' descriptions at the first, and the volatile periods.
void Summary::events() {
    const DatsetRecord& d = DATSET;
    InputInfo info[MAXSER];
    for (int32_t l = 1; l < ns_; ++l) {
        InputInfo& in = info[l - 1];
        const FChar<22>& s = d.SERNAM(l);
        if (begins(s.str(), "FIXED_EFF")) {
            in.kind = InputKind::FixedEffect;
        } else if (intervention_mark(s)) {
            in.kind = InputKind::Event;
            in.event = kind_of_marked_name(s);
            in.at = named_observation(s);
        }
    }
    int32_t points = TSAYRES.NVCHG;
    if (points < 0) points = 0;
    if (points > MAX_POINTS) points = MAX_POINTS;

    int32_t last = d.NOB + (d.NF > 0 ? d.NF : 0);
    if (last > MAXROW) last = MAXROW;
    for (int32_t k = 1; k <= last; ++k) {
        for (int32_t l = 1; l < ns_; ++l) {
            const InputInfo& in = info[l - 1];
            switch (in.kind) {
                case InputKind::FixedEffect:
                    if (!fixed_effects_said_)
                        say({" The model contains SEASONAL DETERMINISTIC DUMMY VARIABLES."}, 76);
                    fixed_effects_said_ = true;
                    break;
                case InputKind::Event:
                    if (in.at == k) event_sentences(l, k, in.event);
                    break;
                case InputKind::Ordinary:
                    if (k == 1) describe_input(l);
                    break;
            }
        }
        for (int32_t i = 1; i <= points; ++i) {
            const int32_t p = TSAYRES.IVCHG(i);
            if (p != k && p != -k) continue;
            compose({" An unusually     volatile period started at "});
            text_at(46, 54, date(k).str());
            if (p < 0) text_at(15, 18, "non-");
            say(76);
        }
    }
}

void Summary::stochastic_trend() {
    const DatsetRecord& d = DATSET;
    // A local (intervention) trend explains the drift itself: the step is left out when the
    // model has one. An ordinary input whose name merely has a T third (OUTPUT) is no trend.
    for (int32_t l = 1; l < ns_; ++l)
        if (trend_input(d.SERNAM(l))) return;
    const ImmodelRecord& m = IMMODEL;
    const int32_t D = m.IM_ND(ns_);
    if (D <= 0) {
        say({" ", name_, " has no identifiable", " stochastic trend. "}, 76);
        return;
    }
    for (int32_t j = 1; j <= D && j <= MAXDIF; ++j) {
        if (m.IM_DLAG(j, ns_) == d.IPERD && d.IPERD != 1)
            say({" ", name_, " is strongly dependent on last ", "seasonal value."}, 76);
        else
            say({" ", name_, " is strongly dependent on last value."}, 76);
    }
    if (m.ICONST != 0) {
        if (m.CONVAL < 0.0)
            say({" ", name_, " is downward trending."}, 76);
        else
            say({" ", name_, " is upwards trending."}, 76);
    } else {
        say({" ", name_, " does not appear to have a significant drift."}, 76);
    }
}

void Summary::memory() {
    const int32_t A = IMMODEL.IM_NF(1, ns_), M = IMMODEL.IM_NF(2, ns_);
    if (A != 0) {
        say({" ", name_, " has long term memory structure in terms of shocks(", "innovations)."}, 76);
        say({" ", name_, " has short term memory structure in terms of", " observations."}, 76);
    }
    if (A == 0 && M == 0) {
        say({" ", name_, " has no additional memory structure."}, 76);
        return;
    }
    if (M != 0) {
        empty();
        say({" ", name_, " has short term memory structure in terms of shocks(", "innovations)."}, 76);
        say({" ", name_, " has long term memory structure in terms of", " observations."}, 76);
    }
}

// A break is dated at its own first observation: modelled observation 1.
void Summary::parameter_changes() {
    if (ibreak_ == 1) {
        say({" ", name_, " appears to be free of model and/or", " parameter changes."}, 76);
        return;
    }
    say({" ", name_, " appears to have model", " and/or parameter changes at ", date(1).str(), "."}, 76);
    compose({" thus QUORBEX used the last XXXX observations to fine tune the model."});
    value_at(29, 32, "(I4)", DATSET.NOB);
    say(76);
}

void Summary::power() {
    if (untransformed_) {
        say({" No power transformation was used. "}, 76);
        return;
    }
    compose({" A power transformation of "});
    value_at(28, 31, "(F4.1)", IMMODEL.IM_PWR(ns_, 1));
    text_at(32, 42, " was used. ");
    if (logs_) text_at(44, 50, " (LOGS)");
    say(76);
}

void Summary::partition_table() {
    if (!file_exists("BREAKOUT.TXT")) return;
    int32_t iu = 0;
    if (!open_pooled(iu, "BREAKOUT.TXT")) return;
    FChar<PARTITION_READ> record;
    for (;;) {
        record.blank();
        if (uread(iu, "(200A)", {record}) != IO_OK) break;
        const long used = std::max<long>(PARTITION_WIDTH, lentrm(record.str(), static_cast<int32_t>(PARTITION_READ)));
        uwrite(unit_, "(200A)", {record.str().substr(0, static_cast<std::size_t>(used))});
    }
    FILECLOSE(iu, 0);
}

}  // namespace

void MAKEMGTA() {
    if (ITRIGGER(SW_NOAUX) == 1 || ITRIGGER(SW_ROLLING) == 1) return;
    Trace t("MAKEMGTA");
    const DatsetRecord& d = DATSET;
    if (d.NSERIE < 1 || d.NSERIE > MAXSER) return;  // no data set: nothing to summarise
    int32_t iu = 0;
    if (!open_pooled(iu, "VERBAL.TXT")) return;
    Summary s(iu);
    s.header();
    s.fit();
    s.trends();
    s.interventions();
    s.variance();
    s.events();
    s.stochastic_trend();
    s.memory();
    s.parameter_changes();
    s.power();
    s.partition_table();
    FILECLOSE(iu, 0);
}

}  // namespace qbx
