// The file utilities: unit allocation, the audited open and its records, close, existence,
// delete and copy, and the refusal of names outside the working directory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include "foundation/build_flavour.h"
#include "foundation/files.h"
#include "foundation/trace.h"
#include "records/datset.h"
#include "runtime/farray.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::read_file;
using testing::with_file_size_limit;
using testing::write_file;

class FilesTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
    }
    std::string log() {
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }
    static void push(const char* name) {
        TRACESTK.CNAME = name;
        TRACEIN();
    }
};

TEST_F(FilesTest, AllocatorMarksAndReuse) {
    int32_t a = 0, b = 0;
    FIOGTU(a);
    FIOGTU(b);
    EXPECT_EQ(a, 60);
    EXPECT_EQ(b, 61);
    FILECLOSE(a, 0);
    FIOGTU(a);
    EXPECT_EQ(a, 60);  // freed units of 60..89 come back
    // A pool unit that is connected is skipped (and stays marked).
    ASSERT_EQ(io_open(62, "X.TXT"), IO_OK);
    int32_t c = 0;
    FIOGTU(c);
    EXPECT_EQ(c, 63);
    // Units 90..99 stay marked after they are closed.
    int32_t u = 0;
    do FIOGTU(u); while (u != 95 && u != 0);
    ASSERT_EQ(u, 95);
    FILECLOSE(95, 0);
    FIOGTU(u);
    EXPECT_EQ(u, 96);
    FIOGTU(u), FIOGTU(u), FIOGTU(u);
    EXPECT_EQ(u, 99);
    FIOGTU(u);
    EXPECT_EQ(u, -1);  // the pool is exhausted: no unit, and not standard error either
    SESAME(u, "NOUNIT.TXT");
    EXPECT_EQ(IER, 2300);
    IER = 0;
    EXPECT_EQ(IER, 0);
}

TEST_F(FilesTest, SesameRecordsEveryOpen) {
    IER = 55;
    TRACESTK.ITDEP = 0;
    push("QUORBEX");
    SESAME(60, "FIRST.TXT   ");
    EXPECT_EQ(IER, 0);  // a successful open clears the error word
    for (const char* n : {"BJMAIN", "BJM2", "BJFOR", "PRTF", "TABL", "WRITERX"}) push(n);
    ASSERT_EQ(TRACESTK.ITDEP, 7);
    SESAME(61, "A-LONGER-FILE-NAME.TXT");
    EXPECT_TRUE(std::filesystem::exists(file("A-LONGER-FILE-NAME.TXT")));
    io_close_all();
    const std::string rec1 = std::string("  60") + " " + "   1" + "  " + "FIRST.TXT    " + std::string(60, ' ');
    std::string rec2 = std::string("  61") + " " + "   7" + "  " + "A-LONGER-FIL ";
    for (const char* n : {"WRITERX", "TABL", "PRTF", "BJFOR", "BJM2"}) rec2 += (std::string(n) + "            ").substr(0, 12);
    ASSERT_EQ(rec1.size(), 84u);
    ASSERT_EQ(rec2.size(), 84u);
    EXPECT_EQ(read_file(file("SESAME.TXT")), rec1 + "\n" + rec2 + "\n");
    EXPECT_EQ(UNITS.NSESAM, 2);
    // The count restarts when the audit file has gone.
    std::filesystem::remove(file("SESAME.TXT"));
    SESAME(62, "THIRD.TXT");
    io_close_all();
    EXPECT_EQ(UNITS.NSESAM, 1);
    EXPECT_EQ(read_file(file("SESAME.TXT")).substr(0, 4), "  62");
    // A later call starts its count afresh but goes on after the records already there.
    UNITS.NSESAM = 0;
    SESAME(63, "FOURTH.TXT");
    io_close_all();
    EXPECT_EQ(UNITS.NSESAM, 2);
    const std::string audit = read_file(file("SESAME.TXT"));
    ASSERT_EQ(audit.size(), 170u);
    EXPECT_EQ(audit.substr(85, 4), "  63");
}

