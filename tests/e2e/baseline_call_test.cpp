// A whole call with a stochastic input (type 0): before the output is modelled the input is
// modelled on its own, and that model is what later stages read as its prewhitening filter
// and forecast it by. The series are tests/fixtures/inputs/ (see make_series.R there): x an
// AR(1) of 0.5, the output y = 10 + 2 x(t-2) + an AR(1) noise; 144 monthly values from 1949/1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;
using qbx::testing::write_file;

constexpr int kNob = 144, kNf = 12;

// The single-series model file "PWnnn.123": the header, the constant flag and constant, the
// power pair, the counts (denominator factors, differencing factors, numerator factors), the
// differencing lags, the coefficients per factor, their lags and values.
qbx::testing::OutputModel read_single_model(const std::string& path, std::string& name) {
    std::vector<std::string> lines = file_lines(path);
    qbx::testing::OutputModel m;
    if (lines.empty()) {
        ADD_FAILURE() << "no model in " << path;
        return m;
    }
    name = lines[0].substr(0, 22);
    std::string text;
    for (size_t i = 1; i < lines.size(); ++i) text += lines[i] + " ";
    for (char& c : text)
        if (c == 'D') c = 'E';
    std::istringstream in(text);
    double pwr = 0.0, offset = 0.0;
    in >> m.iconst;
    if (m.iconst == 1) in >> m.conval;
    in >> pwr >> offset >> m.nden >> m.nd >> m.nnum;
    m.dlag.resize(static_cast<size_t>(m.nd));
    for (int& d : m.dlag) in >> d;
    m.npf.resize(static_cast<size_t>(m.nden + m.nnum));
    int np = 0;
    for (int& k : m.npf) np += (in >> k, k);
    m.lag.resize(static_cast<size_t>(np));
    for (int& l : m.lag) in >> l;
    m.par.resize(static_cast<size_t>(np));
    for (double& p : m.par) in >> p;
    EXPECT_FALSE(in.fail()) << path;
    return m;
}

class BaselineCall : public qbx::testing::CallTest {};

// The input's own model is stored as "PW001.123" (kept with "SNOOP.KVP") under the input's
// name, the output's as "PW002.123", and a series' ".ORP" file holds the forecasts of its own
// model. Within a call no tournament has run before the baseline pass, so the final
// block turns every baseline into a random walk with drift: the drift is the mean change of
// the series itself, which tells the input's model from the output's.
TEST_F(BaselineCall, EverySeriesGetsItsOwnModelAndForecasts) {
    const std::vector<double> x = qbx::testing::fixture_series("inputs", "x");
    const std::vector<double> y = qbx::testing::fixture_series("inputs", "y");
    ASSERT_EQ(x.size(), static_cast<size_t>(kNob));
    ASSERT_EQ(y.size(), static_cast<size_t>(kNob));
    qbx::testing::write_first_forecast_profile(work.path(), "BASELINE CHECK", true);
    write_file(work.file("SNOOP.KVP"), "");
    HostCall h;
    const int16_t props[QBX_DATAPROP_LEN] = {2, 12, 1949, 1, kNob, 0, 0, kNf};
    std::copy(std::begin(props), std::end(props), h.dataprop);
    h.mode = 0;
    h.set_name(1, "XIN");
    h.set_name(2, "YOUT");
    h.datatype[0] = 0;
    std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
    std::copy(x.begin(), x.end(), h.histdata.begin());
    std::copy(y.begin(), y.end(), h.histdata.begin() + kNob);
    ASSERT_EQ(h.call(), 0) << h.message();

    // R: x <- scan("x.txt"); y <- scan("y.txt")
    //    coef(arima(x, c(0, 1, 0), xreg = 1:144, method = "CSS"))  -0.009194188811
    //    (= mean(diff(x)); mean(diff(y)) is 0.001504048951)
    const struct {
        const char* file;
        const char* name;
        double drift;
    } models[] = {{"PW001.123", "XIN ", -0.009194188811}, {"PW002.123", "YOUT ", 0.001504048951}};
    for (const auto& c : models) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(exists(c.file));
        std::string name;
        const qbx::testing::OutputModel m = read_single_model(work.file(c.file), name);
        EXPECT_EQ(name.substr(0, std::string(c.name).size()), c.name);
        EXPECT_EQ(m.nden + m.nnum, 0);
        ASSERT_EQ(m.nd, 1);
        EXPECT_EQ(m.dlag[0], 1);
        ASSERT_EQ(m.iconst, 1);
        EXPECT_NEAR(m.conval, c.drift, 5e-6);  // four digits in the file
    }

    // Every ".ORP" file holds its series' name, then the forecasts of its own model, z(144) +
    // h * drift. R: predict(arima(x, c(0, 1, 0), xreg = 1:144, method = "CSS"), 12,
    // newxreg = 145:156) gives -0.5152531888 ... -0.6163892657 for the input. The input keeps its
    // equation file too. (The input's forecasts read its file and delete it once they are built;
    // until then the file stays.)
    EXPECT_TRUE(exists("XIN.QUE"));
    for (const auto& [file, z, drift] : {std::tuple{"XIN.ORP", x.back(), -0.009194188811},
                                         std::tuple{"YOUT.ORP", y.back(), 0.001504048951}}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(exists(file));
        const std::vector<std::string> orp = file_lines(work.file(file));
        ASSERT_EQ(orp.size(), static_cast<size_t>(kNf + 1));
        EXPECT_EQ(orp[0], std::string(file).substr(0, std::string(file).find('.')));
        for (int k = 1; k <= kNf; ++k) {
            EXPECT_EQ(orp[static_cast<size_t>(k)].size(), 25u);
            EXPECT_NEAR(std::stod(orp[static_cast<size_t>(k)]), z + k * drift, 1e-6) << "period " << k;
        }
    }
    // The output gets no equation file of its baseline.
    EXPECT_FALSE(exists("YOUT.QUE"));
}

}  // namespace
