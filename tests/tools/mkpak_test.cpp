/*
 * Runs the mkpak program as a child process and opens what it wrote with the client's reader, so
 * that packer and reader are held to the same format. The Mkpak fixture points the process-wide
 * search and base folders at its output folder and afterwards puts the earlier ones back. Its
 * tests write sources under In(), call Run() and then either read files back by client name or
 * check how the program refused. The last test calls the packing function directly, without the
 * program or the fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "host/vfile_pak.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/logfolder.h"
#include "tools/mkpak/pakwriter.h"

namespace fs = std::filesystem;
using testfiles::RunChild;
using testfiles::WriteFile;

namespace {

const std::string kMkpak = testfiles::BinaryDir() + "/tools/mkpak";

std::string ReadAll(Kv::VFile& file) {
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Bytes deflate cannot shrink.
std::string Noise(std::size_t size) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
    // 32-bit arithmetic wraps by definition.
    std::string bytes(size, '\0');
    std::uint32_t state = 99;
    for (char& c : bytes) {
        state = state * 1664525u + 1013904223u;
        // Takes the top 8 bits because the low bits of such a generator repeat quickly: with an
        // odd factor and an odd addend the lowest one just alternates, a pattern deflate could
        // use.
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

// The packer's output is checked by the client's own reader: "out" is the only
// search folder and the base folder.
class Mkpak : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(kMkpak)) << kMkpak << " is not built";
        // The old folders are recorded before they are replaced below; the setters act on the
        // whole process, and later tests would otherwise search this test's folder.
        for (const fs::path& folder : GetSearchFolders()) savedSearch_.push_back(folder.string());
        savedBase_ = GetBaseFolder();
        fs::create_directory(Out());
        ASSERT_TRUE(SetSearchFolders({Out().string()}));
        ASSERT_TRUE(SetBaseFolder(Out().string()));
    }
    void TearDown() override {
        SetSearchFolders(savedSearch_);
        // An empty path means no base folder was recorded, so there is nothing to put back.
        if (!savedBase_.empty()) SetBaseFolder(savedBase_.string());
    }

    // The child runs in work_, so a relative output name such as "x.pak" ends up there and not in
    // the folder the tests were started from.
    testfiles::ChildResult Run(const std::vector<std::string>& args) {
        std::vector<std::string> command{kMkpak};
        command.insert(command.end(), args.begin(), args.end());
        return RunChild(command, work_.path());
    }

    fs::path In() const { return work_ / "in"; }
    fs::path Out() const { return work_ / "out"; }

    testfiles::LogFolder work_;
    std::vector<std::string> savedSearch_;
    fs::path savedBase_;
};

TEST_F(Mkpak, ArchiveReadsBackThroughTheClient) {
    const std::string text = std::string(5000, 'x') + "end";
    const std::string noise = Noise(3000);
    WriteFile(In() / "text.txt", text);
    WriteFile(In() / "Noise.BIN", noise);
    WriteFile(In() / "empty.dat", "");
    WriteFile(In() / "Sub" / "Deep" / "Leaf.txt", "leaf leaf leaf leaf leaf leaf leaf leaf");

    // The archive's name matters: "maps.pak" is what makes its members readable under "maps\".
    const auto run = Run({"archive", (Out() / "maps.pak").string(), In().string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    struct Case {
        const char* request;
        std::string content;
        bool compressed;
    };
    const Case cases[] = {
        {"maps\\text.txt", text, true},
        {"maps\\noise.bin", noise, false},  // not smaller when deflated, so stored
        {"maps\\empty.dat", "", false},
        {"Maps\\SUB\\deep\\leaf.TXT", "leaf leaf leaf leaf leaf leaf leaf leaf", true},
    };
    const PakIndex* index = LoadPakIndex("maps.pak", Out() / "maps.pak");
    ASSERT_TRUE(index);
    EXPECT_EQ(index->entries.size(), 4u);
    for (const Case& c : cases) {
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak(c.request);
        ASSERT_TRUE(file) << c.request;
        EXPECT_EQ(file->GetProperties().size, c.content.size()) << c.request;
        // Compared inside EXPECT_TRUE, so a mismatch prints the request and not thousands of bytes
        // of noise.
        EXPECT_TRUE(ReadAll(*file) == c.content) << c.request;
        EXPECT_FALSE(file->bad()) << c.request;
    }
    for (const auto& [name, entry] : index->entries) {
        // The format marks a stored member by equal lengths. The noise stays at 3000 of 3000 and
        // the empty file at 0 of 0, while the 5003 bytes of text and the 39 of the leaf file
        // shrink.
        const bool compressed = entry.storedSize != entry.size;
        const bool expected = name == "text.txt" || name == "sub\\deep\\leaf.txt";
        EXPECT_EQ(compressed, expected) << name;
    }
}

TEST_F(Mkpak, StoreKeepsEveryMemberAsItIs) {
    // 4000 equal letters would shrink to almost nothing, so a stored size of exactly 4000 can only
    // come from --store.
    WriteFile(In() / "a.txt", std::string(4000, 'a'));
    const auto run = Run({"archive", (Out() / "store.pak").string(), In().string(), "--store"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const PakIndex* index = LoadPakIndex("store.pak", Out() / "store.pak");
    ASSERT_TRUE(index);
    ASSERT_EQ(index->entries.count("a.txt"), 1u);
    EXPECT_EQ(index->entries.at("a.txt").storedSize, 4000u);
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("store\\a.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(*file), std::string(4000, 'a'));
}

TEST_F(Mkpak, SinglePackedFileReadsBackUnderItsPlainName) {
    const std::string content = "single packed content " + std::string(2000, 'q');
    WriteFile(In() / "logo.bmp", content);
    // The output folder is made in advance because mkpak does not create it; a missing one is an
    // error, as the table of failing calls below shows.
    fs::create_directory(Out() / "gfx");
    const auto run = Run({"single", (In() / "logo.bmp").string(), (Out() / "gfx" / "pak_logo.bmp").string()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // On disk the file is pak_logo.bmp, a name the test chose itself; the reader finds it when
    // asked for the plain name.
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("gfx\\logo.bmp");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetProperties().size, content.size());
    EXPECT_EQ(ReadAll(*file), content);
}

TEST_F(Mkpak, NamesThatDifferOnlyByCaseAreRefused) {
    WriteFile(In() / "Same.txt", "one");
    WriteFile(In() / "same.TXT", "two");
    const auto run = Run({"archive", (Out() / "dup.pak").string(), In().string()});
    EXPECT_EQ(run.exitCode, 1);
    // The message gives the lower-case name that both files turn into, which is neither of the
    // spellings on disk.
    EXPECT_NE(run.err.find("same.txt"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(Out() / "dup.pak"));
}

TEST_F(Mkpak, WrongCommandLinesAndMissingInputsFail) {
    WriteFile(In() / "f.txt", "f");
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    // Code 2 means the command line itself is wrong: too few arguments, an unknown option or an
    // unknown command. Code 1 means it was well formed but a file or folder was missing.
    const Case cases[] = {
        {{}, 2},
        {{"archive", "x.pak"}, 2},
        {{"archive", "x.pak", In().string(), "--fast"}, 2},
        {{"single", (In() / "f.txt").string()}, 2},
        {{"unpack", "a", "b"}, 2},
        {{"archive", "x.pak", (work_ / "nothing").string()}, 1},
        {{"single", (work_ / "nothing.txt").string(), "out.dat"}, 1},
        {{"single", (In() / "f.txt").string(), (work_ / "no" / "such" / "folder.dat").string()}, 1},
    };
    for (const Case& c : cases) {
        const auto run = Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << testing::PrintToString(c.args) << run.err;
        EXPECT_FALSE(run.err.empty());
    }
    // Several cases name "x.pak" without a folder, and none of them may leave it in the child's
    // working folder.
    EXPECT_FALSE(fs::exists(work_ / "x.pak"));
}

// The packer never writes compressed data exactly as long as the original, which
// the reader would take for a stored member.
TEST(PakWriter, CompressedMembersAreAlwaysShorterThanTheirContent) {
    // A run of one letter packs to nearly the same few bytes whatever its length, so the small
    // sizes are tried closely: that is where packed and plain length can meet.
    for (std::size_t size : {0u, 1u, 2u, 9u, 10u, 11u, 12u, 100u, 5000u}) {
        for (const std::string& content : {Noise(size), std::string(size, 'z')}) {
            const pakwriter::PakRecord record = pakwriter::PackMember("f", content);
            // Equal length is allowed only when the data is the content itself. Size 0 always
            // takes this branch, as nothing can be shorter than empty.
            if (record.data.size() == content.size()) {
                EXPECT_EQ(record.data, content) << size;
            } else {
                EXPECT_LT(record.data.size(), content.size()) << size;
            }
        }
    }
}

}  // namespace
