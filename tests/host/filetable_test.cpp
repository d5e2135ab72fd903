#include "host/filetable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/configmanager.h"
#include "host/exception.h"
#include "host/vfile.h"
#include "platform/testing.h"
#include "platform/win32/user.h"
#include "tests/support/vfiles.h"
#include "tools/mkpak/pakwriter.h"

// Every form of new comes from malloc, since every form of delete goes to free;
// the largest request is noted so a test can show what a read never asked for.
namespace {
std::atomic<std::size_t> g_largestAllocation{0};
// Out of line, so the compiler does not pair the inlined free with the new it sees.
[[gnu::noinline]] void Release(void* p) noexcept { std::free(p); }
}  // namespace

void* operator new(std::size_t n) {
    std::size_t largest = g_largestAllocation.load(std::memory_order_relaxed);
    while (n > largest && !g_largestAllocation.compare_exchange_weak(largest, n, std::memory_order_relaxed)) {
    }
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace fs = std::filesystem;
using testfiles::WriteFile;

namespace {

SHA1DIGEST DigestOf(const std::string& bytes) {
    SHA1DIGEST digest;
    HashMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &digest);
    return digest;
}

// An installation in the test's own folder, which is the search and base folder.
class FileTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({work_.path().string()}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        system_.reset(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                            VFileOpen::ReadOnly | VFileOpen::Directory));
        ASSERT_NE(system_, nullptr);
    }
    void TearDown() override { platform::testing::SetMessageBoxHandler(nullptr); }

    // Installs a file and returns its digest.
    SHA1DIGEST Install(const std::string& name, const std::string& bytes) {
        std::string host = name;
        for (char& c : host)
            if (c == '\\') c = '/';
        WriteFile(work_ / host, bytes);
        return DigestOf(bytes);
    }

    void WriteTable(const std::vector<std::pair<std::string, SHA1DIGEST>>& records, std::string tail = "") {
        std::string table;
        for (const auto& [name, digest] : records) ASSERT_TRUE(EncodeFileTableRecord(table, name, digest, GetFileTableKeys()));
        WriteFile(work_ / "ini/hash.ini", table + tail);
    }

    // Installs each file and lists it with its own digest.
    void InstallListed(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<std::pair<std::string, SHA1DIGEST>> records;
        for (const auto& [name, bytes] : files) records.emplace_back(name, Install(name, bytes));
        WriteTable(records);
    }

    std::vector<std::string> Names(FILETABLE& table) {
        std::vector<std::string> names;
        std::string name;
        SHA1DIGEST digest;
        table.SelectBuckets(0, 16);
        while (table.NextFile(&name, &digest)) names.push_back(name);
        return names;
    }

    // Runs the start-up check; returns the message box text ("" when none) and
    // whether it threw.
    std::pair<std::string, bool> StartupCheck() {
        std::string shown;
        platform::testing::SetMessageBoxHandler(
            [&shown](const std::string& text, const std::string& caption, unsigned int type) {
                EXPECT_EQ(caption, "File Error!");
                EXPECT_EQ(type & 0xF0u, MB_ICONERROR);
                shown = text;
                return IDOK;
            });
        bool threw = false;
        try {
            CheckInstalledFiles();
        } catch (const EXCEPTION& exception) {
            EXPECT_STREQ(exception.GetText(), "File System Check failed.");
            threw = true;
        }
        return {shown, threw};
    }

    testfiles::LogFolder work_;
    testfiles::SavedFolders savedFolders_;
    testfiles::VFileHandle system_;
};

