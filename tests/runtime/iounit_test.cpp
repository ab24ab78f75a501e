// The unit layer under the file utilities: sequential records with truncation after a
// write, backspace and replace, direct-access records, close with delete, inquiries (also
// from a call's presence record), and the refusal of names that would leave the working
// directory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::EngineTest;
using testing::read_file;
using testing::write_file;

class UnitTest : public EngineTest {};

// A file that refuses writing is opened for reading: its records read, every write fails,
// leaves it as it was and names it among the files not written. A missing file that cannot
// be created still fails to open.
TEST_F(UnitTest, ReadOnlyFilesOpenForReading) {
    namespace fs = std::filesystem;
    testing::open_to_all(dir.path());
    write_file(file("RO.TXT"), "first\nsecond\n");
    fs::permissions(file("RO.TXT"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directory(file("locked"));
    fs::permissions(file("locked"), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const auto body = [&] {
        ASSERT_EQ(io_open(60, "RO.TXT"), IO_OK);
        std::string r;
        EXPECT_EQ(io_read_record(60, r), IO_OK);
        EXPECT_EQ(r, "first");
        EXPECT_EQ(io_write_record(60, "third"), IO_ERR_SYSTEM);
        EXPECT_EQ(io_read_record(60, r), IO_OK);
        EXPECT_EQ(r, "second");
        io_close(60);
        ASSERT_EQ(io_open(61, "RO.TXT", IoAccess::Direct, 5), IO_OK);
        EXPECT_EQ(io_write_direct(61, 1, "XXXXX"), IO_ERR_SYSTEM);
        io_close(61);
        EXPECT_EQ(read_file(file("RO.TXT")), "first\nsecond\n");
        EXPECT_EQ(io_unwritten(), std::vector<std::string>{"RO.TXT"});
        // Nothing can be created in a directory closed to writing.
        io_set_workdir(file("locked"));
        EXPECT_EQ(io_open(62, "NEW.TXT"), IO_ERR_CREATE);
        EXPECT_EQ(uwrite(62, "(200A)", {"lost"}), IO_ERR_UNIT);
        EXPECT_EQ(io_unwritten(), (std::vector<std::string>{"RO.TXT", "NEW.TXT"}));
    };
    EXPECT_TRUE(testing::run_unprivileged(body));
}

// A file that refuses writing is opened for reading without waiting at a fifo: a fifo only
// readable stands where a unit's file, the lock file or a copy's source is opened, and is
// refused as any other non-file in that place, at once (a waiting open would hang the call
// until some writer came); a regular file of the same mode opens and is read.
TEST_F(UnitTest, UnwritableFifosAreRefusedWithoutWaiting) {
    namespace fs = std::filesystem;
    enum class Open { Unit, Lock, CopySource };
    struct Case {
        Open open;
        bool fifo;
        int status;  // a copy gives IO_OK when it copied, IO_ERR_OPEN when it did not
        std::string read;  // the unit's first record, or the whole copy
    };
    const Case cases[] = {
        {Open::Unit, true, IO_ERR_CREATE, ""},   {Open::Unit, false, IO_OK, "first"},
        {Open::Lock, true, IO_ERR_OPEN, ""},     {Open::Lock, false, IO_OK, ""},
        {Open::CopySource, true, IO_ERR_OPEN, ""}, {Open::CopySource, false, IO_OK, "first\nsecond\n"},
    };
    const std::string names[] = {"P.TXT", IO_LOCK_FILE, "S.TXT"};
    testing::open_to_all(dir.path());
    std::vector<std::string> subs;
    for (const Case& c : cases) {
        const std::string sub = file("c" + std::to_string(subs.size()));
        fs::create_directory(sub);
        fs::permissions(sub, fs::perms::all);
        const std::string at = sub + "/" + names[static_cast<int>(c.open)];
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(at.c_str(), 0444), 0);
        } else {
            write_file(at, "first\nsecond\n");
        }
        fs::permissions(at, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        subs.push_back(sub);
    }
    const auto body = [&] {
        for (std::size_t k = 0; k < subs.size(); ++k) {
            const Case& c = cases[k];
            io_set_workdir(subs[k]);
            int status = IO_OK;
            std::string read;
            if (c.open == Open::Unit) {
                status = io_open(60, "P.TXT");
                if (status == IO_OK) io_read_record(60, read);
                io_close(60);
            } else if (c.open == Open::Lock) {
                status = io_lock_workdir();
                io_unlock_workdir();
            } else {
                status = io_copy_exact("S.TXT", "D.TXT") ? IO_OK : IO_ERR_OPEN;
                if (status == IO_OK) read = read_file(subs[k] + "/D.TXT");
            }
            EXPECT_EQ(status, c.status) << k;
            EXPECT_EQ(read, c.read) << k;
            EXPECT_EQ(fs::is_fifo(subs[k] + "/" + names[static_cast<int>(c.open)]), c.fifo) << k;
        }
    };
    EXPECT_TRUE(testing::run_unprivileged(body, 20));
}

TEST_F(UnitTest, SequentialWriteRewindAndTruncate) {
    ASSERT_EQ(io_open(60, "A.TXT"), IO_OK);
    EXPECT_EQ(io_write_record(60, "one"), IO_OK);
    EXPECT_EQ(io_write_record(60, "two"), IO_OK);
    EXPECT_EQ(io_write_record(60, "three"), IO_OK);
    io_rewind(60);
    std::string r;
    EXPECT_EQ(io_read_record(60, r), IO_OK);
    EXPECT_EQ(r, "one");
    // Writing after a read makes the written record the last one.
    EXPECT_EQ(io_write_record(60, "TWO"), IO_OK);
    EXPECT_EQ(io_write_record(60, "3"), IO_OK);
    // Rewound again, the first write truncates and the writes after it follow it.
    io_rewind(60);
    EXPECT_EQ(io_write_record(60, "ONE"), IO_OK);
    EXPECT_EQ(io_write_record(60, "two"), IO_OK);
    io_close(60);
    EXPECT_EQ(read_file(file("A.TXT")), "ONE\ntwo\n");
    // Opening an existing file positions at its start: the first write replaces it.
    ASSERT_EQ(io_open(61, "A.TXT"), IO_OK);
    io_write_record(61, "x");
    io_close(61);
    EXPECT_EQ(read_file(file("A.TXT")), "x\n");
}

TEST_F(UnitTest, ReadToEndAndCarriageReturns) {
    write_file(file("B.TXT"), "12\r\n\nlast");
    ASSERT_EQ(io_open(62, "B.TXT"), IO_OK);
    std::string r;
    EXPECT_EQ(io_read_record(62, r), IO_OK);
    EXPECT_EQ(r, "12");
    EXPECT_EQ(io_read_record(62, r), IO_OK);
    EXPECT_EQ(r, "");
    EXPECT_EQ(io_read_record(62, r), IO_OK);  // a last record without its newline
    EXPECT_EQ(r, "last");
    EXPECT_EQ(io_read_record(62, r), IO_END);
    EXPECT_EQ(io_read_record(62, r), IO_END);
}

TEST_F(UnitTest, WritingAfterALastRecordWithoutNewline) {
    write_file(file("H.TXT"), "a\nb");
    ASSERT_EQ(io_open(71, "H.TXT"), IO_OK);
    std::string r;
    EXPECT_EQ(io_read_record(71, r), IO_OK);
    EXPECT_EQ(io_read_record(71, r), IO_OK);
    EXPECT_EQ(r, "b");
    EXPECT_EQ(io_read_record(71, r), IO_END);
    EXPECT_EQ(io_write_record(71, "c"), IO_OK);
    io_close(71);
    EXPECT_EQ(read_file(file("H.TXT")), "a\nb\nc\n");
}

TEST_F(UnitTest, BackspaceAndReplaceTheLastRecord) {
    ASSERT_EQ(io_open(63, "C.TXT"), IO_OK);
    io_write_record(63, "first");
    io_write_record(63, "second");
    EXPECT_EQ(io_backspace(63), IO_OK);
    io_write_record(63, "2nd");
    io_write_record(63, "third");
    io_close(63);
    EXPECT_EQ(read_file(file("C.TXT")), "first\n2nd\nthird\n");
}

// A backspace finds the start of the record before the stream's position however long the
// records around it are (the search reads the file backwards a block at a time), and the
// record written there becomes the last one: a shorter one drops the old tail, one ending
// where the file ended leaves it as long as it was.
TEST_F(UnitTest, BackspaceOverRecordsOfAnyLength) {
    struct Case {
        std::size_t before, last, replacement;
    };
    const Case cases[] = {{0, 5, 3},       {3, 4095, 4095}, {3, 4096, 10},   {4094, 1, 1},
                          {4095, 0, 2},    {4096, 4097, 0}, {9000, 8191, 5}, {1, 12289, 12289}};
    int32_t unit = 60;
    for (const Case& c : cases) {
        const std::string name = "BK" + std::to_string(unit) + ".TXT";
        const std::string before(c.before, 'b'), last(c.last, 'l'), repl(c.replacement, 'r');
        ASSERT_EQ(io_open(unit, name), IO_OK);
        if (c.before > 0) {
            ASSERT_EQ(io_write_record(unit, before), IO_OK);
        }
        ASSERT_EQ(io_write_record(unit, last), IO_OK);
        ASSERT_EQ(io_backspace(unit), IO_OK);
        ASSERT_EQ(io_write_record(unit, repl), IO_OK);
        io_close(unit);
        const std::string head = c.before > 0 ? before + "\n" : "";
        EXPECT_EQ(read_file(file(name)), head + repl + "\n") << c.before << " " << c.last;
        // Read back, the second record backspaced over and written again.
        ASSERT_EQ(io_open(unit, name), IO_OK);
        std::string r;
        EXPECT_EQ(io_read_record(unit, r), IO_OK);
        if (c.before > 0) {
            EXPECT_EQ(io_read_record(unit, r), IO_OK);
        }
        ASSERT_EQ(io_backspace(unit), IO_OK);
        ASSERT_EQ(io_write_record(unit, "z"), IO_OK);
        io_close(unit);
        EXPECT_EQ(read_file(file(name)), head + "z\n") << c.before << " " << c.last;
        ++unit;
    }
}

// A record written before a file's end makes it the last one: whatever asks after it (a size,
// a read on the same unit, a rewind, the close) finds nothing of the old tail, also when later
// records reach the old end again.
TEST_F(UnitTest, RecordsWrittenBeforeTheEndCutTheRest) {
    const auto reopen = [&](int32_t unit) {
        write_file(file("CUT.TXT"), "aaaa\nbbbb\n");
        return io_open(unit, "CUT.TXT");
    };
    std::string r;
    ASSERT_EQ(reopen(60), IO_OK);
    ASSERT_EQ(io_write_record(60, "x"), IO_OK);
    EXPECT_EQ(io_file_size("CUT.TXT"), 2);
    EXPECT_EQ(io_read_record(60, r), IO_END);
    io_close(60);
    EXPECT_EQ(read_file(file("CUT.TXT")), "x\n");

    ASSERT_EQ(reopen(61), IO_OK);
    ASSERT_EQ(io_write_record(61, "x"), IO_OK);
    ASSERT_EQ(io_write_record(61, "yyyyyyy"), IO_OK);
    io_close(61);
    EXPECT_EQ(read_file(file("CUT.TXT")), "x\nyyyyyyy\n");

    ASSERT_EQ(reopen(62), IO_OK);
    ASSERT_EQ(io_read_record(62, r), IO_OK);
    ASSERT_EQ(io_write_record(62, "b"), IO_OK);
    io_rewind(62);
    for (const char* want : {"aaaa", "b"}) {
        EXPECT_EQ(io_read_record(62, r), IO_OK);
        EXPECT_EQ(r, want);
    }
    EXPECT_EQ(io_read_record(62, r), IO_END);
    io_close(62);
    EXPECT_EQ(read_file(file("CUT.TXT")), "aaaa\nb\n");

    // Records the unit placed past the end as direct records are cut all the same, also when
    // the new last record runs past the end the file had at its open.
    ASSERT_EQ(reopen(63), IO_OK);
    ASSERT_EQ(io_open(63, "CUT.TXT", IoAccess::Direct, 4), IO_OK);
    ASSERT_EQ(io_write_direct(63, 4, "dddd"), IO_OK);
    ASSERT_EQ(io_open(63, "CUT.TXT"), IO_OK);
    io_rewind(63);
    ASSERT_EQ(io_write_record(63, "longer one"), IO_OK);
    EXPECT_EQ(io_file_size("CUT.TXT"), 11);
    io_close(63);
    EXPECT_EQ(read_file(file("CUT.TXT")), "longer one\n");
}

// A file closed with deletion that the directory refuses to delete stays as it would be kept:
// every record written is in it.
TEST_F(UnitTest, AFileThatCannotBeDeletedKeepsItsRecords) {
    namespace fs = std::filesystem;
    testing::open_to_all(dir.path());
    fs::create_directory(file("fixed"));
    write_file(file("fixed/SCR.TXT"), "old record that is longer\n");
    fs::permissions(file("fixed/SCR.TXT"), fs::perms::all);
    fs::permissions(file("fixed"), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const auto body = [&] {
        io_set_workdir(file("fixed"));
        ASSERT_EQ(io_open(60, "SCR.TXT"), IO_OK);
        ASSERT_EQ(io_write_record(60, "new"), IO_OK);
        EXPECT_EQ(io_close(60, true), IO_OK);
        EXPECT_EQ(read_file(file("fixed/SCR.TXT")), "new\n");
    };
    EXPECT_TRUE(testing::run_unprivileged(body));
}

// An open that replaces a file leaves what deleting it and opening it leaves, whatever is in
// the name's place: the same answer, the same kind of file and the same bytes after a write,
// a link's target (symbolic or hard) and a directory untouched, a file held by another unit
// untouched; also with a presence record that knows the file, or wrongly holds it absent.
TEST_F(UnitTest, ReplacingOpenLeavesWhatDeleteAndOpenLeave) {
    namespace fs = std::filesystem;
    enum class Kind { Missing, Regular, Link, Directory, Fifo, Held, Known, Unseen, HardLink };
    const Kind kinds[] = {Kind::Missing, Kind::Regular, Kind::Link,  Kind::Directory, Kind::Fifo,
                          Kind::Held,    Kind::Known,   Kind::Unseen, Kind::HardLink};
    struct Outcome {
        int status;
        fs::file_type type;
        std::string content, target;
    };
    const auto run = [&](Kind kind, bool fast) {
        const std::string sub = file(std::string(fast ? "fast" : "general") + std::to_string(static_cast<int>(kind)));
        fs::create_directory(sub);
        const std::string at = sub + "/R.TXT", target = sub + "-target.txt";
        write_file(target, "target\n");
        if (kind == Kind::Regular || kind == Kind::Held || kind == Kind::Known) write_file(at, "old\nrecords\n");
        if (kind == Kind::Link) fs::create_symlink(target, at);
        if (kind == Kind::HardLink) fs::create_hard_link(target, at);
        if (kind == Kind::Directory) fs::create_directory(at);
        if (kind == Kind::Fifo) ::mkfifo(at.c_str(), 0666);
        io_set_workdir(sub);
        if (kind == Kind::Known || kind == Kind::Unseen) io_presence_begin({});
        if (kind == Kind::Unseen) write_file(at, "placed\n");
        if (kind == Kind::Held) io_open(70, "R.TXT");
        Outcome o;
        if (fast) {
            o.status = io_open_replacing(60, "R.TXT");
        } else {
            io_remove("R.TXT");
            o.status = io_open(60, "R.TXT");
        }
        io_write_record(60, "new");
        io_close(60);
        io_close(70);
        io_presence_end();
        io_set_workdir(dir.path());
        o.type = fs::symlink_status(at).type();
        o.content = o.type == fs::file_type::regular ? read_file(at) : "";
        o.target = read_file(target);
        return o;
    };
    for (Kind kind : kinds) {
        const Outcome general = run(kind, false), fast = run(kind, true);
        const int k = static_cast<int>(kind);
        EXPECT_EQ(fast.status, general.status) << k;
        EXPECT_EQ(fast.type, general.type) << k;
        EXPECT_EQ(fast.content, general.content) << k;
        EXPECT_EQ(fast.target, "target\n") << k;
        EXPECT_EQ(general.target, "target\n") << k;
    }
}

// A regular file opened for rewriting keeps its old bytes until the unit next puts its
// stream out: whatever the unit does first, it sees and leaves what a file deleted and made
// again would show.
TEST_F(UnitTest, RewrittenFileNeverShowsItsOldTail) {
    enum class Then { WriteClose, Close, ReadFirst, WriteRewindRead, WriteSize, LongerThanOld };
    const Then cases[] = {Then::WriteClose, Then::Close,     Then::ReadFirst,
                          Then::WriteRewindRead, Then::WriteSize, Then::LongerThanOld};
    const auto run = [&](Then then, bool fast) {
        const std::string name = std::string(fast ? "F" : "G") + std::to_string(static_cast<int>(then)) + ".TXT";
        write_file(file(name), "an old first record\nand a second one\n");
        std::string seen;
        if (fast) {
            EXPECT_EQ(io_open_replacing(60, name), IO_OK);
        } else {
            io_remove(name);
            EXPECT_EQ(io_open(60, name), IO_OK);
        }
        std::string r;
        switch (then) {
            case Then::WriteClose:
                io_write_record(60, "new");
                break;
            case Then::Close:
                break;
            case Then::ReadFirst:
                seen = std::to_string(io_read_record(60, r)) + r;
                break;
            case Then::WriteRewindRead:
                io_write_record(60, "new");
                io_rewind(60);
                while (io_read_record(60, r) == IO_OK) seen += r + "|";
                break;
            case Then::WriteSize:
                io_write_record(60, "new");
                seen = std::to_string(io_file_size(name));
                break;
            case Then::LongerThanOld:
                for (int i = 0; i < 5; ++i) io_write_record(60, "a record longer than the old ones");
                break;
        }
        io_close(60);
        return seen + "#" + read_file(file(name));
    };
    for (Then then : cases) EXPECT_EQ(run(then, true), run(then, false)) << static_cast<int>(then);
}

TEST_F(UnitTest, DirectAccessRecords) {
    ASSERT_EQ(io_open(97, "D.TXT", IoAccess::Direct, 8), IO_OK);
    EXPECT_EQ(io_write_direct(97, 1, "AAAA"), IO_OK);
    EXPECT_EQ(io_write_direct(97, 3, "CCCCCCCCCC"), IO_OK);  // cut to the record length
    EXPECT_EQ(io_write_direct(97, 1, "A1"), IO_OK);
    EXPECT_EQ(io_file_size("D.TXT"), 27);
    std::string r;
    EXPECT_EQ(io_read_direct(97, 3, r), IO_OK);
    EXPECT_EQ(r, "CCCCCCCC");
    EXPECT_EQ(io_read_direct(97, 4, r), IO_END);
    // Records added at the end one after another, read back and overwritten among others.
    EXPECT_EQ(io_write_direct(97, 4, "DD"), IO_OK);
    EXPECT_EQ(io_write_direct(97, 5, "EE"), IO_OK);
    EXPECT_EQ(io_file_size("D.TXT"), 45);
    EXPECT_EQ(io_read_direct(97, 5, r), IO_OK);
    EXPECT_EQ(r, "EE      ");
    EXPECT_EQ(io_write_direct(97, 2, "B"), IO_OK);
    EXPECT_EQ(io_write_direct(97, 6, "FF"), IO_OK);
    io_close(97);
    EXPECT_EQ(read_file(file("D.TXT")), "A1      \nB       \nCCCCCCCC\nDD      \nEE      \nFF      \n");
}

// Records wait in the unit's stream until it goes out; a size asked of an open file counts
// them all the same.
TEST_F(UnitTest, OpenFilesAreMeasuredWithWhatTheirStreamHolds) {
    ASSERT_EQ(io_open(60, "S.TXT"), IO_OK);
    for (int k = 0; k < 3; ++k) ASSERT_EQ(io_write_record(60, "abcd"), IO_OK);
    EXPECT_EQ(io_file_size("S.TXT"), 15);
    ASSERT_EQ(io_write_record(60, "e"), IO_OK);
    EXPECT_EQ(io_file_size("S.TXT"), 17);
    io_close(60);
    EXPECT_EQ(read_file(file("S.TXT")), "abcd\nabcd\nabcd\ne\n");
}

TEST_F(UnitTest, CloseWithDeleteAndInquiries) {
    ASSERT_EQ(io_open(64, "E.TXT"), IO_OK);
    EXPECT_TRUE(io_connected(64));
    EXPECT_EQ(io_unit_name(64), "E.TXT");
    EXPECT_EQ(io_unit_of("E.TXT"), 64);
    EXPECT_TRUE(io_exists("E.TXT"));
    // One file on two units is refused.
    EXPECT_EQ(io_open(65, "E.TXT"), IO_ERR_OPEN);
    EXPECT_FALSE(io_remove("E.TXT"));  // connected files are not deleted by name
    io_close(64, true);
    EXPECT_FALSE(io_connected(64));
    EXPECT_EQ(io_unit_of("E.TXT"), 0);
    EXPECT_FALSE(io_exists("E.TXT"));
    EXPECT_EQ(io_close(64), IO_OK);  // closing an unconnected unit has no effect
}

// Records on unit 0 (a program's console) never reach the host's standard error: they go to
// the unit the engine routes them to (its run log), and are dropped while that is closed.
TEST_F(UnitTest, ConsoleRecordsGoToTheRoutedUnit) {
    ::testing::internal::CaptureStderr();
    io_route_console(17);
    EXPECT_EQ(io_write_record(0, "dropped: no run log yet"), IO_OK);
    ASSERT_EQ(io_open(17, "LOG.TXT"), IO_OK);
    EXPECT_EQ(io_write_record(0, "* IN MSFILI SAVING DATA TO X.XML"), IO_OK);
    EXPECT_EQ(io_write_record(17, "a log record"), IO_OK);
    io_close(17);
    io_route_console(0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(read_file(file("LOG.TXT")), "* IN MSFILI SAVING DATA TO X.XML\na log record\n");
}

// Units up to the highest number connect and close in any order; a search by file finds the
// unit that holds it, and closing all leaves every unit free for the next call.
TEST_F(UnitTest, ManyUnitsInAnyOrder) {
    for (int32_t u : {IO_MAXUNIT, 1, 500, 2})
        ASSERT_EQ(io_open(u, "U" + std::to_string(u) + ".TXT"), IO_OK) << u;
    io_close(1);
    EXPECT_EQ(io_unit_of("U500.TXT"), 500);
    EXPECT_EQ(io_unit_of("U1.TXT"), 0);
    EXPECT_EQ(io_open(3, "U2.TXT"), IO_ERR_OPEN);
    io_close_all();
    for (int32_t u : {IO_MAXUNIT, 500, 2}) EXPECT_FALSE(io_connected(u)) << u;
    ASSERT_EQ(io_open(500, "U2.TXT"), IO_OK);
    EXPECT_EQ(io_unit_of("U2.TXT"), 500);
}

// A unit opened after others closed takes the stream buffer that the earlier files used most
// of: a large file written after a large and a small one were closed (the small one last)
// faults in no page of its buffer. Units held open first take every buffer left by earlier
// tests, so that the two files start with buffers never used.
TEST_F(UnitTest, ALargeFileTakesTheBufferALargeFileUsed) {
    for (int32_t u = 1; u <= 300; ++u) ASSERT_EQ(io_open(u, "H" + std::to_string(u) + ".TXT"), IO_OK) << u;
    const std::string line(999, 'x');
    ASSERT_EQ(io_open(301, "LARGE.TXT"), IO_OK);
    ASSERT_EQ(io_open(302, "SMALL.TXT"), IO_OK);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(io_write_record(301, line), IO_OK);
    ASSERT_EQ(io_write_record(302, "small"), IO_OK);
    io_close(301);
    io_close(302);
    ASSERT_EQ(io_open(303, "NEXT.TXT"), IO_OK);
    struct rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(io_write_record(303, line), IO_OK);
    ::getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_minflt - before.ru_minflt, 4);
    io_close_all();
    EXPECT_EQ(read_file(file("NEXT.TXT")).size(), 100u * 1000u);
}

// Within a batch a deletion or an existence test asks the system only about names the
// directory held when the batch began, or that the unit layer created since: the outcome is
// that of plain deletions and tests for files present, absent, connected, made during the
// batch, and deleted twice. A name the directory held that is no regular file is no file.
TEST_F(UnitTest, RemovalBatchDeletesWhatIsThere) {
    std::filesystem::create_directory(file("SUB.KVP"));
    write_file(file("A.KVP"), "a");
    write_file(file("B.KVP"), "b");
    ASSERT_EQ(io_open(70, "OPEN.TXT"), IO_OK);
    {
        IoDirectoryBatch batch;
        IoDirectoryBatch inner;  // changes nothing
        EXPECT_TRUE(io_exists("A.KVP"));
        EXPECT_EQ(io_file_size("B.KVP"), 1);
        EXPECT_FALSE(io_exists("MISSING.KVP"));
        EXPECT_FALSE(io_exists("SUB.KVP"));
        EXPECT_TRUE(io_remove("A.KVP"));
        EXPECT_FALSE(io_exists("A.KVP"));
        EXPECT_FALSE(io_remove("A.KVP"));
        EXPECT_FALSE(io_remove("MISSING.KVP"));
        EXPECT_FALSE(io_remove("OPEN.TXT"));
        ASSERT_EQ(io_open(71, "NEW.TXT"), IO_OK);
        io_close(71);
        EXPECT_TRUE(io_exists("NEW.TXT"));
        EXPECT_TRUE(io_remove("NEW.TXT"));
    }
    EXPECT_FALSE(std::filesystem::exists(file("A.KVP")));
    EXPECT_FALSE(std::filesystem::exists(file("NEW.TXT")));
    EXPECT_TRUE(std::filesystem::exists(file("OPEN.TXT")));
    // After the batch every deletion asks the system again.
    write_file(file("A.KVP"), "again");
    EXPECT_TRUE(io_remove("A.KVP"));
    EXPECT_TRUE(io_remove("B.KVP"));
}

// A directory too crowded to read cheaply is not read: every deletion in the batch asks the
// system, so even a file made by other means meanwhile goes.
TEST_F(UnitTest, RemovalBatchInACrowdedDirectoryAsksTheSystem) {
    for (std::size_t i = 0; i < IO_BATCH_DIRECTORY_CAP; ++i) write_file(file("F" + std::to_string(i) + ".TXT"), "");
    IoDirectoryBatch batch;
    write_file(file("LATE.KVP"), "x");
    EXPECT_TRUE(io_remove("LATE.KVP"));
    EXPECT_TRUE(io_remove("F7.TXT"));
    EXPECT_FALSE(io_remove("F7.TXT"));
}

// While a call's presence record is open, existence is answered from the directory as the
// record began plus every change the unit layer made since: a file the call made (by an open,
// a copy, or by other means it announces) is seen, one it deleted (by name or by a close with
// deletion) is not, and a deletion of a name known to hold nothing leaves the directory alone.
// A file placed by someone else during the call is not seen, except the names asked afresh
// (the stop file); a name that is no regular file is no file but is still deleted by asking;
// a test made in another directory asks the file system there; an open finds what is there
// whatever the record holds, but never creates a file the record holds and someone removed.
// After the record everything is asked again.
TEST_F(UnitTest, PresenceRecordFollowsTheCallsOwnChanges) {
    namespace fs = std::filesystem;
    fs::create_directory(file("HOST"));
    write_file(file("HOST/ASKED.KVP"), "h");
    write_file(file("PLACED.KVP"), "p");
    write_file(file("GONE.KVP"), "g");
    fs::create_directory(file("DIR.KVP"));
    io_presence_begin({"STOP.KVP"});
    EXPECT_TRUE(io_exists("PLACED.KVP"));
    EXPECT_FALSE(io_exists("MADE.KVP"));
    EXPECT_FALSE(io_exists("DIR.KVP"));
    ASSERT_EQ(io_open(60, "MADE.KVP"), IO_OK);
    io_write_record(60, "m");
    io_close(60);
    EXPECT_TRUE(io_exists("MADE.KVP"));
    EXPECT_TRUE(io_copy_exact("MADE.KVP", "COPY.KVP"));
    EXPECT_TRUE(io_exists("COPY.KVP"));
    EXPECT_TRUE(io_remove("GONE.KVP"));
    EXPECT_FALSE(io_exists("GONE.KVP"));
    ASSERT_EQ(io_open(61, "SCRATCH.TXT"), IO_OK);
    EXPECT_TRUE(io_exists("SCRATCH.TXT"));
    io_close(61, true);
    EXPECT_FALSE(io_exists("SCRATCH.TXT"));
    // Made by other means and announced.
    write_file(file("APPENDED.KVP"), "a");
    io_note_made("APPENDED.KVP");
    EXPECT_TRUE(io_exists("APPENDED.KVP"));
    // Placed or removed behind the call's back: the record keeps what it knew.
    write_file(file("LATE.KVP"), "l");
    fs::remove(file("PLACED.KVP"));
    EXPECT_FALSE(io_exists("LATE.KVP"));
    EXPECT_FALSE(io_remove("LATE.KVP"));
    EXPECT_TRUE(fs::exists(file("LATE.KVP")));
    EXPECT_TRUE(io_exists("PLACED.KVP"));
    // A file the call saw and that was removed behind its back is not created by an open (a
    // reader would leave an empty file to every later call): the open fails. A file to be
    // written anew is made as always.
    EXPECT_EQ(io_open(64, "PLACED.KVP"), IO_ERR_OPEN);
    EXPECT_FALSE(fs::exists(file("PLACED.KVP")));
    EXPECT_FALSE(io_connected(64));
    ASSERT_EQ(io_open_replacing(64, "PLACED.KVP"), IO_OK);
    io_close(64);
    EXPECT_TRUE(fs::exists(file("PLACED.KVP")));
    fs::remove(file("PLACED.KVP"));
    // An open of a name the record holds absent still finds what is there: the file's
    // records, or a directory in its place.
    std::string r;
    ASSERT_EQ(io_open(62, "LATE.KVP"), IO_OK);
    EXPECT_EQ(io_read_record(62, r), IO_OK);
    EXPECT_EQ(r, "l");
    io_close(62);
    fs::create_directory(file("LATEDIR.KVP"));
    EXPECT_FALSE(io_exists("LATEDIR.KVP"));
    EXPECT_EQ(io_open(63, "LATEDIR.KVP"), IO_ERR_CREATE);
    // The stop file is asked at every test.
    EXPECT_FALSE(io_exists("STOP.KVP"));
    write_file(file("STOP.KVP"), "s");
    EXPECT_TRUE(io_exists("STOP.KVP"));
    fs::remove(file("STOP.KVP"));
    EXPECT_FALSE(io_exists("STOP.KVP"));
    // A directory in the name's place stays; another directory is asked.
    EXPECT_FALSE(io_remove("DIR.KVP"));
    EXPECT_TRUE(fs::is_directory(file("DIR.KVP")));
    io_set_workdir(file("HOST"));
    EXPECT_TRUE(io_exists("ASKED.KVP"));
    io_set_workdir(dir.path());
    io_presence_end();
    EXPECT_TRUE(io_exists("LATE.KVP"));
    EXPECT_FALSE(io_exists("PLACED.KVP"));
}

// A batch opened under a presence record that holds the whole listing takes the record's
// answers: deletions, tests and sizes follow the call's own changes, and a file placed behind
// the call's back stays unseen as it does for the record. Without a record the batch reads
// the directory as it is then.
TEST_F(UnitTest, BatchUnderAPresenceRecordTakesItsAnswers) {
    namespace fs = std::filesystem;
    write_file(file("OLD.KVP"), "o");
    io_presence_begin({});
    write_file(file("LATE.KVP"), "l");
    ASSERT_EQ(io_open(60, "MADE.KVP"), IO_OK);
    io_write_record(60, "m");
    io_close(60);
    {
        IoDirectoryBatch batch;
        EXPECT_EQ(io_file_size("LATE.KVP"), -1);
        EXPECT_FALSE(io_remove("LATE.KVP"));
        EXPECT_EQ(io_file_size("MADE.KVP"), 2);
        EXPECT_TRUE(io_remove("MADE.KVP"));
        EXPECT_TRUE(io_remove("OLD.KVP"));
        EXPECT_FALSE(io_exists("OLD.KVP"));
        EXPECT_EQ(io_file_size("OLD.KVP"), -1);
    }
    EXPECT_TRUE(fs::exists(file("LATE.KVP")));
    EXPECT_FALSE(fs::exists(file("MADE.KVP")));
    EXPECT_FALSE(fs::exists(file("OLD.KVP")));
    io_presence_end();
    {
        IoDirectoryBatch batch;
        EXPECT_EQ(io_file_size("LATE.KVP"), 1);
        EXPECT_TRUE(io_remove("LATE.KVP"));
    }
}

// A change made while the layer points at another directory may touch the record's
// directory under another spelling: the record then asks again about every name.
TEST_F(UnitTest, PresenceRecordForgetsAfterAChangeElsewhere) {
    write_file(file("A.KVP"), "a");
    io_presence_begin({});
    EXPECT_TRUE(io_exists("A.KVP"));
    io_set_workdir(dir.path() + "/.");
    EXPECT_TRUE(io_remove("A.KVP"));
    io_set_workdir(dir.path());
    EXPECT_FALSE(io_exists("A.KVP"));
    write_file(file("B.KVP"), "b");
    EXPECT_TRUE(io_exists("B.KVP"));  // no listing kept: the system is asked
    io_presence_end();
}

TEST_F(UnitTest, ReopeningAUnitOnAnotherFileClosesTheFirst) {
    ASSERT_EQ(io_open(66, "F1.TXT"), IO_OK);
    io_write_record(66, "a");
    ASSERT_EQ(io_open(66, "F2.TXT"), IO_OK);
    EXPECT_EQ(io_unit_of("F1.TXT"), 0);
    EXPECT_EQ(read_file(file("F1.TXT")), "a\n");
}

TEST_F(UnitTest, AFailedOpenLeavesTheUnitUnconnected) {
    ASSERT_EQ(io_open(68, "OLD.TXT"), IO_OK);
    io_write_record(68, "old");
    EXPECT_EQ(io_open(68, "../NEW.TXT"), IO_ERR_NAME);
    EXPECT_FALSE(io_connected(68));
    EXPECT_NE(io_write_record(68, "lost?"), IO_OK);
    EXPECT_EQ(read_file(file("OLD.TXT")), "old\n");
}

// A symbolic link is neither followed, removed nor replaced: not by an open, a deletion or an
// open that writes the file anew, also when the call's presence record knows the directory.
TEST_F(UnitTest, SymbolicLinksAreNotFollowed) {
    const std::string target = dir.path() + "-target.txt";
    std::filesystem::create_symlink(target, file("LINK.TXT"));
    EXPECT_EQ(io_open(69, "LINK.TXT"), IO_ERR_CREATE);
    EXPECT_FALSE(io_exists("LINK.TXT"));
    for (const bool listed : {false, true}) {
        SCOPED_TRACE(listed ? "with a presence record" : "without a presence record");
        if (listed) io_presence_begin({});
        EXPECT_FALSE(io_remove("LINK.TXT"));
        EXPECT_EQ(io_open_replacing(68, "LINK.TXT"), IO_ERR_CREATE);
        EXPECT_FALSE(io_remove("LINK.TXT"));
        if (listed) io_presence_end();
        EXPECT_TRUE(std::filesystem::is_symlink(file("LINK.TXT")));
    }
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(UnitTest, NamesOutsideTheWorkingDirectoryAreRefused) {
    const std::string outside = std::filesystem::path(dir.path()).parent_path() / "qbx-outside.txt";
    std::filesystem::remove(outside);
    for (const char* bad : {"../qbx-outside.txt", "/tmp/qbx-x.txt", "sub/x", "a\\b", ".", "..",
                            "A\tB", ""}) {
        EXPECT_FALSE(plain_file_name(bad)) << bad;
        EXPECT_EQ(io_open(67, bad), IO_ERR_NAME) << bad;
        EXPECT_FALSE(io_exists(bad)) << bad;
        EXPECT_FALSE(io_remove(bad)) << bad;
    }
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_TRUE(plain_file_name("FORE-MON.KVP"));
    EXPECT_TRUE(plain_file_name("..X"));
}

// Every write is checked. An open that fails (a link or a directory in the file's place) names
// the file among those not written, each name once, also when the unit is then written; a
// unit never opened names nothing, nor does an open refused because another unit holds the file.
// With a full disk the records are refused only when the stream goes out (at a rewind, a
// direct write or the close), and the close reports it; a file closed with delete loses
// nothing. A clear forgets the names.
TEST_F(UnitTest, FilesNotWrittenAreNamed) {
    namespace fs = std::filesystem;
    io_clear_unwritten();
    ASSERT_EQ(io_open(60, "GOOD.TXT"), IO_OK);
    EXPECT_EQ(io_write_record(60, "fine"), IO_OK);
    EXPECT_EQ(io_close(60), IO_OK);
    const std::string target = dir.path() + "-target.txt";
    fs::create_symlink(target, file("LINK.TXT"));
    fs::create_directory(file("ADIR.TXT"));
    // A directory is never removed in a file's place, so it cannot become one.
    EXPECT_FALSE(io_remove("ADIR.TXT"));
    EXPECT_EQ(io_open(61, "LINK.TXT"), IO_ERR_CREATE);
    EXPECT_EQ(io_open(62, "ADIR.TXT"), IO_ERR_CREATE);
    EXPECT_TRUE(fs::is_directory(file("ADIR.TXT")));
    ASSERT_EQ(io_open(63, "HELD.TXT"), IO_OK);
    EXPECT_EQ(io_open(64, "HELD.TXT"), IO_ERR_OPEN);
    io_close(63);
    EXPECT_EQ(io_unwritten(), (std::vector<std::string>{"LINK.TXT", "ADIR.TXT"}));
    EXPECT_EQ(uwrite(61, "(200A)", {"lost"}), IO_ERR_UNIT);
    EXPECT_EQ(uwrite_list(61, {1}), IO_ERR_UNIT);
    EXPECT_EQ(io_write_record(62, "lost"), IO_ERR_UNIT);
    EXPECT_EQ(uwrite(65, "(I4)", {1}), IO_ERR_UNIT);
    io_close(61);
    EXPECT_EQ(uwrite(61, "(200A)", {"after the close"}), IO_ERR_UNIT);
    EXPECT_EQ(io_unwritten(), (std::vector<std::string>{"LINK.TXT", "ADIR.TXT"}));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(file("LINK.TXT")));
    io_close(62);
    io_clear_unwritten();
    EXPECT_TRUE(io_unwritten().empty());

    const std::string ten(10, 'x');
    EXPECT_TRUE(testing::with_file_size_limit(100, [&] {
        ASSERT_EQ(io_open(64, "CLOSE.TXT"), IO_OK);
        ASSERT_EQ(io_open(65, "SCRATCH.TXT"), IO_OK);
        ASSERT_EQ(io_open(66, "REWIND.TXT"), IO_OK);
        for (int i = 0; i < 20; ++i)
            for (int32_t u : {64, 65, 66}) EXPECT_EQ(io_write_record(u, ten), IO_OK);  // buffered
        EXPECT_EQ(io_close(65, true), IO_OK);
        io_rewind(66);
        EXPECT_TRUE(io_unwritten() == std::vector<std::string>{"REWIND.TXT"});
        EXPECT_EQ(io_close(64), IO_ERR_SYSTEM);
        ASSERT_EQ(io_open(67, "DIRECT.TXT", IoAccess::Direct, 40), IO_OK);
        EXPECT_EQ(io_write_direct(67, 1, ten), IO_OK);
        EXPECT_EQ(io_write_direct(67, 3, ten), IO_ERR_SYSTEM);
        EXPECT_EQ(io_unwritten(), (std::vector<std::string>{"REWIND.TXT", "CLOSE.TXT", "DIRECT.TXT"}));
    }));
}

// Every way the layer writes a file that another name shares (a hard link): the file under
// this name gets the new bytes, the other name keeps the old ones and stays one file with
// nothing written through it.
TEST_F(UnitTest, HardLinksAreNeverWrittenThrough) {
    namespace fs = std::filesystem;
    const std::string other = dir.path() + "-other.txt";
    const struct {
        const char* what;
        std::function<bool()> write;
        const char* expected;  // what the file holds afterwards
    } writers[] = {
        {"an open and a record", [] { return io_open(60, "F.TXT") == IO_OK && io_write_record(60, "new") == IO_OK && io_close(60) == IO_OK; },
         "new\n"},
        {"an open, a read and a record after it",
         [] {
             std::string r;
             return io_open(60, "F.TXT") == IO_OK && io_read_record(60, r) == IO_OK && io_write_record(60, "new") == IO_OK &&
                    io_close(60) == IO_OK;
         },
         "old\nnew\n"},
        {"a direct record", [] { return io_open(60, "F.TXT", IoAccess::Direct, 3) == IO_OK && io_write_direct(60, 2, "new") == IO_OK && io_close(60) == IO_OK; },
         "old\nnew\n"},
        {"an open to write anew", [] { return io_open_replacing(60, "F.TXT") == IO_OK && io_write_record(60, "new") == IO_OK && io_close(60) == IO_OK; },
         "new\n"},
        {"a whole write", [] { return io_open_whole(60, "F.TXT") == IO_OK && io_write_record(60, "new") == IO_OK && io_close(60) == IO_OK; },
         "new\n"},
        {"an append", [] { return io_append("F.TXT", "new\n"); }, "old\nnew\n"},
        {"a copy", [&] { write_file(file("SRC.TXT"), "new\n"); return io_copy_exact("SRC.TXT", "F.TXT"); }, "new\n"},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.what);
        write_file(other, "old\n");
        fs::remove(file("F.TXT"));
        fs::create_hard_link(other, file("F.TXT"));
        EXPECT_TRUE(w.write());
        EXPECT_EQ(read_file(file("F.TXT")), w.expected);
        EXPECT_EQ(read_file(other), "old\n");
        EXPECT_EQ(fs::hard_link_count(other), 1u);
        EXPECT_TRUE(io_unwritten().empty());
        EXPECT_FALSE(fs::exists(file("~F.TXT")));
    }
    fs::remove(other);
}

// A write that fails leaves no file that reads differently afterwards: a file written whole
// keeps its old bytes (or stays missing), an append is cut back to the last whole record (a
// file it created goes again), and the file is named among those not written. A link, a
// directory or a file marked read-only at the name is never replaced, emptied nor deleted,
// also for the superuser.
TEST_F(UnitTest, FailedWritesLeaveFilesAsTheyWere) {
    namespace fs = std::filesystem;
    const std::string long_record(300, 'x');
    const struct {
        const char* what;
        const char* before;  // the file's bytes before, or null for none
        std::function<bool()> write;
    } cases[] = {
        {"a whole write over a file", "1000\n1\n",
         [&] { return io_open_whole(60, "F.TXT") == IO_OK && io_write_record(60, long_record) == IO_OK && io_close(60) == IO_OK; }},
        {"a whole write of a missing file", nullptr,
         [&] { return io_open_whole(60, "F.TXT") == IO_OK && io_write_record(60, long_record) == IO_OK && io_close(60) == IO_OK; }},
        {"a whole write in one step", "1000\n1\n", [&] { return io_write_whole("F.TXT", long_record); }},
        {"an append", "a,b\n1,2\n", [&] { return io_append("F.TXT", long_record + "\n"); }},
        {"an append to a missing file", nullptr, [&] { return io_append("F.TXT", long_record + "\n"); }},
        {"a copy", "1000\n1\n", [&] { return io_copy_exact("SRC.TXT", "F.TXT"); }},
    };
    write_file(file("SRC.TXT"), long_record);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        io_clear_unwritten();
        // An append's caller names the file (the layer only reports the failure).
        const bool append = std::string(c.what).find("append") != std::string::npos;
        fs::remove(file("F.TXT"));
        if (c.before) write_file(file("F.TXT"), c.before);
        EXPECT_TRUE(testing::with_file_size_limit(200, [&] {
            EXPECT_FALSE(c.write());
            EXPECT_EQ(io_unwritten(), append ? std::vector<std::string>{} : std::vector<std::string>{"F.TXT"});
        }));
        if (c.before) {
            EXPECT_EQ(read_file(file("F.TXT")), c.before);
        } else {
            EXPECT_FALSE(fs::exists(file("F.TXT")));
        }
        EXPECT_FALSE(fs::exists(file("~F.TXT")));
    }
    // An append after a file whose last record has no line end starts a record of its own.
    write_file(file("G.TXT"), "a,b\n1,");
    EXPECT_TRUE(io_append("G.TXT", "3,4\n"));
    EXPECT_EQ(read_file(file("G.TXT")), "a,b\n1,\n3,4\n");

    // What is never replaced: the write fails and names the file; the thing stays as it was.
    const std::string target = dir.path() + "-target.txt";
    const struct {
        const char* what;
        std::function<void()> plant;
        std::function<bool()> write;
    } kept[] = {
        {"a link, written whole", [&] { fs::create_symlink(target, file("K.TXT")); }, [] { return io_write_whole("K.TXT", "x\n"); }},
        {"a link, opened whole", [&] { fs::create_symlink(target, file("K.TXT")); }, [] { return io_open_whole(61, "K.TXT") == IO_OK; }},
        {"a link, copied over", [&] { fs::create_symlink(target, file("K.TXT")); }, [&] {
             write_file(file("SRC.TXT"), "x\n");
             return io_copy_exact("SRC.TXT", "K.TXT");
         }},
        {"a directory, written whole", [&] { fs::create_directory(file("K.TXT")); }, [] { return io_write_whole("K.TXT", "x\n"); }},
        {"a directory, appended", [&] { fs::create_directory(file("K.TXT")); }, [] { return io_append("K.TXT", "x\n"); }},
        {"a read-only file, written whole", [&] { write_file(file("K.TXT"), "kept\n"); fs::permissions(file("K.TXT"), fs::perms::owner_read); },
         [] { return io_write_whole("K.TXT", "x\n"); }},
        {"a read-only file, appended", [&] { write_file(file("K.TXT"), "kept\n"); fs::permissions(file("K.TXT"), fs::perms::owner_read); },
         [] { return io_append("K.TXT", "x\n"); }},
        {"a read-only file, deleted and written anew",
         [&] { write_file(file("K.TXT"), "kept\n"); fs::permissions(file("K.TXT"), fs::perms::owner_read); },
         [] {
             const bool removed = io_remove("K.TXT");
             const bool opened = io_open_replacing(61, "K.TXT") == IO_OK;
             const bool written = opened && io_write_record(61, "x") == IO_OK;
             io_close(61);
             return removed || written;
         }},
    };
    for (const auto& k : kept) {
        SCOPED_TRACE(k.what);
        io_clear_unwritten();
        k.plant();
        const fs::file_status before = fs::symlink_status(file("K.TXT"));
        EXPECT_FALSE(k.write());
        io_close(61);
        if (std::string(k.what).find("appended") == std::string::npos) {
            EXPECT_EQ(io_unwritten(), (std::vector<std::string>{"K.TXT"}));
        }
        EXPECT_EQ(fs::symlink_status(file("K.TXT")).type(), before.type());
        if (fs::is_regular_file(before)) { EXPECT_EQ(read_file(file("K.TXT")), "kept\n"); }
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(fs::exists(file("~K.TXT")));
        if (fs::is_regular_file(before)) fs::permissions(file("K.TXT"), fs::perms::owner_all);
        fs::remove_all(file("K.TXT"));
    }
}

// The working directory's lock: taken once (again while held changes nothing), refused while
// another open of the lock file holds it, free again after the release. Its descriptor is
// closed on exec; the lock file stays, and a deletion of it is refused while it is held. A
// link in its place is not followed and is no lock.
TEST_F(UnitTest, WorkingDirectoryLock) {
    namespace fs = std::filesystem;
    const auto other_holder_can_lock = [&] {
        const int fd = ::open(file(IO_LOCK_FILE).c_str(), O_RDONLY | O_CLOEXEC);
        const bool locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
        return locked;
    };
    ASSERT_EQ(io_lock_workdir(), IO_OK);
    EXPECT_EQ(io_lock_workdir(), IO_OK);
    EXPECT_TRUE(fs::is_regular_file(file(IO_LOCK_FILE)));
    EXPECT_FALSE(other_holder_can_lock());
    EXPECT_FALSE(io_remove(IO_LOCK_FILE));
    int cloexec = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(e.path(), ec) != fs::path(file(IO_LOCK_FILE))) continue;
        const int flags = ::fcntl(std::stoi(e.path().filename().string()), F_GETFD);
        cloexec += (flags & FD_CLOEXEC) != 0 ? 1 : 0;
    }
    EXPECT_EQ(cloexec, 1);
    io_unlock_workdir();
    EXPECT_TRUE(other_holder_can_lock());
    EXPECT_TRUE(fs::exists(file(IO_LOCK_FILE)));

    const int fd = ::open(file(IO_LOCK_FILE).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(io_lock_workdir(), IO_ERR_BUSY);
    ::close(fd);
    EXPECT_EQ(io_lock_workdir(), IO_OK);
    io_unlock_workdir();
    EXPECT_TRUE(io_remove(IO_LOCK_FILE));

    const std::string target = dir.path() + "-lock-target";
    fs::create_symlink(target, file(IO_LOCK_FILE));
    EXPECT_EQ(io_lock_workdir(), IO_ERR_OPEN);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(UnitTest, FormattedTransfersOnUnits) {
    ASSERT_EQ(io_open(70, "G.TXT"), IO_OK);
    EXPECT_EQ(uwrite(70, "(I4,1A1,I3)", {2017, "/", 5}), IO_OK);
    EXPECT_EQ(uwrite_list(70, {3, 0.5}), IO_OK);
    io_rewind(70);
    int32_t y = 0, p = 0, n = 0;
    FChar<1> sep;
    double v = 0;
    EXPECT_EQ(uread(70, "(I4,1A1,I3)", {y, sep, p}), IO_OK);
    EXPECT_EQ(uread_list(70, {n, v}), IO_OK);
    EXPECT_EQ(y, 2017);
    EXPECT_EQ(sep.str(), "/");
    EXPECT_EQ(p, 5);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(v, 0.5);
    EXPECT_EQ(uread(70, "(I4)", {n}), IO_END);
    EXPECT_EQ(uwrite(71, "(I4)", {n}), IO_ERR_UNIT);
}

}  // namespace
}  // namespace qbx
