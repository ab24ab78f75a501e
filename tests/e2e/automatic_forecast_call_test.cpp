// The whole automatic road of the first-forecast profile on plain monthly series: identify,
// estimate, step down what is not necessary, check the residuals and add what is missing,
// estimate again, forecast. The generated series are those of tests/fixtures/identification/
// (see make_series.R there; rwd is a random walk with a drift of half its shock's standard
// deviation), plus the monthly airline passengers.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

using AutomaticForecastCall = qbx::testing::FirstForecastCall;
using SingularOnTheWayCall = qbx::testing::CallTest;

// The monthly airline passengers as read: identification takes a regular difference first,
// then the second look at the differenced series finds the seasonal one, which replaces it;
// the seasonal differences keep an AR(1) near 0.75 with their mean. R's fit of the same
// orders and its 12 forecasts (the seasonal differences' forecasts added back):
//   x <- AirPassengers as in tests/fixtures/airline.csv; w <- diff(x, 12)
//   m <- arima(w, order = c(1, 0, 0), include.mean = TRUE, method = "CSS")
//   coef(m): ar1 0.746834, intercept 32.532737; x[133:144] + predict(m, 12)$pred
// The engine's coefficients are within 0.03 of R's and its forecasts within 1 %.
TEST_F(AutomaticForecastCall, AirlinePassengersGetTheSeasonalDifferenceAndAnAr1) {
    const double r_forecast[12] = {445.4007, 420.4468, 449.2280, 491.8115, 503.2473, 566.5727,
                                   653.8158, 637.9973, 540.1328, 493.2341, 422.3097, 464.3662};
    ASSERT_EQ(call(qbx::testing::read_airline(), "PASSENGERS"), 0) << h.message();
    const qbx::testing::OutputModel m = qbx::testing::held_output_model();
    EXPECT_EQ(m.dlag, std::vector<int>{12});
    ASSERT_EQ(m.lag, std::vector<int>{1});
    EXPECT_EQ(m.nden, 1);
    EXPECT_NEAR(m.par[0], 0.746834, 0.03);
    ASSERT_EQ(m.iconst, 1);
    EXPECT_NEAR(m.conval, 32.532737 * (1.0 - 0.746834), 0.03 * 32.532737 * (1.0 - 0.746834));
    ASSERT_EQ(h.modelp[0], 12);
    for (int k = 1; k <= 12; ++k) {
        EXPECT_NEAR(fc(0, k), r_forecast[k - 1], 0.01 * r_forecast[k - 1]) << "period " << k;
        EXPECT_LT(fc(1, k), fc(0, k));
        EXPECT_GT(fc(2, k), fc(0, k));
    }
}

// The airline-type series (seed 105): the model the engine returns, (1 - phi B)(1 - Phi B^12)
// (1 - B) x = a without constant, fitted by R on the first differences, and the 12 forecasts
// of x from it:  w <- diff(x); m <- arima(w, order = c(1, 0, 0), seasonal = list(order =
// c(1, 0, 0), period = 12), include.mean = FALSE, method = "CSS"); x[144] +
// cumsum(predict(m, 12)$pred). The forecasts agree within 1 %.
TEST_F(AutomaticForecastCall, AirlineTypeSeriesForecastsAsItsIndependentFit) {
    const double r_forecast[12] = {110.7790, 112.0872, 109.4210, 109.0146, 108.9392, 109.7394,
                                   110.2343, 110.4802, 110.4217, 111.4428, 109.4908, 111.6521};
    ASSERT_EQ(call(qbx::testing::identification_fixture("air"), "AIR"), 0) << h.message();
    ASSERT_EQ(h.modelp[0], 12);
    for (int k = 1; k <= 12; ++k)
        EXPECT_NEAR(fc(0, k), r_forecast[k - 1], 0.01 * r_forecast[k - 1]) << "period " << k;
}