TEST_F(FileTableTest, BucketRules) {
    const FILETABLE table(nullptr);
    const std::pair<const char*, int> cases[] = {
        {"kelvara.exe", 0},         {"KELVARA.EXE", 0},         {"bin\\tool.dll", 1},
        {"ini\\net.ini", 2},        {"gfx\\iface\\hud.dds", 3}, {"GFX/Iface/Hud.DDS", 3},
        {"gfx\\world\\sky.dds", -1}, {"gfx\\ifacex.dds", 3},    {"textures\\wall.dds", 3},
        {"readme.txt", -1},         {"docs\\readme.txt", 10},   {"ini\\notes.txt", -1},
        {"INI\\notes.xml", 11},     {"ini/notes.xml", 11},      {"data/scene.xml", 11},
        {"noextension", -1},        {"a.unknown", -1},          {"folder.d\\noext", -1},
        {"lua\\main.lua", 7},       {"defs\\items.csv", 8},
    };
    for (const auto& [path, bucket] : cases) EXPECT_EQ(table.GetBucket(path), bucket) << path;
}

TEST_F(FileTableTest, LoadReplacesDigestsOfUnderscoreNamesAndSkipsUnlistedKinds) {
    const SHA1DIGEST first = DigestOf("first"), second = DigestOf("second"), third = DigestOf("third");
    WriteTable({{"ini\\net.ini", first},
                {"readme.md", first},            // no kind
                {"gfx\\world\\sky.dds", first},  // outside the interface graphics
                {"kelvara.exe", first},
                {"_INI\\NET.INI", second},       // replaces the earlier entry's digest
                {"_ini\\new.ini", third},        // no namesake: kept with its "_"
                {"ini\\Net.ini", third}});
    FILETABLE table(system_.get());
    ASSERT_TRUE(table.Load("ini\\hash.ini"));

    EXPECT_EQ(Names(table), (std::vector<std::string>{"kelvara.exe", "ini\\net.ini", "_ini\\new.ini"}));
    EXPECT_EQ(table.CountFiles(0, 16), 3);
    EXPECT_EQ(table.CountFiles(16, 2), 2);
    EXPECT_EQ(table.CountFiles(-5, 0), 1);
    EXPECT_EQ(table.CountFiles(3, 99), 0);

    std::string name;
    SHA1DIGEST digest;
    table.SelectBuckets(2, 2);
    ASSERT_TRUE(table.NextFile(&name, &digest));
    EXPECT_EQ(name, "ini\\net.ini");  // the entry keeps its first spelling
    EXPECT_EQ(digest, third);          // the last record's digest wins
}

TEST_F(FileTableTest, LoadFailuresAndDamagedTables) {
    FILETABLE missing(system_.get());
    EXPECT_FALSE(missing.Load("ini\\hash.ini"));

    // The last record ends inside its digest: the ones before it stay.
    const SHA1DIGEST digest = DigestOf("x");
    std::string cut;
    ASSERT_TRUE(EncodeFileTableRecord(cut, "ini\\cut.ini", digest, GetFileTableKeys()));
    cut.resize(cut.size() - 5);
    WriteTable({{"ini\\a.ini", digest}, {"ini\\b.ini", digest}}, cut);
    FILETABLE damaged(system_.get());
    ASSERT_TRUE(damaged.Load("ini\\hash.ini"));
    EXPECT_EQ(Names(damaged), (std::vector<std::string>{"ini\\a.ini", "ini\\b.ini"}));

    // A stray byte at the end is no record.
    WriteTable({{"ini\\a.ini", digest}}, std::string(1, '\x01'));
    FILETABLE stray(system_.get());
    ASSERT_TRUE(stray.Load("ini\\hash.ini"));
    EXPECT_EQ(stray.CountFiles(0, 16), 1);
}

