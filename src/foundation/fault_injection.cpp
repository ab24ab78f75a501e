/*
 * A fixed table of up to 16 named entries lets tests make a step fail. The testing_hooks setters
 * find or claim an entry by name, and injected_fault, which the step calls, looks that name up and
 * then ends the process, throws std::bad_alloc, or sets IER and returns true, tried in that order.
 * Zero or false settings leave the entry claimed; clear_injected_faults empties every entry.
 */
#include "foundation/fault_injection.h"

#include <cstdlib>
#include <new>
#include <string>

#include "foundation/trace.h"

namespace qbx {

namespace {

struct HookEntry {
    std::string name;
    int32_t code = 0;
    bool raise = false;
    bool kill = false;
    int32_t kill_at = 0;  // the run of the step that ends the process (0: none)
    int32_t runs = 0;     // the runs of the step so far
};

constexpr int kMaxHooks = 16;
HookEntry g_hooks[kMaxHooks];

}  // namespace

bool injected_fault(std::string_view name) {
    for (HookEntry& h : g_hooks) {
        if (h.name != name) continue;
        if (h.kill) std::_Exit(137);
        // Runs are counted only while kill_at is set: with kill_at 3, the first two calls go on
        // and the third exits.
        if (h.kill_at > 0 && ++h.runs == h.kill_at) std::_Exit(137);
        if (h.raise) throw std::bad_alloc();
        if (h.code != 0) {
            IER = h.code;
            return true;
        }
    }
    return false;
}

namespace testing_hooks {

namespace {

HookEntry* hook_for(std::string_view name) {
    for (HookEntry& h : g_hooks)
        if (h.name == name) return &h;
    // With all 16 entries named, this returns null and the setter does nothing.
    for (HookEntry& h : g_hooks)
        if (h.name.empty()) {
            h.name.assign(name);
            return &h;
        }
    return nullptr;
}

}  // namespace

void set_injected_error(std::string_view name, int32_t code) {
    if (HookEntry* h = hook_for(name)) h->code = code;
}

void set_injected_throw(std::string_view name, bool on) {
    if (HookEntry* h = hook_for(name)) h->raise = on;
}

void set_injected_kill(std::string_view name, bool on) {
    if (HookEntry* h = hook_for(name)) h->kill = on;
}

void set_injected_kill_at(std::string_view name, int32_t n) {
    if (HookEntry* h = hook_for(name)) {
        h->kill_at = n;
        // Counting restarts, so N counts from this setting.
        h->runs = 0;
    }
}

void clear_injected_faults() {
    for (HookEntry& h : g_hooks) h = HookEntry();
}

}  // namespace testing_hooks

}  // namespace qbx
