// Generated descriptors and values written by the short ways of the format engine and by its
// general walk (forced by a leading group of 300 items that write nothing): same bytes, same
// status.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/format.h"

namespace qbx {
namespace {

// Expands the first N elements of v into a braced initializer_list through the index pack, because
// the write functions take their items as an initializer list; for N = 3 the call is f({v[0],
// v[1], v[2]}).
template <class T, class F, std::size_t... K>
int spread(F& f, const T* v, std::index_sequence<K...>) {
    return f(std::initializer_list<T>{v[K]...});
}
// Finds the list length at compile time by recursion on N: each instantiation spreads v if its
// size equals N, else passes on to N + 1, so a vector of five items goes through N = 0 to 5.
template <class T, class F, std::size_t N = 0>
int with_list(const std::vector<T>& v, F f) {
    // The bound of 40 keeps the chain of instantiations finite; a longer vector records a test
    // failure and returns -99 instead of a status from the engine.
    if constexpr (N > 40) {
        ADD_FAILURE() << "too many items";
        return -99;
    } else {
        if (v.size() == N) return spread(f, v.data(), std::make_index_sequence<N>{});
        return with_list<T, F, N + 1>(v, f);
    }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Every test seeds it with a fixed number, so each run draws the same descriptors and values and
// any failure repeats.
struct Gen {
    std::mt19937_64 rng;
    explicit Gen(uint64_t seed) : rng(seed) {}
    // The modulo makes both ends inclusive: pick(1, 100) yields one of 100 values.
    int pick(int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<uint64_t>(hi - lo + 1)); }
    // True for pct of the 100 values of pick(1, 100); chance(30) holds when pick gives 1 to 30.
    bool chance(int pct) { return pick(1, 100) <= pct; }

    // Five equal branches: the edge table, decimal halves, binary halves, and two branches (3 and
    // 4, both the default) of random mantissas.
    double real() {
        // Both signed zeros, NaN of both signs, infinities, values whose rounding sits at a last
        // decimal, and powers of two with their neighbours.
        static const double edge[] = {0.0, -0.0, kNaN, -kNaN, kInf, -kInf, 9.9995, -9.9995, 0.0005, 0.00049999,
                                      0x1p31, -0x1p31, std::nextafter(0x1p31, 0.0), 0x1p-10,
                                      std::nextafter(0x1p-10, 0.0), std::nextafter(0x1p-10, 1.0), 0x1p30, 0.5,
                                      2.5, 0.125, 2.675, 999.9995, 99999.5, 1e15, 1e-300, 4.9e-324, 0.05, 0.95,
                                      9.5, 99.95, 2147483647.5, 1.0 / 3.0, 99999.9995, -9999.9995, -0.9995,
                                      9999999.5, 99999999.5};
        switch (pick(0, 4)) {
        case 0: return edge[rng() % std::size(edge)];
        case 1: {  // a half at some decimal
            const int d = pick(0, 8);
            // A count plus a half scaled to d decimals: a draw of 1234 with d = 2 gives 1234.5 /
            // 100 = 12.345, whose decimal text ends in 5 one place past d.
            const double v = (static_cast<double>(rng() % 2000000) + 0.5) / std::pow(10.0, d);
            return chance(50) ? v : -v;
        }
        case 2: {  // a binary half
            // An odd integer of up to 44 bits scaled by 2^-k with k from 1 to 50 is an exact
            // binary fraction whose lowest set bit is 2^-k; 3 with k = 1 gives 1.5.
            const double v = std::ldexp(static_cast<double>((rng() >> 20) | 1), -pick(1, 50));
            return chance(50) ? v : -v;
        }
        default: {
            // The top 53 bits times 2^-53 lie in [0, 1), so mant lies in [1, 2); exponents of -40
            // to 40 span about 1e-12 to 2e12.
            const double mant = 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53;
            const double v = std::ldexp(mant, pick(-40, 40));
            return chance(50) ? v : -v;
        }
        }
    }
    int32_t integer() {
        static const int32_t edge[] = {0, 1, -1, 9, -9, 10, 99, -99, 100, 999, -999, 1000, 99999, -100000,
                                       INT32_MIN, INT32_MAX};
        // Four draws in ten come from the table, which includes both ends of the 32-bit range.
        if (chance(40)) return edge[rng() % std::size(edge)];
        const int digits = pick(1, 10);
        // Up to ten digits; the loop then drops 10 - digits of them, so digits = 3 divides by ten
        // seven times and keeps at most three digits.
        int64_t v = static_cast<int64_t>(rng() % 10000000000ULL);
        for (int k = digits; k < 10; ++k) v /= 10;
        v = chance(50) ? v : -v;
        // A ten-digit draw can pass the 32-bit range; it is replaced by 12345 so the cast never
        // wraps.
        if (v > INT32_MAX || v < INT32_MIN) v = 12345;
        return static_cast<int32_t>(v);
    }
};

// A descriptor body of I, F, X, TR, BN and BZ edits, with repeat counts and nested groups,
// now and then an edit of another kind. data counts the data items of one pass (groups
// written out); kinds records 'I' or 'F' for each.
struct Body {
    std::string text;
    // One entry per data item of one full pass through the body, repeat counts and groups written
    // out; gen_items picks each item's kind from it.
    std::vector<char> kinds;
};

// Appends n comma-separated edits to b.text. By r out of 100: 30 I, 35 F, 10 nX, 5 TRn, 5 BN or
// BZ, 10 a nested group while depth is below 3, and the rest other edits.
void gen_list(Gen& g, Body& b, int depth, int n) {
    for (int k = 0; k < n; ++k) {
        if (k) b.text += ",";
        const int r = g.pick(0, 99);
        if (r < 30) {
            const int rep = g.chance(30) ? g.pick(2, 3) : 1;
            const int w = g.pick(1, 14);
            if (rep > 1) b.text += std::to_string(rep);
            b.text += "I" + std::to_string(w);
            // The minimum may exceed the width by one, so minima wider than their field are
            // generated too.
            if (g.chance(30)) b.text += "." + std::to_string(g.pick(0, w + 1));
            for (int j = 0; j < rep; ++j) b.kinds.push_back('I');
        } else if (r < 65) {
            const int rep = g.chance(30) ? g.pick(2, 3) : 1;
            const int w = g.pick(1, 16), d = g.pick(0, 8);
            if (rep > 1) b.text += std::to_string(rep);
            // One F edit in ten gets a leading zero in d, as in F12.02, which must mean the same
            // decimal count.
            b.text += "F" + std::to_string(w) + "." + (g.chance(10) ? "0" : "") + std::to_string(d);
            for (int j = 0; j < rep; ++j) b.kinds.push_back('F');
        } else if (r < 75) {
            b.text += std::to_string(g.pick(1, 6)) + "X";
        } else if (r < 80) {
            b.text += "TR" + std::to_string(g.pick(1, 6));
        } else if (r < 85) {
            b.text += g.chance(50) ? "BN" : "BZ";
        } else if (r < 95 && depth < 3) {
            const int rep = g.pick(1, 3);
            Body inner;
            gen_list(g, inner, depth + 1, g.pick(1, 3));
            b.text += (rep > 1 ? std::to_string(rep) : "") + "(" + inner.text + ")";
            for (int j = 0; j < rep; ++j) b.kinds.insert(b.kinds.end(), inner.kinds.begin(), inner.kinds.end());
        } else {
            // No entry is pushed to kinds for these, so A, E and G edits take items chosen for
            // other slots and the items no longer line up with the data edits; the comparison
            // covers that too.
            static const char* other[] = {"'ab'", "T3", "TL1", "/", ":", "A1", "E10.3", "G9.2"};
            b.text += other[g.rng() % std::size(other)];
        }
    }
}

// Storage for the elements of one run; OutItem::ints and OutItem::reals are given pointers into
// these vectors.
struct Values {
    std::vector<int32_t> iv;
    std::vector<double> rv;
};

// Items for the kinds of a body: mostly one value of the kind each data item takes, now and
// then a wrong kind, a float, a run, an empty run, or one item more or fewer.
std::vector<OutItem> gen_items(Gen& g, const std::vector<char>& kinds, std::vector<Values>& runs) {
    std::vector<OutItem> items;
    std::size_t n = kinds.size();
    // One list in five has a wrong count: one item fewer, or one to three more (four kinds give 3,
    // or 5 to 7).
    if (g.chance(20)) n = g.chance(50) && n > 0 ? n - 1 : n + static_cast<std::size_t>(g.pick(1, 3));
    // At most 40 items are made, so with room for 64 the vector of runs never grows while items
    // point into its elements.
    runs.reserve(64);
    // The cap of 40 matches the bound of with_list; a body with no data edits gets integers.
    for (std::size_t k = 0; k < n && k < 40; ++k) {
        // The index wraps, so items past one pass take the kinds of the body from its start again.
        const char want = kinds.empty() ? 'I' : kinds[k % kinds.size()];
        const int r = g.pick(0, 99);
        // By r out of 100: 85 the wanted kind, 3 the other kind, 3 a float, 2 a text, and 7 a run.
        if (r < 85) {
            if (want == 'I') items.emplace_back(g.integer());
            else items.emplace_back(g.real());
        } else if (r < 88) {
            items.emplace_back(want == 'I' ? OutItem(g.real()) : OutItem(g.integer()));
        } else if (r < 91) {
            items.emplace_back(static_cast<float>(g.real()));
        } else if (r < 93) {
            items.emplace_back("t");
        } else {
            runs.emplace_back();
            Values& run = runs.back();
            // A length of 0 makes a run item that holds no values.
            const int len = g.pick(0, 2);
            if (want == 'I') {
                for (int j = 0; j < len; ++j) run.iv.push_back(g.integer());
                items.push_back(OutItem::ints(run.iv.data(), len));
            } else {
                for (int j = 0; j < len; ++j) run.rv.push_back(g.real());
                items.push_back(OutItem::reals(run.rv.data(), len));
            }
        }
    }
    return items;
}

// Writes items under "(body)" and "(300(BN),body)" to records and to fields of a few lengths;
// returns the first difference found, empty when none.
std::string compare(const std::string& body, const std::vector<OutItem>& items, Gen& g) {
    // f2 is led by a group of 300 BN edits and f1 is not; the two must give the same result.
    const std::string f1 = "(" + body + ")", f2 = "(300(BN)," + body + ")";
    StringRecords a, b;
    // The two write statuses and the records they produced must both match.
    const int s1 = with_list(items, [&](OutList l) { return write_records(a, f1, l); });
    const int s2 = with_list(items, [&](OutList l) { return write_records(b, f2, l); });
    if (s1 != s2 || a.recs != b.recs) {
        std::string m = f1 + " records: status " + std::to_string(s1) + " vs " + std::to_string(s2);
        for (const auto& r : a.recs) m += "\n fast    [" + r + "]";
        for (const auto& r : b.recs) m += "\n general [" + r + "]";
        return m;
    }
    // The first field is 600 columns, so most writes fit; two more have random lengths of 1 to 80,
    // which often cut the output short.
    for (int k = 0; k < 3; ++k) {
        const std::size_t len = static_cast<std::size_t>(k == 0 ? 600 : g.pick(1, 80));
        // Both buffers start as 640 '#' and are compared whole, so bytes written past len are
        // compared as well.
        std::vector<char> x(640, '#'), y(640, '#');
        const int t1 = with_list(items, [&](OutList l) { return write_internal(x.data(), len, f1, l); });
        const int t2 = with_list(items, [&](OutList l) { return write_internal(y.data(), len, f2, l); });
        if (t1 != t2 || x != y)
            return f1 + " field of " + std::to_string(len) + ": status " + std::to_string(t1) + " vs " +
                   std::to_string(t2) + "\n fast    [" + std::string(x.data(), len) + "]\n general [" +
                   std::string(y.data(), len) + "]";
    }
    // An empty string means no difference was found.
    return {};
}

TEST(FormatDifferential, GeneratedFieldRecordsMatchTheGeneralWalk) {
    Gen g(7);
    int failures = 0;
    // The loop stops after ten failures to keep the report short.
    for (int iter = 0; iter < 6000 && failures < 10; ++iter) {
        Body b;
        gen_list(g, b, 0, g.pick(1, 5));
        // Declared before items so the run storage outlives the items that point into it.
        std::vector<Values> runs;
        const std::vector<OutItem> items = gen_items(g, b.kinds, runs);
        if (items.size() > 40) continue;
        const std::string diff = compare(b.text, items, g);
        if (!diff.empty()) {
            ++failures;
            ADD_FAILURE() << diff;
        }
    }
}

// A run of values under a descriptor of one I or F edit among X, TR, BN, BZ and groups.
TEST(FormatDifferential, GeneratedRunsMatchTheGeneralWalk) {
    Gen g(11);
    int failures = 0;
    for (int iter = 0; iter < 3000 && failures < 10; ++iter) {
        const bool is_i = g.chance(40);
        // Four edits in ten are Iw with w from 1 to 12, the rest Fw.d with w from 1 to 16 and d
        // from 0 to 8.
        std::string edit = is_i ? "I" + std::to_string(g.pick(1, 12)) : "F" + std::to_string(g.pick(1, 16)) + "." + std::to_string(g.pick(0, 8));
        if (is_i && g.chance(30)) edit += "." + std::to_string(g.pick(0, 6));
        std::string body;
        // Six placements of the same edit: bare, in a group, a group followed by X, X then a
        // group, after BN with a TR2 after it, and inside two groups.
        const int shape = g.pick(0, 5);
        const std::string pre = g.chance(50) ? std::to_string(g.pick(1, 4)) + "X," : "";
        const std::string post = g.chance(50) ? "," + std::to_string(g.pick(1, 4)) + "X" : "";
        switch (shape) {
        case 0: body = pre + edit + post; break;
        case 1: body = "(" + pre + edit + post + ")"; break;
        case 2: body = "(" + edit + ")" + post; break;
        case 3: body = pre + "(" + edit + ")"; break;
        case 4: body = "BN," + pre + edit + ",TR2" + post; break;
        default: body = "((" + edit + "))" + post; break;
        }
        Values run;
        // From 0 to 6 values; 0 gives an empty run.
        const int n = g.pick(0, 6);
        std::vector<OutItem> items;
        if (is_i) {
            for (int k = 0; k < n; ++k) run.iv.push_back(g.integer());
            // The whole run is one item, so with one data edit the descriptor is reused once per
            // value.
            items.push_back(OutItem::ints(run.iv.data(), n));
        } else {
            for (int k = 0; k < n; ++k) run.rv.push_back(g.real());
            items.push_back(OutItem::reals(run.rv.data(), n));
        }
        const std::string diff = compare(body, items, g);
        if (!diff.empty()) {
            ++failures;
            ADD_FAILURE() << diff;
        }
    }
}

// A1 edits in rows among other edits over runs of texts of several lengths.
TEST(FormatDifferential, GeneratedA1RowsMatchTheGeneralWalk) {
    Gen g(13);
    const FChar<3> t3[] = {fchar<3>("abc"), fchar<3>("d"), fchar<3>("efg"), fchar<3>("h i"), fchar<3>("jk"),
                           fchar<3>("lmn")};
    const FChar<1> t1[] = {fchar<1>("p"), fchar<1>("q"), fchar<1>(" "), fchar<1>("r")};
    int failures = 0;
    for (int iter = 0; iter < 2000 && failures < 10; ++iter) {
        std::string body;
        const int parts = g.pick(1, 5);
        for (int k = 0; k < parts; ++k) {
            if (k) body += ",";
            // Cases 0 to 2 make nA1 the most frequent part, three picks in eight.
            switch (g.pick(0, 7)) {
            case 0: case 1: case 2: body += std::to_string(g.pick(1, 7)) + "A1"; break;
            case 3: body += "A" + std::to_string(g.pick(1, 3)); break;
            case 4: body += std::to_string(g.pick(1, 3)) + "X"; break;
            case 5: body += g.chance(50) ? "T" + std::to_string(g.pick(1, 6)) : "TL" + std::to_string(g.pick(1, 3)); break;
            case 6: body += "'*'"; break;
            default: body += std::to_string(g.pick(1, 3)) + "(A1,1X,2A1)"; break;
            }
        }
        std::vector<OutItem> items;
        const int n = g.pick(1, 4);
        for (int k = 0; k < n; ++k) {
            switch (g.pick(0, 3)) {
            // An offset of 0 to 3 with a count of 0 to 3 reaches t3[5] at most, the array's last
            // element; a count of 0 is an empty run.
            case 0: items.push_back(OutItem::chars(t3 + g.pick(0, 3), g.pick(0, 3))); break;
            // An offset of 0 to 2 with a count of 1 or 2 reaches t1[3] at most.
            case 1: items.push_back(OutItem::chars(t1 + g.pick(0, 2), g.pick(1, 2))); break;
            case 2: items.emplace_back(g.chance(30) ? "" : "xyz"); break;
            default: items.emplace_back(g.integer()); break;
            }
        }
        const std::string diff = compare(body, items, g);
        if (!diff.empty()) {
            ++failures;
            ADD_FAILURE() << diff;
        }
    }
}

// A free write of up to five numbers (and now and then a text or a run) gives the record of
// the general list text.
TEST(FormatDifferential, GeneratedFreeWritesMatchTheListText) {
    Gen g(17);
    // Storage for runs of 0 to 2 reals.
    const double rv[] = {1.5, -2.0};
    for (int iter = 0; iter < 3000; ++iter) {
        std::vector<OutItem> items;
        const int n = g.pick(0, 5);
        for (int k = 0; k < n; ++k) {
            switch (g.pick(0, 9)) {
            case 0: case 1: case 2: items.emplace_back(g.integer()); break;
            case 3: case 4: case 5: items.emplace_back(g.real()); break;
            case 6: case 7: items.emplace_back(static_cast<float>(g.real())); break;
            case 8: items.emplace_back("ab"); break;
            default: items.push_back(OutItem::reals(rv, g.pick(0, 2))); break;
            }
        }
        StringRecords a;
        std::string want;
        ASSERT_EQ(with_list(items, [&](OutList l) { return write_list(a, l); }), IO_OK);
        // The lambda returns 0 only because with_list expects an int; the text is captured in
        // want.
        with_list(items, [&](OutList l) {
            want = list_text(l);
            return 0;
        });
        // The whole list must give exactly one record, equal to list_text of the same items.
        ASSERT_EQ(a.recs, std::vector<std::string>{want});
    }
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// Records near and past the room of the short way (512 columns), and widths of up to 1000.
TEST(FormatDifferential, LongRecordsMatchTheGeneralWalk) {
    // 1e300 does not fit in F12.3; 0.0005 rounds at the third decimal.
    const double rv[] = {1.5, -2.25, 1e300, 0.0005};
    const int32_t iv[] = {7, INT32_MIN};
    struct Case {
        const char* body;
        std::vector<OutItem> items;
    };
    // The widths add up to the columns noted: 490 + 10 + 12 = 512, and with I13 it is 513.
    const std::vector<Case> cases = {
        {"490X,F10.2,I12", {1.5, 7}},            // 512 columns
        {"490X,F10.2,I13", {1.5, 7}},            // 513 columns
        {"500X,F12.3", {OutItem::reals(rv, 4)}}, // 512 columns per value
        {"501X,F12.3", {OutItem::reals(rv, 4)}},
        {"F512.2", {1e300}},
        {"F1000.6", {-1e300}},
        {"I511,1X", {OutItem::ints(iv, 2)}},
        {"2(250X,I6)", {1, -2}},
        {"50F10.3", {1.0, 2.0}},                 // fewer items
        {"10(5X,F20.6),12X", {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0}},
    };
    // The generator only chooses compare's two random field lengths.
    Gen g(3);
    for (const Case& c : cases) EXPECT_EQ(compare(c.body, c.items, g), "") << c.body;
}

// A descriptor built in one buffer that is reused with other texts of the same length.
TEST(FormatDifferential, ReusedBufferTakesItsNewText) {
    // Texts of equal length land at the same address, as "(I4)" and then "(I5)"; each write must
    // follow the text the buffer holds now.
    char buf[16];
    const char* texts[] = {"(I4)", "(I5)", "(F4.1)", "(I6.3,1X)", "(F6.3,1X)", "(3X,I6)"};
    for (int round = 0; round < 3; ++round) {
        for (const char* t : texts) {
            std::strcpy(buf, t);
            // The view has no terminator and covers exactly the copied text.
            const std::string_view fmt(buf, std::strlen(t));
            StringRecords a, b;
            // Only the texts with F after the parenthesis get a real; "(3X,I6)" has '3' there and
            // gets the integer.
            const bool real = t[1] == 'F';
            const int s1 = real ? write_records(a, fmt, {2.5}) : write_records(a, fmt, {25});
            // The reference write takes a separate std::string copy of the same text.
            const int s2 = real ? write_records(b, std::string(t), {2.5}) : write_records(b, std::string(t), {25});
            EXPECT_EQ(s1, s2) << t;
            EXPECT_EQ(a.recs, b.recs) << t;
        }
    }
}

}  // namespace
}  // namespace qbx

namespace qbx {
namespace {

// Fw.d of 0 to 6 decimals in a record without a walk gives the digits of std::to_chars
// (halves to even) over the magnitudes of the short way, its bounds and just outside.
TEST(FormatDifferential, ShortDecimalsGiveTheCorrectlyRoundedDigits) {
    std::mt19937_64 rng(23);
    std::vector<double> xs;
    // Eight doubles going up from each start, and below, eight going down from 2^-10 and 2^31, so
    // both sides of each bound are checked.
    for (const double b : {0x1p-10, 0x1p31, 0x1p-11, 0x1p30, 1.0})
        for (double x = b, k = 0; k < 8; ++k, x = std::nextafter(x, kInf)) xs.push_back(x);
    for (const double b : {0x1p-10, 0x1p31})
        for (double x = b, k = 0; k < 8; ++k, x = std::nextafter(x, 0.0)) xs.push_back(x);
    for (int k = 0; k < 20000; ++k) {
        const double mant = 1.0 + static_cast<double>(rng() >> 11) * 0x1p-53;
        // Exponents of -12 to 33 give magnitudes from 2^-12 to below 2^34.
        xs.push_back(std::ldexp(mant, static_cast<int>(rng() % 46) - 12));
        const int d = static_cast<int>(rng() % 7);
        // A count plus a half over 10^d lies near a half at the d-th decimal, e.g. 7.5 / 10 =
        // 0.75; d here is drawn apart from the loop's d below.
        xs.push_back((static_cast<double>(rng() % 100000000) + 0.5) / std::pow(10.0, d));  // near halves
    }
    for (const double x : xs) {
        for (int d = 0; d <= 6; ++d) {
            const std::string fmt = "(F30." + std::to_string(d) + ")";
            StringRecords out;
            ASSERT_EQ(write_records(out, fmt, {x}), IO_OK);
            char ref[64];
            const auto r = std::to_chars(ref, ref + sizeof ref, x, std::chars_format::fixed, d);
            std::string want(ref, r.ptr);
            // For F30.0 the engine writes the point, as "2." for 2.0, while to_chars gives "2", so
            // the point is appended before right-aligning to 30 columns.
            if (d == 0) want += ".";
            want = std::string(30 - want.size(), ' ') + want;
            ASSERT_EQ(out.recs, std::vector<std::string>{want}) << fmt << " " << x;
        }
    }
}

}  // namespace
}  // namespace qbx