TEST_F(FileTableTest, NamesAreStoredScrambledWithTheKeysOfTheSettings) {
    InstallListed({{"ini\\net.ini", "port=7000"}});
    const std::string stored = testfiles::ReadFile(work_ / "ini/hash.ini");
    EXPECT_EQ(stored.find("net.ini"), std::string::npos);
    EXPECT_EQ(stored.size(), 2u + 11u + 20u);

    // A table written under other keys reads only with those keys in the settings.
    Kv::IConfig* nameKey = GetConfigManager()->Find("game.hash.key2");
    ASSERT_NE(nameKey, nullptr);
    const std::int32_t saved = *nameKey->GetValueInt();
    nameKey->SetInt(saved ^ 0x11);
    InstallListed({{"ini\\net.ini", "port=7000"}});
    FILETABLE withKeys(system_.get());
    ASSERT_TRUE(withKeys.Load("ini\\hash.ini"));
    EXPECT_EQ(Names(withKeys), std::vector<std::string>{"ini\\net.ini"});
    nameKey->SetInt(saved);
    FILETABLE withDefaults(system_.get());
    ASSERT_TRUE(withDefaults.Load("ini\\hash.ini"));
    EXPECT_EQ(withDefaults.CountFiles(0, 16), 0);
}

TEST_F(FileTableTest, CheckFileComparesListedFilesOnly) {
    InstallListed({{"ini\\net.ini", "port=7000"}, {"ini\\gone.ini", "x"}, {"ini\\changed.ini", "old"}});
    fs::remove(work_ / "ini/gone.ini");
    Install("ini\\changed.ini", "new");
    Install("ini\\unlisted.ini", "anything");
    FILETABLE table(system_.get());
    ASSERT_TRUE(table.Load("ini\\hash.ini"));

    EXPECT_TRUE(table.CheckFile("ini\\net.ini"));
    EXPECT_TRUE(table.CheckFile("INI\\NET.INI"));
    EXPECT_FALSE(table.CheckFile("ini\\gone.ini"));
    EXPECT_FALSE(table.CheckFile("ini\\changed.ini"));
    EXPECT_TRUE(table.CheckFile("ini\\unlisted.ini"));
    EXPECT_TRUE(table.CheckFile("readme.md"));
}

TEST_F(FileTableTest, LibrariesAreDigestedFromThePrivateFolderWhenACopyIsThere) {
    const SHA1DIGEST shipped = Install("bin\\render.dll", "shipped");
    Install("client.exe.local\\render.dll", "shipped");
    Install("bin\\render.dll", "replaced by the system");
    const SHA1DIGEST other = Install("bin\\sound.dll", "sound");
    WriteTable({{"bin\\render.dll", shipped}, {"bin\\sound.dll", other}});
    FILETABLE table(system_.get());
    ASSERT_TRUE(table.Load("ini\\hash.ini"));

    EXPECT_TRUE(table.CheckFile("bin\\render.dll"));
    EXPECT_TRUE(table.CheckFile("bin\\sound.dll"));  // no private copy: the file itself

    Install("client.exe.local\\render.dll", "damaged copy");
    EXPECT_FALSE(table.CheckFile("bin\\render.dll"));
}

TEST_F(FileTableTest, DigestsThroughTheFileSystemAndOnDisk) {
    const SHA1DIGEST expected = Install("ini\\net.ini", "port=7000");
    const SHA1DIGEST empty = Install("ini\\empty.ini", "");
    FILETABLE table(system_.get());
    SHA1DIGEST digest;
    ASSERT_TRUE(table.DigestFile("INI\\NET.INI", &digest));
    EXPECT_EQ(digest, expected);
    ASSERT_TRUE(table.DigestDiskFile("ini\\net.ini", &digest));
    EXPECT_EQ(digest, expected);
    ASSERT_TRUE(table.DigestFile("ini\\empty.ini", &digest));
    EXPECT_EQ(digest, empty);
    EXPECT_FALSE(table.DigestFile("ini\\none.ini", &digest));
    EXPECT_FALSE(table.DigestDiskFile("ini\\none.ini", &digest));
}

