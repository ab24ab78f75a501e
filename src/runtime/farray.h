// Fixed-capacity arrays indexed from 1 (or a stated lower bound), column-major like the
// engine's record layouts, plus views that reproduce passing "the array from a later element".
// Bounds are checked in Debug builds (a violation aborts with the array's name, when it is
// registered, and the index) and cost nothing in Release.
#pragma once

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <type_traits>

#if !defined(NDEBUG) || defined(QBX_FORCE_BOUNDS_CHECK)
#define QBX_BOUNDS_CHECK 1
#else
#define QBX_BOUNDS_CHECK 0
#endif

namespace qbx {

// Aborts the process with a message naming the array (looked up by address among the
// registered record arrays), the offending index and the place of the access.
[[noreturn]] void bounds_violation(const void* base, long index, long lo, long hi,
                                   const std::source_location& where);

// Gives a name to the storage [base, base + bytes) for bounds-violation messages. Record
// resets call it for their array fields; unregistered storage is reported by address.
void register_array_name(const void* base, std::size_t bytes, const char* name);
const char* registered_array_name(const void* p);

#if QBX_BOUNDS_CHECK
#define QBX_LOC_PARAM , const std::source_location& qbx_loc = std::source_location::current()
#define QBX_CHECK(base, idx, lo, hi) \
    do { if ((idx) < (lo) || (idx) > (hi)) ::qbx::bounds_violation(base, idx, lo, hi, qbx_loc); } while (0)
#else
#define QBX_LOC_PARAM
#define QBX_CHECK(base, idx, lo, hi) do { } while (0)
#endif

// A 1-based (or Lo-based) vector view of storage owned elsewhere: a dummy argument.
template <typename T>
class FVec {
public:
    constexpr FVec() = default;
    constexpr FVec(T* p, long n, long lo = 1) : p_(p), n_(n), lo_(lo) {}
    // A read-only view of a writable one (a writable array passed where only reading is done).
    template <typename U, typename = std::enable_if_t<std::is_same_v<const U, T> && !std::is_same_v<U, T>>>
    constexpr FVec(const FVec<U>& o) : p_(o.data()), n_(o.size()), lo_(o.lo()) {}
    T& operator()(long i QBX_LOC_PARAM) const {
        QBX_CHECK(p_, i, lo_, lo_ + n_ - 1);
        return p_[i - lo_];
    }
    T* data() const { return p_; }
    long size() const { return n_; }
    long lo() const { return lo_; }
    long hi() const { return lo_ + n_ - 1; }
    // The view starting at element i, numbered from 1 again (sequence association).
    FVec from(long i QBX_LOC_PARAM) const {
        QBX_CHECK(p_, i, lo_, lo_ + n_);  // one past the end gives an empty view
        return FVec(p_ + (i - lo_), n_ - (i - lo_), 1);
    }
    T* begin() const { return p_; }
    T* end() const { return p_ + n_; }

private:
    T* p_ = nullptr;
    long n_ = 0;
    long lo_ = 1;
};

// A column-major matrix view with a run-time leading dimension: element (i, j) lies at
// p[(i - 1) + (j - 1) * ld]. rows defaults to the leading dimension.
template <typename T>
class FMat {
public:
    constexpr FMat() = default;
    constexpr FMat(T* p, long ld, long cols, long rows = -1)
        : p_(p), ld_(ld), rows_(rows < 0 ? ld : rows), cols_(cols) {}
    T& operator()(long i, long j QBX_LOC_PARAM) const {
        QBX_CHECK(p_, i, 1L, rows_);
        QBX_CHECK(p_, j, 1L, cols_);
        return p_[(i - 1) + (j - 1) * ld_];
    }
    FVec<T> col(long j QBX_LOC_PARAM) const {
        QBX_CHECK(p_, j, 1L, cols_);
        return FVec<T>(p_ + (j - 1) * ld_, rows_);
    }
    T* data() const { return p_; }
    long ld() const { return ld_; }
    long rows() const { return rows_; }
    long cols() const { return cols_; }

private:
    T* p_ = nullptr;
    long ld_ = 0;
    long rows_ = 0;
    long cols_ = 0;
};

// A fixed-capacity vector of N elements numbered Lo .. Lo + N - 1. Trivially
// default-constructible, so global records live zero-initialised in static storage.
template <typename T, long N, long Lo = 1>
struct FArray {
    T v[N];

    T& operator()(long i QBX_LOC_PARAM) {
        QBX_CHECK(v, i, Lo, Lo + N - 1);
        return v[i - Lo];
    }
    const T& operator()(long i QBX_LOC_PARAM) const {
        QBX_CHECK(v, i, Lo, Lo + N - 1);
        return v[i - Lo];
    }
    static constexpr long size() { return N; }
    static constexpr long lo() { return Lo; }
    static constexpr long hi() { return Lo + N - 1; }
    T* data() { return v; }
    const T* data() const { return v; }
    FVec<T> view() { return FVec<T>(v, N, Lo); }
    FVec<const T> view() const { return FVec<const T>(v, N, Lo); }
    // The elements from index i onwards as a vector numbered from 1.
    FVec<T> from(long i QBX_LOC_PARAM) {
        QBX_CHECK(v, i, Lo, Lo + N);
        return FVec<T>(v + (i - Lo), N - (i - Lo), 1);
    }
    void fill(const T& x) {
        for (long k = 0; k < N; ++k) v[k] = x;
    }
    T* begin() { return v; }
    T* end() { return v + N; }
    const T* begin() const { return v; }
    const T* end() const { return v + N; }
};

// A fixed-capacity R x C matrix, column-major, indexed from (1, 1).
template <typename T, long R, long C>
struct FArray2 {
    T v[R * C];

    T& operator()(long i, long j QBX_LOC_PARAM) {
        QBX_CHECK(v, i, 1L, R);
        QBX_CHECK(v, j, 1L, C);
        return v[(i - 1) + (j - 1) * R];
    }
    const T& operator()(long i, long j QBX_LOC_PARAM) const {
        QBX_CHECK(v, i, 1L, R);
        QBX_CHECK(v, j, 1L, C);
        return v[(i - 1) + (j - 1) * R];
    }
    static constexpr long rows() { return R; }
    static constexpr long cols() { return C; }
    T* data() { return v; }
    const T* data() const { return v; }
    // Column j as a contiguous 1-based vector.
    FVec<T> col(long j QBX_LOC_PARAM) {
        QBX_CHECK(v, j, 1L, C);
        return FVec<T>(v + (j - 1) * R, R);
    }
    FMat<T> mat() { return FMat<T>(v, R, C); }
    // The whole storage as one vector, for routines that see the matrix as a sequence.
    FVec<T> flat() { return FVec<T>(v, R * C); }
    void fill(const T& x) {
        for (long k = 0; k < R * C; ++k) v[k] = x;
    }
};

}  // namespace qbx
