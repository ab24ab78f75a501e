// The model file: what the writer puts down is what the readers take back (structure exactly,
// values to four significant digits), the final model file is readable by a plain parser of
// the layout, and a damaged or foreign file is refused with the model left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/trace.h"
#include "model/model_file.h"
#include "records/datset.h"
#include "records/model.h"
#include "records/runctl.h"
#include "records/units.h"
#include "run/records.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::file_lines;
using testing::write_file;

constexpr int32_t IU = 70;

class ModelFileTest : public testing::EngineTest {
protected:
    void put_all(const std::string& name) {
        ASSERT_EQ(io_open(IU, name), 0);
        PUTMOD(IU, "", 2, 0);
        io_close(IU);
    }
    void get_all(const std::string& name) {
        ASSERT_EQ(io_open(IU, name), 0);
        GETMOD(1, IU);
        io_close(IU);
    }
    static void set_slot(int32_t k, std::vector<int32_t> dlag, int32_t nf1, int32_t nf2,
                         std::vector<int32_t> npf, std::vector<int32_t> lags,
                         std::vector<double> pars, double pwr, double offset, int32_t lead) {
        ImmodelRecord& im = IMMODEL;
        im.IM_ND(k) = static_cast<int32_t>(dlag.size());
        for (size_t i = 0; i < dlag.size(); ++i) im.IM_DLAG(i + 1, k) = dlag[i];
        im.IM_NF(1, k) = nf1;
        im.IM_NF(2, k) = nf2;
        for (size_t i = 0; i < npf.size(); ++i) im.IM_NPF(i + 1, k) = npf[i];
        for (size_t i = 0; i < lags.size(); ++i) {
            im.IM_LAG(i + 1, k) = lags[i];
            im.IM_PAR(i + 1, k) = pars[i];
            im.IM_SE(i + 1, k) = 0.5;
        }
        im.IM_PWR(k, 1) = pwr;
        im.IM_PWR(k, 2) = offset;
        im.IM_LEAD(k) = lead;
    }
};

void expect_4_digits(double got, double want) {
    EXPECT_NEAR(got, want, std::fabs(want) * 5e-4 + 1e-12) << want;
}

