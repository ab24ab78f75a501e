// Semantics of the fixed arrays, character fields and intrinsics every routine relies on.
#include <gtest/gtest.h>

#include <limits>

#include "runtime/csv_text.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/fortran.h"
#include "runtime/utf8.h"

namespace qbx {
namespace {

FArray<int32_t, 151, 0> g_from_zero;
FArray2<double, 4, 3> g_mat;

TEST(FArrayTest, IndexesFromLowerBoundAndColumnMajor) {
    g_from_zero(0) = 7;
    g_from_zero(150) = 9;
    EXPECT_EQ(g_from_zero.data()[0], 7);
    EXPECT_EQ(g_from_zero.data()[150], 9);
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 4; ++i) g_mat(i, j) = 10.0 * j + i;
    // A column is contiguous and is a 1-based vector.
    FVec<double> c2 = g_mat.col(2);
    EXPECT_EQ(c2.size(), 4);
    EXPECT_EQ(c2(1), 21.0);
    EXPECT_EQ(c2(4), 24.0);
    EXPECT_EQ(g_mat.data()[4], 21.0);
}

TEST(FArrayTest, ViewsTakeLeadingDimensionAndOffset) {
    for (long j = 1; j <= 3; ++j)
        for (long i = 1; i <= 4; ++i) g_mat(i, j) = 10.0 * j + i;
    // A 2 x 2 work matrix carved out of the storage from element (2, 2), leading dimension 4.
    FMat<double> m(&g_mat(2, 2), 4, 2, 2);
    EXPECT_EQ(m(1, 1), 22.0);
    EXPECT_EQ(m(2, 1), 23.0);
    EXPECT_EQ(m(1, 2), 32.0);
    // The same storage seen as a sequence from a later element.
    FVec<double> tail = g_mat.flat().from(6);
    EXPECT_EQ(tail(1), 22.0);
    EXPECT_EQ(tail.size(), 7);
    // A leading dimension smaller than the storage's: element (i, j) at (i-1) + (j-1)*ld.
    FMat<double> packed(g_mat.data(), 3, 4);
    EXPECT_EQ(packed(1, 2), g_mat.data()[3]);
}

#if QBX_BOUNDS_CHECK
FArray<double, 5> g_vec;

TEST(FArrayDeathTest, BoundsViolationAbortsWithNameAndIndex) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    register_array_name(g_vec.data(), sizeof g_vec, "TESTVEC");
    EXPECT_DEATH(g_vec(6) = 1.0, "TESTVEC\\(6\\) outside 1\\.\\.5");
    EXPECT_DEATH(g_vec(0) = 1.0, "TESTVEC\\(0\\)");
    EXPECT_DEATH(g_mat(5, 1) = 1.0, "outside 1\\.\\.4");
    EXPECT_DEATH(g_mat(1, 4) = 1.0, "outside 1\\.\\.3");
    FVec<double> v = g_vec.from(3);
    EXPECT_DEATH(v(4) = 1.0, "TESTVEC\\(4\\) outside 1\\.\\.3");
}
#endif

TEST(FCharTest, BlankPaddedAssignmentAndComparison) {
    FChar<6> a;
    a = "PRN";
    EXPECT_EQ(a.str(), "PRN   ");
    EXPECT_TRUE(a == "PRN");
    EXPECT_TRUE(a == "PRN      ");
    EXPECT_FALSE(a == "PRNX");
    EXPECT_FALSE(a == "PR");
    a = "ABCDEFGH";  // cut to the field's length
    EXPECT_EQ(a.str(), "ABCDEF");
    FChar<3> b;
    b = a;
    EXPECT_EQ(b.str(), "ABC");
    EXPECT_TRUE(fchar<4>("AB") == fchar<8>("AB"));
    EXPECT_EQ(fchar_compare("AB", "AB  "), 0);
    EXPECT_LT(fchar_compare("AB", "AB!"), 0);  // '!' sorts after the padding blank
    EXPECT_GT(fchar_compare("AB", "AB\x1f"), 0);
}

TEST(FCharTest, SubstringsByColumn) {
    FChar<12> f;
    f = "DETAILS.HTM";
    EXPECT_EQ(f.sub(1, 7), "DETAILS");
    EXPECT_EQ(f(9), 'H');
    f.sub(9, 12) = "X";  // a shorter text is blank-padded within the columns
    EXPECT_EQ(f.str(), "DETAILS.X   ");
    f.sub(1, 3) = "ABCDEF";  // a longer one is cut
    EXPECT_EQ(f.str(), "ABCAILS.X   ");
    EXPECT_EQ(f.trim(), "ABCAILS.X");
    FChar<12> g;
    g = "0123456789AB";
    g.sub(1, 4) = f.sub(5, 8);  // one window assigned from another copies the text
    EXPECT_EQ(g.str(), "ILS.456789AB");
    EXPECT_EQ(f.len_trim(), 9u);
}

