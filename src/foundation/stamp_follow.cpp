#include "foundation/stamp_follow.h"

#include <sys/stat.h>

#include <string>

#include "foundation/files.h"
#include "runtime/iounit.h"

namespace qbx {

namespace {

std::string followed;    // the file whose writes are stamped, empty when none
std::string stamp_file;  // where its stamp is kept
std::string last_stamp;  // the stamp written last

// The size, inode and modification time of a stamp, its fields 1, 3 and 4: what a write of
// the file changes. A file whose fields still agree with the last stamp was only read.
std::string identity(const std::string& stamp) {
    const std::size_t a = stamp.find(' ');
    const std::size_t b = a == std::string::npos ? a : stamp.find(' ', a + 1);
    if (b == std::string::npos) return stamp;
    return stamp.substr(0, a) + stamp.substr(b);
}

std::string current_identity(const std::string& name) {
    struct stat info;
    if (::lstat(io_path(name).c_str(), &info) != 0) return {};
    return std::to_string(info.st_size) + " " + std::to_string(info.st_ino) + " " +
           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

}  // namespace

void follow_with_stamp(std::string_view NAME, std::string_view STAMP, std::string_view WRITTEN) {
    followed.assign(NAME);
    stamp_file.assign(followed.empty() ? std::string_view() : STAMP);
    last_stamp.assign(followed.empty() ? std::string_view() : WRITTEN);
}

void followed_file_closed(std::string_view NAME) {
    if (followed.empty() || NAME != followed) return;
    if (!last_stamp.empty() && current_identity(followed) == identity(last_stamp)) return;
    const std::string stamp = FILESTAMP(followed);
    if (!stamp.empty() && write_file_whole(stamp_file, {stamp})) {
        last_stamp = stamp;
        return;
    }
    FILEDEL(stamp_file);
    FILEDEL(followed);
    follow_with_stamp("", "");
}

}  // namespace qbx
