/*
 * Checks which Linux paths SHGetKnownFolderPath gives for the known folder ids, based on HOME, the
 * XDG variables and the password entry. Most tests set the environment first and then compare the
 * result of Folder, which turns the returned buffer into a string. The variables change between
 * calls within one process, so a result must follow the current environment and not an earlier
 * one.
 */
#include <pwd.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/win32/shell.h"
#include "tests/support/scoped_env.h"

namespace {

using platformtest::ScopedEnv;

// The known folder as UTF-16, or "<failed>" when the call fails.
std::u16string Folder(REFKNOWNFOLDERID id) {
    // Starts as null, and a failing call has to leave it null, since nothing is freed on that
    // path.
    PWSTR path = nullptr;
    if (FAILED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path))) {
        EXPECT_EQ(path, nullptr);
        return u"<failed>";
    }
    std::u16string result(path);
    // The caller owns the returned buffer; the text has been copied into result before it is
    // released.
    CoTaskMemFree(path);
    return result;
}

TEST(KnownFolder, ProfileIsHome) {
    // The two bytes C3 BC must come back as the single UTF-16 unit 00FC, which shows that HOME is
    // decoded and not widened byte by byte.
    ScopedEnv home("HOME", "/tmp/kelvara home/\xC3\xBC");  // UTF-8 u with diaeresis
    EXPECT_EQ(Folder(FOLDERID_Profile), u"/tmp/kelvara home/\u00FC");
}

TEST(KnownFolder, TrailingSeparatorsAreDropped) {
    {
        // Both slashes go, and joining a subfolder adds exactly one.
        ScopedEnv home("HOME", "/home/player//");
        EXPECT_EQ(Folder(FOLDERID_Profile), u"/home/player");
        EXPECT_EQ(Folder(FOLDERID_Documents), u"/home/player/Documents");
    }
    // The root is the exception: dropping its only slash would leave an empty path. Joining must
    // not double it either, hence "/.config".
    ScopedEnv root("HOME", "/");
    // Unset so that the default below HOME applies whatever the user's own environment says.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(Folder(FOLDERID_Profile), u"/");
    EXPECT_EQ(Folder(FOLDERID_RoamingAppData), u"/.config");
}

TEST(KnownFolder, ProfileFallsBackToThePasswordEntry) {
    const passwd* entry = getpwuid(getuid());
    if (entry == nullptr || entry->pw_dir == nullptr || entry->pw_dir[0] == '\0')
        GTEST_SKIP() << "no password entry for this user";
    // Copied at once because getpwuid returns storage that a later call may overwrite. The loop
    // strips slashes as the call under test does: "/home/p/" becomes "/home/p", but "/" stays.
    std::string dir = entry->pw_dir;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::u16string expected(dir.begin(), dir.end());  // home folders are ASCII in practice
    ScopedEnv home("HOME", nullptr);
    EXPECT_EQ(Folder(FOLDERID_Profile), expected);
    // An empty HOME counts as unset and leads to the same password entry.
    ScopedEnv empty("HOME", "");
    EXPECT_EQ(Folder(FOLDERID_Profile), expected);
}

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores.
struct XdgCase {
    const char* name;
    const KNOWNFOLDERID* id;
    const char* variable;
    const char* value;  // null: unset
    const char16_t* expected;
};

class KnownFolderXdg : public ::testing::TestWithParam<XdgCase> {};

TEST_P(KnownFolderXdg, FollowsTheVariableOrItsDefault) {
    const XdgCase& c = GetParam();
    // The defaults in the table are built on this value, so it is fixed for every row.
    ScopedEnv home("HOME", "/home/p");
    ScopedEnv variable(c.variable, c.value);
    EXPECT_EQ(Folder(*c.id), c.expected);
}

// An unset, empty or relative value gives the default below HOME. The RoamingSet row also covers a
// trailing slash in a variable: "/cfg/" comes back as "/cfg".
INSTANTIATE_TEST_SUITE_P(
    Cases, KnownFolderXdg,
    ::testing::Values(
        XdgCase{"LocalSet", &FOLDERID_LocalAppData, "XDG_DATA_HOME", "/data/here", u"/data/here"},
        XdgCase{"LocalUnset", &FOLDERID_LocalAppData, "XDG_DATA_HOME", nullptr, u"/home/p/.local/share"},
        // Relative values are to be ignored.
        XdgCase{"LocalRelative", &FOLDERID_LocalAppData, "XDG_DATA_HOME", "rel/data", u"/home/p/.local/share"},
        XdgCase{"RoamingSet", &FOLDERID_RoamingAppData, "XDG_CONFIG_HOME", "/cfg/", u"/cfg"},
        XdgCase{"RoamingUnset", &FOLDERID_RoamingAppData, "XDG_CONFIG_HOME", nullptr, u"/home/p/.config"},
        XdgCase{"RoamingEmpty", &FOLDERID_RoamingAppData, "XDG_CONFIG_HOME", "", u"/home/p/.config"},
        XdgCase{"Documents", &FOLDERID_Documents, "XDG_DOCUMENTS_DIR", nullptr, u"/home/p/Documents"}),
    [](const ::testing::TestParamInfo<XdgCase>& info) { return std::string(info.param.name); });

TEST(KnownFolder, UnknownIdFailsAndLeavesNull) {
    const KNOWNFOLDERID unknown = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
    PWSTR path = reinterpret_cast<PWSTR>(&path);  // not null before the call
    EXPECT_EQ(SHGetKnownFolderPath(unknown, 0, nullptr, &path), E_FAIL);
    EXPECT_EQ(path, nullptr);
    // With nowhere to store the result even a known id fails, and with a different code than an
    // unknown id.
    EXPECT_EQ(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, nullptr), E_INVALIDARG);
    // Freeing null has to be harmless; getting past this line is the whole check.
    CoTaskMemFree(nullptr);
}

}  // namespace
