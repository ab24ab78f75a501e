// Least squares of one series on a few columns, for the identification of several inputs at
// once: the weights of every input's lags estimated together, so that an input's weights are
// not those its partners lend it through their correlation, and a strong partner's effect is
// not left in the series the weak input's weights are read from.
#pragma once

#include <cstdint>
#include <vector>

namespace qbx {

// The fit of Y on a constant and the columns of X (each as long as Y): the coefficients of the
// columns, their standard errors (ordinary least squares, the residual variance over the rows
// less the columns less one) and the residuals. Empty when the rows do not exceed the columns by at least
// two, or a column is (nearly) a combination of the constant and the others: a column whose
// part not explained by those before it is below 1e-9 of its own spread.
struct LagRegression {
    std::vector<double> coef, se, resid;
    bool fitted() const { return !coef.empty(); }
};
LagRegression lag_regression(const std::vector<std::vector<double>>& X, const std::vector<double>& Y);

// The Dickey-Fuller ratio of a series of residuals U (mean 0): the t-ratio of rho in
// U(t) - U(t-1) = rho U(t-1) + e. Far below 0 when U is stationary, near 0 or above for a
// random walk; 0 when U has fewer than three values or no spread.
double dickey_fuller_ratio(const std::vector<double>& U);

}  // namespace qbx
