// Formatted and free transfers. The expected texts and values of the reference tables were
// produced by gen/format_cases.f90 and are held here literally.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/format.h"
#include "runtime/record_block.h"
#include "test_support.h"

namespace qbx {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kThird = 1.0 / 3.0;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDenorm = std::numeric_limits<double>::denorm_min();

// A value of a table row: a scalar, or a run of elements held by the row itself.
struct V {
    enum Kind { Int, Real, Single, Text, IntRun, RealRun } kind;
    int32_t i = 0;
    double r = 0;
    std::string s;
    std::vector<int32_t> iv;
    std::vector<double> rv;

    OutItem item() const {
        switch (kind) {
        case Int: return OutItem(i);
        case Real: return OutItem(r);
        case Single: return OutItem(static_cast<float>(r));
        case Text: return OutItem(s);
        case IntRun: return OutItem::ints(iv.data(), static_cast<long>(iv.size()));
        case RealRun: break;
        }
        return OutItem::reals(rv.data(), static_cast<long>(rv.size()));
    }
};

V I(long long v) { return V{V::Int, static_cast<int32_t>(v), 0, {}, {}, {}}; }
V R(double v) { return V{V::Real, 0, v, {}, {}, {}}; }
V S(const char* s) { return V{V::Text, 0, 0, s, {}, {}}; }
// A single-precision item: x, or the value ulps representable steps away from it.
V F(float x, int ulps = 0) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (; ulps > 0; --ulps) x = std::nextafter(x, inf);
    for (; ulps < 0; ++ulps) x = std::nextafter(x, -inf);
    return V{V::Single, 0, x, {}, {}, {}};
}
// The doubles next below x, x, next above x, and the three negated.
V around(double x) {
    const double lo = std::nextafter(x, -kInf), hi = std::nextafter(x, kInf);
    return V{V::RealRun, 0, 0, {}, {}, {lo, x, hi, -lo, -x, -hi}};
}
// first, first + step, ... (n integers)
V ints(int32_t first, int32_t step, int n) {
    V v{V::IntRun, 0, 0, {}, {}, {}};
    for (int k = 0; k < n; ++k) v.iv.push_back(first + step * k);
    return v;
}
// base * 1, base * 2, ... base * n
V reals(double base, int n) {
    V v{V::RealRun, 0, 0, {}, {}, {}};
    for (int k = 1; k <= n; ++k) v.rv.push_back(base * k);
    return v;
}

// The transfer functions take their items as an initializer list; with_list spreads a vector
// into one and calls f with it.
template <class T, class F, std::size_t... K>
int spread(F& f, const T* v, std::index_sequence<K...>) {
    return f(std::initializer_list<T>{v[K]...});
}
template <class T, class F, std::size_t N = 0>
int with_list(const std::vector<T>& v, F f) {
    if constexpr (N > 8) {
        ADD_FAILURE() << "too many items for with_list";
        return -99;
    } else {
        if (v.size() == N) return spread(f, v.data(), std::make_index_sequence<N>{});
        return with_list<T, F, N + 1>(v, f);
    }
}

// Doubles compared bit for bit (so -0.0 differs from 0.0 and NaN equals NaN).
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

