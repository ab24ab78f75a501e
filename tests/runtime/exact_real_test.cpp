// The text of a real in a file the engine reads back: the record's fixed field where it holds
// the value exactly, else an exact text that fits the field; each read back as the readers
// read it (free format, or the fixed descriptor itself) gives the value to the last bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/exact_real.h"
#include "runtime/format.h"

namespace qbx {
namespace {

TEST(ExactRealText, EveryValueOfTheRangeReadsBackThroughItsField) {
    struct Field {
        std::size_t width;
        const char *fixed, *read;
    };
    // Values of an output whose largest magnitude lies within 1e-6 to 1e40, smaller values
    // beside them, the ends of the double range and values that fixed decimals round.
    const std::vector<double> values = {5.35212345e-05, 0.01 * 112.0, 2000.123456789012, 1.0 / 3.0, -6.1e13 - 0.25,
                                        1.33e14,   1e40,         -3.7e-20,          4.9e-324,  -1.7976931348623157e308,
                                        1e-6,      0.0,          -0.5,              1e15 + 1,  123456789.125};
    for (const Field& f : {Field{25, "(1F25.10)", "(F25.10)"}, Field{25, "(F25.10)", "(F30.10)"},
                           Field{25, "(F25.3)", "(F25.3)"}, Field{24, "(F20.6)", "(F24.6)"}}) {
        SCOPED_TRACE(f.fixed);
        for (double v : values) {
            const std::string text = exact_real_text(v, f.width, f.fixed);
            ASSERT_EQ(text.size(), f.width) << text;
            double list = -1.0, fixed = -1.0;
            ASSERT_EQ(read_list_internal(text, {list}), IO_OK) << text;
            ASSERT_EQ(read_internal(text, f.read, {fixed}), IO_OK) << text;
            EXPECT_EQ(list, v) << text;
            EXPECT_EQ(fixed, v) << text;
        }
    }
    // The fixed field stays where it holds the value; the other form has a decimal point and
    // an exponent.
    EXPECT_EQ(exact_real_text(123456789.125, 25, "(1F25.10)"), "     123456789.1250000000");
    EXPECT_EQ(exact_real_text(-0.5, 25, "(F25.3)"), "                   -0.500");
    EXPECT_EQ(exact_real_text(5.352e-05, 25, "(1F25.10)"), "             0.0000535200");
    EXPECT_EQ(exact_real_text(5.35212345e-05, 25, "(1F25.10)"), "           5.35212345E-05");
    EXPECT_EQ(exact_real_text(1e40, 25, "(1F25.10)"), "                  1.0E+40");
    EXPECT_EQ(exact_real_text(-1.7976931348623157e308, 24, "(F20.6)"), "-1.7976931348623157E+308");
}

}  // namespace
}  // namespace qbx
