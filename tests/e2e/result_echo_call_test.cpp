// A default call in run mode 0 on the series with a level shift at observation 73
// (tests/fixtures/detection/uls.txt), named SALES: the text files the call leaves echo what the
// host passed in and what it received back.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::file_lines;

// The numbers of a free record.
std::vector<double> numbers(const std::string& record) {
    std::istringstream in(record);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// The free records "i value" of the section of LINES headed HEAD, by i; a count record that
// opens the section is kept under 0. The section ends at the first record that is not a pair.
std::map<int, double> section(const std::vector<std::string>& lines, const std::string& head) {
    std::map<int, double> s;
    size_t at = 0;
    while (at < lines.size() && lines[at] != head) ++at;
    for (++at; at < lines.size(); ++at) {
        if (lines[at].empty() && s.empty()) continue;  // separators before the values
        const std::vector<double> v = numbers(lines[at]);
        if (v.size() == 1 && s.empty()) {
            s[0] = v[0];
            continue;
        }
        if (v.size() != 2) break;
        s[static_cast<int>(v[0])] = v[1];
    }
    return s;
}

std::string f25(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%25.10f", v);
    return b;
}

class ResultEchoCall : public qbx::testing::CallTest {};

TEST_F(ResultEchoCall, EchoesEqualWhatTheHostPassedAndReceived) {
    qbx::testing::HostCall h = qbx::testing::monthly_host(qbx::testing::fixture_series("detection", "uls"));
    h.mode = 0;
    h.set_name(1, "SALES");
    const std::vector<int16_t> passed_props(h.dataprop, h.dataprop + QBX_DATAPROP_LEN);
    const std::vector<double> passed_history(h.histdata.begin(), h.histdata.begin() + 144);
    ASSERT_EQ(h.call(), 0) << h.message();

    // "PARAMIN.TXT": the data properties and the history as the host passed them.
    const std::vector<std::string> in = file_lines(work.file("PARAMIN.TXT"));
    ASSERT_GE(in.size(), 15u);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(numbers(in[static_cast<size_t>(6 + i)]), (std::vector<double>{double(i), double(passed_props[i - 1])}));
    const std::map<int, double> hist = section(in, "[ HISTDATA]");
    ASSERT_EQ(hist.size(), 145u) << "the count and 144 values";
    EXPECT_EQ(hist.at(0), 144.0);
    for (int i = 1; i <= 144; ++i) EXPECT_EQ(hist.at(i), passed_history[static_cast<size_t>(i - 1)]) << i;

    // "PARAMOUT.TXT": forecasts, statistics and intervention values as the host received them.
    const std::vector<std::string> out = file_lines(work.file("PARAMOUT.TXT"));
    const std::map<int, double> fc = section(out, "[          FORECASTS ]");
    ASSERT_EQ(static_cast<int>(fc.size()), h.modelp[7]);
    ASSERT_GT(h.modelp[7], 0);
    for (int i = 1; i <= h.modelp[7]; ++i) EXPECT_EQ(fc.at(i), h.forecasts[static_cast<size_t>(i - 1)]) << i;
    const std::map<int, double> st = section(out, "[          STATISTICS ]");
    ASSERT_EQ(st.size(), 20u);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(st.at(i), h.statistics[static_cast<size_t>(i - 1)]) << i;
    size_t at = 0;
    while (at < out.size() && out[at] != "[  XINTERV  ]") ++at;
    ASSERT_GT(h.modelp[3], 0) << "the level shift at 73 is an intervention";
    ASSERT_LT(at + 1 + static_cast<size_t>(h.modelp[3]), out.size());
    EXPECT_EQ(numbers(out[at + 1]), (std::vector<double>{double(h.modelp[3])}));
    for (int i = 1; i <= h.modelp[3]; ++i)
        EXPECT_EQ(numbers(out[at + 1 + static_cast<size_t>(i)]), (std::vector<double>{h.xinterv[static_cast<size_t>(i - 1)]}))
            << i;

    // "HISTFORE.TXT": the returned history of the output series (the last block of HISTDATA)
    // flagged "H", then the point forecasts flagged "F", dated from the returned start.
    const int nf = h.modelp[0], rows = h.dataprop[4], nob = rows - nf;
    ASSERT_EQ(nob, 144);
    const size_t block = static_cast<size_t>(h.dataprop[0] - 1) * static_cast<size_t>(rows);
    const std::vector<std::string> hf = file_lines(work.file("HISTFORE.TXT"));
    ASSERT_EQ(static_cast<int>(hf.size()), nob + nf);
    for (int i = 1; i <= nob + nf; ++i) {
        SCOPED_TRACE(i);
        const std::string& r = hf[static_cast<size_t>(i - 1)];
        const int m = h.dataprop[3] - 1 + (i - 1);
        char date[16];
        std::snprintf(date, sizeof date, "%4d/%3d", h.dataprop[2] + m / 12, m % 12 + 1);
        EXPECT_EQ(r.substr(0, 8), date);
        EXPECT_EQ(r.substr(14, 1), i <= nob ? "H" : "F");
        const double v = i <= nob ? h.histdata[block + static_cast<size_t>(i - 1)] : h.forecasts[static_cast<size_t>(i - nob - 1)];
        EXPECT_EQ(r.substr(20, 25), f25(v));
        EXPECT_EQ(r.substr(50), "SALES");
    }
}

}  // namespace
