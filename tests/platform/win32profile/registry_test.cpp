#include <sys/stat.h>

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/win32/registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace {

using platformtest::ScopedEnv;
using testfiles::ReadFile;
using testfiles::TempFolder;
using testfiles::WriteFile;

constexpr const char* kKelvara = "Software\\Brindlow\\Kelvara";

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() : config("XDG_CONFIG_HOME", temp.path().c_str()) {}

    std::filesystem::path File() const { return temp / "kelvara" / "registry.txt"; }

    // The default value of key\sub, or "<error N>" when the query fails.
    static std::string Query(HKEY key, LPCSTR sub) {
        char buffer[100];
        LONG size = sizeof buffer;
        const LONG result = RegQueryValueA(key, sub, buffer, &size);
        if (result != static_cast<LONG>(ERROR_SUCCESS)) return "<error " + std::to_string(result) + ">";
        EXPECT_EQ(size, static_cast<LONG>(std::strlen(buffer) + 1));
        return buffer;
    }

    static void Set(HKEY key, LPCSTR sub, LPCSTR value) {
        ASSERT_EQ(RegSetValueA(key, sub, REG_SZ, value, static_cast<DWORD>(std::strlen(value))),
                  static_cast<LONG>(ERROR_SUCCESS));
    }

    TempFolder temp;
    ScopedEnv config;
};

TEST_F(RegistryTest, CreateSetCloseOpenQueryRoundTrip) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKelvara, &key), static_cast<LONG>(ERROR_SUCCESS));
    ASSERT_NE(key, nullptr);
    const std::string awkward = "quote\" back\\slash \x01\n\xE9 end ";
    Set(key, "UserName", "player one");
    Set(key, "Password", "00ff17a2c3d4e5f6");
    Set(key, "SaveLogin", "ON");
    Set(key, "Awkward", awkward.c_str());
    Set(key, "SaveLogin", "OFF");  // a second write replaces the first
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_SUCCESS));

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "software\\BRINDLOW\\kelvara", &again), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(Query(again, "UserName"), "player one");
    EXPECT_EQ(Query(again, "PASSWORD"), "00ff17a2c3d4e5f6");
    EXPECT_EQ(Query(again, "SaveLogin"), "OFF");
    EXPECT_EQ(Query(again, "Awkward"), awkward);
    EXPECT_EQ(RegCloseKey(again), static_cast<LONG>(ERROR_SUCCESS));

    // The value is the sub-key's own default value, reachable from the root too.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\UserName"), "player one");
    HKEY user = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\UserName", &user),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(Query(user, nullptr), "player one");
    EXPECT_EQ(Query(user, ""), "player one");
    RegCloseKey(user);
}

TEST_F(RegistryTest, MissingKeysAndValues) {
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, kKelvara, &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(key, nullptr);
    EXPECT_FALSE(std::filesystem::exists(File()));  // reading creates nothing

    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKelvara, &key), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(Query(key, "UserName"), "<error 2>");
    EXPECT_EQ(Query(key, nullptr), "");  // a key without a default value reads as empty

    // Parents were created with the key; a second create opens the key.
    HKEY parent = nullptr;
    EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Brindlow", &parent), static_cast<LONG>(ERROR_SUCCESS));
    RegCloseKey(parent);
    HKEY same = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKelvara, &same), static_cast<LONG>(ERROR_SUCCESS));
    RegCloseKey(same);
    RegCloseKey(key);
}

