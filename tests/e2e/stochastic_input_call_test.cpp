// A whole call with a stochastic input (type 0) against the same call with the input's future
// values supplied (type 2): both identify the same transfer function, and only the type-0
// call widens the output's limits by the input's own forecast errors. The series are
// tests/fixtures/inputs/ (see make_series.R there): x an AR(1) of 0.5 about 0, the output
// y = 10 + 2 x(t-2) + an AR(1) noise of 0.5 with sd 0.5; 144 monthly values from 1949/1;
// xf the 12 future values of x that continue its AR(1).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::write_file;

constexpr int kNob = 144, kNf = 12;

// One slot of the returned model (the all-series form of MODLINES): its differencing lags,
// its factors (denominators first) as lag/coefficient lists.
struct Slot {
    std::vector<int> dlag;
    std::vector<std::vector<std::pair<int, double>>> den, num;
};

std::vector<double> reals(const std::string& record) {
    std::string text = record;
    for (char& c : text)
        if (c == 'D') c = 'E';
    std::istringstream in(text);
    std::vector<double> v;
    for (double d; in >> d;) v.push_back(d);
    return v;
}

// The returned model's slots: the output's first, then one per input (after its name record).
std::vector<Slot> returned_slots(const HostCall& h) {
    std::vector<std::string> rec;
    for (int j = 0; j < h.modelp[1]; ++j) rec.emplace_back(h.modlines.data() + j * 96, 96);
    size_t i = 1;
    const int iconst = static_cast<int>(reals(rec.at(i++))[0]);
    if (iconst == 1) ++i;
    std::vector<Slot> slots;
    for (int s = 0; s < 2; ++s) {
        if (s > 0) ++i;  // the input's name record
        ++i;             // the power pair
        const std::vector<double> counts = reals(rec.at(i++));
        const int nden = static_cast<int>(counts.at(0)), nd = static_cast<int>(counts.at(1));
        const int nnum = static_cast<int>(counts.at(2));
        Slot slot;
        if (nd > 0)
            for (double d : reals(rec.at(i++))) slot.dlag.push_back(static_cast<int>(d));
        if (nden + nnum > 0) {
            const std::vector<double> npf = reals(rec.at(i++));
            const std::vector<double> lags = reals(rec.at(i++));
            const std::vector<double> pars = reals(rec.at(i++));
            size_t pos = 0;
            for (int f = 0; f < nden + nnum; ++f) {
                std::vector<std::pair<int, double>> factor;
                for (int c = 0; c < static_cast<int>(npf.at(static_cast<size_t>(f))); ++c, ++pos)
                    factor.emplace_back(static_cast<int>(lags.at(pos)), pars.at(pos));
                (f < nden ? slot.den : slot.num).push_back(factor);
            }
        }
        slots.push_back(slot);
    }
    return slots;
}

