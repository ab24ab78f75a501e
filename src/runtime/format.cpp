// The format engine. A descriptor text is parsed once into a flat list of edit items (groups
// become an opening and a closing entry that point at each other) and cached,
// keyed by the text. A transfer walks that list with a small stack of group repeat counters,
// handing each data edit item the next element of the item list, and reverts to the last
// top-level group when the list is exhausted while items remain. A write under a descriptor of
// a few hundred items at most steps instead along the same walk written out once, groups and
// repeat counts expanded.
//
// Numbers are converted exactly: the digits are those of the binary value rounded correctly,
// halves to even (std::to_chars / std::from_chars, with exact integer shortcuts for the common
// fixed-point fields), which is also how the reference output rounds. The free writes of
// doubles find their shortest text with a conversion of their own over the range of everyday
// values, which gives the characters std::to_chars gives.
//
// The common shapes take short ways that give the bytes of the general walk: a lone A with one
// text, a lone Iw or Fw.d with one number into a field, and records of free writes built on
// the stack.

#include "runtime/format.h"

#include <link.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

// The ELF header of this library (or program), placed by the linker at its start.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));

namespace qbx {
namespace {

// ---------------------------------------------------------------------------------------------
// Parsed descriptors

enum Op : uint8_t {
    OP_I, OP_F, OP_E, OP_D, OP_G, OP_A,     // data edit items
    OP_X, OP_T, OP_TL, OP_TR, OP_SLASH, OP_COLON, OP_BN, OP_BZ, OP_LIT,
    OP_OPEN, OP_CLOSE,
    OP_END,  // the end of a written-out line of items
};

inline bool is_data(Op op) { return op <= OP_A; }

struct Ed {
    Op op;
    bool has_w = true;  // A without a width takes the item's length
    int32_t rep = 1;    // repeat count (data items, groups, slashes)
    int32_t w = 0;      // field width; the column count of X, T, TL, TR
    int32_t d = 0;      // decimals (F, E, D), significant digits (G)
    int32_t m = -1;     // minimum digits of Iw.m, -1 when not given
    uint32_t link = 0;  // group: index of the matching entry; literal: offset in lits
    uint32_t len = 0;   // literal length
    int32_t a1_run = 0; // written-out A1 items: how many A1 items stand in a row from here
    double big = 0;     // Fw.d: the magnitude from which the field shows stars
};

// A data item of Format::fields: its edit and its column.
struct Field {
    Op op;
    int32_t w;
    int32_t d;
    int32_t m;
    int32_t col;
    double big;
    // How the field is edited: FIELD_I for Iw, FIELD_F0 + d for Fw.d with d <= 6, FIELD_IM for
    // Iw.m and FIELD_F for the other Fw.d. fit: the magnitudes (of the integer, or of the real
    // scaled by 10^d and rounded) below which the digits, the sign and the point always fit the
    // field with no zero left out; 0 when no magnitude has that property.
    uint8_t kind;
    uint32_t fit;
};

enum FieldKind : uint8_t { FIELD_F0, FIELD_F6 = FIELD_F0 + 6, FIELD_F, FIELD_I, FIELD_IM };

struct Format {
    std::vector<Ed> eds;
    std::string lits;
    std::size_t revert = 0;  // where a reversion restarts
    int status = IO_OK;      // IO_ERR_FORMAT when the text could not be parsed
    // The items as the walk of eds meets them, groups and repeat counts written out (each data
    // item taking one element) and OP_END after them, when that list is short; empty otherwise.
    std::vector<Ed> line;
    std::size_t line_revert = 0;  // where a reversion restarts in line
    // When line holds only I, F and X items (BN and BZ, which do nothing on output, among
    // them) and fits kFieldsRoom: its data items with their columns, and the length of the
    // record they make. A write that hands each of them one value of its kind needs no walk.
    std::vector<Field> fields;
    std::size_t fields_len = 0;
};

constexpr int kMaxDepth = 32;
constexpr int32_t kMaxNumericWidth = 1000;  // bounds the conversion buffers below
constexpr int32_t kMaxCount = 1000000;

class Parser {
public:
    Parser(std::string_view s, Format& f) : s_(s), f_(f) {}

    bool parse() {
        skip();
        if (i_ == s_.size()) return false;
        if (s_[i_] == '(') {
            ++i_;
            if (!list(true, 1)) return false;
            if (!eat(')')) return false;
            skip();
            return i_ == s_.size();
        }
        // A descriptor written without its outer parentheses.
        if (!list(true, 1)) return false;
        return i_ == s_.size();
    }

private:
    std::string_view s_;
    Format& f_;
    std::size_t i_ = 0;

    void skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }
    int peek() {
        skip();
        return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1;
    }
    int upeek() {
        const int c = peek();
        return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    }
    bool eat(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    // An unsigned number, or -1 when none stands here.
    long number() {
        skip();
        if (i_ >= s_.size() || s_[i_] < '0' || s_[i_] > '9') return -1;
        long v = 0;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
            v = v * 10 + (s_[i_] - '0');
            if (v > kMaxCount) return -2;
            ++i_;
        }
        return v;
    }

    // Items up to the closing parenthesis of the group (or the end of the text at the top).
    bool list(bool top, int depth) {
        if (depth > kMaxDepth) return false;
        bool need_item = false;
        for (;;) {
            const int c = peek();
            if (c == ')' || c == -1) {
                if (need_item) return false;  // "(I4,)"
                return c == ')' || top;
            }
            if (!item(top, depth)) return false;
            const Op last = f_.eds.back().op;
            const bool sep_item = last == OP_SLASH || last == OP_COLON;
            const int n = peek();
            if (n == ',') {
                ++i_;
                need_item = true;
                continue;
            }
            need_item = false;
            // Slashes and colons need no comma on either side.
            if (sep_item || n == '/' || n == ':' || n == ')' || n == -1) continue;
            return false;
        }
    }

    bool item(bool top, int depth) {
        const long r = number();
        if (r == -2 || r == 0) return false;
        const int32_t rep = r < 0 ? 1 : static_cast<int32_t>(r);
        const int c = upeek();
        if (c == -1) return false;
        ++i_;
        Ed e{};
        e.rep = rep;
        switch (c) {
        case '(': {
            const std::size_t open = f_.eds.size();
            if (top) f_.revert = open;
            e.op = OP_OPEN;
            f_.eds.push_back(e);
            if (!list(false, depth + 1)) return false;
            if (!eat(')')) return false;
            Ed close{};
            close.op = OP_CLOSE;
            close.link = static_cast<uint32_t>(open);
            f_.eds[open].link = static_cast<uint32_t>(f_.eds.size());
            f_.eds.push_back(close);
            return true;
        }
        case 'I':
            e.op = OP_I;
            if (!width(e)) return false;
            if (eat('.')) {
                const long m = number();
                if (m < 0 || m > kMaxNumericWidth) return false;
                e.m = static_cast<int32_t>(m);
            }
            return data(e);
        case 'F': case 'E': case 'D': case 'G':
            e.op = c == 'F' ? OP_F : c == 'E' ? OP_E : c == 'D' ? OP_D : OP_G;
            if (!width(e) || !eat('.')) return false;
            {
                const long d = number();
                if (d < 0 || d > kMaxNumericWidth) return false;
                // The exponent forms need at least one digit after the point.
                if (d == 0 && e.op != OP_F) return false;
                e.d = static_cast<int32_t>(d);
            }
            return data(e);
        case 'A': {
            e.op = OP_A;
            const long w = number();
            if (w == -2 || w == 0) return false;
            e.has_w = w > 0;
            e.w = w > 0 ? static_cast<int32_t>(w) : 0;
            return data(e);
        }
        case 'X':
            e.op = OP_X;
            e.w = rep;
            e.rep = 1;
            f_.eds.push_back(e);
            return true;
        case '/':
            e.op = OP_SLASH;
            f_.eds.push_back(e);
            return true;
        case ':':
            if (r >= 0) return false;
            e.op = OP_COLON;
            f_.eds.push_back(e);
            return true;
        case 'T': {
            if (r >= 0) return false;
            e.op = OP_T;
            if (upeek() == 'L') { ++i_; e.op = OP_TL; }
            else if (upeek() == 'R') { ++i_; e.op = OP_TR; }
            const long n = number();
            if (n <= 0) return false;
            e.w = static_cast<int32_t>(n);
            f_.eds.push_back(e);
            return true;
        }
        case 'B': {
            if (r >= 0) return false;
            const int k = upeek();
            if (k != 'N' && k != 'Z') return false;
            ++i_;
            e.op = k == 'N' ? OP_BN : OP_BZ;
            f_.eds.push_back(e);
            return true;
        }
        case '\'': case '"': {
            if (r >= 0) return false;
            e.op = OP_LIT;
            e.link = static_cast<uint32_t>(f_.lits.size());
            for (;;) {
                if (i_ >= s_.size()) return false;
                const char ch = s_[i_++];
                if (ch == c) {
                    if (i_ < s_.size() && s_[i_] == c) {
                        f_.lits.push_back(ch);  // a doubled quote stands for one
                        ++i_;
                        continue;
                    }
                    break;
                }
                f_.lits.push_back(ch);
            }
            e.len = static_cast<uint32_t>(f_.lits.size() - e.link);
            f_.eds.push_back(e);
            return true;
        }
        default:
            return false;
        }
    }

    bool width(Ed& e) {
        const long w = number();
        if (w <= 0 || w > kMaxNumericWidth) return false;
        e.w = static_cast<int32_t>(w);
        return true;
    }
    bool data(Ed& e) {
        f_.eds.push_back(e);
        return true;
    }
};

double f_stars_from(int w, int d);

constexpr std::size_t kMaxLine = 256;

// Appends to f.line the items of eds[from, to) in the order of the walk; false when they
// come to more than kMaxLine.
bool write_out(Format& f, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
        const Ed& e = f.eds[k];
        if (k == f.revert && f.revert != 0) f.line_revert = f.line.size();
        if (e.op == OP_OPEN) {
            for (int32_t r = 0; r < e.rep; ++r)
                if (!write_out(f, k + 1, e.link)) return false;
            k = e.link;
            continue;
        }
        const int32_t n = is_data(e.op) ? e.rep : 1;
        if (f.line.size() + static_cast<std::size_t>(n) > kMaxLine) return false;
        Ed one = e;
        if (is_data(e.op)) one.rep = 1;
        f.line.insert(f.line.end(), static_cast<std::size_t>(n), one);
    }
    return true;
}

constexpr std::size_t kFieldsRoom = 512;

// Sets fd.kind and fd.fit. Iw: a sign and up to w - 1 digits fit. Fw.d (w >= d + 3): a sign,
// up to w - d - 2 integer digits (at least one, the zero of a value below 1), the point and d
// decimals fit. fit is at most 10^9, so that the digits are made in 32 bits.
void set_field_kind(Field& fd) {
    const auto pow10_capped = [](int n) {
        uint32_t v = 1;
        for (int k = 0; k < n && k < 9; ++k) v *= 10;
        return v;
    };
    if (fd.op == OP_I) {
        fd.kind = fd.m < 0 ? FIELD_I : FIELD_IM;
        fd.fit = fd.m < 0 ? pow10_capped(fd.w - 1) : 0;
    } else if (fd.d <= 6) {
        fd.kind = static_cast<uint8_t>(FIELD_F0 + fd.d);
        fd.fit = fd.w >= fd.d + 3 ? pow10_capped(fd.w - 2) : 0;
    }
}

