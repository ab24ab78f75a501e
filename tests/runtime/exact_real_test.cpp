// The text of a real in a file the engine reads back: the record's fixed field where it holds
// the value exactly, else an exact text that fits the field; each read back as the readers
// read it (free format, or the fixed descriptor itself) gives the value to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// A table's value: its fixed field where that shows three significant digits or more (and for
// 0), else the exponent form of the same width, which the fixed descriptor reads back. The
// texts are gfortran's (gfortran 12, "(F25.3)" / "(E25.7)" and "(F12.2)" / "(E12.4)" of each
// value: write(*,'(A,F25.3,A,E25.7,A)') '[', v, '][', v, ']').
TEST(TableRealText, FixedWhereItShowsTheValueElseExponentOfTheSameWidth) {
    struct Case {
        double v;
        const char *f25, *f12;
    };
    const Case cases[] = {
        {5.0123456789e-5, "            0.5012346E-04", "  0.5012E-04"},  // small units
        {-5.0123456789e-5, "           -0.5012346E-04", " -0.5012E-04"},
        {1e-7, "            0.1000000E-06", "  0.1000E-06"},
        {-0.00049, "           -0.4900000E-03", " -0.4900E-03"},  // F shows "-0.000"
        {0.0995, "                    0.100", "  0.9950E-01"},       // the edge: F12.2 shows "0.10"
        {0.123456, "                    0.123", "  0.1235E+00"},
        {123.456, "                  123.456", "      123.46"},       // ordinary values as F writes them
        {-2.5, "                   -2.500", "       -2.50"},
        {0.0, "                    0.000", "        0.00"},
        {1e12, "        1000000000000.000", "  0.1000E+13"},  // F12.2 overflows
        {1.2345678e21, "            0.1234568E+22", "  0.1235E+22"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const std::string f25 = table_real_text(c.v, 25, "(F25.3)");
        const std::string f12 = table_real_text(c.v, 12, "(1F12.2)");
        EXPECT_EQ(f25, c.f25);
        EXPECT_EQ(f12, c.f12);
        // Read back through the fixed descriptor: the value to the digits shown.
        double a = -1.0, b = -1.0;
        ASSERT_EQ(read_internal(f25, "(F25.3)", {a}), IO_OK);
        ASSERT_EQ(read_internal(f12, "(F12.2)", {b}), IO_OK);
        EXPECT_NEAR(a, c.v, std::max(5.0001e-4, 5e-7 * std::fabs(c.v)));
        EXPECT_NEAR(b, c.v, std::max(5.0001e-3, 5e-4 * std::fabs(c.v)));
    }
    // A field too narrow for the exponent form, a descriptor that is not one F edit of the
    // field's width and a value that is not finite keep the descriptor's text.
    EXPECT_EQ(table_real_text(5e-5, 8, "(F8.2)"), "    0.00");
    EXPECT_EQ(table_real_text(5e-5, 10, "(G10.2)"), "  0.50E-04");
    EXPECT_EQ(table_real_text(5e-5, 12, "(F10.2)"), "      0.00  ");
}

}  // namespace
}  // namespace qbx