// A file that cannot be created (a directory, empty or not, in its place) is one the call
// cannot write: 2415, and the file is named among those not written. An existing file that
// cannot be opened at all is one the call cannot read: 2300. Both are logged.
TEST_F(FilesTest, SesameFailureSetsTheErrorAndLogs) {
    namespace fs = std::filesystem;
    testing::open_to_all(dir.path());
    fs::create_directory(file("ADIR"));
    fs::create_directory(file("FULLDIR"));
    write_file(file("FULLDIR/KEEP"), "");
    write_file(file("SHUT.TXT"), "secret\n");
    fs::permissions(file("SHUT.TXT"), fs::perms::owner_write);
    const struct {
        const char* name;
        int32_t ier;
        bool unwritten;
    } cases[] = {{"ADIR", 2415, true}, {"FULLDIR", 2415, true}, {"SHUT.TXT", 2300, false}};
    const auto body = [&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            io_clear_unwritten();
            IER = 0;
            SESAME(60, c.name);
            EXPECT_EQ(IER, c.ier);
            EXPECT_FALSE(io_connected(60));
            EXPECT_EQ(io_unwritten().size(), c.unwritten ? 1u : 0u);
        }
        EXPECT_FALSE(fs::exists(file("SESAME.TXT")));
        io_close_all();
        EXPECT_EQ(log(), " PROBLEMS TRYING TO OPEN UP A FILE IN SESAME\nADIR\n"
                         " PROBLEMS TRYING TO OPEN UP A FILE IN SESAME\nFULLDIR\n"
                         " PROBLEMS TRYING TO OPEN UP A FILE IN SESAME\nSHUT.TXT\n");
    };
    EXPECT_TRUE(testing::run_unprivileged(body));
    EXPECT_TRUE(fs::is_directory(file("ADIR")));
}

TEST_F(FilesTest, RefusedNamesNeverLeaveTheWorkingDirectory) {
    const std::filesystem::path parent = std::filesystem::path(dir.path()).parent_path();
    const std::string outside = (parent / "QBX-ESCAPE.TXT").string();
    write_file(outside, "keep\n");
    for (std::string bad : {std::string("../QBX-ESCAPE.TXT"), outside}) {
        IER = 0;
        SESAME(60, bad);
        EXPECT_EQ(IER, 2300) << bad;
        // The work-file helpers read 12 characters of a name; the whole-name ones read all.
        const std::string cut = bad.substr(0, 12);
        int32_t iex = 7;
        FILEXIST(cut, iex);
        EXPECT_EQ(iex, 0) << cut;
        FILEDEL(cut);
        EXPECT_FALSE(whole_name_exists(bad)) << bad;
        EXPECT_FALSE(delete_whole_name(bad)) << bad;
        FILECOPY(cut, "COPY.TXT");
        COPYTXT("ORIG.TXT", 8, bad, static_cast<int32_t>(bad.size()));
        KVPOPEN(70, bad);
        EXPECT_FALSE(io_connected(70));
    }
    EXPECT_EQ(read_file(outside), "keep\n");
    std::filesystem::remove(outside);
    EXPECT_FALSE(std::filesystem::exists(file("COPY.TXT")));
    EXPECT_NE(log().find(" REFUSED FILE NAME: ../QBX-ESCAPE.TXT"), std::string::npos);
}

TEST_F(FilesTest, ExistenceAndDelete) {
    write_file(file("HERE.KVP"), "1\n");
    int32_t iex = -1;
    FILEXIST("HERE.KVP    ", iex);
    EXPECT_EQ(iex, 1);
    FILEXIST("MISSING.KVP ", iex);
    EXPECT_EQ(iex, 0);
    FILEXIST("            ", iex);
    EXPECT_EQ(iex, 0);
    FILEXIST(std::string_view("\0\0\0\0", 4), iex);
    EXPECT_EQ(iex, 0);
    FILEDEL("MISSING.KVP");
    EXPECT_FALSE(std::filesystem::exists(file("MISSING.KVP")));
    // Deleting by name leaves a file held open on unit 66 alone.
    ASSERT_EQ(io_open(66, "HELD.TXT"), IO_OK);
    io_write_record(66, "held");
    FILEDEL("HERE.KVP");
    EXPECT_FALSE(std::filesystem::exists(file("HERE.KVP")));
    EXPECT_TRUE(io_connected(66));
    io_write_record(66, "still");
    io_close(66);
    EXPECT_EQ(read_file(file("HELD.TXT")), "held\nstill\n");
    // A directory by a file's name is not the file: deleting the name leaves it, even empty.
    std::filesystem::create_directory(file("EMPTY.DIR"));
    FILEDEL("EMPTY.DIR");
    EXPECT_TRUE(std::filesystem::is_directory(file("EMPTY.DIR")));
}

