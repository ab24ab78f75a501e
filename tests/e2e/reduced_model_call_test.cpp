// A whole call with the reduced-model comparison ("MINUS.KVP" holding 1) on a series with two
// planted pulses (gout01 of tests/fixtures/detection/): the comparison re-estimates the model
// without its interventions, yet the host receives the full model and data set, exactly as
// from the same call without the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::write_file;

class ReducedModelCall : public qbx::testing::CallTest {
protected:
    HostCall call(bool minus) {
        for (const char* f : {"NOTREND.KVP", "NOPARCON.KVP", "NOVARCON.KVP", "NOSIM.KVP"})
            write_file(work.file(f), "");
        if (minus) write_file(work.file("MINUS.KVP"), "   1\n");
        HostCall h = qbx::testing::monthly_host(qbx::testing::fixture_series("detection", "gout01"));
        h.mode = 0;
        h.dataprop[2] = 1949;
        h.set_name(1, "GOUT");
        EXPECT_EQ(h.call(), 0) << h.message();
        return h;
    }
};

TEST_F(ReducedModelCall, HostReceivesTheFullModel) {
    const HostCall plain = call(false);
    std::filesystem::remove_all(work.path());
    std::filesystem::create_directory(work.path());
    const HostCall minus = call(true);

    const std::string text = read_file(work.file("MINUS.TXT"));
    EXPECT_NE(text.find("***ESTIMATION WITHOUT EMPIRICALLY IDENTIFIED INTERVENTION VARIABLES***"), std::string::npos);
    EXPECT_NE(text.find("NO INTERVENTIONS"), std::string::npos);
    EXPECT_NE(text.find(" INCREASE"), std::string::npos) << "the pulses explain part of the variance";
    EXPECT_TRUE(exists("GOUT.EEE"));

    ASSERT_GT(plain.modelp[3], 0) << "the planted pulses are returned as interventions";
    EXPECT_EQ(minus.dataprop[0], plain.dataprop[0]);
    EXPECT_EQ(minus.dataname, plain.dataname);
    EXPECT_EQ(minus.datatype, plain.datatype);
    EXPECT_EQ(minus.xinterv, plain.xinterv);
    EXPECT_EQ(minus.modelp[3], plain.modelp[3]);
    EXPECT_EQ(minus.modlines, plain.modlines);
    EXPECT_EQ(minus.residuals, plain.residuals);
    EXPECT_EQ(minus.histdata, plain.histdata);
    EXPECT_EQ(minus.forecasts, plain.forecasts);
}

}  // namespace
