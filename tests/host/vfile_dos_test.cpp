/*
 * Exercises opening, listing, cloning and replacing of disk files by client names, which use
 * backslashes, ignore case and are Latin-1. The tests lay out files in two search folders, A and
 * B, and the base folder C, then compare what the client-side calls answer with what the host file
 * system holds. Reads go through A, B and C in that order, while writes land in C. Refusals and
 * host errors come back as null or false, and several tests look in the error log for the reason.
 * Streams often sit in a block of their own, because closing them is what brings their bytes to
 * the disk before the check.
 */
#include "host/vfile_dos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "host/configmanager.h"
#include "host/vfile_pak.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadAll;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

constexpr unsigned kRead = VFileAccess::Read;
constexpr unsigned kWrite = VFileAccess::Write;

// 1 January 2020, 00:00 UTC, as a host stamp and as the platform's file time.
fs::file_time_type NewYear2020() {
    return std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1577836800}});
}
// The Unix time above plus the 11644473600 seconds from 1601 to 1970 is 13222310400 seconds, and
// times 10000000 ticks a second gives this value.
constexpr std::uint64_t kNewYear2020Ticks = 132223104000000000;  // 100 ns ticks since 1601

class DiskFiles : public testfiles::SearchFolderTest {};

// Each name shows one step of the order: z.txt is in A and B and A wins, x.txt is in B and C and B
// wins, y.txt is found in C alone.
TEST_F(DiskFiles, ReadsSearchFoldersInOrderThenBaseAndWritesTheBase) {
    WriteFile(A() / "z.txt", "A");
    WriteFile(B() / "z.txt", "B");
    WriteFile(B() / "x.txt", "B");
    WriteFile(C() / "x.txt", "C");
    WriteFile(C() / "y.txt", "C");

    struct Case {
        const char* name;
        const char* content;
    };
    for (const Case& c : {Case{"z.txt", "A"}, Case{"x.txt", "B"}, Case{"y.txt", "C"}}) {
        auto file = OpenDiskFile(c.name, kRead);
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(ReadAll(*file), c.content) << c.name;
    }
    EXPECT_FALSE(OpenDiskFile("nowhere.txt", kRead));

    {
        // Reading x.txt just found B's copy, yet writing it replaces C's: a write does not follow
        // the search order.
        auto file = OpenDiskFile("x.txt", kWrite);
        ASSERT_TRUE(file);
        *file << "new";
    }
    EXPECT_EQ(ReadFile(C() / "x.txt"), "new");
    EXPECT_EQ(ReadFile(B() / "x.txt"), "B");
    {
        // Nothing is written here, so the file seen below comes from the opening alone.
        auto file = OpenDiskFile("w.txt", kWrite);
        ASSERT_TRUE(file);
    }
    EXPECT_TRUE(fs::exists(C() / "w.txt"));
    EXPECT_FALSE(fs::exists(A() / "w.txt"));
    EXPECT_FALSE(fs::exists(B() / "w.txt"));
}

TEST_F(DiskFiles, FindsNamesWithoutRegardToCase) {
    WriteFile(C() / "ini" / "keys.ini", "[keys]");
    // The names differ in case at both levels, so the folder part has to be matched without regard
    // to case as well as the file part.
    WriteFile(B() / "Maps" / "Town.MAP", "town");

    auto keys = OpenDiskFile("INI\\Keys.INI", kRead);
    ASSERT_TRUE(keys);
    EXPECT_EQ(ReadAll(*keys), "[keys]");
    EXPECT_EQ(keys->GetResolvedPath(), C() / "ini" / "keys.ini");
    EXPECT_EQ(keys->GetPath(), "@DOS:INI\\Keys.INI");  // named as opened

    auto town = OpenDiskFile("maps/town.map", kRead);
    ASSERT_TRUE(town);
    EXPECT_EQ(ReadAll(*town), "town");

    // A write to a name that exists in another case replaces that file.
    { ASSERT_TRUE(OpenDiskFile("ini\\KEYS.ini", kWrite)); }
    EXPECT_EQ(ReadFile(C() / "ini" / "keys.ini"), "");
    // One entry means that no second file spelled KEYS.ini was made beside keys.ini.
    EXPECT_EQ(std::distance(fs::directory_iterator(C() / "ini"), fs::directory_iterator()), 1);
}