StringRecords records(std::vector<std::string> recs) {
    StringRecords s;
    s.recs = std::move(recs);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Output against the reference

struct OutCase {
    const char* fmt;
    std::vector<V> items;
    std::vector<std::string> recs;
};

const std::vector<OutCase>& output_cases() {
    static const std::vector<OutCase> cases = {
        {"(I2.2)", {I(5)}, {"05"}},
        {"(I2.2)", {I(123)}, {"**"}},
        {"(I2.2)", {I(-5)}, {"**"}},
        {"(I3.3)", {I(7)}, {"007"}},
        {"(I4.4)", {I(-12)}, {"****"}},
        {"(I5.5)", {I(123)}, {"00123"}},
        {"(I8.8)", {I(20240131)}, {"20240131"}},
        {"(I4.2)", {I(-5)}, {" -05"}},
        {"(I4.0)", {I(0)}, {"    "}},
        {"(I1)", {I(7)}, {"7"}},
        {"(I1)", {I(-1)}, {"*"}},
        {"(I1)", {I(10)}, {"*"}},
        {"(I2)", {I(-9)}, {"-9"}},
        {"(I3)", {I(0)}, {"  0"}},
        {"(I4)", {I(INT32_MIN)}, {"****"}},
        {"(I5)", {I(-1234)}, {"-1234"}},
        {"(I8)", {I(99999999)}, {"99999999"}},
        {"(I10)", {I(INT32_MAX)}, {"2147483647"}},
        {"(I12)", {I(INT32_MIN)}, {" -2147483648"}},
        {"(I14)", {I(INT32_MIN)}, {"   -2147483648"}},
        {"(6I4)", {ints(111, 111, 6)}, {" 111 222 333 444 555 666"}},
        {"(10I4)", {ints(1, 1, 12)}, {"   1   2   3   4   5   6   7   8   9  10", "  11  12"}},
        {"(5I10)", {ints(-100000, -100000, 5)}, {"   -100000   -200000   -300000   -400000   -500000"}},
        {"10I6", {ints(1, 1, 3)}, {"     1     2     3"}},
        {"(25I6)", {ints(1, 1, 150)}, {"     1     2     3     4     5     6     7     8     9    10    11    12    13    14    15    16    17    18    19    20    21    22    23    24    25", "    26    27    28    29    30    31    32    33    34    35    36    37    38    39    40    41    42    43    44    45    46    47    48    49    50", "    51    52    53    54    55    56    57    58    59    60    61    62    63    64    65    66    67    68    69    70    71    72    73    74    75", "    76    77    78    79    80    81    82    83    84    85    86    87    88    89    90    91    92    93    94    95    96    97    98    99   100", "   101   102   103   104   105   106   107   108   109   110   111   112   113   114   115   116   117   118   119   120   121   122   123   124   125", "   126   127   128   129   130   131   132   133   134   135   136   137   138   139   140   141   142   143   144   145   146   147   148   149   150"}},
        {"(I4,2I2.2)", {I(2024), I(1), I(31)}, {"20240131"}},
        {"(I4,2I2)", {I(2024), I(1), I(31)}, {"2024 131"}},
        {"(200I1)", {I(0), I(0), I(1), I(0)}, {"0010"}},
        {"(F5.2)", {R(0.125)}, {" 0.12"}},
        {"(F5.2)", {R(0.375)}, {" 0.38"}},
        {"(F5.2)", {R(-0.125)}, {"-0.12"}},
        {"(F5.2)", {R(1.005)}, {" 1.00"}},
        {"(F5.2)", {R(123.456)}, {"*****"}},
        {"(F3.0)", {R(2.5)}, {" 2."}},
        {"(F3.0)", {R(3.5)}, {" 4."}},
        {"(F3.0)", {R(-0.5)}, {"-0."}},
        {"(F2.0)", {R(0.5)}, {"0."}},
        {"(F2.0)", {R(-0.4)}, {"**"}},
        {"(F2.0)", {R(9.5)}, {"**"}},
        {"(F4.3)", {R(0.5)}, {".500"}},
        {"(F4.3)", {R(-0.5)}, {"****"}},
        {"(F5.3)", {R(-0.5)}, {"-.500"}},
        {"(F5.0)", {R(12.0)}, {"  12."}},
        {"(F4.0)", {R(-12.5)}, {"-12."}},
        {"(F4.1)", {R(-0.0)}, {"-0.0"}},
        {"(F4.1)", {R(0.0)}, {" 0.0"}},
        {"(F4.1)", {R(-0.04)}, {"-0.0"}},
        {"(F4.2)", {R(9.999)}, {"****"}},
        {"(F5.3)", {R(0.0005)}, {"0.001"}},
        {"(F6.1)", {R(-123.45)}, {"-123.5"}},
        {"(F6.2)", {R(kPi)}, {"  3.14"}},
        {"(F6.3)", {R(-kPi)}, {"-3.142"}},
        {"(F6.4)", {R(0.99995)}, {"1.0000"}},
        {"(F6.5)", {R(0.123456)}, {".12346"}},
        {"(F7.2)", {R(-1e-3)}, {"  -0.00"}},
        {"(F7.3)", {R(1234.5678)}, {"*******"}},
        {"(F7.4)", {R(-1.23456)}, {"-1.2346"}},
        {"(F8.2)", {R(1e6)}, {"********"}},
        {"(F9.1)", {R(2.25)}, {"      2.2"}},
        {"(F9.2)", {R(123456.785)}, {"123456.79"}},
        {"(1F10.3)", {R(-0.0005)}, {"    -0.001"}},
        {"(1F18.4)", {R(1e13 / 3.0)}, {"3333333333333.3335"}},
        {"(1F20.8)", {R(kThird)}, {"          0.33333333"}},
        {"(F20.6)", {R(1e15 + 0.5)}, {"********************"}},
        {"(1F25.10)", {R(-kPi * 1e6)}, {"      -3141592.6535897930"}},
        {"(F30.10)", {R(1e20 / 7.0)}, {"******************************"}},
        {"(1F80.10)", {R(1e30)}, {"                                      1000000000000000019884624838656.0000000000"}},
        {"(F5.2)", {R(1e300)}, {"*****"}},
        {"(10F4.2)", {reals(0.125, 10)}, {"0.120.250.380.500.620.750.881.001.121.25"}},
        {"(4F25.3)", {R(kPi), R(-kPi), R(1e10), R(2.0005)}, {"                    3.142                   -3.142          10000000000.000                    2.001"}},
        {"(5F20.6)", {reals(kThird, 5)}, {"            0.333333            0.666667            1.000000            1.333333            1.666667"}},
        {"(F10.3,F3.0,F2.0,F8.1,F9.1)", {R(kInf), R(kInf), R(kInf), R(-kInf), R(-kInf)}, {"  InfinityInf**    -Inf-Infinity"}},
        {"(F10.3,F3.0,F2.0)", {R(kNaN), R(kNaN), R(kNaN)}, {"       NaNNaN**"}},
        {"(1E20.10)", {R(kPi)}, {"    0.3141592654E+01"}},
        {"(2I5,5E12.3)", {I(3), I(-4), R(1e10), R(-0.0), R(1e100), R(1e-100), R(0.125)}, {"    3   -4   0.100E+11  -0.000E+00   0.100+101   0.100E-99   0.125E+00"}},
        {"(25D12.4)", {R(1.0), R(-2.5e-5), R(0.0), R(1e200), R(kDenorm), R(0.99995)}, {"  0.1000D+01 -0.2500D-04  0.0000D+00  0.1000+201  0.4941-323  0.1000D+01"}},
        {"(E9.3,E8.3,E10.3,E7.3)", {R(-1.5), R(1.5), R(1.5), R(1.5)}, {"-.150E+01.150E+01 0.150E+01*******"}},
        {"(E12.1,E12.2)", {R(0.125), R(0.125)}, {"     0.1E+00    0.12E+00"}},
        {"(G12.3)", {R(0.0)}, {"    0.00    "}},
        {"(G12.3)", {R(-0.0)}, {"   -0.00    "}},
        {"(G12.3)", {R(0.0995)}, {"   0.995E-01"}},
        {"(G12.3)", {R(0.09996)}, {"   0.100    "}},
        {"(G12.3)", {R(0.1)}, {"   0.100    "}},
        {"(G12.3)", {R(99.96)}, {"    100.    "}},
        {"(G12.3)", {R(999.4)}, {"    999.    "}},
        {"(G12.3)", {R(999.5)}, {"   0.100E+04"}},
        {"(G12.3)", {R(-1e10)}, {"  -0.100E+11"}},
        {"(G12.3)", {R(1e100)}, {"   0.100+101"}},
        {"(G12.3)", {I(5)}, {"           5"}},
        {"(G12.3)", {S("abc")}, {"         abc"}},
        {"(1G13.6)", {R(kPi)}, {"  3.14159    "}},
        {"(1G18.4)", {R(-kPi * 1e-5)}, {"       -0.3142E-04"}},
        {"(1G10.3)", {R(2.5)}, {"  2.50    "}},
        {"(G20.10)", {R(1.0 / 7.0)}, {"    0.1428571429    "}},
        {"(G20.6)", {R(123456.5)}, {"         123456.    "}},
        {"(G11.5)", {R(-0.5)}, {"-.50000    "}},
        {"(G13.5)", {R(12345.5)}, {"   12346.    "}},
        {"(G15.5)", {R(1e-3)}, {"    0.10000E-02"}},
        {"(G10.4)", {R(9999.5)}, {"0.1000E+05"}},
        {"(G9.3)", {R(-0.0)}, {"-0.00    "}},
        {"(G9.3)", {R(12345.0)}, {"0.123E+05"}},
        {"(G8.1)", {R(0.5)}, {" 0.5    "}},
        {"(G8.1)", {R(0.25)}, {" 0.2    "}},
        {"(G8.1)", {R(9.5)}, {" 0.1E+02"}},
        {"(G5.3)", {R(1.5)}, {"*****"}},
        {"(G12.3)", {R(kNaN)}, {"         NaN"}},
        {"(20G13.5)", {R(kPi), R(-kThird), R(1e20)}, {"   3.1416     -0.33333      0.10000E+21"}},
        {"(1G9.2,1A1)", {R(1.5), S("x")}, {"  1.5    x"}},
        {"(24(1A1,G9.3))", {S("a"), R(1.5), S("b"), R(-2e-4), S("c"), R(1e5)}, {"a 1.50    b-.200E-03c0.100E+06"}},
        {"(6G8.1)", {around(0.095)}, {" 0.9E-01 0.1     0.1    -0.9E-01-0.1    -0.1    "}},
        {"(6G8.1)", {around(0.95)}, {" 0.9      1.      1.    -0.9     -1.     -1.    "}},
        {"(6G8.1)", {around(9.5)}, {"  9.     0.1E+02 0.1E+02 -9.    -0.1E+02-0.1E+02"}},
        {"(6G6.1)", {around(0.095)}, {".9E-01.1    .1    ******************"}},
        {"(6G6.1)", {around(0.95)}, {".9    1.    1.    ******************"}},
        {"(6G7.2)", {around(9.95)}, {"9.9    10.    10.    *********************"}},
        {"(6G10.3)", {around(0.09995)}, {" 0.999E-01 0.999E-01 0.100    -0.999E-01-0.999E-01-0.100    "}},
        {"(6G10.3)", {around(0.9995)}, {" 0.999      1.00      1.00    -0.999     -1.00     -1.00    "}},
        {"(6G10.3)", {around(9.995)}, {"  9.99      9.99      10.0     -9.99     -9.99     -10.0    "}},
        {"(6G10.3)", {around(99.95)}, {"  99.9      100.      100.     -99.9     -100.     -100.    "}},
        {"(6G10.3)", {around(999.5)}, {"  999.     0.100E+04 0.100E+04 -999.    -0.100E+04-0.100E+04"}},
        {"(6G12.5)", {around(0.0999995)}, {" 0.99999E-01 0.10000     0.10000    -0.99999E-01-0.10000    -0.10000    "}},
        {"(6G12.5)", {around(0.999995)}, {" 0.99999      1.0000      1.0000    -0.99999     -1.0000     -1.0000    "}},
        {"(6G12.5)", {around(9.99995)}, {"  9.9999      10.000      10.000     -9.9999     -10.000     -10.000    "}},
        {"(6G12.5)", {around(99.9995)}, {"  99.999      100.00      100.00     -99.999     -100.00     -100.00    "}},
        {"(6G12.5)", {around(999.995)}, {"  999.99      1000.0      1000.0     -999.99     -1000.0     -1000.0    "}},
        {"(6G12.5)", {around(9999.95)}, {"  10000.      10000.      10000.     -10000.     -10000.     -10000.    "}},
        {"(6G12.5)", {around(99999.5)}, {"  99999.     0.10000E+06 0.10000E+06 -99999.    -0.10000E+06-0.10000E+06"}},
        {"(6G15.7)", {around(0.099999995)}, {"  0.9999999E-01  0.9999999E-01  0.1000000     -0.9999999E-01 -0.9999999E-01 -0.1000000    "}},
        {"(6G15.7)", {around(0.99999995)}, {"  0.9999999       1.000000       1.000000     -0.9999999      -1.000000      -1.000000    "}},
        {"(6G15.7)", {around(9.9999995)}, {"   9.999999       10.00000       10.00000      -9.999999      -10.00000      -10.00000    "}},
        {"(6G15.7)", {around(99.999995)}, {"   99.99999       100.0000       100.0000      -99.99999      -100.0000      -100.0000    "}},
        {"(6G15.7)", {around(999.99995)}, {"   999.9999       1000.000       1000.000      -999.9999      -1000.000      -1000.000    "}},
        {"(6G15.7)", {around(9999.9995)}, {"   9999.999       10000.00       10000.00      -9999.999      -10000.00      -10000.00    "}},
        {"(6G15.7)", {around(99999.995)}, {"   99999.99       100000.0       100000.0      -99999.99      -100000.0      -100000.0    "}},
        {"(6G15.7)", {around(999999.95)}, {"   999999.9       1000000.       1000000.      -999999.9      -1000000.      -1000000.    "}},
        {"(6G15.7)", {around(9999999.5)}, {"   9999999.      0.1000000E+08  0.1000000E+08  -9999999.     -0.1000000E+08 -0.1000000E+08"}},
        {"(6G31.26)", {around(1e25)}, {" 9999999999999998758486016.    10000000000000000905969664.    10000000000000003053453312.    -9999999999999998758486016.    **************************************************************"}},
        {"(3G8.1)", {F(0.95f, -1), F(0.95f), F(0.95f, 1)}, {" 0.9      1.      1.    "}},
        {"(3G12.6)", {F(0.09999995f, -1), F(0.09999995f), F(0.09999995f, 1)}, {"0.999999E-010.100000    0.100000    "}},
        {"(3G13.7)", {F(9999999.5f, -1), F(9999999.5f), F(9999999.5f, 1)}, {" 9999999.    0.1000000E+080.1000000E+08"}},
        {"(A,A3,A,I2)", {S(""), S(""), S("x"), I(5)}, {"   x 5"}},
        {"(G5.1,A)", {S(""), S("|")}, {"     |"}},
        {"(1A1)", {S("xyz")}, {"x"}},
        {"(1A20)", {S("right")}, {"               right"}},
        {"(1A44)", {S("a text of exactly forty-four characters ....")}, {"a text of exactly forty-four characters ...."}},
        {"(1A45)", {S("x")}, {"                                            x"}},
        {"(1A70)", {S("seventy")}, {"                                                               seventy"}},
        {"(1A81)", {S("cut")}, {"                                                                              cut"}},
        {"(1A95)", {S("wide")}, {"                                                                                           wide"}},
        {"(4X,A)", {S("abc  ")}, {"    abc  "}},
        {"(200A)", {S("a"), S("bc"), S("d")}, {"abcd"}},
        {"(248A1)", {S("p"), S("q")}, {"pq"}},
        {"(1A22,4(I4,1X))", {S("series"), I(1), I(2), I(3), I(4), I(5), I(6)}, {"                series   1    2    3    4", "   5    6"}},
        {"(1A13,I4,4F14.4)", {S("name"), I(12), R(kPi), R(-kPi), R(0.0), R(1e9)}, {"         name  12        3.1416       -3.1416        0.0000**************"}},
        {"(I3,A)", {I(42), S("x")}, {" 42x"}},
        {"(1I7,A,3X,A)", {I(-17), S("ab"), S("cd")}, {"    -17ab   cd"}},
        {"(I1,A)", {I(3), S("z")}, {"3z"}},
        {"(I2,A)", {I(12), S(" y")}, {"12 y"}},
        {"(I2,1X,I2,1X,A)", {I(1), I(2), S("end")}, {" 1  2 end"}},
        {"(I4,1A1,I3)", {I(2024), S("-"), I(7)}, {"2024-  7"}},
        {"(I4,1A1,I3,1A1)", {I(2024), S("/"), I(12), S("*")}, {"2024/ 12*"}},
        {"(I4,1A1,I3,1X,1A1)", {I(1999), S("."), I(365), S("Q")}, {"1999.365 Q"}},
        {"(I4,4X,1A1)", {I(5), S("k")}, {"   5    k"}},
        {"(I4,5X,1A1)", {I(5), S("k")}, {"   5     k"}},
        {"(I5,3X,A)", {I(100), S("label")}, {"  100   label"}},
        {"(I5,3F20.6)", {I(1), R(kPi), R(-kThird), R(1e10)}, {"    1            3.141593           -0.333333  10000000000.000000"}},
        {"(I4,3F25.10)", {I(9), R(kPi), R(-kThird), R(0.5)}, {"   9             3.1415926536            -0.3333333333             0.5000000000"}},
        {"(I4,3F20.10)", {I(9), R(kPi), R(-kThird), R(0.5)}, {"   9        3.1415926536       -0.3333333333        0.5000000000"}},
        {"(3I4,4F13.3)", {I(1), I(2), I(3), R(kPi), R(2.0), R(-2.0), R(1e8)}, {"   1   2   3        3.142        2.000       -2.000100000000.000"}},
        {"(1F9.3,1A1)", {R(2.5), S("%")}, {"    2.500%"}},
        {"(37X,I4)", {I(77)}, {"                                       77"}},
        {"(51X,10F4.0)", {R(1.0), R(22.0), R(-3.0)}, {"                                                     1. 22. -3."}},
        {"(51X,1A12)", {S("tail")}, {"                                                           tail"}},
        {"(51X,6I4)", {I(1), I(2)}, {"                                                      1   2"}},
        {"(51X,I4)", {I(10)}, {"                                                     10"}},
        {"(BN,I7)", {I(1234)}, {"   1234"}},
        {"(BN,I4)", {I(-12)}, {" -12"}},
        {"(A,4X,A)", {S("ab")}, {"ab"}},
        {"(I4,4X)", {I(1)}, {"   1"}},
        {"(I2,/,I2)", {I(1), I(2)}, {" 1", " 2"}},
        {"(/)", {}, {"", ""}},
        {"(200A)", {}, {""}},
        {"(4X,A)", {}, {""}},
        {"(3(I2,1X),2(F4.1))", {I(1), I(2), I(3), R(1.0), R(2.0), R(3.0), R(4.0), R(5.0)}, {" 1  2  3  1.0 2.0", " 3.0 4.0", " 5.0"}},
        {"(I2,2(I3,3(I2)))", {ints(1, 1, 12)}, {" 1  2 3 4 5  6 7 8 9", " 101112"}},
        {"('n=',I2,' it''s'/T6,'x',TL3,'ab',TR1,I1)", {I(7), I(8)}, {"n= 7 it's", "   abx8"}},
        {"(I2,:,' and ',I2)", {I(1)}, {" 1"}},
        {"(I2,' and ',I2)", {I(1)}, {" 1 and "}},
        {"()", {}, {""}},
    };
    return cases;
}

TEST(FormatOutput, MatchesReference) {
    for (const OutCase& c : output_cases()) {
        SCOPED_TRACE(c.fmt);
        std::vector<OutItem> items;
        for (const V& v : c.items) items.push_back(v.item());
        StringRecords out;
        ASSERT_EQ(with_list(items, [&](OutList l) { return write_records(out, c.fmt, l); }), IO_OK);
        EXPECT_EQ(out.recs, c.recs);
    }
}

// F output for values of every magnitude, and for exact halves at the last decimal, against the
// correctly rounded (halves to even) digits of std::to_chars.
TEST(FormatOutput, FixedPointIsCorrectlyRounded) {
    std::mt19937_64 rng(20240131);
    char field[64];
    for (int k = 0; k < 30000; ++k) {
        const int d = k % 14;
        double x;
        if (k % 2 == 0) {
            // An odd multiple of 2^-(d+1): exactly halfway between two values of d decimals.
            x = std::ldexp(static_cast<double>((rng() >> 20) | 1), -(d + 1));
        } else {
            const double mant = 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53;
            x = std::ldexp(mant, static_cast<int>(rng() % 140) - 70);
        }
        if (rng() & 1) x = -x;
        char fmt[16];
        std::snprintf(fmt, sizeof fmt, "(F60.%d)", d);
        ASSERT_EQ(write_internal(field, sizeof field, fmt, {x}), IO_OK);
        char ref[400];
        const auto r = std::to_chars(ref, ref + sizeof ref, std::fabs(x), std::chars_format::fixed, d);
        std::string expect = std::string(x < 0 ? "-" : "") + std::string(ref, r.ptr) + (d == 0 ? "." : "");
        if (expect.size() > 60) expect = std::string(60, '*');
        std::string_view got = trim_right(std::string_view(field, sizeof field));
        got.remove_prefix(std::min(got.find_first_not_of(' '), got.size()));
        ASSERT_EQ(got, expect) << fmt << " " << x;
    }
}

// The Fw.d and Iw.m fields that the engine writes digit by digit, against the general conversion
// (the correctly rounded text of std::to_chars, laid out by the rules: a sign kept on a value
// that rounds to zero, the zero before the point dropped when only that makes the field fit,
// asterisks when nothing does), for values where a fast conversion can slip: zeros of both
// signs, subnormals, the ends of the range, halves at the last decimal, nines that carry into
// a new digit, the edges of 64-bit scaled values, and NaN and infinities; every width from 1 to
// 30 and every decimal count from 0 to 21.
std::string general_fixed(int w, int d, double x) {
    std::string t;
    if (std::isnan(x)) {
        t = w >= 3 ? "NaN" : "";
    } else if (std::isinf(x)) {
        t = x < 0 ? (w >= 9 ? "-Infinity" : w >= 4 ? "-Inf" : "") : (w >= 8 ? "Infinity" : w >= 3 ? "Inf" : "");
    } else {
        static char buf[800];
        const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, d);
        t.assign(buf, r.ptr);
        if (d == 0) t += '.';
        if (std::signbit(x)) t.insert(0, "-");
        const std::size_t zero = std::signbit(x) ? 1 : 0;
        if (static_cast<int>(t.size()) > w && d > 0 && t.compare(zero, 2, "0.") == 0) t.erase(zero, 1);
    }
    if (t.empty() || static_cast<int>(t.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
}

std::string general_int(int w, int m, int64_t v) {
    if (v == 0 && m == 0) return std::string(static_cast<std::size_t>(w), ' ');
    std::string digits = std::to_string(v < 0 ? -v : v);
    if (m > static_cast<int>(digits.size())) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
    if (v < 0) digits.insert(0, "-");
    if (static_cast<int>(digits.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
    return std::string(static_cast<std::size_t>(w) - digits.size(), ' ') + digits;
}

TEST(FormatOutput, FastFieldsMatchTheGeneralConversion) {
    const double two64 = 18446744073709551616.0;
    std::vector<double> values = {
        0.0, 1.0, 0.5, 1.5, 2.5, 0.125, 0.375, 0.05, 0.95, 9.5, 9.95, 9.995, 99.5, 999.5,
        9.9999999999, 99999.99999, 0.1, 0.2, 0.3, kThird, kPi, 1e-5, 123456789012.345678,
        kDenorm, 2.5e-310, std::numeric_limits<double>::min(), 1e-300, 1e300,
        std::numeric_limits<double>::max(), 1e15 + 0.5, 4503599627370496.5, 9007199254740992.0,
        9007199254740994.0, two64 / 2, two64, two64 * 2, 1.8446744073709e9, 1.8446744073710e9,
        std::ldexp(1.0, -76), std::ldexp(1.5, -75), std::ldexp(1.0, -127), std::ldexp(1.0, -128),
        0.4999999999999999, 0.5000000000000001, 1e19, 1e20, 1e21, kInf, kNaN};
    // Values with every decimal digit in play, of up to five integer digits.
    std::mt19937_64 rng(7);
    for (int k = 0; k < 60; ++k)
        values.push_back(static_cast<double>(rng() % 10000000000ULL) * std::pow(10.0, -static_cast<int>(k % 6) - 5));
    const std::size_t plain = values.size();
    for (std::size_t k = 0; k < plain; ++k) {
        values.push_back(-values[k]);
        values.push_back(std::nextafter(values[k], kInf));
        values.push_back(std::nextafter(values[k], -kInf));
    }
    char field[64];
    for (const double x : values) {
        for (int d = 0; d <= 21; ++d) {
            for (int w = 1; w <= 30; ++w) {
                char fmt[40];
                std::snprintf(fmt, sizeof fmt, "(F%d.%d)", w, d);
                ASSERT_EQ(write_internal(field, static_cast<std::size_t>(w), fmt, {x}), IO_OK);
                ASSERT_EQ(std::string(field, static_cast<std::size_t>(w)), general_fixed(w, d, x)) << fmt << " " << x;
            }
        }
    }
    const int64_t ints[] = {0, 1, -1, 9, -9, 10, -10, 99, 100, -100, 12345, 99999, 100000,
                            INT32_MAX, INT32_MIN, INT32_MAX - 1, INT32_MIN + 1};
    for (const int64_t v : ints) {
        for (int m = -1; m <= 12; ++m) {
            for (int w = 1; w <= 14; ++w) {
                char fmt[40];
                if (m < 0) std::snprintf(fmt, sizeof fmt, "(I%d)", w);
                else std::snprintf(fmt, sizeof fmt, "(I%d.%d)", w, m);
                ASSERT_EQ(write_internal(field, static_cast<std::size_t>(w), fmt, {static_cast<int32_t>(v)}), IO_OK);
                ASSERT_EQ(std::string(field, static_cast<std::size_t>(w)), general_int(w, m, v)) << fmt << " " << v;
            }
        }
    }
}

// The fields of a record written without a walk convert Fw.d for up to six decimals their own
// way over the everyday magnitudes: against the general conversion on random values from
// 2^-12 to 2^33, on exact halves at the last decimal, and on their neighbours.
TEST(FormatOutput, FieldsOfEverydayMagnitudesAreCorrectlyRounded) {
    std::mt19937_64 rng(20261215);
    for (int d = 0; d <= 6; ++d) {
        const std::string fmt = "(F24." + std::to_string(d) + ",I1)";
        for (int k = 0; k < 20000; ++k) {
            double x;
            if (k % 3 == 0) {
                // An odd multiple of 2^-(d+1) below 2^31: exactly halfway between two values of d decimals.
                x = std::ldexp(static_cast<double>((rng() >> (33 - d)) | 1), -(d + 1));
            } else {
                const double mant = 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53;
                x = std::ldexp(mant, static_cast<int>(rng() % 46) - 12);
            }
            if (k % 5 == 1) x = std::nextafter(x, kInf);
            if (k % 5 == 2) x = std::nextafter(x, 0.0);
            if (rng() & 1) x = -x;
            StringRecords out;
            ASSERT_EQ(write_records(out, fmt, {x, 7}), IO_OK);
            ASSERT_EQ(out.recs, std::vector<std::string>{general_fixed(24, d, x) + "7"}) << fmt << " " << x;
        }
    }
}

// Every descriptor the system uses parses, writes an item of its kind and reads it back.
TEST(FormatOutput, RunTimeDescriptorsWork) {
    struct Use {
        const char* fmt;
        char kind;  // I integer, R real, C character, - no item
    };
    const Use uses[] = {
        {"(10F4.2)", 'R'}, {"(I3.3)", 'I'}, {"(F4.3)", 'R'}, {"(F6.2)", 'R'}, {"(1A1)", 'C'},
        {"(1A22,4(I4,1X))", 'C'}, {"(1A20)", 'C'}, {"(1A44)", 'C'}, {"(1A70)", 'C'},
        {"(1E20.10)", 'R'}, {"(1F10.3)", 'R'}, {"(1F25.10)", 'R'}, {"(1A13,I4,4F14.4)", 'C'},
        {"(1G13.6)", 'R'}, {"(4X,A)", 'C'}, {"(1G18.4)", 'R'}, {"(6I4)", 'I'},
        {"(24(1A1,G9.3))", 'C'}, {"(I3,A)", 'I'}, {"(1I7,A,3X,A)", 'I'}, {"(200I1)", 'I'},
        {"(4F25.3)", 'R'}, {"(5F20.6)", 'R'}, {"(5I10)", 'I'}, {"(1G10.3)", 'R'},
        {"(I4,3F25.10)", 'I'}, {"(G12.3)", 'R'}, {"(F2.0)", 'R'}, {"(G20.10)", 'R'},
        {"(G20.6)", 'R'}, {"(F20.6)", 'R'}, {"(F30.10)", 'R'}, {"(F4.1)", 'R'}, {"(F4.2)", 'R'},
        {"(1A95)", 'C'}, {"(F5.2)", 'R'}, {"(F5.3)", 'R'}, {"(F6.4)", 'R'}, {"(F9.2)", 'R'},
        {"(F7.4)", 'R'}, {"(F8.2)", 'R'}, {"(G11.5)", 'R'}, {"(I4,2I2.2)", 'I'}, {"(10I4)", 'I'},
        {"(I1)", 'I'}, {"(I1,A)", 'I'}, {"(I10)", 'I'}, {"(I12)", 'I'}, {"(I2)", 'I'},
        {"(I2,1X,I2,1X,A)", 'I'}, {"(I2,A)", 'I'}, {"(I2.2)", 'I'}, {"(I3)", 'I'},
        {"(20G13.5)", 'R'}, {"(I4)", 'I'}, {"(I4,2I2)", 'I'}, {"(I4,1A1,I3)", 'I'},
        {"(I4,1A1,I3,1A1)", 'I'}, {"(I4,1A1,I3,1X,1A1)", 'I'}, {"(I4,4X,1A1)", 'I'},
        {"(I4,5X,1A1)", 'I'}, {"(I4.4)", 'I'}, {"(1A45)", 'C'}, {"(I5)", 'I'},
        {"(1G9.2,1A1)", 'R'}, {"(1F9.3,1A1)", 'R'}, {"(I8.8)", 'I'}, {"(1F20.8)", 'R'},
        {"(37X,I4)", 'I'}, {"(51X,10F4.0)", 'R'}, {"(G8.1)", 'R'}, {"(51X,1A12)", 'C'},
        {"(51X,6I4)", 'I'}, {"(51X,I4)", 'I'}, {"(I5.5)", 'I'}, {"(F5.0)", 'R'}, {"(F4.0)", 'R'},
        {"(F3.0)", 'R'}, {"(1F18.4)", 'R'}, {"(1F80.10)", 'R'}, {"(I5,3X,A)", 'I'},
        {"(I5,3F20.6)", 'I'}, {"(25I6)", 'I'}, {"(25D12.4)", 'R'}, {"(248A1)", 'C'},
        {"(F6.5)", 'R'}, {"(I4,3F20.10)", 'I'}, {"10I6", 'I'}, {"(I14)", 'I'}, {"(F6.1)", 'R'},
        {"(2I5,5E12.3)", 'I'}, {"(3I4,4F13.3)", 'I'}, {"(BN,I7)", 'I'}, {"(200A)", 'C'},
        {"(I8)", 'I'}, {"(/)", '-'}, {"(BN,I4)", 'I'}, {"(1A81)", 'C'}, {"(F7.3)", 'R'},
        {"(F7.2)", 'R'}, {"(F9.1)", 'R'}, {"(F6.3)", 'R'}, {"(G13.5)", 'R'}, {"(G15.5)", 'R'},
        {"(G10.4)", 'R'}, {"(G9.3)", 'R'},
    };
    for (const Use& u : uses) {
        SCOPED_TRACE(u.fmt);
        StringRecords out;
        int32_t i = 7, i2 = -1;
        double r = 0.5, r2 = -1;
        char c = 'x', c2 = '?';
        switch (u.kind) {
        case 'I':
            ASSERT_EQ(write_records(out, u.fmt, {i}), IO_OK);
            ASSERT_EQ(read_records(out, u.fmt, {i2}), IO_OK);
            EXPECT_EQ(i2, 7);
            break;
        case 'R':
            ASSERT_EQ(write_records(out, u.fmt, {r}), IO_OK);
            ASSERT_EQ(read_records(out, u.fmt, {r2}), IO_OK);
            EXPECT_GE(r2, 0.0);
            EXPECT_LE(r2, 1.0);
            break;
        case 'C':
            ASSERT_EQ(write_records(out, u.fmt, {std::string_view(&c, 1)}), IO_OK);
            ASSERT_EQ(read_records(out, u.fmt, {InItem(&c2, 1)}), IO_OK);
            EXPECT_EQ(c2, 'x');
            break;
        default:
            ASSERT_EQ(write_records(out, u.fmt, {}), IO_OK);
            EXPECT_EQ(read_records(out, u.fmt, {}), IO_OK);
            EXPECT_EQ(out.pos, out.recs.size());
            break;
        }
    }
}

TEST(FormatOutput, SingleAndShortItemsKeepTheirValues) {
    // A single-precision item is edited from its own exact value, not a decimal rounding of it.
    StringRecords out;
    const int16_t h[3] = {-32768, 0, 32767};
    ASSERT_EQ(write_records(out, "(F13.10,E16.8,3I7)", {0.1f, 1.0e-3f, OutItem::ints16(h, 3)}), IO_OK);
    EXPECT_EQ(out.recs, std::vector<std::string>{" 0.1000000015  0.10000000E-02 -32768      0  32767"});
}

TEST(FormatOutput, WrongItemKindIsFormatError) {
    struct Row {
        const char* fmt;
        V item;
    };
    const Row rows[] = {
        {"(I5)", R(1.5)}, {"(F5.1)", I(1)}, {"(E10.3)", I(1)}, {"(D10.3)", I(1)},
        {"(A)", I(1)}, {"(A5)", R(1.0)}, {"(I3)", S("ab")}, {"(F5.1)", S("ab")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fmt);
        StringRecords out;
        EXPECT_EQ(write_records(out, row.fmt, {row.item.item()}), IO_ERR_FORMAT);
    }
    int32_t i = 5;
    double r = 5;
    char c[2] = {'a', 'b'};
    EXPECT_EQ(read_internal("1.5", "(F5.1)", {i}), IO_ERR_FORMAT);
    EXPECT_EQ(read_internal("1", "(I5)", {r}), IO_ERR_FORMAT);
    EXPECT_EQ(read_internal("1", "(I5)", {InItem(c, 2)}), IO_ERR_FORMAT);
    EXPECT_EQ(read_internal("1", "(A)", {i}), IO_ERR_FORMAT);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(r, 5.0);
}

TEST(FormatOutput, MalformedDescriptorIsFormatError) {
    const char* bad[] = {"(I4",  "(Q3)",  "(F4)",   "(I4,)",  "I4)",     "(E10.0)", "((I4)",
                         "(0I4)", "(I4)x", "(4(I4)", "(F5.2.1)", "(I)",     "(3BN)",   "",
                         "(2:)",  "('ab)", "(A0)",   "(I4 I4)"};
    for (const char* fmt : bad) {
        SCOPED_TRACE(fmt);
        StringRecords out;
        int32_t i = 3;
        char field[8];
        EXPECT_EQ(write_records(out, fmt, {i}), IO_ERR_FORMAT);
        EXPECT_TRUE(out.recs.empty());
        EXPECT_EQ(write_internal(field, sizeof field, fmt, {i}), IO_ERR_FORMAT);
        EXPECT_EQ(read_internal("    12", fmt, {i}), IO_ERR_FORMAT);
        EXPECT_EQ(i, 3);
    }
    // Items left over with no data edit item to take them.
    StringRecords out;
    EXPECT_EQ(write_records(out, "(4X)", {1}), IO_ERR_FORMAT);
    int32_t i = 0;
    EXPECT_EQ(read_internal("1", "('x')", {i}), IO_ERR_FORMAT);
}

// ---------------------------------------------------------------------------------------------
// Input against the reference

struct ReadCase {
    const char* fmt;
    const char* rec;
    std::vector<V> expect;
};

const std::vector<ReadCase>& read_cases() {
    static const std::vector<ReadCase> cases = {
        {"(F5.2)", "12345", {R( 1.23450000000000003E+002)}},
        {"(F5.2)", "1.5  ", {R( 1.50000000000000000E+000)}},
        {"(F5.2)", " 1 2 ", {R( 1.19999999999999996E-001)}},
        {"(F5.2)", "  -  ", {R( 0.00000000000000000E+000)}},
        {"(F5.2)", "-.   ", {R(-0.00000000000000000E+000)}},
        {"(F5.2)", "   . ", {R( 0.00000000000000000E+000)}},
        {"(F5.2)", "     ", {R( 0.00000000000000000E+000)}},
        {"(F5.2)", "-   1", {R(-1.00000000000000002E-002)}},
        {"(F5.2)", "E3   ", {R( 0.00000000000000000E+000)}},
        {"(F8.2)", "1.5E3", {R( 1.50000000000000000E+003)}},
        {"(F8.2)", "1.5D3", {R( 1.50000000000000000E+003)}},
        {"(F8.2)", "1.5+3", {R( 1.50000000000000000E+003)}},
        {"(F8.2)", "1.5e-3", {R( 1.50000000000000003E-003)}},
        {"(F8.2)", "15E-1", {R( 1.49999999999999994E-002)}},
        {"(F8.0)", "15E-1", {R( 1.50000000000000000E+000)}},
        {"(F8.2)", "1d-3", {R( 1.00000000000000008E-005)}},
        {"(F8.2)", "1.5 E 3", {R( 1.50000000000000000E+003)}},
        {"(F8.2)", "+.5", {R( 5.00000000000000000E-001)}},
        {"(F8.3)", "5.", {R( 5.00000000000000000E+000)}},
        {"(F12.2)", "1E400", {R( kInf)}},
        {"(F12.2)", "-1E-400", {R(-0.00000000000000000E+000)}},
        {"(F12.2)", "Inf", {R( kInf)}},
        {"(E10.3)", "  0.125E+01", {R( 1.25000000000000000E-001)}},
        {"(E10.3)", "      1234", {R( 1.23399999999999999E+000)}},
        {"(G10.3)", "-1.5+201", {R(-1.50000000000000012E+201)}},
        {"(1G13.6)", "3.14159", {R( 3.14158999999999988E+000)}},
        {"(1E20.10)", "  0.3141592654E+01", {R( 3.14159265400000010E+000)}},
        {"(25D12.4)", "  0.1000D+01       12345 -2.5D-5", {R( 1.00000000000000000E+000), R( 1.23449999999999993E+000), R(-2.50000000000000012E-005)}},
        {"(51X,10F4.0)", "the first fifty-one columns are skipped ..........!  12 3.5-1.0   7", {R( 1.20000000000000000E+001), R( 3.50000000000000000E+000), R(-1.00000000000000000E+000), R( 7.00000000000000000E+000), R( 0.00000000000000000E+000)}},
        {"(2F5.1)", "  12", {R( 1.19999999999999996E+000), R( 0.00000000000000000E+000)}},
        {"(F30.10)", "0.333333333333333314829616256247", {R( 3.33333333333333315E-001)}},
        {"(I4)", "12", {I(12)}},
        {"(BN,I4)", "1 2 ", {I(12)}},
        {"(BN,I4)", "    ", {I(0)}},
        {"(BN,I7)", " -1 2 3", {I(-123)}},
        {"(BN,I7)", "+000012", {I(12)}},
        {"(I12)", "-2147483648", {I(-2147483648)}},
        {"(I12)", " 2147483647", {I(2147483647)}},
        {"(51X,I4)", "the first fifty-one columns are skipped ..........!  10xyz", {I(10)}},
        {"(37X,I4)", "thirty-seven columns are skipped .... 1234", {I(123)}},
        {"(200I1)", "0010", {I(0), I(0), I(1), I(0)}},
        {"(200I1)", "12", {I(1), I(2), I(0), I(0)}},
        {"(2I5)", "   12", {I(12), I(0)}},
        {"(I4,2I2.2)", "20240131", {I(2024), I(1), I(31)}},
        {"(3I2)", "1 -2+3", {I(1), I(-2), I(3)}},
        {"(G5.2)", "  -42", {I(-42)}},
        {"(BZ,I4)", "1 2 ", {I(1020)}},
        {"(BZ,I4,BN,I4)", " 1 2 1 2", {I(102), I(12)}},
        {"(BZ,F6.2)", " 1 2  ", {R( 1.02000000000000000E+002)}},
    };
    return cases;
}

// Reads the case's record into items of the expected kinds (starting at -7) with both the
// record source and the internal read, which must agree.
TEST(FormatRead, MatchesReference) {
    for (const ReadCase& c : read_cases()) {
        SCOPED_TRACE(std::string(c.fmt) + " \"" + c.rec + "\"");
        for (int internal = 0; internal < 2; ++internal) {
            std::vector<int32_t> iv(c.expect.size(), -7);
            std::vector<double> rv(c.expect.size(), -7.0);
            std::vector<InItem> items;
            for (std::size_t k = 0; k < c.expect.size(); ++k) {
                if (c.expect[k].kind == V::Int) items.emplace_back(iv[k]);
                else items.emplace_back(rv[k]);
            }
            StringRecords src = records({c.rec});
            const int st = internal
                               ? with_list(items, [&](InList l) { return read_internal(c.rec, c.fmt, l); })
                               : with_list(items, [&](InList l) { return read_records(src, c.fmt, l); });
            ASSERT_EQ(st, IO_OK);
            for (std::size_t k = 0; k < c.expect.size(); ++k) {
                if (c.expect[k].kind == V::Int) EXPECT_EQ(iv[k], c.expect[k].i) << "item " << k;
                else EXPECT_TRUE(same_bits(rv[k], c.expect[k].r)) << "item " << k << ": " << rv[k];
            }
        }
    }
}

// Decimal texts of up to 19 digits with exponents around the exact-arithmetic range read as
// std::from_chars reads them (correctly rounded).
TEST(FormatRead, RealsAreCorrectlyRounded) {
    std::mt19937_64 rng(7);
    for (int k = 0; k < 30000; ++k) {
        const int nd = 1 + static_cast<int>(rng() % 19);
        std::string digits;
        for (int j = 0; j < nd; ++j) digits += static_cast<char>('0' + rng() % 10);
        const int ex = static_cast<int>(rng() % 61) - 30;
        const std::string text = digits + "E" + std::to_string(ex);
        double expect = 0, got = -1;
        std::from_chars(text.data(), text.data() + text.size(), expect);
        ASSERT_EQ(read_internal(text, "(F40.0)", {got}), IO_OK) << text;
        ASSERT_TRUE(same_bits(got, expect)) << text << " " << got;
        // Implied decimals scale the same digits.
        ASSERT_EQ(read_internal(digits, "(F40.5)", {got}), IO_OK);
        const std::string scaled = digits + "E-5";
        std::from_chars(scaled.data(), scaled.data() + scaled.size(), expect);
        ASSERT_TRUE(same_bits(got, expect)) << scaled << " " << got;
    }
}

TEST(FormatRead, BadFieldIsDataError) {
    struct Bad {
        const char* fmt;
        const char* rec;
        bool real;
    };
    const Bad bad[] = {
        {"(F5.2)", "1X3", true},
        {"(F5.2)", "abc", true},
        {"(F5.2)", "1.2.3", true},
        {"(F5.2)", "1E", true},
        {"(F5.2)", "1.5E", true},
        {"(F5.2)", "1e+", true},
        {"(F5.2)", "1+", true},
        {"(F5.2)", "E", true},
        {"(E10.3)", "1.0E+0x", true},
        {"(G10.3)", "1,5", true},
        {"(D12.4)", "0.1000D+01D", true},
        {"(I4)", "-", false},
        {"(I4)", "+", false},
        {"(I4)", "1.5", false},
        {"(I4)", "abc", false},
        {"(I4)", "1e3", false},
        {"(I4)", "1-2", false},
        {"(I2)", "1-", false},
        {"(I12)", "2147483648", false},
        {"(I12)", "-2147483649", false},
        {"(I20)", "99999999999999999999", false},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.fmt) + " \"" + b.rec + "\"");
        int32_t i = -7;
        double r = -7;
        const int st = b.real ? read_internal(b.rec, b.fmt, {r}) : read_internal(b.rec, b.fmt, {i});
        EXPECT_EQ(st, IO_ERR_DATA);
        EXPECT_EQ(i, -7);
        EXPECT_EQ(r, -7.0);
    }
    // Items before the bad field are read, those after it keep their values.
    int32_t a = -1, b = -1, c = -1;
    EXPECT_EQ(read_internal(" 1 x 3", "(3I2)", {a, b, c}), IO_ERR_DATA);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(c, -1);
    // A half-word item refuses what does not fit it.
    int16_t h = 5;
    EXPECT_EQ(read_internal("40000", "(I5)", {h}), IO_ERR_DATA);
    EXPECT_EQ(h, 5);
    EXPECT_EQ(read_internal("-32768", "(I6)", {h}), IO_OK);
    EXPECT_EQ(h, -32768);
}

TEST(FormatRead, CharacterFields) {
    struct Row {
        const char* fmt;
        const char* rec;
        std::size_t len;
        const char* expect;
    };
    const Row rows[] = {
        {"(A8)", "12345678", 5, "45678"},
        {"(A3)", "12345678", 5, "123  "},
        {"(A)", "12345678", 5, "12345"},
        {"(A10)", "12345678", 5, "45678"},
        {"(A5)", "ab", 3, "ab "},
        {"(A8)", "abcdef", 5, "bcdef"},
        {"(2X,A8)", "abcdef", 5, "cdef "},
        {"(7X,A8)", "abcdef", 5, "     "},
        {"(4X,A)", "    text", 5, "text "},
        {"(G6.1)", "abcdef", 3, "def"},
        {"(A)", "abc12", 0, ""},
        {"(2X,A8)", "ab", 0, ""},
        {"(51X,1A12)", "the first fifty-one columns are skipped ..........!twelve chars!", 12, "twelve chars"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.fmt) + " \"" + row.rec + "\"");
        std::string item(row.len, '?');
        ASSERT_EQ(read_internal(row.rec, row.fmt, {item}), IO_OK);
        EXPECT_EQ(item, row.expect);
    }
    FChar<4> a[3];
    ASSERT_EQ(read_internal("ab  cd  efgh", "(3A4)", {InItem::chars(a, 3)}), IO_OK);
    EXPECT_EQ(a[0], "ab");
    EXPECT_EQ(a[2], "efgh");
}

TEST(FormatRead, RecordsSlashesAndReversion) {
    // "/" and the reuse of the descriptor each take the next record.
    StringRecords src = records({" 1", " 2", "  3  4", "  5", "  6  7"});
    int32_t a = 0, b = 0;
    ASSERT_EQ(read_records(src, "(I2,/,I2)", {a, b}), IO_OK);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    int32_t v[4] = {};
    ASSERT_EQ(read_records(src, "(2I3)", {InItem::ints(v, 4)}), IO_OK);
    EXPECT_EQ(v[0], 3);
    EXPECT_EQ(v[3], 0);  // the second field of "  5" is blank
    // Running out of records: IO_END, with the items already read kept.
    int32_t w[4] = {-1, -1, -1, -1};
    EXPECT_EQ(read_records(src, "(2I3)", {InItem::ints(w, 4)}), IO_END);
    EXPECT_EQ(w[0], 6);
    EXPECT_EQ(w[1], 7);
    EXPECT_EQ(w[2], -1);
    // No record at all: the source's own status.
    EXPECT_EQ(read_records(src, "(I2)", {a}), IO_END);
    struct Broken final : RecordSource {
        int get(std::string&) override { return IO_ERR_SYSTEM; }
    } broken;
    EXPECT_EQ(read_records(broken, "(I2)", {a}), IO_ERR_SYSTEM);
    EXPECT_EQ(read_list(broken, {a}), IO_ERR_SYSTEM);
    // A descriptor without outer parentheses reads like the parenthesised one.
    StringRecords tens = records({"     1     2"});
    ASSERT_EQ(read_records(tens, "10I6", {a, b}), IO_OK);
    EXPECT_EQ(b, 2);
}

TEST(FormatRead, WrittenRecordsReadBack) {
    // 150 integers as six records of 25, and reals through several descriptors.
    int32_t out_i[150], in_i[150] = {};
    for (int k = 0; k < 150; ++k) out_i[k] = k * 37 - 2000;
    StringRecords rec;
    ASSERT_EQ(write_records(rec, "(25I6)", {OutItem::ints(out_i, 150)}), IO_OK);
    ASSERT_EQ(rec.recs.size(), 6u);
    ASSERT_EQ(read_records(rec, "(25I6)", {InItem::ints(in_i, 150)}), IO_OK);
    EXPECT_EQ(std::vector<int32_t>(in_i, in_i + 150), std::vector<int32_t>(out_i, out_i + 150));

    const double xs[] = {1.0, -2.5e-5, 123.4567, 0.0, 9.99995e10, -1e-300};
    for (const char* fmt : {"(25D12.4)", "(1E20.10)", "(G20.10)"}) {
        SCOPED_TRACE(fmt);
        StringRecords s;
        ASSERT_EQ(write_records(s, fmt, {OutItem::reals(xs, 6)}), IO_OK);
        double back[6];
        ASSERT_EQ(read_records(s, fmt, {InItem::reals(back, 6)}), IO_OK);
        // Half a unit in the last digit written.
        const double rel = std::string_view(fmt) == "(25D12.4)" ? 5e-4 : 5e-10;
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(back[k], xs[k], std::fabs(xs[k]) * rel) << k;
    }
}

// ---------------------------------------------------------------------------------------------
// Internal records

TEST(FormatInternal, WriteBlanksTheRestOfTheField) {
    FChar<10> f;
    f = "xxxxxxxxxx";
    ASSERT_EQ(write_internal(f, "(I4)", {12}), IO_OK);
    EXPECT_EQ(f.string(), "  12      ");
    // Positioning past the last column is allowed as long as nothing is written there.
    ASSERT_EQ(write_internal(f, "(I4,10X)", {1}), IO_OK);
    EXPECT_EQ(f.string(), "   1      ");
    ASSERT_EQ(write_internal(f, "(F10.3)", {-3.14159}), IO_OK);
    EXPECT_EQ(f.string(), "    -3.142");
    FChar<20> g;
    ASSERT_EQ(write_internal(g.sub(3, 8), "(A)", {"abc"}), IO_OK);
    EXPECT_EQ(g.sub(3, 8).str(), "abc   ");
}

TEST(FormatInternal, OutputBeyondTheFieldIsRecordError) {
    FChar<10> f;
    f = "xxxxxxxxxx";
    EXPECT_EQ(write_internal(f, "(I4,7X,I1)", {1, 2}), IO_ERR_RECORD);
    EXPECT_EQ(f.string(), "   1      ");  // as far as it went, cut to the field
    f = "xxxxxxxxxx";
    EXPECT_EQ(write_internal(f, "(I4,I7)", {1, 2}), IO_ERR_RECORD);
    EXPECT_EQ(f.string(), "   1      ");
    f = "xxxxxxxxxx";
    EXPECT_EQ(write_internal(f, "(I4,/,I1)", {1, 2}), IO_ERR_RECORD);
    EXPECT_EQ(f.string(), "   1      ");  // the first record stays
    EXPECT_EQ(write_internal(f, "(5I4)", {OutItem::ints(std::vector<int32_t>(6, 1).data(), 6)}),
              IO_ERR_RECORD);
}

// A character item of length 0 may have no storage at all, and the field it meets may lie
// beyond the record: an A edit moves nothing into or out of it, and its width still counts.
TEST(FormatInternal, CharacterItemsOfLengthZeroWithoutStorage) {
    int32_t i = -1;
    EXPECT_EQ(read_internal("abc12", "(A3,I2)", {InItem(nullptr, 0), i}), IO_OK);
    EXPECT_EQ(i, 12);
    for (const char* fmt : {"(A)", "(A8)", "(2X,A8)", "(G6.1)"})
        for (const char* rec : {"", "ab"}) EXPECT_EQ(read_internal(rec, fmt, {InItem(nullptr, 0)}), IO_OK) << fmt << " \"" << rec << '"';

    const std::string_view none;
    StringRecords out;
    ASSERT_EQ(write_records(out, "(A,A3,A,I2)", {none, none, "x", 5}), IO_OK);
    ASSERT_EQ(write_records(out, "(G5.1,A)", {none, "|"}), IO_OK);
    EXPECT_EQ(out.recs, (std::vector<std::string>{"   x 5", "     |"}));
    FChar<4> f;
    f = "xxxx";
    ASSERT_EQ(write_internal(f, "(A)", {none}), IO_OK);
    EXPECT_EQ(f.string(), "    ");
}

TEST(FormatInternal, ReadFollowsRecordRules) {
    int32_t a = -1, b = -1;
    ASSERT_EQ(read_internal("  12", "(I2,I4)", {a, b}), IO_OK);  // short record: blanks
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 12);
    a = b = -1;
    EXPECT_EQ(read_internal(" 5", "(I2,/,I2)", {a, b}), IO_END);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, -1);
    EXPECT_EQ(read_internal(" 5", "(I2)", {a, b}), IO_END);  // reversion needs a second record
    EXPECT_EQ(read_internal("", "(I2)", {a}), IO_OK);
    EXPECT_EQ(a, 0);
}