// A file named after a series ("<series>.<ext>", up to 22 + 4 characters) is tested and deleted
// by its whole name. Beside it lies a file named by its first 12 characters, which a test or
// deletion cut to 12 characters would take for it: that file is never found for it nor deleted.
TEST_F(FilesTest, PerSeriesFilesByTheirWholeName) {
    EXPECT_EQ(series_file_name("PASSENGERS            ", "AC3"), "PASSENGERS.AC3");
    EXPECT_EQ(series_file_name(std::string_view("SALES\0\0", 7), "TRA"), "SALES.TRA");
    for (const char* series : {"PASSENGER", "PASSENGERS", "SALESVOLUME", "AIRPASSENGER", "INTERNATIONALAIRTRAVEL"}) {
        for (const char* ext : {"AC3", "CSV", "TRA"}) {
            const std::string name = series_file_name(series, ext);
            const std::string prefix = name.substr(0, 12);
            SCOPED_TRACE(name);
            ASSERT_GT(name.size(), 12u);
            write_file(file(prefix), "the other file\n");
            EXPECT_FALSE(whole_name_exists(name));
            EXPECT_FALSE(delete_whole_name(name));
            write_file(file(name), "1\n");
            EXPECT_TRUE(whole_name_exists(name));
            EXPECT_TRUE(whole_name_exists(name + "    "));  // blank-padded as a field
            EXPECT_TRUE(delete_whole_name(name));
            EXPECT_FALSE(std::filesystem::exists(file(name)));
            EXPECT_FALSE(whole_name_exists(name));
            EXPECT_EQ(read_file(file(prefix)), "the other file\n");
            // A file open on a unit is closed there with deletion, and the unit's mark freed.
            int32_t iu = 0;
            ASSERT_TRUE(open_pooled(iu, name));
            ASSERT_TRUE(delete_whole_name(name));
            EXPECT_FALSE(io_connected(iu));
            EXPECT_FALSE(std::filesystem::exists(file(name)));
            EXPECT_EQ(read_file(file(prefix)), "the other file\n");
            std::filesystem::remove(file(prefix));
        }
    }
    // The output series' file: its name as the run holds it, cut to LCURNM characters.
    DATSET.CURNAM = "PASSENGERS";
    DATSET.LCURNM = 10;
    EXPECT_EQ(output_file_name("AC3"), "PASSENGERS.AC3");
    DATSET.LCURNM = 8;
    EXPECT_EQ(output_file_name("AC3"), "PASSENGE.AC3");
}

#if QBX_BOUNDS_CHECK
using FilesDeathTest = FilesTest;

// A name longer than the 12 characters the work-file helpers read stops a build with checks,
// naming the file and the helper: cut, it would name another file.
TEST_F(FilesDeathTest, LongNameAtAWorkFileHelperStopsTheCheckedBuild) {
    int32_t iex = 0;
    EXPECT_DEATH(FILEXIST("PASSENGERS.AC3", iex), "FILEXIST: file name \"PASSENGERS\\.AC3\" has 14 characters");
    EXPECT_DEATH(file_exists("PASSENGER.AC3"), "FILEXIST: file name \"PASSENGER\\.AC3\" has 13 characters");
    EXPECT_DEATH(FILEDEL("PASSENGERS.AC3  "), "FILEDEL: file name \"PASSENGERS\\.AC3\"");
    // Twelve characters in a longer blank-padded field are a work-file name.
    FILEXIST("AIRLINES.AC3          ", iex);
    EXPECT_EQ(iex, 0);
    FILEDEL("AIRLINES.AC3          ");
}
#endif