TEST_F(DiskFiles, ANewFileKeepsTheCaseItWasGiven) {
    fs::create_directory(C() / "saves");
    {
        // The two parts are treated differently: SAVES matches the existing folder and takes its
        // spelling, while MyGame.SAV matches nothing and is created as written.
        auto file = OpenDiskFile("SAVES\\MyGame.SAV", kWrite);
        ASSERT_TRUE(file);
        *file << "s";
    }
    EXPECT_EQ(ReadFile(C() / "saves" / "MyGame.SAV"), "s");
    {
        auto file = OpenDiskFile("NewFolder\\Sub.Txt", kWrite);
        ASSERT_TRUE(file);
    }
    EXPECT_TRUE(fs::is_regular_file(C() / "NewFolder" / "Sub.Txt"));
}

TEST_F(DiskFiles, NamesAreLatin1OnTheirWayToTheDisk) {
    // The byte E9 is U+00E9 in Latin-1 and becomes the two bytes C3 A9 in UTF-8; the listing has
    // to turn them back into one byte, or the name it gives could not be compared with this one or
    // opened again.
    const std::string name = "caf\xE9.txt";  // e-acute, one byte
    {
        auto file = OpenDiskFile(name, kWrite);
        ASSERT_TRUE(file);
        *file << "x";
    }
    EXPECT_EQ(ReadFile(C() / "caf\xC3\xA9.txt"), "x");  // UTF-8 on disk

    auto folder = OpenDiskDirectory("", kRead);
    ASSERT_TRUE(folder);
    auto listing = folder->List();
    ASSERT_TRUE(listing);
    auto found = std::find_if(listing->entries.begin(), listing->entries.end(),
                              [&](const VFileProperties& entry) { return entry.name == name; });
    ASSERT_NE(found, listing->entries.end());  // listed in the client's own form
    auto again = OpenDiskFile(found->name, kRead);
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadAll(*again), "x");
}

TEST_F(DiskFiles, RefusesNamesThatLeaveTheInstallation) {
    WriteFile(work_ / "x", "outside");
    WriteFile(C() / "x", "inside");
    // The second name goes down one folder and up two, so it ends outside although it begins
    // inside. The last one climbs out and comes back to the base folder by name, and is refused
    // all the same.
    const char* names[] = {"..\\x", "a\\..\\..\\x", "C:\\x", "\\\\server\\x", "/etc/passwd", "..\\C\\x"};
    for (const char* name : names) {
        EXPECT_FALSE(OpenDiskFile(name, kRead)) << name;
        EXPECT_FALSE(OpenDiskFile(name, kWrite)) << name;
        EXPECT_FALSE(OpenDiskDirectory(name, kRead)) << name;
        EXPECT_FALSE(OpenDiskDirectory(name, kWrite)) << name;
        // Both positions are checked, since a replacement could otherwise move a file out of the
        // base folder or bring one in.
        EXPECT_FALSE(ReplaceDiskFile("x", name)) << name;
        EXPECT_FALSE(ReplaceDiskFile(name, "x")) << name;
        // The log quotes the name as it was given, which ties a log entry to each refused name.
        EXPECT_NE(ErrorLog().find(std::string("\"") + name + "\""), std::string::npos) << name;
    }
    EXPECT_NE(ErrorLog().find("@W"), std::string::npos);
    // Nothing was written, moved or created anywhere.
    EXPECT_EQ(ReadFile(work_ / "x"), "outside");
    EXPECT_EQ(ReadFile(C() / "x"), "inside");
    // The single entry is the file x written above; a folder made on the way to a refusal would
    // raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(C()), fs::directory_iterator()), 1);
    EXPECT_FALSE(fs::exists(work_ / "server"));
}

TEST_F(DiskFiles, WritingCreatesOneMissingFolderLevelOnly) {
    {
        auto file = OpenDiskFile("newdir\\f.txt", kWrite);
        ASSERT_TRUE(file);
        *file << "one";
    }
    EXPECT_EQ(ReadFile(C() / "newdir" / "f.txt"), "one");

    std::unique_ptr<Kv::VFileDos> deep;
    // The folder a is missing as well, so making a\b fails in the host call. That failure must
    // reach the caller as a null pointer and a log entry, not as an exception.
    EXPECT_NO_THROW(deep = OpenDiskFile("a\\b\\f.txt", kWrite));
    EXPECT_FALSE(deep);
    EXPECT_FALSE(fs::exists(C() / "a"));
    const std::string log = ErrorLog();
    EXPECT_NE(log.find("@E"), std::string::npos);
    EXPECT_NE(log.find("create_directory"), std::string::npos);
    // The logged path is the full folder a/b, the one level that was tried, and not a, which is
    // never made.
    EXPECT_NE(log.find((C() / "a" / "b").string()), std::string::npos);

    // A file in the way of the folder fails the same way.
    WriteFile(C() / "plain", "");
    EXPECT_FALSE(OpenDiskFile("plain\\f.txt", kWrite));
}

