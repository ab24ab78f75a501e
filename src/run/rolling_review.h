// The rolling-horizon review: one call re-runs the modelling problem at several forecast
// origins, each with its last NF observations held back as retained values. The first pass
// writes one data file per origin ("ROLLnnnn.SCA", the array-interface layout) from
// "CURRENT.ASC"; every later pass reads its origin's file as "ARRAY.API" and its outputs are
// saved under "ROLL0nnn" names.
#pragma once

#include <cstdint>
#include <string>

namespace qbx {

// The set-up of the review, on the first pass: a retained-value run ("RETAINED.KVP" with
// "SUBTRACT.KVP" and "CURRENT.INP") turns the review on for one origin; then, with the rolling
// switch on, the origin counts of ROLLSET are read from "ROLLING.KVP" and bounded, and the
// origin files are written. WINDOW, when above 0, is the fixed history length of every origin
// ("FINDWIND.KVP"). Every reason not to roll switches the review off with a note in the run
// log; IER is never set.
void MAKESCA(int32_t WINDOW);

// Starting origin K of the review after the pass of origin K - 1 (ROLLSET.IPASS is already
// K): its data file becomes "ARRAY.API", the outputs of origin K - 1 are saved as
// "ROLL0nnn" files, and, while K is an origin still to run, the settings of an origin's pass
// are restored. Past the last origin the caller ends the review.
void next_origin(int32_t K);

// The settings every origin's pass starts from (also on the first pass, which starts the
// review): the intervention limit one lower, estimation, necessity, sufficiency and detection
// on, the automatic method, no variance-change weights from an earlier origin, and the data
// read from "ARRAY.API".
void origin_settings();

// Removes the identification file (name".ARI") of every series of the data set whose type is
// not 1, so that an origin identifies its inputs afresh.
void drop_identification_files();

// What the host handed over comes back as the host left it. The host's "FAST.DAT" is kept
// byte for byte as "FASTDAT.KEP" (a second name of the file, or a copy where the file system
// has no links) by keep_host_data_file, just before a call reads it on its first pass, or
// before the data of the host's array file are written over it: the steps of the call (and
// the origins of a review) then write and delete "FAST.DAT" as their data file. At the end
// of the call, whichever exit ends it, give_back_host_data puts the host's file back as
// "FAST.DAT" (unstamped); the data file the call left in its place, the data set as
// modelled, is kept as "FASTDAT.RUN", and a call that did not replace the host's file leaves
// no "FASTDAT.RUN". A file that cannot be put back is named among the files not written and
// stays in "FASTDAT.KEP". A review that started gets the data arguments (OBJECTIVES,
// DATAPROP, DATANAME, DATATYPE, HISTDATA, FUTDATA, RETDATA) back as well, and the host's
// "ARRAY.API" (from its exact copy "CURRENT.000"; this call's copy of "ARRAY.APP" stays
// stamped, as a call without a review leaves it). Nothing is thrown. A host's file that
// cannot be set aside sets IER to 2415: the caller reads nothing from it. An older host file
// that a killed call left in "FASTDAT.KEP" (the host has written "FAST.DAT" since) is first
// moved to the first free name of "FASTDAT.K01" to "FASTDAT.K99", logged; when none is free
// the call ends with 2415 as well.
void keep_host_data_file();
void give_back_host_data() noexcept;

// A call that did not end (the process was killed) leaves the host's "FAST.DAT" in
// "FASTDAT.KEP" and, where it had replaced it, a data file of its own, stamped as the
// engine's, in "FAST.DAT". A later call puts the host's file back first: when "FAST.DAT" is
// still the host's file (a second name of it) "FASTDAT.KEP" just goes; when the later call
// reads "FAST.DAT" (READS_DATA_FILE) and it is missing or still the engine's, "FAST.DAT"
// becomes byte for byte the host's file, no stamp, "FASTDAT.KEP" gone. Otherwise (a data
// file the host wrote since, a call that passes observations) "FASTDAT.KEP" stays; the run
// log says so and where the host's file is, and a copy that fails names "FAST.DAT" among
// the files not written.
void recover_host_data_file(bool READS_DATA_FILE);

// "ROLL" followed by N in four digits (N at most 9999) and SUFFIX: "ROLL0003.SCA".
std::string origin_file_name(int32_t N, const char* SUFFIX);

}  // namespace qbx