// The earlier build's delete spares the critical-value request copy, compared over the 12
// characters of a name; every other name, and the copy in the current build, goes.
TEST_F(FilesTest, DeleteOfTheRequestCopyByBuild) {
    struct Case {
        const char* name;
        bool earlier;  // the build the row describes
        bool left;     // the file is still there afterwards
    } cases[] = {
        {"LIMITVAL.XXX", false, false},
        {"LIMITVAL.XXX", true, true},
        {"LIMITVAL.KVP", true, false},
        {"LIMITVAL.XX", true, false},
    };
    for (const Case& c : cases) {
        if (c.earlier != kEarlierBuild) continue;
        SCOPED_TRACE(c.name);
        write_file(file(c.name), "95\n150\n");
        FILEDEL(c.name);
        FILEDEL(std::string(c.name) + "    ");  // blank-padded as a 16-character field
        EXPECT_EQ(std::filesystem::exists(file(c.name)), c.left);
    }
}

// An audited open of a file written anew leaves what a delete and the open leave: an emptied
// file, one audit record, no error; the earlier build's copy of the critical-value request,
// which its delete spares, keeps its records.
TEST_F(FilesTest, FreshOpenLeavesWhatDeleteAndOpenLeave) {
    for (const char* name : {"OLD.TXT", "LIMITVAL.XXX"}) {
        SCOPED_TRACE(name);
        std::string left[2];
        long audit[2] = {};
        for (int fresh = 0; fresh < 2; ++fresh) {
            write_file(file(name), "95\n150\n");
            IER = 0;
            if (fresh == 0) FILEDEL(name);
            SESAME(60, name, fresh == 0 ? OpenedAs::Found : OpenedAs::Fresh);
            EXPECT_EQ(IER, 0);
            io_close(60);
            left[fresh] = read_file(file(name));
            audit[fresh] = io_file_size("SESAME.TXT");
        }
        EXPECT_EQ(left[1], left[0]);
        EXPECT_EQ(left[1], kEarlierBuild && std::string(name) == "LIMITVAL.XXX" ? "95\n150\n" : "");
        EXPECT_EQ(audit[1] - audit[0], 85);
    }
}

TEST_F(FilesTest, FileCopyTrimsLinesAndHandlesMissingAndEmptySources) {
    write_file(file("SRC.TXT"), "abc   \n\n  x\n");
    FILECOPY("SRC.TXT", "DST.TXT");
    EXPECT_EQ(read_file(file("DST.TXT")), "abc\n\n  x\n");
    FILECOPY("NONE.TXT", "DST.TXT");  // a missing source leaves the target alone
    EXPECT_EQ(read_file(file("DST.TXT")), "abc\n\n  x\n");
    write_file(file("EMPTY.TXT"), "");
    IER = 0;
    FILECOPY("EMPTY.TXT", "DST.TXT");  // an empty source leaves an empty copy, not the old one
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(read_file(file("DST.TXT")), "");
    FILECOPY("EMPTY.TXT", "NEW.TXT");
    EXPECT_TRUE(std::filesystem::exists(file("NEW.TXT")));
    EXPECT_EQ(read_file(file("NEW.TXT")), "");
    // Its units go back to the pool.
    int32_t u = 0;
    FIOGTU(u);
    EXPECT_EQ(u, 60);
}

// Records longer than the 600 columns of the line buffer are copied whole (they were cut at
// 600 with IER 0), with their trailing blanks dropped as on a short record.
TEST_F(FilesTest, FileCopyKeepsLongRecordsWhole) {
    const std::string at_limit = std::string(599, 'a') + "z";
    const std::string long_one = std::string(650, 'b') + "END";
    const std::string very_long = "x" + std::string(2500, ' ') + "tail   ";
    for (const std::string& rec : {at_limit, long_one, very_long}) {
        SCOPED_TRACE(rec.size());
        write_file(file("SRC.TXT"), "head\n" + rec + "\nlast\n");
        IER = 0;
        FILECOPY("SRC.TXT", "DST.TXT");
        EXPECT_EQ(IER, 0);
        const std::string kept = rec.substr(0, rec.find_last_not_of(' ') + 1);
        EXPECT_EQ(read_file(file("DST.TXT")), "head\n" + kept + "\nlast\n");
    }
}