TEST_F(DiskFiles, AFolderOpenedForWritingNeedNotExistYet) {
    // For reading, a folder has to exist in one of the places; for writing, the object is given
    // out first and the folder is made when a file is opened through it.
    EXPECT_FALSE(OpenDiskDirectory("newdir", kRead));
    auto folder = OpenDiskDirectory("newdir", kWrite);
    ASSERT_TRUE(folder);
    EXPECT_FALSE(fs::exists(C() / "newdir"));  // nothing made yet

    auto file = folder->OpenFile("f.txt", kWrite);
    ASSERT_TRUE(file);
    EXPECT_TRUE(fs::is_regular_file(C() / "newdir" / "f.txt"));
    EXPECT_EQ(file->GetPath(), "@DOS:newdir\\f.txt");

    // Folders found under a search folder open for reading; files below them resolve again.
    WriteFile(A() / "Maps" / "Sub" / "m.dat", "m");
    auto maps = OpenDiskDirectory("maps", kRead);
    ASSERT_TRUE(maps);
    // The lower folder is reached by way of the first one, and its clone must still know the whole
    // path to find M.DAT in A.
    auto sub = maps->OpenDirectory("SUB", kRead);
    ASSERT_TRUE(sub);
    auto clone = sub->Clone();
    auto member = clone->OpenFile("M.DAT", kRead);
    ASSERT_TRUE(member);
    EXPECT_EQ(ReadAll(*member), "m");
    // The path is put together from the names used at each step, maps, SUB and M.DAT, and not from
    // the spelling on disk, which is Maps/Sub/m.dat.
    EXPECT_EQ(member->GetPath(), "@DOS:maps\\SUB\\M.DAT");
    // Climbing out is refused from an opened folder too, even with write access, for which a
    // missing folder would be no obstacle.
    EXPECT_FALSE(maps->OpenDirectory("..\\..\\x", kWrite));
}

TEST_F(DiskFiles, AttributesAndSizesAtOpeningAndAfterGetProperties) {
    WriteFile(C() / "f.bin", "0123456789");
    fs::last_write_time(C() / "f.bin", NewYear2020());

    auto reader = OpenDiskFile("f.bin", kRead);
    ASSERT_TRUE(reader);
    VFileProperties& atOpen = reader->GetProperties();
    EXPECT_EQ(atOpen.size, 10u);
    EXPECT_EQ(atOpen.time, kNewYear2020Ticks);
    // The attribute follows the access asked for, not the permissions of the host file: the writer
    // opened below on the same file gets 0.
    EXPECT_EQ(atOpen.attributes, VFileAttribute::ReadOnly);
    EXPECT_EQ(atOpen.folder, "");
    EXPECT_EQ(atOpen.name, "f.bin");

    // GetProperties looks again, and counts what was written but not yet flushed.
    auto writer = OpenDiskFile("F.BIN", kWrite);
    // Opening for writing alone empties the file, so the five bytes that follow make a size of 5
    // and not 10.
    ASSERT_TRUE(writer);
    *writer << "abcde";
    VFileProperties& now = writer->GetProperties();
    EXPECT_EQ(now.size, 5u);
    EXPECT_EQ(now.attributes, 0u);
    EXPECT_GT(now.time, kNewYear2020Ticks);
    // The reader was opened when the file held 10 bytes; asking again gives it the present size
    // too.
    EXPECT_EQ(reader->GetProperties().size, 5u);

    // A file that went away keeps its last known values, logs once, and throws nothing.
    fs::remove(C() / "f.bin");
    // The properties come back by reference, so the time is copied before the next calls can
    // change the record behind it.
    const std::uint64_t lastTime = now.time;
    EXPECT_NO_THROW(writer->GetProperties());
    EXPECT_EQ(writer->GetProperties().size, 5u);
    EXPECT_EQ(writer->GetProperties().time, lastTime);
    const std::string log = ErrorLog();
    const auto first = log.find("file_size");
    ASSERT_NE(first, std::string::npos);
    // Three calls came after the removal. Searching on from just behind the first match proves
    // that the later ones added no entry.
    EXPECT_EQ(log.find("file_size", first + 1), std::string::npos);
}