// A descriptor built at run time in one buffer is read anew each time the buffer holds other
// text, of the same length or not, differing anywhere: a buffer on the stack, and one in the
// program's static memory (next to its literals, yet writable).
char g_descriptor_buffer[32];

TEST(FormatWrite, DescriptorBufferReusedWithOtherText) {
    struct Row {
        const char* fmt;
        const char* want;
    };
    const Row rows[] = {{"(I3)", "  7"},          {"(I5)", "    7"},           {"(I3)", "  7"},
                        {"(I2,I3)", " 7  7"},     {"(I2,I4)", " 7   7"},       {"(I5,I4)", "    7   7"}, {"(F5.1)", "  7.0"},         {"(I2,I3,I4)", " 7  7   7"},
                        {"(I2,I5,I4)", " 7    7   7"}, {"(I2,I5,I3)", " 7    7  7"}, {"(I2,I5,I3,I1)", " 7    7  77"},
                        {"(I2,I5,I3,I2)", " 7    7  7 7"}};
    char stack_buffer[32];
    for (char* fmt : {stack_buffer, g_descriptor_buffer})
    for (const Row& r : rows) {
        std::strcpy(fmt, r.fmt);
        FChar<16> field;
        const std::string_view f(fmt, std::strlen(fmt));
        const auto n = std::count(f.begin(), f.end(), 'I');
        const int st = n == 0   ? write_internal(field, f, {7.0})
                       : n == 1 ? write_internal(field, f, {7})
                       : n == 2 ? write_internal(field, f, {7, 7})
                       : n == 3 ? write_internal(field, f, {7, 7, 7})
                                : write_internal(field, f, {7, 7, 7, 7});
        ASSERT_EQ(st, IO_OK) << r.fmt;
        EXPECT_EQ(field.trim(), r.want) << r.fmt;
    }
}

