// Intrinsics with the arithmetic of the original routines: rounding half away from zero,
// truncation toward zero, remainders with the sign of the dividend, sign transfer, and
// single-precision constants widened to double.
#pragma once

#include <cmath>
#include <cstdint>

namespace qbx {

// Nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3).
inline int32_t NINT(double x) { return static_cast<int32_t>(std::lround(x)); }

// Truncation toward zero; values beyond the 32-bit range (and NaN, as 0) are held at its ends
// instead of converting with undefined behaviour.
inline int32_t INT(double x) {
    if (!(x == x)) return 0;
    if (x >= 2147483647.0) return 2147483647;
    if (x <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(x);  // the conversion truncates toward zero
}

// Remainder with the sign of the dividend.
inline int32_t MOD(int32_t a, int32_t p) { return a % p; }
inline double MOD(double a, double p) { return std::fmod(a, p); }

// |a| with the sign of b (b = 0 counts as positive for integers).
inline int32_t SIGN(int32_t a, int32_t b) {
    const int32_t m = a < 0 ? -a : a;
    return b >= 0 ? m : -m;
}
inline double SIGN(double a, double b) { return std::copysign(std::fabs(a), b); }

// A constant that the original holds in single precision, used with its widened value:
// single(0.1f) is 0.10000000149011612.
constexpr double single(float f) { return static_cast<double>(f); }

// Integer arithmetic that wraps modulo 2^32 as the original's 32-bit integers do.
inline int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace qbx
