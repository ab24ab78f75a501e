// What the whole calls on one generated input X and its output Y share: the two generators of
// the series (the normals of normals.h), least squares of the output on the input at its delay,
// the working directory a case starts from, and the call that passes the two series as the
// command-line host passes them from a file of them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model_lines.h"
#include "normals.h"
#include "test_support.h"

namespace qbx::testing {

// The series of one case: the input's values (its history, then any future values) and the
// output's history.
struct InputSeries {
    std::vector<double> x, y;
};

// The output's noise N: white, an AR(1) of 0.6 or a random walk (unit shocks).
enum class Noise { white, ar, walk };

// The history length of the level-input cases: 132 monthly, 100 quarterly or 70 annual values.
inline int level_case_length(int periodicity) { return periodicity == 12 ? 132 : periodicity == 4 ? 100 : 70; }

// y = 50 + weight x(t-delay) + N, x = 10 + a random walk (walk) or an AR(1) of 0.5; each period
// draws the input's shock, then the noise's; 30 values of burn-in, then the history and
// `future` more values of x (y stops with the history).
inline InputSeries level_input_series(int periodicity, int delay, double weight, bool walk, Noise noise,
                                      uint64_t seed, int future = 0) {
    constexpr int burn = 30;
    const int n = level_case_length(periodicity), m = burn + n + future;
    Normals g(seed);
    std::vector<double> a(static_cast<size_t>(m), 0.0), e(static_cast<size_t>(m), 0.0), y(static_cast<size_t>(m), 0.0);
    for (size_t t = 1; t < a.size(); ++t) {
        a[t] = (walk ? 1.0 : 0.5) * a[t - 1] + g.next();
        const double u = g.next();
        e[t] = noise == Noise::white ? u : noise == Noise::ar ? 0.6 * e[t - 1] + u : e[t - 1] + u;
    }
    for (size_t t = static_cast<size_t>(delay); t < y.size(); ++t)
        y[t] = 50.0 + weight * (10.0 + a[t - static_cast<size_t>(delay)]) + e[t];
    InputSeries d;
    for (size_t t = burn; t < a.size(); ++t) d.x.push_back(10.0 + a[t]);
    d.y.assign(y.begin() + burn, y.begin() + burn + n);
    return d;
}

// One weight of the input: y(t) gets weight x(t-lag).
struct Term {
    int lag;
    double weight;
};

// y = 10 + the terms' weights on x + e, x = 20 + an AR(1) of phi, e ~ N(0, 1): every shock of
// the input is drawn first, then the output's; 50 values of burn-in, the output from the tenth
// value on; the last n values of each.
inline InputSeries lagged_input_series(int n, double phi, const std::vector<Term>& terms, uint64_t seed) {
    constexpr int burn = 50, lead = 10;
    const int m = n + burn + lead;
    Normals g(seed);
    std::vector<double> a(static_cast<size_t>(m), 0.0), x(static_cast<size_t>(m)), y(static_cast<size_t>(m), 0.0);
    for (int t = 1; t < m; ++t) a[static_cast<size_t>(t)] = phi * a[static_cast<size_t>(t - 1)] + g.next();
    for (int t = 0; t < m; ++t) x[static_cast<size_t>(t)] = 20.0 + a[static_cast<size_t>(t)];
    for (int t = lead; t < m; ++t) {
        double v = 10.0;
        for (const Term& k : terms) v += k.weight * x[static_cast<size_t>(t - k.lag)];
        y[static_cast<size_t>(t)] = v + g.next();
    }
    InputSeries s;
    s.x.assign(x.end() - n, x.end());
    s.y.assign(y.end() - n, y.end());
    return s;
}

// One input beside others: a random walk or an AR(1) of 0.5, acting at lag DELAY with WEIGHT.
struct PartnerInput {
    bool walk;
    int delay;
    double weight;
};

// The output's noise beside several inputs: those of Noise, or a seasonal AR(1) of 0.6 at the
// periodicity's lag (at lag 1 for annual data).
enum class PartnerNoise { white, ar, seasonal, walk };

// Several inputs and their output: every input's shock is sqrt(corr) c + sqrt(1 - corr) z, c
// drawn once a period for all of them and z its own, so that the shocks correlate at CORR;
// then the noise's shock. y = 50 + the sum of weight x(t - delay) + N, x = 10 + the input;
// 30 values of burn-in, the history length of level_case_length. tests/fixtures/
// input_cases_common.py's gen_partners is the same generator.
struct PartnerSeries {
    std::vector<std::vector<double>> x;
    std::vector<double> y;
};
inline PartnerSeries partner_series(int periodicity, const std::vector<PartnerInput>& inputs, double corr,
                                    PartnerNoise noise, uint64_t seed) {
    constexpr size_t burn = 30;
    const size_t n = static_cast<size_t>(level_case_length(periodicity)), m = burn + n, k = inputs.size();
    const size_t sl = static_cast<size_t>(std::max(periodicity, 1));
    Normals g(seed);
    std::vector<std::vector<double>> a(k, std::vector<double>(m, 0.0));
    std::vector<double> e(m, 0.0), y(m, 0.0);
    for (size_t t = 1; t < m; ++t) {
        const double c = g.next();
        for (size_t j = 0; j < k; ++j) {
            const double u = std::sqrt(corr) * c + std::sqrt(1.0 - corr) * g.next();
            a[j][t] = (inputs[j].walk ? 1.0 : 0.5) * a[j][t - 1] + u;
        }
        const double u = g.next();
        switch (noise) {
            case PartnerNoise::white: e[t] = u; break;
            case PartnerNoise::ar: e[t] = 0.6 * e[t - 1] + u; break;
            case PartnerNoise::seasonal: e[t] = (t >= sl ? 0.6 * e[t - sl] : 0.0) + u; break;
            case PartnerNoise::walk: e[t] = e[t - 1] + u; break;
        }
    }
    size_t top = 0;
    for (const PartnerInput& p : inputs) top = std::max(top, static_cast<size_t>(p.delay));
    for (size_t t = top; t < m; ++t) {
        y[t] = 50.0 + e[t];
        for (size_t j = 0; j < k; ++j)
            y[t] += inputs[j].weight * (10.0 + a[j][t - static_cast<size_t>(inputs[j].delay)]);
    }
    PartnerSeries s;
    for (size_t j = 0; j < k; ++j) s.x.emplace_back(a[j].begin() + burn, a[j].end());
    for (std::vector<double>& x : s.x)
        for (double& v : x) v += 10.0;
    s.y.assign(y.begin() + burn, y.end());
    return s;
}

// Least squares of a line: the slope, its t-ratio and the residual standard error.
struct LineFit {
    double weight = 0.0, t = 0.0, se = 0.0;
};

// Least squares of y(t) on a constant and x(t-b), over the output's history; with rho, of
// y(t) - rho y(t-1) on a constant and x(t-b) - rho x(t-b-1) (rho 1: of the differences).
inline LineFit delay_least_squares(const std::vector<double>& x, const std::vector<double>& y, int b,
                                   double rho = 0.0) {
    const int n = static_cast<int>(y.size());
    std::vector<double> xs, ys;
    for (int t = b + (rho != 0.0 ? 1 : 0); t < n; ++t) {
        const size_t i = static_cast<size_t>(t);
        xs.push_back(x[i - static_cast<size_t>(b)] - (rho != 0.0 ? rho * x[i - static_cast<size_t>(b) - 1] : 0.0));
        ys.push_back(y[i] - (rho != 0.0 ? rho * y[i - 1] : 0.0));
    }
    const double k = static_cast<double>(xs.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < xs.size(); ++i) sx += xs[i], sy += ys[i], sxx += xs[i] * xs[i], sxy += xs[i] * ys[i];
    const double cxx = sxx - sx * sx / k;
    LineFit f;
    f.weight = (sxy - sx * sy / k) / cxx;
    const double icpt = (sy - f.weight * sx) / k;
    double rss = 0;
    for (size_t i = 0; i < xs.size(); ++i) rss += std::pow(ys[i] - icpt - f.weight * xs[i], 2);
    f.se = std::sqrt(rss / (k - 2));
    f.t = f.weight / (f.se / std::sqrt(cxx));
    return f;
}

// A case's working directory: emptied, so that no file of the previous case is read, then
// "SEED.KVP" holding the seed and "NOSIM.KVP"; without detection also "STEPUPDE.KVP" of 0 and
// "NOPARCON.KVP".
inline void prepare_case_directory(const TempDir& work, int seed, bool detection = true) {
    for (const auto& entry : std::filesystem::directory_iterator(work.path())) std::filesystem::remove_all(entry);
    write_file(work.file("SEED.KVP"), std::to_string(seed) + "\n");
    write_file(work.file("NOSIM.KVP"), "");
    if (!detection) {
        write_file(work.file("STEPUPDE.KVP"), "0\n");
        write_file(work.file("NOPARCON.KVP"), "");
    }
}

// The dates and counts of a two-series call.
struct TwoSeriesCall {
    int periodicity = 12;
    int start_year = 2001, start_period = 1;
    int future = 0;  // X's known future values, passed after its history (type 2); 0: X of type 0
    int forecasts = 12;
};

// The call as the command-line host makes it from a file of the series: run mode 1,
// automatic identification, the inputs NAMES (each its history and c.future known values
// after it) and output Y, the history as long as Y's.
inline void call_series(HostCall& h, const std::vector<std::vector<double>>& inputs,
                        const std::vector<std::string>& names, const std::vector<double>& y, const TwoSeriesCall& c) {
    h = HostCall{};
    const int nob = static_cast<int>(y.size());
    const auto ns = static_cast<int16_t>(inputs.size() + 1);
    const int16_t props[QBX_DATAPROP_LEN] = {ns,
                                             static_cast<int16_t>(c.periodicity),
                                             static_cast<int16_t>(c.start_year),
                                             static_cast<int16_t>(c.start_period),
                                             static_cast<int16_t>(nob),
                                             static_cast<int16_t>(c.future),
                                             0,
                                             static_cast<int16_t>(c.forecasts)};
    std::copy(std::begin(props), std::end(props), h.dataprop);
    h.mode = 1;
    std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
    for (size_t j = 0; j < inputs.size(); ++j) {
        const int k = static_cast<int>(j) + 1;
        h.set_name(k, names[j]);
        h.datatype[j] = c.future > 0 ? 2 : 0;
        std::copy(inputs[j].begin(), inputs[j].begin() + nob, h.histdata.begin() + static_cast<long>(j) * nob);
        std::copy(inputs[j].begin() + nob, inputs[j].begin() + nob + c.future,
                  h.futdata.begin() + static_cast<long>(j) * c.future);
    }
    h.set_name(ns, "Y");
    std::copy(y.begin(), y.end(), h.histdata.begin() + static_cast<long>(inputs.size()) * nob);
    ASSERT_EQ(h.call(), 0) << h.message();
}

// The call of one input X of a two-series file.
inline void call_two_series(HostCall& h, const InputSeries& s, const TwoSeriesCall& c) {
    call_series(h, {s.x}, {"X"}, s.y, c);
}

// The model's slot of the series NAME, or null when the model holds none.
inline const Slot* slot_named(const Model& m, const std::string& name) {
    for (const Slot& s : m.slots)
        if (s.name == name) return &s;
    return nullptr;
}

// Differencing lags as "(1,12)".
inline std::string dlags(const std::vector<int>& d) {
    std::string s = "(";
    for (size_t i = 0; i < d.size(); ++i) s += (i ? "," : "") + std::to_string(d[i]);
    return s + ")";
}

}  // namespace qbx::testing
