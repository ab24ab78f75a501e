#include "foundation/placeholder.h"

#include <string>

#include "foundation/iounit.h"
#include "foundation/trace.h"
#include "foundation/units.h"

namespace qbx {

namespace {

struct HookEntry {
    std::string name;
    int32_t code = 0;
};

constexpr int kMaxHooks = 16;
HookEntry g_hooks[kMaxHooks];

}  // namespace

void not_built(std::string_view name) {
    Trace t(name);
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(200A)", {"NOT BUILT: ", name});
    for (const HookEntry& h : g_hooks)
        if (h.code != 0 && h.name == name) IER = h.code;
}

namespace testing_hooks {

void set_placeholder_error(std::string_view name, int32_t code) {
    for (HookEntry& h : g_hooks)
        if (h.name == name) {
            h.code = code;
            return;
        }
    for (HookEntry& h : g_hooks)
        if (h.name.empty()) {
            h.name.assign(name);
            h.code = code;
            return;
        }
}

void clear_placeholder_errors() {
    for (HookEntry& h : g_hooks) h = HookEntry();
}

}  // namespace testing_hooks

}  // namespace qbx