// Integers of one and two digits, with and without a sign, at the right of fields of three and
// more columns, and next to them the ones that leave that short way (three digits, a minimum).
TEST(FormatWrite, ShortIntegersTakeTheirColumns) {
    struct Row {
        const char* fmt;
        int32_t v;
        const char* want;
    };
    const Row rows[] = {{"(I3)", 0, "  0"},     {"(I3)", 9, "  9"},     {"(I3)", -9, " -9"},   {"(I3)", 10, " 10"},
                        {"(I3)", -10, "-10"},   {"(I3)", 99, " 99"},    {"(I3)", -99, "-99"},  {"(I3)", 100, "100"},
                        {"(I3)", -100, "***"},  {"(I6)", -42, "   -42"}, {"(I4.3)", 7, " 007"}, {"(I3.0)", 0, "   "},
                        {"(I2,I3)", -5, "-5 -5"}};
    for (const Row& r : rows) {
        StringRecords out;
        const std::string_view f(r.fmt);
        ASSERT_EQ(f.find(',') == f.npos ? write_records(out, f, {r.v}) : write_records(out, f, {r.v, r.v}), IO_OK);
        EXPECT_EQ(out.recs, std::vector<std::string>{r.want}) << r.fmt << " " << r.v;
    }
}

// A lone Iw or Fw.d written to a field, and a lone A written to a record, take a short way; a
// colon after the edit sends the same transfer the general way. Both give the same bytes and
// status, on fields wider and narrower than the edit and on values that do not fit.
TEST(FormatWrite, LoneEditsMatchTheGeneralWay) {
    const int16_t shorts[] = {-42};
    const double reals[] = {2.675};
    struct Case {
        const char* fmt;
        std::vector<OutItem> items;
        std::size_t len;
    };
    const std::vector<Case> cases = {
        {"I4", {7}, 4}, {"I4", {-123}, 9}, {"I4", {12345}, 6}, {"I4.3", {5}, 4}, {"I4.0", {0}, 5},
        {"I1", {-5}, 3}, {"I4", {OutItem::ints16(shorts, 1)}, 4}, {"I6", {7}, 4}, {"I4", {2.5}, 8},
        {"F12.02", {3.14159}, 12}, {"F12.02", {-0.004}, 15}, {"F12.02", {1e12}, 12}, {"F12.02", {kNaN}, 12},
        {"F12.02", {-kInf}, 12}, {"F12.02", {2.5e-320}, 12}, {"F12.02", {-0.0}, 12}, {"F5.1", {0.25f}, 5},
        {"F4.3", {0.5}, 4}, {"F7.4", {OutItem::reals(reals, 1)}, 7}, {"F5.1", {2.5}, 3}, {"F5.1", {7}, 5},
        {"3F5.1", {1.5}, 5},
    };
    for (const Case& c : cases) {
        char fast[16], general[16];
        std::memset(fast, '#', sizeof fast);
        std::memset(general, '#', sizeof general);
        const std::string f1 = std::string("(") + c.fmt + ")", f2 = std::string("(") + c.fmt + ",:)";
        const int s1 = with_list(c.items, [&](OutList l) { return write_internal(fast, c.len, f1, l); });
        const int s2 = with_list(c.items, [&](OutList l) { return write_internal(general, c.len, f2, l); });
        EXPECT_EQ(s1, s2) << f1;
        EXPECT_EQ(std::string_view(fast, sizeof fast), std::string_view(general, sizeof general)) << f1;
    }
    const FChar<5> name = fchar<5>("ab");
    const std::vector<std::vector<OutItem>> lists = {{""}, {"a text"}, {name}, {OutItem::chars(&name, 1)}, {"x", "y"},
                                                     {7}};
    for (const char* fmt : {"200A", "A", "A3"}) {
        for (const auto& items : lists) {
            StringRecords fast, general;
            const std::string f1 = std::string("(") + fmt + ")", f2 = std::string("(") + fmt + ",:)";
            const int s1 = with_list(items, [&](OutList l) { return write_records(fast, f1, l); });
            const int s2 = with_list(items, [&](OutList l) { return write_records(general, f2, l); });
            EXPECT_EQ(s1, s2) << f1;
            EXPECT_EQ(fast.recs, general.recs) << f1;
        }
    }
}

