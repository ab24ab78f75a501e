// The set-up before modelling seen from the host: whole calls of QUORBEX whose data the set-up
// refuses, cuts or takes in, and the data file "FAST.DAT" it leaves, read back by a reader of
// its own here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/build_flavour.h"
#include "foundation/dates.h"
#include "foundation/messages.h"
#include "quorbex.h"
#include "records/datset.h"
#include "records/runstate.h"
#include "run/entry.h"
#include "runtime/clock.h"
#include "runtime/format.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::HostCall;
using qbx::testing::monthly_host;
using qbx::testing::read_file;
using qbx::testing::TempDir;
using qbx::testing::write_file;

// "FAST.DAT" as the layout gives it: a header of five whole numbers, one type digit per
// series, one name per series, then every value on a record of its own, series after series.
struct DataFile {
    long nob = 0, nserie = 0, iperd = 0, iyear0 = 0, iper0 = 0;
    std::string types;
    std::vector<std::string> names;
    std::vector<double> values;
};

DataFile read_data_file(const std::string& path) {
    DataFile d;
    std::istringstream in(read_file(path));
    std::string line;
    std::getline(in, line);
    std::istringstream(line) >> d.nob >> d.nserie >> d.iperd >> d.iyear0 >> d.iper0;
    std::getline(in, d.types);
    for (long k = 0; k < d.nserie && std::getline(in, line); ++k) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        d.names.push_back(line);
    }
    for (double v; in >> v;) d.values.push_back(v);
    return d;
}

// The first 60 characters of the message row of a code, as the host receives it.
std::string message_of(int32_t code) { return qbx::testing::message_row(code).substr(0, 60); }

// Two series of 24 observations: an input "PRICE" of type 0 and the output "SALES".
void with_input(HostCall& h) {
    h.dataprop[0] = 2;
    h.set_name(1, "PRICE");
    h.set_name(2, "SALES");
    for (int t = 1; t <= 24; ++t) {
        h.histdata[t - 1] = 50.0 + (t % 5);
        h.histdata[23 + t] = 100.0 + t;
    }
}

class SetupCall : public qbx::testing::CallTest {};

