// Records gathered in memory and written to a unit as one record of it (which the unit ends
// with a newline): the same lines as record-by-record writes, with one write for the lot.
// For writers that put out many records in a row on one unit, with no other write to that
// unit in between, and for texts formed once and written again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

class RecordBlock final : public RecordSink {
public:
    int put(std::string_view record) override {
        if (count_++ > 0) text_ += '\n';
        text_.append(record);
        return IO_OK;
    }
    void clear() {
        text_.clear();
        count_ = 0;
    }
    // Room for BYTES of records and their separators, taken at once: a block grown a record
    // at a time passes through every size below its own, each a fresh allocation.
    void reserve(std::size_t bytes) { text_.reserve(bytes); }
    // Writes the records gathered so far (none: nothing is written).
    void write_to(int32_t unit) const {
        if (count_ > 0) io_write_record(unit, text_);
    }

private:
    std::string text_;
    int32_t count_ = 0;
};

}  // namespace qbx
