// A new level at the series' end that the final model holds as pulses. The level-shift search
// keeps its distance from the series' end (a new level needs observations to stand on), so a
// level that began among the last observations is found as a pulse, or as a run of pulses of
// one sign, at its start. With the pulses the model says that those values were one-offs and
// forecasts the level before them, which the observations since say is gone. Here the final
// model's late pulses are tested against the observations after them: when these stand at
// the level the pulses reached, the pulses become one level shift from their first
// observation and the forecasts follow the new level. A spike that has ended is not such a
// level: each observation from the level's start, the run's own and those after it, must
// stand nearer the new level than the level before them, and together they must pass the
// test the level-shift search gives its own winners. With one or two observations after the
// start (a level at the last two or three values) that is not enough, since a bump that fades
// passes it on its way back: those after the run must also stand at the level the pulses
// reached, within twice their forecast errors' standard deviation and beyond three of them
// from the old level, and the last of them must keep three quarters of the run's first
// departure. The level is then the pulses' own: one or two residuals at the series' end would
// otherwise decide a level of their own values. With more observations, a bump that fades shows
// itself: its values from the level's start fall back toward the old level faster than the
// noise lets a level's values fall, and it keeps its pulses.
// A level that the model splits into a level shift at the search's latest start and pulses,
// or whose single values after the run fall short of half of it, is settled by comparing the
// two models' fit, with the last value still standing at the level and no fading; the level
// it takes must not fall back either.
//
// The other way round, a last value that stands out can be carried by an input that acts
// there (a seasonal pulse, a fixed seasonal effect, a level shift) with pulses holding its
// other occurrences at the old level: the barred pulse at the last observation by another
// name, which the forecasts repeat every season. Such an input goes.
#include "modelling/series_end_level.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "detection/detection.h"
#include "detection/last_observation_alone.h"
#include "estimation/residuals.h"
#include "foundation/distributions.h"
#include "foundation/error_codes.h"
#include "foundation/start_values.h"
#include "foundation/statistics.h"
#include "foundation/trace.h"
#include "input/series_deletion.h"
#include "records/datset.h"
#include "records/detection.h"
#include "records/intervention_kinds.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "records/work_areas.h"