TEST_F(DiskFiles, GetPathForms) {
    WriteFile(C() / "f.txt", "");
    WriteFile(C() / "maps" / "f.txt", "");
    struct Case {
        const char* name;
        const char* path;
    };
    // A name without a folder gets a backslash after the colon and one with a folder does not. The
    // third case shows the clean-up: the leading dot part goes, and the doubled forward slash
    // becomes one backslash. Case stays as given.
    const Case cases[] = {
        {"f.txt", "@DOS:\\f.txt"},
        {"maps\\f.txt", "@DOS:maps\\f.txt"},
        {".\\maps//f.txt", "@DOS:maps\\f.txt"},
        {"MAPS\\F.TXT", "@DOS:MAPS\\F.TXT"},
    };
    for (const Case& c : cases) {
        auto file = OpenDiskFile(c.name, kRead);
        ASSERT_TRUE(file) << c.name;
        EXPECT_EQ(file->GetPath(), c.path) << c.name;
    }
    // The path names the file as the client knows it, whatever host file it is.
    auto at = OpenDiskFileAt("x\\f2.txt", kWrite, C() / "elsewhere.txt");
    ASSERT_TRUE(at);
    EXPECT_EQ(at->GetPath(), "@DOS:x\\f2.txt");
    EXPECT_TRUE(fs::exists(C() / "elsewhere.txt"));
}

TEST_F(DiskFiles, CloneOpensTheFileAgainWithTheSameAccess) {
    WriteFile(C() / "r.txt", "read me");
    auto reader = OpenDiskFile("r.txt", kRead);
    ASSERT_TRUE(reader);
    char first[4] = {};
    // Four bytes move the reader to offset 4, which leaves " me" for it to read later; a position
    // shared with the clone would spoil both results below.
    reader->read(first, 4);
    auto readerClone = reader->Clone();
    ASSERT_TRUE(readerClone);
    EXPECT_EQ(ReadAll(*readerClone), "read me");  // its own position, from the start
    EXPECT_EQ(ReadAll(*reader), " me");
    EXPECT_EQ(readerClone->GetPath(), reader->GetPath());
    EXPECT_EQ(readerClone->GetProperties().attributes, VFileAttribute::ReadOnly);

    auto writer = OpenDiskFile("w.txt", kWrite);
    ASSERT_TRUE(writer);
    *writer << "hello";
    // The flush puts "hello" on the disk first, so that the empty file after the clone shows a
    // truncation and not bytes that had yet to be written.
    writer->flush();
    EXPECT_EQ(ReadFile(C() / "w.txt"), "hello");
    auto writerClone = writer->Clone();
    ASSERT_TRUE(writerClone);
    EXPECT_EQ(ReadFile(C() / "w.txt"), "");  // truncated again
    EXPECT_EQ(writerClone->GetProperties().attributes, 0u);

    // A clone of a file whose folder went away fails cleanly.
    auto inFolder = OpenDiskFile("gone\\g.txt", kWrite);
    ASSERT_TRUE(inFolder);
    inFolder->flush();
    fs::remove_all(C() / "gone");
    EXPECT_FALSE(inFolder->Clone());
}

TEST_F(DiskFiles, AtEndCreatesOrTruncatesAndWritesAtTheEnd) {
    WriteFile(C() / "log.txt", "old");
    {
        // Without read access AtEnd does not preserve the content: "old" is cut to nothing and the
        // end is then offset 0.
        auto file = OpenDiskFile("log.txt", kWrite | VFileAccess::AtEnd);
        ASSERT_TRUE(file);
        *file << "new";
    }
    EXPECT_EQ(ReadFile(C() / "log.txt"), "new");
    // Together with read the file is kept, so the end is where the old content ends.
    {
        auto file = OpenDiskFile("log.txt", kRead | kWrite | VFileAccess::AtEnd);
        ASSERT_TRUE(file);
        *file << "er";
    }
    EXPECT_EQ(ReadFile(C() / "log.txt"), "newer");
}

