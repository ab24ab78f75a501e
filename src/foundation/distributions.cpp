#include "foundation/distributions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/error_codes.h"
#include "foundation/trace.h"
#include "runtime/fortran.h"

namespace qbx {

namespace {

// Log gamma: shift X up to 7 or more, multiplying the shifted-over values into F, then
// Stirling's series with four terms. The series coefficients are the single-precision values
// of -1/1680, 1/1260, -1/360 and 1/12, and 0.9189385175704956 stands for ln sqrt(2 pi).
double log_gamma(double X) {
    if (X <= 0.0) return 0.0;
    double F = 1.0;
    double Y = X;
    while (Y < 7.0) {
        F = F * Y;
        Y = Y + 1.0;
    }
    const double D = 1.0 / (Y * Y);
    return (((-0.0005952381179668009 * D + 0.0007936508045531809) * D - 0.0027777778450399637) * D +
            0.0833333358168602) / Y +
           (Y - 0.5) * std::log(Y) + 0.9189385175704956 - Y - std::log(F);
}

// The continued fraction's guard against a zero denominator, its convergence test and its
// most steps.
constexpr double kTiny = 1e-300, kEps = 1e-15;
constexpr int32_t kMaxSteps = 10000;

// The continued fraction's first denominator, inverted.
inline double lentz_start(double X, double P, double Q) {
    double d = 1.0 - (P + Q) * X / (P + 1.0);
    if (std::fabs(d) < kTiny) d = kTiny;
    return 1.0 / d;
}

// One step of the modified Lentz method with the partial numerator aa: updates the running
// ratios c and d and returns the step's factor of the fraction.
inline double lentz_step(double aa, double& c, double& d) {
    d = 1.0 + aa * d;
    if (std::fabs(d) < kTiny) [[unlikely]]
        d = kTiny;
    c = 1.0 + aa / c;
    if (!(std::fabs(c) >= kTiny)) [[unlikely]] {  // tiny, or not a number (which stays)
        if (std::fabs(c) < kTiny) c = kTiny;
    }
    d = 1.0 / d;
    return d * c;
}

// The coefficients of the continued fraction's steps for one pair of shapes: step m takes
// num_even X / den_even, then num_odd X / den_odd, each factor formed exactly as
// beta_continued_fraction_fresh forms it. They do not depend on X, so a run of ratios with
// the same shapes (the simulation maps a thousand draws per period through the F(1, n)
// tail, on both sides of the turning point) forms them once; the steps are the same
// operations on the same values, so the fraction is the fresh one to the bit. Two pairs are
// kept, one for each orientation of a run's shapes. Shapes reach here positive (never a
// not-a-number), so equal shapes compare equal.
class FractionSteps {
public:
    static FractionSteps& for_shapes(double P, double Q) {
        static FractionSteps kept[2];
        static int32_t replace = 0;
        for (FractionSteps& k : kept)
            if (k.p_ == P && k.q_ == Q) return k;
        FractionSteps& k = kept[replace];
        replace ^= 1;
        k.p_ = P;
        k.q_ = Q;
        k.coef_.clear();
        k.steps_ = 0;
        return k;
    }
    // The coefficients of steps 1 .. M at least, four per step from the first.
    const double* upto(int32_t M) {
        if (M > steps_) grow(M);
        return coef_.data();
    }
    int32_t steps() const { return steps_; }

private:
    void grow(int32_t M) {
        const int32_t want = std::max(M, std::min(kMaxSteps, std::max(16, 2 * steps_)));
        const double P = p_, Q = q_;
        const double qab = P + Q, qap = P + 1.0, qam = P - 1.0;
        coef_.reserve(4 * static_cast<std::size_t>(want));
        for (int32_t m = steps_ + 1; m <= want; ++m) {
            const double m2 = 2.0 * m;
            coef_.push_back(m * (Q - m));
            coef_.push_back((qam + m2) * (P + m2));
            coef_.push_back(-(P + m) * (qab + m));
            coef_.push_back((P + m2) * (qap + m2));
        }
        steps_ = want;
    }

