// The small per-user files beside the registry file: whole, mode 0600, never half-written,
// and made only once when two writers race for the first one.
#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace {

using platform::ReadUserFile;
using platform::UserFileRead;
using platform::UserFileWrite;
using platform::WriteUserFile;
using testfiles::ReadFile;

class UserFile : public ::testing::Test {
protected:
    UserFile() : config("XDG_CONFIG_HOME", temp.path().c_str()) {}

    std::filesystem::path Folder() const { return temp / "kelvara"; }
    static unsigned Mode(const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777u;
    }

    testfiles::TempFolder temp;
    platformtest::ScopedEnv config;
};

TEST_F(UserFile, LivesBesideTheRegistryFile) {
    EXPECT_EQ(platform::RegistryFolder(), Folder());
}

TEST_F(UserFile, WrittenWholeWithMode0600AndReadBack) {
    const std::array<std::uint8_t, 5> bytes = {0x00, 0xFF, 0x0A, 0x41, 0x80};
    ASSERT_EQ(WriteUserFile("login.key", bytes, false), UserFileWrite::Written);
    EXPECT_EQ(ReadFile(Folder() / "login.key"), std::string("\x00\xFF\x0A\x41\x80", 5));
    EXPECT_EQ(Mode(Folder() / "login.key"), 0600u);
    EXPECT_EQ(Mode(Folder()), 0700u);

    std::array<std::uint8_t, 5> read{};
    EXPECT_EQ(ReadUserFile("login.key", read), UserFileRead::Read);
    EXPECT_EQ(read, bytes);
    // No temporary file stays behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()), 1);
}

TEST_F(UserFile, WithoutReplaceTheFirstFileStays) {
    const std::array<std::uint8_t, 2> first = {1, 2}, second = {3, 4};
    ASSERT_EQ(WriteUserFile("login.key", first, false), UserFileWrite::Written);
    EXPECT_EQ(WriteUserFile("login.key", second, false), UserFileWrite::Exists);
    EXPECT_EQ(ReadFile(Folder() / "login.key"), "\x01\x02");
    EXPECT_EQ(WriteUserFile("login.key", second, true), UserFileWrite::Written);
    EXPECT_EQ(ReadFile(Folder() / "login.key"), "\x03\x04");
    EXPECT_EQ(Mode(Folder() / "login.key"), 0600u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder()), std::filesystem::directory_iterator()), 1);
}

TEST_F(UserFile, MissingWrongSizedAndOddFilesAreTold) {
    std::array<std::uint8_t, 4> out{9, 9, 9, 9};
    EXPECT_EQ(ReadUserFile("login.key", out), UserFileRead::Missing);
    EXPECT_EQ(out, (std::array<std::uint8_t, 4>{}));

    testfiles::WriteFile(Folder() / "short.key", "abc");
    testfiles::WriteFile(Folder() / "long.key", "abcde");
    std::filesystem::create_directories(Folder() / "folder.key");
    for (const char* name : {"short.key", "long.key", "folder.key"}) {
        SCOPED_TRACE(name);
        out.fill(9);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ReadUserFile(name, out), UserFileRead::Unusable);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(name), std::string::npos) << log;
        EXPECT_EQ(out, (std::array<std::uint8_t, 4>{}));
    }
}

TEST_F(UserFile, NamesWithAFolderPartAreRefused) {
    const std::array<std::uint8_t, 1> byte = {1};
    std::array<std::uint8_t, 1> out{};
    for (const char* name : {"", ".", "..", "../escape", "sub/file"}) {
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(WriteUserFile(name, byte, true), UserFileWrite::Failed);
        EXPECT_EQ(ReadUserFile(name, out), UserFileRead::Unusable);
        ::testing::internal::GetCapturedStderr();
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "escape"));
}

// Something in the way of the folder fails the write even for root.
TEST_F(UserFile, AFolderThatCannotBeMadeFailsTheWrite) {
    testfiles::WriteFile(Folder(), "not a folder");
    const std::array<std::uint8_t, 1> byte = {1};
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(WriteUserFile("login.key", byte, false), UserFileWrite::Failed);
    EXPECT_EQ(WriteUserFile("login.key", byte, true), UserFileWrite::Failed);
    EXPECT_FALSE(::testing::internal::GetCapturedStderr().empty());
    EXPECT_EQ(ReadFile(Folder()), "not a folder");
}

}  // namespace
