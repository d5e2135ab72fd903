// The sample installation's start-up files, read with the client's own readers
// from an installation assembled by mkinstall from the real sources.
#include "tools/mkinstall/startupfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/commandparser.h"
#include "host/exception.h"
#include "host/filetable.h"
#include "host/rscfile.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"
#include "host/vfile_pak.h"
#include "host/vfile_vfs.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/win32/profile.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "host/hostcontext.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::RunChild;
using testfiles::TempFolder;
using testfiles::WorkingFolder;
using testfiles::WriteFile;

namespace {

const std::string kMkinstall = testfiles::BinaryDir() + "/tools/mkinstall";

// Any bytes serve as the program here, since mkinstall is given the file only to install it. The
// result is returned unchecked because some tests expect a refusal, and out may already hold an
// installation, as when the cache test installs twice.
testfiles::ChildResult InstallSample(const fs::path& work, const fs::path& data, const fs::path& out) {
    WriteFile(work / "game.bin", "not really a program");
    return RunChild({kMkinstall, "--data", data.string(), "--exe", (work / "game.bin").string(), "--out", out.string()},
                    work);
}

// A missing file gives a marker text, so that it can be told from an empty file, which gives "".
// The stream buffer iterators read raw bytes, white space included, which the binary files need.
std::string ReadAsClient(const char* name) {
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak(name);
    if (!file) return "<not found>";
    return std::string(std::istreambuf_iterator<char>(*file), std::istreambuf_iterator<char>());
}

// The text of the EXCEPTION a call throws, or "" when it throws none.
template <typename Call>
std::string Thrown(Call call) {
    // Only EXCEPTION is turned into text. An exception of another type passes through to the test
    // framework and fails the test there.
    try {
        call();
    } catch (const EXCEPTION& e) {
        return e.GetText();
    }
    return "";
}

// One installation for the whole suite; each test sees it as the client's
// installation folder and working folder, as the installed client does.
class SampleInstallation : public ::testing::Test {
protected:
    // Runs once before the suite's first test, because running mkinstall for every test would be
    // slow. A failure is stored as text here and asserted in each SetUp, so that every test names
    // the cause instead of failing on missing files.
    static void SetUpTestSuite() {
        dir_ = new TempFolder;
        const auto run = InstallSample(dir_->path(), testfiles::SourceDir() + "/data", *dir_ / "install");
        installError_ = run.exitCode == 0 ? "" : "mkinstall failed: " + run.err;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // The search folders and the base folder belong to the whole process, so their old values are
    // saved before being replaced. The installation error is asserted first, since nothing after
    // it makes sense without an installation.
    void SetUp() override {
        ASSERT_EQ(installError_, "");
        for (const fs::path& folder : GetSearchFolders()) savedSearch_.push_back(folder.string());
        savedBase_ = GetBaseFolder();
        ASSERT_TRUE(SetSearchFolders({Install().string()}));
        ASSERT_TRUE(SetBaseFolder(Install().string()));
        working_ = std::make_unique<WorkingFolder>(Install());
    }
    // Undoes SetUp in reverse order. It also runs when SetUp stopped at an assertion: working_ is
    // then still empty, which reset() accepts, and an empty saved base folder is not put back.
    void TearDown() override {
        working_.reset();
        SetSearchFolders(savedSearch_);
        if (!savedBase_.empty()) SetBaseFolder(savedBase_.string());
    }

    static fs::path Install() { return *dir_ / "install"; }

    // The caller's fallback comes back when the section, key or file is missing. The buffer holds
    // 99 characters and the closing zero; a longer value would be cut.
    static std::string Profile(const char* section, const char* key, const char* fallback, const char* file) {
        char value[100] = {};
        GetPrivateProfileStringA(section, key, fallback, value, sizeof value, file);
        return value;
    }

private:
    // Static because the suite's tests share one installation. A test that changes a file in it
    // has to put the file back.
    static TempFolder* dir_;
    static std::string installError_;
    std::vector<std::string> savedSearch_;
    fs::path savedBase_;
    // A pointer, so that the working folder is entered in SetUp and left in TearDown and not with
    // the fixture's own lifetime.
    std::unique_ptr<WorkingFolder> working_;
};

TempFolder* SampleInstallation::dir_ = nullptr;
std::string SampleInstallation::installError_;

// ---- resource index files

struct IndexCase {
    const char* path;
    // Chooses both the manager that ManagerOf creates and the way the file's lines are read, so it
    // must suit the path.
    int kind;
    WORD bank;
    WORD index;
    const char* name1;
    // Empty when the entry has no second name.
    const char* name2;
    std::string numbers;  // as Numbers() describes the entry
};

// Every kind other than textures and models gets the sound manager. A null context is enough here,
// as these managers are only filled and searched; loading a bitmap takes a context with an engine
// manager, which the texture test sets up.
std::unique_ptr<BASERESOURCEMGR> ManagerOf(int kind) {
    if (kind == RscKind::Textures) return std::make_unique<TEXTURERSCMGR>(nullptr);
    if (kind == RscKind::Models) return std::make_unique<ACTORRSCMGR>(nullptr);
    return std::make_unique<SOUNDRSCMGR>(nullptr);
}

// What the numbers of an entry became: the parameter, and for models the size,
// attribute and distances.
std::string Numbers(int kind, const RSCENTRY& entry) {
    char text[160];
    // %g drops trailing zeros, so a radius of 30 and a height of 180 read "r30 h180" and the
    // expected texts can stay short. Only models carry the size, attribute and distances, so other
    // kinds print the parameter alone.
    if (kind == RscKind::Models)
        std::snprintf(text, sizeof text, "%d r%g h%g a%d [%g %g %g %g]", entry.param, entry.radius, entry.height,
                      entry.attribute, entry.distances[0], entry.distances[1], entry.distances[2], entry.distances[3]);
    else
        std::snprintf(text, sizeof text, "%d", entry.param);
    return text;
}

TEST_F(SampleInstallation, ResourceIndexFilesParseIntoTheirBanks) {
    const std::vector<IndexCase> cases = {
        {".\\gfx\\gfx.ini", RscKind::Textures, 0, 1, ".\\GFX\\MainMenu\\mmCursor.bmp",
         ".\\GFX\\MainMenu\\mmCursor_alpha.bmp", "-1"},
        {".\\gfx\\gfx.ini", RscKind::Textures, 1, 1, ".\\gfx\\particles\\spark.bmp",
         ".\\gfx\\particles\\spark_alpha.bmp", "2"},
        {".\\gfx\\gfx.ini", RscKind::Textures, 5, 1, ".\\gfx\\items\\medkit.bmp", "", "-1"},
        {".\\gfx\\gfx.ini", RscKind::Textures, 3, 601, ".\\gfx\\misc\\loading\\picture.bmp", "", "-1"},
        {".\\gfx\\gfx.ini", RscKind::Textures, 2, 104, ".\\gfx\\decals\\shadow.bmp",
         ".\\gfx\\decals\\shadow_alpha.bmp", "-1"},
        // Read out of models.pak: the sample ships no loose models folder.
        {".\\models\\models.ini", RscKind::Models, 0, 1, ".\\models\\misc\\box.act", "",
         "-1 r0 h0 a0 [0 300 500 1000]"},
        {".\\models\\models.ini", RscKind::Models, 1, 2, ".\\models\\static\\lamp.act", "",
         "-1 r0 h0 a0 [0 200 400 800]"},
        {".\\models\\models.ini", RscKind::Models, 3, 1, ".\\models\\player\\male.act", "",
         "-1 r30 h180 a0 [0 300 500 1000]"},
        {".\\models\\models.ini", RscKind::Models, 5, 1, ".\\models\\items\\medkit.act", "",
         "-1 r0 h0 a-2 [0 300 500 1000]"},
        {".\\sound\\Sound.ini", RscKind::Sounds, 0, 1, ".\\sound\\SFX-terminal_click.wav", "", "-1"},
        {".\\sound\\Sound.ini", RscKind::Sounds, 6, 1, ".\\sound\\HIT\\ricochet.wav", "", "-1"},
        // The placed mine's model and its arming sound.
        {".\\models\\models.ini", RscKind::Models, 5, 16, ".\\models\\items\\mine.act", "",
         "-1 r0 h0 a0 [0 300 500 1000]"},
        {".\\sound\\Sound.ini", RscKind::Sounds, 5, 20, ".\\sound\\FIR\\mine_arm.wav", "", "-1"},
        // A grenade's bounce.
        {".\\sound\\Sound.ini", RscKind::Sounds, 5, 16, ".\\sound\\FIR\\grenade_bounce.wav", "", "-1"},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " bank " + std::to_string(c.bank) + " index " + std::to_string(c.index));
        // A new manager for each case, so that an entry read for an earlier case cannot satisfy a
        // later one.
        std::unique_ptr<BASERESOURCEMGR> manager = ManagerOf(c.kind);
        bool read = false;
        // read stays false if the call throws, so a throw fails this check with its text and the
        // next one as well.
        EXPECT_EQ(Thrown([&] { read = ReadResourceIndex(nullptr, c.path, c.kind, manager.get()); }), "");
        EXPECT_TRUE(read);
        // FindEntry takes the index first and the bank second, the reverse of the order in the
        // table above.
        const RSCENTRY* entry = manager->FindEntry(c.index, c.bank);
        // An assertion and not an expectation, because the lines below dereference the entry. It
        // ends the whole test, so the cases after a missing entry are not tried.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->name, c.name1);
        EXPECT_EQ(entry->second, c.name2);
        EXPECT_EQ(Numbers(c.kind, *entry), c.numbers);
    }
}

// The model pre-cache walks bank 0 of the actor index; the comments of the
// files must not turn into entries either. Every section a missing index can fall
// back in has its index 0.
TEST_F(SampleInstallation, ResourceIndexFilesHoldExactlyTheirEntries) {
    // The counts are exact: a line added to or removed from one of the sample's index files has to
    // be matched here, for example 84 becoming 85 for one more texture.
    const struct {
        const char* path;
        int kind;
        std::size_t entries;
        std::vector<WORD> fallbackSections;
    } files[] = {
        {".\\gfx\\gfx.ini", RscKind::Textures, 84, {0, 1, 2, 3, 4}},
        {".\\models\\models.ini", RscKind::Models, 27, {0, 3}},
        {".\\sound\\Sound.ini", RscKind::Sounds, 86, {1, 2}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        std::unique_ptr<BASERESOURCEMGR> manager = ManagerOf(file.kind);
        EXPECT_EQ(Thrown([&] { ReadResourceIndex(nullptr, file.path, file.kind, manager.get()); }), "");
        EXPECT_EQ(manager->EntryCount(), file.entries);
        for (WORD section : file.fallbackSections) EXPECT_NE(manager->FindEntry(0, section), nullptr) << section;
    }
}

// The world screens' textures come from the installed files as the client reads them:
// the loading picture 601 of section MISC, and for an index no line names, MISC 0.
TEST_F(SampleInstallation, TheTextureManagerServesTheLoadingPictureAndTheFallback) {
    // The order of these declarations matters: the context points at the engine and the manager at
    // the context, and destruction in reverse order takes the manager down first.
    testsupport::TestGenMgr engine;
    ASSERT_TRUE(engine.OpenFileSystem());
    HOSTCONTEXT context{};
    context.engineManager = &engine;
    context.effectsOn = 1;
    TEXTURERSCMGR textures(&context);
    ASSERT_EQ(Thrown([&] { ReadResourceIndex(nullptr, ".\\gfx\\gfx.ini", RscKind::Textures, &textures); }), "");
    // The last three cases ask for indexes that have no line of their own and expect the size of
    // their section's entry 0.
    const struct Case {
        WORD section, index;
        int width, height;
    } cases[] = {
        {3, 601, 256, 144},  // the loading picture
        {3, 600, 16, 128},   // the loading bars
        {3, 612, 32, 32},    // an overlay
        {3, 22, 64, 64},     // the screen noise's two tiles
        {3, 23, 64, 64},
        {3, 101, 64, 64},    // a terrain layer
        {3, 652, 256, 256},  // the interface: scroll bar sheet, skins and their slim variants
        {3, 900, 512, 512},
        {3, 901, 512, 512},
        {3, 850, 512, 512},
        {3, 851, 512, 512},
        {3, 980, 64, 64},    // the bitmap buttons' sheet
        {2, 104, 64, 64},    // the shadow, with its alpha
        {3, 599, 32, 32},    // no line names it: MISC 0
        {2, 99, 32, 32},     // DECALS 0
        {0, 42, 32, 32},     // FREE 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.section) + "/" + std::to_string(c.index));
        // The cast is right only because this manager was filled from the texture index, whose
        // resources are bitmaps.
        auto* bitmap = static_cast<kvBitmap*>(textures.GetRef(c.index, c.section));
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(kvBitmap_Width(bitmap), c.width);
        EXPECT_EQ(kvBitmap_Height(bitmap), c.height);
        // Gives back the reference taken above. For an index with an entry the release has to
        // succeed; for one served by the fallback, such as 599 in section 3, no entry exists and a
        // false result is accepted.
        EXPECT_TRUE(textures.ReleaseRef(c.index, c.section) || !textures.FindEntry(c.index, c.section));
    }
    // The shadow's line names a second picture, shadow_alpha.bmp, and here it must have become the
    // bitmap's alpha part.
    EXPECT_NE(static_cast<kvBitmap*>(textures.GetRef(104, 2))->AlphaBitmap, nullptr);
    // Every sound the index names is installed, the fallbacks included.
    for (const char* name : {".\\sound\\SFX\\fallback.wav", ".\\sound\\LOP\\fallback_loop.wav"})
        EXPECT_NE(ReadAsClient(name), "<not found>") << name;
}

// ---- language and texts

TEST_F(SampleInstallation, LanguageFolderHoldsBothTextFilesSoNoFallbackIsNeeded) {
    // The fallback "ENG" differs on purpose from the expected "en", so a missing file or key fails
    // the assertion below instead of passing unnoticed.
    const std::string language = Profile("INI", "LANGUAGE", "ENG", ".\\ini\\language.ini");
    ASSERT_EQ(language, "en");

    // As the host localises ".\Text.ini": the language folder in front.
    const std::string folder = ".\\Language\\" + language + "\\";
    // One manager for each file, so that a text missing from one cannot be supplied by the other.
    TEXTRSCMGR texts(nullptr);
    TEXTRSCMGR scripts(nullptr);
    EXPECT_EQ(Thrown([&] { texts.ParseTextFile((folder + "Text.ini").c_str(), "no-fallback.ini", RscKind::Texts); }),
              "");
    EXPECT_EQ(
        Thrown([&] { scripts.ParseTextFile((folder + "LuaRsc.ini").c_str(), "no-fallback.ini", RscKind::Texts); }),
        "");
    // The text's number comes first and its set second: (1, 7) is text 1 of set 7.
    EXPECT_STREQ(texts.GetText(1, 0), "no text");
    EXPECT_STREQ(texts.GetText(1, 7), "A small medical kit.");    // ITEMDESC
    EXPECT_STREQ(scripts.GetText(1, 10), "Welcome to Kelvara.");  // LUA
    const std::set<std::string> variants = {"The door is locked.", "It will not open."};
    // Text 2 of set 10 has two variants and each call may return either. Twenty draws must all
    // come from the pair, but the test does not demand that both turn up, since chance could
    // repeat one. The set holds strings, so the comparison is by content and not by pointer.
    for (int pick = 0; pick < 20; ++pick) EXPECT_EQ(variants.count(scripts.GetText(2, 10)), 1u);
}

// The key bindings show each action by the text 3000 + id of set 5.
TEST_F(SampleInstallation, EveryBindableActionHasItsText) {
    TEXTRSCMGR texts(nullptr);
    ASSERT_EQ(
        Thrown([&] { texts.ParseTextFile(".\\Language\\en\\Text.ini", "no-fallback.ini", RscKind::Texts); }), "");
    int actions = 0;
    // The ids have gaps, so the loop goes through the range and skips those without a real name.
    // Action 12, if it has one, is expected at text 3012.
    for (int id = 0; id < 512; ++id) {
        const std::string name = INPUTMGR::GetActionName(id);
        if (name == "unknown action!" || name == "none") continue;
        ++actions;
        EXPECT_EQ(texts.GetText(static_cast<WORD>(3000 + id), 5), name) << "action " << id;
    }
    // Guards against an empty pass: if every id were skipped, the loop would have compared
    // nothing.
    EXPECT_GT(actions, 50);
}

// ---- command files

class RecordingOwner : public COMMANDPARSER::Owner {
public:
    // Message 10001 carries the name of a variable as a C string. It is copied into a std::string,
    // so the record does not depend on the parser's buffer. Every message is answered with true,
    // recorded or not.
    bool Receive(int id, int, const void* data) override {
        if (id == 10001 && data) announced.emplace_back(static_cast<const char*>(data));
        return true;
    }
    CONSOLE* GetConsole() override { return &console; }

    std::vector<std::string> announced;
    testfiles::RecordingConsole console;
};

// Runs a command file line by line as the start-up does: a line feed ends a
// line, "//" drops the rest of it.
void RunCommandFile(const fs::path& file, COMMANDPARSER& parser) {
    // ReadFile reports a missing file by the text "<missing>", which would otherwise be executed
    // as a command.
    const std::string bytes = ReadFile(file);
    ASSERT_NE(bytes, "<missing>") << file;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        // The slice keeps its line feed, and a last line without one runs to the end of the file.
        // For "a\nb" the slices are "a\n" and "b". Since end always lies past start, the loop
        // moves on even over blank lines.
        end = end == std::string::npos ? bytes.size() : end + 1;
        std::string line = bytes.substr(start, end - start);
        // The cut takes the line feed with it, so a line that is only a comment reaches the parser
        // as an empty text. The search knows nothing of quotes: "//" inside a quoted text would be
        // cut too.
        if (const std::size_t comment = line.find("//"); comment != std::string::npos) line.erase(comment);
        parser.Execute(line.c_str());
        start = end;
    }
}

TEST_F(SampleInstallation, CommandFilesSetTheirConsoleVariables) {
    // Declared before the parser, which keeps a pointer to it, so that it is destroyed after the
    // parser.
    RecordingOwner owner;
    COMMANDPARSER parser(&owner);
    RunCommandFile(Install() / "ini/net.ini", parser);
    RunCommandFile(Install() / "ini/control.ini", parser);

    // Listed in the order the files set them, net.ini before control.ini, because the names and
    // printed lines are compared as whole sequences below.
    const std::vector<std::pair<std::string, double>> expected = {
        {"net_logvalue", 1},    {"net_showstats", 0},    {"ctrl_mousefac", 1.0},
        {"ctrl_mouseinvert", 0}, {"ctrl_externalcam", 0}, {"ctrl_externaldist", 100}, {"ctrl_renderhud", 1},
    };
    std::vector<std::string> names;
    std::vector<std::string> printed;
    for (const auto& [name, value] : expected) {
        // A null text shows that the variable was stored as a number; a value read as a word would
        // have made it a text.
        EXPECT_EQ(parser.GetVariableText(name.c_str()), nullptr) << name << " became a text";
        EXPECT_DOUBLE_EQ(parser.GetVariable(name.c_str()), value) << name;
        names.push_back(name);
        char line[80];
        // Builds the line the console should have received. %f gives six decimals, so
        // ctrl_externaldist expects " ctrl_externaldist = 100.000000", with the space in front.
        std::snprintf(line, sizeof line, " %s = %f", name.c_str(), value);
        printed.emplace_back(line);
    }
    // Equality of the whole list also catches a variable that is announced twice or that is not
    // expected at all.
    EXPECT_EQ(owner.announced, names);
    // Any word of a comment left on a line would end up on top of the stack
    // and change what the line prints.
    EXPECT_EQ(owner.console.lines, printed);
}

// ---- model cache

TEST_F(SampleInstallation, CacheSettingsSayTheFirstStartNeedsNoPrecache) {
    // The two defaults differ on purpose. A missing setting in cache.ini reads as 0 and fails
    // below, while the marker, absent from a new installation, reads as 1 and so equals the
    // shipped value.
    const int shipped = static_cast<int>(GetPrivateProfileIntA("Cache", "ModelCache", 0, ".\\ini\\cache.ini"));
    const int marker = static_cast<int>(GetPrivateProfileIntA("Cache", "ModelCache", 1, ".\\_cache_"));
    EXPECT_FALSE(fs::exists(Install() / "_cache_")) << "the marker is the client's, not shipped";
    EXPECT_EQ(shipped, 1) << "0 would be written back into the checked cache.ini";
    EXPECT_EQ(shipped, marker);

    std::unique_ptr<Kv::VFile> cache = OpenDiskFile(".\\models.tmp", VFileAccess::Read);
    ASSERT_NE(cache, nullptr) << "a missing mesh cache forces the pre-cache";
    // The opened file is moved into the container, so cache is empty from here on.
    std::unique_ptr<VDirectoryVfs> root = OpenVfsSystem(std::move(cache), VFileAccess::Read);
    ASSERT_NE(root, nullptr) << "the mesh cache is no container";
    std::unique_ptr<VFileListing> listing = root->List();
    ASSERT_NE(listing, nullptr);
    // The shipped cache is a valid container with nothing in it, which is not the same as a
    // missing or empty file.
    EXPECT_TRUE(listing->entries.empty());
}

// ---- binary start-up files

TEST_F(SampleInstallation, TerrainMarkerOpensAsAContainer) {
    // The marker is opened twice, through the kvVFile functions here and through the VFile classes
    // below, because it has to be readable by both. The first handle is closed before the second
    // opening.
    kvVFile* marker = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "terrain/c_08.tfl", nullptr, VFileOpen::ReadOnly);
    EXPECT_NE(marker, nullptr) << "the start-up stops with 'Unable to load GameCD data'";
    kvVFile_Close(marker);