// Writes items under "(body)" and, led by a group of 300 items that write nothing (which
// sends every write the general walk), under "(300(BN),body)": to records, and to fields of
// each length in lens (up to 70) filled with '#' before; expects the same status and bytes.
void expect_general_walk_writes(const std::string& body, const std::vector<OutItem>& items,
                                std::initializer_list<std::size_t> lens) {
    const std::string f1 = "(" + body + ")", f2 = "(300(BN)," + body + ")";
    StringRecords shortcut, general;
    const int s1 = with_list(items, [&](OutList l) { return write_records(shortcut, f1, l); });
    const int s2 = with_list(items, [&](OutList l) { return write_records(general, f2, l); });
    EXPECT_EQ(s1, s2) << f1;
    EXPECT_EQ(shortcut.recs, general.recs) << f1;
    for (const std::size_t len : lens) {
        char in1[70], in2[70];
        std::memset(in1, '#', sizeof in1);
        std::memset(in2, '#', sizeof in2);
        const int t1 = with_list(items, [&](OutList l) { return write_internal(in1, len, f1, l); });
        const int t2 = with_list(items, [&](OutList l) { return write_internal(in2, len, f2, l); });
        EXPECT_EQ(t1, t2) << f1 << " " << len;
        EXPECT_EQ(std::string_view(in1, sizeof in1), std::string_view(in2, sizeof in2)) << f1 << " " << len;
    }
}