// A three-series model: the output with two differencing factors, an AR and an MA factor;
// an input with a lead and a delayed numerator; an input with 30 coefficients (two records
// of lags and two of values) and the single-precision power 0.1 that reads back as 1.
TEST_F(ModelFileTest, AllSeriesRoundTripKeepsStructureAndFourDigits) {
    DatsetRecord& d = DATSET;
    d.NSERIE = 3;
    d.IYEAR0 = 1949;
    d.IPER0 = 1;
    d.IPERD = 12;
    d.SERNAM(1) = "PRICE";
    d.SERNAM(2) = "ADVERTISING & <PROMO>";
    d.SERNAM(3) = "SALES";
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 123.456;
    IMMODEL.CONSE = 2.0;
    set_slot(3, {1, 12}, 1, 1, {2, 1}, {1, 2, 12}, {0.51234, -0.25, 0.6}, 0.0, 1.5, 0);
    set_slot(1, {1}, 1, 1, {1, 2}, {1, 2, 3}, {0.3, 4.5678, -0.00012345}, 0.1001, 0.0, 2);
    std::vector<int32_t> lags30;
    std::vector<double> pars30;
    for (int i = 0; i < 30; ++i) {
        lags30.push_back(i);
        pars30.push_back((i + 1) * 0.0311 * (i % 2 ? -1 : 1));
    }
    set_slot(2, {}, 0, 1, {30}, lags30, pars30, static_cast<double>(0.1f), 0.0, 0);

    put_all("MODEL.MOD");
    const std::vector<std::string> lines = file_lines(file("MODEL.MOD"));
    ASSERT_EQ(lines.size(), 24u);  // 3 + output 6 + (name + 6) + (name + 7)
    EXPECT_EQ(lines[0], "SALES" + std::string(17, ' ') + "1949    1   12    3");
    EXPECT_EQ(lines[2], "  0.1235D+03");
    EXPECT_EQ(lines[4], "     1     2     1     0");
    EXPECT_EQ(lines[9], "PRICE" + std::string(17, ' '));
    EXPECT_EQ(lines[16], "ADVERTISING & <PROMO> ");

    IMMODEL.reset();
    IMMODEL.CONSE = 2.0;  // an earlier estimate's, which the read must not keep
    for (int k = 1; k <= 3; ++k) d.SERNAM(k) = "";
    get_all("MODEL.MOD");
    ASSERT_EQ(IER, 0);
    const ImmodelRecord& im = IMMODEL;
    EXPECT_EQ(im.ICONST, 1);
    expect_4_digits(im.CONVAL, 123.456);
    EXPECT_EQ(im.CONSE, 0.0);  // standard errors are not stored
    EXPECT_EQ(d.SERNAM(1).trim(), "PRICE");
    EXPECT_EQ(d.SERNAM(2).trim(), "ADVERTISING & <PROMO>");
    EXPECT_EQ(d.SERNAM(3).trim(), "SALES");
    EXPECT_EQ(im.IM_ND(3), 2);
    EXPECT_EQ(im.IM_DLAG(2, 3), 12);
    EXPECT_EQ(im.IM_NF(1, 3), 1);
    EXPECT_EQ(im.IM_NF(2, 3), 1);
    EXPECT_EQ(im.IM_NPF(1, 3), 2);
    EXPECT_EQ(im.IM_LAG(3, 3), 12);
    expect_4_digits(im.IM_PAR(1, 3), 0.51234);
    expect_4_digits(im.IM_PWR(3, 1), 0.0);
    expect_4_digits(im.IM_PWR(3, 2), 1.5);
    EXPECT_EQ(im.IM_LEAD(1), 2);
    EXPECT_EQ(im.IM_ND(1), 1);
    EXPECT_EQ(im.IM_NPF(2, 1), 2);
    expect_4_digits(im.IM_PAR(2, 1), 4.5678);
    expect_4_digits(im.IM_PAR(3, 1), -0.00012345);
    expect_4_digits(im.IM_PWR(1, 1), 0.1001);  // not the 0.1 of "no transformation"
    EXPECT_EQ(im.IM_PWR(2, 1), 1.0);
    EXPECT_EQ(im.IM_NPF(1, 2), 30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(im.IM_LAG(i + 1, 2), i);
        expect_4_digits(im.IM_PAR(i + 1, 2), pars30[i]);
        EXPECT_EQ(im.IM_SE(i + 1, 2), 0.0);
    }
}

// The final model of a constant-only run, as the host receives it, parsed with nothing but
// the layout: header, constant flag, constant, power pair, three counts.
TEST_F(ModelFileTest, FinalConstantOnlyModelReadsBackWithAPlainParser) {
    DATSET.NSERIE = 1;
    DATSET.IYEAR0 = 1949;
    DATSET.IPER0 = 1;
    DATSET.IPERD = 12;
    DATSET.SERNAM(1) = "AIRLINE";
    IMMODEL.ICONST = 1;
    IMMODEL.CONVAL = 280.298611;
    IMMODEL.IM_PWR(1, 1) = 1.0;
    PASS2MO(6);
    ASSERT_EQ(IER, 0);
    const std::vector<std::string> lines = file_lines(file("PASS2MOD.123"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 22), "AIRLINE               ");
    EXPECT_EQ(std::stoi(lines[0].substr(37, 4)), 1);
    auto real = [](std::string f) {
        for (char& c : f)
            if (c == 'D') c = 'E';
        return std::stod(f);
    };
    EXPECT_EQ(std::stoi(lines[1].substr(0, 6)), 1);
    ASSERT_EQ(lines[2].size(), 12u);
    EXPECT_NEAR(real(lines[2]), 280.3, 1e-9);
    ASSERT_EQ(lines[3].size(), 24u);
    EXPECT_EQ(real(lines[3].substr(0, 12)), 1.0);
    EXPECT_EQ(real(lines[3].substr(12, 12)), 0.0);
    EXPECT_EQ(lines[4], "     0     0     0");
}

