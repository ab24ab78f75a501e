// Fixed-length character fields: blank-padded, compared with the shorter operand padded
// with blanks, assigned with truncation or blank padding, and addressed by column from 1.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/farray.h"

namespace qbx {

// Blank-padded equality of two texts of any length.
inline bool fchar_equal(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    if (a.compare(0, n, b.substr(0, n)) != 0) return false;
    std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    for (char c : rest)
        if (c != ' ') return false;
    return true;
}

// Blank-padded ordering (-1, 0, 1), as the character comparisons of the record layouts.
inline int fchar_compare(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t k = 0; k < n; ++k) {
        const unsigned char ca = k < a.size() ? static_cast<unsigned char>(a[k]) : ' ';
        const unsigned char cb = k < b.size() ? static_cast<unsigned char>(b[k]) : ' ';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

// Copies src into a field of n characters: cut when longer, blank-padded when shorter.
inline void fchar_assign(char* dst, std::size_t n, std::string_view src) {
    const std::size_t m = src.size() < n ? src.size() : n;
    // memmove semantics: source and target may overlap (a field assigned from itself).
    std::string_view s = src.substr(0, m);
    if (m) std::char_traits<char>::move(dst, s.data(), m);
    for (std::size_t k = m; k < n; ++k) dst[k] = ' ';
}

// The text without its trailing blanks.
inline std::string_view trim_right(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

// A writable window of columns of a field (a substring), with the assignment rules of a field.
class FSub {
public:
    FSub(char* p, std::size_t n) : p_(p), n_(n) {}
    FSub(const FSub&) = default;
    // Assigning one window to another copies the text, as any field assignment does.
    FSub& operator=(const FSub& o) {
        fchar_assign(p_, n_, o.str());
        return *this;
    }
    FSub& operator=(std::string_view s) {
        fchar_assign(p_, n_, s);
        return *this;
    }
    std::string_view str() const { return std::string_view(p_, n_); }
    operator std::string_view() const { return str(); }
    char* data() const { return p_; }
    std::size_t size() const { return n_; }

private:
    char* p_;
    std::size_t n_;
};

inline bool operator==(const FSub& a, std::string_view b) { return fchar_equal(a.str(), b); }

template <std::size_t N>
struct FChar {
    char c[N];

    static constexpr std::size_t size() { return N; }

    FChar& operator=(std::string_view s) {
        fchar_assign(c, N, s);
        return *this;
    }
    FChar& operator=(const char* s) { return *this = std::string_view(s); }
    template <std::size_t M>
    FChar& operator=(const FChar<M>& o) {
        return *this = o.str();
    }
    FChar& operator=(const FChar& o) {
        if (this != &o) fchar_assign(c, N, o.str());
        return *this;
    }
    FChar() = default;
    FChar(const FChar&) = default;

    void blank() {
        for (std::size_t k = 0; k < N; ++k) c[k] = ' ';
    }

    std::string_view str() const { return std::string_view(c, N); }
    operator std::string_view() const { return str(); }
    std::string_view trim() const { return trim_right(str()); }
    std::size_t len_trim() const { return trim().size(); }
    std::string string() const { return std::string(c, N); }
    char* data() { return c; }
    const char* data() const { return c; }

    // Character at column i (1-based).
    char& operator()(long i QBX_LOC_PARAM) {
        QBX_CHECK(c, i, 1L, static_cast<long>(N));
        return c[i - 1];
    }
    char operator()(long i QBX_LOC_PARAM) const {
        QBX_CHECK(c, i, 1L, static_cast<long>(N));
        return c[i - 1];
    }

    // Columns i to j (1-based, inclusive), readable and assignable.
    FSub sub(long i, long j QBX_LOC_PARAM) {
        QBX_CHECK(c, i, 1L, static_cast<long>(N));
        QBX_CHECK(c, j, i - 1, static_cast<long>(N));
        return FSub(c + (i - 1), static_cast<std::size_t>(j - i + 1));
    }
    std::string_view sub(long i, long j QBX_LOC_PARAM) const {
        QBX_CHECK(c, i, 1L, static_cast<long>(N));
        QBX_CHECK(c, j, i - 1, static_cast<long>(N));
        return std::string_view(c + (i - 1), static_cast<std::size_t>(j - i + 1));
    }
};

template <std::size_t N>
bool operator==(const FChar<N>& a, std::string_view b) {
    return fchar_equal(a.str(), b);
}
template <std::size_t N>
bool operator==(const FChar<N>& a, const char* b) {
    return fchar_equal(a.str(), b);
}
template <std::size_t N, std::size_t M>
bool operator==(const FChar<N>& a, const FChar<M>& b) {
    return fchar_equal(a.str(), b.str());
}

// Makes a field from a literal (blank-padded), for tests and constant tables.
template <std::size_t N>
FChar<N> fchar(std::string_view s) {
    FChar<N> f;
    f = s;
    return f;
}

}  // namespace qbx