// Sets f.fields from f.line when the line holds only I, F, X, TR, BN and BZ items and at least
// one data item, the record they make fitting kFieldsRoom. Columns skipped after the last data
// item are not part of the record.
void lay_out_fields(Format& f) {
    std::size_t pos = 0, end = 0;
    for (const Ed& e : f.line) {
        switch (e.op) {
        case OP_I:
        case OP_F:
            f.fields.push_back(Field{e.op, e.w, e.d, e.m, static_cast<int32_t>(pos), e.big, FIELD_F, 0});
            set_field_kind(f.fields.back());
            pos += static_cast<std::size_t>(e.w);
            end = pos;
            if (end > kFieldsRoom) {
                f.fields.clear();
                return;
            }
            break;
        case OP_X:
        case OP_TR:
            pos += static_cast<std::size_t>(e.w);
            break;
        case OP_BN:
        case OP_BZ:
        case OP_END:
            break;
        default:
            f.fields.clear();
            return;
        }
    }
    f.fields_len = end;
}

std::unique_ptr<Format> parse_format(std::string_view text) {
    auto f = std::make_unique<Format>();
    Parser p(text, *f);
    if (!p.parse()) {
        f->eds.clear();
        f->status = IO_ERR_FORMAT;
        return f;
    }
    for (Ed& e : f->eds)
        if (e.op == OP_F) e.big = f_stars_from(e.w, e.d);
    if (write_out(*f, 0, f->eds.size()) && !f->line.empty()) {
        f->line.push_back(Ed{OP_END});
        for (std::size_t k = f->line.size() - 1; k-- > 0;) {
            Ed& e = f->line[k];
            if (e.op == OP_A && e.has_w && e.w == 1) e.a1_run = 1 + f->line[k + 1].a1_run;
        }
        lay_out_fields(*f);
    } else {
        f->line.clear();
        f->line_revert = 0;
    }
    return f;
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// A parsed descriptor: one of the cache, or (past the cache's capacity) one owned here.
struct FormatRef {
    const Format* f = nullptr;
    std::unique_ptr<Format> own;
    const Format& operator*() const { return *f; }
    const Format* operator->() const { return f; }
};

// Parsed descriptors, keyed by their text. Entries are never removed, so a parsed descriptor
// outlives every transfer that uses it. The engine runs one call at a time (its records are
// global), so one cache serves the process.
//
// Most transfers name their descriptor by a literal, which lives at one address for the whole
// process: a small table indexed by the text's address answers those without hashing the text.
// An entry is taken only when its text is still the same (a descriptor built at run time in a
// buffer that is reused with other text is looked up anew).
// An entry holds the text's address and length and the cache's own copy of the text (its key,
// which stays where it is), and whether the text lies in this library's read-only memory (a
// literal, which cannot change: its entry is taken without comparing the text).
struct FrontEntry {
    const char* at;
    std::size_t len;
    const char* text;
    const Format* f;
    bool fixed;
};
constexpr std::size_t kFrontEntries = 256;
FrontEntry g_front[kFrontEntries];

// Whether the n characters at a and b are the same, compared eight at a time (the last eight
// overlapping the ones before) for the usual descriptor lengths.
bool same_text(const char* a, const char* b, std::size_t n) {
    if (n < 8) {
        if (n < 4) return std::memcmp(a, b, n) == 0;
        uint32_t u, v, u2, v2;
        std::memcpy(&u, a, 4);
        std::memcpy(&v, b, 4);
        std::memcpy(&u2, a + n - 4, 4);
        std::memcpy(&v2, b + n - 4, 4);
        return u == v && u2 == v2;
    }
    if (n > 64) return std::memcmp(a, b, n) == 0;
    uint64_t x, y;
    for (std::size_t k = 0; k + 8 <= n; k += 8) {
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (x != y) return false;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
}

// The address ranges of the loadable segments of this library (or program) that are mapped
// without write permission, read from its own program headers.
struct ReadOnlyRanges {
    std::uintptr_t lo[8];
    std::uintptr_t hi[8];
    int n = 0;
    ReadOnlyRanges() {
        ElfW(Ehdr) eh;
        std::memcpy(&eh, __ehdr_start, sizeof eh);
        const auto phdr = [&](int k) {
            ElfW(Phdr) ph;
            std::memcpy(&ph, __ehdr_start + eh.e_phoff + static_cast<std::size_t>(k) * eh.e_phentsize, sizeof ph);
            return ph;
        };
        std::uintptr_t base = 0;
        bool found = false;
        for (int k = 0; k < eh.e_phnum; ++k) {
            const ElfW(Phdr) ph = phdr(k);
            if (ph.p_type == PT_LOAD && ph.p_offset == 0) {
                base = reinterpret_cast<std::uintptr_t>(__ehdr_start) - ph.p_vaddr;
                found = true;
                break;
            }
        }
        if (!found) return;
        for (int k = 0; k < eh.e_phnum && n < 8; ++k) {
            const ElfW(Phdr) ph = phdr(k);
            if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) != 0) continue;
            lo[n] = base + ph.p_vaddr;
            hi[n] = lo[n] + ph.p_memsz;
            ++n;
        }
    }
    bool holds(const char* p, std::size_t len) const {
        const auto a = reinterpret_cast<std::uintptr_t>(p);
        for (int k = 0; k < n; ++k)
            if (a >= lo[k] && a <= hi[k] && len <= hi[k] - a) return true;
        return false;
    }
};

FrontEntry& front_entry(std::string_view text) {
    const auto addr = reinterpret_cast<std::uintptr_t>(text.data());
    return g_front[((addr >> 3) ^ (addr >> 11) ^ text.size()) & (kFrontEntries - 1)];
}

[[gnu::noinline]] FormatRef get_format_slow(std::string_view text, FrontEntry& e) {
    FormatRef r;
    if (e.at == text.data() && e.len == text.size() && e.f && same_text(text.data(), e.text, e.len)) {
        r.f = e.f;
        return r;
    }
    static std::unordered_map<std::string, std::unique_ptr<Format>, TextHash, std::equal_to<>> cache;
    auto it = cache.find(text);
    if (it == cache.end()) {
        // Descriptors built at run time in great variety are parsed for each use instead of
        // making the cache grow without end.
        if (cache.size() >= 4096) {
            r.own = parse_format(text);
            r.f = r.own.get();
            return r;
        }
        it = cache.emplace(std::string(text), parse_format(text)).first;
    }
    static const ReadOnlyRanges read_only;
    e.at = text.data();
    e.len = text.size();
    e.text = it->first.data();
    e.f = it->second.get();
    e.fixed = read_only.holds(text.data(), text.size());
    r.f = e.f;
    return r;
}

[[gnu::always_inline]] inline FormatRef get_format(std::string_view text) {
    FrontEntry& e = front_entry(text);
    if (e.fixed && e.at == text.data() && e.len == text.size()) {
        FormatRef r;
        r.f = e.f;
        return r;
    }
    return get_format_slow(text, e);
}

// Record buffers reused from one transfer to the next (a transfer may run inside another,
// from a sink or source, so a few are kept and taken in stack order).
struct ScratchPool {
    std::string s[4];
    int used = 0;
};

class Scratch {
public:
    Scratch() {
        static ScratchPool pool;
        if (pool.used < 4) {
            pool_ = &pool;
            p_ = &pool.s[pool.used++];  // its old content is left for the user to replace
        } else {
            p_ = &own_;
        }
    }
    ~Scratch() {
        if (pool_) --pool_->used;
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string& str() { return *p_; }

private:
    ScratchPool* pool_ = nullptr;
    std::string* p_;
    std::string own_;
};

// Steps through the edit items, expanding groups and repeat counts.
class Walker {
public:
    explicit Walker(const Format& f) : eds_(f.eds.data()), n_(f.eds.size()), revert_(f.revert) {}

    // The next data or control item, or nullptr at the end of the descriptor.
    const Ed* next() {
        for (;;) {
            if (pc_ >= n_) return nullptr;
            const Ed& e = eds_[pc_];
            if (e.op == OP_OPEN) {
                stack_[sp_++] = Level{pc_, e.rep};
                ++pc_;
                continue;
            }
            if (e.op == OP_CLOSE) {
                Level& t = stack_[sp_ - 1];
                if (--t.left > 0) {
                    pc_ = t.open + 1;
                } else {
                    --sp_;
                    ++pc_;
                }
                continue;
            }
            if (is_data(e.op) && rep_left_ == 0) rep_left_ = e.rep;
            return &e;
        }
    }
    // The data item returned by next() has taken one element.
    void took_data() {
        if (--rep_left_ == 0) ++pc_;
    }
    void step() { ++pc_; }
    void revert() {
        pc_ = revert_;
        sp_ = 0;
        rep_left_ = 0;
    }

private:
    struct Level {
        std::size_t open;
        int32_t left;
    };
    const Ed* eds_;
    std::size_t n_;
    std::size_t revert_;
    std::size_t pc_ = 0;
    int32_t rep_left_ = 0;
    int sp_ = 0;
    Level stack_[kMaxDepth + 1];
};

// Steps through the written-out items of a descriptor (Format::line, which ends with OP_END):
// the walk of Walker without its groups and repeat counts.
class LineWalker {
public:
    explicit LineWalker(const Format& f) : pc_(f.line.data()), revert_(f.line.data() + f.line_revert) {}
    const Ed* next() const { return pc_; }
    void took_data() { ++pc_; }
    void took_data(int32_t n) { pc_ += n; }
    void step() { ++pc_; }
    void revert() { pc_ = revert_; }

private:
    const Ed* pc_;
    const Ed* revert_;
};

// ---------------------------------------------------------------------------------------------
// Output conversions. Each fills exactly w characters at out.

void stars(char* out, int w) { std::memset(out, '*', static_cast<std::size_t>(w)); }

// n blanks at p: the short runs of a field's left side in a few overlapping stores.
[[gnu::always_inline]] inline void blanks(char* p, std::size_t n) {
    static constexpr char kBlanks[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (n >= 8) {
        if (n > 16) {
            std::memset(p, ' ', n);
            return;
        }
        std::memcpy(p, kBlanks, 8);
        std::memcpy(p + n - 8, kBlanks, 8);
    } else if (n >= 4) {
        std::memcpy(p, kBlanks, 4);
        std::memcpy(p + n - 4, kBlanks, 4);
    } else if (n > 0) {
        p[0] = ' ';
        p[n - 1] = ' ';
        p[n / 2] = ' ';
    }
}

void right_justify(char* out, int w, const char* text, int n) {
    std::memset(out, ' ', static_cast<std::size_t>(w - n));
    std::memcpy(out + (w - n), text, static_cast<std::size_t>(n));
}

void edit_nonfinite(char* out, int w, double x) {
    const char* t;
    if (std::isnan(x)) t = w >= 3 ? "NaN" : nullptr;
    else if (std::signbit(x)) t = w >= 9 ? "-Infinity" : w >= 4 ? "-Inf" : nullptr;
    else t = w >= 8 ? "Infinity" : w >= 3 ? "Inf" : nullptr;
    if (!t) return stars(out, w);
    right_justify(out, w, t, static_cast<int>(std::strlen(t)));
}

// "00" to "99", for writing digits two at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the eight decimal digits of v < 10^8, leading zeros included, at p. (c * 5243) >> 19
// is c / 100 for every c < 10^4.
[[gnu::always_inline]] inline void eight_digits(char* p, uint32_t v) {
    const uint32_t a = v / 10000;
    const uint32_t b = v - a * 10000;
    const uint32_t a1 = (a * 5243) >> 19;
    const uint32_t b1 = (b * 5243) >> 19;
    std::memcpy(p, kDigitPairs + 2 * a1, 2);
    std::memcpy(p + 2, kDigitPairs + 2 * (a - a1 * 100), 2);
    std::memcpy(p + 4, kDigitPairs + 2 * b1, 2);
    std::memcpy(p + 6, kDigitPairs + 2 * (b - b1 * 100), 2);
}

// Writes the decimal digits of v so that they end just before end; returns where they start.
[[gnu::always_inline]] inline char* digits_before(char* end, uint64_t v) {
    while (v >= 100000000) {
        const uint64_t hi = v / 100000000;
        end -= 8;
        eight_digits(end, static_cast<uint32_t>(v - hi * 100000000));
        v = hi;
    }
    uint32_t u = static_cast<uint32_t>(v);
    for (; u >= 100; u /= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (u % 100), 2);
    }
    if (u >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * u, 2);
    } else {
        *--end = static_cast<char>('0' + u);
    }
    return end;
}