// No final model file for an intermittent-demand model, a run with the built-in defaults or
// the baseline modelling of an input series.
TEST_F(ModelFileTest, FinalModelFileIsNotWrittenForSpecialRuns) {
    for (int c = 0; c < 3; ++c) {
        reset_all_records();
        DATSET.NSERIE = 1;
        DATSET.SERNAM(1) = c == 0 ? "INTERVAL" : "SALES";
        RUNCTL.IDEFRUN = c == 1;
        RUNCTL.DOITAFLAG = c == 2;
        PASS2MO(8);
        EXPECT_EQ(IER, 0);
        EXPECT_FALSE(io_exists("PASS2MOD.123")) << c;
    }
}

// A single-series model: a coefficient of 0 starts at 0.01, a constant of 0 is dropped only
// with differencing, and an all-series file of one series reads through (its lead skipped).
TEST_F(ModelFileTest, SingleSeriesReadingRules) {
    DATSET.NSERIE = 1;
    struct Case {
        const char* nd_and_dlag;
        int32_t icon;
    } cases[] = {{"     0     1     0     5\n    12\n", 0}, {"     0     0     0     5\n", 1}};
    for (const Case& c : cases) {
        write_file(file("ONE.MOD"), std::string("SALES                 2000    1   12    1\n"
                                                "     1\n  0.0000D+00\n         1.0         0.0\n") +
                                        c.nd_and_dlag);
        IMMODEL.reset();
        IMMODEL.CONSE = 2.0;  // an earlier estimate's, which the read must not keep
        IER = 0;
        get_all("ONE.MOD");
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(IMMODEL.ICONST, c.icon);
        EXPECT_EQ(IMMODEL.CONSE, 0.0);
        EXPECT_EQ(IMMODEL.IM_LEAD(1), 0);
    }
    write_file(file("AR.MOD"), "X\n     0\n         1.0         0.0\n     1     0     0\n     2\n"
                               "     1     2\n  0.0000D+00         .25\n");
    IMMODEL.reset();
    get_all("AR.MOD");
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), static_cast<double>(0.01f));
    EXPECT_EQ(IMMODEL.IM_PAR(2, 1), 0.25);

    // The univariate input models read the same form into their own store.
    ASSERT_EQ(io_open(IU, "AR.MOD"), 0);
    GETAPW(IU, 4);
    io_close(IU);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(IPMODEL.IP_NF(1, 4), 1);
    EXPECT_EQ(IPMODEL.IP_LAG(2, 4), 2);
    EXPECT_EQ(IPMODEL.IP_PAR(2, 4), 0.25);
}