// Descriptors of a few hundred items at most are walked as one written-out line (groups and
// repeat counts expanded); longer ones by the general walk. Led by a group of 300 items that
// write nothing, the same descriptor takes the general walk: both give the same records and
// status, through reversions, slashes, colons, tabs, literals and nested groups.
TEST(FormatWrite, WrittenOutWalkMatchesTheGeneralOne) {
    const int32_t iv[] = {1, -22, 333, 4, 55, -6, 7, 8, 9, 10, 11, 12, 13};
    const double rv[] = {0.5, -1.25, 3.125, 1234.5678, -0.004, 2.675, 1e9, 7, 8, 9, 10, 11};
    const FChar<3> tv[] = {fchar<3>("ab"), fchar<3>("cde"), fchar<3>("f"), fchar<3>("ghi")};
    FChar<1> bar[46];
    for (int k = 0; k < 46; ++k) bar[k] = k % 3 == 0 ? " " : "I";
    struct Case {
        const char* body;
        std::vector<OutItem> items;
    };
    const std::vector<Case> cases = {
        {"I4,4F10.3,10X,I4", {OutItem::ints(iv, 1), OutItem::reals(rv, 4), OutItem::ints(iv + 1, 1)}},
        {"I4,4F10.3,10X,I4", {OutItem::ints(iv, 1), OutItem::reals(rv, 2)}},  // stops mid-record
        {"I3", {OutItem::ints(iv, 5)}},                                       // reverts to the start
        {"I2,2(I4,'|',F6.2)", {OutItem::ints(iv, 1), 5, 2.5, 6, 3.5, 7, 4.5}},
        {"'h',(I3,2(1X,F5.1)),'t'", {1, 1.5, 2.5, 2, 3.5, 4.5, 3, 5.5}},
        {"A3,2(I2,3(F5.1)),'|'", {OutItem::chars(tv, 1), 1, 1.5, 2.5, 3.5, 2, 4.5}},
        {"3I3/2(F6.1,:,',')", {OutItem::ints(iv, 3), OutItem::reals(rv, 5)}},
        {"I3,2/,I3", {OutItem::ints(iv, 4)}},
        {"'ab',2I2,T2,I1,TL1,A1,TR2,A", {OutItem::ints(iv, 3), OutItem::chars(tv, 2)}},
        {"E13.4,2X,E13.4,F6.2,F7.0,1X,6A1", {0.5, 1e-3, 2.5, 123.0, OutItem::chars(tv, 4), 4.5, "e"}},
        {"2(2(2(I2)))", {OutItem::ints(iv, 13)}},
        {"I2,F5.1", {1, 2}},  // an item of the wrong kind
        {"'no items'", {1}},  // items but no data edit
        {"120(1X,I1)", {OutItem::ints(iv + 3, 4)}},
        // A1 items in a row over runs of texts: a bar of 46 one-character texts, runs shorter and
        // longer than the row, runs that end inside it, empty texts and a row broken by A2.
        {"E13.4,2X,E13.4,F6.2,F7.0,1X,46A1", {0.5, 1e-3, 2.5, 123.0, OutItem::chars(bar, 46)}},
        {"F4.1,10A1", {1.5, OutItem::chars(bar, 46)}},
        {"5A1", {OutItem::chars(tv, 2), OutItem::chars(tv + 2, 2), "xyz", OutItem::chars(tv, 3)}},
        {"3A1", {OutItem::chars(tv, 4), "", "ab", ""}},
        {"2A1,A2,2A1", {OutItem::chars(tv, 4), OutItem::chars(tv, 4)}},
        {"4X,3A1,T2,2A1", {OutItem::chars(tv + 1, 3), OutItem::chars(tv, 2)}},
    };
    for (const Case& c : cases) expect_general_walk_writes(c.body, c.items, {40});
    // A1 takes the first character of its text, and a blank for an empty text.
    StringRecords a1;
    ASSERT_EQ(write_records(a1, "(4A1)", {"", "xyz", "q", OutItem::chars(tv + 1, 1)}), IO_OK);
    EXPECT_EQ(a1.recs, std::vector<std::string>{" xqc"});
}

// A descriptor of I, F and X edits only, given one value per data item, is written without a
// walk; led by a group of 300 items that write nothing, the same descriptor takes the general
// walk. Both give the same records, fields and status: on halves at the last decimal, signed
// zeros, NaN and infinities, values too wide for their fields, leading and trailing X, items
// of the wrong kind, too few or too many items, runs and single-precision items.
TEST(FormatWrite, FieldsWithoutAWalkMatchTheGeneralOne) {
    const int32_t iv[] = {12, -3};
    const double rv[] = {0.0005, -2.5e-4};
    const std::vector<double> reals = {0.0, -0.0, 0.0005, 0.0015, -0.0005, 2.5e-4, -2.5e-4, 0.125, 2.675,
                                       999999.9995, -99999.9995, 1e9, -1e9 + 0.5, 123456789.123, kNaN,
                                       -kNaN, kInf, -kInf, 9.9995, -9.9995, kDenorm, 0.3, 1.0 / 3.0};
    struct Case {
        const char* body;
        std::vector<OutItem> items;
    };
    std::vector<Case> cases = {
        {"I4,4F10.3,10X,I4", {7, 0.5, -1.25, 3.125, -0.004, 12}},
        {"I4,4F10.3,10X,I4", {-999, 1234567.5, 2.675, 0.0005, -0.0005, 10000}},  // stars
        {"I4,4F10.3,10X,I4", {7, 0.5, -1.25, 3.125, -0.004}},                  // too few items
        {"I4,4F10.3,10X,I4", {7, 0.5, -1.25, 3.125, -0.004, 1, 2}},            // too many: reversion
        {"I4,4F10.3,10X,I4", {7, 0.5, 1, 3.125, -0.004, 12}},                  // an integer for F
        {"I4,4F10.3,10X,I4", {7.0, 0.5, -1.25, 3.125, -0.004, 12}},            // a real for I
        {"I4,4F10.3,10X,I4", {7, 0.5, -1.25, 3.125, -0.004, "x"}},             // a text for I
        {"I4,4F10.3,10X,I4", {OutItem::ints(iv, 1), 0.5, -1.25, 3.125, -0.004, OutItem::ints(iv + 1, 1)}},
        {"I4,4F10.3,10X,I4", {7, OutItem::reals(rv, 2), 3.125, -0.004, 12}},
        {"I4,4F10.3,10X,I4", {7, OutItem::reals(rv, 0), 0.5, -1.25, 3.125, -0.004, 12}},
        {"3X,I2,2X", {5}},
        {"BN,I3.2,TR2,F4.1,BZ,1X", {-4, 0.25f}},
        {"F1.0,F2.1,F3.2,I1", {0.4, 0.06, -0.004, 0}},
        {"F7.6,F12.6,F9.0,I6.6", {0.0000005, -0.0000025, 1.5e8, -7}},
        {"2(I3,1X,F6.2)", {1, 2.5, 2, -3.5}},
    };
    for (const double x : reals) {
        cases.push_back({"I4,4F10.3,10X,I4", {1, x, x * x, -x, x / 3, -1}});
        cases.push_back({"F12.6,F5.1,F3.0,F8.4,F9.5,F10.2,F14.7", {x, x, x, x, x, x, x}});
    }
    for (const Case& c : cases) expect_general_walk_writes(c.body, c.items, {40, 58, 70});
}