    double p_ = 0.0, q_ = 0.0;
    int32_t steps_ = 0;
    std::vector<double> coef_;
};

// The incomplete beta ratio I_X(P, Q) for X strictly inside (0, 1) and P, Q > 0: the
// continued fraction on the side where it converges fast (I_X(P, Q) = 1 - I_(1-X)(Q, P) on
// the other), as accurate as the log gamma above allows at any degrees of freedom.
// The log of the beta function B(P, Q) as beta_ratio forms it. A caller runs many ratios
// with the same shapes (the simulation maps a thousand draws per period through the F(1, n)
// tail), so the last shapes and their value are kept: log_gamma is a pure function, so the
// kept value is the one a fresh computation gives, to the bit. Shapes reach here positive
// (never a not-a-number), so equal shapes compare equal.
double log_beta(double P, double Q) {
    static double last_p = 0.0, last_q = 0.0, last_lb = 0.0;
    if (P != last_p || Q != last_q) {
        last_lb = log_gamma(P) + log_gamma(Q) - log_gamma(P + Q);
        last_p = P;
        last_q = Q;
    }
    return last_lb;
}

double beta_ratio(double X, double P, double Q) {
    const double LB = log_beta(P, Q);
    const double front = std::exp(P * std::log(X) + Q * std::log1p(-X) - LB);
    if (X < (P + 1.0) / (P + Q + 2.0)) return front * beta_continued_fraction(X, P, Q) / P;
    return 1.0 - front * beta_continued_fraction(1.0 - X, Q, P) / Q;
}

// Below this probability (2^-20, about 9.5e-7) NORMINV takes the lower tail from P itself
// rather than from 1 - P. It is a power of two, so the tail is non-decreasing in P across it
// (1 - P rounds to a multiple of 2^-53, and P = 2^-20 is one).
constexpr double kSmallTail = 0x1p-20;

// Shape parameters must be positive; a not-a-number counts as not positive.
bool bad_shape(double P, double Q) { return !(P > 0.0) || !(Q > 0.0); }

}  // namespace

// The continued fraction of the incomplete beta ratio, I_X(P, Q) = front CF / P with
// front = X^P (1 - X)^Q / B(P, Q), evaluated by the modified Lentz method until a step
// changes it by less than 1e-15 (relative). Converges fast for X < (P + 1) / (P + Q + 2):
// in steps of the order of the square root of the larger shape (a hundred at 10,000 degrees
// of freedom), where the power series with Soper's reduction needs steps of the order of the
// larger shape itself and, stopped at terms of 1e-8, is off by up to 7e-5 relative there.
// Shapes beyond any sample's degrees of freedom that do not converge in kMaxSteps steps get
// the fraction as it stands then.
double beta_continued_fraction_fresh(double X, double P, double Q) {
    const double qab = P + Q, qap = P + 1.0, qam = P - 1.0;
    double c = 1.0;
    double d = lentz_start(X, P, Q);
    double h = d;
    for (int32_t m = 1; m <= kMaxSteps; ++m) {
        const double m2 = 2.0 * m;
        // The even step, then the odd one.
        h *= lentz_step(m * (Q - m) * X / ((qam + m2) * (P + m2)), c, d);
        const double del = lentz_step(-(P + m) * (qab + m) * X / ((P + m2) * (qap + m2)), c, d);
        h *= del;
        if (!(std::fabs(del - 1.0) > kEps)) break;  // converged (or not a number)
    }
    return h;
}

double beta_continued_fraction(double X, double P, double Q) {
    FractionSteps& steps = FractionSteps::for_shapes(P, Q);
    const double* k = steps.upto(1);
    int32_t have = steps.steps();
    double c = 1.0;
    double d = lentz_start(X, P, Q);
    double h = d;
    // The steps whose coefficients are at hand (never more than kMaxSteps), then more of them.
    for (int32_t m = 1;;) {
        for (const double* e = k + 4 * (m - 1); m <= have; ++m, e += 4) {
            h *= lentz_step(e[0] * X / e[1], c, d);
            const double del = lentz_step(e[2] * X / e[3], c, d);
            h *= del;
            if (!(std::fabs(del - 1.0) > kEps)) return h;  // converged (or not a number)
        }
        if (m > kMaxSteps) return h;
        k = steps.upto(m);
        have = steps.steps();
    }
}

double GAMLOG2(double X) { return log_gamma(X); }

double GAMLOG1(double X) { return log_gamma(X); }

double NORTAIL(double X, int32_t UPPER) {
    constexpr double LTONE = 7.0, UTZERO = 18.65999984741211, CON = 1.2799999713897705;
    constexpr double P = 0.3989422917366028, Q = 0.39990344643592834, R = 0.3989422917366028;
    constexpr double A1 = 5.758854866027832, A2 = 2.62433123588562, A3 = 5.928857326507568;
    constexpr double B1 = -29.82135581970215, B2 = 48.69599151611328;
    constexpr double C1 = -3.8052e-8, C2 = 0.000398064794, C3 = -0.1516791135072708,
                     C4 = 4.8385910987854, C5 = 0.7423809170722961, C6 = 3.990194082260132;
    constexpr double D1 = 1.0000061988830566, D2 = 1.9861538410186768, D3 = 5.2933030128479,
                     D4 = -15.150897026062012, D5 = 30.789932250976562;

    bool UP = (UPPER & 1) != 0;
    double Z = X;
    if (X < 0.0) {
        UP = !UP;
        Z = -X;
    }
    double T = 0.0;
    if (Z <= LTONE || (UP && Z <= UTZERO)) {
        const double Y = Z * Z / 2.0;
        if (Z > CON) {
            T = R * std::exp(-Y) /
                (Z + C1 + D1 / (Z + C2 + D2 / (Z + C3 + D3 / (Z + C4 + D4 / (Z + C5 + D5 / (Z + C6))))));
        } else {
            T = 0.5 - Z * (P - Q * Y / (Y + A1 + B1 / (Y + A2 + B2 / (Y + A3))));
        }
    }
    return UP ? T : 1.0 - T;
}

double FPROBU(double F, double DF1, double DF2) {
    const double X = DF2 / (DF2 + DF1 * F);
    const double P = DF2 / 2.0;
    const double Q = DF1 / 2.0;
    if (bad_shape(P, Q)) {
        IER = ERR_BETAIN;
        return X;
    }
    // Includes X = 0 and X = 1 (F = 0 gives 1), a ratio outside [0, 1] from a negative F,
    // and a ratio that is not a number.
    if (!(X > 0.0 && X < 1.0)) return X;
    return beta_ratio(X, P, Q);
}

double BETAINC(double& X, double P, double Q) {
    if (bad_shape(P, Q)) {
        IER = ERR_BETAIN;
        return X;
    }
    if (X < 0.0) X = 0.0;
    if (X > 1.0) X = 1.0;
    if (!(X > 0.0 && X < 1.0)) return X;
    return beta_ratio(X, P, Q);
}

void CHIPROB(double X, int32_t NU, double& PR) {
    if (X <= 0.0 || NU <= 0) {
        PR = 1.0;
        return;
    }
    PR = 0.0;
    if (NU > 60) {
        // Wilson-Hilferty: the cube root of chi-square / NU is nearly normal.
        const double C = 2.0 / (9.0 * NU);
        const double Z = (std::pow(X / NU, 0.3333333432674408) - 1.0 + C) / std::sqrt(C);
        PR = NORTAIL(Z, 1);
        return;
    }
    const double H = X / 2.0;
    const double L = std::log(H);
    if (NU % 2 == 0) {
        // Poisson sum: terms H^(I-1) e^-H / (I-1)!.
        for (int32_t I = 1; I <= NU / 2; ++I) {
            const double E = (I - 1) * L - H - GAMLOG2(I);
            if (E > -80.0) PR = PR + std::exp(E);
        }
    } else {
        // Terms H^(T-1) e^-H / Gamma(T) with T = I + 1/2, on top of the chi-square(1) tail.
        for (int32_t I = 1; I <= (NU - 1) / 2; ++I) {
            const double T = static_cast<double>(static_cast<float>(I) + 0.5f);
            const double E = (T - 1.0) * L - H - GAMLOG2(T);
            if (E > -80.0) PR = PR + std::exp(E);
        }
        PR = 2.0 * NORTAIL(std::sqrt(X), 1) + PR;
    }
}

void NORMINV(double& Z, double P) {
    if (P == 0.5) {
        Z = 0.0;
        return;
    }
    // Outside the open unit interval the quantile has no finite value: give the limits at
    // 0 and 1 and not-a-number elsewhere, instead of whatever the iteration ends on.
    if (!(P > 0.0 && P < 1.0)) {
        if (P == 1.0) {
            Z = std::numeric_limits<double>::infinity();
        } else if (P == 0.0) {
            Z = -std::numeric_limits<double>::infinity();
        } else {
            Z = std::numeric_limits<double>::quiet_NaN();
        }
        return;
    }
    double A, sign;
    if (P < 0.5) {
        A = 1.0 - P;
        sign = -1.0;
    } else {
        A = P;
        sign = 1.0;
    }
    // Solve erfc(D) = 2 (1 - A) with erfc written as the rational approximation 7.1.26
    // (coefficients times sqrt(pi)/2). The constant term of L is 0.225826846 and that of the
    // step's polynomial 0.225837846, as the original has them.
    auto L = [](double H) {
        return (((0.9406460523605347 * H - 1.287822453) * H + 1.25969513) * H - 0.252128668) * H +
               0.225826846;
    };
    auto M = [](double D, double H, double LH) {
        return -(((((4.70323035 * H - 5.151289812) * H + 3.77908539) * H - 0.504257336) * H +
                  0.225837846) *
                 0.3275911 * H) -
               2.0 * D * LH;
    };
    constexpr double C = 1.77245384;
    double D = 2.5 * (A - 0.5);
    double Dnew = D;
    if (P < kSmallTail) {
        // A tail this small is P itself: 1 - P keeps only some of its digits (none below
        // 2^-54, where 1 - P is 1 and the equation has no root). And the 39 steps above, each
        // adding only about 1 to D^2 this far out, stop short of the root below about 1e-19.
        // Newton steps on the logarithm of the same equation, ln(H L(H)) - D^2 - ln(P C) = 0,
        // whose derivative is M / L(H), reach its root from the same start in a few steps and
        // without overflow, down to the smallest positive P.
        const double logPC = std::log(P) + std::log(C);
        for (int32_t step = 1; step <= 200; ++step) {
            const double H = 1.0 / (1.0 + 0.3275911 * D);
            const double LH = L(H);
            const double h = std::log(H * LH) - D * D - logPC;
            Dnew = D - h * LH / M(D, H, LH);
            if (std::fabs(Dnew - D) <= 1e-9) break;
            D = Dnew;
        }
        Z = sign * 1.414213562 * Dnew;
        return;
    }
    for (int32_t step = 1; step < 40; ++step) {
        const double G = 1.0 + 0.3275911 * D;
        const double H = 1.0 / G;
        const double LH = L(H);
        const double N = (A - 1.0) * C * std::exp(D * D) * G + LH;
        Dnew = D - N / M(D, H, LH);
        if (std::fabs(Dnew - D) <= 1e-9) break;
        D = Dnew;
    }
    Z = sign * 1.414213562 * Dnew;
}

}  // namespace qbx
