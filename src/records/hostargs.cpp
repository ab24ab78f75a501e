/*
 * Holds the host's argument pointers and the bounded views that read and write through them.
 * HostText cuts each area to the host's stated capacity. The forecast helpers lay the point
 * forecasts and their limits out as three equal blocks in FORECASTS. preset_host_outputs gives the
 * outputs their presets before any check can end the call.
 */
#include "records/hostargs.h"

namespace qbx {

HostArgsRecord HOSTARGS;

void HostArgsRecord::reset() {
    MODE = nullptr;
    PATH = nullptr;
    OBJECTIVES = nullptr;
    DATAPROP = nullptr;
    DATANAME = nullptr;
    DATATYPE = nullptr;
    HISTDATA = nullptr;
    FUTDATA = nullptr;
    RETDATA = nullptr;
    MODELP = nullptr;
    MODLINES = nullptr;
    EQULINES = nullptr;
    FORECASTS = nullptr;
    FIT = nullptr;
    RESIDUALS = nullptr;
    ADJUSTED = nullptr;
    XINTERV = nullptr;
    STATISTICS = nullptr;
    IRESULT = nullptr;
}

HostText HostText::sub(long first, long last) const {
    // Columns are clamped into 1..capacity. A null area or an empty range, such as first 5 and
    // last 3, yields an empty view.
    if (first < 1) first = 1;
    if (last > cap_) last = cap_;
    if (!p_ || first > last) return HostText(nullptr, 0);
    return HostText(p_ + (first - 1), last - first + 1);
}

HostText HostText::record(long recl, long j) const {
    // The record is given only when j × recl fits. In a 100-character area with recl 30, records
    // 1..3 are given and record 4 is empty.
    if (!p_ || recl < 1 || j < 1 || j > cap_ / recl) return HostText(nullptr, 0);
    return HostText(p_ + (j - 1) * recl, recl);
}

void HostText::assign(std::string_view s) const {
    // Writes every column of the area, blanks past the end of s. A null area has capacity 0, so
    // nothing is written.
    for (long k = 0; k < cap_; ++k)
        p_[k] = static_cast<std::size_t>(k) < s.size() ? s[static_cast<std::size_t>(k)] : ' ';
}

// With NF 250, three blocks would need 750 places, more than 600, so each block holds 200.
int32_t forecast_block_length(int32_t NF) { return 3L * NF <= QBX_FORECASTS_LEN ? NF : QBX_FORECASTS_LEN / 3; }

void put_forecast_blocks(const HostArgsRecord& A, FVec<const double> point, FVec<const double> lower,
                         FVec<const double> upper, int32_t NF, int32_t PERIODS) {
    const HostVec<double> F = A.forecasts();
    if (F.capacity() == 0) return;
    const int32_t m = forecast_block_length(NF);
    // The loop is bounded by both PERIODS and the block length, so a block never spills into the
    // next.
    for (int32_t i = 1; i <= PERIODS && i <= m; ++i) {
        F.put(i, point(i));
        F.put(m + i, lower(i));
        F.put(2L * m + i, upper(i));
    }
}

void preset_host_outputs(const HostArgsRecord& A) {
    A.forecasts().fill(-999.999, 1, QBX_FORECASTS_LEN);
    A.modelp().fill(0, 1, QBX_MODELP_LEN);
    A.statistics().fill(0.0, 1, QBX_STATISTICS_LEN);
    A.set_result(0);
}

}  // namespace qbx