    std::unique_ptr<Kv::VFile> file = OpenDiskFile("terrain\\c_08.tfl", VFileAccess::Read);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(OpenVfsSystem(std::move(file), VFileAccess::Read), nullptr);
    // Generated by the client itself; the start-up deletes it anyway.
    EXPECT_FALSE(fs::exists(Install() / "terrain/terraingfx.dat"));
}

TEST_F(SampleInstallation, ShaderNoiseIsAVolumeTheDriverTakes) {
    const std::string bytes = ReadAsClient("gfx\\shader\\noisevolume.dds");
    ASSERT_NE(bytes, "<not found>");
    D3DXIMAGE_INFO info{};
    // Reads the picture's properties from the bytes in memory without creating a texture, so no
    // device is needed.
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(bytes.data(), static_cast<UINT>(bytes.size()), &info), D3D_OK);
    EXPECT_EQ(info.ResourceType, D3DRTYPE_VOLUMETEXTURE);
    EXPECT_EQ(info.Width, 32u);
    EXPECT_EQ(info.Height, 32u);
    EXPECT_EQ(info.Depth, 32u);
    EXPECT_EQ(info.MipLevels, 1u);
    EXPECT_EQ(info.Format, D3DFMT_A8R8G8B8);
    // A DDS file starts with a 4-byte mark and a 124-byte header, 128 in all. The texels follow at
    // four bytes each: 32 * 32 * 32 * 4 = 131072, so the file is 131200 bytes long, with no room
    // for further mip levels.
    EXPECT_EQ(bytes.size(), 128u + 32u * 32u * 32u * 4u);
}

