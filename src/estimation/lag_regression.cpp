/*
 * Estimates lag weights by least squares. lag_regression fits centred columns by Householder QR.
 * forward_selection keeps every offered column orthogonal to the columns already in the fit, grows
 * the chosen set one column at a time, then refits that set through lag_regression. The last two
 * functions quasi-difference a series and give a Dickey-Fuller ratio.
 */
#include "estimation/lag_regression.h"

#include <cmath>
#include <cstddef>

namespace qbx {

// Householder QR of [1 X] with Y carried along: the triangle R and Q'Y give the coefficients by
// back substitution, the residual sum of squares from the rows below the triangle, and the
// standard errors from the rows of R^-1 (the diagonal of (X'X)^-1 is their squared sums).
LagRegression lag_regression(const std::vector<std::vector<double>>& X, const std::vector<double>& Y) {
    LagRegression fit;
    const std::size_t n = Y.size(), p = X.size() + 1;
    // The rows must exceed the columns by at least two: two X columns give p = 3, so five rows is
    // the fewest that are fitted.
    if (n < p + 2) return fit;
    for (const auto& c : X)
        if (c.size() != n) return fit;
    // Columns centred (the constant's column is then orthogonal to them and drops out).
    std::vector<std::vector<double>> a(p - 1, std::vector<double>(n));
    std::vector<double> y(Y), means(p - 1);
    double ym = 0.0;
    for (double v : y) ym += v;
    ym /= static_cast<double>(n);
    for (double& v : y) v -= ym;
    std::vector<double> spread(p - 1);
    for (std::size_t k = 0; k + 1 < p; ++k) {
        double m = 0.0;
        for (double v : X[k]) m += v;
        m /= static_cast<double>(n);
        means[k] = m;
        double ss = 0.0;
        for (std::size_t t = 0; t < n; ++t) {
            a[k][t] = X[k][t] - m;
            ss += a[k][t] * a[k][t];
        }
        spread[k] = std::sqrt(ss);
        // A column with no spread once centred cannot be fitted beside the constant; a NaN spread
        // fails this test too.
        if (!(spread[k] > 0.0)) return fit;
    }
    const std::size_t q = p - 1;
    std::vector<std::vector<double>> r(q, std::vector<double>(q, 0.0));
    for (std::size_t k = 0; k < q; ++k) {
        double norm = 0.0;
        for (std::size_t t = k; t < n; ++t) norm += a[k][t] * a[k][t];
        norm = std::sqrt(norm);
        // The column's part left after the earlier reflections is compared with its own centred
        // spread. A column that is a combination of earlier ones leaves about nothing, and the fit
        // is empty.
        if (!(norm > 1e-9 * spread[k])) return fit;
        // Alpha takes the sign opposite to the diagonal value, so v[0] = a[k][k] - alpha adds
        // magnitudes and does not cancel.
        const double alpha = a[k][k] > 0.0 ? -norm : norm;
        std::vector<double> v(a[k].begin() + static_cast<std::ptrdiff_t>(k), a[k].end());
        v[0] -= alpha;
        double vv = 0.0;
        for (double x : v) vv += x * x;
        const auto reflect = [&](std::vector<double>& col) {
            double s = 0.0;
            for (std::size_t t = k; t < n; ++t) s += v[t - k] * col[t];
            s = 2.0 * s / vv;
            for (std::size_t t = k; t < n; ++t) col[t] -= s * v[t - k];
        };
        // The reflection touches only rows k..n-1, so earlier rows of R and of Q'y stay fixed;
        // column k itself becomes alpha on row k and zero below it.
        for (std::size_t c = k; c < q; ++c) reflect(a[c]);
        reflect(y);
        for (std::size_t c = k; c < q; ++c) r[k][c] = a[c][k];
    }
    fit.coef.assign(q, 0.0);
    for (std::size_t k = q; k-- > 0;) {
        double s = y[k];
        for (std::size_t c = k + 1; c < q; ++c) s -= r[k][c] * fit.coef[c];
        fit.coef[k] = s / r[k][k];
    }
    double rss = 0.0;
    // After all reflections, the rows of y from q on are the part no column explains; their
    // squared sum is the residual sum of squares.
    for (std::size_t t = q; t < n; ++t) rss += y[t] * y[t];
    fit.resid.assign(n, 0.0);
    // Residuals come from the original data less the means, using the fitted slopes.
    for (std::size_t t = 0; t < n; ++t) {
        double r = Y[t] - ym;
        for (std::size_t k = 0; k < q; ++k) r -= fit.coef[k] * (X[k][t] - means[k]);
        fit.resid[t] = r;
    }
    // The divisor is the rows less the q slopes less the mean; the first check gives n >= q + 3,
    // so it is at least 2.
    const double s2 = rss / static_cast<double>(n - q - 1);
    // R^-1, upper triangular, column by column.
    std::vector<std::vector<double>> ri(q, std::vector<double>(q, 0.0));
    for (std::size_t c = 0; c < q; ++c) {
        ri[c][c] = 1.0 / r[c][c];
        // Column c of the inverse, filled upward from row c-1; each entry uses the rows below it
        // in the same column.
        for (std::size_t k = c; k-- > 0;) {
            double s = 0.0;
            for (std::size_t i = k + 1; i <= c; ++i) s += r[k][i] * ri[i][c];
            ri[k][c] = -s / r[k][k];
        }
    }
    fit.se.assign(q, 0.0);
    for (std::size_t k = 0; k < q; ++k) {
        double s = 0.0;
        // The diagonal of (X'X)^-1 = R^-1 R^-T is the squared sum of row k of R^-1, which is zero
        // left of the diagonal.
        for (std::size_t c = k; c < q; ++c) s += ri[k][c] * ri[k][c];
        fit.se[k] = std::sqrt(s2 * s);
    }
    return fit;
}

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0.0;
    for (std::size_t t = 0; t < a.size(); ++t) s += a[t] * b[t];
    return s;
}

}  // namespace

