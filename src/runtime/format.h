// The format engine: formatted record transfers driven by edit descriptors ("(I4,3F25.10)",
// "(51X,10F4.0)", "(200A)" ...), to and from record sinks and sources (units, files) and
// character fields (internal records), and the free (list-directed) transfers.
//
// Every transfer returns an I/O status: 0 (IO_OK) on success, IO_END (-1) when a read finds
// no further record, and a positive IO_ERR_* code on a malformed descriptor, a field that is
// not a number, or an output that does not fit an internal record. A failed read leaves the
// items it had not reached unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

constexpr int IO_OK = 0;
constexpr int IO_END = -1;
constexpr int IO_ERR_FORMAT = 1;      // descriptor text that cannot be parsed or used for the item
constexpr int IO_ERR_DATA = 2;        // a field that is not a valid value for its item
constexpr int IO_ERR_RECORD = 3;      // an internal record too short for the output, or a slash in it
constexpr int IO_ERR_UNIT = 4;        // unit not connected or not usable for the transfer
constexpr int IO_ERR_SYSTEM = 5;      // the operating system refused the read or write

// Kinds of list items.
enum class IoKind : uint8_t { Int32, Int16, Real64, Real32, Char };

// One item of an output list: a value, or a run of count elements (arrays). Character items
// are texts of length len; a run of character items has stride bytes between them.
struct OutItem {
    IoKind kind;
    long count = 1;
    const void* p = nullptr;  // the elements, or nullptr when the value is held inline
    std::size_t len = 0;      // character length
    std::size_t stride = 0;   // bytes between elements of a run
    int32_t ival = 0;
    double dval = 0.0;

    OutItem(int32_t v) : kind(IoKind::Int32), ival(v) {}
    OutItem(int16_t v) : kind(IoKind::Int32), ival(v) {}
    OutItem(long v) : kind(IoKind::Int32), ival(static_cast<int32_t>(v)) {}
    OutItem(double v) : kind(IoKind::Real64), dval(v) {}
    OutItem(float v) : kind(IoKind::Real32), dval(v) {}
    OutItem(std::string_view s) : kind(IoKind::Char), p(s.data()), len(s.size()), stride(s.size()) {}
    OutItem(const char* s) : OutItem(std::string_view(s)) {}
    OutItem(const std::string& s) : OutItem(std::string_view(s)) {}
    template <std::size_t N>
    OutItem(const FChar<N>& f) : OutItem(f.str()) {}
    OutItem(const FSub& f) : OutItem(f.str()) {}

    static OutItem ints(const int32_t* a, long n) { return run(IoKind::Int32, a, n, sizeof(int32_t)); }
    static OutItem ints16(const int16_t* a, long n) { return run(IoKind::Int16, a, n, sizeof(int16_t)); }
    static OutItem reals(const double* a, long n) { return run(IoKind::Real64, a, n, sizeof(double)); }
    static OutItem ints(FVec<const int32_t> a) { return ints(a.data(), a.size()); }
    static OutItem ints(FVec<int32_t> a) { return ints(a.data(), a.size()); }
    static OutItem reals(FVec<const double> a) { return reals(a.data(), a.size()); }
    static OutItem reals(FVec<double> a) { return reals(a.data(), a.size()); }
    template <std::size_t N>
    static OutItem chars(const FChar<N>* a, long n) {
        OutItem it = run(IoKind::Char, a, n, sizeof(FChar<N>));
        it.len = N;
        return it;
    }

private:
    OutItem() : kind(IoKind::Int32) {}
    static OutItem run(IoKind k, const void* a, long n, std::size_t stride) {
        OutItem it;
        it.kind = k;
        it.p = a;
        it.count = n;
        it.stride = stride;
        return it;
    }
};

// One item of an input list: a variable, or a run of count elements.
struct InItem {
    IoKind kind;
    void* p;
    long count = 1;
    std::size_t len = 0;     // character length
    std::size_t stride = 0;  // bytes between elements of a run