// A packed file's header says how large it is; only the bytes that come out count.
TEST_F(FileTableTest, APackedFileClaimingAHugeSizeFailsItsDigestWithoutAllocatingIt) {
    std::string packed;
    pakwriter::PutU32(packed, PakFormat::kSingleSignature1);
    pakwriter::PutU32(packed, PakFormat::kSingleSignature2);
    pakwriter::PutU32(packed, PakFormat::kSingleSignature3);
    pakwriter::PutU32(packed, 0xC0000000u);  // 3 GiB
    packed += pakwriter::Deflate("");
    ASSERT_EQ(packed.size(), 24u);
    WriteFile(work_ / "ini/pak_huge.ini", packed);
    WriteTable({{"ini\\huge.ini", DigestOf("")}});

    FILETABLE table(system_.get());
    ASSERT_TRUE(table.Load("ini\\hash.ini"));
    SHA1DIGEST digest;
    g_largestAllocation = 0;
    EXPECT_FALSE(table.DigestFile("ini\\huge.ini", &digest));
    EXPECT_FALSE(table.CheckFile("ini\\huge.ini"));
    EXPECT_LE(g_largestAllocation.load(), 1u << 20);
    EXPECT_NE(work_.ErrorLog().find("File Check: file 'ini\\huge.ini' gave 0 of the 3221225472 bytes it claims"),
              std::string::npos)
        << work_.ErrorLog();
}

TEST_F(FileTableTest, DigestsSpanManyBlocksLooseAndPacked) {
    std::string bytes;
    for (std::uint32_t i = 0; bytes.size() < 300000; ++i) bytes += std::to_string(i * 2654435761u) + ",";
    const SHA1DIGEST expected = Install("ini\\big.ini", bytes);
    WriteFile(work_ / "ini/pak_packed.ini", pakwriter::EncodeSingle(bytes));

    // A member one byte short of its claim is damaged, not a file with other contents.
    std::string cut = pakwriter::EncodeSingle(bytes.substr(0, bytes.size() - 1));
    cut[12] = static_cast<char>(bytes.size() & 0xFF);
    cut[13] = static_cast<char>((bytes.size() >> 8) & 0xFF);
    cut[14] = static_cast<char>((bytes.size() >> 16) & 0xFF);
    WriteFile(work_ / "ini/pak_short.ini", cut);

    FILETABLE table(system_.get());
    SHA1DIGEST digest;
    g_largestAllocation = 0;
    ASSERT_TRUE(table.DigestFile("ini\\big.ini", &digest));
    EXPECT_EQ(digest, expected);
    ASSERT_TRUE(table.DigestFile("ini\\packed.ini", &digest));
    EXPECT_EQ(digest, expected);
    EXPECT_LT(g_largestAllocation.load(), bytes.size());  // streamed, never held whole
    EXPECT_FALSE(table.DigestFile("ini\\short.ini", &digest));
    EXPECT_NE(work_.ErrorLog().find("File Check: file 'ini\\short.ini' gave " + std::to_string(bytes.size() - 1) +
                                    " of the " + std::to_string(bytes.size()) + " bytes it claims"),
              std::string::npos)
        << work_.ErrorLog();
}

TEST_F(FileTableTest, LauncherFiles) {
    EXPECT_TRUE(IsLauncherFile("KelvaraLauncher.exe"));
    EXPECT_TRUE(IsLauncherFile("kelvaralauncher.EXE"));
    EXPECT_TRUE(IsLauncherFile("TERRAIN\\TerrainGfx.dat"));
    EXPECT_FALSE(IsLauncherFile("END"));
    EXPECT_FALSE(IsLauncherFile("terrain\\terraingfx.dat.bak"));
    EXPECT_FALSE(IsLauncherFile("kelvara.exe"));
    EXPECT_FALSE(IsLauncherFile(nullptr));
}

TEST_F(FileTableTest, StartupCheckPassesAnIntactInstallation) {
    InstallListed({{"ini\\net.ini", "port=7000"}, {"kelvara.exe", "program"}});
    const auto [shown, threw] = StartupCheck();
    EXPECT_FALSE(threw);
    EXPECT_EQ(shown, "");
}

