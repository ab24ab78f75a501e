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
// digits. Their accuracy, measured against R 4.2.2: log gamma within about 2e-8 of the true
// value; the normal tail, and the chi-square tail up to 60 degrees of freedom, within about
// 1e-7 relative.
// The beta ratio and the F tail stop their series at a term of 1e-8, which leaves an error
// that grows in proportion to the degrees of freedom of the slowly converging side: it is
// largest for F just above 1 (just below 1 when the numerator has the large count), at most
// 2.5e-9 x df absolute and 7.7e-9 x df relative. So the F tail is within about 1e-7 relative
// up to 15 degrees of freedom, 2.2e-7 at 30, 7.7e-7 at 100, 7.5e-6 at 1000, and 7e-5
// relative (2.2e-5 absolute) at 10000, the size of the engine's larger samples; the F(1, n)
// tail of a t-test is off by 1.8e-5 relative at its 5 percent point with n = 10000.
// The quantile is off by about 1.2e-5 towards 0 in the centre, because the constant term of
// its erfc approximation differs from the step's by 1e-5; so P just above 0.5 (within about
// 5e-6 of it) gives a small negative value, and below 0.5 a small positive one. Beyond
// P = 2.7e-3 (and 1 - 2.7e-3) the approximation itself departs from erfc and the quantile lies
// further from 0 than the true one: by 2.4e-4 at P = 1e-6, 1.2e-3 at 1e-15 and at most 4.1e-3
// (2.2e-4 relative) down to the smallest positive P.
#pragma once

#include <cstdint>

namespace qbx {

// The continued fraction of the incomplete beta ratio I_X(P, Q) = X^P (1 - X)^Q CF / (P B(P, Q))
// (the modified Lentz method, steps until one changes it by less than 1e-15 relative), for X
// strictly inside (0, 1), P, Q > 0 and X on the fast side (X < (P + 1) / (P + Q + 2)). The
// first form keeps the steps' coefficients of the last shapes between calls; the second forms
// them afresh at every step. The two give the same value to the bit.
double beta_continued_fraction(double X, double P, double Q);
double beta_continued_fraction_fresh(double X, double P, double Q);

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
// A lower tail P below 2^-20 is solved from P itself (1 - P would lose its digits, and is 1
// below 2^-54) in the logarithmic form of the same equation, which reaches the root for
// every positive P (the 39 steps of the plain iteration stop short of it below about 1e-19);
// so the result is finite and increasing in P down to the smallest positive P.
// The quantile has no finite value outside the open interval (0, 1); there the result is
// defined as the limit: P = 1 gives +infinity, P = 0 gives -infinity, and a P above 1,
// below 0 or not a number gives not-a-number. So a confidence level of 100 percent (or a
// wrong one) cannot turn into a finite limit that looks valid.
void NORMINV(double& Z, double P);

}  // namespace qbx