// A file that does not fit the data set, claims more than the model can hold or cannot be
// read is refused with 2190, and the model stays as it was.
TEST_F(ModelFileTest, MalformedFilesAreRefusedAndLeaveTheModel) {
    const std::string head = "SALES                 2000    1   12    2 \n     1\n  0.1000D+01\n";
    const std::string output = "         1.0         0.0\n     1     0     0     0\n     1\n     1\n  0.5000D+00\n";
    const std::string input = "PRICE\n         1.0         0.0\n     0     0     1     0\n     1\n     0\n         2.0\n";
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"three series in the header", "SALES                 2000    1   12    3 \n     0\n" + output + input},
        {"five factors", head + "         1.0         0.0\n     3     0     2     0\n     1     1     1     1     1\n" + input},
        {"60 coefficients", head + "         1.0         0.0\n     1     0     1     0\n    30    30\n" + input},
        {"four differencing factors", head + "         1.0         0.0\n     0     4     0     0\n     1     1     1     1\n" + input},
        {"a negative lag", head + "         1.0         0.0\n     1     0     0     0\n     1\n    -1\n  0.5000D+00\n" + input},
        {"lags that do not ascend in a factor", head + "         1.0         0.0\n     1     0     0     0\n     2\n     2     1\n  0.5000D+00  0.2000D+00\n" + input},
        {"a constant flag of 2", "SALES                 2000    1   12    2 \n     2\n  0.1000D+01\n" + output + input},
        {"a letter in a number", head + "         1.0         0.0\n     1     0     0     0\n     1\n     1\n  0.5Q00D+00\n" + input},
        {"an early end", head + output + "PRICE\n         1.0         0.0\n     0     0     1     0\n     1\n"},
        // A lag 0 belongs to an input's numerator only: in the output's own factors it would
        // scale the series instead of lagging it.
        {"a lag 0 of the output", head + "         1.0         0.0\n     1     0     0     0\n     1\n     0\n  0.5000D+00\n" + input},
        {"a lag 0 of the output's MA factor", head + "         1.0         0.0\n     0     0     1     0\n     1\n     0\n  0.5000D+00\n" + input},
        {"a blank lag record", head + "         1.0         0.0\n     1     0     0     0\n     1\n\n  0.5000D+00\n" + input},
        {"a blank constant record", "SALES                 2000    1   12    2 \n     1\n   \n" + output + input},
        // Lags whose polynomial no expansion holds (the expansion ends with error 6 on them).
        {"a lag of 30000", head + "         1.0         0.0\n     1     0     0     0\n     1\n 30000\n  0.5000D+00\n" + input},
        {"a differencing lag of 10000", head + "         1.0         0.0\n     0     1     0     0\n 10000\n" + input},
        {"an empty file", ""},
    };
    // The valid file these are damaged from reads.
    DATSET.NSERIE = 2;
    write_file(file("GOOD.MOD"), head + output + input);
    get_all("GOOD.MOD");
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.IM_PAR(1, 1), 2.0);
    EXPECT_EQ(IMMODEL.ICONST, 1);
    // A constant that rounds to nothing is no constant, whatever the flag says.
    std::string tiny = head + output + input;
    tiny.replace(tiny.find("0.1000D+01"), 10, "0.4000D-05");
    write_file(file("GOOD.MOD"), tiny);
    get_all("GOOD.MOD");
    ASSERT_EQ(IER, 0);
    EXPECT_EQ(IMMODEL.ICONST, 0);
    for (const Case& c : cases) {
        IMMODEL.reset();
        IMMODEL.CONVAL = 7.0;
        DATSET.SERNAM(2) = "KEEP";
        IER = 0;
        write_file(file("BAD.MOD"), c.text);
        get_all("BAD.MOD");
        EXPECT_EQ(IER, ERR_MODEL_FILE) << c.what;
        EXPECT_EQ(IMMODEL.CONVAL, 7.0) << c.what;
        EXPECT_EQ(IMMODEL.IM_NF(1, 2), 0) << c.what;
        EXPECT_EQ(DATSET.SERNAM(2).trim(), "KEEP") << c.what;
    }
    IER = 0;
    IPMODEL.reset();
    write_file(file("BAD.MOD"), "X\n     0\n         1.0         0.0\n     5     0     0\n");
    ASSERT_EQ(io_open(IU, "BAD.MOD"), 0);
    GETAPW(IU, 1);
    io_close(IU);
    EXPECT_EQ(IER, ERR_MODEL_FILE);
    EXPECT_EQ(IPMODEL.IP_NF(1, 1), 0);
}