// ---- installed-file check

TEST_F(SampleInstallation, DigestTableCoversTheStartupFiles) {
    // The empty name stands for the current folder, which the fixture has made the installation.
    kvVFile* folder = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                            VFileOpen::ReadOnly | VFileOpen::Directory);
    ASSERT_NE(folder, nullptr);
    std::set<std::string> listed;
    {
        // The table is given the folder's pointer, so the inner block ends its life before the
        // folder is closed.
        FILETABLE table(folder);
        ASSERT_TRUE(table.Load("ini\\hash.ini"));
        // Both bounds are inclusive; the range has to be selected before NextFile walks the
        // entries.
        table.SelectBuckets(0, FILETABLE::kBucketCount - 1);
        std::string name;
        SHA1DIGEST digest;
        while (table.NextFile(&name, &digest)) listed.insert(name);
        // Names are compared byte for byte, so they need the table's own spelling, with
        // backslashes and the same capitals.
        for (const char* file : {"ini\\net.ini", "ini\\control.ini", "ini\\language.ini", "ini\\cache.ini",
                                 "ini\\keys.def", "gfx\\gfx.ini", "sound\\Sound.ini", "Language\\en\\Text.ini",
                                 "Language\\en\\LuaRsc.ini", "models.pak", "Fonts\\KVLOGI18.ttf"}) {
            EXPECT_EQ(listed.count(file), 1u) << file << " is not in the table";
            EXPECT_TRUE(table.CheckFile(file)) << file;
        }
    }
    kvVFile_Close(folder);
    // The mesh cache changes as the engine renders, so a digest of it would make a later check
    // fail on a sound installation.
    EXPECT_EQ(listed.count("models.tmp"), 0u);

    // The starting text shows whether a passing check leaves the caller's string alone.
    std::string bad = "untouched";
    EXPECT_TRUE(CheckInstalledFilesQuiet(bad));
    EXPECT_EQ(bad, "untouched");
}