TEST_F(DiskFiles, ReadingAndWritingShareOnePosition) {
    auto file = OpenDiskFile("rw.bin", kRead | kWrite);
    EXPECT_FALSE(file);  // read and write together update an existing file only
    WriteFile(C() / "rw.bin", "abcdef");
    file = OpenDiskFile("rw.bin", kRead | kWrite);
    ASSERT_TRUE(file);
    char two[2];
    file->read(two, 2);
    // A file stream needs a seek between reading and writing. This one moves by nothing, so the
    // write goes on at offset 2 where the read stopped and turns "abcdef" into "abXYef".
    file->seekp(0, std::ios::cur);
    *file << "XY";
    file->flush();
    EXPECT_EQ(ReadFile(C() / "rw.bin"), "abXYef");
}

TEST_F(DiskFiles, AFolderIsNoFile) {
    fs::create_directory(C() / "ini");
    std::unique_ptr<Kv::VFileDos> file;
    // Linux lets a directory be opened for reading and fails at the first read, so a stream that
    // merely opened would not prove that the name is a file.
    EXPECT_NO_THROW(file = OpenDiskFile("ini", kRead));
    EXPECT_FALSE(file);
    EXPECT_FALSE(OpenDiskFile("ini", kWrite));
    EXPECT_TRUE(fs::is_directory(C() / "ini"));
}

TEST_F(DiskFiles, ListingHoldsEachPlaceInOrder) {
    WriteFile(A() / "maps" / "a.map", "12345");
    fs::create_directory(A() / "maps" / "sub");
    WriteFile(C() / "Maps" / "c.map", "1");
    // Taking away the owner's write permission is what makes the listing report this file as
    // read-only; here the attribute does come from the host file.
    fs::permissions(C() / "Maps" / "c.map", fs::perms::owner_read | fs::perms::group_read);
    fs::last_write_time(A() / "maps" / "a.map", NewYear2020());

    auto folder = OpenDiskDirectory("maps", kRead);
    ASSERT_TRUE(folder);
    auto listing = folder->List();
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->entries.size(), 3u);

    // A's entries come first (in the folder's own order), then C's; B has no maps.
    std::vector<VFileProperties> fromA(listing->entries.begin(), listing->entries.begin() + 2);
    // The order within one host folder is unspecified, so A's two entries are sorted before they
    // are compared by position.
    std::sort(fromA.begin(), fromA.end(), [](auto& x, auto& y) { return x.name < y.name; });
    EXPECT_EQ(fromA[0].name, "a.map");
    EXPECT_EQ(fromA[0].size, 5u);
    EXPECT_EQ(fromA[0].time, kNewYear2020Ticks);
    EXPECT_EQ(fromA[0].attributes, 0u);
    EXPECT_EQ(fromA[1].name, "sub");
    EXPECT_EQ(fromA[1].size, 0u);
    EXPECT_EQ(fromA[1].attributes, VFileAttribute::Directory);
    const VFileProperties& fromC = listing->entries[2];
    EXPECT_EQ(fromC.name, "c.map");
    EXPECT_EQ(fromC.attributes, VFileAttribute::ReadOnly);
    for (const VFileProperties& entry : listing->entries) EXPECT_EQ(entry.folder, "maps");

    // With the base folder also a search folder, as after start-up, each entry comes twice.
    ASSERT_TRUE(SetSearchFolders({C().string()}));
    auto twice = OpenDiskDirectory("MAPS", kRead)->List();
    ASSERT_EQ(twice->entries.size(), 2u);
    EXPECT_EQ(twice->entries[0].name, "c.map");
    EXPECT_EQ(twice->entries[1].name, "c.map");
    // The folder is given as it was named in the opening, although the disk spells it Maps.
    EXPECT_EQ(twice->entries[0].folder, "MAPS");

    // With write access a missing folder still gives an object, and its listing is empty rather
    // than null.
    auto nothing = OpenDiskDirectory("nomaps", kWrite)->List();
    EXPECT_TRUE(nothing->entries.empty());
}

TEST_F(DiskFiles, ListDiskFolderOfAFileAddsNothing) {
    WriteFile(C() / "f.txt", "x");
    VFileListing listing;
    Kv::VDirectoryDos folder("f.txt");
    // One path is a file and the next does not exist; neither counts as a folder, and the listing
    // passed in stays as it was.
    ListDiskFolder(listing, folder, C() / "f.txt");
    ListDiskFolder(listing, folder, C() / "missing");
    EXPECT_TRUE(listing.entries.empty());
}

