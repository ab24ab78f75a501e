// A fixed, portable generator of standard normals for the generated-data whole calls:
// splitmix64 uniforms and Box-Muller pairs, the same on every platform (the fixtures' Python
// generators repeat it).
#pragma once

#include <cmath>
#include <cstdint>

namespace qbx::testing {

class Normals {
public:
    explicit Normals(uint64_t seed) : state_(seed) {}
    double next() {
        if (have_) {
            have_ = false;
            return spare_;
        }
        const double u1 = (static_cast<double>(bits() >> 11) + 0.5) * 0x1.0p-53;
        const double u2 = static_cast<double>(bits() >> 11) * 0x1.0p-53;
        const double r = std::sqrt(-2.0 * std::log(u1));
        spare_ = r * std::sin(2.0 * M_PI * u2);
        have_ = true;
        return r * std::cos(2.0 * M_PI * u2);
    }

private:
    uint64_t bits() {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    uint64_t state_;
    bool have_ = false;
    double spare_ = 0.0;
};

}  // namespace qbx::testing
