// The text transcription: the data file into the run log and back out of "RECOVERY.KVP",
// checked against the transcription and recovery that R makes of the same records
// (tests/fixtures/transcription/make_reference.R); the marker lines; the empty and missing
// files; and a recovery that cannot be written whole keeps its input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/trace.h"
#include "input/transcription.h"
#include "records/units.h"
#include "runtime/iounit.h"
#include "test_support.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::write_file;

const std::string kFixtures = std::string(QBX_SOURCE_DIR) + "/tests/fixtures/transcription/";

class TranscriptionTest : public testing::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        UNITS.LOGU = 17;
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
    }
    std::string log() {
        io_close(17);
        return read_file(file("QUORBEX.TXT"));
    }
};

// The records of the data file, each padded or cut to 80 columns and shifted by its column
// (modulo 256, so bytes wrap past 255), stand between the two marker lines, as R shifts them.
TEST_F(TranscriptionTest, DataFileIsLoggedShiftedByColumn) {
    fs::copy_file(kFixtures + "records.txt", file("FAST.DAT"));
    IER = 0;
    CRYPT(1);
    EXPECT_EQ(IER, 0);
    EXPECT_EQ(log(), " IN CRYPT  - 1 \n" + read_file(kFixtures + "encoded.txt") + " BYE FROM HERE \n");
    EXPECT_EQ(read_file(file("FAST.DAT")), read_file(kFixtures + "records.txt"));  // kept
}

// The logged lines saved as "RECOVERY.KVP" come back as R recovers them: the records padded
// to 80 columns. The shifted file is deleted; an older "RECOVERY.ASC" is replaced.
TEST_F(TranscriptionTest, RecoveryUndoesTheShift) {
    fs::copy_file(kFixtures + "encoded.txt", file("RECOVERY.KVP"));
    write_file(file("RECOVERY.ASC"), "older\nolder\nolder\nolder\nolder\nolder\nolder\nolder\nolder\nolder\n");
    CRYPT(2);
    EXPECT_EQ(read_file(file("RECOVERY.ASC")), read_file(kFixtures + "decoded.txt"));
    EXPECT_FALSE(fs::exists(file("RECOVERY.KVP")));
    EXPECT_EQ(log(), "");
}

// Empty and missing input files: only the markers that the steps reach, an empty recovery.
TEST_F(TranscriptionTest, EmptyAndMissingFiles) {
    CRYPT(1);  // no data file: the first marker only
    write_file(file("FAST.DAT"), "");
    CRYPT(1);
    CRYPT(0);  // no "RECOVERY.KVP": nothing
    EXPECT_FALSE(fs::exists(file("RECOVERY.ASC")));
    write_file(file("RECOVERY.KVP"), "");
    write_file(file("RECOVERY.ASC"), "older\n");
    CRYPT(0);
    EXPECT_EQ(read_file(file("RECOVERY.ASC")), "");
    EXPECT_FALSE(fs::exists(file("RECOVERY.KVP")));
    EXPECT_EQ(log(), " IN CRYPT  - 1 \n IN CRYPT  - 1 \n BYE FROM HERE \n");
}

// A recovery whose output cannot be written whole (a full disk) keeps "RECOVERY.KVP", the
// only copy of the data, and says so in the run log; no error code is set.
TEST_F(TranscriptionTest, RecoveryThatCannotBeWrittenKeepsItsInput) {
    fs::copy_file(kFixtures + "encoded.txt", file("RECOVERY.KVP"));
    EXPECT_TRUE(testing::with_file_size_limit(200, [&] {
        IER = 0;
        CRYPT(2);
        EXPECT_EQ(IER, 0);
        EXPECT_EQ(read_file(file("RECOVERY.KVP")), read_file(kFixtures + "encoded.txt"));
        EXPECT_NE(log().find(" RECOVERY.KVP COULD NOT BE RECOVERED WHOLE: KEPT "), std::string::npos);
    }));
}

// A data file that cannot be read ends the transcription at once, says so between the markers
// and sets no error code.
TEST_F(TranscriptionTest, UnreadableDataFileEndsTheTranscription) {
    testing::open_to_all(dir.path());
    write_file(file("FAST.DAT"), "       24         1\n");
    fs::permissions(file("FAST.DAT"), fs::perms::none);
    io_close(17);
    fs::permissions(file("QUORBEX.TXT"), fs::perms::all);
    EXPECT_TRUE(testing::run_unprivileged([&] {
        ASSERT_EQ(io_open(17, "QUORBEX.TXT"), IO_OK);
        IER = 0;
        CRYPT(1);
        EXPECT_EQ(IER, 0);
        const std::string text = log();  // after the open's own diagnosis
        EXPECT_EQ(text.rfind(" IN CRYPT  - 1 \n", 0), 0u);
        EXPECT_NE(text.find(" FAST.DAT COULD NOT BE READ TO ITS END: TRANSCRIPTION INCOMPLETE \n"
                            " BYE FROM HERE \n"),
                  std::string::npos);
    }));
}

}  // namespace
}  // namespace qbx