namespace qbx {

namespace {

// A pulse input of the final model: its slot, observation and effect.
struct LatePulse {
    int32_t slot;
    int32_t obs;
    double effect;
};

// A run of pulses of one sign on consecutive observations.
struct PulseRun {
    std::vector<LatePulse> pulses;
    int32_t first() const { return pulses.front().obs; }
    int32_t last() const { return pulses.back().obs; }
};

// The latest observation from which the level-shift search may start a level shift: it keeps
// NST residuals of the new level (with the settings file, NST + 1).
int32_t latest_level_start() {
    const int32_t nst = RUNCTL.NST;
    return DATSET.NOB - nst + (IENGIN == 1 ? 0 : 1);
}

// The pulse inputs past the level-shift search's reach, by observation: an input named as a
// pulse whose model is its one coefficient at lag 0.
std::vector<LatePulse> late_pulses(int32_t after) {
    const ImmodelRecord& m = IMMODEL;
    std::vector<LatePulse> found;
    for (int32_t k = 1; k < DATSET.NSERIE; ++k) {
        const FChar<22>& name = DATSET.SERNAM(k);
        if (!name_of_kind(name.str(), KIND_PULSE)) continue;
        const int32_t t = observation_in_name(name);
        if (t <= after || t > DATSET.NOB) continue;
        if (!single_coefficient(k)) continue;
        found.push_back({k, t, m.IM_PAR(1, k)});
    }
    std::sort(found.begin(), found.end(), [](const LatePulse& a, const LatePulse& b) { return a.obs < b.obs; });
    return found;
}

// The late pulses grouped into runs; a run that reaches the last observation has nothing
// after it to stand on and is left out.
std::vector<PulseRun> runs_of(const std::vector<LatePulse>& pulses) {
    std::vector<PulseRun> runs;
    for (const LatePulse& p : pulses) {
        if (!runs.empty()) {
            const LatePulse& q = runs.back().pulses.back();
            if (p.obs == q.obs + 1 && p.effect * q.effect > 0.0) {
                runs.back().pulses.push_back(p);
                continue;
            }
        }
        runs.push_back({{p}});
    }
    runs.erase(std::remove_if(runs.begin(), runs.end(),
                              [](const PulseRun& r) { return r.last() >= DATSET.NOB || r.pulses.front().effect == 0.0; }),
               runs.end());
    return runs;
}

// The fewest observations after a level's start that show the level by standing nearer it than
// the old level: one or two after a bump that fades may do so on their way back. With fewer
// (a level at the last two or three values), they must also stand at the level the pulses
// reached.
constexpr int32_t FEWEST_AFTER_START = 3;

// An observation after a short run, in standard deviations of its forecast error: how far it
// may stand from the level the run reached, and how far it must stand from the old level.
constexpr double AT_LEVEL = 2.0;
constexpr double OUT_OF_OLD = 3.0;

// The share of the short run's first departure that the last value must keep (a bump that
// fades by a half to three quarters a period passes the other tests on its way back).
constexpr double KEPT = 0.75;

// The fewest observations after a run of pulses that stand at a level of their own: with
// fewer, a last value or two on their way back to the old level would set the level they are
// measured against.
constexpr size_t FEWEST_STANDING_AFTER_RUN = 4;

// The significance level at which the level-shift search accepts its winner, as the search
// sets it for a series of N residuals: the detection level of the run (1.3 times it beyond 600
// residuals), 0.2 with "SWISS.KVP", 0.1 with the stepwise detection switch, and 0.05 for a
// series of more than 300 observations whatever the rest gives.
double level_search_alpha(int32_t n) {
    double a = RUNCTL.CLDS;
    if (ISWISS == 1) a = static_cast<double>(0.2f);
    if (n > 600) a *= static_cast<double>(1.3f);
    if (ITRIGGER(SW_STEPUPDE) == 1) a = static_cast<double>(0.1f);
    if (DATSET.NOB > 300) a = static_cast<double>(0.05f);
    return a;
}

// The residuals of the model as it stands into E (false when they cannot be computed).
bool model_residuals(std::vector<double>& e, int32_t& n, int32_t& np) {
    std::vector<double> b(MAXTNP), se(MAXTNP);
    EFFIT(2, FVec<double>(b.data(), MAXTNP), FVec<double>(se.data(), MAXTNP), DATSET.NSERIE,
          FVec<double>(e.data(), static_cast<int32_t>(e.size())), n, np);
    return IER == 0;
}

// What the observations after a run say of a level shift from the observation after it, added
// to the model as it stands. The level shift's column as the model filters it is the change of
// the residuals A when the run's last pulse input holds the level shift's column and its
// coefficient moves by one unit (the residuals are linear in it).
struct AfterRun {
    double score = 0.0;  // the residuals against the filtered column over their standard error
    double shift = 0.0;  // the level's least-squares size, from the level the model forecasts
    double p = 1.0;      // the level-shift search's tail probability of the level
    std::vector<double> errors;  // the forecast errors of the observations after the run
    std::vector<double> spread;  // their standard deviations, in residual standard deviations
    double sigma = 0.0;          // the residual standard deviation
};

// The level after RUN, tested as the level-shift search tests its winner: the reduction of
// the residuals' sum of squares over twice their variance after it, an F statistic on 1 and
// n - np degrees of freedom. Each observation after the run is measured from the level the
// model forecasts for it from the run's last observation (the run's values corrected by its
// pulses): the forecast error, the residuals since then accumulated through the model's
// psi weights. The psi weights follow from the filtered column, whose steps are the model's pi
// weights.
AfterRun after_run(const PulseRun& run, const std::vector<double>& a, int32_t n, int32_t np) {
    AfterRun r;
    const int32_t nob = DATSET.NOB, k = run.pulses.back().slot;
    std::vector<double> column(&DATVAL.X(1, k), &DATVAL.X(1, k) + nob);
    double& w = IMMODEL.IM_PAR(1, k);
    const double w0 = w, unit = start_in_output_units(1.0);
    for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, k) = t > run.last() ? 1.0 : 0.0;
    std::vector<double> at(a.size()), moved(a.size());
    int32_t n1 = 0, np1 = 0;
    bool computed = model_residuals(at, n1, np1);
    w = w0 + unit;
    computed = computed && model_residuals(moved, n1, np1);
    w = w0;
    std::copy(column.begin(), column.end(), &DATVAL.X(1, k));
    if (!computed) return r;
    double cross = 0.0, square = 0.0, ss = 0.0;
    std::vector<double> x(a.size(), 0.0);
    for (int32_t t = std::max(IAAPTR, 1); t <= nob; ++t) {
        const size_t i = static_cast<size_t>(t - 1);
        x[i] = (at[i] - moved[i]) / unit;
        cross += a[i] * x[i];
        square += x[i] * x[i];
        ss += a[i] * a[i];
    }
    // Pi weights from the column's steps, psi weights from them, and the forecast errors.
    const size_t from = static_cast<size_t>(run.last()), after = static_cast<size_t>(nob - run.last());
    const bool computable = after >= 1 && run.last() >= IAAPTR && x[from] != 0.0;
    std::vector<double> pi(after), psi(after);
    for (size_t j = 0; computable && j < after; ++j) {
        pi[j] = x[from + j] - (j > 0 ? x[from + j - 1] : 0.0);
        double sum = j == 0 ? 1.0 : 0.0;
        for (size_t i = 1; i <= j; ++i) sum -= pi[i] * psi[j - i];
        psi[j] = sum / pi[0];
        double error = 0.0, var = 0.0;
        for (size_t i = 0; i <= j; ++i) {
            error += psi[i] * a[from + j - i];
            var += psi[i] * psi[i];
        }
        r.errors.push_back(error);
        r.spread.push_back(std::sqrt(var));
    }
    const int32_t df = n - np;
    if (!(square > 0.0) || !(ss > 0.0) || df < 1 || n < 1) return r;
    const double score = cross / std::sqrt(square * ss / df);
    if (!std::isfinite(score)) return r;
    r.score = score;
    r.sigma = std::sqrt(ss / df);
    r.shift = cross / square;
    const double reduction = cross * cross / square, left = (ss - reduction) / n;
    if (left > 0.0) {
        r.p = FPROBU(reduction / (2.0 * left), 1.0, static_cast<double>(df));
        if (IER != 0) {
            IER = 0;
            r.p = 1.0;
        }
    } else {
        r.p = 0.0;
    }
    return r;
}


// The least-squares coefficients DELTA of the ROWS values Y(i) on the M columns X(j, i), from
// the normal equations scaled to a unit diagonal; false when a column is zero over the rows or
// the equations are singular.
bool least_squares(size_t m, size_t rows, const std::function<double(size_t, size_t)>& x,
                   const std::function<double(size_t)>& y, std::vector<double>& delta) {
    std::vector<double> xtx(m * m), scale(m);
    delta.assign(m, 0.0);
    for (size_t j = 0; j < m; ++j) {
        for (size_t l = 0; l <= j; ++l) {
            double sum = 0.0;
            for (size_t i = 0; i < rows; ++i) sum += x(j, i) * x(l, i);
            xtx[j * m + l] = xtx[l * m + j] = sum;
        }
        double sum = 0.0;
        for (size_t i = 0; i < rows; ++i) sum += x(j, i) * y(i);
        delta[j] = sum;
        if (!(xtx[j * m + j] > 0.0)) return false;
        scale[j] = 1.0 / std::sqrt(xtx[j * m + j]);
    }
    for (size_t j = 0; j < m; ++j) {
        delta[j] *= scale[j];
        for (size_t l = 0; l < m; ++l) xtx[j * m + l] *= scale[j] * scale[l];
    }
    const int32_t mm = static_cast<int32_t>(m);
    int32_t singular = 0;
    gauss_jordan_by_pivots(mm, FVec<double>(xtx.data(), mm * mm), mm, FVec<double>(delta.data(), mm), 1, 1e-10,
                           singular);
    for (size_t j = 0; j < m; ++j) delta[j] *= scale[j];
    return singular == 0;
}

// The column of input K as the model filters it: the change of the residuals A (the model's
// as it stands) when its coefficient moves by one unit (the residuals are linear in it); the
// constant's column for K = 0. Empty when the residuals cannot be computed.
std::vector<double> filtered_column(int32_t k, const std::vector<double>& a) {
    double& w = k == 0 ? IMMODEL.CONVAL : IMMODEL.IM_PAR(1, k);
    const double w0 = w, unit = start_in_output_units(1.0);
    std::vector<double> moved(a.size()), x;
    int32_t n = 0, np = 0;
    w = w0 + unit;
    const bool computed = model_residuals(moved, n, np);
    w = w0;
    if (!computed) return x;
    x.resize(a.size());
    for (size_t i = 0; i < a.size(); ++i) x[i] = (a[i] - moved[i]) / unit;
    return x;
}

// How far below zero the t statistic of a level's ramp must lie for its values to fall back:
// the normal distribution's one-sided 0.5 % point. A level's own ramp leans toward the old
// level (its run starts where a value stood out, often beyond the level; over the late levels
// of the series-end sweep its t statistic averaged -0.5), and at the 1 % point about as many
// more levels went as more bumps were held.
constexpr double FALLING_BACK_T = 2.576;

// Whether the values from START fall back toward the level before them. A bump that fades by a
// half to four fifths a period passes the tests of a late level: each of its values stands
// nearer the first ones than the old level, and one level fits it better than pulses. Its
// values fall back faster than the noise lets a level's values fall, and that is measured
// from the old level: the residuals of the model without the inputs SLOTS that the level
// would replace (their coefficients at zero), to which a step and a ramp from START, each as
// the model filters it (the noise's autoregression and differences included), are fitted by
// least squares. The ramp's t statistic, in the direction SIGN of the level, lies below
// -FALLING_BACK_T for a bump that fades. The first of SLOTS carries the step's column and the
// ramp's while they are filtered.
bool falls_back(int32_t start, const std::vector<int32_t>& slots, double sign) {
    const int32_t nob = DATSET.NOB, k = slots.front();
    std::vector<double> coefficients;
    for (int32_t slot : slots) {
        coefficients.push_back(IMMODEL.IM_PAR(1, slot));
        IMMODEL.IM_PAR(1, slot) = 0.0;
    }
    const std::vector<double> column(&DATVAL.X(1, k), &DATVAL.X(1, k) + nob);
    const double unit = start_in_output_units(1.0);
    std::vector<double> e(static_cast<size_t>(nob)), with_step(e.size()), with_ramp(e.size());
    int32_t n = 0, np = 0;
    for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, k) = t >= start ? 1.0 : 0.0;
    bool computed = model_residuals(e, n, np);
    IMMODEL.IM_PAR(1, k) = unit;
    computed = computed && model_residuals(with_step, n, np);
    for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, k) = t >= start ? static_cast<double>(t - start) : 0.0;
    computed = computed && model_residuals(with_ramp, n, np);
    std::copy(column.begin(), column.end(), &DATVAL.X(1, k));
    for (size_t j = 0; j < slots.size(); ++j) IMMODEL.IM_PAR(1, slots[j]) = coefficients[j];
    if (!computed) return false;
    // The normal equations of the two filtered columns x (step) and r (ramp), solved directly.
    double xx = 0.0, xr = 0.0, rr = 0.0, xe = 0.0, re = 0.0, ee = 0.0;
    for (int32_t t = std::max(IAAPTR, 1); t <= nob; ++t) {
        const size_t i = static_cast<size_t>(t - 1);
        const double x = (e[i] - with_step[i]) / unit, r = (e[i] - with_ramp[i]) / unit;
        xx += x * x;
        xr += x * r;
        rr += r * r;
        xe += x * e[i];
        re += r * e[i];
        ee += e[i] * e[i];
    }
    const double det = xx * rr - xr * xr;
    // The step and the ramp take the place of the inputs that go.
    const int32_t df = n - np + static_cast<int32_t>(slots.size()) - 2;
    if (!(det > 0.0) || df < 1) return false;
    const double step = (rr * xe - xr * re) / det, ramp = (xx * re - xr * xe) / det;
    const double left = ee - step * xe - ramp * re;
    if (!(left > 0.0)) return false;
    return sign * ramp < -FALLING_BACK_T * std::sqrt(left / df * xx / det);
}