// A run of values under a descriptor of one I or F edit makes a record per value without a
// walk; led by a group of 300 items that write nothing, the same write takes the general
// walk. Both give the same records and status, also when the sink refuses a record midway.
TEST(FormatWrite, RecordPerElementMatchesTheGeneralWalk) {
    const double rv[] = {0.005, -0.005, 2.675, -0.0, kNaN, -kInf, 1e12, 999999999.995, 0.125, kDenorm};
    const int32_t iv[] = {0, -1, 99999, -99999, 100000, INT32_MIN, 42};
    const int16_t sv[] = {7, -8};
    struct Case {
        const char* body;
        std::vector<OutItem> items;
    };
    const std::vector<Case> cases = {
        {"F12.02", {OutItem::reals(rv, std::size(rv))}},
        {"F12.2", {OutItem::reals(rv, 1)}},
        {"2X,F7.3,3X", {OutItem::reals(rv, std::size(rv))}},
        {"BN,F4.0", {OutItem::reals(rv, std::size(rv))}},
        {"F16.9", {OutItem::reals(rv, std::size(rv))}},
        {"I6", {OutItem::ints(iv, std::size(iv))}},
        {"1X,I3.2", {OutItem::ints(iv, std::size(iv))}},
        {"I6", {OutItem::reals(rv, 2)}},      // a real for I
        {"F6.1", {OutItem::ints(iv, 2)}},     // an integer for F
        {"F6.1", {OutItem::reals(rv, 0)}},    // no values
        {"I6", {OutItem::ints16(sv, 2)}},
        {"1X,(F6.1)", {OutItem::reals(rv, 4)}},  // reverts to the group
    };
    for (const Case& c : cases) expect_general_walk_writes(c.body, c.items, {40});

    // A sink that takes three records and refuses the fourth.
    class Refusing final : public RecordSink {
    public:
        int put(std::string_view r) override {
            if (recs.size() == 3) return IO_ERR_SYSTEM;
            recs.emplace_back(r);
            return IO_OK;
        }
        std::vector<std::string> recs;
    };
    Refusing shortcut, general;
    EXPECT_EQ(write_records(shortcut, "(F9.3)", {OutItem::reals(rv, std::size(rv))}), IO_ERR_SYSTEM);
    EXPECT_EQ(write_records(general, "(300(BN),F9.3)", {OutItem::reals(rv, std::size(rv))}), IO_ERR_SYSTEM);
    EXPECT_EQ(shortcut.recs, general.recs);
    EXPECT_EQ(shortcut.recs, (std::vector<std::string>{"    0.005", "   -0.005", "    2.675"}));
}

// Records gathered in a block and written to a unit come out as the lines they were, through
// the block's growth from nothing and past the room reserved, with empty records among them;
// a cleared block gathers anew, and an empty one writes nothing.
class RecordBlockTest : public testing::EngineTest {};

TEST_F(RecordBlockTest, GatheredRecordsAreWrittenAsTheirLines) {
    RecordBlock block;
    std::string want;
    for (int k = 0; k < 300; ++k) {
        const std::string rec(static_cast<std::size_t>(k % 7 == 0 ? 0 : k % 61), static_cast<char>('a' + k % 26));
        ASSERT_EQ(write_records(block, "(A)", {rec}), IO_OK);
        want += rec + "\n";
    }
    ASSERT_EQ(io_open(60, "BLOCK.TXT"), IO_OK);
    block.write_to(60);
    block.clear();
    block.reserve(10);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(write_list(block, {k, 0.5 * k}), IO_OK);
    block.write_to(60);
    block.clear();
    block.write_to(60);
    io_close(60);
    EXPECT_EQ(testing::read_file(file("BLOCK.TXT")), want + " 0 0.0\n 1 0.5\n 2 1.0\n");
}

// Records of numbers formed in place in the block are those a free write of the same list
// makes, byte for byte: on whole numbers, signed zeros, extremes, subnormals, non-numbers and
// negative indices, and over the block's growth from nothing.
TEST_F(RecordBlockTest, NumberRecordsAreThoseOfAFreeWrite) {
    const double xs[] = {0.0, -0.0, 1.0, -7.0, 0.1, 1.0 / 3.0, 0.7468545441053454, 1e15, 1e16, 1e21, 1e-5, 1e-4,
                         123456789012345678.0, 9007199254740993.0, 1e-300, kDenorm, -2.5e300,
                         std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(), kInf, -kInf, kNaN};
    const int32_t is[] = {0, 1, 9, 10, -1, -10, 1234567, std::numeric_limits<int32_t>::max(),
                          std::numeric_limits<int32_t>::min()};
    RecordBlock fast, general;
    for (int round = 0; round < 20; ++round) {
        for (const double x : xs) {
            for (const int32_t i : is) {
                fast.put_list(i, x);
                ASSERT_EQ(write_list(general, {i, x}), IO_OK);
            }
            fast.put_list(x);
            ASSERT_EQ(write_list(general, {x}), IO_OK);
        }
    }
    EXPECT_EQ(fast.size(), general.size());
    ASSERT_EQ(io_open(60, "FAST.TXT"), IO_OK);
    ASSERT_EQ(io_open(61, "GENERAL.TXT"), IO_OK);
    fast.write_to(60);
    general.write_to(61);
    io_close(60);
    io_close(61);
    const std::string got = testing::read_file(file("FAST.TXT"));
    EXPECT_EQ(got, testing::read_file(file("GENERAL.TXT")));
    EXPECT_EQ(got.substr(0, 28), " 0 0.0\n 1 0.0\n 9 0.0\n 10 0.0");
}

// The significant digits and the exponent of Ew.d are those of std::to_chars rounding to d
// digits (halves to even): next to powers of ten (where the exponent moves), on values that
// round up to one, on exact halves and on random values of many magnitudes.
TEST(FormatOutput, ExponentFormDigitsAreCorrectlyRounded) {
    std::vector<double> xs = {0.95, 0.995, 9.9995, 99.5, 0.0999996, 1.0, 12345.0, 2.5, 0.125, 1e22, 9.5e21, 1e-19,
                              0.45, 5e-5, 123456789012345678.0};
    for (int k = -25; k <= 24; ++k) {
        const double p = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, kInf), 0.5 * p, 0.95 * p, 9.5 * p, 9.95 * p})
            xs.push_back(x);
    }
    std::mt19937_64 rng(52);
    for (int k = 0; k < 5000; ++k) {
        const double mant = 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53;
        xs.push_back(std::ldexp(mant, static_cast<int>(rng() % 200) - 100));
        xs.push_back(std::ldexp(static_cast<double>((rng() >> 30) | 1), -static_cast<int>(rng() % 30)));  // halves
    }
    char field[48];
    for (const double x : xs) {
        for (const int d : {1, 2, 3, 4, 5, 7, 10, 15, 17, 18, 20}) {
            const std::string fmt = "(E40." + std::to_string(d) + ")";
            ASSERT_EQ(write_internal(field, 40, fmt, {x}), IO_OK);
            char ref[64];
            const auto r = std::to_chars(ref, ref + sizeof ref, x, std::chars_format::scientific, d - 1);
            std::string digits(1, ref[0]);
            if (d > 1) digits.append(ref + 2, static_cast<std::size_t>(d - 1));
            const int e = std::atoi(std::string(std::strchr(ref, 'e') + 1, r.ptr).c_str()) + 1;
            char exp[8];
            std::snprintf(exp, sizeof exp, std::abs(e) <= 99 ? "E%c%02d" : "%c%03d", e < 0 ? '-' : '+', std::abs(e));
            const std::string want = "0." + digits + exp;
            const std::string got(field, 40);
            ASSERT_EQ(got.substr(40 - want.size()), want) << fmt << " " << x;
        }
    }
}