// A copy that cannot be written in full is reported, whether the write fails at once, when
// the buffer goes out during the copy, or only at the close; the run log names the files.
TEST_F(FilesTest, FileCopyThatCannotWriteEverythingIsReported) {
    struct Case {
        const char* what;
        int records;    // of 11 bytes each in the source, 9 in the copy
        rlim_t limit;   // bytes the copy may write
    } cases[] = {
        {"refused at the close", 10, 50},
        {"refused during the copy", 5000, 20000},
        {"nothing may be written", 10, 0},
    };
    std::string source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        source.clear();
        for (int i = 0; i < c.records; ++i) source += "record " + std::to_string(i % 10) + "  \n";
        write_file(file("SRC.TXT"), source);
        std::filesystem::remove(file("DST.TXT"));
        EXPECT_TRUE(with_file_size_limit(c.limit, [&] {
            IER = 0;
            FILECOPY("SRC.TXT", "DST.TXT");
            EXPECT_EQ(IER, ERR_FILE_COPY);
            int32_t u = 0;
            FIOGTU(u);
            EXPECT_EQ(u, 60);  // both units went back to the pool
            EXPECT_NE(log().find(" FILE COPY FAILED: SRC.TXT TO DST.TXT"), std::string::npos);
        }));
    }
    // The same copy without a limit is whole, and IER stays 0.
    FILECOPY("SRC.TXT", "DST.TXT");
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(read_file(file("DST.TXT")).size(), 10u * 9u);  // the trailing blanks go
}

// A destination the process may not write (the source readable) fails the copy at its open
// (the copy is written whole, and a read-only file is never replaced) and keeps its content.
TEST_F(FilesTest, FileCopyOverAReadOnlyFileIsReported) {
    testing::open_to_all(dir.path());
    write_file(file("SRC.TXT"), "new\n");
    write_file(file("DST.TXT"), "old\n");
    std::filesystem::permissions(file("SRC.TXT"), std::filesystem::perms::all);
    std::filesystem::permissions(file("DST.TXT"), std::filesystem::perms::owner_read |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::others_read);
    EXPECT_TRUE(testing::run_unprivileged([&] {
        IER = 0;
        FILECOPY("SRC.TXT", "DST.TXT");
        EXPECT_EQ(IER, ERR_FILE_NOT_WRITTEN);
    }));
    EXPECT_EQ(read_file(file("DST.TXT")), "old\n");
}

// The end of a file read from its end: the last records and where they start, or nothing
// for a file that does not end with a line end, whose records do not lie in the last 4096
// bytes, that is open on a unit or whose name is refused.
TEST_F(FilesTest, TailRecordsAndAppend) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> records;  // the last two; empty: refused
        long start;
    } cases[] = {
        {"two of three", "a\nbb\nccc\n", {"bb", "ccc"}, 2},
        {"one record", "only\n", {"only"}, 0},
        {"empty records", "\n\n", {"", ""}, 0},
        {"no line end at the end", "a\nb", {}, 0},
        {"empty file", "", {}, 0},
        {"long file", std::string(10000, 'x') + "\n" + "y\nz\n", {"y", "z"}, 10001},
        {"last record too long", "a\n" + std::string(5000, 'x') + "\n", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file("T.TXT"), c.text);
        std::vector<std::string> records{"stale"};
        long start = -1;
        EXPECT_EQ(TAILRECS("T.TXT", 2, records, start), !c.records.empty());
        if (c.records.empty()) continue;
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(start, c.start);
    }
    std::vector<std::string> records;
    long start = 0;
    EXPECT_FALSE(TAILRECS("MISSING.TXT", 1, records, start));
    EXPECT_FALSE(TAILRECS("../T.TXT", 1, records, start));
    // Appending: a missing file is created, an existing one grows; a file open on a unit is
    // left alone (its unit's position would no longer match it).
    std::filesystem::remove(file("A.TXT"));
    EXPECT_TRUE(APPENDREC("A.TXT", " 1 100"));
    EXPECT_TRUE(APPENDREC("A.TXT", ""));
    EXPECT_EQ(read_file(file("A.TXT")), " 1 100\n\n");
    ASSERT_EQ(io_open(70, "A.TXT"), IO_OK);
    EXPECT_FALSE(APPENDREC("A.TXT", "more"));
    EXPECT_FALSE(TAILRECS("A.TXT", 1, records, start));
    io_close(70);
    EXPECT_EQ(read_file(file("A.TXT")), " 1 100\n\n");
    EXPECT_FALSE(APPENDREC("../A.TXT", "x"));
}

