/*
 * Measures and tests file names whole: LENTRM gives the trimmed length, refused_file_name logs a
 * name that is not plain, and whole_name_exists joins the two before asking the file system,
 * leaving its answer in LEXIST.
 */
#include "foundation/whole_names.h"

#include "records/units.h"
#include "runtime/iounit.h"

namespace qbx {

void LENTRM(std::string_view S, int32_t N, int32_t& L) {
    for (int32_t pos = N; pos >= 1; --pos) {
        const char c = static_cast<std::size_t>(pos) <= S.size() ? S[pos - 1] : ' ';
        // Scanning from the end, a carriage return met before any other character ends the name
        // just before it: "AB\r  " with N = 5 gives 2.
        if (c == '\r') {
            L = pos - 1;
            return;
        }
        if (c != ' ' && c != '\0') {
            L = pos;
            return;
        }
    }
    L = 0;
}

int32_t lentrm(std::string_view S, int32_t N) {
    int32_t L = 0;
    LENTRM(S, N, L);
    return L;
}

std::string printable_name(std::string_view S) {
    std::string out(S);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return out;
}

bool refused_file_name(std::string_view NAME) {
    if (plain_file_name(NAME)) return false;
    if (UNITS.LOGU != 0 && io_connected(UNITS.LOGU))
        uwrite(UNITS.LOGU, "(200A)", {" REFUSED FILE NAME: ", printable_name(NAME)});
    return true;
}

bool whole_name_exists(std::string_view NAME) {
    const int32_t L = lentrm(NAME, static_cast<int32_t>(NAME.size()));
    const std::string_view name = NAME.substr(0, static_cast<std::size_t>(L));
    // An empty name is no file and reaches neither the refusal nor the file system.
    LEXIST = !name.empty() && !refused_file_name(name) && io_exists(name);
    return LEXIST;
}

}  // namespace qbx