// The fall of the criterion that a level in place of a split one must bring, with the last
// observation and without it: the chi-square point of one degree of freedom at 1 % (a level in
// place of a pulse at a noise series' end or at a fading bump's start falls by 2 to 5 by chance).
constexpr double SPLIT_LEVEL_GAIN = 6.635;

// A late level to compare with the model as it stands: its first observation and sign, and
// an input slot whose column may stand in for the level shift's while it is filtered.
struct LevelCandidate {
    int32_t start;
    double sign;
    int32_t slot;
};

// The inputs that go for a late level, and the level shift that takes their place.
struct SplitLevel {
    std::vector<int32_t> slots;
    int32_t start = 0;
    double size = 0.0;
    double gain = 0.0;  // the criterion's fall
};

// A late level that the model splits into a level shift at the search's latest start and
// pulses: the level shift stands as early as the search could put it, pulses of the other sign
// hold the observations before the level's real start back at the old level, or pulses at the
// start carry the rest of the step; the autoregression takes a part of the level as it goes on.
// For each of the CANDIDATES, the model with one level shift from its first observation in
// place of every level shift of its sign from the search's latest start on and every late
// pulse (PULSES) from there is compared with the model as it stands (residuals A, N of them,
// NP parameters), its one-coefficient inputs and constant refitted by least squares for the
// noise model as estimated: the Schwarz criterion (N log of the sum of squares, plus log N a
// parameter) must fall by more than SPLIT_LEVEL_GAIN. The candidate of the largest fall wins;
// none when no candidate passes.
SplitLevel split_level(const std::vector<LevelCandidate>& candidates, const std::vector<LatePulse>& pulses,
                       const std::vector<double>& a, int32_t n, int32_t np) {
    SplitLevel best;
    const int32_t nob = DATSET.NOB, first = std::max(IAAPTR, 1), edge = latest_level_start();
    if (n < 1 || np < 1 || n <= np + 1) return best;
    // The one-coefficient inputs and the constant, with their filtered columns.
    std::vector<int32_t> slots;
    std::vector<std::vector<double>> columns;
    InterventionAt at;
    std::vector<InterventionAt> where;
    for (int32_t k = IMMODEL.ICONST == 1 ? 0 : 1; k < DATSET.NSERIE; ++k) {
        if (k > 0 && !single_coefficient(k)) continue;
        at = InterventionAt{};
        if (k > 0 && !intervention_of_input(k, at)) at = InterventionAt{};
        std::vector<double> x = filtered_column(k, a);
        if (x.empty()) return best;
        slots.push_back(k);
        columns.push_back(std::move(x));
        where.push_back(at);
    }
    for (const LevelCandidate& level : candidates) {
        const int32_t start = level.start;
        const double sign = level.sign;
        // The window the new level takes over: from the earliest level shift of its sign at or
        // after the search's latest start, else from its first observation.
        int32_t from = start;
        for (size_t j = 0; j < slots.size(); ++j)
            if (where[j].kind == KIND_LEVEL && where[j].from >= edge && where[j].from < from &&
                IMMODEL.IM_PAR(1, slots[j]) * sign > 0.0)
                from = where[j].from;
        // The level shift's column as the model filters it, in the candidate's slot.
        const int32_t k = level.slot;
        std::vector<double> saved(&DATVAL.X(1, k), &DATVAL.X(1, k) + nob);
        for (int32_t t = 1; t <= nob; ++t) DATVAL.X(t, k) = t >= start ? 1.0 : 0.0;
        std::vector<double> at_step(a.size());
        int32_t n1 = 0, np1 = 0;
        const bool computed = model_residuals(at_step, n1, np1);
        std::vector<double> step = computed ? filtered_column(k, at_step) : std::vector<double>{};
        std::copy(saved.begin(), saved.end(), &DATVAL.X(1, k));
        if (step.empty()) {
            if (IER != ERR_STOP) IER = 0;
            return best;
        }
        // The residuals without the inputs that go; the kept columns and the level's.
        std::vector<double> e(a);
        std::vector<const std::vector<double>*> kept;
        std::vector<int32_t> going;
        for (size_t j = 0; j < slots.size(); ++j) {
            const bool pulse = std::any_of(pulses.begin(), pulses.end(),
                                           [&](const LatePulse& p) { return p.slot == slots[j] && p.obs >= from; });
            const bool split = where[j].kind == KIND_LEVEL && where[j].from >= from && where[j].from < start &&
                               IMMODEL.IM_PAR(1, slots[j]) * sign > 0.0;
            if (slots[j] > 0 && (pulse || split)) {
                going.push_back(slots[j]);
                const double w = IMMODEL.IM_PAR(1, slots[j]);
                for (size_t i = 0; i < e.size(); ++i) e[i] += w * columns[j][i];
            } else {
                kept.push_back(&columns[j]);
            }
        }
        kept.push_back(&step);
        // The fall of the criterion fitted on the observations up to END, and the level's size.
        const auto fall = [&](int32_t end, double& size) {
            const size_t m = kept.size(), rows = static_cast<size_t>(end - first + 1),
                         from_row = static_cast<size_t>(first - 1);
            std::vector<double> delta;
            if (!least_squares(
                    m, rows, [&](size_t j, size_t i) { return (*kept[j])[from_row + i]; },
                    [&](size_t i) { return e[from_row + i]; }, delta))
                return 0.0;
            double before = 0.0, after = 0.0;
            for (size_t i = 0; i < rows; ++i) {
                double r = e[from_row + i];
                for (size_t j = 0; j < m; ++j) r -= (*kept[j])[from_row + i] * delta[j];
                before += a[from_row + i] * a[from_row + i];
                after += r * r;
            }
            size = delta[m - 1];
            if (!(after > 0.0) || !(before > 0.0) || !(size * sign > 0.0)) return 0.0;
            const double count = static_cast<double>(rows);
            return -(count * std::log(after / before) + (1.0 - static_cast<double>(going.size())) * std::log(count));
        };
        // The level must be the better model with the last observation and without it: the
        // last value alone neither makes the level (two dips, the last of them at the end, are
        // no level) nor unmakes it (a spike that ended at the observation before the last).
        double size = 0.0, size_before_last = 0.0;
        const double gain = fall(nob, size);
        const double gain_before_last = fall(nob - 1, size_before_last);
        if (!(gain > SPLIT_LEVEL_GAIN) || !(gain_before_last > SPLIT_LEVEL_GAIN)) continue;
        if (going.empty() || !(gain > best.gain)) continue;
        const bool back = falls_back(start, going, sign);
        if (IER != 0) {
            if (IER != ERR_STOP) IER = 0;
            return best;
        }
        if (!back) best = {going, start, size, gain};
    }
    return best;
}

}  // namespace