constexpr uint64_t kPow10u[] = {1ULL, 10ULL, 100ULL, 1000ULL, 10000ULL, 100000ULL, 1000000ULL,
                                10000000ULL, 100000000ULL, 1000000000ULL, 10000000000ULL,
                                100000000000ULL, 1000000000000ULL, 10000000000000ULL,
                                100000000000000ULL, 1000000000000000ULL, 10000000000000000ULL,
                                100000000000000000ULL, 1000000000000000000ULL,
                                10000000000000000000ULL};

// The number of decimal digits of v (1 for 0): from the position of the highest bit of v | 1
// (1233 / 4096 is just above log10(2)), less one when v is below the power of ten so found
// (setting the lowest bit moves no value across a power of ten above 1).
inline int digit_count(uint64_t v) {
    v |= 1;
    const int t = ((64 - __builtin_clzll(v)) * 1233) >> 12;
    return t + (v >= kPow10u[t] ? 1 : 0);
}

// Iw.m (m < 0: not given). blanked tells that the field holds blanks already.
[[gnu::always_inline]] inline void edit_i(char* out, int w, int m, int64_t v, bool blanked = false) {
    if (v == 0 && m == 0) {
        std::memset(out, ' ', static_cast<std::size_t>(w));
        return;
    }
    const bool neg = v < 0;
    const uint64_t a = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (a < 100 && m < 0 && w >= 3) {
        // Up to two digits and a sign: they fit, and no minimum applies.
        char* p = out + w;
        if (a < 10) {
            *--p = static_cast<char>('0' + a);
        } else {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * a, 2);
        }
        if (neg) *--p = '-';
        if (!blanked) blanks(out, static_cast<std::size_t>(p - out));
        return;
    }
    const int nd = digit_count(a);
    const int zeros = m > nd ? m - nd : 0;
    const int len = (neg ? 1 : 0) + zeros + nd;
    if (len > w) return stars(out, w);
    char* p = digits_before(out + w, a) - zeros;
    if (zeros) std::memset(p, '0', static_cast<std::size_t>(zeros));
    if (neg) *--p = '-';
    if (!blanked) blanks(out, static_cast<std::size_t>(p - out));
}

constexpr double kPow10[] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30};

__extension__ typedef unsigned __int128 u128;


// ax * 10^d rounded to the nearest integer, halves to even, when that is exact in 64 bits
// (d <= 19 and the value neither huge nor tiny): ax = m * 2^q, and m * 10^d * 2^q is rounded
// as std::to_chars rounds. False when the general conversion must be used.
[[gnu::always_inline]] inline bool scaled_fixed(double ax, int d, uint64_t& out) {
    if (d > 19) return false;
    uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    const int be = static_cast<int>(bits >> 52) & 0x7ff;
    const uint64_t frac = bits & ((uint64_t{1} << 52) - 1);
    const uint64_t m = be == 0 ? frac : frac | (uint64_t{1} << 52);
    const int q = be == 0 ? -1074 : be - 1075;
    if (q >= 0 || q <= -128) return false;
    const int sh = -q;
    const u128 p = static_cast<u128>(m) * kPow10u[d];
    const uint64_t hi = static_cast<uint64_t>(p >> 64);
    const uint64_t lo = static_cast<uint64_t>(p);
    uint64_t n;
    bool above, tie;  // the bits shifted out are more than a half, exactly a half
    if (sh < 64) {
        if ((hi >> sh) != 0) return false;
        n = (hi << (64 - sh)) | (lo >> sh);
        const uint64_t rem = lo & ((uint64_t{1} << sh) - 1);
        const uint64_t half = uint64_t{1} << (sh - 1);
        above = rem > half;
        tie = rem == half;
    } else if (sh == 64) {
        n = hi;
        above = lo > (uint64_t{1} << 63);
        tie = lo == (uint64_t{1} << 63);
    } else {
        n = hi >> (sh - 64);
        const uint64_t rem = hi & ((uint64_t{1} << (sh - 64)) - 1);
        const uint64_t half = uint64_t{1} << (sh - 65);
        above = rem > half || (rem == half && lo != 0);
        tie = rem == half && lo == 0;
    }
    if (above || (tie && (n & 1) != 0)) {
        if (++n == 0) return false;
    }
    out = n;
    return true;
}

// scaled_fixed(ax, d, out) for d = D, which for D <= 6 takes a short way over the magnitudes
// 2^-10 <= ax < 2^31 (those of most fields): there ax = m 2^-sh with 22 <= sh <= 62 and
// m 10^D < 2^73, so the product's high word shifted by sh is 0, no shift reaches 64 and the
// rounded value cannot wrap; the steps left are those of scaled_fixed. scaled_short is that
// short way on the bits of ax (or of -ax), false outside those magnitudes.
template <int D>
[[gnu::always_inline]] inline bool scaled_short(uint64_t bits, uint64_t& out) {
    static_assert(D >= 0 && D <= 6);
    const int be = static_cast<int>(bits >> 52) & 0x7ff;  // the sign is not looked at
    if (static_cast<unsigned>(be - (1023 - 10)) > 40u) return false;
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    const int sh = 1075 - be;
    const u128 p = static_cast<u128>(m) * kPow10u[D];
    const uint64_t hi = static_cast<uint64_t>(p >> 64);
    const uint64_t lo = static_cast<uint64_t>(p);
    uint64_t n = (hi << (64 - sh)) | (lo >> sh);
    const uint64_t rem = lo & ((uint64_t{1} << sh) - 1);
    const uint64_t half = uint64_t{1} << (sh - 1);
    if (rem > half || (rem == half && (n & 1) != 0)) ++n;
    out = n;
    return true;
}

template <int D>
[[gnu::always_inline]] inline bool scaled_fixed_for(double ax, int d, uint64_t& out) {
    if constexpr (D >= 0 && D <= 6) {
        uint64_t bits;
        std::memcpy(&bits, &ax, sizeof bits);
        if (scaled_short<D>(bits, out)) return true;
    }
    return scaled_fixed(ax, d, out);
}

// Writes the d decimals of fp < 10^d so that they end just before p; returns where they start.
[[gnu::always_inline]] inline char* decimals_before(char* p, uint64_t fp, int d) {
    int k = d;
    if (d <= 4) {
        // The usual decimals in straight code: f < 10^4, (f * 205) >> 11 is f / 10 for
        // f < 1029 and (f * 5243) >> 19 is f / 100 for f < 10^4.
        const uint32_t f = static_cast<uint32_t>(fp);
        switch (d) {
        case 1:
            *--p = static_cast<char>('0' + f);
            break;
        case 2:
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * f, 2);
            break;
        case 3: {
            const uint32_t q = (f * 205) >> 11;
            p -= 3;
            std::memcpy(p, kDigitPairs + 2 * q, 2);
            p[2] = static_cast<char>('0' + (f - q * 10));
            break;
        }
        case 4: {
            const uint32_t q = (f * 5243) >> 19;
            p -= 4;
            std::memcpy(p, kDigitPairs + 2 * q, 2);
            std::memcpy(p + 2, kDigitPairs + 2 * (f - q * 100), 2);
            break;
        }
        default:
            break;
        }
    } else if (d <= 9) {
        uint32_t f32 = static_cast<uint32_t>(fp);
        for (; k >= 2; k -= 2) {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * (f32 % 100), 2);
            f32 /= 100;
        }
        if (k == 1) *--p = static_cast<char>('0' + f32);
    } else {
        for (; k >= 2; k -= 2) {
            p -= 2;
            std::memcpy(p, kDigitPairs + 2 * (fp % 100), 2);
            fp /= 100;
        }
        if (k == 1) *--p = static_cast<char>('0' + fp);
    }
    return p;
}

// Fw.d. The zero before the point is left out when the field has no room for it (and the
// field has decimals); a negative value keeps its sign even when it rounds to zero.
void edit_f_general(char* out, int w, int d, bool neg, double ax);

// The magnitude from which Fw.d shows only stars: 10^w (a value of at least w integer digits),
// 0 when the field has no room for the decimals, and infinity past the range of doubles.
double f_stars_from(int w, int d) {
    if (d >= w) return 0.0;
    if (w <= 30) return kPow10[w];
    if (w <= 308) return std::pow(10.0, w);
    return std::numeric_limits<double>::infinity();
}

// Fw.d with big = f_stars_from(w, d), and d = D when D is not negative (the conversion then
// made for that count of decimals). Blanked tells that the field holds blanks already.
template <int D, bool Blanked = false>
[[gnu::always_inline]] inline void edit_f_with(char* out, int w, int d_given, double big, double x) {
    const int d = D >= 0 ? D : d_given;
    if (!std::isfinite(x)) return edit_nonfinite(out, w, x);
    const bool neg = std::signbit(x);
    const double ax = std::fabs(x);
    if (ax >= big) return stars(out, w);
    uint64_t sc;
    if (scaled_fixed_for<D>(ax, d, sc)) {
        // The digits go straight into the field, from its right end: the d decimals, the
        // point, the integer digits (a lone zero when the integer part is 0), the sign.
        const uint64_t ip = sc / kPow10u[d];
        uint64_t fp = sc - ip * kPow10u[d];
        const int ilen = ip < 10 ? 1 : digit_count(ip);
        int len = (neg ? 1 : 0) + ilen + 1 + d;
        const bool drop_zero = len > w && ip == 0 && d > 0;
        if (drop_zero) --len;
        if (len > w) return stars(out, w);
        char* p = decimals_before(out + w, fp, d);
        *--p = '.';
        if (ip < 10) {
            if (!drop_zero) *--p = static_cast<char>('0' + ip);
        } else {
            p = digits_before(p, ip);
        }
        if (neg) *--p = '-';
        if (!Blanked) blanks(out, static_cast<std::size_t>(p - out));
        return;
    }
    edit_f_general(out, w, d, neg, ax);
}

[[gnu::always_inline]] inline void edit_f(char* out, int w, int d, double big, double x) {
    edit_f_with<-1>(out, w, d, big, x);
}

