// The end-of-pass wrap-up DONE: per-series copies of the run's results, the pooled coefficient
// table, the cleansed data file and the deletion of the work files the modelling stages left;
// and the record of the model files this call wrote, which decides whether the output series'
// ".MOD" file is this call's to delete.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/call_files.h"
#include "runtime/farray.h"
#include "runtime/fchar.h"

namespace qbx {

// Call-site code of the normal end of a pass; every other code is an error exit.
constexpr int32_t DONE_NORMAL_END = 10;

// End-of-pass wrap-up; K is the call-site code (DONE_NORMAL_END at the normal end, the error
// report's call site on an exit). Leaves IER as it came in: the wrap-up runs after the pass
// has its result, and a successful open inside it must not clear an error of the exit nor a
// failed one turn a finished pass into a failure (a file that could not be written is still
// reported at the end of the call).
void DONE(int32_t K);

// The deletions of the MUTE switch at the end of a pass: the fixed names, then the files of
// the output series by the short stem, with the conditions that keep some of them.
inline constexpr auto MUTEDEL_FILES = call_file::names_removed_by<false, call_file::MUTE>();
inline constexpr auto MUTEDEL_EXT = call_file::files_removed_by<true, call_file::MUTE>();

// The main deletion list of the wrap-up (not with the debug flag), in its four runs around the
// scratch file, the rewind file and the work files "PWnnn.123".
inline constexpr auto DONEDEL_FIRST = call_file::names_removed_by<false, call_file::WRAP_FIRST>();
inline constexpr auto DONEDEL_REST = call_file::names_removed_by<false, call_file::WRAP_REST>();
inline constexpr auto DONEDEL_STAGE = call_file::names_removed_by<false, call_file::WRAP_STAGE>();
inline constexpr auto DONEDEL_LATE = call_file::names_removed_by<false, call_file::WRAP_LATE>();
// Its run on the intermittent-demand road, before the first.
inline constexpr auto DONEDEL_INTERM = call_file::names_removed_by<false, call_file::WRAP_INTERM>();

// The wrap-up's deletions at every pass (with the debug flag too), in their four runs: first,
// after the group copy, after the output series' model file, and under the NOAUX switch.
inline constexpr auto PASSDEL_FIRST = call_file::names_removed_by<false, call_file::PASS_FIRST>();
inline constexpr auto PASSDEL_SCRATCH = call_file::names_removed_by<false, call_file::PASS_SCRATCH>();
inline constexpr auto PASSDEL_LAST = call_file::names_removed_by<false, call_file::PASS_LAST>();
inline constexpr auto PASSDEL_NOAUX = call_file::names_removed_by<false, call_file::PASS_NOAUX>();

// The ".MOD" files of the output series that this call wrote (the final model's copies). A
// host may place its own stored model under that name before the call (the model-reuse
// switch reads it); the wrap-up deletes a ".MOD" file only when this call wrote it. Set up
// again at every call.
constexpr int32_t MAXMODFILES = 4;
struct ModfilesRecord {
    int32_t COUNT;                           // names held
    FArray<FChar<32>, MAXMODFILES> NAME;     // the files, as passed to the copy

    ModfilesRecord() = default;
    ModfilesRecord(const ModfilesRecord&) = delete;
    ModfilesRecord& operator=(const ModfilesRecord&) = delete;
    void reset();
};
extern ModfilesRecord MODFILES;

// Notes that this call wrote the model file FILE (call it after the copy was made).
void note_model_file_written(std::string_view file);
// Whether this call wrote the model file FILE.
bool model_file_written(std::string_view file);

}  // namespace qbx