// A symbolic link in the working directory leads nowhere: appending refuses it and leaves the
// file it points at unchanged, and it has no stamp.
TEST_F(FilesTest, AppendAndStampDoNotFollowSymbolicLinks) {
    testing::TempDir outside;
    const std::string target = (std::filesystem::path(outside.path()) / "OUT.TXT").string();
    write_file(target, "outside\n");
    std::filesystem::create_symlink(target, file("LINK.TXT"));
    EXPECT_FALSE(APPENDREC("LINK.TXT", "x"));
    EXPECT_EQ(read_file(target), "outside\n");
    EXPECT_EQ(FILESTAMP("LINK.TXT"), "");
}

// A stamp names one write of a file: it holds while the file is left alone and changes when
// the file is written again, even with the same content.
TEST_F(FilesTest, StampChangesWithEveryRewrite) {
    write_file(file("D.TXT"), "1 2 3\n");
    const std::string first = FILESTAMP("D.TXT");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(FILESTAMP("D.TXT"), first);
    // A host puts back a copy a moment later: the same bytes, written again.
    const auto written = std::filesystem::last_write_time(file("D.TXT"));
    write_file(file("D.TXT"), "1 2 3\n");
    std::filesystem::last_write_time(file("D.TXT"), written + std::chrono::milliseconds(1));
    EXPECT_NE(FILESTAMP("D.TXT"), first);
    EXPECT_EQ(FILESTAMP("NONE.TXT"), "");
}

