// The values of generated calendar and intervention inputs (see generated_inputs.h).
#include "calendar/generated_inputs.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "records/datset.h"
#include "runtime/format.h"

namespace qbx {

namespace {

constexpr std::string_view kDummy = "FIXED_EFF_N";

// An integer field of a name (1-based positions FROM..FROM + WIDTH - 1); false when it is not
// a number.
bool field(std::string_view name, std::size_t from, std::size_t width, int32_t& value) {
    if (name.size() < from - 1 + width) return false;
    const std::string fmt = "(I" + std::to_string(width) + ")";
    return read_internal(name.substr(from - 1, width), fmt, {value}) == IO_OK;
}

std::string_view name_of(int32_t k) { return DATSET.SERNAM(k).str(); }

bool begins(std::string_view name, std::string_view prefix) { return name.substr(0, prefix.size()) == prefix; }

// The season length of the last block-1 dummy before slot K, the periodicity when none.
int32_t inner_length(int32_t K) {
    int32_t s1 = DATSET.IPERD;
    for (int32_t k = 1; k < K; ++k) {
        const std::string_view n = name_of(k);
        int32_t s = 0;
        if (begins(n, kDummy) && n.size() >= 16 && n[11] == '1' && field(n, 15, 2, s) && s > 0) s1 = s;
    }
    return s1;
}

// The first input before the output whose name begins with PREFIX; 0 when none.
int32_t first_input(std::string_view prefix) {
    for (int32_t k = 1; k < DATSET.NSERIE; ++k)
        if (begins(name_of(k), prefix)) return k;
    return 0;
}

// A block dummy (digit 1, 2 or 3) of slot K as a rule of its own.
bool dummy_factor(int32_t K, GeneratedRule::Factor& f) {
    const std::string_view n = name_of(K);
    if (!begins(n, kDummy) || n.size() < 16) return false;
    const char digit = n[11];
    if (digit != '1' && digit != '2' && digit != '3') return false;
    if (!field(n, 13, 2, f.P) || !field(n, 15, 2, f.S) || f.S <= 0 || f.P < 0) return false;
    // A second season as long as the periodicity is the position within one period (the
    // day of the week after a first season of 52 or of a length of the user's, the week of
    // the year after one of a few weeks): t mod s, as in the first block. Only a second season
    // that counts periods of a first one (the weeks of 7 days of hourly data) runs in blocks.
    if (digit == '1' || f.S == DATSET.IPERD) {
        f.kind = GeneratedRule::BLOCK1;
        return true;
    }
    f.kind = GeneratedRule::RUN;
    f.S1 = inner_length(K);
    return f.S1 > 0;
}

double factor_value(const GeneratedRule::Factor& f, int32_t t) {
    switch (f.kind) {
        case GeneratedRule::BLOCK1:
            return t % f.S == f.P ? 1.0 : 0.0;
        case GeneratedRule::RUN:
            return ((t - 1) / f.S1) % f.S == f.P - 1 ? 1.0 : 0.0;
        case GeneratedRule::COLUMN:
            return t <= MAXROW ? DATVAL.X(t, f.SLOT) : 0.0;
        default:
            return 0.0;
    }
}

}  // namespace

GeneratedRule generated_rule(int32_t K) {
    GeneratedRule r;
    const std::string_view n = name_of(K);
    if (intervention_name(n)) {
        int32_t t0 = 0;
        if (n.size() < 8 || !field(n, 4, 5, t0) || t0 < 1) return r;
        const InterventionKind* iv = kind_of_name(n);
        if (iv == nullptr || (iv->periodic && DATSET.IPERD < 1)) return r;
        r.kind = GeneratedRule::INTERVENTION;
        r.IV = iv;
        r.T0 = t0;
        r.S = DATSET.IPERD;
        return r;
    }
    if (!begins(n, kDummy) || n.size() < 16) return r;
    const char digit = n[11];
    if (digit == '4' || digit == '5') {
        int32_t a = 0, b = 0;
        if (!field(n, 13, 2, a) || !field(n, 15, 2, b)) return r;
        char code[8];
        std::snprintf(code, sizeof code, "%02d", (b % 100 + 100) % 100);
        const int32_t second = first_input(std::string(kDummy) + (digit == '4' ? "2" : "1") + code);
        std::snprintf(code, sizeof code, "%02d", (a % 100 + 100) % 100);
        const int32_t first =
            digit == '4' ? first_input(std::string(kDummy) + "1" + code) : first_input(std::string("MONTH_EFF") + code);
        if (first == 0 || second == 0) return r;
        if (digit == '4') {
            if (!dummy_factor(first, r.f1)) return r;
        } else {
            r.f1.kind = GeneratedRule::COLUMN;
            r.f1.SLOT = first;
        }
        if (!dummy_factor(second, r.f2)) return r;
        r.kind = GeneratedRule::PRODUCT;
        return r;
    }
    GeneratedRule::Factor f;
    if (!dummy_factor(K, f)) return r;
    r.kind = f.kind;
    r.P = f.P;
    r.S = f.S;
    r.S1 = f.S1;
    return r;
}

double generated_value(const GeneratedRule& R, int32_t T) {
    switch (R.kind) {
        case GeneratedRule::BLOCK1:
        case GeneratedRule::RUN:
            return factor_value({R.kind, R.P, R.S, R.S1, 0}, T);
        case GeneratedRule::PRODUCT:
            return factor_value(R.f1, T) * factor_value(R.f2, T);
        case GeneratedRule::INTERVENTION:
            return R.IV != nullptr ? R.IV->value(T, R.T0, R.S < 1 ? 1 : R.S) : 0.0;
        default:
            return 0.0;
    }
}

bool generate_rows(int32_t K, int32_t FIRST, int32_t LAST) {
    const GeneratedRule r = generated_rule(K);
    if (r.kind == GeneratedRule::NONE) return false;
    const int32_t first = FIRST < 1 ? 1 : FIRST;
    const int32_t last = LAST > MAXROW ? MAXROW : LAST;
    for (int32_t t = first; t <= last; ++t) DATVAL.X(t, K) = generated_value(r, t);
    return true;
}

}  // namespace qbx
