// The nineteen arguments of one QUORBEX call, allocated at the capacities that quorbex.h
// documents, so that the engine may write every element it is allowed to write. The large
// arrays (HISTDATA alone is 12.7 MB) come zeroed from the system and are never written here
// beyond what a problem uses, so a call of a small problem does not pay for their capacity;
// only the short name field is blank-filled (EQULINES and MODLINES are written by the engine
// and read back only as far as it wrote).
#pragma once

#include <quorbex.h>
#include <sys/mman.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qbx::host {

// Capacities, in elements of each argument, as quorbex.h states them.
namespace capacity {
inline constexpr std::size_t path = QBX_PATH_LEN;
inline constexpr std::size_t name = QBX_NAME_LEN;
inline constexpr std::size_t series = QBX_MAX_SERIES;
inline constexpr std::size_t observations = QBX_MAX_OBS;
inline constexpr std::size_t max_forecasts = QBX_MAX_FORECASTS;
inline constexpr std::size_t observations_plus_forecasts = QBX_MAX_OBS_PLUS_FORECASTS;
inline constexpr long max_periodicity = QBX_MAX_PERIODICITY;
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

// A fixed-size array of n zeroed elements in pages of its own from the system: untouched
// zero pages, which cost nothing until written.
template <class T>
class ZeroedArray {
public:
    explicit ZeroedArray(std::size_t n) : size_(n), bytes_(n * sizeof(T)) {
        void* p = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<T*>(p);
    }
    ~ZeroedArray() { ::munmap(data_, bytes_); }
    ZeroedArray(const ZeroedArray&) = delete;
    ZeroedArray& operator=(const ZeroedArray&) = delete;
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    T& at(std::size_t i) {
        if (i >= size_) throw std::out_of_range("host argument index");
        return data_[i];
    }
    const T& at(std::size_t i) const {
        if (i >= size_) throw std::out_of_range("host argument index");
        return data_[i];
    }

private:
    T* data_ = nullptr;
    std::size_t size_;
    std::size_t bytes_;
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
    // DATANAME(k) as it stands (22 characters; empty for k outside 1 to 150).
    std::string_view name(std::size_t k) const;

    // 1-based access to the 16-bit argument arrays and to the doubles, as the header counts.
    int16_t& dataprop(std::size_t i) { return dataprop_.at(i - 1); }
    int16_t dataprop(std::size_t i) const { return dataprop_.at(i - 1); }
    int16_t modelp(std::size_t i) const { return modelp_.at(i - 1); }
    double statistics(std::size_t i) const { return statistics_.at(i - 1); }
    double forecasts(std::size_t i) const { return forecasts_.at(i - 1); }
    double& histdata(std::size_t i) { return histdata_.at(i - 1); }
    double& futdata(std::size_t i) { return futdata_.at(i - 1); }
    int16_t& datatype(std::size_t i) { return datatype_.at(i - 1); }
    int16_t datatype(std::size_t i) const { return datatype_.at(i - 1); }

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
    ZeroedArray<char> dataname_;
    ZeroedArray<int16_t> datatype_;
    ZeroedArray<double> histdata_;
    ZeroedArray<double> futdata_;
    ZeroedArray<double> retdata_;
    std::array<int16_t, capacity::modelp> modelp_{};
    // No model lines are passed in, so the engine reads none of MODLINES; what it writes back
    // (model lines or the message) is read up to its trailing blanks or NULs.
    ZeroedArray<char> modlines_;
    ZeroedArray<char> equlines_;
    ZeroedArray<double> forecasts_;
    ZeroedArray<double> fit_;
    ZeroedArray<double> residuals_;
    ZeroedArray<double> adjusted_;
    ZeroedArray<double> xinterv_;
    std::array<double, capacity::statistics> statistics_{};
};

}  // namespace qbx::host