LagSelection forward_selection(const std::vector<std::vector<double>>& fixed,
                               const std::vector<std::vector<double>>& offered, const std::vector<double>& Y,
                               double entry) {
    LagSelection sel;
    const std::size_t n = Y.size();
    sel.t.assign(offered.size(), 0.0);
    sel.resid = Y;
    // With fewer than three rows no column is tried, every t stays 0 and the residuals are Y
    // itself.
    if (n < 3) return sel;
    // Residuals of Y and of every column against the columns in the fit (the constant first).
    std::vector<std::vector<double>> r(offered);
    std::vector<double> spread(offered.size(), 0.0);
    std::size_t in_fit = 0;
    const auto enter = [&](std::vector<double> b, double own) {
        const double norm = std::sqrt(dot(b, b));
        // B is normalised and removed from the residuals and from every candidate, so later dot
        // products are already taken beside the fit. A part below 1e-9 of OWN enters nothing.
        if (!(norm > 1e-9 * own)) return false;
        for (double& v : b) v /= norm;
        const auto remove = [&b](std::vector<double>& v) {
            const double d = dot(b, v);
            for (std::size_t t = 0; t < v.size(); ++t) v[t] -= d * b[t];
        };
        remove(sel.resid);
        for (std::vector<double>& v : r) remove(v);
        ++in_fit;
        return true;
    };
    enter(std::vector<double>(n, 1.0), 1.0);
    // The spreads are taken after the constant is removed, so they are the centred lengths that
    // the later tolerances compare against.
    for (std::size_t c = 0; c < r.size(); ++c) spread[c] = std::sqrt(dot(r[c], r[c]));
    std::vector<std::vector<double>> columns;
    for (const std::vector<double>& f : fixed) {
        // A fixed column's part not explained by the columns before it.
        std::vector<double> b(f);
        double m = 0.0;
        for (double v : b) m += v;
        m /= static_cast<double>(n);
        for (double& v : b) v -= m;
        const double own = std::sqrt(dot(b, b));
        // Gram-Schmidt against the fixed columns already in; each is a unit vector orthogonal to
        // the constant, so a fixed column dependent on them is skipped.
        for (const std::vector<double>& q : columns) {
            const double d = dot(q, b);
            for (std::size_t t = 0; t < n; ++t) b[t] -= d * q[t];
        }
        const double norm = std::sqrt(dot(b, b));
        if (!(norm > 1e-9 * own)) continue;
        for (double& v : b) v /= norm;
        columns.push_back(b);
        enter(b, 1.0);
    }
    const auto t_beside = [&](std::size_t c) {
        const double rr = dot(r[c], r[c]);
        const double df = static_cast<double>(n) - static_cast<double>(in_fit) - 1.0;
        if (!(rr > 1e-18 * spread[c] * spread[c]) || df < 1.0) return 0.0;
        // With r[c] orthogonal to the fit, its coefficient is ry/rr and the residual sum of
        // squares falls by ry^2/rr. df counts the constant, the columns in the fit and this
        // column.
        const double ry = dot(r[c], sel.resid), rss = dot(sel.resid, sel.resid) - ry * ry / rr;
        return rss > 0.0 ? std::fabs(ry / rr) / std::sqrt(rss / df / rr) : 0.0;
    };
    std::vector<bool> taken(offered.size(), false);
    // The rows must stay at least three times the columns, counting the new one. With n = 12 and
    // in_fit 2 (constant plus one fixed), two more may enter.
    while (3 * (in_fit + 1) <= n) {
        // A column must beat ENTRY strictly; on a tie the lower index is kept.
        double best = entry;
        std::size_t pick = offered.size();
        for (std::size_t c = 0; c < offered.size(); ++c) {
            if (taken[c]) continue;
            const double t = t_beside(c);
            if (t > best) {
                best = t;
                pick = c;
            }
        }
        // Selection stops when no column passes or when the best one proves dependent on the fit.
        if (pick == offered.size() || !enter(r[pick], spread[pick])) break;
        taken[pick] = true;
        sel.chosen.push_back(pick);
    }
    // A column left out gets its t as if it were added last to the final set.
    for (std::size_t c = 0; c < offered.size(); ++c)
        if (!taken[c]) sel.t[c] = t_beside(c);
    if (sel.chosen.empty()) return sel;
    std::vector<std::vector<double>> X(fixed);
    for (std::size_t c : sel.chosen) X.push_back(offered[c]);
    sel.fit = lag_regression(X, Y);
    // When the refit is empty, the chosen columns keep t 0.
    for (std::size_t i = 0; i < sel.chosen.size() && sel.fit.fitted(); ++i) {
        const double w = sel.fit.coef[fixed.size() + i], se = sel.fit.se[fixed.size() + i];
        sel.t[sel.chosen[i]] = se > 0.0 ? std::fabs(w / se) : 0.0;
    }
    return sel;
}

