// The forecast report of one series, as the forecast stage (forecast/forecast_report_stage.h)
// drives it: a table row per forecast period with its date, limits, point forecast and, where a
// retained value is known, the actual value and the errors; the TOTAL line over the horizon
// and the mean absolute percent errors. Beside the model's limits it prints the simulated ones
// when the stage took them (the stage has then put them and the simulated point forecasts in
// the caller's arrays already). The stage runs the safety-stock table and the critical-value
// test between these steps; the table prints what they leave (the crossing mark is put into
// the row line).
#pragma once

#include <cstdint>
#include <string_view>

#include "records/datset.h"
#include "runtime/farray.h"
#include "runtime/format.h"

namespace qbx {

// The simulated values per period (row NF + 1 describes the total over the horizon): 1 the
// lower and 2 the upper percentile, 3 the median or point value, 4 the point forecast, 5 and 6
// the extremes (read, not printed).
using SimulatedValues = FArray2<double, MAXNF + 1, 6>;

// What the forecast table of series KSER (output KOUT) from origin IORG is given, as the
// forecast stage (forecast/forecast_report_stage.h) left it: the table reads these and only
// prints them.
//  KMET   1 original metric, 2 transformed metric;
//  NF     forecasts FC with limits FLO and FUP; NRET retained values ACT;
//  ICONF  confidence of the limits in percent, ZMULT their normal multiplier;
//  MULTI  1 when VARTOT is the variance of the total on the series' own scale;
//  VARTOT the variance of the total;
//  KTYPE  series type: limits for type 0 only, accuracy for every type but 1;
//  NOLIM  1: no limits printed;
//  SUMF, SUMA grow by the absolute forecast and actual totals (original metric, output);
//  LEADVAR the variances of the sums of the forecast errors over the first 1, 2, ... periods
//         (the output series; VARTOT's figure for each lead time), for the safety-stock table.
// The views are the caller's; the table changes none of them. Built in place with designated
// initialisers.
struct ForecastTableArgs {
    int32_t KMET, IORG, NF;
    FVec<const double> FC, FLO, FUP;
    int32_t NRET;
    FVec<const double> ACT;
    int32_t ICONF;
    double ZMULT;
    int32_t MULTI;
    double VARTOT;
    int32_t KTYPE, KSER, KOUT, NOLIM;
    double& SUMF;
    double& SUMA;
    FVec<const double> LEADVAR{};
};

// The forecast table of one series; it reads its arguments by their names (KMET, FC, SUMF ...)
// as its own fields. It is built before the stage puts any simulated limits in: it keeps the
// model's forecasts as they came, for its accuracy columns. It prints what the stage decided
// and changes none of the caller's values (the stage's rules have zeroed the forecasts and
// limits they zero, and raised the retained values near 0, before the table is built).
// Writes the accuracy summary ("SUMMAPE.CSV") of the output series.
class ForecastTable : private ForecastTableArgs {
public:
    explicit ForecastTable(const ForecastTableArgs& args);
    ForecastTable(const ForecastTable&) = delete;
    ForecastTable& operator=(const ForecastTable&) = delete;

    // The periods the table has room for (never beyond the caller's arrays).
    int32_t periods() const { return nf_; }
    // The model's point forecast of period J as row J shows it, which the accuracy columns
    // and the critical-value test take.
    double forecast(int32_t J) const { return fc_(J); }

    // The preparation: SIM, when given, holds the simulated values the stage took for the
    // limits (the table prints a copy of them); the model's limits of "REGLIM.TXT" are read
    // for the NOSIM columns and the residual autocorrelations of the output are counted.
    void prepare(const SimulatedValues* SIM);
    // Whether the table is printed at all (the series' print switches, at least one period).
    bool printing() const;
    // The notes on too few residual autocorrelations for the horizon (output series only).
    void autocorrelation_notes();
    // The residual autocorrelations counted for the safety stock (the table's cycles).
    int32_t& autocorrelations() { return nac_; }
    // The heading of the table and what is settled before the rows.
    void heading();
    // Builds row J in the report line (dates, limits, forecast, errors).
    void build_row(int32_t J);
    // The column offset of the rows' periods to the data as the host delivered them.
    int32_t period_offset() const { return off0_; }
    // Prints row J as built (with any crossing mark the check put into the line).
    void print_row();
    // The TOTAL line, the closing template row and the accuracy lines; stops at an error of
    // the accuracy summary.
    void finish();

private:
    // One kind of subtotal line of daily forecasts: its label, the column of its value, the
    // printed length, the forecast total at its last line and the history not yet counted.
    struct Bucket {
        std::string_view label;
        int32_t column;
        int32_t length;
        double mark = 0.0;
        double history = 0.0;
    };
    void history_parts();
    // Whether a simulated table shows retained values (in columns of their own, after the
    // model's limits and point forecast).
    bool sim_accuracy() const;
    // Writes accuracy field I (6 actual, 7 error, 8 percent error) of the row: in the
    // template's field without simulated limits, in the accuracy columns with them.
    void put_accuracy(int32_t I, OutList items);
    // The same for the actual (6) and its error (7), values in the table's units, printed in
    // exponent form where the fixed form does not show them.
    void put_accuracy_value(int32_t I, double v);
    void print_subtotal(Bucket& b);

    bool output_ = false, sim_ = false, reglim_ = false;
    bool simulation_wanted_ = false;  // the run's limits method is the simulation
    int32_t nf_ = 0, nret_ = 0, nac_ = 0;
    // The model's forecasts as the caller gave them, before any simulated values took their
    // place in the caller's arrays.
    FArray<double, MAXNF> fc_;
    // Settled by the heading.
    int32_t cursor_ = 0, ibreak_ = 1, off0_ = 0;
    bool buckets_ = false, limits_ = false;
    double units_ = 1.0;  // the table's largest figure over 100 (prepare)
    Bucket week_{"*  WEEKLY    ", 34, 53};
    Bucket month_{"** MONTHLY   ", 48, 67};
    Bucket quarter_{"***QUARTERLY ", 68, 87};
    // The running sums of the rows.
    double fctot_ = 0.0, v3tot_ = 0.0, acttot_ = 0.0, errtot_ = 0.0, abserr_ = 0.0, psum_ = 0.0;
    int32_t npct_ = 0;
};

}  // namespace qbx
