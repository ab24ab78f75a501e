// The unit layer under the file utilities: sequential records with truncation after a
// write, backspace and replace, direct-access records, close with delete, inquiries, and
// the refusal of names that would leave the working directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

using testing::EngineTest;
using testing::read_file;
using testing::write_file;

class UnitTest : public EngineTest {};

// A file that refuses writing is opened for reading: its records read, every write fails and
// leaves it as it was. A missing file that cannot be created still fails to open.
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
        // Nothing can be created in a directory closed to writing.
        io_set_workdir(file("locked"));
        EXPECT_EQ(io_open(62, "NEW.TXT"), IO_ERR_OPEN);
    };
    EXPECT_TRUE(testing::run_unprivileged(body));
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

TEST_F(UnitTest, DirectAccessRecords) {
    ASSERT_EQ(io_open(97, "D.TXT", IoAccess::Direct, 8), IO_OK);
    EXPECT_EQ(io_write_direct(97, 1, "AAAA"), IO_OK);
    EXPECT_EQ(io_write_direct(97, 3, "CCCCCCCCCC"), IO_OK);  // cut to the record length
    EXPECT_EQ(io_write_direct(97, 1, "A1"), IO_OK);
    std::string r;
    EXPECT_EQ(io_read_direct(97, 3, r), IO_OK);
    EXPECT_EQ(r, "CCCCCCCC");
    EXPECT_EQ(io_read_direct(97, 4, r), IO_END);
    io_close(97);
    EXPECT_EQ(read_file(file("D.TXT")), "A1      \n        \nCCCCCCCC\n");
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

// Within a removal batch a deletion asks the system only about names the directory held when
// the batch began, or that the unit layer created since: the outcome is that of plain
// deletions for files present, absent, connected, made during the batch, and deleted twice.
TEST_F(UnitTest, RemovalBatchDeletesWhatIsThere) {
    write_file(file("A.KVP"), "a");
    write_file(file("B.KVP"), "b");
    ASSERT_EQ(io_open(70, "OPEN.TXT"), IO_OK);
    {
        IoRemovalBatch batch;
        IoRemovalBatch inner;  // changes nothing
        EXPECT_TRUE(io_remove("A.KVP"));
        EXPECT_FALSE(io_remove("A.KVP"));
        EXPECT_FALSE(io_remove("MISSING.KVP"));
        EXPECT_FALSE(io_remove("OPEN.TXT"));
        ASSERT_EQ(io_open(71, "NEW.TXT"), IO_OK);
        io_close(71);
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
    IoRemovalBatch batch;
    write_file(file("LATE.KVP"), "x");
    EXPECT_TRUE(io_remove("LATE.KVP"));
    EXPECT_TRUE(io_remove("F7.TXT"));
    EXPECT_FALSE(io_remove("F7.TXT"));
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

TEST_F(UnitTest, SymbolicLinksAreNotFollowed) {
    const std::string target = dir.path() + "-target.txt";
    std::filesystem::create_symlink(target, file("LINK.TXT"));
    EXPECT_EQ(io_open(69, "LINK.TXT"), IO_ERR_OPEN);
    EXPECT_FALSE(io_exists("LINK.TXT"));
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