// Fw.d of the magnitude ax by the general conversion: the correctly rounded text of
// std::to_chars.
[[gnu::noinline]] void edit_f_general(char* out, int w, int d, bool neg, double ax) {
    char buf[2 * kMaxNumericWidth + 400];
    const int n = static_cast<int>(std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed, d).ptr - buf);
    const int ilen = d > 0 ? n - d - 1 : n;
    const bool zero_int = ilen == 1 && buf[0] == '0';
    int len = (neg ? 1 : 0) + ilen + 1 + d;
    bool drop_zero = false;
    if (len > w && zero_int && d > 0) {
        drop_zero = true;
        --len;
    }
    if (len > w) return stars(out, w);
    char* p = out;
    std::memset(p, ' ', static_cast<std::size_t>(w - len));
    p += w - len;
    if (neg) *p++ = '-';
    if (!drop_zero) {
        std::memcpy(p, buf, static_cast<std::size_t>(ilen));
        p += ilen;
    }
    *p++ = '.';
    if (d > 0) std::memcpy(p, buf + ilen + 1, static_cast<std::size_t>(d));
}

// The d significant digits of |x| (d >= 1) and the exponent e of the form 0.ddd * 10^e.
// Whether ax >= 10^p, decided exactly, for -19 <= p <= 22 and a normal ax of at least
// 2^-75 (and below 2^52 when p < 0); known is false when that cannot be told here.
bool at_least_pow10(double ax, int p, bool& known) {
    known = true;
    if (p >= 0) return ax >= kPow10[p];  // 10^p is a double exactly
    uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    const int q = static_cast<int>(bits >> 52) - 1075;  // ax = m 2^q
    if (p < -19 || q < -127 || q >= 0) {
        known = false;
        return false;
    }
    // ax >= 10^p  <=>  m 10^-p >= 2^-q.
    const uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    return static_cast<u128>(m) * kPow10u[-p] >= (static_cast<u128>(1) << -q);
}

// The d significant digits by exact integer scaling: ax = 0.ddd 10^e, with 10^E <= ax <
// 10^(E+1) found exactly, and ax 10^(d-1-E) rounded to an integer of d digits, halves to even,
// as std::to_chars rounds. False when the value or d lies outside what this covers.
bool scaled_sig_digits(double ax, int d, char* dig, int& e) {
    if (d > 18) return false;
    uint64_t bits;
    std::memcpy(&bits, &ax, sizeof bits);
    const int be = static_cast<int>(bits >> 52) & 0x7ff;
    if (be == 0 || be == 0x7ff) return false;
    // ax lies in [2^e2, 2^(e2+1)); E is floor(e2 log10 2) or one more.
    const int e2 = be - 1023;
    int E = static_cast<int>((static_cast<int64_t>(e2) * 78913) >> 18);
    if (E + 1 > 22 || E + 1 < -19) return false;
    bool known;
    if (at_least_pow10(ax, E + 1, known)) ++E;
    if (!known) return false;
    const int k = d - 1 - E;
    uint64_t n;
    if (k < 0 || k > 19 || !scaled_fixed(ax, k, n)) return false;
    if (n < kPow10u[d - 1] || n > kPow10u[d]) return false;  // not d digits: not this way
    if (n == kPow10u[d]) {  // rounded up to the next power of ten
        n = kPow10u[d - 1];
        ++E;
    }
    digits_before(dig + d, n);
    e = E + 1;
    return true;
}

int sig_digits(double ax, int d, char* dig) {
    if (ax == 0) {
        std::memset(dig, '0', static_cast<std::size_t>(d));
        return 0;
    }
    if (int e; scaled_sig_digits(ax, d, dig, e)) return e;
    char buf[kMaxNumericWidth + 40];
    const auto r = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::scientific, d - 1);
    dig[0] = buf[0];
    const char* q = buf + 1;
    if (d > 1) {
        std::memcpy(dig + 1, buf + 2, static_cast<std::size_t>(d - 1));
        q = buf + 1 + d;
    }
    int e = 0;
    std::from_chars(q + 1 + (q[1] == '+' ? 1 : 0), r.ptr, e);  // after the 'e'
    return e + 1;
}

// Ew.d and Dw.d: 0.ddd followed by E+ee, or +eee (letter dropped) for three-digit exponents.
void edit_e(char* out, int w, int d, double x, char letter) {
    if (!std::isfinite(x)) return edit_nonfinite(out, w, x);
    const bool neg = std::signbit(x);
    if (d + 5 > w) return stars(out, w);  // cannot fit even without the leading zero
    char dig[kMaxNumericWidth + 8];
    const int e = sig_digits(std::fabs(x), d, dig);
    const int ae = e < 0 ? -e : e;
    if (ae > 999) return stars(out, w);
    int len = (neg ? 1 : 0) + 2 + d + 4;
    bool drop_zero = false;
    if (len > w) {
        drop_zero = true;
        --len;
    }
    if (len > w) return stars(out, w);
    char* p = out;
    std::memset(p, ' ', static_cast<std::size_t>(w - len));
    p += w - len;
    if (neg) *p++ = '-';
    if (!drop_zero) *p++ = '0';
    *p++ = '.';
    std::memcpy(p, dig, static_cast<std::size_t>(d));
    p += d;
    if (ae <= 99) {
        *p++ = letter;
        *p++ = e < 0 ? '-' : '+';
        *p++ = static_cast<char>('0' + ae / 10);
        *p++ = static_cast<char>('0' + ae % 10);
    } else {
        *p++ = e < 0 ? '-' : '+';
        *p++ = static_cast<char>('0' + ae / 100);
        *p++ = static_cast<char>('0' + ae / 10 % 10);
        *p++ = static_cast<char>('0' + ae % 10);
    }
}

// The range s of Gw.d that holds the magnitude ax != 0, or -1 for the E form. The limits are
// those of the rules (0.1 - 0.5 10^-(d+1) below, 10^d - 0.5 above, and
// 10^s (1 - 0.5 10^-d) between the ranges s and s + 1), each computed in the precision T of
// the item (double, or float for a single-precision item) the way the reference compiler
// computes them: powers of ten by repeated multiplication or division by 10, and a value
// equal to a rounded limit belongs to the range above it. So the double 0.95, which lies just
// below 0.95 and equals the rounded limit, is F(w-4).0 under G8.1 ("  1."), not F(w-4).1
// (" 0.9") as rounding its exact binary value to one digit would choose.
template <class T>
int g_range(T ax, int d) {
    T tenth_d = 1, ten_d = 1;  // 10^-d, 10^d
    for (int k = 0; k < d; ++k) {
        tenth_d = tenth_d / T(10);
        ten_d = ten_d * T(10);
    }
    if (ax < T(0.1) - T(0.05) * tenth_d || ax >= ten_d - T(0.5)) return -1;
    const T factor = T(1) - T(0.5) * tenth_d;
    int s = 0;
    T ten_s = 1;
    while (s < d && ax >= ten_s * factor) {
        ++s;
        ten_s = ten_s * T(10);
    }
    return s;
}

// Gw.d: F(w-4).(d-s) and four blanks for a magnitude in range s (zero is written with s = 1),
// otherwise Ew.d.
void edit_g(char* out, int w, int d, double x, bool single) {
    if (!std::isfinite(x)) return edit_nonfinite(out, w, x);
    const double ax = std::fabs(x);
    int s = 1;
    if (ax != 0) {
        s = single ? g_range(static_cast<float>(ax), d) : g_range(ax, d);
        if (s < 0) return edit_e(out, w, d, x, 'E');
    }
    if (w <= 4) return stars(out, w);
    edit_f(out, w - 4, d - s, f_stars_from(w - 4, d - s), x);
    if (out[0] == '*') return stars(out, w);
    std::memset(out + (w - 4), ' ', 4);
}

// ---------------------------------------------------------------------------------------------
// List elements

class OutCursor {
public:
    OutCursor(const OutItem* items, std::size_t n) : it_(items), end_(items + n) { settle(); }
    bool more() const { return it_ != end_; }
    // The current element, read as the edit that takes it needs it.
    IoKind kind() const { return it_->kind; }
    int64_t int_value() const {
        if (!it_->p) return it_->ival;
        const char* base = static_cast<const char*>(it_->p) + static_cast<std::size_t>(k_) * it_->stride;
        if (it_->kind == IoKind::Int16) {
            int16_t v;
            std::memcpy(&v, base, sizeof v);
            return v;
        }
        int32_t v;
        std::memcpy(&v, base, sizeof v);
        return v;
    }
    double real_value() const {
        if (!it_->p) return it_->dval;
        const char* base = static_cast<const char*>(it_->p) + static_cast<std::size_t>(k_) * it_->stride;
        if (it_->kind == IoKind::Real32) {
            float v;
            std::memcpy(&v, base, sizeof v);
            return v;
        }
        double v;
        std::memcpy(&v, base, sizeof v);
        return v;
    }
    std::string_view chars() const {
        return {static_cast<const char*>(it_->p) + static_cast<std::size_t>(k_) * it_->stride, it_->len};
    }
    // The elements of the current item from the current one on.
    long left() const { return it_->count - k_; }
    std::size_t stride() const { return it_->stride; }
    // Moves past n elements of the current item, n <= left().
    void advance_by(long n) {
        k_ += n - 1;
        advance();
    }
    void advance() {
        if (++k_ >= it_->count) {
            ++it_;
            k_ = 0;
            settle();
        }
    }

private:
    void settle() {
        while (it_ != end_ && it_->count <= 0) ++it_;
    }
    const OutItem* it_;
    const OutItem* end_;
    long k_ = 0;
};

class InCursor {
public:
    InCursor(const InItem* items, std::size_t n) : it_(items), end_(items + n) { settle(); }
    bool more() const { return it_ != end_; }
    IoKind kind() const { return it_->kind; }
    void* ptr() const { return static_cast<char*>(it_->p) + static_cast<std::size_t>(k_) * it_->stride; }
    std::size_t len() const { return it_->len; }
    void advance() {
        if (++k_ >= it_->count) {
            ++it_;
            k_ = 0;
            settle();
        }
    }

private:
    void settle() {
        while (it_ != end_ && it_->count <= 0) ++it_;
    }
    const InItem* it_;
    const InItem* end_;
    long k_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Formatted output

// The record being built: the first len characters of the buffer s (whose own size is only
// its room, kept from one transfer to the next) and the current column.
struct OutRecord {
    std::string& s;
    char* b;          // s.data()
    std::size_t cap;  // s.size()
    std::size_t len = 0;
    std::size_t pos = 0;

    explicit OutRecord(std::string& str) : s(str), b(str.data()), cap(str.size()) {}

