/*
 * Holds a fixed table of sixteen test hooks keyed by routine name. The testing_hooks setters
 * create or update an entry; a new name takes the first free entry, and a setter does nothing when
 * no entry is free. not_built, not_built_restart and injected_fault read the entry for their name
 * each time they run.
 */
#include "foundation/placeholder.h"

#include <new>
#include <string>

#include "foundation/files.h"
#include "foundation/trace.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

struct HookEntry {
    std::string name;
    int32_t code = 0;
    bool raise = false;
    int32_t restart = 0;  // the pass the placeholder asks for: 1 full, 2 shortened
    int32_t times = 0;    // how many more times it asks; 0 without end
};

constexpr int kMaxHooks = 16;
HookEntry g_hooks[kMaxHooks];

}  // namespace

int32_t not_built_restart(std::string_view name) {
    not_built(name);
    for (HookEntry& h : g_hooks) {
        // Entries without a restart request are skipped, so a name that only carries an error code
        // yields 0.
        if (h.name != name || h.restart == 0) continue;
        const int32_t request = h.restart;
        // A positive count falls with each request and drops the request when it reaches zero; a
        // count of 0 never expires.
        if (h.times > 0 && --h.times == 0) h.restart = 0;
        return request;
    }
    return 0;
}

void not_built(std::string_view name) {
    Trace t(name);
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(200A)", {"NOT BUILT: ", name});
    for (const HookEntry& h : g_hooks) {
        if (h.name != name) continue;
        // A throw request wins over an error code set on the same entry.
        if (h.raise) throw std::bad_alloc();
        if (h.code != 0) IER = h.code;
    }
}

bool injected_fault(std::string_view name) {
    for (const HookEntry& h : g_hooks) {
        if (h.name != name) continue;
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
    for (HookEntry& h : g_hooks)
        if (h.name.empty()) {
            h.name.assign(name);
            return &h;
        }
    return nullptr;
}

}  // namespace

void set_placeholder_error(std::string_view name, int32_t code) {
    if (HookEntry* h = hook_for(name)) h->code = code;
}

void set_placeholder_throw(std::string_view name, bool on) {
    if (HookEntry* h = hook_for(name)) h->raise = on;
}

void set_placeholder_restart(std::string_view name, int32_t request, int32_t times) {
    if (HookEntry* h = hook_for(name)) {
        h->restart = request;
        // A negative count is stored as 0, which means the request never expires.
        h->times = times > 0 ? times : 0;
    }
}

void clear_placeholder_errors() {
    for (HookEntry& h : g_hooks) h = HookEntry();
}

}  // namespace testing_hooks

}  // namespace qbx
