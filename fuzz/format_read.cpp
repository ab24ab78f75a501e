// Fuzz target: the format engine's reads. Input: one selector byte, a descriptor text up to
// the first newline, then the records (one per line). The selector picks the item list
// (integers, reals, character fields, runs of them). Every input goes through the formatted
// reads (from a character field, from records in memory, from a unit) and the free
// (list-directed) reads of the same three sources.
//
// Every item lives in an allocation of its own exact size, so a read that writes past an
// item is a sanitizer report. A read returns one of the documented statuses; a real or
// integer that a free read accepted comes back bit for bit through a free write and a free
// read (the data file relies on that to carry its values). The sources agree: one record reads
// the same from a field and from a source of records, and records read the same from a unit
// as from memory.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"
#include "support/harness.h"

namespace {

using qbx::InItem;
using qbx::IoKind;

constexpr int32_t kUnit = 31;

// The variables of one read, each in its own allocation.
struct Items {
    std::unique_ptr<int32_t> i = std::make_unique<int32_t>(-7);
    std::unique_ptr<int16_t> h = std::make_unique<int16_t>(int16_t{-3});
    std::unique_ptr<double> d = std::make_unique<double>(0.5);
    std::unique_ptr<float> f = std::make_unique<float>(0.25f);
    std::unique_ptr<double> d2 = std::make_unique<double>(-1.5);
    std::unique_ptr<double> d3 = std::make_unique<double>(1e300);
    std::unique_ptr<qbx::FChar<1>> c1 = std::make_unique<qbx::FChar<1>>();
    std::unique_ptr<qbx::FChar<22>> c22 = std::make_unique<qbx::FChar<22>>();
    std::unique_ptr<qbx::FChar<200>> c200 = std::make_unique<qbx::FChar<200>>();
    std::unique_ptr<qbx::FChar<8>[]> c8 = std::make_unique<qbx::FChar<8>[]>(3);
    std::unique_ptr<int32_t[]> i5 = std::make_unique<int32_t[]>(5);
    std::unique_ptr<double[]> d4 = std::make_unique<double[]>(4);
    std::unique_ptr<int32_t[]> i200 = std::make_unique<int32_t[]>(200);
    std::string s10 = std::string(10, '#');  // a text item of run-time length

    Items() {
        c1->blank();
        c22->blank();
        c200->blank();
        for (int k = 0; k < 3; ++k) c8[k].blank();
    }

    // The bytes of every item, to compare the outcome of two reads.
    std::string bytes() const {
        std::string b;
        auto add = [&](const void* p, std::size_t n) { b.append(static_cast<const char*>(p), n); };
        add(i.get(), sizeof *i);
        add(h.get(), sizeof *h);
        add(d.get(), sizeof *d);
        add(f.get(), sizeof *f);
        add(d2.get(), sizeof *d2);
        add(d3.get(), sizeof *d3);
        add(c1->c, 1);
        add(c22->c, 22);
        add(c200->c, 200);
        for (int k = 0; k < 3; ++k) add(c8[k].c, 8);
        add(i5.get(), 5 * sizeof(int32_t));
        add(d4.get(), 4 * sizeof(double));
        add(i200.get(), 200 * sizeof(int32_t));
        return b + s10;
    }

