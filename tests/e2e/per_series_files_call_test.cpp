// Whole calls with "SWISS.KVP" and "YESPLOT.KVP" on the series with planted pulses (gout01 of
// tests/fixtures/detection/, 144 monthly values from 1949/1; make_series.R there): the
// per-series files of the returned model, and the partial-residual plots in the report; then
// the same series delivered with three leading zeros, which the engine drops: every value list
// still lines up with the delivered data and the start date is the delivered one.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model_lines.h"
#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::file_lines;
using qbx::testing::write_file;

std::string rtrim(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::istringstream in(line);
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The lines of a file with their trailing blanks cut.
std::vector<std::string> trimmed_lines(const std::string& path) {
    std::vector<std::string> v = file_lines(path);
    for (std::string& l : v) l = rtrim(l);
    return v;
}

class PerSeriesFilesCall : public qbx::testing::CallTest {
protected:
    // gout01 after ZEROS leading zeros, named "GOUT", in mode 0 with the detection profile and
    // the switches of the per-series files and the partial-residual plots.
    void call(int zeros) {
        for (const char* f : {"NOTREND.KVP", "NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP", "SWISS.KVP", "YESPLOT.KVP"})
            write_file(work.file(f), "");
        y = qbx::testing::detection_fixture("gout01");
        y.insert(y.begin(), static_cast<size_t>(zeros), 0.0);
        h = qbx::testing::monthly_host(y);
        h.mode = 0;
        h.set_name(1, "GOUT");
        ASSERT_EQ(h.call(), 0) << h.message();
        model = qbx::testing::read_model(h);
        ASSERT_FALSE(model.slots.empty());
    }
    // The returned interventions: name, kind letter, observation of the name (counted in the
    // modelled data), first coefficient.
    struct Intervention {
        std::string name;
        char kind;
        int n;
        double b;
    };
    std::vector<Intervention> interventions() const {
        std::vector<Intervention> v;
        for (const qbx::testing::Slot& s : model.slots) {
            if (s.name.rfind("I~", 0) != 0) continue;
            const double b = !s.num.empty() ? s.num.at(0).at(0) : s.den.at(0).at(0);
            v.push_back({s.name, s.name[2], std::stoi(s.name.substr(3, 5)), b});
        }
        return v;
    }
    // The delivered values less the returned pulse and level-shift effects: the adjusted series.
    std::vector<double> adjusted(int zeros) const {
        std::vector<double> a(y.begin() + zeros, y.end());
        for (const Intervention& iv : interventions())
            for (int t = 1; t <= static_cast<int>(a.size()); ++t)
                if ((iv.kind == 'P' && t == iv.n) || (iv.kind == 'L' && t >= iv.n)) a[static_cast<size_t>(t - 1)] -= iv.b;
        return a;
    }
    // ".003": the number of pulses, then each pulse's coefficient and its observation counted
    // in the delivered data.
    void check_pulse_list(int zeros) {
        const std::vector<std::string> p = file_lines(work.file("GOUT.003"));
        std::vector<Intervention> pulses;
        for (const Intervention& iv : interventions())
            if (iv.kind == 'P') pulses.push_back(iv);
        ASSERT_EQ(p.size(), pulses.size() + 1);
        EXPECT_EQ(numbers(p[0]), std::vector<double>{static_cast<double>(pulses.size())});
        for (size_t r = 0; r < pulses.size(); ++r) {
            SCOPED_TRACE(pulses[r].name);
            const std::vector<double> v = numbers(p[r + 1]);
            ASSERT_EQ(v.size(), 2u);
            EXPECT_NEAR(v[0], pulses[r].b, 1e-3 * std::fabs(pulses[r].b));
            EXPECT_EQ(v[1], pulses[r].n + zeros);
        }
    }
    // ".A": the delivered values; ".M": the zeros of the dropped observations, then the adjusted
    // series in "(1F25.10)".
    void check_value_lists(int zeros) {
        const std::vector<std::string> a = file_lines(work.file("GOUT.A"));
        ASSERT_EQ(a.size(), y.size());
        for (size_t j = 0; j < y.size(); ++j) {
            const std::vector<double> v = numbers(a[j]);
            ASSERT_EQ(v.size(), 1u);
            EXPECT_NEAR(v[0], y[j], 1e-9) << j;
        }
        const std::vector<std::string> m = file_lines(work.file("GOUT.M"));
        const std::vector<double> want = adjusted(zeros);
        ASSERT_EQ(m.size(), y.size());
        for (size_t j = 0; j < m.size(); ++j) {
            ASSERT_EQ(m[j].size(), 25u);
            const double v = std::stod(m[j]);
            if (j < static_cast<size_t>(zeros))
                EXPECT_EQ(v, 0.0) << j;
            else
                EXPECT_NEAR(v, want[j - static_cast<size_t>(zeros)], 2e-3) << j;
        }
    }

    std::vector<double> y;
    HostCall h;
    qbx::testing::Model model;
};

// The planted pulse at 100 is returned; ".A" and ".M" hold the 144 delivered and adjusted
// values; ".DA" the start 1949/1; ".002" the output's factor and differencing counts of the
// returned model and ".007" no variance change; ".001" and ".000" are the equation and the
// intervention lines; ".003" lists the pulses. The report evaluates the partial residuals once,
// with one caption per intervention, the pulse's carrying its name, 1957/4 and "PULSE".
TEST_F(PerSeriesFilesCall, PerSeriesFilesAndPartialResidualPlots) {
    call(0);
    bool pulse100 = false;
    for (const Intervention& iv : interventions()) pulse100 = pulse100 || iv.name.rfind("I~P00100", 0) == 0;
    ASSERT_TRUE(pulse100);
    // The switch's fixed profile: 24 forecasts and the run-mode-4 forecast file, whatever the
    // host asked for.
    EXPECT_EQ(h.modelp[0], 24);
    EXPECT_TRUE(exists("GOUT.PRO"));
    check_value_lists(0);
    check_pulse_list(0);
    EXPECT_EQ(file_lines(work.file("GOUT.DA")), std::vector<std::string>{"1949 1"});
    const qbx::testing::Slot& out = model.slots.front();
    const std::vector<std::string> sizes = file_lines(work.file("GOUT.002"));
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(numbers(sizes[0]), std::vector<double>{static_cast<double>(out.den.size() + out.num.size())});
    EXPECT_EQ(numbers(sizes[1]), std::vector<double>{static_cast<double>(out.dlag.size())});
    ASSERT_EQ(file_lines(work.file("GOUT.007")).size(), 1u);
    EXPECT_EQ(numbers(file_lines(work.file("GOUT.007"))[0]), std::vector<double>{0});
    const std::vector<std::string> eq = trimmed_lines(work.file("GOUT.EQU"));
    ASSERT_FALSE(eq.empty());
    EXPECT_EQ(trimmed_lines(work.file("GOUT.001")), eq);
    EXPECT_EQ(trimmed_lines(work.file("GOUT.000")), trimmed_lines(work.file("INTRVENT.HTM")));
    EXPECT_EQ(file_lines(work.file("GOUT.000")).size(), interventions().size());

    const std::string report = qbx::testing::read_file(work.file("DETAILS.HTM"));
    EXPECT_EQ(qbx::testing::count_of(report, " EVALUATING PARTIAL RESIDUALS "), 1);
    std::vector<std::string> captions;
    for (const std::string& l : file_lines(work.file("DETAILS.HTM")))
        if (l.rfind(" PLOT OF PARTIAL RESIDUALS: ", 0) == 0) captions.push_back(l);
    EXPECT_EQ(captions.size(), interventions().size());
    int pulse_captions = 0;
    for (const std::string& c : captions)
        if (c.substr(28, 8) == "I~P00100") {
            ++pulse_captions;
            EXPECT_EQ(c, " PLOT OF PARTIAL RESIDUALS: I~P00100 1957/  4    PULSE      ");
        }
    EXPECT_EQ(pulse_captions, 1);
}

// Three leading zeros delivered and dropped: ".A" and ".M" begin with three zeros and hold all
// 147 delivered observations, the pulse list counts observations in the delivered data, and
// ".DA" holds the delivered start 1949/1, not the start of the modelled data.
TEST_F(PerSeriesFilesCall, DroppedLeadingZerosLineUpWithTheDeliveredData) {
    call(3);
    check_value_lists(3);
    check_pulse_list(3);
    EXPECT_EQ(file_lines(work.file("GOUT.DA")), std::vector<std::string>{"1949 1"});
}

}  // namespace