// Power series of the polynomial A / B to n terms (B(0) = 1).
std::vector<double> divide(const std::vector<double>& a, const std::vector<double>& b, int n) {
    std::vector<double> q(static_cast<size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        double v = j < static_cast<int>(a.size()) ? a[static_cast<size_t>(j)] : 0.0;
        for (int i = 1; i <= j && i < static_cast<int>(b.size()); ++i)
            v -= b[static_cast<size_t>(i)] * q[static_cast<size_t>(j - i)];
        q[static_cast<size_t>(j)] = v;
    }
    return q;
}
std::vector<double> times(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> c(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
    return c;
}
std::vector<double> difference(int lag) {
    std::vector<double> p(static_cast<size_t>(lag) + 1, 0.0);
    p[0] = 1.0;
    p[static_cast<size_t>(lag)] = -1.0;
    return p;
}

// The input's own model as read from "PW001.123": its psi weights theta(B) / (phi(B) *
// differencing) to kNf terms (factors as 1 - c B^l), and the variance of its residuals,
// x's one-step errors from the first observation its model does not lose, over their count
// less the model's coefficients and constant.
struct OwnModel {
    std::vector<double> psi;
    double s2 = 0.0;
};

OwnModel own_model(const qbx::testing::OutputModel& m, const std::vector<double>& x);

// The output's weights on the input's own shocks: omega(B) * (input differencing) /
// ((output differencing) * delta(B)) times the psi weights of the input's own model, to kNf
// terms.
std::vector<double> input_weights(const Slot& in, const Slot& out, const std::vector<double>& psi) {
    std::vector<double> omega(1, 0.0);
    bool first = true;
    for (const auto& [lag, c] : in.num[0]) {
        if (static_cast<int>(omega.size()) <= lag) omega.resize(static_cast<size_t>(lag) + 1, 0.0);
        omega[static_cast<size_t>(lag)] += first ? c : -c;
        first = false;
    }
    for (int d : in.dlag) omega = times(omega, difference(d));
    std::vector<double> den{1.0};
    for (int d : out.dlag) den = times(den, difference(d));
    for (const auto& factor : in.den) {
        std::vector<double> f{1.0};
        for (const auto& [lag, c] : factor) {
            if (static_cast<int>(f.size()) <= lag) f.resize(static_cast<size_t>(lag) + 1, 0.0);
            f[static_cast<size_t>(lag)] -= c;
        }
        den = times(den, f);
    }
    std::vector<double> u = times(divide(omega, den, kNf), psi);
    u.resize(kNf);
    return u;
}

OwnModel own_model(const qbx::testing::OutputModel& m, const std::vector<double>& x) {
    std::vector<double> ar{1.0}, ma{1.0};
    size_t k = 0;
    for (size_t f = 0; f < m.npf.size(); ++f) {
        std::vector<double> p{1.0};
        for (int i = 0; i < m.npf[f]; ++i, ++k) {
            const auto lag = static_cast<size_t>(m.lag[k]);
            if (p.size() <= lag) p.resize(lag + 1, 0.0);
            p[lag] -= m.par[k];
        }
        if (static_cast<int>(f) < m.nden) {
            ar = times(ar, p);
        } else {
            ma = times(ma, p);
        }
    }
    std::vector<double> full = ar;
    for (int d : m.dlag) full = times(full, difference(d));
    OwnModel o;
    o.psi = divide(ma, full, kNf);
    // One-step errors e(t) = x(t) - C - sum of the lagged terms, full(B) x(t) = C + ma(B) e(t).
    const size_t lost = full.size() - 1;
    std::vector<double> e(x.size(), 0.0);
    double ss = 0.0;
    for (size_t t = lost; t < x.size(); ++t) {
        double v = m.iconst == 1 ? -m.conval : 0.0;
        for (size_t i = 0; i < full.size(); ++i) v += full[i] * x[t - i];
        for (size_t i = 1; i < ma.size() && i <= t - lost; ++i) v -= ma[i] * e[t - i];
        e[t] = v;
        ss += v * v;
    }
    const int np = static_cast<int>(m.par.size()) + m.iconst;
    o.s2 = ss / static_cast<double>(static_cast<int>(x.size() - lost) - np);
    return o;
}

class StochasticInputCall : public qbx::testing::CallTest {
protected:
    // The call in its own directory: the input XIN of TYPE (future values supplied for type 2)
    // and the output YOUT, under the first-forecast profile with the debug switch, so that the
    // input's own model "PW001.123" stays.
    HostCall call(int type) {
        const std::string dir = work.file("type" + std::to_string(type));
        std::filesystem::create_directories(dir);
        qbx::testing_hooks::set_call_directory(dir);
        qbx::testing::write_first_forecast_profile(dir, "INPUT TYPE CHECK", true);
        write_file(dir + "/SNOOP.KVP", "");
        const std::vector<double> x = qbx::testing::fixture_series("inputs", "x");
        const std::vector<double> y = qbx::testing::fixture_series("inputs", "y");
        const std::vector<double> xf = qbx::testing::fixture_series("inputs", "xf");
        EXPECT_EQ(x.size(), static_cast<size_t>(kNob));
        EXPECT_EQ(xf.size(), static_cast<size_t>(kNf));
        HostCall h;
        const int16_t future = type == 2 ? kNf : 0;
        const int16_t props[QBX_DATAPROP_LEN] = {2, 12, 1949, 1, kNob, future, 0, kNf};
        std::copy(std::begin(props), std::end(props), h.dataprop);
        h.mode = 0;
        h.set_name(1, "XIN");
        h.set_name(2, "YOUT");
        h.datatype[0] = static_cast<int16_t>(type);
        std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        std::copy(x.begin(), x.end(), h.histdata.begin());
        std::copy(y.begin(), y.end(), h.histdata.begin() + kNob);
        if (type == 2) std::copy(xf.begin(), xf.end(), h.futdata.begin());
        h.call();
        return h;
    }
    // The upper limit's distance from the forecast (the lower limit may be floored at 0).
    static double half_width(const HostCall& h, int q) {
        return h.forecasts[static_cast<size_t>(2 * kNf + q - 1)] - h.forecasts[static_cast<size_t>(q - 1)];
    }
};

// Types 0 and 2 are identified alike, so the returned models are the same; the type-0 call
// forecasts the input from its own model (an AR(1) with a constant, from "PW001.123") and its
// squared half-widths exceed the type-2 call's by ZFORE^2 * s2x * (u(0)^2 + ... + u(q-1)^2),
// u the weights of omega(B) grad_x / (grad * delta(B)) * psi_x(B) (psi_x those of the input's
// own model), s2x that model's residual variance over its residuals less its coefficients: nothing
// for the periods up to the returned delay, where the output has not yet responded to the
// input. The report says the stored baseline forecasts were used, and "XIN.ORP" is gone.
TEST_F(StochasticInputCall, StochasticInputWidensTheLimitsByItsOwnForecastErrors) {
    const HostCall h0 = call(0);
    ASSERT_EQ(h0.iresult, 0) << h0.message();
    const HostCall h2 = call(2);
    ASSERT_EQ(h2.iresult, 0) << h2.message();

    ASSERT_EQ(h0.modelp[1], h2.modelp[1]);
    EXPECT_EQ(std::string(h0.modlines.data(), static_cast<size_t>(h0.modelp[1]) * 96),
              std::string(h2.modlines.data(), static_cast<size_t>(h2.modelp[1]) * 96));
    const std::vector<Slot> slots = returned_slots(h0);
    const Slot& out = slots.at(0);
    const Slot& in = slots.at(1);
    ASSERT_EQ(in.num.size(), 1u);

    // The input's own model: an AR(1) with a constant, undifferenced (x is a stationary AR(1)).
    const std::string dir0 = work.file("type0");
    std::string name;
    const qbx::testing::OutputModel own = qbx::testing::read_single_model(dir0 + "/PW001.123", name);
    ASSERT_EQ(own.nd, 0);
    ASSERT_EQ(own.nden, 1);
    ASSERT_EQ(own.iconst, 1);
    const OwnModel o = own_model(own, qbx::testing::fixture_series("inputs", "x"));
    const double s2x = o.s2;

    const std::vector<double> u = input_weights(in, out, o.psi);
    // The delay: the lags before the first response to the input.
    int delay = 0;
    while (delay < kNf && u[static_cast<size_t>(delay)] == 0.0) ++delay;
    EXPECT_GE(delay, 1);

    // The two-sided 95 % t quantile with 144 degrees of freedom, from scipy 1.10.1:
    // /usr/bin/python3 -c "from scipy import stats; print(stats.t.ppf(0.975, 144))"
    const double z = 1.976575066;
    double sum_u2 = 0.0;
    for (int q = 1; q <= kNf; ++q) {
        SCOPED_TRACE(q);
        const double w0 = half_width(h0, q), w2 = half_width(h2, q);
        sum_u2 += u[static_cast<size_t>(q - 1)] * u[static_cast<size_t>(q - 1)];
        if (q <= delay) {
            EXPECT_NEAR(w0, w2, 1e-9 * w2);
        } else {
            EXPECT_NEAR(w0 * w0 - w2 * w2, z * z * s2x * sum_u2, 0.01 * z * z * s2x * sum_u2);
        }
    }

    const std::vector<std::string> page = file_lines(dir0 + "/DETAILS.HTM");
    const std::string line = " WE WILL USE STORED FORECASTS FOR INPUT SERIES: XIN";
    EXPECT_TRUE(std::any_of(page.begin(), page.end(), [&](const std::string& l) { return l.rfind(line, 0) == 0; }));
    EXPECT_FALSE(std::filesystem::exists(dir0 + "/XIN.ORP"));
}

// The TOTAL line of the output's forecast report: the variance of the sum of the 12 forecast
// errors adds, for the type-0 call, the input's own forecast errors carried through the
// transfer function: s2x times the sum over m = 1..12 of (u(0) + ... + u(m-1))^2, u as above,
// to the output noise's part, which the type-2 call's TOTAL line gives alone. Before, the sum
// took the correlations of the output noise's weights for the input's errors too: the
// variance of the total came out at 2270 where the two models' weights give 2132 (on another
// series 28 % too narrow in its standard deviation).
// Reference check: /usr/bin/python3 tests/fixtures/inputs/total_variance.py gave, for the
// models returned while the input's own model was a random walk with drift (the models it
// holds), 2132.09 from the weights, 2131.11 from 200,000 simulated paths of the two series'
// shocks and 2270.06 from the noise's correlations alone: the same formula this test applies.
TEST_F(StochasticInputCall, TotalAddsTheInputsForecastErrors) {
    const HostCall h0 = call(0);
    ASSERT_EQ(h0.iresult, 0) << h0.message();
    const HostCall h2 = call(2);
    ASSERT_EQ(h2.iresult, 0) << h2.message();
    const std::vector<Slot> slots = returned_slots(h0);
    const Slot& out = slots.at(0);
    const Slot& in = slots.at(1);
    ASSERT_EQ(in.num.size(), 1u);
    std::string name;
    const qbx::testing::OutputModel own =
        qbx::testing::read_single_model(work.file("type0") + "/PW001.123", name);
    ASSERT_EQ(own.nd, 0);
    ASSERT_EQ(own.nden, 1);
    const OwnModel o = own_model(own, qbx::testing::fixture_series("inputs", "x"));
    const double s2x = o.s2;
    const std::vector<double> u = input_weights(in, out, o.psi);
    double input_part = 0.0, cum = 0.0;
    for (int m = 0; m < kNf; ++m) {
        cum += u[static_cast<size_t>(m)];
        input_part += s2x * cum * cum;
    }
    ASSERT_GT(input_part, 0.0);

    // The last TOTAL line of each report is the output's: its lower limit, upper limit and
    // total in columns 14-25, 26-37 and 38-49.
    const auto total_half_width = [](const std::string& dir) {
        std::string total;
        for (const std::string& l : file_lines(dir + "/DETAILS.HTM"))
            if (l.size() > 9 && l.substr(4, 5) == "TOTAL") total = l;
        EXPECT_GE(total.size(), 49u) << total;
        if (total.size() < 49) return 0.0;
        return std::stod(total.substr(25, 12)) - std::stod(total.substr(37, 12));
    };
    // The two-sided 95 % t quantile with 144 degrees of freedom (scipy, as above).
    const double z = 1.976575066;
    const double v0 = std::pow(total_half_width(work.file("type0")) / z, 2);
    const double v2 = std::pow(total_half_width(work.file("type2")) / z, 2);
    ASSERT_GT(v2, 0.0);
    EXPECT_NEAR(v0 - v2, input_part, 0.02 * input_part) << "v0 " << v0 << " v2 " << v2;
}

}  // namespace
