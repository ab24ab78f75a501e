// Files a later call reads, after a call that could not write them or found something else in
// their place: a full disk, a link or a directory at the stamp files, files that share their
// bytes with the host's files (hard links), and the state a review left when its process was
// killed. A failed call leaves no file that a later call reads differently, and a host's file
// is never written through, replaced or lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "array_file_writer.h"
#include "quorbex.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using qbx::testing::HostCall;
using qbx::testing::read_file;
using qbx::testing::TempDir;
using qbx::testing::write_file;

class LaterCallFiles : public qbx::testing::CallTest {
protected:
    static std::string row60(std::string text) {
        text.resize(60, ' ');
        return text;
    }
    // The outputs a host reads from a call.
    static std::vector<double> outputs(const HostCall& h) {
        std::vector<double> v = {static_cast<double>(h.iresult)};
        for (int i = 0; i < QBX_MODELP_LEN; ++i) v.push_back(h.modelp[i]);
        v.insert(v.end(), h.forecasts.begin(), h.forecasts.begin() + 3 * 6);
        return v;
    }
};

// A disk that fills during a call (each file may grow only to a given size, so the writes
// beyond it fail) at each control file a later call reads: the simulation count, the stamp of
// the engine's data file, the call history (planted large, so that only it reaches the limit).
// The failed call ends with 2415; after it and a call with room, the files and the results are
// those of a directory where only the call with room ran. (Appends cut back are shown by the
// unit layer's tests.)
TEST_F(LaterCallFiles, AFullDiskLeavesNothingALaterCallReadsDifferently) {
    std::string history;
    for (int i = 1; history.size() < 400000; ++i) history += " " + std::to_string(i) + " 3600\n";
    const struct Case {
        const char* what;
        std::vector<std::pair<const char*, std::string>> planted;
        rlim_t limit;
        bool room_call_from_file;  // the call with room passes no observations
        std::vector<const char*> compared;
    } cases[] = {
        {"the simulation count", {}, 8, false, {"KVP2SIP.KVP"}},
        {"the stamp of the data file, the data file whole", {}, 120, true, {"FAST.DAT", "FASTDAT.ENG"}},
        {"the stamp of the data file, the data file cut", {}, 30, true, {"FAST.DAT", "FASTDAT.ENG"}},
        {"the call history", {{"MEM.TXT", history}}, static_cast<rlim_t>(history.size() + 5), false, {"MEM.TXT", "MEMOLD.TXT"}},
    };
    // A series with a level shift and a pulse.
    std::vector<double> y;
    for (int t = 1; t <= 48; ++t) {
        double v = 100.0 + 0.5 * t + ((t * 7) % 5) * (t > 36 ? 6.0 : 1.0);
        if (t > 24) v += 40.0;
        if (t == 15) v += 60.0;
        y.push_back(v);
    }
    const auto call = [&](const std::string& dir, bool from_file) {
        qbx::testing_hooks::set_call_directory(dir);
        HostCall h = qbx::testing::monthly_host(y);
        if (from_file) h.dataprop[4] = 0;
        h.call();
        return h;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir clean, failed;
        for (const auto& [name, text] : c.planted) {
            write_file(clean.file(name), text);
            write_file(failed.file(name), text);
        }
        // The data file's cases: the call before writes the data file and its stamp.
        const HostCall expected = call(clean.path(), c.room_call_from_file);
        EXPECT_TRUE(qbx::testing::with_file_size_limit(c.limit, [&] {
            const HostCall h = call(failed.path(), false);
            EXPECT_EQ(h.iresult, 2415) << h.message();
        }));
        const HostCall h = call(failed.path(), c.room_call_from_file);
        EXPECT_EQ(outputs(h), outputs(expected)) << h.message();
        if (c.room_call_from_file) { EXPECT_EQ(h.iresult, 1005) << h.message(); }
        for (const char* name : c.compared) {
            const bool there = fs::exists(clean.file(name));
            EXPECT_EQ(fs::exists(failed.file(name)), there) << name;
            if (there && std::string(name) != "FASTDAT.ENG") { EXPECT_EQ(read_file(failed.file(name)), read_file(clean.file(name))) << name; }
        }
        for (const auto& [name, text] : c.planted) {
            const std::string now = read_file(failed.file(name));
            EXPECT_EQ(now.substr(0, text.size()), text) << name;
            EXPECT_GT(now.size(), text.size()) << name << ": the call with room adds its record";
        }
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

// A link or a directory at a stamp file: the call that must write the stamp ends with 2415
// naming it and leaves the link or the directory as planted (a link's target never made);
// the engine's file that the stamp would have named is not read by the next call, which ends
// as a call without data does (1005). The host's "ARRAY.APP" stays when its copy cannot be
// stamped.
TEST_F(LaterCallFiles, LinksAndDirectoriesAtTheStampFiles) {
    const std::string outside = work.path() + "-outside";
    std::vector<double> other(24);
    for (int t = 1; t <= 24; ++t) other[static_cast<size_t>(t - 1)] = 500.0 + 2 * t;
    const std::string array_app = [&] {
        TempDir d;
        qbx::testing::write_array_file(d.file("A"), qbx::testing::one_series_file("OTHER", other, 12, 2020, 1, 6));
        return read_file(d.file("A"));
    }();
    for (const char* stamp : {"FASTDAT.ENG", "ARRAYAPI.ENG"}) {
        for (const bool link : {true, false}) {
            SCOPED_TRACE(std::string(stamp) + (link ? " link" : " directory"));
            TempDir d;
            qbx::testing_hooks::set_call_directory(d.path());
            if (link)
                fs::create_symlink(outside, d.file(stamp));
            else
                fs::create_directory(d.file(stamp));
            const bool array_road = std::string(stamp) == "ARRAYAPI.ENG";
            if (array_road) write_file(d.file("ARRAY.APP"), array_app);
            HostCall first;
            if (array_road) first.dataprop[4] = 0;
            EXPECT_EQ(first.call(), 2415);
            EXPECT_EQ(first.message(), row60(std::string(" 2415 FILE NOT WRITTEN: ") + stamp));
            if (array_road) {
                EXPECT_EQ(read_file(d.file("ARRAY.APP")), array_app);
                EXPECT_FALSE(fs::exists(d.file("ARRAY.API")));
            }
            // The engine's copy of an array file, left where a stamp cannot say whose it is.
            if (array_road) write_file(d.file("ARRAY.API"), array_app);
            std::remove(d.file("ARRAY.APP").c_str());
            HostCall next;
            next.mode = 0;
            next.dataprop[4] = 0;
            EXPECT_EQ(next.call(), 1005) << next.message();
            EXPECT_EQ(fs::is_symlink(d.file(stamp)), link);
            if (link) { EXPECT_EQ(fs::read_symlink(d.file(stamp)), outside); }
            if (!link) { EXPECT_TRUE(fs::is_directory(d.file(stamp))); }
            EXPECT_FALSE(fs::exists(outside));
        }
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

// A call from the arrays whose run writes "FAST.DAT" again after the import (the seasonal
// fixed-effect model, method code 11, adds its eleven month inputs to the data file) leaves the
// stamp of that last write, not of the import's: the next call without observations does not
// take the engine's data file for the host's and ends with 1005, as a call without data does.
TEST_F(LaterCallFiles, TheStampNamesTheDataFilesLastWrite) {
    HostCall first;
    first.objectives[0] = 11;
    first.dataprop[4] = 36;
    for (int t = 1; t <= 36; ++t) first.histdata[static_cast<size_t>(t - 1)] = 100.0 + t + 8.0 * ((t % 12) == 3);
    ASSERT_EQ(first.call(), 0) << first.message();
    // The data file holds the month inputs beside the output, and its stamp names it as it is.
    const std::vector<std::string> data = qbx::testing::file_lines(work.file("FAST.DAT"));
    ASSERT_FALSE(data.empty());
    EXPECT_GT(std::stoi(data[0].substr(10, 10)), 1) << data[0];
    // The stamp's first field is the size of the write it names.
    const std::string stamp = read_file(work.file("FASTDAT.ENG"));
    EXPECT_EQ(stamp.substr(0, stamp.find(' ')), std::to_string(fs::file_size(work.file("FAST.DAT")))) << stamp;
    HostCall next;
    next.dataprop[4] = 0;
    EXPECT_EQ(next.call(), 1005) << next.message();
    EXPECT_EQ(next.modelp[0], 0);
}

// Files the call appends to or rewrites, sharing their bytes with files of the host (hard
// links): the host's files keep their bytes, and the call's files are its own.
TEST_F(LaterCallFiles, HardLinksAreNotWrittenThrough) {
    const std::vector<std::string> names = {"EARLYSIG.CSV", "PULSERPT.CSV", "QUORBEX.TXT", "MEM.TXT", "SESAME.TXT",
                                            "EQUATION.TXT", "KVP2SIP.KVP"};
    TempDir host;
    for (const std::string& name : names) {
        write_file(host.file(name), name == "MEM.TXT" ? " 1 3600\n" : name == "KVP2SIP.KVP" ? "800\n1\n" : "the host's\n");
        fs::create_hard_link(host.file(name), work.file(name));
    }
    HostCall h;
    EXPECT_EQ(h.call(), 0) << h.message();
    for (const std::string& name : names) {
        const std::string kept = name == "MEM.TXT" ? " 1 3600\n" : name == "KVP2SIP.KVP" ? "800\n1\n" : "the host's\n";
        EXPECT_EQ(read_file(host.file(name)), kept) << name;
    }
    EXPECT_EQ(qbx::testing::file_lines(work.file("MEM.TXT")).size(), 2u);
}

// The host's "ENGINE.GO" too short to be a settings file (empty, or 10 of its 45 lines): the
// call ends with 2202 naming "ENGINE.GO" and leaves no "ENGINE.KVP", so the next call, after
// the host has taken the file away, runs on the defaults instead of failing on a part of it.
TEST_F(LaterCallFiles, AShortEngineGoLeavesNoSettingsFile) {
    std::string ten;
    for (int i = 0; i < 10; ++i) ten += "LINE\n";
    for (const auto& [text, lines] : {std::pair<std::string, int>{"", 0}, {ten, 10}}) {
        SCOPED_TRACE(lines);
        write_file(work.file("ENGINE.GO"), text);
        HostCall h;
        EXPECT_EQ(h.call(), 2202);
        EXPECT_EQ(h.message(), row60(" 2202 ENGINE.GO HOLDS " + std::to_string(lines) + " OF THE 45 LINES"));
        EXPECT_FALSE(exists("ENGINE.KVP"));
        EXPECT_EQ(read_file(work.file("ENGINE.GO")), text);
    }
    std::remove(work.file("ENGINE.GO").c_str());
    HostCall next;
    EXPECT_EQ(next.call(), 0) << next.message();
}

// What stands at the temporary name of a file written whole ("~MEM.TXT", "~KVP2SIP.KVP"): a
// directory, a symbolic link or a read-only file. The call ends with 2415 naming the
// temporary, and leaves it as planted: a read-only one is neither deleted nor written.
TEST_F(LaterCallFiles, ALeftoverTemporaryIsNamedAndKept) {
    const std::string outside = work.path() + "-outside";
    for (const char* temp : {"~MEM.TXT", "~KVP2SIP.KVP"}) {
        for (const char* kind : {"directory", "link", "read-only file"}) {
            SCOPED_TRACE(std::string(temp) + " " + kind);
            TempDir d;
            qbx::testing_hooks::set_call_directory(d.path());
            const std::string path = d.file(temp);
            if (std::string(kind) == "directory") fs::create_directory(path);
            if (std::string(kind) == "link") fs::create_symlink(outside, path);
            if (std::string(kind) == "read-only file") {
                write_file(path, "left by the host\n");
                fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            }
            HostCall h;
            EXPECT_EQ(h.call(), 2415);
            EXPECT_EQ(h.message(), row60(std::string(" 2415 FILE NOT WRITTEN: ") + temp));
            EXPECT_EQ(fs::is_directory(fs::symlink_status(path)), std::string(kind) == "directory");
            EXPECT_EQ(fs::is_symlink(path), std::string(kind) == "link");
            if (std::string(kind) == "read-only file") { EXPECT_EQ(read_file(path), "left by the host\n"); }
            EXPECT_FALSE(fs::exists(outside));
        }
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

// Read-only files of the host where a call in run mode 4 under "SAVEMOD.KVP" writes its results
// and per-series copies: the autocorrelation files, the early-signal history, the stored model,
// the constancy-test breaks, the equation and the fitted-value table of the series. The call
// ends with 2415, and every one of them is still there with its bytes and without write
// permission: a read-only file is never deleted, emptied or replaced.
TEST_F(LaterCallFiles, ReadOnlyResultsAndCopiesStayAsTheyWere) {
    const std::vector<std::string> names = {"SALES.AC1", "SALES.AC2", "EARLYSIG.TXT", "SALES.MOD", "SALES.BIN",
                                            "SALES.BOT", "SALES.EQU", "SALES-AFF.CSV"};
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    for (const std::string& name : names) {
        write_file(work.file(name), "the host's " + name + "\n");
        fs::permissions(work.file(name), read_only);
    }
    write_file(work.file("SAVEMOD.KVP"), "");
    HostCall h = qbx::testing::monthly_host();
    h.mode = 4;
    h.set_name(1, "SALES");
    EXPECT_EQ(h.call(), 2415);
    EXPECT_EQ(h.message().substr(0, 24), " 2415 FILE NOT WRITTEN: ");
    for (const std::string& name : names) {
        EXPECT_EQ(read_file(work.file(name)), "the host's " + name + "\n") << name;
        if (exists(name)) { EXPECT_EQ(fs::status(work.file(name)).permissions() & fs::perms::all, read_only) << name; }
    }
}

// A review killed in its run leaves the host's "FAST.DAT" in "FASTDAT.KEP" and an origin's
// data, stamped as the engine's, in "FAST.DAT" (or no "FAST.DAT"). The next call that reads
// the data file puts the host's file back and models it; a data file the host wrote since is
// the host's and comes back byte for byte, even from a call that deletes its data file, and
// the older kept copy moves to a name of its own that the run log gives.
TEST_F(LaterCallFiles, AKilledReviewGivesTheHostsDataFileBack) {
    std::string host = "        24         1        12      2020         1\n0\nSALES\n";
    for (int t = 1; t <= 24; ++t) host += std::to_string(200 + t) + "\n";
    const std::string newer = [&] {
        std::string s = host;
        s.replace(s.rfind("224"), 3, "230");
        return s;
    }();
    const struct {
        const char* what;
        bool engine_file;  // FAST.DAT held the engine's stamped data
        bool since;        // the host wrote a data file of its own since
        bool minus;        // the hold-out comparison deletes the data file in the call
    } cases[] = {
        {"the engine's data in the data file", true, false, false},
        {"no data file", false, false, false},
        {"a data file the host wrote since", true, true, false},
        {"a data file the host wrote since, deleted by the hold-out comparison", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        qbx::testing_hooks::set_call_directory(d.path());
        if (c.engine_file) {
            HostCall origin;  // writes the engine's data file from its arrays, stamped
            ASSERT_EQ(origin.call(), 0);
            ASSERT_TRUE(fs::exists(d.file("FASTDAT.ENG")));
        }
        const bool since = c.since;
        if (since) write_file(d.file("FAST.DAT"), newer);
        write_file(d.file("FASTDAT.KEP"), host);
        if (c.minus) write_file(d.file("MINUS.KVP"), "   2\n");
        HostCall next;
        next.dataprop[4] = 0;
        EXPECT_EQ(next.call(), 0) << next.message();
        EXPECT_EQ(next.modelp[4], 24);
        const double last = next.histdata[static_cast<size_t>((next.dataprop[0] - 1) * next.dataprop[4] + 23)];
        EXPECT_EQ(last, since ? 230.0 : 224.0);
        // Both files of the host stay: the newer as the data file, the older under a name
        // of its own that the run log gives.
        EXPECT_FALSE(fs::exists(d.file("FASTDAT.KEP")));
        EXPECT_EQ(read_file(d.file("FAST.DAT")), since ? newer : host);
        EXPECT_EQ(fs::exists(d.file("FASTDAT.K01")), since);
        if (since) { EXPECT_EQ(read_file(d.file("FASTDAT.K01")), host); }
        const std::string log = read_file(d.file("QUORBEX.TXT"));
        EXPECT_NE(log.find(since ? "LEFT THE HOST'S FAST.DAT IN FASTDAT.KEP: KEPT THERE"
                                 : "LEFT THE HOST'S FAST.DAT IN FASTDAT.KEP: PUT BACK"),
                  std::string::npos);
        if (since) { EXPECT_NE(log.find("IN FASTDAT.KEP IS KEPT AS FASTDAT.K01"), std::string::npos); }
    }
    qbx::testing_hooks::set_call_directory(work.path());
}

}  // namespace
