#include "foundation/power_transform.h"

#include <cmath>
#include <limits>

#include "runtime/fortran.h"

namespace qbx {

namespace {

// The value of x taken back through the power p = 1 / LAMBDA (ip = p truncated, whole when
// p = ip). Callers have refused a negative x under a power that is not whole.
double inverse_power(double x, double p, int32_t ip) {
    if (x >= 0.0) return std::pow(x, p);
    return MOD(ip, 2) != 0 ? -std::pow(-x, p) : 0.0;
}

}  // namespace

void PWRTRN(FVec<double> X, int32_t N, double LAMBDA, double& OFFSET, int32_t& DIR) {
    if (!takes_power(LAMBDA)) return;
    OFFSET = 0.0;

    // The logarithm is the same powers both ways: the way back must undo the way forward, or
    // a series taken there and back comes back as e.
    if (DIR != 2) {
        const bool log = is_log_power(LAMBDA);
        // Refuse the whole series before anything changes.
        for (int32_t i = 1; i <= N; ++i) {
            const double x = X(i);
            if (!(x > 0.0) || !std::isfinite(x) || (!log && !std::isfinite(std::pow(x, LAMBDA)))) {
                DIR = -1;
                return;
            }
        }
        if (log) {
            for (int32_t i = 1; i <= N; ++i) X(i) = std::log(X(i));
        } else {
            for (int32_t i = 1; i <= N; ++i) X(i) = std::pow(X(i), LAMBDA);
        }
        return;
    }

    if (is_log_power(LAMBDA)) {
        // exp overflows beyond about 709.78: such a value cannot be taken back, and a
        // forecast must not silently become 0 or infinite.
        for (int32_t i = 1; i <= N; ++i) {
            if (!std::isfinite(std::exp(X(i)))) {
                X(i) = 0.0;
                DIR = -1;
                return;
            }
        }
        for (int32_t i = 1; i <= N; ++i) X(i) = std::exp(X(i));
        return;
    }

    const double p = 1.0 / LAMBDA;
    const int32_t ip = INT(p);
    const bool whole = p == static_cast<double>(ip);
    for (int32_t i = 1; i <= N; ++i) {
        const double x = X(i);
        const bool refused = std::isnan(x) || (x <= 0.0 && LAMBDA < 0.0) || (x < 0.0 && !whole) ||
                             !std::isfinite(inverse_power(x, p, ip));
        if (refused) {
            X(i) = 0.0;
            DIR = -1;
            return;
        }
    }
    for (int32_t i = 1; i <= N; ++i) X(i) = inverse_power(X(i), p, ip);
}

double back_transform_slope(double X, double LAMBDA) {
    if (!takes_power(LAMBDA)) return 1.0;
    if (!(X > 0.0) || !std::isfinite(X)) return 0.0;
    if (is_log_power(LAMBDA)) return X;
    const double slope = std::pow(X, 1.0 - LAMBDA) / LAMBDA;
    return std::isfinite(slope) ? std::fabs(slope) : 0.0;
}

double back_transform_limit(double Y, double LAMBDA, bool LOWER) {
    double v = Y;
    double offset = 0.0;
    int32_t dir = 2;
    PWRTRN(FVec<double>(&v, 1), 1, LAMBDA, offset, dir);
    if (dir != -1) return v;
    return LOWER ? 0.0 : std::numeric_limits<double>::max();
}

}  // namespace qbx
