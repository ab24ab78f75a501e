// The intervention maps of the output series: comma-separated files that let a host compare
// the events of many series, one row appended per series and call.
#pragma once

namespace qbx {

// Writes, for the output series of the finished run:
//  - six occurrence maps, one per kind of event: "PULSERPT.CSV", "LEVELRPT.CSV",
//    "TRENDRPT.CSV", "SEASPULS.CSV" (the "I~P", "I~L", "I~T" and "I~S" inputs of the model),
//    "PARCHRPT.CSV" (the parameter break) and "VARCHRPT.CSV" (the variance changes). A missing
//    map is created with its 3600-column header; a row is appended only when the kind has an
//    event: the series' name, the event count, the observation count (the break for the last
//    two maps) and, from column 41, a two-column cell per observation ("1," at an event);
//  - with "NUMBINT.KVP" (a cap) or "MININT.KVP" (a cap and a minimum effect), the ranked list
//    of the largest pulses (level shifts under MININT) in "NUMBINT.TXT", merged with the list
//    earlier series left there and copied to "NUMBINT.CSV" or "MININT.CSV"; without either
//    switch no list is built;
//  - with "LASTPULS.KVP", one "LASTPULS.RPT" record for a pulse on the last observation as
//    delivered.
// Nothing is written under ROLLING, NOAUX, NOCSV or AGG, for the intermittent-demand model
// (first series "INTERVAL", or INTERM not 0), or in run modes 2 and 3. An event beyond
// observation 3600 ends the routine: files already written stay, the current and later kinds
// get no row. No error code is set; a file that cannot be written is noted as not written.
void THREECSV();

}  // namespace qbx
