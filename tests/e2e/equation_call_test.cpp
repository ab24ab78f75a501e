// A whole default call's model equation and coefficient table: "EQUATION.TXT" as the host gets
// it in EQULINES, the kind labels and dates of the intervention inputs in the file, and
// "EQUATION.CSV" with one record per parameter whose coefficient is that of MODLINES.
//
// The series is the level shift of tests/fixtures/detection/uls.txt (+5 from observation 73,
// 1955/1, in uniform noise; make_series.R there).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "records/datset.h"
#include "records/model.h"
#include "test_support.h"

namespace {

using qbx::testing::file_lines;
using qbx::testing::HostCall;

std::vector<double> uls() {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/tests/fixtures/detection/uls.txt");
    std::vector<double> y;
    for (double v; in >> v;) y.push_back(v);
    return y;
}

// Columns a..b of a line (1-based), blank-padded.
std::string at(const std::string& line, std::size_t a, std::size_t b) {
    std::string s = line.size() >= a ? line.substr(a - 1, b - a + 1) : "";
    s.resize(b - a + 1, ' ');
    return s;
}

// Every real of the model lines ("0.5134D+01"), as the host gets them.
std::vector<double> model_reals(const HostCall& h) {
    std::vector<double> v;
    for (int i = 0; i < h.modelp[1]; ++i) {
        std::istringstream s(std::string(h.modlines.data() + i * QBX_MODLINES_OUT_REC, QBX_MODLINES_OUT_REC));
        for (std::string w; s >> w;) {
            const std::size_t d = w.find('D');
            if (d == std::string::npos || w.find('.') == std::string::npos) continue;
            w[d] = 'E';
            v.push_back(std::stod(w));
        }
    }
    return v;
}

class EquationCall : public qbx::testing::CallTest {};

// The default road (no switch file) on the level-shift series.
TEST_F(EquationCall, LevelShiftSeriesOnTheDefaultRoad) {
    HostCall h = qbx::testing::monthly_host(uls());
    h.mode = 0;
    h.set_name(1, "SALES");
    ASSERT_EQ(h.call(), 0) << h.message();

    // EQULINES: the lines of "EQUATION.TXT", each cut to 79 characters and a NUL.
    const std::vector<std::string> eq = file_lines(work.file("EQUATION.TXT"));
    ASSERT_EQ(h.modelp[2], static_cast<int16_t>(eq.size()));
    for (std::size_t j = 0; j < eq.size(); ++j) {
        const std::string got(h.equlines.data() + j * QBX_EQULINE_LEN, QBX_EQULINE_LEN);
        EXPECT_EQ(got, at(eq[j], 1, 79) + std::string(1, '\0')) << j;
    }

    // Every intervention input's line carries its kind label in column 80 and the period date
    // of its observation in columns 96-103; the planted shift is among them.
    const char* labels[][2] = {{"P", ":PULSE         "}, {"S", ":SEASONAL PULSE"}, {"L", ":LEVEL SHIFT   "},
                               {"T", ":TIME TREND    "}};
    int inputs = 0;
    bool shift = false;
    for (const std::string& line : eq) {
        const std::size_t i = line.find("I~", 100);
        if (i == std::string::npos || line.find("+[X") == std::string::npos) continue;
        ++inputs;
        const std::string name = line.substr(i);
        std::string label = "?";
        for (const auto& l : labels)
            if (name.substr(2, 1) == l[0]) label = l[1];
        EXPECT_EQ(at(line, 80, 94), label) << line;
        const int n = std::stoi(name.substr(3, 5));
        int32_t y = 0, p = 0;
        qbx::OBSDATX(1949, 1, 12, n, y, p);
        char date[16];
        std::snprintf(date, sizeof date, "%4d/%3d", y, p);
        EXPECT_EQ(at(line, 96, 103), date) << line;
        EXPECT_EQ(std::stoi(at(line, 106, 109)), n) << line;
        if (name.rfind("I~L00073", 0) == 0) {
            shift = true;
            EXPECT_EQ(at(line, 80, 103), ":LEVEL SHIFT    1955/  1");
        }
    }
    EXPECT_TRUE(shift);
    int slots = 0;
    for (int k = 1; k < qbx::DATSET.NSERIE; ++k)
        if (std::string(qbx::DATSET.SERNAM(k).str()).rfind("I~", 0) == 0) ++slots;
    EXPECT_EQ(inputs, slots);

    // "EQUATION.CSV": the header, then one record per parameter (numbered 1, 2, ... in columns
    // 3-5) whose coefficient is one of MODLINES to the three significant digits of the table.
    const std::vector<std::string> csv = file_lines(work.file("EQUATION.CSV"));
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv[0].substr(0, 53), "VARIABLE NAME,LAG,COEFFICIENT,STD ERR,P VALUE,T VALUE");
    const std::vector<double> reals = model_reals(h);
    int records = 0;
    for (const std::string& r : csv) {
        const std::string number = at(r, 3, 5);
        if (number.find_first_of("0123456789") == std::string::npos || number.find_first_not_of(" 0123456789") != std::string::npos)
            continue;
        ++records;
        EXPECT_EQ(std::stoi(at(r, 3, 5)), records) << r;
        const double c = std::stod(at(r, 38, 47));
        bool found = false;
        for (double v : reals)
            found = found || std::fabs(v - c) <= 0.5e-2 * std::fabs(v) + 1e-12;
        EXPECT_TRUE(found) << r;
    }
    int params = qbx::IMMODEL.ICONST;
    for (int k = 1; k <= qbx::DATSET.NSERIE; ++k)
        for (int f = 1; f <= qbx::IMMODEL.IM_NF(1, k) + qbx::IMMODEL.IM_NF(2, k); ++f)
            params += qbx::IMMODEL.IM_NPF(f, k);
    EXPECT_EQ(records, params);
}

}  // namespace
