// Helpers shared by the fuzz targets: a reader of the fuzzer's bytes, fresh temporary
// directories, file snapshots for the directory oracles, and the check that fails a run.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qbx::fuzz {

// A broken property: the message and where, then abort, which both libFuzzer and the replay
// runner report as a failed input.
[[noreturn]] inline void fail(const char* file, int line, const std::string& what) {
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, what.c_str());
    std::fflush(stderr);
    std::abort();
}

#define FUZZ_CHECK(cond, what)                                     \
    do {                                                           \
        if (!(cond)) ::qbx::fuzz::fail(__FILE__, __LINE__, (what)); \
    } while (0)

// Takes the fuzzer's bytes from the front; past the end every read gives zeros.
class Bytes {
public:
    Bytes(const uint8_t* data, std::size_t size) : p_(data), n_(size) {}
    bool empty() const { return n_ == 0; }
    std::size_t left() const { return n_; }
    uint8_t u8() {
        if (n_ == 0) return 0;
        --n_;
        return *p_++;
    }
    uint16_t u16() {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    double f64() {
        uint64_t bits = 0;
        for (int k = 0; k < 8; ++k) bits |= static_cast<uint64_t>(u8()) << (8 * k);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // Up to n bytes as text.
    std::string text(std::size_t n) {
        const std::size_t m = n < n_ ? n : n_;
        std::string s(reinterpret_cast<const char*>(p_), m);
        p_ += m;
        n_ -= m;
        return s;
    }
    std::string rest() { return text(n_); }

private:
    const uint8_t* p_;
    std::size_t n_;
};

// Fills the N elements from P with the M values of PATTERN over and over (P[i] is
// PATTERN[i % M]). The C library copies them, in blocks that double: a loop over the elements
// compiled into a fuzz target calls the coverage hooks once per element, which over host
// arrays of megabytes took most of an input's time.
template <typename T>
void repeat_fill(T* p, std::size_t n, const T* pattern, std::size_t m) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (n == 0 || m == 0) return;
    std::size_t done = m < n ? m : n;
    std::memcpy(p, pattern, done * sizeof(T));
    while (done < n) {  // DONE stays a multiple of M until the last block
        const std::size_t k = done < n - done ? done : n - done;
        std::memcpy(p + done, p, k * sizeof(T));
        done += k;
    }
}

template <typename T>
void fill(T* p, std::size_t n, const std::type_identity_t<T>& value) {
    repeat_fill(p, n, &value, 1);
}

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qbx-fuzz-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) fail(__FILE__, __LINE__, "mkdtemp failed");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

inline void write_file(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What a directory tree holds: per relative path its kind, size, modification time and
// content, so that a file created, deleted, rewritten or merely touched shows as a change.
struct Entry {
    char kind = '?';  // 'f' file, 'd' directory, 'l' link, '?' other
    long long size = 0;
    long long mtime_ns = 0;
    std::string content;
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

inline Snapshot snapshot(const std::string& root) {
    namespace fs = std::filesystem;
    Snapshot s;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string full = it->path().string();
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0) continue;
        Entry e;
        e.kind = S_ISREG(st.st_mode) ? 'f' : S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : '?';
        e.size = static_cast<long long>(st.st_size);
        e.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        if (e.kind == 'f') e.content = read_file(full);
        s[fs::relative(it->path(), root).string()] = std::move(e);
    }
    return s;
}

// The paths whose entries differ between two snapshots, with what happened to each.
inline std::string changes(const Snapshot& before, const Snapshot& after) {
    std::string out;
    for (const auto& [path, e] : before) {
        const auto it = after.find(path);
        if (it == after.end()) out += " deleted:" + path;
        else if (!(it->second == e)) out += " modified:" + path;
    }
    for (const auto& [path, e] : after)
        if (!before.count(path)) out += " created:" + path;
    return out;
}

// An input laid out as files: a line "@NAME" starts the file NAME (one of NAMES; another name
// starts nothing and its lines are dropped), the lines up to the next "@" line are its content;
// "@/NAME" makes a directory of that name instead, which no open accepts.
struct Laid {
    std::string name;
    bool directory;
    std::string content;
};

inline std::vector<Laid> sections(std::string_view text, const std::vector<std::string>& names) {
    std::vector<Laid> out;
    bool keep = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t end = text.find('\n', pos);
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        std::string_view line = text.substr(pos, (end == std::string_view::npos ? text.size() : end) - pos);
        if (!line.empty() && line[0] == '@') {
            line.remove_prefix(1);
            bool directory = false;
            if (!line.empty() && line[0] == '/') {
                directory = true;
                line.remove_prefix(1);
            }
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
            keep = false;
            for (const std::string& n : names)
                if (line == n) {
                    out.push_back({n, directory, {}});
                    keep = true;
                }
        } else if (keep) {
            out.back().content.append(text.substr(pos, next - pos));
        }
        pos = next;
    }
    return out;
}

inline const Laid* laid_file(const std::vector<Laid>& laid, std::string_view name) {
    const Laid* found = nullptr;
    for (const Laid& f : laid)
        if (f.name == name) found = &f;  // the last section of a name is what the file holds
    return found;
}

}  // namespace qbx::fuzz
