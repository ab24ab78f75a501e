// The error-message table: exact texts by code, the printer's lookup rule, the row layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/messages.h"
#include "runtime/format.h"

namespace qbx {
namespace {

class MsgTable : public ::testing::Test {
protected:
    void SetUp() override { MAKEBJ1C(); }
};

struct CodeText {
    int32_t code;
    const char* text;  // columns 7-81 of the assembled row, trailing blanks dropped
};

// Expected texts as a reader sees them once both pieces are joined at column 41.
const CodeText kTexts[] = {
    {0, "QUORBEX FINISHED CLEAN AND GREEN !"},
    {1, "RETURN INDICATES A STOP IN  BJUID REPORT THIS ERROR TO KVP"},
    {5, "RETURN INDICATES A STOP IN  BETAIN REPORT ERROR TO KVP"},
    {6, "EXCEEDING MAXNP IN EXPM1 REPORT ERROR TO KVP"},
    {16, "# OF OBSERVATIONS + NUMBER OF FORECASTS EXCEEDS MAXNOB"},
    {21, "USER TERMINATED PROCESS"},
    {50, "COULD NOT OPEN FITTED.TXT"},
    {66, "TOTAL NUMBER OF PARAMETERS (MAXTNP) EXCEEDED REPORT THIS ERROR TO KVP"},
    {1005, "THE FILE FAST.DAT INDICATES 0 OBSERVATIONS."},
    {1008, " FIRST YEAR IS LESS THAN 2001"},
    {1054, "NON-NUL REF FOR FUTURE VALUES FOR CAUSE SERIES IS EXPCTED (A)ADVIS KVP"},
    {1070, "THE FILE  FAST.DAT  IS MALFORMED. ISERCB:DEL FILE & REBOOT SYS ADVISE KVP"},
    {1075, "A DYN SERIES MUST BE A TYPE 1"},
    {2002, "ERR READ ENGINE.KVP"},
    {2015, "ERR READ ENGINE.KVP   MAXIMUM LEAD FOR SERIES NAMED MOVE+ ADVISE KVP"},
    {2041, "ERR READ ENGINE.KVP  INCLUDE STEP VARIABLES ADVISE KVP"},
    {2051, "ERR READ ENGINE.KVP   spacer ADVISE KVP"},
    {2065, "ERR READ ENGINE.KVP  CONVERT PULSE TO SEAS PULSE (SAVE LAST OBS)ADVISE KVP"},
    {2068, "ERR READ ENGINE.KVP  SEED VALUE TO START ( 0 FOR CLOCK ) ADVISE KVP"},
    {2102, "EXITING DUE TO RETAINED VALUE =    -999.999"},
    {2112, "ERR READ ENGINE.KVP STORE  MODEL FORM (YES/NO) ADVISE KVP"},
    {2121, "ERR READ ENGINE.KVP        PRINT EXCEPTION REPORT"},
    {2190, "STARTMOD.123 MALFORMED           ."},
    {2229, "ERROR IN FILE I/O IN TELVOR"},
    {2238, "MAXIMUM NUMBER OF FORECASTS HAS BEEN EXCEEDED (600)"},
    {2300, "ERROR OPENING A FILE IN SESAME"},
    {2301, "PROBLEMS WITH NST IN ENGINE.KVP"},
    {2364, "                                  PERIOD DEPENDENCY PERHAPS INTERMITTENT"},
    {2367, "YOU MUST INCLUDE FUTURE VALUES FOR TYPE 1 AND TYPE 2 SERIES"},
    {2368, "SIMULATION NOT AVAILABLE FOR THIS DATA CREATE NOSIM.KVP AND RERUN"},
    {9800, "NOT AN ERROR CODE . JUST A RETURN"},
    {2401, "WORKING DIRECTORY IN PATH CANNOT BE ENTERED"},
    {2402, "INTERNAL FAILURE OF THE ENGINE. CALL ABANDONED"},
    {2406, "A REQUIRED ARGUMENT OF QUORBEX IS MISSING (NULL)"},
    {2407, "THE FIRST YEAR EXCEEDS THE MAXIMUM OF 999999999"},
    {2408, "SEED.KVP DOES NOT HOLD A WHOLE-NUMBER SEED"},
    {2409, "FUTURE/RETAINED VALUE NOT A NUMBER OR NO LOG (P INPUT)"},
    {2412, "SERIES X FORECASTS TOO MANY FOR THE FORECAST WORK AREA"},
    {2355, "DAILY DATA MUST START IN 2001-2030"},
    {2420, "SERIES OUT OF SCALE (OUTPUT 1E-6, INPUT 1E-40 .. 1E40)"},
    {2414, "MODEL WEIGHTS OVERFLOW: EXPLOSIVE OR NON-INVERTIBLE"},
    {81, "FORECASTS CANNOT BE TRANSFORMED BACK TO DATA SCALE"},
    {2470, "OUTPUT VALUE <= 0 UNDER THE MODEL'S POWER TRANSFORM"},
    {2189, "RUN MODE OUT OF RANGE (0 TO 6)"},
};

TEST_F(MsgTable, TextsByCode) {
    for (const CodeText& c : kTexts) {
        SCOPED_TRACE(c.code);
        const auto text = msg_text(c.code);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(*text, c.text);
    }
}

// Every code the engine can end a call with, as the sources set it (IER assignments, the
// codes of the settings-file lines, the data-file and host-array checks, the exits of the
// entry point), with the notes a clean call can leave. A code added to the engine belongs here
// too: the tests below ask the message table and the README's result-code table for it.
const int32_t kCodesTheEngineSets[] = {
    // Stops of the modelling routines.
    1, 3, 5, 6, 9, 12, 15, 16, 21, 25, 28, 29, 32, 36, 37, 52, 53, 54, 55, 57, 62, 63, 64, 65, 66,
    67, 81,
    // The data file and the data set.
    1005, 1006, 1007, 1008, 1009, 1010, 1014, 1015, 1035, 1036, 1051, 1055, 1056, 1058, 1061,
    1070, 1073, 1074, 1075,
    // One per line of the settings file.
    2002, 2015, 2018, 2020, 2024, 2025, 2026, 2027, 2028, 2029, 2030, 2031, 2035, 2037, 2038,
    2039, 2041, 2042, 2043, 2044, 2047, 2050, 2051, 2052, 2053, 2054, 2055, 2056, 2057, 2058,
    2060, 2061, 2062, 2063, 2064, 2065, 2066, 2067, 2068, 2112, 2121, 2301,
    // Run errors.
    2102, 2103, 2105, 2147, 2148, 2151, 2157, 2159, 2162, 2163, 2164, 2177, 2180, 2181, 2182,
    2189, 2190, 2191, 2192, 2195, 2199, 2202, 2210, 2217, 2218, 2219, 2220, 2221, 2224, 2226,
    2232, 2238, 2239, 2245, 2300, 2350, 2355, 2362, 2367, 2441, 2442, 2443, 2447, 2448, 2449,
    2450, 2451, 2452, 2453, 2458, 2465, 2466,
    // The entry point's own.
    2401, 2402, 2403, 2404, 2405, 2406, 2407, 2408, 2409, 2410, 2411, 2412, 2414, 2415, 2416, 2420, 2421,
    2424, 2425, 2479,
    // Not errors: a simulation-only run, the notes of a call without forecasts and of a short
    // series.
    9800, 2426, 2427,
};

// Each code reaches the host as characters 1-60 of its row, so each needs a row whose text
// shows within them.
TEST_F(MsgTable, EveryCodeTheEngineSetsHasItsText) {
    for (int32_t code : kCodesTheEngineSets) {
        SCOPED_TRACE(code);
        FChar<81> row;
        ASSERT_TRUE(msg_lookup(code, row));
        EXPECT_FALSE(trim_right(row.sub(7, 60)).empty()) << "no text within the host's 60 characters";
    }
}

// The codes named by the first cells of the README's result-code table (the table headed
// "| Code | When |"): each cell lists codes and ranges "N-M" separated by commas; a row with an
// empty first cell heads a group. Returns the ranges, a single code as N-N.
std::vector<std::pair<int32_t, int32_t>> readme_code_ranges() {
    std::ifstream in(std::string(QBX_SOURCE_DIR) + "/README.md");
    std::vector<std::pair<int32_t, int32_t>> ranges;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (!inside) {
            inside = line.rfind("| Code | When |", 0) == 0;
            continue;
        }
        if (line.empty() || line[0] != '|') break;
        const std::size_t end = line.find('|', 1);
        const std::string cell = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        if (cell.find_first_not_of(" -") == std::string::npos) continue;  // the rule, or a group
        std::stringstream items(cell);
        std::string item;
        while (std::getline(items, item, ',')) {
            int32_t lo = 0, hi = 0;
            char dash = 0;
            std::stringstream one(item);
            one >> lo;
            EXPECT_FALSE(one.fail()) << "not a code in the first cell: " << line;
            hi = lo;
            if (one >> dash) {
                EXPECT_EQ(dash, '-') << line;
                one >> hi;
                EXPECT_LE(lo, hi) << line;
            }
            ranges.emplace_back(lo, hi);
        }
    }
    return ranges;
}

// A host reads what a code means, and what to do about it, in the README: every code the
// engine can return has a row there, and every code a row names (each single code and each
// range's ends) is one the message table knows, so a row cannot name a mistyped code.
TEST_F(MsgTable, EveryCodeHasAReadmeRow) {
    const auto ranges = readme_code_ranges();
    ASSERT_FALSE(ranges.empty()) << "no table headed \"| Code | When |\" in README.md";
    for (int32_t code : kCodesTheEngineSets) {
        const bool listed = std::any_of(ranges.begin(), ranges.end(),
                                        [code](const auto& r) { return r.first <= code && code <= r.second; });
        EXPECT_TRUE(listed) << code << " has no row in the README's result-code table";
    }
    for (const auto& [lo, hi] : ranges) {
        EXPECT_TRUE(msg_text(lo).has_value()) << lo << " is named in the README but has no message";
        if (hi != lo) {
            EXPECT_TRUE(msg_text(hi).has_value()) << hi << " is named in the README but has no message";
        }
    }
}

// The rows the project wrote itself (the codes 2400-2499, the rows it added for codes that had
// none, and the daily-range text it rewrote) reach the host whole: a host receives columns 1-60
// of a row, so no text of these may run past column 60. The rows of the original table keep
// their texts and are written whole to the run log.
TEST_F(MsgTable, OwnRowsFitTheHostsSixtyCharacters) {
    int32_t own = 0;
    for (int32_t i = 1; i <= MAXMSG; ++i) {
        const FChar<81>& row = MSGTAB(i);
        if (trim_right(row.sub(1, 5)).empty()) continue;
        int32_t code = 0;
        ASSERT_EQ(read_internal(row.sub(1, 5), "(I5)", {code}), IO_OK);
        const bool written_here = (code >= 2400 && code < 2500) || code == 81 || code == 2189 || code == 2355;
        if (!written_here) continue;
        ++own;
        SCOPED_TRACE(code);
        EXPECT_TRUE(trim_right(row.sub(61, 81)).empty()) << std::string_view(row.sub(1, 81));
    }
    EXPECT_GE(own, 30);
}

TEST_F(MsgTable, CodesWithoutRowFindNothing) {
    for (int32_t code : {2, 4, 51, 1001, 2369, 2413, 9801, 99999, -1}) {
        SCOPED_TRACE(code);
        FChar<81> row = fchar<81>("untouched");
        EXPECT_FALSE(msg_lookup(code, row));
        EXPECT_FALSE(msg_text(code).has_value());
    }
}

TEST_F(MsgTable, WholeRowsArePaddedWithBlanks) {
    FChar<81> row;
    ASSERT_TRUE(msg_lookup(21, row));
    EXPECT_EQ(row.string(), std::string("   21 USER TERMINATED PROCESS") + std::string(52, ' '));

    // Columns 7-40 of 2364 are blank, its text starts in column 41.
    ASSERT_TRUE(msg_lookup(2364, row));
    EXPECT_EQ(row.string(), std::string(" 2364") + std::string(35, ' ') +
                                "PERIOD DEPENDENCY PERHAPS INTERMITTENT" + std::string(3, ' '));

    // A word split between the pieces: "...REPORT ER" ends in column 40, "ROR" starts in 41.
    ASSERT_TRUE(msg_lookup(6, row));
    EXPECT_EQ(std::string_view(row.sub(32, 44)), "REPORT ERROR ");
    EXPECT_EQ(row(40), 'R');
    EXPECT_EQ(row(41), 'R');
}

// Every used row has its code right-justified in columns 1-5 and a blank in column 6; codes
// are unique; the listed rows come first and the remaining rows are blank.
TEST_F(MsgTable, RowLayout) {
    std::set<int32_t> codes;
    int32_t used = 0;
    for (int32_t i = 1; i <= MAXMSG; ++i) {
        SCOPED_TRACE(i);
        const FChar<81>& r = MSGTAB(i);
        if (r.len_trim() == 0) continue;
        ++used;
        EXPECT_EQ(used, i) << "a blank row among the listed rows";
        const std::string field(r.sub(1, 5));
        const std::size_t first = field.find_first_not_of(' ');
        ASSERT_NE(first, std::string::npos);
        for (std::size_t k = first; k < 5; ++k) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(field[k])));
        EXPECT_EQ(r(6), ' ');
        int32_t code = -1;
        ASSERT_EQ(read_internal(r.sub(1, 5), "(I5)", {code}), IO_OK);
        EXPECT_TRUE(codes.insert(code).second) << "code " << code << " twice";
    }
    EXPECT_EQ(used, 184);
    EXPECT_EQ(MSGTAB(1).trim(), "    0 QUORBEX FINISHED CLEAN AND GREEN !");
    EXPECT_EQ(MSGTAB(143).trim(), " 2367 YOU MUST INCLUDE FUTURE VALUES FOR TYPE 1 AND TYPE 2 SERIES");
}

