/*
 * Keeps a fixed table of named address ranges so a bounds violation can name its array:
 * register_array_name records or renames a range, registered_array_name finds the range holding an
 * address, and bounds_violation prints the report and aborts.
 */
#include "runtime/farray.h"

#include <cstdio>
#include <cstdlib>

namespace qbx {

namespace {

struct NamedRange {
    const char* lo;
    const char* hi;
    const char* name;
};

// Enough for every array field of every record; further registrations are ignored.
constexpr int kMaxNamed = 512;
NamedRange g_named[kMaxNamed];
int g_nnamed = 0;

}  // namespace

void register_array_name(const void* base, std::size_t bytes, const char* name) {
    const char* b = static_cast<const char*>(base);
    for (int k = 0; k < g_nnamed; ++k) {
        // A base already registered gets its new size and name, so repeated record resets never
        // fill the table.
        if (g_named[k].lo == b) {
            g_named[k].hi = b + bytes;
            g_named[k].name = name;
            return;
        }
    }
    if (g_nnamed < kMaxNamed) g_named[g_nnamed++] = NamedRange{b, b + bytes, name};
}

const char* registered_array_name(const void* p) {
    const char* c = static_cast<const char*>(p);
    // Where ranges overlap, the earliest registration wins.
    for (int k = 0; k < g_nnamed; ++k)
        if (c >= g_named[k].lo && c < g_named[k].hi) return g_named[k].name;
    return nullptr;
}

void bounds_violation(const void* base, long index, long lo, long hi,
                      const std::source_location& where) {
    const char* name = registered_array_name(base);
    std::fprintf(stderr, "array bounds violation: %s(%ld) outside %ld..%ld at %s:%u in %s\n",
                 name ? name : "array", index, lo, hi, where.file_name(),
                 static_cast<unsigned>(where.line()), where.function_name());
    // Flushed so the message survives the abort.
    std::fflush(stderr);
    std::abort();
}

}  // namespace qbx
