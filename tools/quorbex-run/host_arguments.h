// The nineteen arguments of one QUORBEX call, allocated at the capacities that quorbex.h
// documents and blank- or zero-initialised, so that the engine may write every element it is
// allowed to write.
#pragma once

#include <quorbex.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qbx::host {

// Capacities, in elements of each argument, as quorbex.h states them.
namespace capacity {
inline constexpr std::size_t path = QBX_PATH_LEN;
inline constexpr std::size_t name = QBX_NAME_LEN;
inline constexpr std::size_t series = QBX_MAX_SERIES;
inline constexpr std::size_t observations = QBX_MAX_OBS;
inline constexpr std::size_t max_forecasts = QBX_MAX_FORECASTS;
inline constexpr std::size_t objectives = QBX_OBJECTIVES_LEN;
inline constexpr std::size_t dataprop = QBX_DATAPROP_LEN;
inline constexpr std::size_t dataname = QBX_DATANAME_LEN;
inline constexpr std::size_t datatype = QBX_DATATYPE_LEN;
inline constexpr std::size_t histdata = QBX_HISTDATA_LEN;
inline constexpr std::size_t futdata = QBX_FUTDATA_LEN;
inline constexpr std::size_t retdata = QBX_RETDATA_LEN;
inline constexpr std::size_t modelp = QBX_MODELP_LEN;
inline constexpr std::size_t modlines = QBX_MODLINES_LEN;
inline constexpr std::size_t model_line_out = QBX_MODLINES_OUT_REC;   // characters per returned line
inline constexpr std::size_t equlines = QBX_EQULINES_LEN;
inline constexpr std::size_t forecasts = QBX_FORECASTS_LEN;
inline constexpr std::size_t fit = QBX_FIT_LEN;   // FIT, RESIDUALS and ADJUSTED each
inline constexpr std::size_t xinterv = QBX_XINTERV_LEN;
inline constexpr std::size_t statistics = QBX_STATISTICS_LEN;
}  // namespace capacity

// Positions in DATAPROP (1-based, as the header numbers them).
enum DataProp : std::size_t {
    DP_SERIES = 1,
    DP_PERIODICITY = 2,
    DP_FIRST_YEAR = 3,
    DP_FIRST_PERIOD = 4,
    DP_OBSERVATIONS = 5,
    DP_FUTURE = 6,
    DP_RETAINED = 7,
    DP_FORECASTS = 8,
};

class HostArguments {
public:
    HostArguments();
    HostArguments(const HostArguments&) = delete;
    HostArguments& operator=(const HostArguments&) = delete;

    // PATH := `dir`, blank-padded; the caller has checked that it fits.
    void set_path(std::string_view dir);
    // DATANAME(k) := `name`, blank-padded (k from 1); the caller has checked that it fits.
    void set_name(std::size_t k, std::string_view name);

    // 1-based access to the 16-bit argument arrays and to the doubles, as the header counts.
    int16_t& dataprop(std::size_t i) { return dataprop_.at(i - 1); }
    int16_t dataprop(std::size_t i) const { return dataprop_.at(i - 1); }
    int16_t modelp(std::size_t i) const { return modelp_.at(i - 1); }
    double statistics(std::size_t i) const { return statistics_.at(i - 1); }
    double forecasts(std::size_t i) const { return forecasts_.at(i - 1); }
    double& histdata(std::size_t i) { return histdata_.at(i - 1); }

    // One call of the engine with every argument.
    void call();

    int16_t mode = 1;
    int16_t method = 0;   // OBJECTIVES(1)
    int16_t iresult = 0;

    // MODLINES characters [from, from + count), within the area.
    std::string_view modlines(std::size_t from, std::size_t count) const;

private:
    std::array<char, capacity::path> path_;
    std::array<int16_t, capacity::objectives> objectives_{};
    std::array<int16_t, capacity::dataprop> dataprop_{};
    std::vector<char> dataname_;
    std::vector<int16_t> datatype_;
    std::vector<double> histdata_;
    std::vector<double> futdata_;
    std::vector<double> retdata_;
    std::array<int16_t, capacity::modelp> modelp_{};
    std::vector<char> modlines_;
    std::vector<char> equlines_;
    std::vector<double> forecasts_;
    std::vector<double> fit_;
    std::vector<double> residuals_;
    std::vector<double> adjusted_;
    std::vector<double> xinterv_;
    std::array<double, capacity::statistics> statistics_{};
};

}  // namespace qbx::host