// The host's 60 characters of a row: the detail set for the code takes the place of the row's
// text (cut at column 60), only for that code and until it is cleared.
TEST_F(MsgTable, DetailTakesThePlaceOfTheRowText) {
    FChar<81> row1007, row1008;
    ASSERT_TRUE(msg_lookup(1007, row1007));
    ASSERT_TRUE(msg_lookup(1008, row1008));
    const std::string own1008 = std::string(row1008.sub(1, 60));
    set_error_detail(1007, "DATAPROP(2) PERIODICITY 0 NOT IN 1..200");
    struct Case {
        const char* name;
        int32_t code;
        const FChar<81>& row;
        std::string expected;
    } cases[] = {
        {"the detail's code", 1007, row1007, " 1007 DATAPROP(2) PERIODICITY 0 NOT IN 1..200" + std::string(15, ' ')},
        {"another code", 1008, row1008, own1008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host_message(c.code, c.row), c.expected);
    }
    set_error_detail(1007, std::string(70, 'D'));
    EXPECT_EQ(host_message(1007, row1007), " 1007 " + std::string(54, 'D'));
    EXPECT_EQ(error_detail(1007), std::string(70, 'D'));  // whole for the run log
    clear_error_detail();
    EXPECT_EQ(host_message(1007, row1007), std::string(row1007.sub(1, 60)));
    EXPECT_TRUE(error_detail(1007).empty());
}