    InItem(int32_t& v) : kind(IoKind::Int32), p(&v), stride(sizeof v) {}
    InItem(int16_t& v) : kind(IoKind::Int16), p(&v), stride(sizeof v) {}
    InItem(double& v) : kind(IoKind::Real64), p(&v), stride(sizeof v) {}
    InItem(float& v) : kind(IoKind::Real32), p(&v), stride(sizeof v) {}
    template <std::size_t N>
    InItem(FChar<N>& f) : kind(IoKind::Char), p(f.c), len(N), stride(N) {}
    InItem(FSub f) : kind(IoKind::Char), p(f.data()), len(f.size()), stride(f.size()) {}
    InItem(char* s, std::size_t n) : kind(IoKind::Char), p(s), len(n), stride(n) {}
    InItem(std::string& s) : kind(IoKind::Char), p(s.data()), len(s.size()), stride(s.size()) {}

    static InItem ints(int32_t* a, long n) { return run(IoKind::Int32, a, n, sizeof(int32_t)); }
    static InItem reals(double* a, long n) { return run(IoKind::Real64, a, n, sizeof(double)); }
    static InItem ints(FVec<int32_t> a) { return ints(a.data(), a.size()); }
    static InItem reals(FVec<double> a) { return reals(a.data(), a.size()); }
    template <std::size_t N>
    static InItem chars(FChar<N>* a, long n) {
        InItem it = run(IoKind::Char, a, n, sizeof(FChar<N>));
        it.len = N;
        return it;
    }

private:
    InItem(IoKind k, void* a) : kind(k), p(a) {}
    static InItem run(IoKind k, void* a, long n, std::size_t stride) {
        InItem it(k, a);
        it.count = n;
        it.stride = stride;
        return it;
    }
};

using OutList = std::initializer_list<OutItem>;
using InList = std::initializer_list<InItem>;

// Where output records go: a unit, a file, a string. put() returns an I/O status.
class RecordSink {
public:
    virtual int put(std::string_view record) = 0;

protected:
    ~RecordSink() = default;
};

// Where input records come from. get() fills record and returns IO_OK, IO_END or an error.
class RecordSource {
public:
    virtual int get(std::string& record) = 0;

protected:
    ~RecordSource() = default;
};

// Formatted transfers. The descriptor text is parsed once and cached.
int write_records(RecordSink& out, std::string_view fmt, OutList items);
int read_records(RecordSource& in, std::string_view fmt, InList items);

// Internal records: the character field is one record. A write blanks the rest of the
// field; output longer than the field, or a second record, is IO_ERR_RECORD.
int write_internal(char* field, std::size_t len, std::string_view fmt, OutList items);
template <std::size_t N>
int write_internal(FChar<N>& field, std::string_view fmt, OutList items) {
    return write_internal(field.c, N, fmt, items);
}
inline int write_internal(FSub field, std::string_view fmt, OutList items) {
    return write_internal(field.data(), field.size(), fmt, items);
}
int read_internal(std::string_view record, std::string_view fmt, InList items);

// Free (list-directed) transfers. A write makes one record; a read starts at a new record,
// takes values separated by blanks, commas or record ends (skipping blank records), and
// ignores the rest of its last record.
int write_list(RecordSink& out, OutList items);
int read_list(RecordSource& in, InList items);
int read_list_internal(std::string_view record, InList items);
// The text a free write gives for one list, without writing it anywhere.
std::string list_text(OutList items);
// Appends to out the record a free write of the one real r makes (as write_list with {r}),
// for writers of long columns of values that gather their records themselves.
void append_list_real(std::string& out, double r);
// Writes at p the text of the real r in a free write, without its leading blank (72
// characters of room suffice), and returns its end.
char* list_real_text(char* p, double r);

// Writes at first the shortest text that reads back to x, as std::to_chars(first, last, x)
// writes it (64 characters of room suffice), and returns its end.
char* shortest_real_text(char* first, double x);

// A sink and source of records held in memory, for tests and for routines that assemble
// records before they write them.
class StringRecords final : public RecordSink, public RecordSource {
public:
    int put(std::string_view record) override {
        recs.emplace_back(record);
        return IO_OK;
    }
    int get(std::string& record) override {
        if (pos >= recs.size()) return IO_END;
        record = recs[pos++];
        return IO_OK;
    }
    std::vector<std::string> recs;
    std::size_t pos = 0;
};

}  // namespace qbx