bool drop_inputs_carried_by_last_value() {
    DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB, period = std::max(d.IPERD, 1);
    if (IER != 0 || d.NSERIE < 2 || nob < 3) return false;
    // The intervention inputs, and which of them act at the last observation.
    std::vector<int32_t> slots;
    std::vector<bool> at_last;
    InterventionAt at;
    for (int32_t k = 1; k < d.NSERIE; ++k) {
        if (!intervention_of_input(k, at) || !single_coefficient(k)) continue;
        slots.push_back(k);
        at_last.push_back((at.kind == KIND_SEASONAL || at.kind == KIND_LEVEL) && at.from < nob &&
                          kind_by_number(at.kind)->value(nob, at.from, period) != 0.0);
    }
    if (std::find(at_last.begin(), at_last.end(), true) == at_last.end()) return false;
    const size_t m = slots.size();
    std::vector<double> a(static_cast<size_t>(nob)), moved(a.size());
    int32_t n = 0, np = 0;
    bool computed = model_residuals(a, n, np);
    // Each input's column as the model filters it: the change of the residuals when its
    // coefficient moves by one unit (the residuals are linear in it).
    const double unit = start_in_output_units(1.0);
    const int32_t first = std::max(IAAPTR, 1);
    const size_t rows = static_cast<size_t>(nob - first);  // the observations before the last one
    const size_t last = static_cast<size_t>(nob - 1);
    std::vector<double> x(m * rows), xn(m);  // the columns before the last observation, and at it
    for (size_t j = 0; computed && j < m; ++j) {
        double& w = IMMODEL.IM_PAR(1, slots[j]);
        const double w0 = w;
        w = w0 + unit;
        computed = model_residuals(moved, n, np);
        w = w0;
        for (size_t i = 0; computed && i < rows; ++i) {
            const size_t t = static_cast<size_t>(first - 1) + i;
            x[j * rows + i] = (a[t] - moved[t]) / unit;
        }
        xn[j] = (a[last] - moved[last]) / unit;
    }
    // The residuals and the expansion of the model as it stands, for what reads them next.
    if (computed) computed = model_residuals(a, n, np);
    if (!computed || rows <= m) {
        if (IER != ERR_STOP) IER = 0;
        return false;
    }
    // The coefficients the observations give the inputs together, all of them and those
    // before the last one: the least-squares change of every coefficient on their residuals
    // (the normal equations scaled to a unit diagonal).
    const auto changes = [&](bool with_last, std::vector<double>& delta) {
        // With the last observation, it is the first row.
        const size_t skip = with_last ? 1 : 0;
        return least_squares(
            m, rows + skip,
            [&](size_t j, size_t i) { return i < skip ? xn[j] : x[j * rows + i - skip]; },
            [&](size_t i) { return i < skip ? a[last] : a[static_cast<size_t>(first - 1) + i - skip]; }, delta);
    };
    std::vector<double> all, earlier;
    if (!changes(true, all) || !changes(false, earlier)) return false;
    // The last value stands out of what the observations before it say (the barred pulse there
    // would pass the level-shift search's test): its residual with the coefficients those
    // observations give, against the variance of theirs.
    double ss = 0.0, at_end = a[last];
    for (size_t j = 0; j < m; ++j) at_end -= xn[j] * earlier[j];
    for (size_t i = 0; i < rows; ++i) {
        double e = a[static_cast<size_t>(first - 1) + i];
        for (size_t j = 0; j < m; ++j) e -= x[j * rows + i] * earlier[j];
        ss += e * e;
    }
    const int32_t df = n - np;
    if (df < 1 || !(ss > 0.0)) return false;
    const double p = FPROBU(at_end * at_end * static_cast<double>(rows) / (2.0 * ss), 1.0, static_cast<double>(df));
    if (IER != 0) {
        IER = 0;
        return false;
    }
    if (p > 2.0 * level_search_alpha(n)) return false;
    // An input acting at the last observation whose coefficient the last value moves further
    // than the coefficient the observations before it give it (so that with it they would fit
    // worse than without it) is carried by the last value.
    std::vector<int32_t> drop;
    for (size_t j = 0; j < m; ++j) {
        const double w = IMMODEL.IM_PAR(1, slots[j]);
        if (at_last[j] && std::fabs(all[j] - earlier[j]) > std::fabs(w + earlier[j])) drop.push_back(slots[j]);
    }
    return delete_inputs(drop, del_site::SERIES_END) > 0;
}

