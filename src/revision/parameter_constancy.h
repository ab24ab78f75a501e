// The parameter-constancy test of the final model (a Chow test): for each candidate break
// point the model is fitted separately to the observations before and after it, and the two
// error sums of squares are compared with the whole sample's by an F test. The most recent
// significant break point becomes CHOWRES.IBREAK, the first observation of the homogeneous
// recent segment; the data set is then cut to that segment and its start date moved to it.
//
// Files: "TESTCON.TXT" (one record per evaluated break point, (I10,2F20.10,2I10): break
// point, F, p value, numerator and denominator degrees of freedom) and "DOPARCON.TXT" (the
// work log of the search, which receives every report of the estimations made for the test).
// Both stay until the end-of-run clean-up.
#pragma once

#include <cstdint>

#include "runtime/fchar.h"

namespace qbx {

// Runs the test on the current model and data set. NRES: the residual count of the current
// model (kept current by every estimation); NDROP (out): leading observations removed for the
// sub-sample being estimated, IBREAK - 1 after an implemented break; ISTART, IEND: the first
// and last candidate end of the first regime. Effects: CHOWRES, the data set (cut and its
// start moved after a break, else as on entry), the model, "TESTCON.TXT", "DOPARCON.TXT",
// "MODIFIED.XXX" (deleted unless a break is implemented) and the report. The sub-sample fits
// iterate to convergence (MAXIT 100, PCTSS and PCTPAR 0); the run's MAXIT, PCTSS and PCTPAR
// are put back on return.
void BJMAIN4(int32_t& NRES, int32_t& NDROP, int32_t& ISTART, int32_t& IEND);

// Prints the table of tested break points from "TESTCON.TXT" open on IUNIT (positioned at its
// start; left at its end). IBEST (out): the break point of the last record with F > 1e-5 and
// p value < ALPHA, 0 when none. ALPHA (out): 1 - ICLCON x 0.01 in single precision.
void PRTCON(int32_t IUNIT, int32_t& IBEST, double& ALPHA);

// The spacing of the candidate break points between ISTART and IEND: a fifth of the range (in
// single precision), at least 1.
int32_t constancy_spacing(int32_t ISTART, int32_t IEND);

// The spacing a "PARGROUP.KVP" value asks for. A value below 1 (or a file that holds no
// number) cannot space the candidates: the computed spacing G stays, and false is returned
// so that the caller reports it.
bool pargroup_spacing(double value, bool read_ok, int32_t& G);

// The F statistic of one candidate: ADIF = SSG - SS1 - SS2 over K numerator degrees of
// freedom against (SS1 + SS2) over D. False (the candidate leaves no record) when K or D is
// not positive or the denominator mean square is 1e-10 * UNITS2 or less in magnitude (UNITS2:
// the square of the output's units ratio, 1 for data near 100); F and P are then left
// unchanged.
bool chow_statistic(double ADIF, double SS1, double SS2, int32_t K, int32_t D, double& F, double& P,
                    double UNITS2 = 1.0);

// The break date text of observation IBREAK (the first eight characters of the date stamp
// after a break): the year "(BN,I4)" and, unless the periodicity is 1, "/" and the period in
// the next four characters; for a year or period beyond 9999 the observation number IBREAK
// itself in characters 4-8.
FChar<8> break_date_text(int32_t IBREAK, int32_t IPERD, int32_t IYEAR0, int32_t IPER0);

}  // namespace qbx