    // Room for n characters at the current column; the column moves past them. Columns
    // skipped past the record's end become blanks.
    char* field(std::size_t n) {
        const std::size_t end = pos + n;
        if (end > cap) [[unlikely]] {
            grow_to(end);
        } else if (pos > len) {
            blanks(b + len, pos - len);  // columns skipped by X or T
            len = pos;
        }
        if (end > len) len = end;
        char* p = b + pos;
        pos = end;
        return p;
    }
    // Makes room up to end and blanks the columns between the record's end and pos.
    [[gnu::noinline]] void grow_to(std::size_t end) {
        if (end > cap) {
            s.resize(end > 2 * cap ? end : 2 * cap);
            b = s.data();
            cap = s.size();
        }
        if (pos > len) {
            std::memset(b + len, ' ', pos - len);
            len = pos;
        }
    }
    std::string_view view() const { return {b, len}; }
    void clear() {
        len = 0;
        pos = 0;
    }
};

bool int_kind(IoKind k) { return k == IoKind::Int32 || k == IoKind::Int16; }
bool real_kind(IoKind k) { return k == IoKind::Real64 || k == IoKind::Real32; }

// A text in a field of w columns: its first w characters, or blanks and then the text.
void put_chars(OutRecord& rec, std::size_t w, std::string_view t) {
    char* p = rec.field(w);
    if (t.size() >= w) {
        if (w == 1) *p = t[0];  // the A1 of a text spread over columns
        else std::memcpy(p, t.data(), w);
    } else {
        blanks(p, w - t.size());
        if (!t.empty()) std::memcpy(p + (w - t.size()), t.data(), t.size());
    }
}

// Fw.d (d = D <= 6) into a field of blanks, fit as in Field: a value whose scaled magnitude
// lies below fit gets its digits, point and sign straight from the right end of the field,
// with none of the checks for stars or a left-out zero, which it cannot need; any other value
// takes edit_f_with.
template <int D>
[[gnu::always_inline]] inline void edit_f_fit(char* out, int w, uint32_t fit, double big, double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    uint64_t sc;
    if (scaled_short<D>(bits, sc) && sc < fit) {
        const uint32_t s = static_cast<uint32_t>(sc);
        constexpr uint32_t kScale = static_cast<uint32_t>(kPow10u[D]);
        const uint32_t ip = s / kScale;
        char* p = decimals_before(out + w, s - ip * kScale, D);
        *--p = '.';
        if (ip < 10) *--p = static_cast<char>('0' + ip);
        else p = digits_before(p, ip);
        if (bits >> 63) *--p = '-';
        return;
    }
    edit_f_with<D, true>(out, w, D, big, x);
}

// Iw into a field of blanks: a magnitude below fit (as in Field) needs no count of its digits.
[[gnu::always_inline]] inline void edit_i_fit(char* out, int w, uint32_t fit, int64_t v) {
    const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    if (a >= fit) return edit_i(out, w, -1, v, true);
    char* p = out + w;
    if (a < 10) *--p = static_cast<char>('0' + a);
    else p = digits_before(p, a);
    if (v < 0) *--p = '-';
}

// Edits into the field fd of the record rec, which holds blanks there, the integer i (an I
// edit) or the real x (an F edit).
[[gnu::always_inline]] inline void edit_field(const Field& fd, char* rec, int64_t i, double x) {
    char* const out = rec + fd.col;
    switch (fd.kind) {
    case FIELD_I: return edit_i_fit(out, fd.w, fd.fit, i);
    case FIELD_IM: return edit_i(out, fd.w, fd.m, i, true);
    case FIELD_F0 + 0: return edit_f_fit<0>(out, fd.w, fd.fit, fd.big, x);
    case FIELD_F0 + 1: return edit_f_fit<1>(out, fd.w, fd.fit, fd.big, x);
    case FIELD_F0 + 2: return edit_f_fit<2>(out, fd.w, fd.fit, fd.big, x);
    case FIELD_F0 + 3: return edit_f_fit<3>(out, fd.w, fd.fit, fd.big, x);
    case FIELD_F0 + 4: return edit_f_fit<4>(out, fd.w, fd.fit, fd.big, x);
    case FIELD_F0 + 5: return edit_f_fit<5>(out, fd.w, fd.fit, fd.big, x);
    case FIELD_F0 + 6: return edit_f_fit<6>(out, fd.w, fd.fit, fd.big, x);
    default: return edit_f_with<-1, true>(out, fd.w, fd.d, fd.big, x);
    }
}

// Writes at rec the record of f.fields followed by blanks to n >= f.fields_len characters, each
// data item editing the one value held by its item into a record of blanks; false (with rec
// partly written) when an item is not one value of the kind its edit takes, which the general
// walk must then deal with. rec may be the caller's field: the general walk assigns the whole
// field anew, and an item that points at its values is either a run of numbers, which no
// character field holds, or a text, which the general walk does not read under I and F edits.
[[gnu::always_inline]] inline bool write_fields(const Format& f, OutList items, char* rec, std::size_t n) {
    std::memset(rec, ' ', n);
    const OutItem* it = items.begin();
    for (const Field& fd : f.fields) {
        if (it->p || it->count != 1 || !(fd.op == OP_I ? int_kind(it->kind) : real_kind(it->kind))) return false;
        edit_field(fd, rec, it->ival, it->dval);
        ++it;
    }
    return true;
}

// Writes a record for each element of the run it, under a descriptor of one data item with
// no group (each element a reversion to its start) whose edit takes the run's kind: the
// records of the general walk, each handed to out as it is made. False when the descriptor
// or the run is not of that shape.
bool write_field_per_element(RecordSink& out, const Format& f, const OutItem& it, int& status) {
    if (f.fields.size() != 1 || f.line_revert != 0 || !it.p || it.count <= 0) return false;
    const Field& fd = f.fields[0];
    if (fd.op == OP_I ? it.kind != IoKind::Int32 : it.kind != IoKind::Real64) return false;
    char rec[kFieldsRoom];
    std::memset(rec, ' ', f.fields_len);
    const char* at = static_cast<const char*>(it.p);
    for (long k = 0; k < it.count; ++k, at += it.stride) {
        int32_t i = 0;
        double x = 0;
        if (fd.op == OP_I) std::memcpy(&i, at, sizeof i);
        else std::memcpy(&x, at, sizeof x);
        blanks(rec + fd.col, static_cast<std::size_t>(fd.w));
        edit_field(fd, rec, i, x);
        if ((status = out.put(std::string_view(rec, f.fields_len))) != IO_OK) return true;
    }
    return true;
}

// The general walk for a write: the end of the descriptor is the item OP_END.
class WriteWalker : public Walker {
public:
    using Walker::Walker;
    const Ed* next() {
        static constexpr Ed kEnd{OP_END};
        const Ed* e = Walker::next();
        return e ? e : &kEnd;
    }
};

// Runs a formatted write with the walker Walk, whose items end with OP_END; emit(record)
// delivers each finished record and returns a status. Each data edit item edits the current
// element of the list.
template <class Walk, class Emit>
int run_write_with(const Format& f, OutList items, OutRecord& rec, Emit&& emit) {
    OutCursor cur(items.begin(), items.size());
    Walk wk(f);
    bool took = false;  // a data item was used since the start or the last reversion
    for (;;) {
        const Ed* e = wk.next();
        const auto w = static_cast<std::size_t>(e->w);
        switch (e->op) {
        case OP_END:
            if (!cur.more()) return emit(rec.view());
            if (!took) return IO_ERR_FORMAT;  // items left but nothing to edit them with
            if (int st = emit(rec.view())) return st;
            rec.clear();
            wk.revert();
            took = false;
            continue;
        case OP_I:
            if (!cur.more()) return emit(rec.view());
            if (!int_kind(cur.kind())) return IO_ERR_FORMAT;
            edit_i(rec.field(w), e->w, e->m, cur.int_value());
            break;
        case OP_F:
            if (!cur.more()) return emit(rec.view());
            if (!real_kind(cur.kind())) return IO_ERR_FORMAT;
            edit_f(rec.field(w), e->w, e->d, e->big, cur.real_value());
            break;
        case OP_E:
        case OP_D:
            if (!cur.more()) return emit(rec.view());
            if (!real_kind(cur.kind())) return IO_ERR_FORMAT;
            edit_e(rec.field(w), e->w, e->d, cur.real_value(), e->op == OP_E ? 'E' : 'D');
            break;
        case OP_G: {
            if (!cur.more()) return emit(rec.view());
            // G edits integers as Iw and texts as Aw.
            const IoKind k = cur.kind();
            if (int_kind(k)) edit_i(rec.field(w), e->w, -1, cur.int_value());
            else if (k == IoKind::Char) put_chars(rec, w, cur.chars());
            else edit_g(rec.field(w), e->w, e->d, cur.real_value(), k == IoKind::Real32);
            break;
        }
        case OP_A: {
            if (!cur.more()) return emit(rec.view());
            if (cur.kind() != IoKind::Char) return IO_ERR_FORMAT;
            const std::string_view t = cur.chars();
            if constexpr (std::is_same_v<Walk, LineWalker>) {
                if (e->a1_run > 1 && !t.empty()) {
                    // A1 items in a row over a run of texts: the first character of each of
                    // as many texts as both have, in one go.
                    const long n = std::min<long>(e->a1_run, cur.left());
                    char* const p = rec.field(static_cast<std::size_t>(n));
                    const std::size_t stride = cur.stride();
                    const char* const first = t.data();
                    for (long k = 0; k < n; ++k) p[k] = first[static_cast<std::size_t>(k) * stride];
                    cur.advance_by(n);
                    wk.took_data(static_cast<int32_t>(n));
                    took = true;
                    continue;
                }
            }
            if (w == 1 && !t.empty()) *rec.field(1) = t[0];  // the A1 of a text spread over columns
            else if (e->has_w) put_chars(rec, w, t);
            else if (!t.empty()) std::memcpy(rec.field(t.size()), t.data(), t.size());
            break;
        }
        case OP_SLASH:
            for (int32_t k = 0; k < e->rep; ++k) {
                if (int st = emit(rec.view())) return st;
                rec.clear();
            }
            wk.step();
            continue;
        case OP_COLON:
            if (!cur.more()) return emit(rec.view());
            wk.step();
            continue;
        case OP_X:
        case OP_TR:
            rec.pos += w;
            wk.step();
            continue;
        case OP_TL:
            rec.pos = rec.pos > w ? rec.pos - w : 0;
            wk.step();
            continue;
        case OP_T:
            rec.pos = static_cast<std::size_t>(e->w - 1);
            wk.step();
            continue;
        case OP_LIT:
            if (e->len) std::memcpy(rec.field(e->len), f.lits.data() + e->link, e->len);
            wk.step();
            continue;
        default:  // BN, BZ: input only
            wk.step();
            continue;
        }
        // A data item took the current element.
        cur.advance();
        wk.took_data();
        took = true;
    }
}

// Runs a formatted write; emit(record) delivers each finished record and returns a status.
template <class Emit>
int run_write(const Format& f, OutList items, OutRecord& rec, Emit&& emit) {
    if (f.status != IO_OK) return f.status;
    if (!f.line.empty()) return run_write_with<LineWalker>(f, items, rec, emit);
    return run_write_with<WriteWalker>(f, items, rec, emit);
}

// ---------------------------------------------------------------------------------------------
// Input conversions

// The w columns at pos of the record; columns past its end are blanks and are left out.
std::string_view take_field(std::string_view rec, std::size_t& pos, std::size_t w) {
    std::string_view f;
    if (pos < rec.size()) f = rec.substr(pos, w);
    pos += w;
    return f;
}

// Removes blanks (or, with BZ, turns those after the first non-blank into zeros). Returns the
// number of characters kept, or -1 when the field is too long for the buffer.
int compact(std::string_view f, bool bz, char* out, int cap) {
    int n = 0;
    for (char c : f) {
        if (c == ' ' || c == '\t') {
            if (!bz || n == 0) continue;
            c = '0';
        }
        if (n >= cap) return -1;
        out[n++] = c;
    }
    return n;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (upper(a[k]) != upper(b[k])) return false;
    return true;
}

// An integer: optional sign and at least one digit.
bool parse_int(std::string_view t, int64_t lo, int64_t hi, int64_t& out) {
    std::size_t k = 0;
    bool neg = false;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) neg = t[k++] == '-';
    if (k == t.size()) return false;
    int64_t v = 0;
    for (; k < t.size(); ++k) {
        if (!is_digit(t[k])) return false;
        v = v * 10 + (t[k] - '0');
        if (v > hi + 1) return false;  // hi + 1 admits the most negative value
    }
    if (neg) v = -v;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
}

