/*
 * Defines UNITS and LEXIST; reset() restores log unit 17, zeroes the rest and registers IUSED's
 * name.
 */
#include "records/units.h"

namespace qbx {

UnitsRecord UNITS;
bool LEXIST;

void UnitsRecord::reset() {
    LOGU = 17;
    ISNOOP = 0;
    IUSED.fill(0);
    NSESAM = 0;
    register_array_name(IUSED.data(), sizeof IUSED, "IUSED");
}

}  // namespace qbx