// The readers' thresholds (a power of 0.1 is none, a constant of at most 1e-5 in the all-series
// form is none, a coefficient of at most 1e-10 starts at 0.01, a constant of at most 1e-10 with
// differencing is none) judge a value as the writer puts it down, with four significant
// digits: a model read, written and read again is the same model, and writes the same text.
TEST_F(ModelFileTest, ThresholdsJudgeValuesAsTheWriterWritesThem) {
    const std::string two = "SALES                 2000    1   12    2 \n";
    const std::string price = "PRICE\n  0.1000D+01  0.0000D+00\n     0     0     0     0\n";
    const struct {
        const char* what;
        int32_t nserie;
        std::string text;
        double power;
        int32_t iconst;
        double par;
    } cases[] = {
        {"a power of 0.10002", 2, two + "     0\n0.100020D+00  0.0000D+00\n     0     0     0     0\n" + price, 1.0, 0, 0},
        {"a constant of 1.00002e-5", 2, two + "     1\n0.100002D-04\n  0.1000D+01  0.0000D+00\n     0     0     0     0\n" + price,
         1.0, 0, 0},
        {"a coefficient of 1.00001e-10", 1, "X\n     0\n  0.1000D+01  0.0000D+00\n     1     0     0\n     1\n     1\n0.100001D-09\n",
         1.0, 0, static_cast<double>(0.01f)},
        {"a constant of 1.00002e-10 with differencing", 1, "X\n     1\n0.100002D-09\n  0.1000D+01  0.0000D+00\n     0     1     0\n     1\n",
         1.0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DATSET.NSERIE = c.nserie;
        write_file(file("IN.MOD"), c.text);
        std::string written[2];
        for (int pass = 0; pass < 2; ++pass) {
            IMMODEL.reset();
            IER = 0;
            get_all(pass == 0 ? "IN.MOD" : "OUT.MOD");
            ASSERT_EQ(IER, 0);
            EXPECT_EQ(IMMODEL.IM_PWR(c.nserie, 1), c.power);
            EXPECT_EQ(IMMODEL.ICONST, c.iconst);
            EXPECT_NEAR(IMMODEL.IM_PAR(1, c.nserie), c.par, 1e-9);  // 0.01 is written 0.1000D-01
            ASSERT_EQ(io_open(IU, "OUT.MOD"), 0);
            PUTMOD(IU, "X", c.nserie == 1 ? 1 : 2, 1);
            io_close(IU);
            written[pass] = testing::read_file(file("OUT.MOD"));
        }
        EXPECT_EQ(written[0], written[1]);
    }
}

// A power transform outside -2 to 2 is refused with 2190 and its reason in the run log: a
// start model with power -99 would raise the data to the -99th power and forecast the
// constant 1. The ends of the range and the powers between are read, the square (2) among
// them, which the settings take and the writer writes as 0.2000D+01.
TEST_F(ModelFileTest, PowersOutsideTheTransformsAreRefused) {
    ASSERT_EQ(io_open(17, "QUORBEX.TXT"), 0);
    UNITS.LOGU = 17;
    DATSET.NSERIE = 1;
    const struct {
        const char* power;
        bool read;
    } cases[] = {
        {" -0.9900D+02", false}, {" -0.2001D+01", false}, {"  0.2001D+01", false}, {"  0.1000D+03", false},
        {" -0.2000D+01", true},  {" -0.1000D+01", true},  {" -0.5000D+00", true},  {"  0.0000D+00", true},
        {"  0.1000D+01", true},  {"  0.1500D+01", true},  {"  0.2000D+01", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.power);
        write_file(file("STARTMOD.123"), std::string("SALES                 2000    1   12    1 \n     1\n  0.1000D+03\n") +
                                             c.power + "  0.0000D+00\n     1     0     0\n     1\n     1\n  0.5000D+00\n");
        for (int reader = 0; reader < 2; ++reader) {
            IMMODEL.reset();
            IPMODEL.reset();
            IMMODEL.IM_PWR(1, 1) = IPMODEL.IP_PWR(1, 1) = 0.5;  // what a refusal leaves
            IER = 0;
            ASSERT_EQ(io_open(IU, "STARTMOD.123"), 0);
            if (reader == 0)
                GETMOD(1, IU);
            else
                GETAPW(IU, 1);
            io_close(IU);
            const double power = reader == 0 ? IMMODEL.IM_PWR(1, 1) : IPMODEL.IP_PWR(1, 1);
            const int32_t factors = reader == 0 ? IMMODEL.IM_NF(1, 1) : IPMODEL.IP_NF(1, 1);
            if (c.read) {
                EXPECT_EQ(IER, 0);
                EXPECT_EQ(power, std::stod(std::string(c.power).replace(8, 1, "E")));
                EXPECT_EQ(factors, 1);
            } else {
                EXPECT_EQ(IER, ERR_MODEL_FILE);
                EXPECT_EQ(power, 0.5);
                EXPECT_EQ(factors, 0);
            }
        }
    }
    io_close(17);
    const std::vector<std::string> log = file_lines(file("QUORBEX.TXT"));
    ASSERT_EQ(log.size(), 8u);  // two readers for each of the four powers refused
    EXPECT_EQ(log[0], " MODEL FILE STARTMOD.123 REFUSED: A POWER TRANSFORM OUTSIDE -2 TO 2");
}

}  // namespace
}  // namespace qbx