// What a host receives from one call: the result, the model lines, the forecasts, the fit
// and the residuals, as bytes.
std::string returned_bytes(const HostCall& h) {
    std::string b(reinterpret_cast<const char*>(&h.iresult), sizeof h.iresult);
    b.append(reinterpret_cast<const char*>(h.modelp), sizeof h.modelp);
    b.append(h.modlines.data(), h.modlines.size());
    b.append(reinterpret_cast<const char*>(h.forecasts.data()), h.forecasts.size() * sizeof(double));
    b.append(reinterpret_cast<const char*>(h.fit.data()), h.fit.size() * sizeof(double));
    b.append(reinterpret_cast<const char*>(h.residuals.data()), h.residuals.size() * sizeof(double));
    b.append(reinterpret_cast<const char*>(h.statistics.data()), h.statistics.size() * sizeof(double));
    return b;
}

// One call in a fresh process (a child of this test process, which has made no call), in a
// working directory of its own, with or without the debug switch; the returned bytes come
// back through a file.
std::string call_in_fresh_process(const std::vector<double>& y, const std::string& dir, bool debug) {
    std::filesystem::create_directories(dir);
    const std::string out = dir + "/returned.bin";
    const pid_t pid = ::fork();
    if (pid == 0) {
        qbx::testing_hooks::set_call_directory(dir);
        qbx::testing::write_first_forecast_profile(dir, "AUTOMATIC FORECAST CHECK", false);
        if (debug) write_file(dir + "/SNOOP.KVP", "");
        HostCall h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.set_name(1, "PASSENGERS");
        h.call();
        std::ofstream o(out, std::ios::binary);
        const std::string b = returned_bytes(h);
        o.write(b.data(), static_cast<std::streamsize>(b.size()));
        o.close();
        ::_exit(o.good() ? 0 : 1);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir;
    return read_file(out);
}

// A monthly series with a trend, a fixed season and AR(1) noise of 0.54 (trendseas, 412
// values from January 1990): identification differences it regularly and seasonally, and the
// over-differenced fits on the way meet a singular normal matrix in the estimation of the
// power search. That no longer ends the call with 25: the dependent parameters keep their
// estimates with a standard error that makes them not significant, revision takes them out,
// and the call forecasts.
TEST_F(SingularOnTheWayCall, SingularNormalMatrixOnTheWayDoesNotEndTheCall) {
    qbx::testing::write_first_forecast_profile(work.path(), "SINGULAR ON THE WAY", false);
    HostCall h = qbx::testing::monthly_host(qbx::testing::identification_fixture("trendseas"));
    h.dataprop[2] = 1990;
    h.mode = 0;
    ASSERT_EQ(h.call(), 0) << h.message();
    EXPECT_GE(qbx::testing::count_of(read_file(work.file("QUORBEX.TXT")), " SINGULAR NORMAL MATRIX: PARAMETERS WITHOUT STANDARD ERROR"), 1);
    ASSERT_EQ(h.modelp[0], 12);
    for (int k = 0; k < 36; ++k) EXPECT_TRUE(std::isfinite(h.forecasts[static_cast<size_t>(k)])) << k;
}

// Two calls in fresh processes return byte-identical results, and a third with the debug
// switch ("SNOOP.KVP", which only switches reports on) returns the same bytes too; its report
// is the longer one, so the switch was in force.
TEST_F(AutomaticForecastCall, FreshProcessesReturnTheSameBytesWithOrWithoutDebugging) {
    const std::vector<double> y = qbx::testing::read_airline();
    const std::string one = call_in_fresh_process(y, work.file("one"), false);
    const std::string two = call_in_fresh_process(y, work.file("two"), false);
    const std::string debug = call_in_fresh_process(y, work.file("debug"), true);
    ASSERT_FALSE(one.empty());
    int16_t result = -1;
    std::memcpy(&result, one.data(), sizeof result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(one == two);
    EXPECT_TRUE(one == debug);
    EXPECT_GT(read_file(work.file("debug/DETAILS.HTM")).size(), read_file(work.file("one/DETAILS.HTM")).size());
}

}  // namespace
