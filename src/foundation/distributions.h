// Distribution functions for the tests of the engine: the logarithm of the gamma function,
// the tails of the standard normal distribution, the incomplete beta ratio and the upper tail
// of the F distribution built on it, the upper tail of the chi-square distribution and the
// standard normal quantile.
//
// These are leaves: none of them announces itself on the trace stack, and only the
// beta-ratio routines (FPROBU, BETAINC) set IER (5, for non-positive degrees of freedom or
// shape parameters). Several constants are the single-precision values the original
// computation used; they are written with their widened value on purpose and must not be
// replaced by the exact fractions, so the results are those of the original to the last
// digits: log gamma within about 2e-8 of the true value, the normal tail, the beta ratio and
// the F and chi-square tails (up to 60 degrees of freedom) within about 1e-7 relative. The
// quantile is off by about 1.2e-5 towards 0 in the centre (more in the far tails), because
// the constant term of its erfc approximation differs from the step's by 1e-5; so P just
// above 0.5 (within about 5e-6 of it) gives a small negative value, and below 0.5 a small
// positive one.
#pragma once

#include <cstdint>

namespace qbx {

// Natural logarithm of the gamma function of X (Stirling's series after shifting X to 7 or
// more); 0 for X <= 0.
double GAMLOG2(double X);
// The same computation under its second name (kept for completeness; nothing calls it).
double GAMLOG1(double X);

// P(Z > X) when UPPER is true (its lowest bit is 1), P(Z < X) otherwise, Z standard normal
// (the normal-integral algorithm AS 66). A probability above one half is formed as 1 minus
// the small tail, and is exactly 1 more than 7 standard deviations out; a small tail is 0
// more than 18.66 standard deviations out.
double NORTAIL(double X, int32_t UPPER);

// P(F(DF1, DF2) > F), the incomplete beta ratio I_x(DF2/2, DF1/2) at
// x = DF2 / (DF2 + DF1 F). Non-positive (or not-a-number) degrees of freedom set IER 5 and
// return that ratio; a ratio outside [0, 1] (a negative F) is returned as it stands.
double FPROBU(double F, double DF1, double DF2);

// The incomplete beta ratio I_X(P, Q) (AS 63 with Soper's reduction, accuracy 1e-8).
// P or Q not positive (or not a number): IER 5 and the result is X. An X below 0 or above
// 1 is replaced by 0 or 1 in the caller's variable, which is then the result.
double BETAINC(double& X, double P, double Q);

// PR := P(chi-square with NU degrees of freedom > X): an exact finite sum for NU <= 60 and
// the Wilson-Hilferty normal approximation above. X <= 0 or NU <= 0 give 1.
void CHIPROB(double X, int32_t NU, double& PR);

// Z := the standard normal quantile of P, by Newton steps on the erfc approximation 7.1.26
// of Abramowitz and Stegun; NORMINV(0.5) is exactly 0 and the result is odd about 0.5.
// The quantile has no finite value outside the open interval (0, 1); there the result is
// defined as the limit: P = 1 gives +infinity, P = 0 gives -infinity, and a P above 1,
// below 0 or not a number gives not-a-number. So a confidence level of 100 percent (or a
// wrong one) cannot turn into a finite limit that looks valid.
void NORMINV(double& Z, double P);

}  // namespace qbx
