// Whole calls on a daily series dated by its name: the month-effect inputs the call generates
// come back to the host in DATANAME and HISTDATA, equal to the calendar's month indicators
// ("NOSTEPDN.KVP" keeps the insignificant ones in the model).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using qbx::testing::CallTest;
using qbx::testing::HostCall;

class DailyCalendarCall : public CallTest {
protected:
    // NOB daily values from the start in NAME, NF forecasts: level 100, a day-of-week pattern,
    // +5 in December and -2 in July, and a small irregular part.
    int16_t call(const char* name, int nob, int nf) {
        qbx::testing::write_file(work.file("NOSTEPDN.KVP"), "");  // every generated input stays
        h.set_name(1, name);
        h.dataprop[0] = 1;
        h.dataprop[1] = 7;
        h.dataprop[2] = 2012;
        h.dataprop[3] = 1;
        h.dataprop[4] = static_cast<int16_t>(nob);
        h.dataprop[7] = static_cast<int16_t>(nf);
        uint32_t s = 12345;
        for (int t = 1; t <= nob; ++t) {
            s = s * 1103515245u + 12345u;
            const double noise = static_cast<double>((s >> 8) % 2000) / 1000.0 - 1.0;
            const int month = month_of_row(t);
            h.histdata[static_cast<std::size_t>(t - 1)] =
                100.0 + (t % 7 == 0 ? 6.0 : 0.0) - (t % 7 == 3 ? 3.0 : 0.0) + (month == 12 ? 5.0 : 0.0) -
                (month == 7 ? 2.0 : 0.0) + noise;
        }
        return h.call();
    }
    // Calendar month of row t from 4 January 2012, as R gives it:
    //   d <- seq(as.Date("2012-01-04"), by = "day", length.out = 434)
    //   rle(as.integer(format(d, "%m")))  # tests/fixtures/calendar/month_runs.R
    static int month_of_row(int t) {
        static const int last_row[] = {28, 57, 88, 118, 149, 179, 210, 241, 271, 302, 332, 363, 394, 422, 434};
        for (int m = 0; m < 15; ++m)
            if (t <= last_row[m]) return m % 12 + 1;
        return 0;
    }
    std::string name(int k) const {
        std::string n(h.dataname.data() + (k - 1) * QBX_NAME_LEN, QBX_NAME_LEN);
        n = n.substr(0, n.find('\0'));
        return n.substr(0, n.find_last_not_of(' ') + 1);
    }
    HostCall h;
};

// 420 days from 4 January 2012 (the daily road's fixture): every month but the base
// (December, the month before the start month) has its input, equal to R's indicator.
TEST_F(DailyCalendarCall, MonthEffectsComeBackAsTheCalendarsIndicators) {
    ASSERT_EQ(call("__010412", 420, 14), 0) << h.message();
    const int series = h.dataprop[0];
    const int stride = h.dataprop[4];
    ASSERT_GE(series, 12);
    EXPECT_EQ(h.dataprop[5], 14);  // the inputs carry NF future values
    int found = 0;
    for (int k = 1; k < series; ++k) {
        const std::string n = name(k);
        if (n.rfind("MONTH_EFF", 0) != 0) continue;
        ++found;
        const int mm = std::stoi(n.substr(9, 2));
        EXPECT_EQ(h.datatype[static_cast<std::size_t>(k - 1)], 1) << n;
        for (int t = 1; t <= 420; ++t)
            ASSERT_EQ(h.histdata[static_cast<std::size_t>((k - 1) * stride + t - 1)], month_of_row(t) == mm ? 1.0 : 0.0)
                << n << " row " << t;
    }
    EXPECT_EQ(found, 11);
    EXPECT_EQ(name(1), "MONTH_EFF01");
    EXPECT_EQ(name(11), "MONTH_EFF11");
    EXPECT_EQ(name(series), "__010412");
}

}  // namespace
