// The directory-change switch scan.
//
// The unit layer resolves every plain file name against one directory. The scan works on two:
// it tests and reads the switch files in the host's directory and writes their copies into
// the target, so each open is made with the unit layer pointed at the directory it belongs
// to. Names are joined to a directory by the unit layer alone, with the platform's separator
// and without any cut, so a copy never lands under another name.
#include "input/directory_switch_scan.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/build_flavour.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "input/switch_scan.h"
#include "records/runstate.h"
#include "records/switches.h"
#include "runtime/fchar.h"
#include "runtime/format.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

// Points the unit layer at DIR for the life of the object, then back where it was.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) : saved_(io_workdir()) { io_set_workdir(dir); }
    ~InDirectory() { io_set_workdir(saved_); }
    InDirectory(const InDirectory&) = delete;
    InDirectory& operator=(const InDirectory&) = delete;

private:
    std::string saved_;
};

bool same_directory(const std::string& a, const std::string& b) {
    std::error_code ec;
    const bool same = std::filesystem::equivalent(a.empty() ? "." : a, b.empty() ? "." : b, ec);
    return !ec && same;
}

// Copies the host's file NAME over NAME in the working directory, record by record without
// trailing blanks (records cut at 251 characters); an older copy is deleted first. A file
// that cannot be opened is reported in the run log by the open; a copy that cannot be
// written is counted among the call's unwritten files by the unit layer.
void copy_from_host(std::string_view name) {
    {
        const InDirectory host(ORIGDIR);
        KVPOPEN(UNIT_COPY_IN, name);
    }
    if (!io_connected(UNIT_COPY_IN)) return;
    KVPOPEN(UNIT_COPY_OUT, name);
    KVPCLOSE(UNIT_COPY_OUT, 1);
    KVPOPEN(UNIT_COPY_OUT, name);
    FChar<251> line;
    while (uread(UNIT_COPY_IN, "(200A)", {line}) == IO_OK) {
        const int32_t L = lentrm(line.str(), 251);
        uwrite(UNIT_COPY_OUT, "(200A)", {line.str().substr(0, static_cast<std::size_t>(L))});
    }
    KVPCLOSE(UNIT_COPY_IN, 0);
    KVPCLOSE(UNIT_COPY_OUT, 0);
}

// The call start discards two switch files before any scan: "ARRAY.API" in every mode above 0
// (the only modes that change directory) and "LIMITVAL.KVP" unless "LIMITDBM.KVP" keeps it. It
// discards them in the working directory; the host's copies are leftovers of earlier calls
// that the scan must not bring back (a stale "ARRAY.API" would replace the host's arrays).
// The earlier build keeps "LIMITVAL.KVP" at the call start (its initialisation copies it), so
// there the scan brings it like any switch file.
bool discarded_at_call_start(int32_t j) {
    if (j == 2) return MODE >= 1;
    if (j == 35)
        return !flavour::kLimitRequestCopiedAtStart && !file_exists("LIMITDBM.KVP");  // asked in the host's directory
    return false;
}

}  // namespace

void SWSCAN(std::string_view TARGET, int32_t L) {
    const int32_t ier = IER;  // the scan sets no error code, and clears none
    const std::size_t n = L < 0 ? 0 : static_cast<std::size_t>(L);
    const std::string target(trim_right(TARGET.substr(0, n < TARGET.size() ? n : TARGET.size())));
    const std::string work = target.empty() ? io_workdir() : target;
    const InDirectory in_target(work);
    const bool copies = !same_directory(work, ORIGDIR);
    for (int32_t j = 1; j <= NSWITCH; ++j) {
        ITRIGGER(j) = 0;
        if (j == 145) continue;
        const std::string_view name = trim_right(SWTAB.NAME(j).str());
        int32_t iex = 0;
        {
            const InDirectory host(ORIGDIR);
            FILEXIST(name, iex);
            if (iex == 1 && discarded_at_call_start(j)) iex = 0;
        }
        ITRIGGER(j) = iex;
        if (iex == 1 && copies) copy_from_host(name);
    }
    for (int i = 0; i < flavour::kSwitchFilesByNameCount && copies; ++i) {
        const std::string_view name = flavour::kSwitchFilesByName[i];
        int32_t iex = 0;
        {
            const InDirectory host(ORIGDIR);
            FILEXIST(name, iex);
        }
        // Like a table switch, the file follows the host's directory: a copy an earlier call
        // brought goes when the host no longer has it.
        if (iex == 1)
            copy_from_host(name);
        else
            FILEDEL(name);
    }
    apply_switch_rules(DIRECTORY_SWITCH_RULES);
    IER = ier;
}

}  // namespace qbx