    // Reads with the item list of a shape, like the engine's reads: a record of mixed items,
    // short integers and single reals, runs of integers and reals, runs of names, three reals,
    // a long text, five integers (the data file's header), one digit per series.
    template <typename Read>
    int read(int shape, Read&& r) {
        switch (shape % 8) {
        case 0: return r({InItem(*i), InItem(*d), InItem(*c22)});
        case 1: return r({InItem(*h), InItem(*f), InItem(*c1)});
        case 2: return r({InItem::ints(i5.get(), 5), InItem::reals(d4.get(), 4)});
        case 3: return r({InItem::chars(c8.get(), 3), InItem(*i)});
        case 4: return r({InItem(*d), InItem(*d2), InItem(*d3)});
        case 5: return r({InItem(*c200)});
        case 6: return r({InItem::ints(i5.get(), 5)});
        default: return r({InItem(s10), InItem::ints(i200.get(), 200)});
        }
    }
};

bool status_known(int st) { return st >= qbx::IO_END && st <= qbx::IO_ERR_OPEN; }

// A value comes back from its own free write bit for bit.
template <typename T>
void check_round_trip(T v) {
    const std::string text = qbx::list_text({v});
    T back{};
    const int st = qbx::read_list_internal(text, {back});
    FUZZ_CHECK(st == qbx::IO_OK, "free read of the free write \"" + text + "\" fails: " + std::to_string(st));
    if constexpr (std::is_floating_point_v<T>) {
        if (std::isnan(v)) {
            FUZZ_CHECK(std::isnan(back), "NaN written as \"" + text + "\" reads back as a number");
            return;
        }
    }
    FUZZ_CHECK(std::memcmp(&v, &back, sizeof v) == 0, "free write \"" + text + "\" reads back as another value");
}

void check_values(Items& it, int shape) {
    switch (shape % 8) {
    case 0:
        check_round_trip(*it.i);
        check_round_trip(*it.d);
        break;
    case 1:
        check_round_trip(*it.f);
        break;
    case 2:
        for (int k = 0; k < 5; ++k) check_round_trip(it.i5[k]);
        for (int k = 0; k < 4; ++k) check_round_trip(it.d4[k]);
        break;
    case 4:
        check_round_trip(*it.d);
        check_round_trip(*it.d2);
        check_round_trip(*it.d3);
        break;
    default:
        break;
    }
}

qbx::StringRecords records_of(const std::vector<std::string>& recs) {
    qbx::StringRecords r;
    r.recs = recs;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int shape = data[0];
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t nl = body.find('\n');
    const std::string fmt(body.substr(0, nl));
    std::vector<std::string> recs;
    if (nl != std::string_view::npos) {
        std::string_view rest = body.substr(nl + 1);
        for (;;) {
            const std::size_t e = rest.find('\n');
            recs.emplace_back(rest.substr(0, e));
            if (e == std::string_view::npos) break;
            rest.remove_prefix(e + 1);
        }
    }
    const std::string first = recs.empty() ? std::string() : recs.front();

    // A read with fresh items: its status and what the items hold after it.
    struct Outcome {
        int status;
        std::string items;
        bool operator==(const Outcome&) const = default;
    };
    auto formatted = [&](const char* source, auto&& read) {
        Items it;
        const int st = it.read(shape, read);
        FUZZ_CHECK(status_known(st), std::string("formatted read from ") + source + ": status " + std::to_string(st));
        return Outcome{st, it.bytes()};
    };
    auto free_form = [&](const char* source, auto&& read) {
        Items it;
        const int st = it.read(shape, read);
        FUZZ_CHECK(status_known(st), std::string("free read from ") + source + ": status " + std::to_string(st));
        if (st == qbx::IO_OK) check_values(it, shape);
        return Outcome{st, it.bytes()};
    };

    const Outcome field = formatted("a field", [&](qbx::InList l) { return qbx::read_internal(first, fmt, l); });
    const Outcome records = formatted("records", [&](qbx::InList l) {
        qbx::StringRecords r = records_of(recs);
        return qbx::read_records(r, fmt, l);
    });
    const Outcome free_field = free_form("a field", [&](qbx::InList l) { return qbx::read_list_internal(first, l); });
    const Outcome free_records = free_form("records", [&](qbx::InList l) {
        qbx::StringRecords r = records_of(recs);
        return qbx::read_list(r, l);
    });
    // One record reads the same from a character field and from a source of records.
    if (recs.size() == 1) {
        FUZZ_CHECK(field == records, "formatted read: a field and its one record read differently");
        FUZZ_CHECK(free_field == free_records, "free read: a field and its one record read differently");
    }

    // The same records as a file read on a unit: they read as from memory, except that a
    // carriage return at the end of a record is dropped on a unit.
    qbx::fuzz::TempDir dir;
    qbx::io_set_workdir(dir.path());
    std::string text;
    bool cr_end = false;
    for (const std::string& r : recs) {
        text += r + "\n";
        cr_end = cr_end || (!r.empty() && r.back() == '\r');
    }
    qbx::fuzz::write_file(dir.file("RECORDS.TXT"), text);
    if (qbx::io_open(kUnit, "RECORDS.TXT") != qbx::IO_OK) qbx::fuzz::fail(__FILE__, __LINE__, "open failed");
    const Outcome unit = formatted("a unit", [&](qbx::InList l) { return qbx::uread(kUnit, fmt, l); });
    qbx::io_rewind(kUnit);
    const Outcome free_unit = free_form("a unit", [&](qbx::InList l) { return qbx::uread_list(kUnit, l); });
    qbx::io_close_all();
    qbx::io_set_workdir("");
    if (!cr_end) {
        FUZZ_CHECK(unit == records, "formatted read: a unit and the same records in memory read differently");
        FUZZ_CHECK(free_unit == free_records, "free read: a unit and the same records in memory read differently");
    }
    return 0;
}