TEST_F(SampleInstallation, ChangedStartupFileFailsTheCheck) {
    const fs::path file = Install() / "ini/language.ini";
    const std::string original = ReadFile(file);
    // The added line is a comment, so the settings mean the same as before; the check has to
    // notice the changed bytes alone.
    WriteFile(file, original + "; changed\r\n");
    std::string bad;
    const bool passed = CheckInstalledFilesQuiet(bad);
    // Put back before any expectation is evaluated, because the other tests of the suite use the
    // same installation.
    WriteFile(file, original);
    EXPECT_FALSE(passed);
    EXPECT_EQ(bad, "ini\\language.ini");
    EXPECT_TRUE(CheckInstalledFilesQuiet(bad));
}

// ---- what mkinstall makes

// The engine rewrites its mesh cache as it renders; a new install keeps it.
TEST(MkinstallStartupFiles, KeepsTheModelCacheTheClientWrote) {
    TempFolder dir;
    // One source file is enough: mkinstall makes the cache and the noise volume itself, and both
    // are read back below.
    WriteFile(dir / "data/ini/cache.ini", "[Cache]\r\nModelCache=1\r\n");
    ASSERT_EQ(InstallSample(dir.path(), dir / "data", dir / "out").exitCode, 0);
    const std::string made = ReadFile(dir / "out/models.tmp");
    ASSERT_EQ(made.substr(0, 4), "VF00");

    // Both made files are altered before the second install, and they are treated differently: the
    // cache must keep the new text, while the noise volume must return to its first content.
    WriteFile(dir / "out/models.tmp", "written by the engine");
    const std::string noise = ReadFile(dir / "out/gfx/shader/noisevolume.dds");
    WriteFile(dir / "out/gfx/shader/noisevolume.dds", "damaged");
    const auto run = InstallSample(dir.path(), dir / "data", dir / "out");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "out/models.tmp"), "written by the engine");
    EXPECT_EQ(ReadFile(dir / "out/gfx/shader/noisevolume.dds"), noise) << "made files are the installer's own";
    // The cache is left out of the installer's list of files, in keeping with its being the
    // client's to change.
    EXPECT_EQ(ReadFile(dir / "out/.mkinstall-files").find("models.tmp"), std::string::npos);
}

