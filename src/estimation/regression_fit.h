// The all-inputs regression: the output fitted on every input with one coefficient at lag 0
// and a constant, no noise structure searched. The reduction of the calendar dummies reads
// its t ratios.
#pragma once

namespace qbx {

// Clears the work areas, gives every input one numerator coefficient at lag 0 (start 0.1),
// the constant start 0.77 (both single-precision constants), and estimates the model with
// the nonlinear least squares, unweighted. Leaves the estimates and standard errors in
// IMMODEL and |estimate / standard error| of parameter i in RWORK(RW_COV + i - 1), the
// constant first (0 where the standard error is 0). IEST is 1 afterwards. IER 21 (the stop
// file) and the errors of the residuals, the sum of squares and the estimation end it.
void OLW();

}  // namespace qbx