// Each stop of the data checks: the result code, its message row in MODLINES, the error
// report's files under the name the stop gives them ("Z" while the data set has no output
// series yet), and "MONDAY.030" as the last checkpoint before the error exit's.
TEST_F(SetupCall, DataChecksStopTheCall) {
    struct Case {
        const char* name;
        std::function<void(HostCall&, const TempDir&)> prepare;
        int32_t result;
        const char* tag;  // the name of the error report's files
    } cases[] = {
        {"input of type 1 without future values",
         [](HostCall& h, const TempDir&) {
             with_input(h);
             h.datatype[0] = 1;
             h.dataprop[7] = 0;
         },
         2367, "REUSE-VIOL"},
        {"identification only with more series than the threshold",
         [](HostCall& h, const TempDir&) {
             with_input(h);
             h.dataprop[4] = 2;
             h.objectives[0] = 97;
         },
         2362, "Z"},
        {"retained values but neither future values nor forecasts",
         [](HostCall& h, const TempDir&) {
             h.dataprop[6] = 3;
             h.dataprop[7] = 0;
         },
         2192, "Z"},
        {"the host's data file unreadable",
         [](HostCall& h, const TempDir& d) {
             h.dataprop[4] = 0;
             write_file(d.file("FAST.DAT"), "not a data file\n");
         },
         2157, "Z"},
        {"retained value -999.999",
         [](HostCall& h, const TempDir&) {
             h.dataprop[6] = 1;
             h.retdata[0] = -999.999;
         },
         2102, "SALES"},
        // Two names the import makes one only as an input of type 0 keeps 14 characters (two
        // names that are one whatever the types are refused before the call's first file step).
        {"retained value -999.999 and an import the arrays refuse",
         [](HostCall& h, const TempDir&) {
             with_input(h);
             h.set_name(1, "SALES_REGION_N1");
             h.set_name(2, "SALES_REGION_N");
             h.dataprop[6] = 1;
             h.retdata[1] = -999.999;
         },
         2102, "Z"},
        {"retained-values step without a rolling review",
         [](HostCall&, const TempDir& d) { write_file(d.file("RETAINED.KVP"), ""); }, 2350, "SALES"},
        {"pairs file on the first origin of a rolling review",
         [](HostCall&, const TempDir& d) {
             write_file(d.file("ROLLING.KVP"), "3\n");
             write_file(d.file("MAKEPAIR.KVP"), "");
         },
         9800, "SALES"},
        {"automatic code 201 with an input",
         [](HostCall& h, const TempDir&) {
             with_input(h);
             h.objectives[0] = 201;
         },
         2195, "SALES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("CURRENT.INP"), "RUN\n");
        HostCall h;
        c.prepare(h, dir);
        EXPECT_EQ(h.call(), c.result);
        EXPECT_EQ(h.message(), message_of(c.result));
        EXPECT_TRUE(fs::exists(dir.file(std::string(c.tag) + ".ERR")));
        for (const char* f : {"MONDAY.030", "MONDAY.070", "MONDAY.090"}) EXPECT_TRUE(fs::exists(dir.file(f))) << f;
        EXPECT_FALSE(fs::exists(dir.file("MONDAY.035")));
    }
}

// Values the host's arguments cannot carry: the code of the check, and a message that names
// the argument, the value and the limit in place of the row's text (a text about another
// cause, or a file the host never wrote); the run log holds the same detail. A NaN or an
// infinity in the data arrays, a calendar in DATAPROP out of range and a daily name's year
// outside the daily calendars are refused before any file is written: no run log, no report.
TEST_F(SetupCall, RefusedValuesNameTheirArgument) {
    struct Case {
        const char* name;
        std::function<void(HostCall&, const TempDir&)> prepare;
        int32_t result;
        const char* message;  // the host's 60 characters after the code
        const char* tag;      // the name of the error report's files; nullptr: no file is written
    } cases[] = {
        {"NaN in the history", [](HostCall& h, const TempDir&) { h.histdata[4] = std::nan(""); }, 2424,
         "HISTDATA(5) SERIES 1 ROW 5 IS NAN", nullptr},
        {"infinity in the second series",
         [](HostCall& h, const TempDir&) {
             with_input(h);
             h.histdata[30] = -HUGE_VAL;
         },
         2424, "HISTDATA(31) SERIES 2 ROW 7 IS INFINITE", nullptr},
        {"infinity in the retained values",
         [](HostCall& h, const TempDir&) {
             h.dataprop[6] = 2;
             h.retdata[1] = HUGE_VAL;
         },
         2424, "RETDATA(2) IS INFINITE", nullptr},
        {"periodicity 0", [](HostCall& h, const TempDir&) { h.dataprop[1] = 0; }, 1007,
         "DATAPROP(2) PERIODICITY 0 NOT IN 1..200", nullptr},
        // A daily output dated by its name outside the daily calendars' years.
        {"daily output dated in 2035",
         [](HostCall& h, const TempDir&) {
             h.dataprop[1] = 7;
             h.set_name(1, "__010135");
         },
         2355, "DAILY DATA MUST START IN 2001-2030", nullptr},
        {"daily output dated in 2000",
         [](HostCall& h, const TempDir&) {
             h.dataprop[1] = 7;
             h.set_name(1, "__010100");
         },
         2355, "DAILY DATA MUST START IN 2001-2030", nullptr},
        {"periodicity -5", [](HostCall& h, const TempDir&) { h.dataprop[1] = -5; }, 1007,
         "DATAPROP(2) PERIODICITY -5 NOT IN 1..200", nullptr},
        {"periodicity 201", [](HostCall& h, const TempDir&) { h.dataprop[1] = 201; }, 1007,
         "DATAPROP(2) PERIODICITY 201 NOT IN 1..200", nullptr},
        {"first period after the periodicity", [](HostCall& h, const TempDir&) { h.dataprop[3] = 13; }, 1009,
         "DATAPROP(4) FIRST PERIOD 13 NOT IN 0..12", nullptr},
        {"first period below 0", [](HostCall& h, const TempDir&) { h.dataprop[3] = -1; }, 1009,
         "DATAPROP(4) FIRST PERIOD -1 NOT IN 0..12", nullptr},
        {"first year 0", [](HostCall& h, const TempDir&) { h.dataprop[2] = 0; }, 1008,
         "DATAPROP(3) FIRST YEAR 0 BELOW 1", nullptr},
        // The model lines write the year in four columns.
        {"first year 32767", [](HostCall& h, const TempDir&) { h.dataprop[2] = 32767; }, 1008,
         "DATAPROP(3) FIRST YEAR 32767 ABOVE 9999", nullptr},
        // Dropping the output's leading zeros moves the start on by two years.
        {"first year 9999 and 24 leading zeros",
         [](HostCall& h, const TempDir&) {
             h.dataprop[2] = 9999;
             h.dataprop[4] = 48;
             for (int t = 0; t < 48; ++t) h.histdata[static_cast<size_t>(t)] = t < 24 ? 0.0 : 100.0 + t % 12 + t;
         },
         1008, "FIRST YEAR 10001 ABOVE 9999 AFTER 24 LEADING ZEROS", "SALES"},
        {"the host's data file with first year 10000",
         [](HostCall& h, const TempDir& d) {
             h.dataprop[4] = 0;
             write_file(d.file("FAST.DAT"), "3 1 12 10000 1\n0\nSALES\n1\n2\n3\n");
         },
         1008, "FAST.DAT HEADER FIRST YEAR 10000 ABOVE 9999", nullptr},
        {"monthly output dated in 2000", [](HostCall& h, const TempDir&) { h.set_name(1, "__010100"); }, 1008,
         "DATANAME __010100 NAME YEAR NOT IN 01..50", "__010100"},
        {"the host's data file with periodicity 0",
         [](HostCall& h, const TempDir& d) {
             h.dataprop[4] = 0;
             write_file(d.file("FAST.DAT"), "3 1 0 2020 1\n0\nSALES\n1\n2\n3\n");
         },
         1007, "FAST.DAT HEADER PERIODICITY 0 NOT IN 1..200", nullptr},
        {"no observations and no data file in mode 2", [](HostCall& h, const TempDir&) { h.dataprop[4] = 0; },
         1005, "DATAPROP(5) IS 0 AND THERE IS NO FAST.DAT TO READ", "Z"},
        {"model lines that cannot be read",
         [](HostCall& h, const TempDir&) {
             h.objectives[0] = 99;
             h.modelp[1] = 1;
             std::memcpy(h.modlines.data(), "SALES", 5);
         },
         2190, "MODLINES: MODEL LINES PASSED IN ARE MALFORMED", "SALES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        HostCall h;
        c.prepare(h, dir);
        EXPECT_EQ(h.call(), c.result);
        const std::string code = std::to_string(c.result);
        std::string expected = " " + code + " " + c.message;
        expected.resize(60, ' ');
        EXPECT_EQ(h.message(), expected);
        if (c.tag == nullptr) {
            // Refused before any file step: only the host's data file is there.
            for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_EQ(e.path().filename(), "FAST.DAT");
            continue;
        }
        EXPECT_NE(read_file(dir.file("QUORBEX.TXT")).find(" ERROR " + code + ": " + c.message), std::string::npos);
        EXPECT_TRUE(fs::exists(dir.file(std::string(c.tag) + ".ERR")));
    }
}

// A daily output dated by its name: a year the engine can date passes and dates the series;
// a name whose date columns are not numbers is an undated series.
TEST_F(SetupCall, DailyOutputDatedByItsName) {
    struct Case {
        const char* name;
        int32_t dateyear;  // -1: undated
    } cases[] = {{"__061515", 2015}, {"__0615AB", -1}, {"___61515", -1}, {"__023015", -1}};  // 30 February
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        HostCall h;
        h.dataprop[1] = 7;
        h.set_name(1, c.name);
        EXPECT_EQ(h.call(), 0);
        EXPECT_EQ(qbx::DATEYEAR, c.dateyear);
        if (c.dateyear < 0) {
            EXPECT_EQ(qbx::IDAY0, -1);
            continue;
        }
        // The day before the first observation, 15 June 2015.
        int32_t m = 0, d = 0, y = 0;
        qbx::DAYTODAT(qbx::IDAY0, m, d, y);
        EXPECT_EQ(std::vector<int32_t>({m, d, y}), std::vector<int32_t>({6, 14, 2015}));
    }
}

// Leading zeros leave the data set and move its start; the count as imported is kept.
TEST_F(SetupCall, LeadingZerosMoveTheStart) {
    std::vector<double> y = qbx::testing::read_airline();
    std::fill(y.begin(), y.begin() + 5, 0.0);
    write_file(work.file("SNOOP.KVP"), "");  // work files are kept
    HostCall h = monthly_host(y);
    EXPECT_EQ(h.call(), 0);
    const DataFile d = read_data_file(work.file("FAST.DAT"));
    EXPECT_EQ(std::vector<long>({d.nob, d.nserie, d.iperd, d.iyear0, d.iper0}),
              std::vector<long>({139, 1, 12, 1949, 6}));
    EXPECT_EQ(d.values, std::vector<double>(y.begin() + 5, y.end()));
    // The host gets the data set as modelled.
    EXPECT_EQ(std::vector<int16_t>({h.dataprop[2], h.dataprop[3], h.modelp[4]}), std::vector<int16_t>({1949, 6, 139}));
    EXPECT_EQ(h.dataprop[4], h.modelp[0] + h.modelp[4]);
    // The output is the last series returned (interventions the detection added come first).
    const auto out = h.histdata.begin() + (h.dataprop[0] - 1) * h.dataprop[4];
    EXPECT_EQ(std::vector<double>(out, out + 139), d.values);
    EXPECT_EQ(qbx::NDROPD, 5);
    EXPECT_EQ(qbx::DATSET.NOBIMP, 144);
    EXPECT_EQ(std::vector<int32_t>({qbx::PROP0(1), qbx::PROP0(2), qbx::PROP0(3)}),
              std::vector<int32_t>({12, 1949, 6}));
}

// Calls that model little or nothing say why. Two observations or fewer once the leading zeros
// are dropped (a series of zeros with one value among them) cannot be modelled: the call fails
// with 2425 and its outputs hold their presets. Three observations are forecast three periods
// ahead by the short-series rule, which the run log notes; no forecasts asked for make the call
// identification only, which the message and the run log say while the result stays 0.
TEST_F(SetupCall, LittleOrNothingModelledSaysWhy) {
    struct Case {
        const char* name;
        int16_t mode;
        std::vector<double> y;  // monthly from January 1949
        int16_t forecasts;      // DATAPROP(8)
        int32_t result;
        const char* message;    // the host's 60 characters, "" for model lines
        const char* log;        // a line the run log holds
        int16_t periods;        // MODELP(1)
    };
    std::vector<double> two = qbx::testing::read_airline();
    std::fill(two.begin(), two.begin() + 142, 0.0);
    std::vector<double> one_value(24, 0.0);
    one_value[23] = 7.0;
    const std::string too_few = " 2425 OBSERVATIONS LEFT: 2 AFTER 142 LEADING ZEROS, 3 NEEDED";
    const Case cases[] = {
        {"two observations after the leading zeros", 1, two, 12, 2425, too_few.c_str(),
         " ERROR 2425: OBSERVATIONS LEFT: 2 AFTER 142 LEADING ZEROS, 3 NEEDED", 0},
        {"the same in mode 2", 2, two, 12, 2425, too_few.c_str(), " ERROR 2425: ", 0},
        {"zeros with one value", 1, one_value, 12, 2425, " 2425 OBSERVATIONS LEFT: 1 AFTER 23 LEADING ZEROS, 3 NEEDED",
         " ERROR 2425: ", 0},
        {"three observations", 1, {5.0, 7.0, 9.0}, 12, 0, "",
         " 2427 SHORT SERIES: AS MANY FORECASTS AS OBSERVATIONS: 3 FORECASTS, 12 ASKED", 3},
        {"no forecasts asked for", 1, qbx::testing::read_airline(), 0, 0,
         " 2426 IDENTIFICATION ONLY: NO FORECASTS WERE ASKED FOR", " 2426 IDENTIFICATION ONLY: NO FORECASTS WERE ASKED FOR",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        HostCall h = monthly_host(c.y);
        h.mode = c.mode;
        h.dataprop[7] = c.forecasts;
        EXPECT_EQ(h.call(), c.result);
        if (*c.message) {
            std::string expected = c.message;
            expected.resize(60, ' ');
            EXPECT_EQ(h.message(), expected);
            EXPECT_EQ(h.modelp[1], 0);
        } else {
            EXPECT_GT(h.modelp[1], 0);  // model lines
        }
        EXPECT_NE(read_file(dir.file("QUORBEX.TXT")).find(c.log), std::string::npos);
        EXPECT_EQ(h.modelp[0], c.periods);
        EXPECT_EQ(h.forecasts[0] == -999.999, c.periods == 0);
    }
}

// "MAKEX11.KVP" ends the call through the common exit, with result 0 and the report's line.
TEST_F(SetupCall, SeasonalAdjustmentDeckEndsWithResult0) {
    write_file(work.file("CURRENT.INP"), "RUN\n");
    write_file(work.file("DETAILS.HTM"), "the report of the call before\n");
    write_file(work.file("MAKEX11.KVP"), "");
    HostCall h = monthly_host();
    EXPECT_EQ(h.call(), 0);
    EXPECT_EQ(read_file(work.file("DETAILS.HTM")), " TERMINATED X11 OPTION NORMALLY \n");
    for (const char* f : {"MONDAY.030", "MONDAY.080"}) EXPECT_TRUE(fs::exists(work.file(f))) << f;
    for (const char* f : {"MONDAY.035", "MONDAY.070"}) EXPECT_FALSE(fs::exists(work.file(f))) << f;
    // The earlier build leaves the input deck of the seasonal adjustment behind.
    const bool deck = qbx::kEarlierBuild;
    EXPECT_EQ(fs::exists(work.file("SALES.X11")), deck);
    EXPECT_EQ(fs::exists(work.file("XTSESTIM")), deck);
    if (deck) {  // the 144 values of the prepared data set, the first 112
        const std::vector<std::string> lines = qbx::testing::file_lines(work.file("SALES.X11"));
        ASSERT_EQ(lines.size(), 148u);
        EXPECT_EQ(lines[1].substr(0, 8), " 144  12");
        EXPECT_EQ(lines[3], "       0.1120000E+03");
    }
}

// More than 600 forecasts stop the call with 2238, of a single series (whose DATAPROP keeps
// what the host passed) as with an input.
TEST_F(SetupCall, MoreThan600ForecastsAreRefused) {
    HostCall h = monthly_host();
    h.dataprop[6] = 3;
    h.dataprop[7] = 601;
    EXPECT_EQ(h.call(), 2238);
    EXPECT_EQ(h.dataprop[7], 601);

    TempDir dir;
    qbx::testing_hooks::set_call_directory(dir.path());
    HostCall two;
    with_input(two);
    two.dataprop[7] = 601;
    EXPECT_EQ(two.call(), 2238);
}

// The most retained values the engine takes do not stop the call.
TEST_F(SetupCall, FiftyTwoRetainedValuesPass) {
    HostCall h = monthly_host();
    h.dataprop[6] = 52;
    h.dataprop[7] = 52;
    for (int i = 0; i < 52; ++i) h.retdata[i] = 400.0 + i;
    EXPECT_EQ(h.call(), 0);
}

// How many observations a series needs to be modelled: six left after the leading zeros are
// modelled, five or fewer are forecast as a constant, and so are a constant output (its input
// leaves) and a single observation.
TEST_F(SetupCall, SeriesThatNeedNoModel) {
    struct Case {
        const char* name;
        int left;            // observations after the leading zeros (of 24)
        bool constant;       // a constant output
        bool nodrop;         // leading zeros kept
        bool constant_forecasts;
    } cases[] = {
        {"six observations", 6, false, false, false},
        {"five observations", 5, false, false, true},
        {"three observations", 3, false, false, true},
        {"a constant output with an input", 24, true, false, true},
        {"a single observation", 1, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("SNOOP.KVP"), "");
        if (c.nodrop) write_file(dir.file("NODROP.KVP"), "");
        HostCall h;
        if (c.constant) with_input(h);
        const int out = c.constant ? 24 : 0;
        for (int t = 1; t <= 24; ++t) h.histdata[out + t - 1] = c.constant ? 7.5 : (t > 24 - c.left ? 100.0 + t : 0.0);
        if (c.nodrop) {
            h.dataprop[4] = 1;
            h.histdata[0] = 42.0;
        }
        EXPECT_EQ(h.call(), 0);
        EXPECT_EQ(qbx::ENTRY.constant_output, c.constant_forecasts ? 1 : 0);
        const DataFile d = read_data_file(dir.file("FAST.DAT"));
        EXPECT_EQ(d.nserie, 1);
        EXPECT_EQ(d.nob, c.nodrop ? 1 : c.left);
    }
}

// Identification only needs more observations than series; with "JUSTARMA.KVP" the inputs
// leave, so they do not count.
TEST_F(SetupCall, IdentificationOnlyCountsTheModelledSeries) {
    for (bool justarma : {false, true}) {
        SCOPED_TRACE(justarma);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        if (justarma) write_file(dir.file("JUSTARMA.KVP"), "");
        HostCall h;
        with_input(h);
        h.dataprop[4] = 2;
        h.objectives[0] = 97;
        // Past the check, the two observations are too few to model.
        EXPECT_EQ(h.call(), justarma ? 2425 : 2362);
    }
}

// "GRANGER.KVP" makes the input the output: the retained values change places with their
// series in "DATARET.123" and in the import's copy "DATARET.RET". (The modelling run works on
// "DATARET.123" and deletes it; its copy "DATARET.601", made before the final run, shows what
// the set-up wrote.)
TEST_F(SetupCall, ExchangedSeriesKeepTheirRetainedValues) {
    write_file(work.file("SNOOP.KVP"), "");
    write_file(work.file("GRANGER.KVP"), "");
    HostCall h;
    with_input(h);
    h.dataprop[6] = 2;
    h.retdata[0] = 51.0;
    h.retdata[1] = 52.0;
    h.retdata[2] = 121.0;
    h.retdata[3] = 122.0;
    h.call();
    const DataFile d = read_data_file(work.file("FAST.DAT"));
    EXPECT_EQ(d.names, std::vector<std::string>({"SALES", "PRICE"}));
    for (const char* f : {"DATARET.601", "DATARET.RET"}) {
        SCOPED_TRACE(f);
        std::vector<double> v;
        std::istringstream in(read_file(work.file(f)));
        for (double x; in >> x;) v.push_back(x);
        EXPECT_EQ(v, std::vector<double>({121.0, 122.0, 51.0, 52.0}));
    }
}

// "USEDATE.KVP" dates an undated daily output by a prefix to its name. A prefix that would
// make a name the data file cannot keep as it is, is not used, and the run log says so.
TEST_F(SetupCall, UsedatePrefixOnlyWhenTheNameStaysUsable) {
    struct Case {
        const char* prefix;
        const char* name;
    } cases[] = {{"__061515", "__061515SALES"}, {"../../xx", "SALES"}, {"__06 515", "SALES"}, {"ab#cdefg", "SALES"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("SNOOP.KVP"), "");
        write_file(dir.file("USEDATE.KVP"), std::string(c.prefix) + "\n");
        HostCall h;
        h.dataprop[1] = 7;
        h.call();
        const DataFile d = read_data_file(dir.file("FAST.DAT"));
        // The six day-position dummies of every daily call come before the output.
        EXPECT_EQ(d.names, std::vector<std::string>({"FIXED_EFF_N10107", "FIXED_EFF_N10207", "FIXED_EFF_N10307",
                                                     "FIXED_EFF_N10407", "FIXED_EFF_N10507", "FIXED_EFF_N10607",
                                                     c.name}));
        EXPECT_EQ(qbx::DATSET.CURNAM.trim(), c.name);
        const bool refused = std::string(c.name) == "SALES";
        EXPECT_EQ(read_file(dir.file("QUORBEX.TXT")).find("USEDATE.KVP IGNORED") != std::string::npos, refused);
    }
}

// Inputs that leave the data set before modelling: one that does not vary, and every input
// under "JUSTARMA.KVP"; an input that varies stays.
TEST_F(SetupCall, InputsThatLeaveTheDataSet) {
    struct Case {
        const char* name;
        bool constant;
        bool justarma;
        long series;
    } cases[] = {{"varying input", false, false, 2}, {"constant input", true, false, 1}, {"JUSTARMA.KVP", false, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("SNOOP.KVP"), "");
        if (c.justarma) write_file(dir.file("JUSTARMA.KVP"), "");
        HostCall h;
        with_input(h);
        if (c.constant) std::fill(h.histdata.begin(), h.histdata.begin() + 24, 3.25);
        EXPECT_EQ(h.call(), 0);
        const DataFile d = read_data_file(dir.file("FAST.DAT"));
        EXPECT_EQ(d.nserie, c.series);
        EXPECT_EQ(d.names.back(), "SALES");
        EXPECT_EQ(d.values.size(), static_cast<std::size_t>(24 * c.series));
    }
}

// The host's names, types, calendar and values arrive in "FAST.DAT"; names are cleaned on the
// way: a reserved output name "CON" becomes "CONN", blanks and dots become "_".
TEST_F(SetupCall, ImportRoundTrip) {
    struct Case {
        const char* host;
        const char* file;
    } cases[] = {{"CON", "CONN"}, {"A B.C", "A_B_C"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("SNOOP.KVP"), "");
        HostCall h = monthly_host();
        h.set_name(1, c.host);
        EXPECT_EQ(h.call(), 0);
        const DataFile d = read_data_file(dir.file("FAST.DAT"));
        EXPECT_EQ(std::vector<long>({d.nob, d.nserie, d.iperd, d.iyear0, d.iper0}),
                  std::vector<long>({144, 1, 12, 1949, 1}));
        EXPECT_EQ(d.types, "0");
        EXPECT_EQ(d.names, std::vector<std::string>({c.file}));
        EXPECT_EQ(d.values, qbx::testing::read_airline());
        // The host gets the cleaned name back, ended by a NUL, as the last series' name
        // (interventions the detection added come first).
        EXPECT_EQ(std::string(h.dataname.data() + (h.dataprop[0] - 1) * QBX_NAME_LEN, std::strlen(c.file) + 1),
                  std::string(c.file) + '\0');
    }
}

// The same series from the host's arrays and from the host's "FAST.DAT" (no observations in
// the arrays) gives the same data set and the same counts back to the host.
TEST_F(SetupCall, BothInputRoadsAgree) {
    struct Road {
        HostCall host;
        std::string data_file;
    } roads[2];
    for (int r = 0; r < 2; ++r) {
        TempDir dir;
        qbx::testing_hooks::set_call_directory(dir.path());
        write_file(dir.file("SNOOP.KVP"), "");
        HostCall& h = roads[r].host;
        h = monthly_host();
        h.set_name(1, "PASSENGERS");
        if (r == 1) {
            write_file(dir.file("FAST.DAT"), roads[0].data_file);
            h.dataprop[4] = 0;
            std::fill(h.histdata.begin(), h.histdata.end(), 0.0);
        }
        EXPECT_EQ(h.call(), 0) << r;
        roads[r].data_file = read_file(dir.file("FAST.DAT"));
    }
    EXPECT_EQ(roads[1].data_file, roads[0].data_file);
    EXPECT_EQ(roads[1].host.dataprop[0], roads[0].host.dataprop[0]);
    EXPECT_EQ(roads[1].host.dataprop[4], roads[0].host.dataprop[4]);
    EXPECT_EQ(roads[1].host.histdata, roads[0].host.histdata);
}

}  // namespace