// A stamp file names its file by any of its records while a whole write of the file is
// replacing it (the file before and the file after); three records are no stamp the engine
// writes, and count as the engine's as a damaged stamp does.
TEST_F(FilesTest, AStampOfTwoRecordsNamesEitherFile) {
    write_file(file("D.TXT"), "1 2 3\n");
    const std::string stamp = FILESTAMP("D.TXT");
    const std::string other = "6 1469598103934665603 1 2.3";
    const struct {
        std::string records;
        bool names;
    } cases[] = {
        {stamp + "\n", true},
        {other + "\n" + stamp + "\n", true},
        {stamp + "\n" + other + "\n", true},
        {other + "\n", false},
        {other + "\n" + other + "9\n", false},
        {other + "\n" + other + "\n" + other + "\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        write_file(file("D.ENG"), c.records);
        EXPECT_EQ(stamp_names_file("D.ENG", "D.TXT"), c.names);
    }
}

TEST_F(FilesTest, CopyTextReplacesTheTargetWithoutTouchingPoolUnits) {
    write_file(file("A.TXT"), "line 1   \nline 2\n");
    write_file(file("B.TXT"), "old old old\nmore\nmore\n");
    ASSERT_EQ(io_open(91, "OPEN91.TXT"), IO_OK);
    io_write_record(91, "mine");
    COPYTXT("A.TXTxxx", 5, "B.TXT", 5);
    EXPECT_EQ(read_file(file("B.TXT")), "line 1\nline 2\n");
    io_write_record(91, "still mine");
    io_close(91);
    EXPECT_EQ(read_file(file("OPEN91.TXT")), "mine\nstill mine\n");
    write_file(file("EMPTY.TXT"), "");
    COPYTXT("EMPTY.TXT", 9, "B.TXT", 5);
    EXPECT_EQ(read_file(file("B.TXT")), "");
    // A source that cannot be read (here: open on another unit) leaves the target as it was
    // and names it among the files not written, instead of putting an empty copy in its place.
    write_file(file("B.TXT"), "kept\n");
    ASSERT_EQ(io_open(92, "A.TXT"), IO_OK);
    COPYTXT("A.TXT", 5, "B.TXT", 5);
    io_close(92);
    EXPECT_EQ(read_file(file("B.TXT")), "kept\n");
    EXPECT_FALSE(std::filesystem::exists(file("~B.TXT")));
    EXPECT_NE(std::find(io_unwritten().begin(), io_unwritten().end(), "B.TXT"), io_unwritten().end());
    io_clear_unwritten();
}

TEST_F(FilesTest, KvpOpenDiagnosisAndCloseModes) {
    ASSERT_EQ(io_open(80, "BUSY.TXT"), IO_OK);
    KVPOPEN(81, "BUSY.TXT");  // the file is open on another unit
    EXPECT_FALSE(io_connected(81));
    EXPECT_EQ(IER, 0);
    const std::string blank64(64, ' ');
    EXPECT_EQ(log(), "PROBLEMS IN KVPOPEN \n CANT OPEN \nBUSY.TXT\n" + blank64 + "\n 81 0 17\n\n IS OPEN ALREADY " +
                         blank64 + "\n");
    KVPOPEN(82, "GONE.TXT");
    KVPCLOSE(82, 1);
    EXPECT_FALSE(std::filesystem::exists(file("GONE.TXT")));
    KVPOPEN(82, "KEPT.TXT");
    FILECLOSE(82, 0);
    EXPECT_TRUE(std::filesystem::exists(file("KEPT.TXT")));
    KVPCLOSE(0, 1);  // unit 0 is left alone
}

// The openers of side files on a pool unit, each with an error already in force and without,
// on a file that opens and on one that cannot (a directory): a failed open gives unit 0 and
// frees its mark (the next unit handed out is the same one), the error code ends as each
// opener promises, and only the audited openers leave records in "SESAME.TXT".
TEST_F(FilesTest, PoolOpenersUnitsErrorsAndAudit) {
    std::filesystem::create_directory(file("ADIR"));
    using Opener = bool (*)(int32_t&, std::string_view);
    struct Row {
        const char* what;
        Opener open;
        bool audited;
        int32_t ier_before;
        const char* name;
        bool opens;
        int32_t ier_after;
    };
    const Row rows[] = {
        {"keeping error, opens", open_keeping_error, true, 21, "SIDE.TXT", true, 21},
        {"keeping error, fails", open_keeping_error, true, 0, "ADIR", false, 2415},
        {"keeping error, fails under an error", open_keeping_error, true, 21, "ADIR", false, 21},
        {"if possible, opens", open_if_possible, true, 21, "SIDE.TXT", true, 21},
        {"if possible, fails", open_if_possible, true, 0, "ADIR", false, 0},
        {"plain, opens", open_plain_if_possible, false, 21, "SIDE.TXT", true, 21},
        {"plain, fails", open_plain_if_possible, false, 0, "ADIR", false, 0},
        {"plain, fails under an error", open_plain_if_possible, false, 21, "ADIR", false, 21},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove(file("SESAME.TXT"));
        IER = r.ier_before;
        int32_t iu = 0;
        EXPECT_EQ(r.open(iu, r.name), r.opens);
        EXPECT_EQ(IER, r.ier_after);
        if (r.opens) {
            EXPECT_EQ(iu, 60);
            EXPECT_TRUE(io_connected(iu));
            FILECLOSE(iu, 0);
        } else {
            EXPECT_EQ(iu, 0);
        }
        int32_t next = 0;
        FIOGTU(next);
        EXPECT_EQ(next, 60) << "the unit's mark is freed";
        FILECLOSE(next, 0);
        io_close(UNIT_AUDIT);
        EXPECT_EQ(std::filesystem::exists(file("SESAME.TXT")), r.audited && r.opens);
    }
}

TEST(StringMeasuresTest, LentrmAndFirstnb) {
    struct Row {
        std::string s;
        int32_t n;
        int32_t want;
    } lentrm_rows[] = {
        {"AB  ", 4, 2},       {std::string("AB\r  "), 5, 2}, {std::string(12, ' '), 12, 0},
        {std::string("A \r"), 3, 2}, {std::string("AB\0\0", 4), 4, 2}, {"ABC", 0, 0},
        {"ABCDEF", 3, 3},     {std::string("A\rB "), 4, 3},
    };
    for (const Row& r : lentrm_rows) {
        int32_t L = -1;
        LENTRM(r.s, r.n, L);
        EXPECT_EQ(L, r.want) << '"' << r.s << '"';
    }
    Row firstnb_rows[] = {{"  X", 3, 3}, {"   ", 3, 4}, {"X", 0, 1}, {"\tX", 2, 1}};
    for (const Row& r : firstnb_rows) {
        int32_t P = -1;
        FIRSTNB(r.s, r.n, P);
        EXPECT_EQ(P, r.want) << '"' << r.s << '"';
    }
}

}  // namespace
}  // namespace qbx
