// Counts the heap allocations of a benchmark program, to show that a routine's inner loops
// allocate nothing: the program's operator new adds one to g_allocations per allocation.
// Include it in the one source file of a benchmark program (it defines the replacement
// operators, which a program may define once).
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<long> g_allocations{0};
}  // namespace

// The replacement pair below is matched (malloc and free); the compiler cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
