/*
 * Runs the mkinstall program as a child process on throwaway source folders, then checks its exit
 * code, its stderr text and the install folder it leaves. The MkinstallTest fixture supplies one
 * small source tree that a test adds to before calling Install(); a second Install() on the same
 * folders shows what is replaced, removed or kept. Archives are read back in this process through
 * the client's own calls, and a ClientFolder on the install folder has to exist before files are
 * opened by client name. Two parameterised suites at the end feed in unusable models and wrong
 * command lines and expect that no output folder appears.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "host/vfile.h"
#include "host/diskpath.h"
#include "host/vfile_pak.h"
#include "tests/support/buildpaths.h"
#include "tests/support/animfiles.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::RunChild;
using testfiles::TempFolder;
using testfiles::WriteFile;

namespace {

const std::string kMkinstall = testfiles::BinaryDir() + "/tools/mkinstall";

// The bytes the client reads under name, or "<not found>".
std::string ReadAsClient(const char* name) {
    // The name is looked up in the folder a ClientFolder has set up, so a caller makes one first.
    // An empty file gives "", which stays distinct from "<not found>". The stream buffer iterators
    // take the bytes raw, so line ends and null bytes reach the comparison unchanged.
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak(name);
    if (!file) return "<not found>";
    return std::string(std::istreambuf_iterator<char>(*file), std::istreambuf_iterator<char>());
}

// Looks only at the folder's direct entries, not below them. The directory iterator promises no
// order, so a comparison with a longer list would have to sort first; the callers here expect one
// name or none. A folder that does not exist makes the iterator throw.
std::vector<std::string> EntriesNamed(const fs::path& folder, const std::string& suffix) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The length test has to come first: the sizes are unsigned, so for the name "a" and the
        // suffix ".pak" 1 - 4 would wrap to a huge position and compare() would throw.
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(name);
    }
    return names;
}

// A cube on one bone, written under two names.
const char* kCubeSource = "writes props/a.act\nwrites Props/B.act\nmaterial m 200 10 10\nbone b - 0 0 0\n"
                          "cube b m -1 0 -1 1 2 1\n";

// The body the client reads from an actor file's bytes; null when it reads none.
kvBody* ReadBody(const std::string& bytes) {
    // The container is opened over this reader's file, so the reader has to stay alive until both
    // closes below are done.
    animfiles::Reader reader(bytes);
    kvVFile* container = kvVFile_OpenNewSystem(reader.get(), VFileKind::Container, nullptr, nullptr,
                                               VFileOpen::ReadOnly | VFileOpen::Directory);
    // A failed step leaves a null pointer that makes the next step skip its call, so bytes that
    // are no container and a container without "Body" both end as a null body.
    kvVFile* file = container ? kvVFile_Open(container, "Body", VFileOpen::ReadOnly) : nullptr;
    kvBody* body = file ? kvBody_CreateFromFile(file, 1, nullptr) : nullptr;
    // The member is closed before the container it was opened from. The body is used after both
    // are closed, and the caller has to free it with kvBody_Destroy.
    kvVFile_Close(file);
    kvVFile_Close(container);
    return body;
}

// GoogleTest makes a new fixture object for each test, so every test starts with its own temporary
// folder and no install folder. State carries over only between Install() calls inside one test.
class MkinstallTest : public ::testing::Test {
protected:
    // The "\r\n" line ends would show a copy that translates text, and the capital in "Language"
    // one that changes names. The program file is plain text, so a successful run also shows that
    // mkinstall accepts an executable whatever its format.
    void SetUp() override {
        WriteFile(dir_ / "data/ini/net.ini", "[net]\r\nport=7000\r\n");
        WriteFile(dir_ / "data/Language/en/Text.ini", "text\n");
        WriteFile(dir_ / "data/definitions/items.csv", "id;name\n1;knife\n");
        WriteFile(dir_ / "game.bin", "not really a program");
    }

    // Takes the sources as they stand at the moment of the call, so a test edits Data() between
    // two calls to play an upgrade. Only the result is returned; each test judges the exit code
    // itself.
    testfiles::ChildResult Install() {
        return RunChild({kMkinstall, "--data", Data().string(), "--exe", (dir_ / "game.bin").string(), "--out",
                         Out().string()},
                        dir_.path());
    }

    fs::path Data() const { return dir_ / "data"; }
    // Only a path: the fixture never creates the folder. That lets a test take its absence after a
    // refused run as proof that nothing was written.
    fs::path Out() const { return dir_ / "install"; }

    TempFolder dir_;
};

TEST_F(MkinstallTest, CopiesDataTreeAndExecutable) {
    const auto run = Install();
    // Tells a program that could not be launched from one that ran and failed; only the second has
    // an exit code worth comparing.
    ASSERT_TRUE(run.started);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    EXPECT_EQ(ReadFile(Out() / "ini/net.ini"), "[net]\r\nport=7000\r\n");
    EXPECT_EQ(ReadFile(Out() / "Language/en/Text.ini"), "text\n");
    EXPECT_EQ(ReadFile(Out() / "definitions/items.csv"), "id;name\n1;knife\n");
    // The source is called game.bin, yet the installed program has a fixed name that does not
    // depend on --exe.
    EXPECT_EQ(ReadFile(Out() / "kelvara"), "not really a program");
    // permissions() is a bit mask, so the owner's execute bit is picked out with &: mode 0644
    // leaves none, mode 0755 leaves owner_exec.
    const auto perms = fs::status(Out() / "kelvara").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
}

// The client finds its fonts through the disk resolver under these spellings.
TEST_F(MkinstallTest, InstallsFontsWhereTheClientOpensThem) {
    // The fixture puts no font into Data(), so the fonts found below are ones mkinstall adds on
    // its own.
    const auto run = Install();
    ASSERT_EQ(run.exitCode, 0) << run.err;

    // The list mixes "Fonts" with "fonts" and names one font in two spellings, so resolving must
    // not depend on case. The last entry has no folder at all and has to be found from the install
    // root.
    for (const char* clientPath : {".\\Fonts\\ARIBLK.ttf", ".\\Fonts\\arial.ttf", ".\\Fonts\\KVLOGI18.ttf",
                                   ".\\fonts\\kvlogi18.ttf", ".\\fonts\\Kvgoth__.ttf", "courbd.ttf"}) {
        SCOPED_TRACE(clientPath);
        const auto path = ResolveDiskPath(Out(), clientPath);
        ASSERT_TRUE(path.has_value());
        const std::string bytes = ReadFile(*path);
        ASSERT_GT(bytes.size(), 1000u);
        // The length 4 is needed because the literal starts with a null byte; built without it,
        // the string would be empty and could never match the four bytes read.
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x00\x01\x00\x00", 4)) << "not a TrueType file";
    }
}

TEST_F(MkinstallTest, SecondRunReplacesItsOwnFilesAndKeepsThePlayers) {
    // kelvara.yaml and ini/iface.ini are in the sources and are also written by the player later.
    // The first run must install them, since none is there yet, and the second must leave the
    // player's versions alone. The texts differ (Version=2 shipped, Version=3 played), so an
    // overwrite would show.
    WriteFile(Data() / "kelvara.yaml", "defaults: true\n");
    WriteFile(Data() / "worlds/keep/.placeholder", "");
    WriteFile(Data() / "ini/iface.ini", "[HEADER]\r\nVersion=2\r\n");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_EQ(ReadFile(Out() / "kelvara.yaml"), "defaults: true\n");
    EXPECT_EQ(ReadFile(Out() / "ini/iface.ini"), "[HEADER]\r\nVersion=2\r\n") << "the sample layout when none is there";

    // What the player's runs write.
    WriteFile(Out() / "logs/Init.Log", "old log");
    WriteFile(Out() / "kelvara.yaml", "player: settings\n");
    WriteFile(Out() / "KELVARA.INI", "//kelvara INIFILE \r\nNETBASEIP = \"1.2.3.4:7000\"");
    WriteFile(Out() / "shots/shot0000.jpg", "picture");
    WriteFile(Out() / "ini/iface.ini", "[HEADER]\r\nVersion=3\r\n[team]\r\nX=40\r\n");
    // The sources change between the runs.
    WriteFile(Data() / "ini/net.ini", "[net]\r\nport=7001\r\n");
    // Two kinds of removal: "definitions" disappears as a folder, while "worlds/keep" loses its
    // only file but stays as an empty folder. The second run has to drop the first from the
    // install folder and keep the second.
    fs::remove_all(Data() / "definitions");
    fs::remove(Data() / "worlds/keep/.placeholder");
    WriteFile(Data() / "ini/control.ini", "new\n");

    const auto run = Install();
    ASSERT_EQ(run.exitCode, 0) << run.err;

    EXPECT_EQ(ReadFile(Out() / "logs/Init.Log"), "old log");
    EXPECT_EQ(ReadFile(Out() / "kelvara.yaml"), "player: settings\n");
    EXPECT_EQ(ReadFile(Out() / "KELVARA.INI"), "//kelvara INIFILE \r\nNETBASEIP = \"1.2.3.4:7000\"");
    EXPECT_EQ(ReadFile(Out() / "shots/shot0000.jpg"), "picture");
    EXPECT_EQ(ReadFile(Out() / "ini/iface.ini"), "[HEADER]\r\nVersion=3\r\n[team]\r\nX=40\r\n")
        << "the layout the client wrote stays";

    // From here on the files are mkinstall's own: changed sources replace the old copies, new ones
    // are added and dropped ones disappear.
    EXPECT_EQ(ReadFile(Out() / "ini/net.ini"), "[net]\r\nport=7001\r\n");
    EXPECT_EQ(ReadFile(Out() / "ini/control.ini"), "new\n");
    EXPECT_FALSE(fs::exists(Out() / "definitions")) << "a folder the sources dropped stays behind";
    EXPECT_FALSE(fs::exists(Out() / "worlds/keep/.placeholder"));
    EXPECT_TRUE(fs::is_directory(Out() / "worlds/keep")) << "an empty source folder is still installed";
    // value() throws when the font cannot be resolved, which GoogleTest reports as a failure of
    // this test.
    EXPECT_TRUE(fs::exists(ResolveDiskPath(Out(), ".\\Fonts\\arial.ttf").value()));
    EXPECT_EQ(ReadFile(Out() / "kelvara"), "not really a program");
}

// Player files are matched as the client matches names: without regard to case.
TEST_F(MkinstallTest, KeepsPlayerFilesWhateverTheirCase) {
    // The test above has this file as KELVARA.INI; here it is spelled "Kelvara.ini" and the
    // sources ship one too. The first run may install the shipped text because no such file exists
    // yet; after that the client's text has to win.
    WriteFile(Data() / "Kelvara.ini", "shipped");
    ASSERT_EQ(Install().exitCode, 0);
    WriteFile(Out() / "Kelvara.ini", "written by the client");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_EQ(ReadFile(Out() / "Kelvara.ini"), "written by the client");
}

// World 1 of the world list becomes the product INI file's start world, unless the
// player's file already names one; the rest of the player's file stays.
TEST_F(MkinstallTest, TheListsWorldOneBecomesTheStartWorldOnlyWhereNoneIsSet) {
    const std::string header = "//kelvara INIFILE \r\n";
    // World 2 stands first in the list, so taking the first line in place of number 1 would yield
    // "worlds\b.bsp". The blank in "a b.bsp" checks that the quoted name is taken whole.
    WriteFile(Data() / "worlds/worlds.ini", "set 2 \"worlds\\b.bsp\" ;\nset 1 \"worlds\\a b.bsp\" ;\n");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_EQ(ReadFile(Out() / "KELVARA.INI"), header + "WORLDFILE1 = \"worlds\\a b.bsp\"");
    // The list is only read for its world 1; it is still installed byte for byte like other data.
    EXPECT_EQ(ReadFile(Out() / "worlds/worlds.ini"), ReadFile(Data() / "worlds/worlds.ini"));

    // The key is in lower case and names a world other than the list's number 1. The file comes
    // back unchanged only if the key is matched without regard to case and its value is respected.
    const std::string chosen = header + "NETBASEIP = \"1.2.3.4:7000\"\r\nworldfile1 = \"worlds\\b.bsp\"";
    WriteFile(Out() / "KELVARA.INI", chosen);
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_EQ(ReadFile(Out() / "KELVARA.INI"), chosen) << "the player's start world stands";

    // The player's last line has no line end, so mkinstall has to put "\r\n" in front of the key
    // it appends; otherwise both settings would run together on one line.
    WriteFile(Out() / "KELVARA.INI", header + "NETBASEIP = \"1.2.3.4:7000\"");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_EQ(ReadFile(Out() / "KELVARA.INI"),
              header + "NETBASEIP = \"1.2.3.4:7000\"\r\nWORLDFILE1 = \"worlds\\a b.bsp\"");
}

TEST_F(MkinstallTest, WithoutAListOrItsWorldOneNoStartWorldIsWritten) {
    // Three runs share one install folder: no list, a list with only world 2, then a list with
    // world 1. The first two must leave no INI file, so the third has to create it, header line
    // included.
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_FALSE(fs::exists(Out() / "KELVARA.INI"));
    // The list is found as the client finds it, whatever the case of its name.
    WriteFile(Data() / "Worlds/Worlds.INI", "set 2 \"worlds\\b.bsp\" ;\n");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_FALSE(fs::exists(Out() / "KELVARA.INI"));
    WriteFile(Data() / "Worlds/Worlds.INI", "set 1 \"worlds\\c.bsp\" ;\n");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_EQ(ReadFile(Out() / "KELVARA.INI"), "//kelvara INIFILE \r\nWORLDFILE1 = \"worlds\\c.bsp\"");
}

TEST_F(MkinstallTest, AMalformedWorldListStopsBeforeInstalling) {
    // The first entry lacks its closing ";", so the parser meets the next line's "set" where it
    // expects one. The second line is well formed and must not rescue the list.
    WriteFile(Data() / "worlds/worlds.ini", "set 1 \"worlds\\a.bsp\"\nset 2 \"worlds\\b.bsp\" ;\n");
    const auto run = Install();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("worlds.ini: RSCFILE : Bad token, ; expected"), std::string::npos) << run.err;
    // The missing folder shows that the list is parsed before the first file is copied, so a bad
    // list never leaves half an installation.
    EXPECT_FALSE(fs::exists(Out()));

    // This entry is well formed but too long: "worlds\" is 7 characters, the x's are 100 and
    // ".bsp" is 4, which makes 111 against a limit of 99.
    WriteFile(Data() / "worlds/worlds.ini", "set 1 \"worlds\\" + std::string(100, 'x') + ".bsp\" ;\n");
    const auto longName = Install();
    EXPECT_EQ(longName.exitCode, 1);
    EXPECT_NE(longName.err.find("more than 99 characters"), std::string::npos) << longName.err;
    EXPECT_FALSE(fs::exists(Out()));
}

// The sample installation carries its models only as an archive the client reads.
TEST(MkinstallSample, ModelsComeFromTheArchive) {
    // Installs the source tree's real data folder in place of the fixture's small one, so changes
    // to the sample models or their index can make this test fail.
    TempFolder dir;
    const fs::path out = dir / "install";
    WriteFile(dir / "game.bin", "exe");
    const auto run = RunChild({kMkinstall, "--data", testfiles::SourceDir() + "/data", "--exe", (dir / "game.bin").string(),
                               "--out", out.string()},
                              dir.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const std::string shipped = ReadFile(testfiles::SourceDir() + "/data/models/models.ini");
    // Guards the comparisons below: a missing or nearly empty models.ini would make equal contents
    // and a smaller packed size mean little.
    ASSERT_GT(shipped.size(), 100u);
    EXPECT_FALSE(fs::exists(out / "models")) << "models installed loose as well";
    ASSERT_TRUE(fs::is_regular_file(out / "models.pak"));

    const PakIndex* index = LoadPakIndex("models.pak", out / "models.pak");
    ASSERT_NE(index, nullptr);
    // Index keys are relative to the archive, so the key is "models.ini", while the client asks
    // for "models\models.ini" with the archive's name as the folder.
    const auto member = index->entries.find("models.ini");
    ASSERT_NE(member, index->entries.end());
    // size is the length of the unpacked content and storedSize the length inside the archive; a
    // member that was merely stored would have both equal.
    EXPECT_EQ(member->second.size, shipped.size());
    EXPECT_LT(member->second.storedSize, member->second.size) << "member not compressed";

    testfiles::ClientFolder client(out);
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(ReadAsClient("models\\models.ini"), shipped);
    EXPECT_EQ(ReadAsClient(".\\Models\\MODELS.INI"), shipped) << "the client's spelling of names varies";
    // Every model the index names is built from the actor sources, which stay out.
    for (const auto& [name, entry] : index->entries) EXPECT_EQ(name.find(".txt"), std::string::npos) << name;
    for (const char* model : {"misc\\box.act", "static\\crate.act", "static\\lamp.act", "weapons\\pistol.act",
                              "player\\male.act", "player\\female.act", "misc\\barrel.act", "items\\medkit.act",
                              "grass_A.act"}) {
        SCOPED_TRACE(model);
        const std::string bytes = ReadAsClient((std::string("models\\") + model).c_str());
        // ReadAsClient reports a missing file as ordinary text. Without this check "<not found>"
        // would go to ReadBody as if it were the bytes of an actor.
        ASSERT_NE(bytes, "<not found>");
        kvBody* body = ReadBody(bytes);
        ASSERT_NE(body, nullptr);
        // A non-fatal check, so that a body without bones is still freed below and the loop goes
        // on to the next model.
        EXPECT_GE(body->BoneCount, 1);
        kvBody_Destroy(body);
    }
    // The player figure as the client loads it: it walks, its feet on the floor.
    animfiles::Reader maleFile(ReadAsClient("models\\player\\male.act"));
    kvActor_Def* male = kvActor_DefCreateFromFile(maleFile.get(), 1);
    ASSERT_NE(male, nullptr);
    ASSERT_NE(male->Body, nullptr);
    EXPECT_EQ(kvBody_GetLodCount(male->Body), 3);
    EXPECT_TRUE(male->Body->Quad.HasQuad);
    kvMotion* walk = kvActor_GetMotionByName(male, "walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_NE(kvActor_GetMotionByName(male, "idle"), nullptr);
    // The actor is built on the definition, so it is destroyed first and the definition after it.
    kvActor* actor = kvActor_Create(male);
    ASSERT_NE(actor, nullptr);
    kvTransform rest, stride;
    // The resting position has to be read before SetPose, because the same query afterwards
    // returns the posed one.
    ASSERT_TRUE(kvActor_GetBoneTransform(actor, "l_shin", &rest));
    kvActor_SetPose(actor, walk, 0.0f, nullptr);
    ASSERT_TRUE(kvActor_GetBoneTransform(actor, "l_shin", &stride));
    // Forward is -z, so the value must fall by more than 3: a shin resting at z = 0 would have to
    // be below -3 at the start of the walk.
    EXPECT_LT(stride.Translation.Z, rest.Translation.Z - 3) << "the left knee swings forward, to -z";
    // Measured with the walk pose still set. The lowest point must lie within 2 units of y = 0 and
    // the highest above 60, which catches a figure that floats, sinks or is built at the wrong
    // scale.
    kvExtBox box;
    ASSERT_TRUE(kvActor_GetDynamicAABoundingBox(actor, &box));
    EXPECT_NEAR(box.Mins.Y, 0, 2);
    EXPECT_GT(box.Maxs.Y, 60);
    kvActor_Destroy(&actor);
    kvActor_DefDestroy(&male);
    // The rest of the sources stay loose.
    EXPECT_EQ(ReadFile(out / "ini/net.ini"), ReadFile(testfiles::SourceDir() + "/data/ini/net.ini"));
}

// Nested members, a loose copy left by an earlier installer, a member the sources
// dropped: after the second run there is one archive with exactly the new sources.
TEST_F(MkinstallTest, SecondRunRewritesTheArchive) {
    // The folder and file names mix upper and lower case, while the reads further down use lower
    // case only, so the names have to be matched regardless of case.
    WriteFile(Data() / "models/models.ini", "first\n");
    WriteFile(Data() / "models/Static/Crate.ACT", std::string(3000, 'c'));
    WriteFile(Data() / "models/misc/box.act", "box");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_FALSE(fs::exists(Out() / "models"));

    // An earlier installer put the models in loose and listed them as its own.
    WriteFile(Out() / "models/models.ini", "loose and stale");
    {
        // Append mode keeps the entries the first run recorded, and binary mode keeps the bare
        // "\n". The enclosing block closes the stream, so the added line is on disk before the
        // next run reads the list.
        std::ofstream manifest(Out() / ".mkinstall-files", std::ios::app | std::ios::binary);
        manifest << "models/models.ini\n";
    }
    // The new text is 512 bytes (10 + 500 + 2) against the 6 of "first\n", so neither the old
    // member nor the stale loose copy can pass for it.
    const std::string models = "[models]\r\n" + std::string(500, 'm') + "\r\n";
    WriteFile(Data() / "models/models.ini", models);
    fs::remove(Data() / "models/misc/box.act");

    const auto run = Install();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(Out() / "models")) << "the loose copy would hide the archive";
    // Comparing the whole list also fixes the count: a second archive under another name would
    // fail here. The next check makes sure that no temporary file is left beside it.
    EXPECT_EQ(EntriesNamed(Out(), ".pak"), std::vector<std::string>{"models.pak"});
    EXPECT_TRUE(EntriesNamed(Out(), ".mkinstall-tmp").empty());

    // Read only now: the client keeps an archive's index for the rest of the run.
    testfiles::ClientFolder client(Out());
    ASSERT_TRUE(client.ok());
    EXPECT_EQ(ReadAsClient("models\\models.ini"), models);
    EXPECT_EQ(ReadAsClient("models\\static\\crate.act"), std::string(3000, 'c'));
    EXPECT_EQ(ReadAsClient("models\\misc\\box.act"), "<not found>");
    // A file outside the archive is still found loose through the same client call, so packing the
    // models did not disturb the rest.
    EXPECT_EQ(ReadAsClient("ini\\net.ini"), "[net]\r\nport=7000\r\n");

    // Without the folder in the sources the archive goes too.
    fs::remove_all(Data() / "models");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_TRUE(EntriesNamed(Out(), ".pak").empty());
}

// Two sources whose member names differ only by case, or a shipped file the
// archive would overwrite, stop the run before the archive is written.
TEST_F(MkinstallTest, RefusesSourcesTheArchiveCannotHold) {
    // Needs a file system that tells case apart; elsewhere the second write would land on the
    // first file and there would be no clash to refuse.
    WriteFile(Data() / "models/Box.act", "one");
    WriteFile(Data() / "models/box.act", "two");
    auto run = Install();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("box.act"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Out() / "models.pak"));

    // Clears the first clash, so the next failure can only come from the new one. The remaining
    // box.act still calls for an archive, whose name the shipped models.pak already takes.
    fs::remove(Data() / "models/Box.act");
    WriteFile(Data() / "models.pak", "shipped");
    run = Install();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("models.pak"), std::string::npos) << run.err;
    EXPECT_NE(ReadFile(Out() / "models.pak"), "shipped");
}

TEST_F(MkinstallTest, BuildsActorSourcesIntoTheArchive) {
    // The source lies in models/src, but its "writes" lines decide where the models go:
    // props/a.act and Props/B.act, counted from the models folder.
    WriteFile(Data() / "models/src/cube.act.txt", kCubeSource);
    WriteFile(Data() / "models/models.ini", "FREE\r\nset 1 \".\\models\\props\\a.act\" ;\r\nset 2 \".\\Models\\PROPS\\b.act\" ;\r\n");
    const auto run = Install();
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const PakIndex* index = LoadPakIndex("models.pak", Out() / "models.pak");
    ASSERT_NE(index, nullptr);
    for (const auto& [name, entry] : index->entries) EXPECT_EQ(name.find(".txt"), std::string::npos) << name;
    testfiles::ClientFolder client(Out());
    ASSERT_TRUE(client.ok());
    // One source wrote both names, so their bytes must be equal, and the second name is asked for
    // in another case than models.ini uses.
    const std::string a = ReadAsClient("models\\props\\a.act");
    EXPECT_EQ(ReadAsClient(".\\models\\Props\\B.act"), a);
    EXPECT_EQ(ReadAsClient("models\\src\\cube.act.txt"), "<not found>") << "a source went in";
    kvBody* body = ReadBody(a);
    ASSERT_NE(body, nullptr);
    // A cube has 6 sides of 2 triangles each, hence 12 faces.
    EXPECT_EQ(body->Levels[0].FaceCount, 12);
    // The source line says "material m 200 10 10", and the red value arrives as 200, not scaled
    // down to the range 0 to 1.
    EXPECT_FLOAT_EQ(body->Materials[0].Red, 200);
    kvBody_Destroy(body);
    EXPECT_FALSE(fs::exists(Out() / "models"));
}

struct BadModels {
    // Becomes the last part of the test's name, so it has to be unique in the suite and made of
    // letters and digits only.
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;  // below the data folder
    const char* message;                                     // part of what stderr must say
};

// Does not build on MkinstallTest, so the data folder holds one ini file and whatever the case
// adds, and no other file can cause the failure.
class MkinstallBadModelsTest : public ::testing::TestWithParam<BadModels> {};

// Nothing is installed when the models cannot all be made.
TEST_P(MkinstallBadModelsTest, StopsBeforeInstalling) {
    TempFolder dir;
    WriteFile(dir / "game.bin", "exe");
    WriteFile(dir / "data/ini/net.ini", "x");
    for (const auto& [name, text] : GetParam().files) WriteFile(dir / "data" / name, text);
    const auto run = RunChild({kMkinstall, "--data", (dir / "data").string(), "--exe", (dir / "game.bin").string(),
                               "--out", (dir / "out").string()},
                              dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// The first case makes a.act but its index also asks for c.act, which no source writes. In the
// second the only bone is b, and the third line of the source uses c, hence ":3:" in the message.
// The third has two sources writing the same names. In the last the shipped A.ACT and the built
// a.act differ only by case, which still counts as the same model.
INSTANTIATE_TEST_SUITE_P(
    Models, MkinstallBadModelsTest,
    ::testing::Values(
        BadModels{"IndexNamesAMissingModel",
                  {{"models/cube.act.txt", kCubeSource},
                   {"models/models.ini", "set 1 \".\\models\\props\\a.act\" ;\nset 2 \".\\models\\props\\c.act\" ;\n"}},
                  "names model 'props/c.act'"},
        BadModels{"FaultySource", {{"models/cube.act.txt", "writes a.act\nbone b - 0 0 0\nvertex c 0 0 0 0 0\n"}},
                  "cube.act.txt:3: unknown bone 'c'"},
        BadModels{"TwoSourcesOneModel",
                  {{"models/one.act.txt", kCubeSource}, {"models/two.act.txt", kCubeSource}},
                  "both make model"},
        BadModels{"SourceOverShippedFile",
                  {{"models/cube.act.txt", kCubeSource}, {"models/props/A.ACT", "shipped"}},
                  "would be replaced by the model"}),
    [](const ::testing::TestParamInfo<BadModels>& info) { return std::string(info.param.name); });

struct BadCall {
    // Used as the end of the test's name, so only letters and digits are allowed and no two cases
    // may share one.
    const char* name;
    std::vector<std::string> args;  // "@" stands for the test's folder
    const char* message;            // part of what stderr must say
};

class MkinstallBadCallTest : public ::testing::TestWithParam<BadCall> {};

TEST_P(MkinstallBadCallTest, FailsClearlyAndInstallsNothing) {
    TempFolder dir;
    WriteFile(dir / "data/ini/net.ini", "x");
    WriteFile(dir / "game.bin", "exe");
    // A plain file for the case that passes it as --out, where a folder is needed.
    WriteFile(dir / "afile", "in the way");

    std::vector<std::string> args{kMkinstall};
    // Copied, because the parameter is const and the "@" has to be rewritten. The folder is only
    // known once the test runs, so "@/out" turns into the temporary folder's path plus "/out" here
    // and not in the table.
    for (std::string arg : GetParam().args) {
        // Searching backwards from position 0 can only match the first character, so an "@"
        // further inside an argument stays as it is.
        if (arg.rfind('@', 0) == 0) arg = dir.path().string() + arg.substr(1);
        args.push_back(arg);
    }
    const auto run = RunChild(args, dir.path());
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut);
    // Accepts any positive code, since these cases are about the message and the untouched disk,
    // not about a particular number.
    EXPECT_GT(run.exitCode, 0);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
    // Matters for the case that puts the output inside the data folder, where a check of "out"
    // alone would miss a folder made there.
    EXPECT_FALSE(fs::exists(dir / "data/out"));
}

// Each command line is right except for one thing, so the expected message can be pinned to that
// thing. "Twice" repeats --data with the same value, which shows that repetition itself is refused
// and not just a contradiction. "NoValue" ends with --out, so nothing follows that could be taken
// as its value.
INSTANTIATE_TEST_SUITE_P(
    Arguments, MkinstallBadCallTest,
    ::testing::Values(
        BadCall{"NoExe", {"--data", "@/data", "--out", "@/out"}, "missing --exe"},
        BadCall{"MissingExe", {"--data", "@/data", "--exe", "@/nothere", "--out", "@/out"}, "/nothere"},
        BadCall{"ExeIsFolder", {"--data", "@/data", "--exe", "@/data", "--out", "@/out"}, "is no file"},
        BadCall{"MissingData", {"--data", "@/nodata", "--exe", "@/game.bin", "--out", "@/out"}, "/nodata"},
        BadCall{"NoValue", {"--data", "@/data", "--exe", "@/game.bin", "--out"}, "--out needs a value"},
        BadCall{"Twice", {"--data", "@/data", "--data", "@/data", "--exe", "@/game.bin", "--out", "@/out"},
                "--data given twice"},
        BadCall{"Unknown", {"--data", "@/data", "--exe", "@/game.bin", "--out", "@/out", "--fast"},
                "unknown argument '--fast'"},
        BadCall{"OutIsFile", {"--data", "@/data", "--exe", "@/game.bin", "--out", "@/afile"}, "is no folder"},
        BadCall{"OutInsideData", {"--data", "@/data", "--exe", "@/game.bin", "--out", "@/data/out"},
                "must not contain"}),
    [](const ::testing::TestParamInfo<BadCall>& info) { return std::string(info.param.name); });

}  // namespace