int32_t delete_inputs(std::vector<int32_t> slots, int32_t site) {
    DatsetRecord& d = DATSET;
    if (slots.empty()) return 0;
    // The later inputs move down one slot at each deletion: the highest first.
    std::sort(slots.begin(), slots.end(), std::greater<int32_t>());
    const int32_t before = d.NSERIE;
    // A deletion the model's fixed coefficients refuse must not switch off the later
    // necessity checks of a model it left as it was.
    const int32_t inec = RUNCTL.INEC;
    for (int32_t k : slots) {
        DEL(k, d.SERNAM.view(), site);
        if (IER) break;
    }
    RUNCTL.INEC = inec;
    return IER == 0 ? before - d.NSERIE : 0;
}

bool level_start_for_series_end_pulses() {
    DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB;
    if (IER != 0 || d.NSERIE < 2 || nob < 3 || RUNCTL.NST < 1 || ITRIGGER(SW_NOLEVEL) == 1) return false;
    // Under a regular difference the forecasts start from the last values and so follow the
    // level the last observations stand at whatever the pulses before them say: a late pulse
    // there is a one-off, and a level shift in its place would add its size to every forecast
    // (a doubly differenced monthly series got a level shift of 6604 from a pulse five months
    // before its end). Under two regular differences the series' end keeps its own rules too.
    if (output_regular_differences() >= 1) return false;
    const std::vector<LatePulse> pulses = late_pulses(latest_level_start());
    const std::vector<PulseRun> runs = runs_of(pulses);
    if (runs.empty()) return false;

    std::vector<double> a(static_cast<size_t>(nob));
    int32_t n = 0, np = 0;
    if (!model_residuals(a, n, np)) {
        if (IER != ERR_STOP) IER = 0;
        return false;
    }
    // The run after which the observations stand furthest from the model's forecast, in the
    // direction of the run's pulses. Each observation from the run's first, the run's own by
    // its pulse and each later one by its forecast error, must stand nearer the new level than
    // the level before it (a spike that has ended is followed
    // by values back toward the old level; a long series finds a small drift after a one-off
    // significant). The level after the run must keep half the level the pulses reached and
    // pass the level-shift search's own test. The new level is the level the pulses reached;
    // when the observations after the run stand at a level of their own (four or more of
    // them, or a level that passes that test at the search's alpha itself, not only at twice
    // it) and do not fade (the last of them less than half as far from the old level as the
    // first), the lower of that and theirs: the run's values are those that stood out most, and
    // a trend or an autoregression of the model takes a part of a level as it goes on, so the
    // pulses' level can stand too far out for values that hold the new level. With fewer than
    // three observations after the run's first, the level is the pulses' own, and those after
    // the run stand at it within their errors' spread, out of the old level, and keep three
    // quarters of the first pulse's departure; with more, the values from the run's first do
    // not fall back toward the old level.
    const PulseRun* best = nullptr;
    std::vector<LevelCandidate> unsettled;
    // A level shift of SIGN of the model at or after the search's latest start and before BEFORE.
    const auto edge_level = [&](double sign, int32_t before) {
        InterventionAt at;
        for (int32_t k = 1; k < d.NSERIE; ++k)
            if (intervention_of_input(k, at) && at.kind == KIND_LEVEL && at.from >= latest_level_start() &&
                at.from < before && single_coefficient(k) && IMMODEL.IM_PAR(1, k) * sign > 0.0)
                return true;
        return false;
    };
    double best_score = 0.0;
    const double alpha = level_search_alpha(n);
    for (const PulseRun& run : runs) {
        const bool few = nob - run.first() < FEWEST_AFTER_START;
        double reached = 0.0;
        for (const LatePulse& p : run.pulses) reached += p.effect / static_cast<double>(run.pulses.size());
        AfterRun r = after_run(run, a, n, np);
        if (IER != 0) break;
        // A later pulse holds its observation's departure from the forecast: it counts.
        for (const LatePulse& p : pulses)
            if (p.obs > run.last() && static_cast<size_t>(p.obs - run.last()) <= r.errors.size())
                r.errors[static_cast<size_t>(p.obs - run.last() - 1)] += p.effect;
        const double toward = reached > 0.0 ? r.score : -r.score;
        if (r.errors.empty()) continue;
        const bool fading = r.errors.size() >= 2 && 2.0 * std::fabs(r.errors.back()) < std::fabs(r.errors.front());
        const double sign = reached > 0.0 ? 1.0 : -1.0;
        if (!(toward > 0.0)) {
            // Pulses that hold the values before a level's start back at the old level, beside a
            // level shift of the other sign at the search's latest start: the values after them
            // stand on the level shift's side, each by more than a fifth of the pulses' size and
            // the last by more than half of it. The level from the observation after them is
            // left to the comparison.
            const auto beyond = [&](double share) {
                return [&, share](double v) { return -sign * v > share * std::fabs(reached); };
            };
            if (!fading && nob - run.last() - 1 >= FEWEST_AFTER_START && edge_level(-sign, run.first()) &&
                beyond(0.5)(r.errors.back()) && std::all_of(r.errors.begin(), r.errors.end(), beyond(0.2)))
                unsettled.push_back({run.last() + 1, -sign, run.pulses.front().slot});
            continue;
        }
        const double lower = reached > 0.0 ? std::min(reached, r.shift) : std::max(reached, r.shift);
        const bool own = r.errors.size() >= FEWEST_STANDING_AFTER_RUN || r.p <= alpha;
        // A level the few observations after a short run stand at would be their own values.
        const double level = own && !fading && !few ? lower : reached;
        const auto nearer = [level](double v) { return std::fabs(v - level) < std::fabs(v); };
        if (!(r.shift / reached >= 0.5) || !(r.p <= 2.0 * alpha) ||
            !std::all_of(run.pulses.begin(), run.pulses.end(), [&](const LatePulse& p) { return nearer(p.effect); }) ||
            !std::all_of(r.errors.begin(), r.errors.end(), nearer)) {
            // A level that the observations after the run stand at but that fails the test, or
            // that single values among them fall short of (the model's autoregression, or a level
            // shift of its own at the search's latest start, takes a part of it), is left to the
            // comparison of the two models when the last value still stands nearer it than the
            // old level, no value after the run stands back within a fifth of it from the old
            // level, and it does not fade (a spike or a bump that has ended is followed by
            // values back at the old level).
            const auto standing = [&](double v) { return v * sign > 0.2 * std::fabs(level); };
            if (!few && !fading && nearer(r.errors.back()) &&
                std::all_of(r.errors.begin(), r.errors.end(), standing))
                unsettled.push_back({run.first(), sign, run.pulses.front().slot});
            continue;
        }
        bool at_level = true;
        for (size_t j = 0; few && j < r.errors.size(); ++j) {
            const double spread = r.sigma * r.spread[j];
            at_level = at_level && std::fabs(r.errors[j] - level) <= AT_LEVEL * spread &&
                       std::fabs(r.errors[j]) > OUT_OF_OLD * spread;
        }
        if (few && (!at_level || std::fabs(r.errors.back()) < KEPT * std::fabs(run.pulses.front().effect))) continue;
        if (!(toward > best_score)) continue;
        if (!few) {
            std::vector<int32_t> slots;
            for (const LatePulse& p : run.pulses) slots.push_back(p.slot);
            const bool back = falls_back(run.first(), slots, sign);
            if (IER != 0) break;
            if (back) continue;
        }
        best_score = toward;
        best = &run;
    }
    // The residuals and the expansion of the model as it stands, for what reads them next.
    if (IER == 0) model_residuals(a, n, np);
    if (IER != 0) {
        if (IER != ERR_STOP) IER = 0;
        return false;
    }
    // The level shift starts at the run's first observation, from the mean of its pulses; with
    // no such run, a split level that the comparison takes replaces its inputs.
    SplitLevel level;
    if (best != nullptr) {
        level.start = best->first();
        for (const LatePulse& p : best->pulses) {
            level.size += p.effect / static_cast<double>(best->pulses.size());
            level.slots.push_back(p.slot);
        }
    } else if (!unsettled.empty()) {
        level = split_level(unsettled, pulses, a, n, np);
        if (IER == 0) model_residuals(a, n, np);
        if (IER != 0) {
            if (IER != ERR_STOP) IER = 0;
            return false;
        }
    }
    if (level.slots.empty()) return false;
    const int32_t before = d.NSERIE;
    if (delete_inputs(level.slots, del_site::LEVEL_START) != static_cast<int32_t>(level.slots.size()))
        return d.NSERIE != before;
    std::vector<double> work(static_cast<size_t>(std::max(nob, 1)));
    add_level_shift(FVec<double>(work.data(), static_cast<int32_t>(work.size())), d.SERNAM.view(), level.start,
                    level.size);
    return true;
}

