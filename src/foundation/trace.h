// The trace stack, the run's error word and the shared line buffer.
//
// Every traced routine announces itself with one guard at its top:
//     Trace t("BJEST");
// which stores the name in CNAME and pushes it (TRACEIN) on construction, and pops it
// (TRACEOUT) on every return. After a call that can fail: if (IER) return;
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/farray.h"
#include "runtime/fchar.h"
#include "runtime/format.h"

namespace qbx {

constexpr int32_t MAXTRACE = 20;

struct TraceStkRecord {
    int32_t ITDEP;                        // current depth
    FArray<FChar<12>, MAXTRACE> TRNAME;   // names on the call path; slot ITDEP is the innermost
    FChar<12> CNAME;                      // the routine now running

    TraceStkRecord() = default;
    TraceStkRecord(const TraceStkRecord&) = delete;
    TraceStkRecord& operator=(const TraceStkRecord&) = delete;
    void reset();
};

extern TraceStkRecord TRACESTK;
extern int32_t IER;            // the run's error code: 0 clean, else a code of the message table
extern FChar<600> LINBUF;      // shared line buffer; overwritten by every TRACEIN

void TRACEIN();
void TRACEOUT();

class Trace {
public:
    explicit Trace(std::string_view name) {
        TRACESTK.CNAME = name;
        TRACEIN();
    }
    // A name that carries the caller's call-site numbers: the tags are written with fmt into
    // columns c0..c1 of the 12-character name ("MAKD" and "(BN,I4)" in columns 5-8).
    Trace(std::string_view name, long c0, long c1, std::string_view fmt, OutList tags) {
        TRACESTK.CNAME = name;
        write_internal(TRACESTK.CNAME.sub(c0, c1), fmt, tags);
        TRACEIN();
    }
    ~Trace() { TRACEOUT(); }
    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;
};

}  // namespace qbx