// The builder blanks every row first, so nothing survives from earlier contents.
TEST(MsgTableBuild, OverwritesEarlierContents) {
    for (auto& r : MSGTAB) r = std::string(81, 'X');
    MAKEBJ1C();
    EXPECT_EQ(MSGTAB(MAXMSG).len_trim(), 0u);
    EXPECT_EQ(MSGTAB(185).len_trim(), 0u);
    // Blanks after a full first piece, inside a short first piece, and after a second piece.
    EXPECT_EQ(MSGTAB(1).string(), "    0 QUORBEX FINISHED CLEAN AND GREEN !" + std::string(41, ' '));
    EXPECT_EQ(MSGTAB(5).string(), "    6 EXCEEDING MAXNP IN EXPM1 REPORT ER" "ROR TO KVP" + std::string(31, ' '));
    EXPECT_EQ(MSGTAB(10).string(), "   21 USER TERMINATED PROCESS" + std::string(52, ' '));
}

// The last row with the code wins; blank rows, which read as code 0, never hide the real
// row of code 0.
TEST_F(MsgTable, LookupRule) {
    ASSERT_EQ(MSGTAB(MAXMSG).len_trim(), 0u);
    EXPECT_EQ(msg_text(0).value_or("?"), "QUORBEX FINISHED CLEAN AND GREEN !");

    MSGTAB(150) = " 2300 A LATER ROW FOR THE SAME CODE";
    EXPECT_EQ(msg_text(2300).value_or("?"), "A LATER ROW FOR THE SAME CODE");

    MSGTAB(153) = "    0 ANOTHER CLEAN FINISH";
    EXPECT_EQ(msg_text(0).value_or("?"), "ANOTHER CLEAN FINISH");

    // A code field that does not read as a number is passed over.
    MSGTAB(154) = " 23X0 NOT A CODE";
    EXPECT_EQ(msg_text(2300).value_or("?"), "A LATER ROW FOR THE SAME CODE");
}

}  // namespace
}  // namespace qbx