TEST_F(FileTableTest, StartupCheckListsTenNamesThenDotsAndCountsAll) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 12; ++i) files.emplace_back("ini\\file" + std::to_string(i + 10) + ".ini", "good");
    InstallListed(files);
    for (const auto& [name, bytes] : files) Install(name, "bad");

    const auto [shown, threw] = StartupCheck();
    EXPECT_TRUE(threw);
    std::string list;
    for (int i = 0; i < 10; ++i) list += "ini\\file" + std::to_string(i + 10) + ".ini\n";
    EXPECT_EQ(shown, "File System Check failed: 12 file(s) corrupt or missing:\n\n" + list +
                         "...\n\nThe application will now shutdown. You may use the\nKelvaraLauncher's \"Check "
                         "Files...\" option to scan and\nrepair the broken files.");
    const std::string log = work_.ErrorLog();
    EXPECT_NE(log.find("File Check: file 'ini\\file21.ini' is corrupt, missing, or has been modified. (critical error!)"),
              std::string::npos)
        << log;
}

TEST_F(FileTableTest, StartupCheckIgnoresLauncherFilesAndUncheckedKinds) {
    InstallListed({{"KelvaraLauncher.exe", "launcher"}, {"scripts\\main.lua", "print()"},
                   {"gfx\\iface\\hud.dds", "image"}, {"ini\\net.ini", "port=7000"}});
    Install("KelvaraLauncher.exe", "another launcher");
    Install("scripts\\main.lua", "changed");
    fs::remove(work_ / "gfx/iface/hud.dds");

    const auto [shown, threw] = StartupCheck();
    EXPECT_FALSE(threw);
    EXPECT_EQ(shown, "");
    const std::string log = work_.ErrorLog();
    EXPECT_NE(log.find("File Check: file 'KelvaraLauncher.exe' is corrupt, missing, or has been modified. (not critical)"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("main.lua"), std::string::npos);
    EXPECT_EQ(log.find("hud.dds"), std::string::npos);
}

TEST_F(FileTableTest, StartupCheckWithoutAUsableTable) {
    for (bool writeTable : {false, true}) {
        SCOPED_TRACE(writeTable ? "only unlisted kinds" : "no table");
        fs::remove(work_ / "ini/hash.ini");
        if (writeTable) WriteTable({{"readme.md", DigestOf("x")}, {"gfx\\world\\sky.dds", DigestOf("y")}});
        const auto [shown, threw] = StartupCheck();
        EXPECT_TRUE(threw);
        EXPECT_EQ(shown, "File System Check failed: could not load file table");
    }
}

TEST_F(FileTableTest, QuietCheckReturnsTheBadNamesWithoutAMessageBox) {
    bool boxShown = false;
    platform::testing::SetMessageBoxHandler([&](const std::string&, const std::string&, unsigned int) {
        boxShown = true;
        return IDOK;
    });
    std::string bad = "untouched";
    EXPECT_FALSE(CheckInstalledFilesQuiet(bad));  // no table yet
    EXPECT_EQ(bad, "untouched");

    InstallListed({{"scripts\\main.lua", "print()"}, {"ini\\net.ini", "port=7000"}, {"kelvara.exe", "program"}});
    EXPECT_TRUE(CheckInstalledFilesQuiet(bad));
    EXPECT_EQ(bad, "untouched");

    Install("scripts\\main.lua", "changed");  // the quiet form checks scripts too
    fs::remove(work_ / "kelvara.exe");
    EXPECT_FALSE(CheckInstalledFilesQuiet(bad));
    EXPECT_EQ(bad, "kelvara.exe\nscripts\\main.lua");
    EXPECT_FALSE(boxShown);
}

TEST_F(FileTableTest, LongNamesAreRefusedByTheWriter) {
    std::string table;
    EXPECT_FALSE(EncodeFileTableRecord(table, std::string(512, 'a') + ".ini", DigestOf(""), GetFileTableKeys()));
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(EncodeFileTableRecord(table, std::string(507, 'a') + ".ini", DigestOf(""), GetFileTableKeys()));
}

}  // namespace
