// The forecasts of the last forecast table, one record per period: what the table's writers
// (the fixed-column forecast file, the comma-separated file for the host) and the combined
// history-and-forecast table print, and what the results step hands the host at full precision.
// Owned by src/forecast/.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/simset.h"
#include "runtime/fchar.h"

namespace qbx {

// The call's final forecast file: the host's copy of the output series' final forecast table,
// whose periods (FCTABLE) the results step hands the host.
inline constexpr std::string_view FORECAST_FILE = "QB50PRO.123";

// One forecast period.
struct ForecastPeriod {
    double point = 0.0;     // point forecast
    double lower = 0.0;     // lower limit (0 where the period has none)
    double upper = 0.0;     // upper limit (0 where the period has none)
    double sd = 0.0;        // standard deviation of the forecast (on the scale of the point
                            // forecast); 0 without limits
    double variance = 0.0;  // its square
    double level = 0.0;     // confidence of the limits in percent (0 where there are none)
    bool limits = false;    // the period has limits (at a confidence of 0 both are the point)
    double model_sd = 0.0;  // sd in the model's metric (a power model's transformed scale; sd
                            // itself for a model without a power)
    int32_t period = 0;     // the period's number in the table, 1 for the first forecast
    std::string date{};     // the period's date as the tables print it, 8 columns: year "/"
                            // period ("2017/  3"), the year alone for one period a year, or
                            // "MM/DD/YY" for a daily series whose name carries its start date
};

// A value in the 25 columns the forecast tables give it: three decimals (F25.3) where they
// show three significant digits or more (from 0.1 on) and for 0; else, and from 1e21 on (from
// -1e20 down), where F25.3 overflows, seven significant digits in exponent form ("(E25.7)",
// "0.5012346E-04"), which an F25.3 read takes back whole. So the tables of a series in small
// units hold its values, not 0.000 (table_real_text).
std::string forecast_field(double v);

// A value as the forecast tables show it: its field read back (three decimals, or seven
// significant digits). A reader that prints the value in a format of its own rounds what the
// tables hold, not the digits behind them, and so cannot print another number than they do
// (G10.3 of 123499.9996 is 0.123E+06, of the 123500.000 the tables show 0.124E+06).
double forecast_shown(double v);

// Columns 10-84 of the forecast file's row of a period, as the table writes them: the point
// forecast, the lower and the upper limit (forecast_field each; blank without limits).
std::string forecast_value_fields(const ForecastPeriod& p);

// The last forecast table written: the file it went to, whether that is the call's final
// forecast file, and its periods in order. The record, not the file, is what the results step
// hands the host (at full precision: the file's columns keep three decimals or seven
// significant digits) and what the combined table prints. So every writer of FORECAST_FILE keeps it:
// the table's writer fills it, and a stage that writes, copies or deletes the file otherwise
// clears it (clear_table), so that no earlier table stands behind what the file now holds.
// The forecast stage's verdict on a final table's limits, which the host gets in
// STATISTICS(13): LIMITS_MEASURED, or a kind of limits that do not measure the uncertainty of
// the next periods (forecast/forecast_stage.cpp says when).
inline constexpr int32_t LIMITS_MEASURED = 0;
inline constexpr int32_t LIMITS_WITHOUT_VARIANCE = 1;  // a fit that leaves no error variance
inline constexpr int32_t LIMITS_WITHOUT_PULSES = 2;    // frequent pulses carry the series

struct FctableRecord {
    FChar<12> FILE;                       // the file the table went to (blank: none)
    bool FINAL = false;                   // the table stands behind FORECAST_FILE: the call's
                                          // final forecasts
    bool FINAL_RUN = false;               // the run being made writes its forecasts to
                                          // FORECAST_FILE: set for the run by the stage that
                                          // hands it its forecast unit (ForecastRunScope); the
                                          // table's writer marks its table FINAL by it
    std::vector<ForecastPeriod> PERIODS;  // period k at k - 1
    int32_t LIMITS_NOTE = LIMITS_MEASURED;  // what the table's limits leave unmeasured

    FctableRecord() = default;
    FctableRecord(const FctableRecord&) = delete;
    FctableRecord& operator=(const FctableRecord&) = delete;
    void reset();
    void clear_table();  // no table stands behind the forecast file (FINAL_RUN is kept)
};

extern FctableRecord FCTABLE;

// Says for the runs made in its scope whether their forecasts go to FORECAST_FILE, and gives
// back the mark it found when it ends: a run made inside another (a baseline pass inside the
// output run) neither takes the other's mark nor leaves its own behind, and no run after the
// scope (the simulation road's) inherits it.
class ForecastRunScope {
public:
    explicit ForecastRunScope(bool final) : before_(FCTABLE.FINAL_RUN) { FCTABLE.FINAL_RUN = final; }
    ~ForecastRunScope() { FCTABLE.FINAL_RUN = before_; }
    ForecastRunScope(const ForecastRunScope&) = delete;
    ForecastRunScope& operator=(const ForecastRunScope&) = delete;

private:
    bool before_;
};

// The kind of limits the forecasting engine formed for its last horizon. Every horizon starts
// with the model's limits from the psi weights; the simulation takes KIND to its own once it
// has written the percentiles of all PERIODS periods and of their total to its output file
// "SIPLIM.TXT". The forecast stage decides by KIND which limits the periods take, and reads
// only their values from that file: a file left by an earlier horizon, or kept when the
// simulation was switched off, decides nothing.
struct HorizonLimitsRecord {
    LimitMethod KIND = LimitMethod::psi_weights;
    int32_t PERIODS = 0;

    HorizonLimitsRecord() = default;
    HorizonLimitsRecord(const HorizonLimitsRecord&) = delete;
    HorizonLimitsRecord& operator=(const HorizonLimitsRecord&) = delete;
    void reset();
};

extern HorizonLimitsRecord HORIZON;

}  // namespace qbx