void quasi_difference(std::vector<double>& V, double rho) {
    // Runs backwards so that V[t-1] is still the original when V[t] uses it: V = {1, 3, 6} with
    // RHO 1 gives {1, 2, 3}, then {2, 3}.
    for (std::size_t t = V.size(); t-- > 1;) V[t] -= rho * V[t - 1];
    if (!V.empty()) V.erase(V.begin());
}

double dickey_fuller_ratio(const std::vector<double>& U) {
    const std::size_t n = U.size();
    if (n < 3) return 0.0;
    double suu = 0.0, sdu = 0.0;
    for (std::size_t t = 1; t < n; ++t) {
        suu += U[t - 1] * U[t - 1];
        sdu += (U[t] - U[t - 1]) * U[t - 1];
    }
    if (!(suu > 0.0)) return 0.0;
    // The slope with no constant over the n-1 pairs; the variance divisor then drops one more for
    // it.
    const double rho = sdu / suu;
    double rss = 0.0;
    for (std::size_t t = 1; t < n; ++t) rss += std::pow(U[t] - U[t - 1] - rho * U[t - 1], 2);
    const double s2 = rss / static_cast<double>(n - 2);
    return s2 > 0.0 ? rho / std::sqrt(s2 / suu) : 0.0;
}

}  // namespace qbx