// Under one regular difference the model explains its differences: a pulse at n - 1 says
// that the value there departed and the last value came back, a level shift from n - 1 that
// both stand at the new level. When the last value stayed, the pulse leaves the last difference
// to the noise model, whose autoregression, estimated with the jump in it, carries the step on
// (a series whose last two values fell from 100 to 6 was forecast to fall 55 a period). The
// steps into n - 1 and n are measured from the step the series usually takes at their place in
// the year (the mean of the steps a whole number of years before): a seasonal step or a drift
// would otherwise pass for a jump that the last value keeps. The pulse is the start of a level
// when the step into n - 1 has the pulse's sign and stands beyond three residual standard
// deviations, and the last value keeps three quarters of it; a spike that has ended, or a
// one-off value at n - 1 whose last value is back where the series goes, keeps its pulse. The
// values are those of the model's metric (the data column holds the power's values until the
// summary takes them back).
bool level_at_last_two_under_difference() {
    DatsetRecord& d = DATSET;
    const int32_t nob = d.NOB, s = d.IPERD;
    if (IER != 0 || d.NSERIE < 2 || nob < 4 || RUNCTL.NST < 1 || ITRIGGER(SW_NOLEVEL) == 1) return false;
    // A step of a yearly series that its last value keeps is as often its growth going on (an
    // annual series that had tripled in three years was forecast flat from a level there).
    if (output_regular_differences() != 1 || s < 2 || nob - 2 - s < 2) return false;
    const std::vector<LatePulse> pulses = late_pulses(latest_level_start());
    const auto at = std::find_if(pulses.begin(), pulses.end(), [nob](const LatePulse& p) { return p.obs == nob - 1; });
    if (at == pulses.end() || at->effect == 0.0) return false;
    std::vector<double> a(static_cast<size_t>(nob));
    int32_t n = 0, np = 0;
    if (!model_residuals(a, n, np)) {
        if (IER != ERR_STOP) IER = 0;
        return false;
    }
    double ss = 0.0;
    for (int32_t t = std::max(IAAPTR, 1); t <= nob; ++t) ss += a[static_cast<size_t>(t - 1)] * a[static_cast<size_t>(t - 1)];
    if (n - np < 1 || !(ss > 0.0)) return false;
    const double sigma = std::sqrt(ss / (n - np));
    const auto y = [](int32_t t) { return DATVAL.X(t, DATSET.NSERIE); };
    // The step into T beyond the mean of the steps into T - s, T - 2s, ... (observations before
    // n - 1 alone).
    const auto unusual_step = [&](int32_t t) {
        double sum = 0.0;
        int32_t count = 0;
        for (int32_t u = t - s; u >= 2; u -= s, ++count) sum += y(u) - y(u - 1);
        return y(t) - y(t - 1) - sum / count;
    };
    const double jump = unusual_step(nob - 1);
    if (!(jump * at->effect > 0.0) || !(std::fabs(jump) > OUT_OF_OLD * sigma)) return false;
    if (!((jump + unusual_step(nob)) / jump >= KEPT)) return false;
    // The level shift starts from the pulse's size: the estimate then settles where it would
    // for the same data in other units.
    const double size = at->effect;
    if (delete_inputs({at->slot}, del_site::LEVEL_START) != 1) return false;
    std::vector<double> work(static_cast<size_t>(std::max(nob, 1)));
    add_level_shift(FVec<double>(work.data(), static_cast<int32_t>(work.size())), d.SERNAM.view(), nob - 1, size);
    return true;
}

}  // namespace qbx
