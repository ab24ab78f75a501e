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

// The exponent forms beyond the plain Ew.s: an exponent of three digits keeps its letter, so
// that strtod (and R, pandas) read it, for one mantissa digit; a fixed text that fills its
// field (no blank before it) runs into the field before and takes the exponent form; a field
// of nine columns shows two digits, not one. The texts are gfortran 12's, e.g.
// write(*,'(A,E25.6E3,A)') '[', 1.2345678d-101, ']' ("(E12.3E3)" in twelve columns, "(E12.4)"
// for a full F12.2, "(E8.2)" after a blank in nine: gfortran drops a negative value's leading
// zero there). Each text reads back as the value to its digits, by strtod and through the
// fixed descriptor.
TEST(TableRealText, ExponentsOfThreeDigitsFullFieldsAndNarrowFields) {
    struct Case {
        double v;
        const char* fixed;
        std::size_t width;
        const char* text;
        double digits;  // significant digits shown
    };
    const Case cases[] = {
        {1.2345678e-101, "(F25.3)", 25, "            0.123457E-100", 6},
        {-9.87654321e150, "(F25.3)", 25, "           -0.987654E+151", 6},
        {1.2345678e-101, "(F12.2)", 12, "  0.123E-100", 3},
        {-1.2345678e-101, "(F12.2)", 12, " -0.123E-100", 3},
        {4.9e-324, "(F20.6)", 20, "       0.494066E-323", 6},
        {123456789.12, "(F12.2)", 12, "  0.1235E+09", 4},  // F12.2 fills: "123456789.12"
        {-12345678.5, "(F12.2)", 12, " -0.1235E+08", 4},    // "-12345678.50"
        {12345678.5, "(F12.2)", 12, " 12345678.50", 10},   // a blank before it: fixed
        {1e20, "(F25.3)", 25, "            0.1000000E+21", 7},
        {4.04e-5, "(F9.3)", 9, " 0.40E-04", 2},
        {-4.04e-5, "(F9.3)", 9, " -.40E-04", 2},
        {4.04e16, "(F9.3)", 9, " 0.40E+17", 2},
        {1.2345e-101, "(F9.3)", 9, " 0.1E-100", 1},
        {404.2, "(F9.3)", 9, "  404.200", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        const std::string text = table_real_text(c.v, c.width, c.fixed);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text[0], ' ');
        const double tol = 0.5 * std::pow(10.0, 1.0 - c.digits) * std::fabs(c.v) * (1.0 + 1e-9);
        char* end = nullptr;
        const double x = std::strtod(text.c_str(), &end);
        EXPECT_EQ(*end, '\0') << text;
        EXPECT_NEAR(x, c.v, tol) << text;
        double y = 0.0;
        ASSERT_EQ(read_internal(text, c.fixed, {y}), IO_OK);
        EXPECT_NEAR(y, c.v, tol) << text;
    }
}

// A column's entries share its largest magnitude as the reference of the three-digit test: a
// table in ordinary units prints its small entries in fixed form as before (what the per-value
// rule would put in exponent form), a table in small units every entry in exponent form; an
// entry too wide for the fixed field, or one its fixed text would show as 0, takes the exponent
// form whatever the reference.
TEST(TableRealText, TheReferenceMagnitudeDecidesForTheColumn) {
    struct Case {
        double v, reference;
        const char *f12, *f25;
    };
    const Case cases[] = {
        {0.05, 600.0, "        0.05", "                    0.050"},  // a residual beside 600
        {-0.004, 600.0, " -0.4000E-02", "                   -0.004"},  // "-0.00" would read 0
        {0.003996, 15.76, "  0.3996E-02", "                    0.004"},  // a forecast beside a peak
        {2.9e-9, 600.0, "        0.00", "                    0.000"},  // the residual of an exact fit
        {600.0, 600.0, "      600.00", "                  600.000"},
        {0.0, 6e-5, "        0.00", "                    0.000"},
        {5.01234e-5, 6e-5, "  0.5012E-04", "            0.5012340E-04"},  // every value near 5e-5
        {0.44, 0.83, "  0.4400E+00", "                    0.440"},       // a rate: F12.2 shows "0.83"
        {1e15, 600.0, "  0.1000E+16", "     1000000000000000.000"},    // too wide for F12.2
        {123456789.12, 600.0, "  0.1235E+09", "            123456789.120"},  // fills F12.2
        {-1234.5, 1e22, " -0.1234E+04", "           -0.1234500E+04"},  // the largest entry too wide
        {0.05, 0.0, "  0.5000E-01", "            0.5000000E-01"},  // no reference: the value's own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(table_real_text(c.v, 12, "(F12.2)", c.reference), c.f12);
        EXPECT_EQ(table_real_text(c.v, 25, "(F25.3)", c.reference), c.f25);
    }
}

}  // namespace
}  // namespace qbx