// A cut at n bytes moves back to the start of a UTF-8 character it would split; bytes that
// are not UTF-8 there are cut as plain bytes.
TEST(FCharTest, Utf8CutKeepsWholeCharacters) {
    struct Case {
        const char* what;
        std::string_view text;
        std::size_t n;
        std::size_t kept;
    } cases[] = {
        {"ASCII", "ABCDEFGHIJ", 8, 8},
        {"shorter than the cut", "ABC", 8, 3},
        {"two-byte character split", "ABCDEFG\xC3\xA9Z", 8, 7},
        {"two-byte character ending at the cut", "ABCDEF\xC3\xA9Z", 8, 8},
        {"three-byte character, one byte in", "ABCDEFG\xE2\x82\xAC", 8, 7},
        {"three-byte character, two bytes in", "ABCDEF\xE2\x82\xAC", 8, 6},
        {"four-byte character, three bytes in", "ABCDE\xF0\x9F\x98\x80", 8, 5},
        {"four-byte character ending at the cut", "ABCD\xF0\x9F\x98\x80Z", 8, 8},
        {"Latin-1 byte", "ABCDEFG\xE9Z", 8, 8},
        {"stray continuation bytes", "ABCDEF\x82\x82\x82Z", 8, 8},
        {"continuation bytes without their lead", "A\x82\x82\x82\x82\x82\x82\x82\x82", 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8_cut_length(c.text, c.n), c.kept);
        EXPECT_EQ(utf8_head(c.text, c.n), c.text.substr(0, c.kept));
    }
    // Written into a field, the head is blank-padded to the field's width.
    FChar<8> f;
    f = utf8_head("ABCDEFG\xC3\xA9Z", 8);
    EXPECT_EQ(f.str(), "ABCDEFG ");
}

// Text in a double-quoted field of a comma-separated record: quotes doubled, and a cut to the
// field's width never splits a doubled quote or a character.
TEST(FCharTest, CsvQuotedTextDoublesQuotesAndCutsWhole) {
    struct Case {
        std::string_view text;
        std::size_t width;
        std::string_view field;
    } cases[] = {
        {"SALES", 14, "SALES"},
        {"12\" PIPE", 14, "12\"\" PIPE"},
        {"\"Q\"", 14, "\"\"Q\"\""},
        {"ABCDEF\"GH", 7, "ABCDEF"},   // the doubled quote would end past the width
        {"ABCDE\"GH", 7, "ABCDE\"\""},  // it ends at the width
        {"ABCDEF\xC3\xA9", 7, "ABCDEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(csv_quoted_text(c.text, c.width), c.field);
    }
}

TEST(FortranTest, Intrinsics) {
    EXPECT_EQ(NINT(2.5), 3);
    EXPECT_EQ(NINT(-2.5), -3);
    EXPECT_EQ(NINT(0.49999999999999994), 0);
    EXPECT_EQ(NINT(-0.5), -1);
    EXPECT_EQ(INT(2.9), 2);
    EXPECT_EQ(INT(-2.9), -2);
    EXPECT_EQ(INT(1e300), 2147483647);
    EXPECT_EQ(INT(-1e300), -2147483647 - 1);
    EXPECT_EQ(INT(std::nan("")), 0);
    EXPECT_EQ(MOD(-7, 3), -1);
    EXPECT_EQ(MOD(7, -3), 1);
    EXPECT_DOUBLE_EQ(MOD(-7.5, 2.0), -1.5);
    EXPECT_EQ(SIGN(3, -1), -3);
    EXPECT_EQ(SIGN(-3, 0), 3);
    EXPECT_EQ(SIGN(2.0, -0.0), -2.0);
}

// Truncation toward zero across the whole range and at both of its ends: fractions just
// inside an end truncate to the integer inside, the ends themselves and anything beyond (or
// infinite) are held there, and a negative fraction gives 0.
TEST(FortranTest, TruncationAtTheRangeEnds) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x;
        int32_t expected;
    } cases[] = {
        {2147483646.9999998, 2147483646}, {2147483646.5, 2147483646}, {2147483647.0, 2147483647},
        {2147483647.5, 2147483647},       {inf, 2147483647},          {-2147483647.9999998, -2147483647},
        {-2147483647.5, -2147483647},     {-2147483648.0, -2147483647 - 1}, {-2147483648.5, -2147483647 - 1},
        {-inf, -2147483647 - 1},          {-0.999, 0},                {-0.0, 0},
        {0x1p-1074, 0},                   {4503599627370495.5, 2147483647}, {-1.5, -1},
        {123456.999999, 123456},
    };
    for (const auto& c : cases) EXPECT_EQ(INT(c.x), c.expected) << "x = " << c.x;
}

TEST(FortranTest, SinglePrecisionConstantsAndWrap) {
    EXPECT_EQ(single(0.1f), 0.10000000149011612);
    EXPECT_EQ(single(0.01f), 0.009999999776482582);
    EXPECT_EQ(single(0.85f), 0.8500000238418579);
    EXPECT_EQ(single(0.3333333f), 0.3333333134651184);
    // A widened constant times a count truncates differently from the double product.
    EXPECT_EQ(INT(single(0.12f) * 25), 2);
    EXPECT_EQ(INT(0.12 * 25), 3);
    EXPECT_EQ(wrap_add(2147483000, 700), -2147483596);
    EXPECT_EQ(wrap_sub(-2147483000, 1000), 2147483296);
}

}  // namespace
}  // namespace qbx
