// The sums of the intervention search's candidate statistic for every candidate position at
// once. A candidate of kind c at index k (start T = n - k + 1) regresses the residuals on the
// unit pattern of column c shifted to T; its statistic needs the pattern's mean over the n
// residuals (PM), the cross-product with the residuals about their mean (SXY) and the sum of
// squares of the pattern about PM (SXX).
//
// Summed candidate by candidate, a pass costs n^2 operations. Here the sums that depend on k
// alone are formed once per call, and the cross-products once per pass: the residuals'
// running sums from the end give the level shifts and the means; the pulse pattern is the
// filter's impulse response w, and the seasonal pattern is w filtered through the seasonal
// comb, so the seasonal cross-products are the pulse cross-products of one derived series
// (the residuals summed from t onwards at steps of s, less the plain sums from t over s).
// Both come from one correlation with w: summed directly where w is short (an unfiltered
// search, or weights that die out soon) and through a discrete Fourier transform otherwise.
// These sums agree with the candidate-by-candidate sums up to rounding; they only sort the
// candidates. The few that can be the winner within that rounding get their sums formed
// candidate by candidate, so the winner, its coefficient and its reduction are to the bit
// those of a search that forms every candidate's sums over its own rows.
#pragma once

#include <cstdint>

#include "records/datset.h"
#include "runtime/farray.h"

namespace qbx {

// The three unit patterns of a search over N residuals of periodicity S (pulse, level shift,
// seasonal pulse in columns 1 to 3 of PAT, N rows each), filtered through the weights W when
// FILTER is non-zero: each row the sum of its products in order of the weights, as a row by
// row convolution forms it (a row of the seasonal column goes on from the sum of the row S
// before, whose products are its first ones).
void build_search_patterns(FVec<double> PAT, int32_t N, int32_t S, int32_t FILTER, FVec<const double> W);

class CandidateSums {
public:
    enum class Method { automatic, direct, transform };

    // Once per call, after the patterns are built (PAT as build_search_patterns leaves it).
    void set_patterns(FVec<const double> PAT, int32_t N, int32_t S, Method method = Method::automatic);
    // Once per pass: the residuals E (1..N) and their mean ME.
    void set_residuals(FVec<const double> E, double ME);
    // PM, SXY and SXX of the candidate of kind C (1 to 3) at index K (1 <= K <= N), from the
    // sums of the pass.
    // Defined here so that the search's candidate loops inline it.
    void statistic(int32_t C, int32_t K, double& PM, double& SXY, double& SXX) const {
        const int32_t T = N_ - K + 1;
        if (C == 2) {
            PM = PM2(K);
            SXY = (-PM) * PRE(T - 1) + (1.0 - PM) * SUF(T);
            SXX = K * (1.0 - PM) * (1.0 - PM) + (N_ - K) * PM * PM;
            return;
        }
        PM = C == 1 ? PM1(K) : PM3(K);
        SXY = (C == 1 ? C1(T) : C3(T)) - PM * SUF(T);
        SXX = C == 1 ? SXX1(K) : SXX3(K);
    }
    // The same, summed over the candidate's own rows.
    void exact_statistic(int32_t C, int32_t K, double& PM, double& SXY, double& SXX) const;
    // The winner among the candidates KS(1..M) of kind C, listed in the order of examination:
    // the first of those with the largest reduction |SXY x SXY / SXX| (SXX > 0) when that
    // reduction exceeds BEST; 0 when none does. RED and COEF receive its reduction and
    // coefficient SXY / SXX as summed over its own rows. WORK holds M values.
    int32_t pick(int32_t C, FVec<const int32_t> KS, int32_t M, double BEST, FVec<double> WORK, double& RED,
                 double& COEF) const;
    // The statistic of the candidate of kind C (1 or 3) at index K (2 <= K <= N) on the residuals
    // before the last one, as if the series ended there: PM over those N - 1 residuals, SXY
    // and SXX over the candidate's rows before the last one about PM and the residuals' own
    // mean over the N - 1, summed row by row.
    void statistic_without_last(int32_t C, int32_t K, double& PM, double& SXY, double& SXX) const;
    // Whether the cross-products come through the transform.
    bool uses_transform() const { return transform_; }

private:
    int32_t N_ = 0;
    int32_t S_ = 1;
    int32_t L_ = 0;  // the pulse pattern's last non-zero row
    FVec<const double> PAT_;
    FVec<const double> E_;
    double ME_ = 0.0;
    double SS_ = 0.0;  // the residuals' sum of squares about their mean
    bool transform_ = false;
    FArray<double, MAXNOB> PM1, PM2, PM3;  // the patterns' means over the n residuals, by k
    FArray<double, MAXNOB> SXX1, SXX3;     // sums of squares about PM, by k
    FArray<double, MAXNOB> W;              // the pulse pattern
    FArray<double, MAXNOB> EC;             // the residuals about their mean
    FArray<double, MAXNOB + 1> SUF;        // SUF(t): EC summed from t to the end
    FArray<double, MAXNOB + 1, 0> PRE;     // PRE(t): EC summed from 1 to t
    FArray<double, MAXNOB> G;              // the seasonal comb's series
    FArray<double, MAXNOB> C1, C3;         // cross-products with the pulse and seasonal patterns
};

}  // namespace qbx
