// Least squares of one series on a few columns, for the identification of several inputs at
// once: the weights of every input's lags estimated together, so that an input's weights are
// not those its partners lend it through their correlation, and a strong partner's effect is
// not left in the series the weak input's weights are read from.
#pragma once

#include <cstddef>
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

// Forward selection of OFFERED columns beside the FIXED ones (and a constant) for Y: the column
// with the largest t-ratio beside those already in enters while that ratio exceeds ENTRY and the
// rows stay at least three times the columns. Gives the chosen columns in the order they
// entered, their fit with the fixed ones (fixed first), the residuals of that fit, and for every
// offered column its t-ratio there: a chosen column's own, another's as it would be added last.
// The columns are kept orthogonal to those in the fit, so a step costs one pass over every
// offered column.
struct LagSelection {
    std::vector<std::size_t> chosen;
    LagRegression fit;
    std::vector<double> resid, t;
};
LagSelection forward_selection(const std::vector<std::vector<double>>& fixed,
                               const std::vector<std::vector<double>>& offered, const std::vector<double>& Y,
                               double entry);

// V(t) less RHO times V(t-1), the first value dropped (RHO 1: the differences).
void quasi_difference(std::vector<double>& V, double rho);

// The Dickey-Fuller ratio of a series of residuals U (mean 0): the t-ratio of rho in
// U(t) - U(t-1) = rho U(t-1) + e. Far below 0 when U is stationary, near 0 or above for a
// random walk; 0 when U has fewer than three values or no spread.
double dickey_fuller_ratio(const std::vector<double>& U);

}  // namespace qbx