// A real number: [sign] [digits] [. digits] [exponent], where the exponent is a letter E, D or
// Q with an optional sign, or a sign alone, followed by digits. Without a point, the last
// implied digits of the mantissa are decimals. strict (free input) requires a mantissa digit;
// the fields of a record read a lone sign, a lone point or a lone exponent as zero.
template <class T>
bool parse_real(std::string_view t, int implied, bool strict, T& out) {
    std::size_t k = 0;
    bool neg = false;
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) neg = t[k++] == '-';
    if (k == t.size()) {
        if (strict) return false;
        out = 0;
        return true;
    }
    if (upper(t[k]) == 'I' || upper(t[k]) == 'N') {
        const std::string_view rest = t.substr(k);
        if (equal_nocase(rest, "INF") || equal_nocase(rest, "INFINITY")) {
            out = neg ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
            return true;
        }
        if (equal_nocase(rest, "NAN")) {
            out = std::numeric_limits<T>::quiet_NaN();
            return true;
        }
        return false;
    }
    char buf[kMaxNumericWidth + 40];
    int nd = 0;          // significant digits kept in buf
    uint64_t mant = 0;   // their value while there are at most 19
    int frac = 0;        // digits after the point
    bool point = false;
    bool any = false;    // a mantissa digit was seen
    for (; k < t.size(); ++k) {
        const char c = t[k];
        if (is_digit(c)) {
            any = true;
            if (point) ++frac;
            if (nd == 0 && c == '0') continue;  // leading zeros
            if (nd >= kMaxNumericWidth) return false;
            buf[nd++] = c;
            if (nd <= 19) mant = mant * 10 + static_cast<uint64_t>(c - '0');
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    long ex = 0;
    if (k < t.size()) {
        const char c = upper(t[k]);
        if (c == 'E' || c == 'D' || c == 'Q') ++k;
        else if (c != '+' && c != '-') return false;
        bool eneg = false;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) eneg = t[k++] == '-';
        if (k == t.size()) return false;
        for (; k < t.size(); ++k) {
            if (!is_digit(t[k])) return false;
            if (ex < 100000) ex = ex * 10 + (t[k] - '0');
        }
        if (eneg) ex = -ex;
    }
    if (!any && strict) return false;
    if (nd == 0) {
        out = neg ? T(-0.0) : T(0);
        return true;
    }
    ex -= point ? frac : implied;
    if constexpr (std::is_same_v<T, double>) {
        // Both operands exact, so the one rounding of the product or quotient is the correctly
        // rounded value.
        if (nd <= 19 && mant <= (uint64_t{1} << 53) && ex >= -22 && ex <= 22) {
            double v = static_cast<double>(mant);
            v = ex < 0 ? v / kPow10[-ex] : v * kPow10[ex];
            out = neg ? -v : v;
            return true;
        }
    }
    buf[nd] = 'e';
    const auto er = std::to_chars(buf + nd + 1, buf + sizeof buf, ex);
    T v{};
    const auto r = std::from_chars(buf, er.ptr, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large: infinity; too small: zero.
        v = (nd + ex > 0) ? std::numeric_limits<T>::infinity() : T(0);
    } else if (r.ec != std::errc()) {
        return false;
    }
    out = neg ? -v : v;
    return true;
}

bool store_int(const InCursor& cur, std::string_view t) {
    int64_t v;
    if (cur.kind() == IoKind::Int16) {
        if (!parse_int(t, INT16_MIN, INT16_MAX, v)) return false;
        const int16_t x = static_cast<int16_t>(v);
        std::memcpy(cur.ptr(), &x, sizeof x);
    } else {
        if (!parse_int(t, INT32_MIN, INT32_MAX, v)) return false;
        const int32_t x = static_cast<int32_t>(v);
        std::memcpy(cur.ptr(), &x, sizeof x);
    }
    return true;
}

bool store_real(const InCursor& cur, std::string_view t, int implied, bool strict) {
    if (cur.kind() == IoKind::Real32) {
        float v;
        if (!parse_real(t, implied, strict, v)) return false;
        std::memcpy(cur.ptr(), &v, sizeof v);
    } else {
        double v;
        if (!parse_real(t, implied, strict, v)) return false;
        std::memcpy(cur.ptr(), &v, sizeof v);
    }
    return true;
}


int get_item(std::string_view rec, std::size_t& pos, const Ed& e, bool bz, const InCursor& cur) {
    const IoKind kind = cur.kind();
    Op op = e.op;
    if (op == OP_G) {
        if (int_kind(kind)) op = OP_I;
        else if (kind == IoKind::Char) op = OP_A;
    }
    if (op == OP_A) {
        if (kind != IoKind::Char) return IO_ERR_FORMAT;
        const std::size_t len = cur.len();
        const std::size_t w = e.has_w ? static_cast<std::size_t>(e.w) : len;
        // A field cut short by the end of the record is as wide as what the record holds.
        const std::string_view f = take_field(rec, pos, w);
        char* dst = static_cast<char*>(cur.ptr());
        // An item of length 0 takes nothing (its storage, and the field's, may be no storage at
        // all); the field is passed over all the same.
        if (len == 0) return IO_OK;
        if (f.size() >= len) {
            std::memcpy(dst, f.data() + (f.size() - len), len);  // the rightmost len columns
        } else {
            if (!f.empty()) std::memcpy(dst, f.data(), f.size());
            std::memset(dst + f.size(), ' ', len - f.size());
        }
        return IO_OK;
    }
    char buf[kMaxNumericWidth];
    const std::string_view f = take_field(rec, pos, static_cast<std::size_t>(e.w));
    const int n = compact(f, bz, buf, sizeof buf);
    const std::string_view t(buf, static_cast<std::size_t>(n < 0 ? 0 : n));
    if (op == OP_I) {
        if (!int_kind(kind)) return IO_ERR_FORMAT;
        if (n == 0) return store_int(cur, "0") ? IO_OK : IO_ERR_DATA;  // an all-blank field
        return store_int(cur, t) ? IO_OK : IO_ERR_DATA;
    }
    if (!real_kind(kind)) return IO_ERR_FORMAT;
    return store_real(cur, t, e.d, false) ? IO_OK : IO_ERR_DATA;
}