TEST_F(DiskFiles, TheCacheSeesAFileCreatedAfterItsFolderWasListed) {
    WriteFile(C() / "Data" / "One.dat", "1");
    using namespace std::chrono;
    // Setting the folder's time back an hour makes sure that adding Two.dat changes it visibly.
    // Otherwise both could fall into one step of the file system's clock, and a cache that
    // compares folder times would see no change.
    fs::last_write_time(C() / "Data", file_clock::now() - hours(1));
    ASSERT_TRUE(OpenDiskFile("data\\one.dat", kRead));
    // The failed lookup comes before the file exists on purpose, so that a remembered listing
    // without Two.dat would show up as a failure below.
    EXPECT_FALSE(OpenDiskFile("data\\two.dat", kRead));

    WriteFile(C() / "Data" / "Two.dat", "2");
    auto two = OpenDiskFile("DATA\\TWO.DAT", kRead);
    ASSERT_TRUE(two);
    EXPECT_EQ(ReadAll(*two), "2");
}

TEST_F(DiskFiles, ReplaceDiskFileSwapsInTheNewFile) {
    WriteFile(C() / "Kelvara.yaml", "old: 1");
    WriteFile(C() / "kelvara.yaml.tmp", "new: 2");
    // The new file comes first and the target second. The target is matched without regard to
    // case, so Kelvara.yaml takes the content and no second spelling appears.
    EXPECT_TRUE(ReplaceDiskFile("kelvara.yaml.tmp", "kelvara.yaml"));
    EXPECT_EQ(ReadFile(C() / "Kelvara.yaml"), "new: 2");  // the existing spelling is replaced
    EXPECT_FALSE(fs::exists(C() / "kelvara.yaml.tmp"));

    // Into a new name, below a folder.
    WriteFile(C() / "cfg" / "a.tmp", "a");
    EXPECT_TRUE(ReplaceDiskFile("CFG\\a.tmp", "cfg\\A.yaml"));
    EXPECT_EQ(ReadFile(C() / "cfg" / "A.yaml"), "a");

    // Failures answer false, log and leave the target alone.
    EXPECT_FALSE(ReplaceDiskFile("missing.tmp", "kelvara.yaml"));
    EXPECT_EQ(ReadFile(C() / "Kelvara.yaml"), "new: 2");
    // A folder with something in it cannot be replaced by a file, so the rename fails and b.tmp
    // must still be there afterwards.
    WriteFile(C() / "busy" / "inside", "");
    WriteFile(C() / "b.tmp", "b");
    EXPECT_FALSE(ReplaceDiskFile("b.tmp", "busy"));
    EXPECT_EQ(ReadFile(C() / "b.tmp"), "b");
    EXPECT_FALSE(ReplaceDiskFile("b.tmp", "nofolder\\deeper\\x"));
    EXPECT_NE(ErrorLog().find("rename"), std::string::npos);
}

TEST_F(DiskFiles, ReadingThroughAFolderFallsBackToOpenFileOrPak) {
    WriteFile(B() / "gfx" / "t.dds", "dds");
    // The folder exists in B alone, so both the folder and the file opened through it come from a
    // search folder.
    auto gfx = OpenDiskDirectory("gfx", kRead);
    ASSERT_TRUE(gfx);
    auto file = gfx->OpenFile("T.DDS", kRead);
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(*file), "dds");

    // Each miss is one information line of the game log, shown here with the file
    // layer's level at INFO.
    testfiles::GameLogFolder logs;
    ConfigImpl* level = GetConfigManager()->Find("loglevel.vfs");
    ASSERT_NE(level, nullptr);
    level->SetText("INFO");
    EXPECT_FALSE(gfx->OpenFile("none.dds", kRead));
    EXPECT_FALSE(OpenFileOrPak("top.dat"));
    // The level belongs to the configuration manager and not to this test's fixture, so it is
    // taken off INFO before the test ends.
    level->SetText("ERROR");
    EXPECT_EQ(logs.LevelMessages(),
              (std::vector<std::string>{"I did not find file gfx\\none.dds", "I did not find file top.dat"}));
}

}  // namespace