TEST_F(RegistryTest, QueryBufferSizes) {
    Set(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\UserName", "abcdef");
    struct Case {
        LONG size;
        LONG result;
        LONG sizeAfter;
        std::string text;  // the buffer, which starts as "#########"
    };
    const Case cases[] = {
        {7, static_cast<LONG>(ERROR_SUCCESS), 7, "abcdef"},
        {100, static_cast<LONG>(ERROR_SUCCESS), 7, "abcdef"},
        {6, static_cast<LONG>(ERROR_MORE_DATA), 7, "#########"},
        {0, static_cast<LONG>(ERROR_MORE_DATA), 7, "#########"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        char buffer[10] = "#########";
        LONG size = c.size;
        EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\UserName", buffer, &size), c.result);
        EXPECT_EQ(size, c.sizeAfter);
        EXPECT_EQ(std::string(buffer), c.text);
    }
    LONG size = 0;
    EXPECT_EQ(RegQueryValueA(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\UserName", nullptr, &size),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(size, 7);
}

TEST_F(RegistryTest, FileIsPrivateAndFollowsXdgConfigHome) {
    Set(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\SaveLogin", "ON");
    struct stat info {};
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Rewrites keep the mode and leave no temporary file beside it.
    Set(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\SaveLogin", "OFF");
    ASSERT_EQ(stat(File().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(File().parent_path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"registry.txt"}));

    // Without XDG_CONFIG_HOME (or with a relative one) the file is under ~/.config.
    for (const char* xdg : {static_cast<const char*>(nullptr), "relative/config"}) {
        SCOPED_TRACE(xdg ? xdg : "<unset>");
        TempFolder home;
        ScopedEnv homeVar("HOME", home.path().c_str());
        ScopedEnv xdgVar("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\SaveLogin"), "<error 2>");
        Set(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\SaveLogin", "ON");
        EXPECT_TRUE(std::filesystem::exists(home / ".config" / "kelvara" / "registry.txt"));
    }
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\SaveLogin"), "OFF");
}

TEST_F(RegistryTest, DamagedFileReadsAsEmptyAndStaysUntilAWrite) {
    for (const std::string& damaged : {std::string("\"HKEY_CURRENT_USER\\\\Software\"=\"open"),
                                      std::string("garbage line\n"), std::string("\"a\"=\"b\" trailing\n"),
                                      std::string("\"bad \\q escape\"\n"), std::string("\x00\xff\x10\x7f", 4)}) {
        SCOPED_TRACE(damaged);
        WriteFile(File(), damaged);
        ::testing::internal::CaptureStderr();
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software"), "<error 2>");
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find("damaged"), std::string::npos) << errors;
        EXPECT_EQ(ReadFile(File()), damaged);

        ::testing::internal::CaptureStderr();
        Set(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\UserName", "fresh");
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\UserName"), "fresh");
        EXPECT_NE(ReadFile(File()), damaged);
    }
}

TEST_F(RegistryTest, HandleAndArgumentErrors) {
    HKEY key = nullptr;
    const HKEY bogus = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x12345));
    EXPECT_EQ(RegOpenKeyA(bogus, "Software", &key), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegCreateKeyA(bogus, "Software", &key), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Query(bogus, "x"), "<error 6>");
    EXPECT_EQ(RegSetValueA(bogus, "x", REG_SZ, "v", 1), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegCloseKey(bogus), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software", nullptr), static_cast<LONG>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "x", 4u, "v", 1), static_cast<LONG>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "x", REG_SZ, nullptr, 0), static_cast<LONG>(ERROR_INVALID_PARAMETER));

    ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, kKelvara, &key), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(RegCloseKey(key), static_cast<LONG>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(Query(key, "UserName"), "<error 6>");  // a closed handle is gone
}

TEST_F(RegistryTest, RootsKeepSeparateTrees) {
    Set(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\UserName", "user");
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Software\\Brindlow\\Kelvara\\UserName"), "<error 2>");
    Set(HKEY_LOCAL_MACHINE, "Software\\Brindlow\\Kelvara\\UserName", "machine");
    EXPECT_EQ(Query(HKEY_CURRENT_USER, "Software\\Brindlow\\Kelvara\\UserName"), "user");
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, "Software\\Brindlow\\Kelvara\\UserName"), "machine");
}

TEST_F(RegistryTest, AFailedWriteKeepsTheOldStateAndNoTemporaryFile) {
    // A folder where the file belongs makes the final rename fail.
    WriteFile(File() / "inner", "x");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\Kelvara", REG_SZ, "v", 1),
              static_cast<LONG>(ERROR_ACCESS_DENIED));
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Kelvara", &key), static_cast<LONG>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(key, nullptr);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("cannot write"), std::string::npos) << errors;
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(File().parent_path())) {
        names.insert(entry.path().filename().string());
    }
    EXPECT_EQ(names, (std::set<std::string>{"registry.txt"}));
}

}  // namespace