// Runs a formatted read. rec is the first record; next(rec) moves it to the following one.
template <class Next>
int run_read(const Format& f, InList items, std::string_view rec, Next&& next) {
    InCursor cur(items.begin(), items.size());
    Walker wk(f);
    std::size_t pos = 0;
    bool bz = false;
    bool took = false;
    for (;;) {
        const Ed* e = wk.next();
        if (!e) {
            if (!cur.more()) return IO_OK;
            if (!took) return IO_ERR_FORMAT;
            if (int st = next(rec)) return st;
            pos = 0;
            wk.revert();
            took = false;
            continue;
        }
        switch (e->op) {
        case OP_I: case OP_F: case OP_E: case OP_D: case OP_G: case OP_A:
            if (!cur.more()) return IO_OK;
            if (int st = get_item(rec, pos, *e, bz, cur)) return st;
            cur.advance();
            wk.took_data();
            took = true;
            break;
        case OP_SLASH:
            for (int32_t k = 0; k < e->rep; ++k)
                if (int st = next(rec)) return st;
            pos = 0;
            wk.step();
            break;
        case OP_COLON:
            if (!cur.more()) return IO_OK;
            wk.step();
            break;
        case OP_X:
        case OP_TR:
            pos += static_cast<std::size_t>(e->w);
            wk.step();
            break;
        case OP_TL:
            pos = pos > static_cast<std::size_t>(e->w) ? pos - static_cast<std::size_t>(e->w) : 0;
            wk.step();
            break;
        case OP_T:
            pos = static_cast<std::size_t>(e->w - 1);
            wk.step();
            break;
        case OP_BN:
            bz = false;
            wk.step();
            break;
        case OP_BZ:
            bz = true;
            wk.step();
            break;
        default:  // a literal has no meaning on input
            return IO_ERR_FORMAT;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Shortest round-trip text of a double

// The top 125 bits of 5^i, for the binary exponents of the values converted here.
constexpr uint64_t kPow5Split[][2] = {
    {0u, 1152921504606846976u},
    {0u, 1441151880758558720u},
    {0u, 1801439850948198400u},
    {0u, 2251799813685248000u},
    {0u, 1407374883553280000u},
    {0u, 1759218604441600000u},
    {0u, 2199023255552000000u},
    {0u, 1374389534720000000u},
    {0u, 1717986918400000000u},
    {0u, 2147483648000000000u},
    {0u, 1342177280000000000u},
    {0u, 1677721600000000000u},
    {0u, 2097152000000000000u},
    {0u, 1310720000000000000u},
    {0u, 1638400000000000000u},
    {0u, 2048000000000000000u},
    {0u, 1280000000000000000u},
    {0u, 1600000000000000000u},
    {0u, 2000000000000000000u},
    {0u, 1250000000000000000u},
    {0u, 1562500000000000000u},
    {0u, 1953125000000000000u},
    {0u, 1220703125000000000u},
    {0u, 1525878906250000000u},
    {0u, 1907348632812500000u},
    {0u, 1192092895507812500u},
    {0u, 1490116119384765625u},
    {4611686018427387904u, 1862645149230957031u},
    {9799832789158199296u, 1164153218269348144u},
    {12249790986447749120u, 1455191522836685180u},
    {15312238733059686400u, 1818989403545856475u},
    {14528612397897220096u, 2273736754432320594u},
    {13692068767113150464u, 1421085471520200371u},
    {12503399940464050176u, 1776356839400250464u},
    {15629249925580062720u, 2220446049250313080u},
    {9768281203487539200u, 1387778780781445675u},
    {7598665485932036096u, 1734723475976807094u},
    {274959820560269312u, 2168404344971008868u},
    {9395221924704944128u, 1355252715606880542u},
    {2520655369026404352u, 1694065894508600678u},
    {12374191248137781248u, 2117582368135750847u},
    {14651398557727195136u, 1323488980084844279u},
    {13702562178731606016u, 1654361225106055349u},
    {3293144668132343808u, 2067951531382569187u},
    {18199116482078572544u, 1292469707114105741u},
    {8913837547316051968u, 1615587133892632177u},
    {15753982952572452864u, 2019483917365790221u},
    {12152082354571476992u, 1262177448353618888u},
    {15190102943214346240u, 1577721810442023610u},
    {9764256642163156992u, 1972152263052529513u},
    {17631875447420442880u, 1232595164407830945u},
    {8204786253993389888u, 1540743955509788682u},
    {1032610780636961552u, 1925929944387235853u},
    {2951224747111794922u, 1203706215242022408u},
    {3689030933889743652u, 1504632769052528010u},
    {13834660704216955373u, 1880790961315660012u},
    {17870034976990372916u, 1175494350822287507u},
    {17725857702810578241u, 1469367938527859384u},
    {3710578054803671186u, 1836709923159824231u},
    {26536550077201078u, 2295887403949780289u},
    {11545800389866720434u, 1434929627468612680u},
    {14432250487333400542u, 1793662034335765850u},
    {8816941072311974870u, 2242077542919707313u},
    {17039803216263454053u, 1401298464324817070u},
    {12076381983474541759u, 1751623080406021338u},
    {5872105442488401391u, 2189528850507526673u},
    {15199280947623720629u, 1368455531567204170u},
    {9775729147674874978u, 1710569414459005213u},
    {16831347453020981627u, 2138211768073756516u},
    {1296220121283337709u, 1336382355046097823u},
    {15455333206886335848u, 1670477943807622278u},
    {10095794471753144002u, 2088097429759527848u},
    {6309871544845715001u, 1305060893599704905u},
    {12499025449484531656u, 1631326116999631131u},
    {11012095793428276666u, 2039157646249538914u},
    {11494245889320060820u, 1274473528905961821u},
    {532749306367912313u, 1593091911132452277u},
    {5277622651387278295u, 1991364888915565346u},
    {7910200175544436838u, 1244603055572228341u},
    {14499436237857933952u, 1555753819465285426u},
    {8900923260467641632u, 1944692274331606783u},
    {12480606065433357876u, 1215432671457254239u},
    {10989071563364309441u, 1519290839321567799u},
    {9124653435777998898u, 1899113549151959749u},
    {8008751406574943263u, 1186945968219974843u},
    {5399253239791291175u, 1483682460274968554u},
    {15972438586593889776u, 1854603075343710692u},
    {759402079766405302u, 1159126922089819183u},
    {14784310654990170340u, 1448908652612273978u},
    {9257016281882937117u, 1811135815765342473u},
    {16182956370781059300u, 2263919769706678091u},
    {7808504722524468110u, 1414949856066673807u},
    {5148944884728197234u, 1768687320083342259u},
    {1824495087482858639u, 2210859150104177824u},
    {1140309429676786649u, 1381786968815111140u},
    {1425386787095983311u, 1727233711018888925u},
};
constexpr int kPow5Bits = 125;

int pow5bits(int e) { return static_cast<int>((static_cast<uint32_t>(e) * 1217359) >> 19) + 1; }
int log10_pow5(int e) { return static_cast<int>((static_cast<uint32_t>(e) * 732923) >> 20); }

// (m * mul) >> j for a 128-bit mul given as {low, high} and 64 <= j < 128 + 64.
uint64_t mul_shift(uint64_t m, const uint64_t* mul, int j) {
    const u128 b0 = static_cast<u128>(m) * mul[0];
    const u128 b2 = static_cast<u128>(m) * mul[1];
    return static_cast<uint64_t>(((b0 >> 64) + b2) >> (j - 64));
}

bool multiple_of_pow2(uint64_t v, int p) { return (v & ((uint64_t{1} << p) - 1)) == 0; }

// The shortest decimal digits (output * 10^e10) that read back to the value of the binary
// mantissa and exponent, the one nearest the value when several are as short, for a double in
// [2^-256, 2^53): the interval of values that round to the double is scaled by a power of five
// held to 125 bits, and digits are dropped while the interval still holds a shorter number.
void shortest_digits(uint64_t ieee_mant, int ieee_exp, uint64_t& output, int& e10) {
    const int e2 = ieee_exp - 1023 - 52 - 2;  // negative for every value taken here
    const uint64_t m2 = (uint64_t{1} << 52) | ieee_mant;
    const bool accept_bounds = (m2 & 1) == 0;
    const uint64_t mv = 4 * m2;
    const uint32_t mm_shift = ieee_mant != 0 || ieee_exp <= 1;
    const int q = log10_pow5(-e2) - (-e2 > 1);
    e10 = q + e2;
    const int i = -e2 - q;
    const int j = q - (pow5bits(i) - kPow5Bits);
    uint64_t vr = mul_shift(4 * m2, kPow5Split[i], j);
    uint64_t vp = mul_shift(4 * m2 + 2, kPow5Split[i], j);
    uint64_t vm = mul_shift(4 * m2 - 1 - mm_shift, kPow5Split[i], j);
    bool vm_trailing_zeros = false;
    bool vr_trailing_zeros = false;
    if (q <= 1) {
        vr_trailing_zeros = true;
        if (accept_bounds) vm_trailing_zeros = mm_shift == 1;
        else --vp;
    } else if (q < 63) {
        vr_trailing_zeros = multiple_of_pow2(mv, q);
    }
    int removed = 0;
    if (vm_trailing_zeros || vr_trailing_zeros) {
        uint32_t last_removed = 0;
        for (;;) {
            const uint64_t vp10 = vp / 10;
            const uint64_t vm10 = vm / 10;
            if (vp10 <= vm10) break;
            const uint32_t vm_mod = static_cast<uint32_t>(vm - 10 * vm10);
            const uint64_t vr10 = vr / 10;
            const uint32_t vr_mod = static_cast<uint32_t>(vr - 10 * vr10);
            vm_trailing_zeros &= vm_mod == 0;
            vr_trailing_zeros &= last_removed == 0;
            last_removed = vr_mod;
            vr = vr10;
            vp = vp10;
            vm = vm10;
            ++removed;
        }
        if (vm_trailing_zeros) {
            for (;;) {
                const uint64_t vm10 = vm / 10;
                const uint32_t vm_mod = static_cast<uint32_t>(vm - 10 * vm10);
                if (vm_mod != 0) break;
                const uint64_t vr10 = vr / 10;
                const uint32_t vr_mod = static_cast<uint32_t>(vr - 10 * vr10);
                vr_trailing_zeros &= last_removed == 0;
                last_removed = vr_mod;
                vr = vr10;
                vp = vp / 10;
                vm = vm10;
                ++removed;
            }
        }
        if (vr_trailing_zeros && last_removed == 5 && vr % 2 == 0) last_removed = 4;  // a half: to even
        output = vr + ((vr == vm && (!accept_bounds || !vm_trailing_zeros)) || last_removed >= 5);
    } else {
        bool round_up = false;
        const uint64_t vp100 = vp / 100;
        const uint64_t vm100 = vm / 100;
        if (vp100 > vm100) {
            const uint64_t vr100 = vr / 100;
            round_up = vr - 100 * vr100 >= 50;
            vr = vr100;
            vp = vp100;
            vm = vm100;
            removed += 2;
        }
        for (;;) {
            const uint64_t vp10 = vp / 10;
            const uint64_t vm10 = vm / 10;
            if (vp10 <= vm10) break;
            const uint64_t vr10 = vr / 10;
            round_up = vr - 10 * vr10 >= 5;
            vr = vr10;
            vp = vp10;
            vm = vm10;
            ++removed;
        }
        output = vr + (vr == vm || round_up);
    }
    e10 += removed;
}

}  // namespace

namespace {

// The shortest text of x with the exponent letter given; whole tells that the text has neither
// a point nor an exponent.
char* shortest_chars(char* first, double x, char letter, bool& whole) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int ieee_exp = static_cast<int>(bits >> 52) & 0x7ff;
    // Outside [2^-256, 2^53) (zero, subnormals, infinities and NaN included) the general
    // conversion; there a whole number in fixed form shows every digit of its exact value.
    if (ieee_exp < 1023 - 256 || ieee_exp >= 1023 + 53) {
        char* const end = std::to_chars(first, first + 64, x).ptr;
        const auto n = static_cast<std::size_t>(end - first);
        char* const e = static_cast<char*>(std::memchr(first, 'e', n));
        if (e) *e = letter;
        whole = !e && !std::memchr(first, '.', n);
        return end;
    }
    uint64_t output;
    int e10;
    shortest_digits(bits & ((uint64_t{1} << 52) - 1), ieee_exp, output, e10);
    char* p = first;
    if (bits >> 63) *p++ = '-';
    // The digits end at dig + 20; the copies below take 24 characters from wherever they start
    // (the room at first is 64 characters, and what lies past the text is left to be written
    // over), which the forms chosen here keep within dig and the room.
    char dig[48];
    const int olength = digit_count(output);
    if (output < 100000000) {
        eight_digits(dig + 12, static_cast<uint32_t>(output));
    } else {
        const uint64_t hi = output / 100000000;
        eight_digits(dig + 12, static_cast<uint32_t>(output - hi * 100000000));
        if (hi < 100000000) {
            eight_digits(dig + 4, static_cast<uint32_t>(hi));
        } else {
            const uint64_t top = hi / 100000000;  // one digit: output < 10^17
            eight_digits(dig + 4, static_cast<uint32_t>(hi - top * 100000000));
            dig[3] = static_cast<char>('0' + top);
        }
    }
    const char* dstart = dig + 20 - olength;
    // The shorter of the fixed and the scientific forms, the fixed one when both are as long.
    const int sexp = e10 + olength - 1;
    const int sci_len = olength + (olength > 1 ? 1 : 0) + 2 + (sexp >= 100 || sexp <= -100 ? 3 : 2);
    const int fixed_len = e10 >= 0 ? olength + e10 : olength + e10 > 0 ? olength + 1 : 2 - e10;
    whole = false;
    if (fixed_len <= sci_len) {
        if (e10 >= 0) {
            whole = true;
            std::memcpy(p, dstart, 24);
            p += olength;
            std::memcpy(p, "00000000", 8);  // at most 5 zeros are kept
            return p + e10;
        }
        const int ilen = olength + e10;
        if (ilen > 0) {
            std::memcpy(p, dstart, 24);
            p += ilen;
            *p++ = '.';
            std::memcpy(p, dstart + ilen, 24);
            return p - e10;
        }
        *p++ = '0';
        *p++ = '.';
        std::memcpy(p, "00000000", 8);  // at most 3 zeros are kept
        p += -ilen;
        std::memcpy(p, dstart, 24);
        return p + olength;
    }
    *p++ = dstart[0];
    if (olength > 1) {
        *p++ = '.';
        std::memcpy(p, dstart + 1, 24);
        p += olength - 1;
    }
    *p++ = letter;
    *p++ = sexp < 0 ? '-' : '+';
    const int ae = sexp < 0 ? -sexp : sexp;
    if (ae >= 100) {
        *p++ = static_cast<char>('0' + ae / 100);
        std::memcpy(p, kDigitPairs + 2 * (ae % 100), 2);
    } else {
        std::memcpy(p, kDigitPairs + 2 * ae, 2);
    }
    return p + 2;
}

}  // namespace

char* shortest_real_text(char* first, double x) {
    bool whole;
    return shortest_chars(first, x, 'e', whole);
}

namespace {

// ---------------------------------------------------------------------------------------------
// Free (list-directed) transfers

// Writes the free form of the real r at p (64 characters of room) and returns its end: the
// shortest text that reads back to the same value, with the exponent letter E, and ".0" after
// a whole number.
char* put_list_real(char* p, double r, bool single) {
    if (std::isnan(r)) {
        std::memcpy(p, "NaN", 3);
        return p + 3;
    }
    if (std::isinf(r)) {
        if (r < 0) *p++ = '-';
        std::memcpy(p, "Infinity", 8);
        return p + 8;
    }
    bool whole;
    char* end;
    if (single) {
        end = std::to_chars(p, p + 64, static_cast<float>(r)).ptr;
        const auto n = static_cast<std::size_t>(end - p);
        char* const e = static_cast<char*>(std::memchr(p, 'e', n));
        if (e) *e = 'E';
        whole = !e && !std::memchr(p, '.', n);
    } else {
        end = shortest_chars(p, r, 'E', whole);
    }
    if (whole) {
        std::memcpy(end, ".0", 2);
        end += 2;
    }
    return end;
}

// Writes the free form of the integer i at p (24 characters of room) and returns its end.
char* put_list_int(char* p, int64_t i) {
    const uint64_t a = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
    if (i < 0) *p++ = '-';
    if (a < 10) {
        *p++ = static_cast<char>('0' + a);
        return p;
    }
    char dig[40];
    char* const d = digits_before(dig + 20, a);
    std::memcpy(p, d, 20);  // the room holds these; only the digits are kept
    return p + (dig + 20 - d);
}

// The room a number of a free write takes at most: its blank, and the room of put_list_real.
constexpr std::size_t kListNumberRoom = 80;

// The record of a free write, built in a buffer on the stack while it fits there.
class ListText {
public:
    void add(OutList items) {
        for (OutCursor cur(items.begin(), items.size()); cur.more(); cur.advance()) {
            const IoKind k = cur.kind();
            if (k == IoKind::Char) {
                const std::string_view t = cur.chars();
                char* p = room(1 + t.size());
                if (!p) {
                    spill();
                    long_.push_back(' ');
                    long_.append(t);
                    continue;
                }
                *p++ = ' ';
                if (!t.empty()) std::memcpy(p, t.data(), t.size());
                n_ += 1 + t.size();
                continue;
            }
            char* const p0 = room(kListNumberRoom);
            char* p = p0;
            *p++ = ' ';
            if (int_kind(k)) p = put_list_int(p, cur.int_value());
            else p = put_list_real(p, cur.real_value(), k == IoKind::Real32);
            n_ += static_cast<std::size_t>(p - p0);
        }
    }
    std::string_view view() {
        if (!spilled_) return {buf_, n_};
        spill();
        return long_;
    }

private:
    char buf_[512];
    std::size_t n_ = 0;
    bool spilled_ = false;
    std::string long_;

    // Room for k characters at the end of the buffer, which is emptied into long_ first when
    // they would not fit; nullptr when they could never fit.
    char* room(std::size_t k) {
        if (n_ + k > sizeof buf_) [[unlikely]] {
            spill();
            if (k > sizeof buf_) return nullptr;
        }
        return buf_ + n_;
    }
    void spill() {
        spilled_ = true;
        long_.append(buf_, n_);
        n_ = 0;
    }
};

// One record handed out once, for the reads from a character field.
class OneRecord final : public RecordSource {
public:
    explicit OneRecord(std::string_view r) : r_(r) {}
    int get(std::string& record) override {
        if (used_) return IO_END;
        used_ = true;
        record.assign(r_);
        return IO_OK;
    }

private:
    std::string_view r_;
    bool used_ = false;
};

// The values of a free read, taken from successive records of a source.
class ListScanner {
public:
    enum Kind { VALUE, NUL, SLASH, STOP };
    struct Token {
        Kind kind;
        long repeat;
        std::string_view text;  // a value; a quoted text without its quotes, quotes undoubled
        bool quoted;
        int status;             // STOP: IO_END or the source's error
    };

    ListScanner(RecordSource& in, std::string& rec) : in_(in), rec_(rec) {}

    Token get() {
        for (;;) {
            while (pos_ < rec_.size() && (rec_[pos_] == ' ' || rec_[pos_] == '\t')) ++pos_;
            if (pos_ >= rec_.size()) {
                // A record end separates values as a blank does.
                if (const int st = in_.get(rec_)) return Token{STOP, 0, {}, false, st};
                pos_ = 0;
                continue;
            }
            const char c = rec_[pos_];
            if (c == ',') {
                ++pos_;
                if (after_value_) {
                    after_value_ = false;
                    continue;
                }
                return Token{NUL, 1, {}, false, IO_OK};
            }
            if (c == '/') return Token{SLASH, 0, {}, false, IO_OK};
            after_value_ = true;
            return value();
        }
    }

private:
    RecordSource& in_;
    std::string& rec_;
    std::size_t pos_ = 0;
    bool after_value_ = false;
    std::string quoted_;

    static bool ends_value(char c) { return c == ' ' || c == '\t' || c == ',' || c == '/'; }

    Token value() {
        long repeat = 1;
        // "r*value" or "r*" (r null values).
        std::size_t k = pos_;
        while (k < rec_.size() && is_digit(rec_[k])) ++k;
        if (k > pos_ && k < rec_.size() && rec_[k] == '*') {
            long r = 0;
            for (std::size_t j = pos_; j < k; ++j) r = r < kMaxCount ? r * 10 + (rec_[j] - '0') : r;
            pos_ = k + 1;
            if (r == 0) return Token{VALUE, 0, {}, false, IO_ERR_DATA};
            repeat = r;
            if (pos_ >= rec_.size() || ends_value(rec_[pos_])) return Token{NUL, repeat, {}, false, IO_OK};
        }
        const char q = rec_[pos_];
        if (q == '\'' || q == '"') {
            // A quoted text, which may go on in the next record.
            quoted_.clear();
            ++pos_;
            for (;;) {
                if (pos_ >= rec_.size()) {
                    if (const int st = in_.get(rec_)) return Token{STOP, 0, {}, false, st};
                    pos_ = 0;
                    continue;
                }
                const char c = rec_[pos_++];
                if (c == q) {
                    if (pos_ < rec_.size() && rec_[pos_] == q) {
                        quoted_.push_back(q);
                        ++pos_;
                        continue;
                    }
                    break;
                }
                quoted_.push_back(c);
            }
            return Token{VALUE, repeat, quoted_, true, IO_OK};
        }
        const std::size_t start = pos_;
        while (pos_ < rec_.size() && !ends_value(rec_[pos_])) ++pos_;
        return Token{VALUE, repeat, std::string_view(rec_).substr(start, pos_ - start), false, IO_OK};
    }
};

int store_list_value(const InCursor& cur, const ListScanner::Token& t) {
    switch (cur.kind()) {
    case IoKind::Int32:
    case IoKind::Int16:
        if (t.quoted) return IO_ERR_DATA;
        return store_int(cur, t.text) ? IO_OK : IO_ERR_DATA;
    case IoKind::Real64:
    case IoKind::Real32:
        if (t.quoted) return IO_ERR_DATA;
        return store_real(cur, t.text, 0, true) ? IO_OK : IO_ERR_DATA;
    case IoKind::Char:
        fchar_assign(static_cast<char*>(cur.ptr()), cur.len(), t.text);
        return IO_OK;
    }
    return IO_ERR_DATA;
}

int run_read_list(RecordSource& in, InList items) {
    Scratch scratch;
    std::string& rec = scratch.str();
    if (const int st = in.get(rec)) return st;
    ListScanner sc(in, rec);
    InCursor cur(items.begin(), items.size());
    while (cur.more()) {
        const ListScanner::Token t = sc.get();
        if (t.kind == ListScanner::STOP) return t.status;
        if (t.kind == ListScanner::SLASH) return IO_OK;
        if (t.status != IO_OK) return t.status;
        for (long k = 0; k < t.repeat && cur.more(); ++k) {
            if (t.kind == ListScanner::VALUE)
                if (const int st = store_list_value(cur, t)) return st;
            cur.advance();
        }
    }
    return IO_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entry points

int write_records(RecordSink& out, std::string_view fmt, OutList items) {
    const FormatRef f = get_format(fmt);
    if (f->eds.size() == 1 && items.size() == 1) {
        // One text under a lone A without a width ("(200A)"): the record is the text itself.
        const Ed& e = f->eds[0];
        const OutItem& it = *items.begin();
        if (e.op == OP_A && !e.has_w && it.kind == IoKind::Char && it.count == 1)
            return out.put(std::string_view(static_cast<const char*>(it.p), it.len));
    }
    if (!f->fields.empty() && items.size() == f->fields.size()) {
        char rec[kFieldsRoom];
        if (write_fields(*f, items, rec, f->fields_len)) return out.put(std::string_view(rec, f->fields_len));
    }
    if (int st; items.size() == 1 && write_field_per_element(out, *f, *items.begin(), st)) return st;
    Scratch buf;
    OutRecord rec(buf.str());
    return run_write(*f, items, rec, [&](std::string_view r) { return out.put(r); });
}

int read_records(RecordSource& in, std::string_view fmt, InList items) {
    const FormatRef f = get_format(fmt);
    if (f->status != IO_OK) return f->status;
    Scratch scratch;
    std::string& buf = scratch.str();
    if (const int st = in.get(buf)) return st;
    return run_read(*f, items, buf, [&](std::string_view& r) {
        const int st = in.get(buf);
        r = buf;
        return st;
    });
}

int write_internal(char* field, std::size_t len, std::string_view fmt, OutList items) {
    const FormatRef f = get_format(fmt);
    if (f->eds.size() == 1 && items.size() == 1 && items.begin()->count == 1) {
        // One number under a lone Iw or Fw.d that fits the field: edited in place, the rest of
        // the field blanked.
        const Ed& e = f->eds[0];
        const OutCursor cur(items.begin(), 1);
        const auto w = static_cast<std::size_t>(e.w);
        if (w <= len && ((e.op == OP_I && int_kind(cur.kind())) || (e.op == OP_F && real_kind(cur.kind())))) {
            if (e.op == OP_I) edit_i(field, e.w, e.m, cur.int_value());
            else edit_f(field, e.w, e.d, e.big, cur.real_value());
            if (len > w) std::memset(field + w, ' ', len - w);
            return IO_OK;
        }
    }
    // The record is made in the field itself.
    if (!f->fields.empty() && items.size() == f->fields.size() && f->fields_len <= len &&
        write_fields(*f, items, field, len))
        return IO_OK;
    Scratch buf;
    OutRecord rec(buf.str());
    bool emitted = false;
    const int st = run_write(*f, items, rec, [&](std::string_view r) {
        if (emitted || r.size() > len) return IO_ERR_RECORD;
        fchar_assign(field, len, r);
        emitted = true;
        return IO_OK;
    });
    // On a failure the field shows the record as far as it was built (cut to the field), or the
    // first record when the failure came with a second one.
    if (st != IO_OK && !emitted) fchar_assign(field, len, rec.view());
    return st;
}

int read_internal(std::string_view record, std::string_view fmt, InList items) {
    const FormatRef f = get_format(fmt);
    if (f->status != IO_OK) return f->status;
    return run_read(*f, items, record, [](std::string_view&) { return IO_END; });
}

int write_list(RecordSink& out, OutList items) {
    if (items.size() <= 4) {
        // A few numbers, each the one value its item holds: the record is made here at once.
        char rec[4 * kListNumberRoom];
        char* p = rec;
        const OutItem* it = items.begin();
        for (; it != items.end() && !it->p && it->count == 1 && it->kind != IoKind::Char; ++it) {
            *p++ = ' ';
            if (int_kind(it->kind)) p = put_list_int(p, it->ival);
            else p = put_list_real(p, it->dval, it->kind == IoKind::Real32);
        }
        if (it == items.end()) return out.put(std::string_view(rec, static_cast<std::size_t>(p - rec)));
    }
    ListText t;
    t.add(items);
    return out.put(t.view());
}

std::string list_text(OutList items) {
    ListText t;
    t.add(items);
    return std::string(t.view());
}

void append_list_real(std::string& out, double r) {
    char buf[72];
    buf[0] = ' ';
    out.append(buf, static_cast<std::size_t>(put_list_real(buf + 1, r, false) - buf));
}

char* list_real_text(char* p, double r) { return put_list_real(p, r, false); }

int read_list(RecordSource& in, InList items) { return run_read_list(in, items); }

int read_list_internal(std::string_view record, InList items) {
    OneRecord one(record);
    return run_read_list(one, items);
}

}  // namespace qbx