TEST(MkinstallStartupFiles, RefusesSourcesAtTheNamesItMakes) {
    for (const char* name : {"terrain/c_08.tfl", "gfx/shader/noisevolume.dds", "models.tmp"}) {
        SCOPED_TRACE(name);
        // A new folder for each name, so that the refusal can only come from the one file written
        // into it.
        TempFolder dir;
        WriteFile(dir / "data" / name, "shipped");
        const auto run = InstallSample(dir.path(), dir / "data", dir / "out");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find("would be replaced"), std::string::npos) << run.err;
        // The refusal has to come before anything is written, so not even the output folder may
        // exist.
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// ---- the noise volume itself

int Texel(const std::string& dds, int x, int y, int z, int channel) {
    // Skips the 128 bytes of header; x runs fastest, then y, then z, four bytes a texel. Texel 1,
    // 2, 3 has number (3 * 32 + 2) * 32 + 1 = 3137, so its channel 0 lies at 128 + 12548 = 12676.
    // The cast keeps bytes from 128 up from turning negative where char is signed. The edge is
    // fixed at 32.
    return static_cast<unsigned char>(dds[128 + ((z * 32 + y) * 32 + x) * 4 + channel]);
}

TEST(NoiseVolume, WrapsWithoutASeamAndVaries) {
    const std::string dds = startupfiles::EncodeNoiseVolume(32, 8, 7);
    ASSERT_EQ(dds.size(), 128u + 32u * 32u * 32u * 4u);
    // The greatest step between neighbours along x within the volume. It is the measure for seam,
    // the greatest step between the texels that meet when the volume repeats.
    int inside = 0;
    int seam = 0;
    std::set<int> values;
    for (int z = 0; z < 32; ++z) {
        for (int y = 0; y < 32; ++y) {
            for (int channel = 0; channel < 4; ++channel) {
                // Stops one short of the edge because each turn also reads x + 1.
                for (int x = 0; x + 1 < 32; ++x) {
                    inside = std::max(inside, std::abs(Texel(dds, x + 1, y, z, channel) - Texel(dds, x, y, z, channel)));
                    values.insert(Texel(dds, x, y, z, channel));
                }
                seam = std::max(seam, std::abs(Texel(dds, 0, y, z, channel) - Texel(dds, 31, y, z, channel)));
                // y and z are used here as the two free coordinates of each face, so the loops
                // that run anyway cover the full 32 by 32 texels on all three axes.
                seam = std::max(seam, std::abs(Texel(dds, y, 0, z, channel) - Texel(dds, y, 31, z, channel)));
                seam = std::max(seam, std::abs(Texel(dds, y, z, 0, channel) - Texel(dds, y, z, 31, channel)));
            }
        }
    }
    // A step across the edge may be as large as the largest inside, but no larger: with 20 inside,
    // 20 passes and 21 fails.
    EXPECT_LE(seam, inside) << "the volume does not tile";
    EXPECT_LT(inside, 128) << "neighbours jump like white noise";
    // Counted over all four channels together, out of 256 possible values, so that a nearly flat
    // volume, which would pass both checks above, fails here.
    EXPECT_GT(values.size(), 200u);
    EXPECT_EQ(startupfiles::EncodeNoiseVolume(32, 8, 7), dds) << "the same seed must give the same file";
    EXPECT_NE(startupfiles::EncodeNoiseVolume(32, 8, 8), dds);
}

TEST(NoiseVolume, RefusesSizesItCannotTile) {
    // Each pair is an edge and a period. Either may not be zero, and 30 is no multiple of 8, while
    // 32 is four periods. 512 is a multiple of 8, so it is refused for a reason other than a
    // remainder.
    for (const auto& [edge, period] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 8}, {32, 0}, {30, 8}, {512, 8}}) {
        EXPECT_THROW(startupfiles::EncodeNoiseVolume(edge, period, 1), std::invalid_argument) << edge << "/" << period;
    }
}

}  // namespace