// Where rounding to d digits carries into the next power of ten the exponent moves by one: the
// doubles on both sides of 10^p and of 10^p (1 - 0.5 10^-d), for every d the integer scaling
// takes, give the digits and exponent of printf's correctly rounded %.*e.
TEST(FormatOutput, ExponentFormCarriesAtPowersOfTen) {
    char field[40], ref[64];
    for (int p = -20; p <= 22; ++p) {
        const double pw = std::strtod(("1e" + std::to_string(p)).c_str(), nullptr);
        for (int d = 1; d <= 18; ++d) {
            const std::string fmt = "(E40." + std::to_string(d) + ")";
            for (double x : {pw, pw * (1 - 0.5 * std::pow(10.0, -d))}) {
                for (int k = 0; k < 12; ++k) x = std::nextafter(x, 0.0);
                for (int k = 0; k < 24; ++k, x = std::nextafter(x, kInf)) {
                    ASSERT_EQ(write_internal(field, sizeof field, fmt, {x}), IO_OK);
                    std::snprintf(ref, sizeof ref, "%.*e", d - 1, x);
                    std::string digits(1, ref[0]);
                    if (d > 1) digits.append(ref + 2, static_cast<std::size_t>(d - 1));
                    const int e = std::atoi(std::strchr(ref, 'e') + 1) + 1;
                    char want[64];
                    std::snprintf(want, sizeof want, "0.%sE%c%02d", digits.c_str(), e < 0 ? '-' : '+', std::abs(e));
                    const std::string_view got(field, sizeof field);
                    ASSERT_EQ(got.substr(sizeof field - std::strlen(want)), want) << fmt << " " << x;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Free transfers

TEST(FormatList, WriteLayout) {
    FChar<6> name = fchar<6>("abc");
    const std::string t = list_text({7, -2.5, 1e20, 3.0, INT32_MIN, name, 0.5f});
    EXPECT_EQ(t, " 7 -2.5 1E+20 3.0 -2147483648 abc    0.5");
    StringRecords out;
    ASSERT_EQ(write_list(out, {7, -2.5, 1e20, 3.0, INT32_MIN, name, 0.5f}), IO_OK);
    EXPECT_EQ(out.recs, std::vector<std::string>{t});
}

TEST(FormatList, DoublesRoundTripExactly) {
    const double xs[] = {0.1, 1.0 / 3.0, 1e-300, -2.5e300, kDenorm, 3 * kDenorm,
                         std::numeric_limits<double>::max(), -0.0, 1.0, 123456789012345678.0,
                         2.2250738585072014e-308, kInf, -kInf};
    StringRecords s;
    ASSERT_EQ(write_list(s, {OutItem::reals(xs, std::size(xs)), INT32_MIN, 0.1f}), IO_OK);
    double back[std::size(xs)];
    int32_t i = 0;
    float f = 0;
    ASSERT_EQ(read_list(s, {InItem::reals(back, std::size(xs)), i, f}), IO_OK);
    for (std::size_t k = 0; k < std::size(xs); ++k)
        EXPECT_TRUE(same_bits(back[k], xs[k])) << k << ": " << back[k];
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_EQ(f, 0.1f);
    double nan = 0;
    ASSERT_EQ(read_list_internal(list_text({kNaN}), {nan}), IO_OK);
    EXPECT_TRUE(std::isnan(nan));
}

// A free write of a few numbers, each given as one value, makes its record at once; the same
// numbers given as runs of one element take the general way. Both make the same record, for
// integers at the ends of their range, signed zeros, NaN, infinities, single-precision values
// and doubles of every form (fixed, scientific, whole).
TEST(FormatList, FewNumbersMakeTheRecordOfTheGeneralWay) {
    const std::vector<double> reals = {0.0, -0.0, 1.0, -2.5, 0.1, 1.0 / 3.0, -0.7468545441053454, 1e15, 1e16, 1e-5,
                                       -1e-4, 123456789012345678.0, kDenorm, std::numeric_limits<double>::max(),
                                       kInf, -kInf, kNaN, 2.5e-4, 5e-4};
    const std::vector<int32_t> ints = {0, 7, -9, 10, -10, 12345, INT32_MAX, INT32_MIN};
    for (const int32_t i : ints) {
        for (const double x : reals) {
            const float f = static_cast<float>(x);
            const std::vector<std::vector<OutItem>> lists = {
                {i, x}, {x, i}, {x}, {i}, {i, x, f, i}, {f, x, -x, x / 7}};
            const std::vector<std::vector<OutItem>> runs = {
                {OutItem::ints(&i, 1), OutItem::reals(&x, 1)}, {OutItem::reals(&x, 1), OutItem::ints(&i, 1)},
                {OutItem::reals(&x, 1)}, {OutItem::ints(&i, 1)}, {i, x, f, OutItem::ints(&i, 1)},
                {f, x, -x, x / 7, OutItem::ints(&i, 0)}};
            for (std::size_t k = 0; k < lists.size(); ++k) {
                StringRecords direct, general;
                ASSERT_EQ(with_list(lists[k], [&](OutList l) { return write_list(direct, l); }), IO_OK);
                ASSERT_EQ(with_list(runs[k], [&](OutList l) { return write_list(general, l); }), IO_OK);
                EXPECT_EQ(direct.recs, general.recs) << i << " " << x << " list " << k;
            }
        }
    }
    StringRecords none;
    ASSERT_EQ(write_list(none, {}), IO_OK);
    EXPECT_EQ(none.recs, std::vector<std::string>{""});
}

// A free record longer than any buffer of the writer comes out whole: numbers across the
// buffer's end, a text longer than the buffer, and numbers after it.
TEST(FormatList, LongRecordsAreWhole) {
    const std::string text(700, 'q');
    std::vector<int32_t> ints;
    std::string want;
    for (int32_t k = 0; k < 90; ++k) {
        ints.push_back(k * 1000003 - 40000000);
        want += " " + std::to_string(ints.back());
    }
    want += " " + text + " 2.5 -7.0 1E-20";
    StringRecords out;
    ASSERT_EQ(write_list(out, {OutItem::ints(ints.data(), 90), text, 2.5, -7.0, 1e-20}), IO_OK);
    EXPECT_EQ(out.recs, std::vector<std::string>{want});
    EXPECT_EQ(list_text({OutItem::ints(ints.data(), 90), text, 2.5, -7.0, 1e-20}), want);
}

// The record of one real gathered by its writer is the record a free write of it makes.
TEST(FormatList, OneRealAppendedAsAFreeWriteMakesIt) {
    const double xs[] = {0.0, -0.0, 1.0, -1.0, 0.1, 1.0 / 3.0, 0.7468545441053454, 1e20, 1e21, 1e-5, 1e-4,
                         123456789012345678.0, 9007199254740993.0, 1e-300, kDenorm, -2.5e300,
                         std::numeric_limits<double>::max(), kInf, -kInf, kNaN};
    std::string all;
    for (const double x : xs) {
        std::string one = "x";
        append_list_real(one, x);
        EXPECT_EQ(one, "x" + list_text({x})) << x;
        append_list_real(all, x);
    }
    EXPECT_EQ(all.substr(0, 12), " 0.0 -0.0 1.");
}

// The shortest text of a free write is the text of std::to_chars, character for character:
// on the values where the layout switches (1e-5, 1e16), on powers of ten and of two, on halves
// and short decimals, on subnormals and signed zeros, and on millions of random bit patterns
// (over all exponents, and over the exponents of everyday values).
TEST(FormatList, ShortestTextIsThatOfToChars) {
    std::size_t differ = 0;
    auto check = [&](double x) {
        char want[64], got[64];
        const std::string_view w(want, static_cast<std::size_t>(std::to_chars(want, want + 64, x).ptr - want));
        const std::string_view g(got, static_cast<std::size_t>(shortest_real_text(got, x) - got));
        if (w != g && ++differ <= 10) ADD_FAILURE() << w << " but " << g;
    };
    std::vector<double> edge = {0.0, -0.0, kDenorm, -kDenorm, 2.2250738585072014e-308, 1e-5, 1e-4,
                                9.999999999999999e-6, 1.0000000000000001e-5, 1e15, 1e16, 9.999999999999998e15,
                                9007199254740991.0, 9007199254740992.0, 9007199254740993.0, 0.1, 0.3, 2.5, 0.5,
                                1.5e-7, 123456.0, 0.7468545441053454, std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::epsilon(), kInf, -kInf};
    for (int k = -1074; k <= 1023; ++k) {
        const double p = std::ldexp(1.0, k);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, kInf), 3 * p, 5 * p}) edge.push_back(x);
    }
    for (int k = -325; k <= 308; ++k) {
        const double p = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
        for (double x : {p, std::nextafter(p, 0.0), std::nextafter(p, kInf), 5 * p, 25 * p, 0.5 * p})
            edge.push_back(x);
    }
    // Digit strings of every length up to 17 at the edges of their length (all nines, one and
    // zeros and one), at several scales.
    for (int k = 1; k <= 17; ++k) {
        for (const std::string& digits : {std::string(static_cast<std::size_t>(k), '9'),
                                          "1" + std::string(static_cast<std::size_t>(k - 1), '0'),
                                          "1" + std::string(static_cast<std::size_t>(k > 1 ? k - 2 : 0), '0') + "1"}) {
            for (int e : {-k - 3, -k, -k / 2, 0, 3})
                edge.push_back(std::strtod((digits + "e" + std::to_string(e)).c_str(), nullptr));
        }
    }
    for (int n = 1; n <= 100000; ++n) {
        edge.push_back(n);
        edge.push_back(n / 1000.0);
        edge.push_back(n * 0.5 + 0.25);
        edge.push_back(std::ldexp(static_cast<double>(n), -60));
    }
    for (const double x : edge) {
        check(x);
        check(-x);
    }
    std::mt19937_64 rng(52);
    for (int k = 0; k < 2000000; ++k) {
        const uint64_t b = rng();
        double x;
        std::memcpy(&x, &b, sizeof x);
        check(x);
        // The same mantissa with an exponent of the values written every day.
        const uint64_t near = (b & 0x800fffffffffffffULL) | (static_cast<uint64_t>(767 + (b >> 52) % 320) << 52);
        std::memcpy(&x, &near, sizeof x);
        check(x);
    }
    // Short decimals: values with few digits and their neighbours.
    for (int k = 0; k < 300000; ++k) {
        const uint64_t r = rng();
        const double x = static_cast<double>(r % 100000) * std::pow(10.0, static_cast<int>((r >> 40) % 40) - 25);
        check(x);
        check(std::nextafter(x, kInf));
    }
    EXPECT_EQ(differ, 0u);
}

TEST(FormatList, ReadSeparatorsRepeatsAndNulls) {
    struct Row {
        std::vector<std::string> recs;
        int status;
        std::vector<int32_t> expect;  // four items, each starting at -1
        std::size_t records_used;
    };
    const Row rows[] = {
        {{"1,2, 3 ,4"}, IO_OK, {1, 2, 3, 4}, 1},
        {{"1 2", "", "   ", "3", "4 5 6"}, IO_OK, {1, 2, 3, 4}, 5},  // blank records skipped
        {{"1,", "2 3", "4"}, IO_OK, {1, 2, 3, 4}, 3},                // a record end is no null
        {{"1,,3,4"}, IO_OK, {1, -1, 3, 4}, 1},
        {{",2 , ,4"}, IO_OK, {-1, 2, -1, 4}, 1},
        {{"2*5 7", "8"}, IO_OK, {5, 5, 7, 8}, 2},
        {{"3*,4"}, IO_OK, {-1, -1, -1, 4}, 1},
        {{"1 2 / 9", "10"}, IO_OK, {1, 2, -1, -1}, 1},               // slash ends the list
        {{"1", "/"}, IO_OK, {1, -1, -1, -1}, 2},
        {{"9 5*1"}, IO_OK, {9, 1, 1, 1}, 1},                  // a repeat past the last item
        {{"1,2"}, IO_END, {1, 2, -1, -1}, 1},
        {{}, IO_END, {-1, -1, -1, -1}, 0},
        {{"1 1.5 3 4"}, IO_ERR_DATA, {1, -1, -1, -1}, 1},
        {{"abc"}, IO_ERR_DATA, {-1, -1, -1, -1}, 1},
        {{"2147483648"}, IO_ERR_DATA, {-1, -1, -1, -1}, 1},
        {{"1 '2'"}, IO_ERR_DATA, {1, -1, -1, -1}, 1},
        {{"0*1"}, IO_ERR_DATA, {-1, -1, -1, -1}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.recs));
        StringRecords src = records(row.recs);
        int32_t v[4] = {-1, -1, -1, -1};
        EXPECT_EQ(read_list(src, {InItem::ints(v, 4)}), row.status);
        EXPECT_EQ(std::vector<int32_t>(v, v + 4), row.expect);
        EXPECT_EQ(src.pos, row.records_used);
    }
}

TEST(FormatList, ReadRealsAndTexts) {
    struct Row {
        const char* text;
        double expect;
    };
    const Row good[] = {{"1", 1.0},       {"1.5", 1.5},     {"-2e3", -2000.0}, {"1d3", 1000.0},
                        {"1.5D+03", 1500.0}, {"+.25", 0.25}, {"1.5+3", 1500.0},  {"-0", -0.0},
                        {"1E-400", 0.0},  {"3.", 3.0}};
    for (const Row& row : good) {
        SCOPED_TRACE(row.text);
        double x = -7;
        ASSERT_EQ(read_list_internal(row.text, {x}), IO_OK);
        EXPECT_TRUE(same_bits(x, row.expect)) << x;
    }
    for (const char* bad : {"abc", "1.2.3", "e5", "-", ".", "1e", "1.5x", "'1'"}) {
        SCOPED_TRACE(bad);
        double x = -7;
        EXPECT_EQ(read_list_internal(bad, {x}), IO_ERR_DATA);
        EXPECT_EQ(x, -7.0);
    }
    FChar<6> a, b, c, d;
    a = b = c = d = "?";
    ASSERT_EQ(read_list_internal("'it''s' \"x, y\" plain,2*'q'", {a, b, c, d}), IO_OK);
    EXPECT_EQ(a, "it's");
    EXPECT_EQ(b, "x, y");
    EXPECT_EQ(c, "plain");
    EXPECT_EQ(d, "q");
    // A quoted text may go on in the next record; a text longer than the item is cut.
    StringRecords src = records({"  'abc", "defgh' 5"});
    int32_t n = 0;
    ASSERT_EQ(read_list(src, {a, n}), IO_OK);
    EXPECT_EQ(a, "abcdef");
    EXPECT_EQ(n, 5);
}

}  // namespace
}  // namespace qbx
