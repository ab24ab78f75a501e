// Records gathered in memory and written to a unit as one record of it (which the unit ends
// with a newline): the same lines as record-by-record writes, with one write for the lot.
// For writers that put out many records in a row on one unit, with no other write to that
// unit in between, and for texts formed once and written again.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

class RecordBlock final : public RecordSink {
public:
    // A block owns its buffer alone: neither copied nor moved (a moved-from block would keep
    // its length and room with no buffer behind them).
    RecordBlock() = default;
    RecordBlock(const RecordBlock&) = delete;
    RecordBlock& operator=(const RecordBlock&) = delete;
    RecordBlock(RecordBlock&&) = delete;
    RecordBlock& operator=(RecordBlock&&) = delete;

    // Each record goes into the buffer with one copy (and its separator before it), the
    // buffer growing at most now and then.
    int put(std::string_view record) override {
        char* p = open_record(record.size());
        if (!record.empty()) std::memcpy(p, record.data(), record.size());
        close_record(p + record.size());
        return IO_OK;
    }
    // The records a free write of {i, x} and of {x} makes (" i x", " x"), formed in place.
    void put_list(int32_t i, double x) {
        char* p = open_record(kListRoom);
        *p++ = ' ';
        p = std::to_chars(p, p + 12, i).ptr;
        *p++ = ' ';
        close_record(list_real_text(p, x));
    }
    void put_list(double x) {
        char* p = open_record(kListRoom);
        *p++ = ' ';
        close_record(list_real_text(p, x));
    }
    // Characters gathered so far, separators included.
    std::size_t size() const { return len_; }
    void clear() {
        len_ = 0;
        count_ = 0;
    }
    // Room for BYTES of records and their separators, taken at once: a block grown a record
    // at a time passes through every size below its own, each a fresh allocation.
    void reserve(std::size_t bytes) {
        if (bytes > cap_) reallocate(bytes);
    }
    // Writes the records gathered so far (none: nothing is written).
    void write_to(int32_t unit) const {
        if (count_ > 0) io_write_record(unit, std::string_view(buf_.get(), len_));
    }

private:
    // Room of a record of free-write numbers: two blanks, an integer, a real.
    static constexpr std::size_t kListRoom = 2 + 12 + 72;

    // The start of a new record with room for up to ROOM characters, after its separator.
    char* open_record(std::size_t room) {
        const std::size_t need = len_ + 1 + room;
        if (need > cap_) [[unlikely]] reallocate(need > 2 * cap_ ? need : 2 * cap_);
        char* p = buf_.get() + len_;
        if (count_++ > 0) *p++ = '\n';
        return p;
    }
    // The record begun by open_record ends at END.
    void close_record(const char* end) { len_ = static_cast<std::size_t>(end - buf_.get()); }

    // The records gathered: the first len_ of cap_ characters at buf_ (the rest not set).
    std::unique_ptr<char[]> buf_;
    std::size_t cap_ = 0;
    std::size_t len_ = 0;
    int32_t count_ = 0;

    void reallocate(std::size_t cap) {
        std::unique_ptr<char[]> b(new char[cap]);
        if (len_ > 0) std::memcpy(b.get(), buf_.get(), len_);
        buf_ = std::move(b);
        cap_ = cap;
    }
};

}  // namespace qbx
