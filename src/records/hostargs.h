// The host's nineteen arguments (HOSTARGS) and views of them that keep every read and write
// within the capacity stated in include/quorbex.h. Routines that hand results back to the host
// write through these views: an element or column beyond the capacity, or of an argument the
// host passed as a null pointer, is not written and reads as zero or blank.
// Owned by src/run/ (the entry point).
#pragma once

#include <cstdint>
#include <string_view>

#include "quorbex.h"
#include "runtime/farray.h"

namespace qbx {

// A numeric host array numbered from 1 with a fixed capacity.
template <typename T>
class HostVec {
public:
    HostVec(T* p, long capacity) : p_(p), cap_(p ? capacity : 0) {}
    long capacity() const { return cap_; }
    bool has(long i) const { return i >= 1 && i <= cap_; }
    T get(long i) const { return has(i) ? p_[i - 1] : T(); }
    // False (and nothing written) when i lies outside the capacity.
    bool put(long i, T v) const {
        if (!has(i)) return false;
        p_[i - 1] = v;
        return true;
    }
    void fill(T v, long first, long last) const {
        for (long i = first < 1 ? 1 : first; i <= last && i <= cap_; ++i) p_[i - 1] = v;
    }

private:
    T* p_;
    long cap_;
};

// A character area of the host (blank-padded, no terminating NUL) with columns from 1.
class HostText {
public:
    HostText(char* p, long capacity) : p_(p), cap_(p ? capacity : 0) {}
    long capacity() const { return cap_; }
    // Columns first..last of the area, cut to the capacity.
    HostText sub(long first, long last) const;
    // Record j (from 1) of records recl characters wide; an empty area unless the whole record
    // lies within the capacity.
    HostText record(long recl, long j) const;
    // The whole area := s, cut or padded with blanks like a fixed-length field.
    void assign(std::string_view s) const;
    std::string_view str() const { return std::string_view(p_ ? p_ : "", static_cast<std::size_t>(cap_)); }

private:
    char* p_;
    long cap_;
};

struct HostArgsRecord {
    int16_t* MODE;
    char* PATH;
    int16_t* OBJECTIVES;
    int16_t* DATAPROP;
    char* DATANAME;
    int16_t* DATATYPE;
    double* HISTDATA;
    double* FUTDATA;
    double* RETDATA;
    int16_t* MODELP;
    char* MODLINES;
    char* EQULINES;
    double* FORECASTS;
    double* FIT;
    double* RESIDUALS;
    double* ADJUSTED;
    double* XINTERV;
    double* STATISTICS;
    int16_t* IRESULT;

    HostArgsRecord() = default;
    HostArgsRecord(const HostArgsRecord&) = delete;
    HostArgsRecord& operator=(const HostArgsRecord&) = delete;
    void reset();

    HostText path() const { return {PATH, QBX_PATH_LEN}; }
    HostVec<int16_t> objectives() const { return {OBJECTIVES, QBX_OBJECTIVES_LEN}; }
    HostVec<int16_t> dataprop() const { return {DATAPROP, QBX_DATAPROP_LEN}; }
    HostText dataname() const { return {DATANAME, QBX_DATANAME_LEN}; }
    // The name of series k (22 characters); empty for k outside 1..150.
    HostText name(long k) const { return dataname().record(QBX_NAME_LEN, k); }
    HostVec<int16_t> datatype() const { return {DATATYPE, QBX_DATATYPE_LEN}; }
    HostVec<double> histdata() const { return {HISTDATA, QBX_HISTDATA_LEN}; }
    HostVec<double> futdata() const { return {FUTDATA, QBX_FUTDATA_LEN}; }
    HostVec<double> retdata() const { return {RETDATA, QBX_RETDATA_LEN}; }
    HostVec<int16_t> modelp() const { return {MODELP, QBX_MODELP_LEN}; }
    HostText modlines() const { return {MODLINES, QBX_MODLINES_LEN}; }
    // Record j of MODLINES read or written as records of recl characters (612, 96 or 60).
    HostText modline(long recl, long j) const { return modlines().record(recl, j); }
    HostText equlines() const { return {EQULINES, QBX_EQULINES_LEN}; }
    // Equation line j (80 characters); empty beyond line 400.
    HostText equline(long j) const { return equlines().record(QBX_EQULINE_LEN, j); }
    HostVec<double> forecasts() const { return {FORECASTS, QBX_FORECASTS_LEN}; }
    HostVec<double> fit() const { return {FIT, QBX_FIT_LEN}; }
    HostVec<double> residuals() const { return {RESIDUALS, QBX_FIT_LEN}; }
    HostVec<double> adjusted() const { return {ADJUSTED, QBX_FIT_LEN}; }
    HostVec<double> xinterv() const { return {XINTERV, QBX_XINTERV_LEN}; }
    HostVec<double> statistics() const { return {STATISTICS, QBX_STATISTICS_LEN}; }

    // The result code, written into the host's 16-bit field.
    void set_result(int32_t code) const {
        if (IRESULT) *IRESULT = static_cast<int16_t>(code);
    }
    // The 60-character message field at the start of MODLINES.
    HostText message() const { return modlines().sub(1, 60); }
};

extern HostArgsRecord HOSTARGS;

// The periods each of the three blocks of FORECASTS holds for NF forecast periods: NF when
// three blocks of NF fit its 600 places, otherwise the first 200.
int32_t forecast_block_length(int32_t NF);

// Puts the point forecasts, lower and upper limits of periods 1 .. PERIODS (no more than a
// block holds) into FORECASTS as the three blocks for NF periods; every other place keeps
// what it holds.
void put_forecast_blocks(const HostArgsRecord& A, FVec<const double> point, FVec<const double> lower,
                         FVec<const double> upper, int32_t NF, int32_t PERIODS);

// Presets of the output arguments made before any check can stop the call: FORECASTS
// -999.999, MODELP and STATISTICS 0, IRESULT 0.
void preset_host_outputs(const HostArgsRecord& A);

}  // namespace qbx
