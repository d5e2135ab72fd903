// The start menu's player settings: "Ini\player.ini" in the working folder, the login in
// the per-user registry with its secret beside it, and the key table over the host's
// input manager.
#include "mainmenu/playerconfig.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "platform/testing.h"
#include "platform/win32/registry.h"
#include "tests/support/logfolder.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

constexpr const char* playerconfig_test_Key = "Software\\Brindlow\\Kelvara";
// TheSecretIsMadeOnceWithMode0600 expects this value at the end of the secret, low byte first: A1
// A1 C0 5E.
constexpr std::uint32_t playerconfig_test_Serial = 0x5EC0A1A1u;

// What a new file holds: the defaults, written as version 4.
constexpr const char* playerconfig_test_Defaults =
    "// Kelvara player config\n"
    "\n"
    "[PLAYER]\n"
    "\n"
    "CfgVersion=4\n"
    "\n"
    "LastServer=-1\n"
    "LastChar=0\n"
    "SoundFX=ON\n"
    "SoundFX_Vol=255\n"
    "Music=ON\n"
    "Music_Vol=255\n"
    "\n"
    "Detail=84\n"
    "DynLights=255\n"
    "\n"
    "InvertMouse=OFF\n"
    "IFACEMovement=OFF\n"
    "MouseSensitivity=102\n"
    "\n";

// A host with only its record, answering 10011 itself. Never deleted: the destructor
// ends the process, so there is one for the process.
class playerconfig_test_Host : public BASEHOST {
public:
    playerconfig_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

// Made on the first call and then shared by all tests of the process, so whatever a test puts into
// it, such as an input manager, has to be taken out in TearDown.
playerconfig_test_Host& playerconfig_test_TheHost() {
    static playerconfig_test_Host* host = [] {
        auto* made = new playerconfig_test_Host();
        g_ConstructingHost = nullptr;  // the bare constructor announces itself
        return made;
    }();
    return *host;
}

std::string playerconfig_test_Upper(std::string text) {
    // The cast to unsigned char comes first because toupper is undefined for negative values,
    // which a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Each test has a working folder of its own (the base folder, with "logs"), a registry
// of its own, a volume serial and a random source it chose.
class PlayerConfig : public ::testing::Test {
protected:
    // Points the configuration folder at the test's own temporary one, so that registry.txt and
    // login.key are written there and not in the user's real settings.
    PlayerConfig() : configEnv_("XDG_CONFIG_HOME", config_.path().c_str()) {}

    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        platform::testing::SetVolumeSerial(playerconfig_test_Serial);
        // Gives 01010101, 02020202, 03030303 and so on, which makes the bytes of a new secret
        // predictable. Each test starts again from zero because random_ belongs to the fixture.
        platform::testing::SetRandomSource([this] { return random_ += 0x01010101u; });
        context_.host = &playerconfig_test_TheHost();
    }
    void TearDown() override {
        // Its destructor writes "ini\keys.ini": while the folder is still there.
        playerconfig_test_TheHost().inputMgr.reset();
        platform::testing::SetVolumeSerial(std::nullopt);
        platform::testing::SetMachineIdFiles({});
        // The source captured this fixture, so it has to be removed before the fixture is
        // destroyed.
        platform::testing::SetRandomSource(nullptr);
    }

    fs::path File() const { return work_ / "Ini" / "player.ini"; }
    fs::path Bad() const { return work_ / "Ini" / "player.ini.bad"; }
    fs::path Secret() const { return config_ / "kelvara" / "login.key"; }
    void WritePlayerIni(const std::string& text) const { WriteFile(File(), text); }
    std::string ErrorLog() const { return work_.ErrorLog(); }

    // The default value of the saved-login subkey, or "<missing>".
    static std::string Registry(const char* name) {
        // Opening, unlike creating, leaves a missing key missing. The result "<missing>" therefore
        // differs from "", which is what a saved empty login reads as.
        HKEY key = nullptr;
        if (RegOpenKeyA(HKEY_CURRENT_USER, playerconfig_test_Key, &key) != static_cast<LONG>(ERROR_SUCCESS))
            return "<missing>";
        char text[200] = {};
        // The size goes in as the room in the buffer and comes back as the length of the value. A
        // stored password has at most 64 digits, so 200 bytes hold it.
        LONG size = sizeof text;
        const LONG result = RegQueryValueA(key, name, text, &size);
        RegCloseKey(key);
        return result == static_cast<LONG>(ERROR_SUCCESS) ? std::string(text) : "<missing>";
    }
    static void SetRegistry(const char* name, const std::string& value) {
        // Creates the key when there is none, so a test can set a value before any record has
        // saved. The function returns void because ASSERT_ macros need that.
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, playerconfig_test_Key, &key), static_cast<LONG>(ERROR_SUCCESS));
        ASSERT_EQ(RegSetValueA(key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size())),
                  static_cast<LONG>(ERROR_SUCCESS));
        RegCloseKey(key);
    }

    // A record that saved the login with this password; gives the stored hex text.
    std::string SaveLogin(const char* password, const char* user = "pilot") {
        // The record is never loaded, so Save also writes player.ini anew with the defaults and
        // version 4. A test that wants another player.ini has to write it after this call.
        PLAYERCONFIG config;
        config.SetUserName(user);
        config.SetPassword(password);
        config.saveLogin = 1;
        config.Save();
        return Registry("Password");
    }
    // The password a fresh record loads.
    static std::string LoadedPassword() {
        // The text is copied into the returned string before the local record is destroyed, which
        // wipes its password.
        PLAYERCONFIG config;
        config.Load();
        return config.password;
    }

    // The host's input manager over the given "ini\keys.def" (and "ini\keys.ini" when given).
    INPUTMGR& MakeInput(const std::string& defaults, const std::optional<std::string>& bindings = std::nullopt) {
        WriteFile(work_ / "Ini" / "keys.def", defaults);
        if (bindings) WriteFile(work_ / "Ini" / "keys.ini", *bindings);
        // The key files are written before the manager is made, so they are there whenever it
        // reads them. Call this once per test: a second call would destroy the first manager after
        // the files were written, and its destructor writes keys.ini.
        playerconfig_test_TheHost().inputMgr = std::make_unique<INPUTMGR>(&owner_);
        return *playerconfig_test_TheHost().inputMgr;
    }
    fs::path KeysIni() const { return work_ / "Ini" / "keys.ini"; }

    testfiles::LogFolder work_;
    testfiles::SavedFolders savedFolders_;
    testfiles::TempFolder config_;
    // Has to be declared after config_, whose path it is built from. It is also destroyed first,
    // so the variable is put back while the folder still exists.
    platformtest::ScopedEnv configEnv_;
    std::uint32_t random_ = 0;
    // Outlives the input manager that points to it, since TearDown resets the manager before the
    // members are destroyed.
    INPUTOWNER owner_;
    HOSTCONTEXT context_{};
};

// ---- the file

TEST_F(PlayerConfig, FirstLoadWritesTheDefaultsAndAnEmptyLogin) {
    PLAYERCONFIG config;
    config.Load();
    EXPECT_EQ(ReadFile(File()), playerconfig_test_Defaults);
    // The empty texts are really stored: a login that had not been written would read as
    // "<missing>" here.
    EXPECT_EQ(Registry("UserName"), "");
    EXPECT_EQ(Registry("Password"), "");
    EXPECT_EQ(Registry("SaveLogin"), "OFF");
    EXPECT_EQ(config.configVersion, 4);
    // Saving goes through this temporary name, and none may be left once the save has succeeded.
    EXPECT_FALSE(fs::exists(work_ / "Ini" / "player.ini.tmp"));
    EXPECT_FALSE(fs::exists(Secret())) << "no password, no secret";
}

// Values from 0 to 1 are stored as 0 to 255 with the fraction cut off: 0.5 gives 127.5 and is
// written as 127, 0.25 gives 63.75 and is written as 63, and 0.75 gives 191.25 and is written as
// 191. What loads back is therefore 127 / 255, not 0.5.
TEST_F(PlayerConfig, EveryValueIsWrittenAndLoadsBack) {
    {
        PLAYERCONFIG config;
        config.lastServer = 3;
        config.lastCharacter = 2;
        config.soundOn = 0;
        config.soundVolume = 0.5f;
        config.musicOn = 0;
        config.musicVolume = 0.25f;
        config.detail = 1.0f;
        config.dynamicLights = 0.0f;
        config.invertMouse = 1;
        config.interfaceMovement = 1;
        config.mouseSensitivity = 0.75f;
        std::strcpy(config.defaultServer, "Europe 1");
        // Index 0 is written as sms-A and index 25 as sms-Z. Messages that are empty, like an
        // empty default server, get no line at all.
        config.SetQuickMessage(0, "hello");
        config.SetQuickMessage(25, "bye now");
        config.Save();
    }
    EXPECT_EQ(ReadFile(File()),
              "// Kelvara player config\n\n[PLAYER]\n\nCfgVersion=4\n\nLastServer=3\nLastChar=2\nSoundFX=OFF\n"
              "SoundFX_Vol=127\nMusic=OFF\nMusic_Vol=63\n\nDetail=255\nDynLights=0\n\nInvertMouse=ON\n"
              "IFACEMovement=ON\nMouseSensitivity=191\n\nDefaultServer=Europe 1\n\nsms-A=hello\nsms-Z=bye now\n");
    PLAYERCONFIG config;
    config.Load();
    EXPECT_EQ(config.lastServer, 3);
    EXPECT_EQ(config.lastCharacter, 2);
    EXPECT_EQ(config.soundOn, 0);
    EXPECT_FLOAT_EQ(config.soundVolume, 127 / 255.0f);
    EXPECT_EQ(config.musicOn, 0);
    EXPECT_FLOAT_EQ(config.musicVolume, 63 / 255.0f);
    EXPECT_FLOAT_EQ(config.detail, 1.0f);
    EXPECT_FLOAT_EQ(config.dynamicLights, 0.0f);
    EXPECT_EQ(config.invertMouse, 1);
    EXPECT_EQ(config.interfaceMovement, 1);
    EXPECT_FLOAT_EQ(config.mouseSensitivity, 191 / 255.0f);
    EXPECT_STREQ(config.defaultServer, "Europe 1");
    EXPECT_STREQ(config.quickMessages[0].data(), "hello");
    EXPECT_STREQ(config.quickMessages[25].data(), "bye now");
    EXPECT_STREQ(config.quickMessages[1].data(), "");
}

// The shell's record loads again at every build of the login page: what the file and
// the registry no longer hold goes back to its default, the controls stay.
TEST_F(PlayerConfig, LoadingAgainStartsFromTheDefaults) {
    // The version is the only setting in the file, so every other field has to come from the
    // defaults. As it is 4, the load does not rewrite the file.
    WritePlayerIni("// mine\nCfgVersion=4\n");
    PLAYERCONFIG config;
    config.lastServer = 5;
    config.soundOn = 0;
    config.detail = 0.9f;
    std::strcpy(config.defaultServer, "old");
    config.SetUserName("someone");
    config.saveLogin = 1;
    config.mouseSensitivity = 0.9f;
    config.Load();
    EXPECT_EQ(config.lastServer, -1);
    EXPECT_EQ(config.soundOn, 1);
    // The default is 0.33, which a new file shows as 84, since 0.33 * 255 = 84.15. No line was
    // read here, so the value is the exact default and not 84 / 255.
    EXPECT_FLOAT_EQ(config.detail, 0.33f);
    EXPECT_STREQ(config.defaultServer, "");
    EXPECT_STREQ(config.userName, "");
    EXPECT_EQ(config.saveLogin, 0);
    // The mouse sensitivity is one of the controls, so it keeps the value set above, although the
    // file has no line for it.
    EXPECT_FLOAT_EQ(config.mouseSensitivity, 0.9f);
}

// A password saved right after the file was first made survives the next Load, which
// every build of the login page runs.
TEST_F(PlayerConfig, ANewFileDoesNotCostTheNextSavedPassword) {
    {
        PLAYERCONFIG config;
        // The new file has to carry version 4 at once. A file without it would count as an older
        // one, and the Load below would then clear the password saved here.
        config.Load();  // writes the new file
        config.SetUserName("pilot");
        config.SetPassword("secret99");
        config.saveLogin = 1;
        config.Save();
    }
    PLAYERCONFIG config;
    config.Load();
    EXPECT_STREQ(config.password, "secret99");
    EXPECT_STREQ(config.userName, "pilot");
    EXPECT_EQ(config.saveLogin, 1);
    // A record that never loaded writes version 4 too.
    fs::remove(File());
    PLAYERCONFIG fresh;
    fresh.Save();
    EXPECT_EQ(ReadFile(File()), playerconfig_test_Defaults);
}

TEST_F(PlayerConfig, LinesAreReadAsTheirKeysSay) {
    // One or more lines to put into a version 4 file, and the check of what a fresh record made of
    // them.
    struct Case {
        std::string line;
        std::function<void(const PLAYERCONFIG&)> check;
    };
    // Both texts are longer than their fields, which keep 127 characters of the server and 239 of
    // a message.
    const std::string longServer(200, 's');
    const std::string longMessage(300, 'm');
    // Numbers follow the C prefixes: 0x40 is 64, 010 is 8 and 012 is 10; text after the digits is
    // ignored, so "3 slots" is 3. A switch is on only for exactly "ON", so "on" and "ON " with a
    // trailing space both turn the sound off, whose default is on. A carriage return before the
    // line end does not count as text, and the last line may lack its line end.
    const std::vector<Case> cases = {
        {"Detail=0x40\n", [](const PLAYERCONFIG& c) { EXPECT_FLOAT_EQ(c.detail, 64 / 255.0f); }},
        {"Detail=010\n", [](const PLAYERCONFIG& c) { EXPECT_FLOAT_EQ(c.detail, 8 / 255.0f); }},
        {"SoundFX_Vol=128\r\n", [](const PLAYERCONFIG& c) { EXPECT_FLOAT_EQ(c.soundVolume, 128 / 255.0f); }},
        {"LastServer=0x1F\n", [](const PLAYERCONFIG& c) { EXPECT_EQ(c.lastServer, 31); }},
        {"LastServer= -7\n", [](const PLAYERCONFIG& c) { EXPECT_EQ(c.lastServer, -7); }},
        {"LastChar=012\n", [](const PLAYERCONFIG& c) { EXPECT_EQ(c.lastCharacter, 10); }},
        {"LastChar=3 slots\n", [](const PLAYERCONFIG& c) { EXPECT_EQ(c.lastCharacter, 3); }},
        {"SoundFX=on\n", [](const PLAYERCONFIG& c) { EXPECT_EQ(c.soundOn, 0); }},
        {"SoundFX=ON \n", [](const PLAYERCONFIG& c) { EXPECT_EQ(c.soundOn, 0); }},
        {"Music=OFF\r\n", [](const PLAYERCONFIG& c) { EXPECT_EQ(c.musicOn, 0); }},
        {"InvertMouse=ON\r\n", [](const PLAYERCONFIG& c) { EXPECT_EQ(c.invertMouse, 1); }},
        {"IFACEMovement=ON", [](const PLAYERCONFIG& c) { EXPECT_EQ(c.interfaceMovement, 1); }},
        {"sms-C=hello there\r\n",
         [](const PLAYERCONFIG& c) {
             EXPECT_STREQ(c.quickMessages[2].data(), "hello there");
             // The neighbour is checked too, so that a text written to the wrong letter shows.
             EXPECT_STREQ(c.quickMessages[3].data(), "");
         }},
        {"sms-A=" + longMessage + "\n",
         [](const PLAYERCONFIG& c) { EXPECT_EQ(std::string(c.quickMessages[0].data()), std::string(239, 'm')); }},
        {"DefaultServer=" + longServer + "\n",
         [](const PLAYERCONFIG& c) { EXPECT_EQ(std::string(c.defaultServer), std::string(127, 's')); }},
        {"DefaultServer=main=1\r\n", [](const PLAYERCONFIG& c) { EXPECT_STREQ(c.defaultServer, "main=1"); }},
        // Keys are case-sensitive and start the line; the letter of a quick message is a capital.
        {"soundfx=OFF\n LastServer=5\nsms-a=lower\nVolume=3\nSoundFX_Volume=3\n",
         [](const PLAYERCONFIG& c) {
             // The defaults stand in every field here: a leading space, a small letter or a longer
             // key such as SoundFX_Volume each make a line that matches nothing.
             EXPECT_EQ(c.soundOn, 1);
             EXPECT_EQ(c.lastServer, -1);
             EXPECT_STREQ(c.quickMessages[0].data(), "");
             EXPECT_FLOAT_EQ(c.soundVolume, 1.0f);
         }},
        // A number that does not parse leaves its field.
        {"LastServer=abc\nDetail=\nMusic_Vol=x1\nLastChar=99999999999\n",
         [](const PLAYERCONFIG& c) {
             EXPECT_EQ(c.lastServer, -1);
             EXPECT_FLOAT_EQ(c.detail, 0.33f);
             EXPECT_FLOAT_EQ(c.musicVolume, 1.0f);
             // 99999999999 does not fit a 32-bit int. The field keeps its default instead of
             // taking a wrapped or largest value.
             EXPECT_EQ(c.lastCharacter, 0);
         }},
        // 0-1 values outside the range are held to it.
        {"Music_Vol=1000\nDynLights=-5\n",
         [](const PLAYERCONFIG& c) {
             // 1000 / 255 is about 3.9 and is held to 1, and the negative value is held to 0.
             EXPECT_FLOAT_EQ(c.musicVolume, 1.0f);
             EXPECT_FLOAT_EQ(c.dynamicLights, 0.0f);
         }},
        // The last of two lines wins; a zero byte ends a line's text.
        {std::string("LastServer=1\nLastServer=2\nsms-B=ab\0cd\n", 38),
         [](const PLAYERCONFIG& c) {
             // The string is built with its length of 38 because it holds a zero byte, where a
             // plain C string would end. The message keeps the "ab" before that byte.
             EXPECT_EQ(c.lastServer, 2);
             EXPECT_STREQ(c.quickMessages[1].data(), "ab");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The version line comes first so that the load neither rewrites the file nor treats it as
        // an older one; the comparison of the file at the end relies on that.
        const std::string text = "// mine\n[PLAYER]\nCfgVersion=4\n" + c.line;
        WritePlayerIni(text);
        PLAYERCONFIG config;
        config.Load();
        c.check(config);
        EXPECT_EQ(ReadFile(File()), text) << "a version 4 file is not written";
    }
}

TEST_F(PlayerConfig, AFileWithTheFirstByteOfALineIsReadAsItIs) {
    // A line end, a tab and a carriage return are all accepted as the first byte, although they
    // are control characters. The file is then read normally and neither renamed nor rewritten.
    for (const char* text : {"\nCfgVersion=4\nLastServer=3\n", "\tx\nCfgVersion=4\nLastServer=3\n",
                             "\r\nCfgVersion=4\nLastServer=3\n"}) {
        SCOPED_TRACE(text);
        WritePlayerIni(text);
        PLAYERCONFIG config;
        config.Load();
        EXPECT_EQ(config.lastServer, 3);
        EXPECT_EQ(ReadFile(File()), text);
        EXPECT_FALSE(fs::exists(Bad()));
    }
}

TEST_F(PlayerConfig, ADamagedFileIsKeptAsBadAndWrittenFromMemory) {
    // Damaged means a first byte that no text line starts with, a byte order mark, or an empty
    // file. The first literal is split in two because the C of CfgVersion is a hex digit and would
    // otherwise be read as part of the escape.
    const std::string cases[] = {
        std::string("\x01" "CfgVersion=4\nLastServer=3\n"),
        std::string("\xEF\xBB\xBF// Kelvara player config\nCfgVersion=4\nLastServer=3\n"),
        std::string(),
        std::string("\x00\xFF\x80", 3),
    };
    // The login lies in the registry, not in the file, so it has to survive the damage and the
    // save that follows it.
    SetRegistry("UserName", "pilot");
    SetRegistry("SaveLogin", "ON");
    for (const std::string& damaged : cases) {
        SCOPED_TRACE(testing::PrintToString(damaged));
        // Takes away the copy kept in the round before, so that the comparison below can only meet
        // this round's copy.
        fs::remove(Bad());
        WritePlayerIni(damaged);
        PLAYERCONFIG config;
        config.Load();
        // The first two files do hold LastServer=3, but nothing is taken from a damaged file, not
        // even lines that could be read.
        EXPECT_EQ(config.lastServer, -1);
        EXPECT_STREQ(config.userName, "pilot");
        EXPECT_EQ(ReadFile(Bad()), damaged);
        EXPECT_EQ(ReadFile(File()), playerconfig_test_Defaults);
        EXPECT_EQ(Registry("UserName"), "pilot");
    }
    EXPECT_NE(ErrorLog().find("Ini\\player.ini.bad"), std::string::npos) << ErrorLog();
}

TEST_F(PlayerConfig, OlderFilesLoseTheSavedPasswordAndAreWrittenAsVersion4) {
    // Comes before the file is written, because saving the login writes player.ini as well.
    SaveLogin("secret99");
    const std::string version4 = "// mine\nCfgVersion=4\nSoundFX_Vol=128\n";
    WritePlayerIni(version4);
    {
        PLAYERCONFIG config;
        config.Load();
        EXPECT_FLOAT_EQ(config.soundVolume, 128 / 255.0f);
        EXPECT_STREQ(config.password, "secret99");
        EXPECT_EQ(ReadFile(File()), version4);
    }
    // A lower version, a negative one and no version line at all are treated alike: the settings
    // are kept, the password is not.
    for (const char* version : {"CfgVersion=3\n", "CfgVersion=-1\n", ""}) {
        SCOPED_TRACE(version);
        // Needed in every round, since the load of the round before has cleared the password.
        SaveLogin("secret99");
        WritePlayerIni(std::string("// mine\n") + version + "SoundFX_Vol=128\n");
        PLAYERCONFIG config;
        config.Load();
        EXPECT_STREQ(config.password, "");
        EXPECT_EQ(config.configVersion, 4);
        // Only the password is dropped; the user name stays.
        EXPECT_STREQ(config.userName, "pilot");
        const std::string written = ReadFile(File());
        EXPECT_NE(written.find("\nCfgVersion=4\n"), std::string::npos) << written;
        EXPECT_NE(written.find("\nSoundFX_Vol=128\n"), std::string::npos) << written;
        // The password is gone from the registry too, not just from the record, so a later load
        // cannot bring it back.
        EXPECT_EQ(Registry("Password"), "");
        EXPECT_EQ(LoadedPassword(), "");
    }
}

// ---- failed saves

TEST_F(PlayerConfig, AFailedWriteKeepsTheOldFileAndIsLogged) {
    const std::string old = "// mine\nCfgVersion=4\nLastServer=7\n";
    WritePlayerIni(old);
    fs::create_directories(work_ / "Ini" / "player.ini.tmp");  // in the way even for root
    PLAYERCONFIG config;
    // The version 4 file is only read here, so the first attempt to write is the Save below. It
    // fails because a folder has the name of the temporary file.
    config.Load();
    config.lastServer = 8;
    config.Save();
    EXPECT_EQ(ReadFile(File()), old);
    EXPECT_NE(ErrorLog().find("Ini\\player.ini could not be written"), std::string::npos) << ErrorLog();
}

TEST_F(PlayerConfig, AReadOnlyFileIsLeftAsItIs) {
    const std::string old = "// mine\nCfgVersion=4\nLastServer=7\n";
    WritePlayerIni(old);
    // The folder stays writable, and on POSIX systems that alone decides whether a file may be
    // replaced by renaming. Save therefore has to look at the mode of the file itself.
    fs::permissions(File(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    PLAYERCONFIG config;
    config.Load();
    EXPECT_EQ(config.lastServer, 7);
    config.lastServer = 8;
    config.Save();
    EXPECT_EQ(ReadFile(File()), old);
    EXPECT_NE(ErrorLog().find("Ini\\player.ini is read-only"), std::string::npos) << ErrorLog();
}

TEST_F(PlayerConfig, AReadOnlyFolderKeepsTheOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
    const std::string old = "// mine\nCfgVersion=4\nLastServer=7\n";
    WritePlayerIni(old);
    // Files inside can still be opened and read, but no new one can be made, so the temporary file
    // cannot be written.
    fs::permissions(work_ / "Ini", fs::perms::owner_read | fs::perms::owner_exec);
    PLAYERCONFIG config;
    config.Load();
    config.lastServer = 8;
    config.Save();
    // Given back before the checks, so that the temporary folder can be removed at the end of the
    // test.
    fs::permissions(work_ / "Ini", fs::perms::owner_all);
    EXPECT_EQ(ReadFile(File()), old);
    EXPECT_NE(ErrorLog().find("Ini\\player.ini could not be written"), std::string::npos) << ErrorLog();
}

TEST_F(PlayerConfig, ADamagedFileThatCannotBeKeptIsNotWrittenOver) {
    // No splitting is needed in this literal, as g is not a hex digit and ends the escape.
    WritePlayerIni("\x01garbage");
    // A folder with something in it cannot be replaced by renaming a file onto it, nor deleted by
    // a plain remove. The damaged file then has to stay where it is, because writing the defaults
    // would lose its only copy.
    fs::create_directories(Bad() / "in the way");
    PLAYERCONFIG config;
    config.Load();
    EXPECT_EQ(ReadFile(File()), "\x01garbage");
    EXPECT_NE(ErrorLog().find("could not be kept as Ini\\player.ini.bad"), std::string::npos) << ErrorLog();
}

// ---- the saved password

TEST_F(PlayerConfig, ThePasswordIsEncipheredWithTeaUnderTheSerialAndTheSecret) {
    // The key 01234567 12345678 23456789 3456789A enciphers the block 01020304 05060708
    // to 773DC179 878A81C0, words in memory order.
    platform::testing::SetVolumeSerial(0x01234567u);
    std::vector<std::uint32_t> words = {0x12345678u, 0x23456789u, 0x3456789Au};
    platform::testing::SetRandomSource([&words] {
        const std::uint32_t next = words.front();
        words.erase(words.begin());
        return next;
    });
    // The password's bytes 04 03 02 01 form the word 01020304, low byte first. The cipher word
    // 773DC179 is stored the same way, so its hex text starts with 79c13d77.
    EXPECT_EQ(SaveLogin("\x04\x03\x02\x01\x08\x07\x06\x05"), "79c13d77c0818a87");
    // The file holds the three random words and then the serial, each low byte first, while in the
    // key the serial comes first.
    EXPECT_EQ(ReadFile(Secret()),
              std::string("\x78\x56\x34\x12\x89\x67\x45\x23\x9A\x78\x56\x34\x67\x45\x23\x01", 16));
    EXPECT_EQ(LoadedPassword(), "\x04\x03\x02\x01\x08\x07\x06\x05");
}

TEST_F(PlayerConfig, PasswordsRoundTripAsSixteenHexDigitsPerBlock) {
    // The cipher works on blocks of 8 bytes, each giving 16 hex digits. One character fills a
    // block, 8 characters need no second one, 9 need two and 32 need four; an empty password has
    // no block and is stored as an empty text.
    struct Case {
        const char* password;
        std::size_t digits;
    };
    const Case cases[] = {
        {"", 0}, {"a", 16}, {"12345678", 16}, {"nine char", 32}, {"0123456789abcdef0123456789abcdef", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const std::string hex = SaveLogin(c.password);
        EXPECT_EQ(hex.size(), c.digits);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
        // The filling of the last block must not show up in the loaded text, which "a" and "nine
        // char" would reveal.
        EXPECT_EQ(LoadedPassword(), c.password);
    }
    // Only 32 characters are taken.
    SaveLogin("0123456789abcdef0123456789abcdefEXTRA");
    EXPECT_EQ(LoadedPassword(), "0123456789abcdef0123456789abcdef");
    // Nothing of the password lies in the registry or the secret in the clear.
    SaveLogin("plainly");
    EXPECT_EQ(ReadFile(config_ / "kelvara" / "registry.txt").find("plainly"), std::string::npos);
}

TEST_F(PlayerConfig, StoredHexIsReadInEitherCaseAndByWholeGroups) {
    const std::string hex = SaveLogin("nine char");
    ASSERT_EQ(hex.size(), 32u);
    // The stored text has 32 digits for two blocks. With 20 digits the first block is whole and
    // the 4 left over are ignored, and with 15 there is no whole block. A wrong digit inside a
    // whole block drops the entire password, even the intact block before it.
    struct Case {
        std::string stored;
        const char* password;
    };
    const Case cases[] = {
        {playerconfig_test_Upper(hex), "nine char"},
        {hex + "0123abc", "nine char"},   // an incomplete last group is ignored
        {hex.substr(0, 16), "nine cha"},  // the first block alone
        {hex.substr(0, 20), "nine cha"},
        {hex.substr(0, 15), ""},
        {hex.substr(0, 16) + "zz" + hex.substr(18), ""},  // not hex: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Only the stored text is changed. The secret and the serial stay those of the save above,
        // so the difference in the result comes from the text alone.
        SetRegistry("Password", c.stored);
        EXPECT_EQ(LoadedPassword(), c.password);
    }
    EXPECT_NE(ErrorLog().find("the saved password is no hex text"), std::string::npos) << ErrorLog();
}

TEST_F(PlayerConfig, AnotherVolumeOrNoSecretReadsAsAnEmptyPassword) {
    SaveLogin("nine char");
    // The secret ends with the serial it was made under, which is how a load can tell another
    // volume from a missing secret and log the two differently.
    platform::testing::SetVolumeSerial(playerconfig_test_Serial + 1);
    EXPECT_EQ(LoadedPassword(), "");
    EXPECT_NE(ErrorLog().find("saved on another volume"), std::string::npos) << ErrorLog();

    platform::testing::SetVolumeSerial(playerconfig_test_Serial);
    // With the old serial the password reads again, so the load that failed has left the registry
    // and the secret as they were.
    EXPECT_EQ(LoadedPassword(), "nine char");
    fs::remove(Secret());
    EXPECT_EQ(LoadedPassword(), "");
    EXPECT_NE(ErrorLog().find("no login.key beside the registry"), std::string::npos) << ErrorLog();

    // A secret of the wrong size is no secret either.
    SaveLogin("nine char");
    // The file has 5 bytes instead of 16. It follows a new save because the secret was removed
    // above.
    WriteFile(Secret(), "short");
    EXPECT_EQ(LoadedPassword(), "");
    // Without a machine id there is no serial: nothing is saved and nothing read.
    SaveLogin("nine char");
    platform::testing::SetVolumeSerial(std::nullopt);
    // Without the serial set for testing, the serial depends on the machine id file, and the only
    // one named here does not exist.
    platform::testing::SetMachineIdFiles({(config_ / "no-machine-id").string()});
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadedPassword(), "");
    // The empty result also shows that the password stored two steps earlier does not stay behind
    // when the new one cannot be enciphered.
    EXPECT_EQ(SaveLogin("nine char"), "");
    ::testing::internal::GetCapturedStderr();
    EXPECT_NE(ErrorLog().find("the password is not saved"), std::string::npos) << ErrorLog();
}

TEST_F(PlayerConfig, TheSecretIsMadeOnceWithMode0600) {
    SaveLogin("first");
    ASSERT_TRUE(fs::exists(Secret()));
    struct stat info {};
    ASSERT_EQ(stat(Secret().c_str(), &info), 0);
    // The mask leaves out the file type bits, which stat reports in the same field.
    EXPECT_EQ(info.st_mode & 0777u, 0600u);
    EXPECT_EQ(info.st_size, 16);
    const std::string secret = ReadFile(Secret());
    // Twelve bytes from the random source, then the serial they belong to.
    EXPECT_EQ(secret, std::string("\x01\x01\x01\x01\x02\x02\x02\x02\x03\x03\x03\x03\xA1\xA1\xC0\x5E", 16));
    // A secret that fits the serial is used again. A new one at each save would be harmless for
    // this password but would change the file, which the comparison rules out.
    SaveLogin("second");
    EXPECT_EQ(ReadFile(Secret()), secret);
    EXPECT_EQ(LoadedPassword(), "second");
    // On another volume the next save makes a secret of its own.
    platform::testing::SetVolumeSerial(0x01020304u);
    SaveLogin("third");
    EXPECT_NE(ReadFile(Secret()), secret);
    EXPECT_EQ(LoadedPassword(), "third");
}

TEST_F(PlayerConfig, WithoutSaveLoginTheRegistryHoldsNoLogin) {
    SaveLogin("secret99");
    PLAYERCONFIG config;
    config.Load();
    // The record still holds the name and the password it loaded. Save has to clear both in the
    // registry because of the switch alone.
    config.saveLogin = 0;
    config.Save();
    EXPECT_EQ(Registry("UserName"), "");
    EXPECT_EQ(Registry("Password"), "");
    EXPECT_EQ(Registry("SaveLogin"), "OFF");
    PLAYERCONFIG again;
    again.Load();
    EXPECT_STREQ(again.userName, "");
    EXPECT_STREQ(again.password, "");
    EXPECT_EQ(again.saveLogin, 0);
    // Only "ON" itself turns it on.
    SetRegistry("SaveLogin", "on");
    again.Load();
    EXPECT_EQ(again.saveLogin, 0);
}

TEST_F(PlayerConfig, TextsAreCutToTheirFields) {
    PLAYERCONFIG config;
    const std::string longText(300, 'x');
    // Longer than every field: the setters keep 40 characters of the user name, 32 of the password
    // and 239 of a message.
    config.SetUserName(longText.c_str());
    EXPECT_EQ(std::string(config.userName), std::string(40, 'x'));
    config.SetPassword(longText.c_str());
    EXPECT_EQ(std::string(config.password), std::string(32, 'x'));
    config.SetQuickMessage(4, longText.c_str());
    EXPECT_EQ(std::string(config.quickMessages[4].data()), std::string(239, 'x'));
    // A null pointer clears the text, just as an empty one would.
    config.SetUserName(nullptr);
    config.SetPassword(nullptr);
    config.SetQuickMessage(4, nullptr);
    EXPECT_STREQ(config.userName, "");
    EXPECT_STREQ(config.password, "");
    EXPECT_STREQ(config.quickMessages[4].data(), "");
    // The letters A to Z are the indexes 0 to 25. Anything outside must be refused before it is
    // used as an index.
    config.SetQuickMessage(26, "none");  // no such letter: nothing changes
    config.SetQuickMessage(-1, "none");
    // A user name from the registry keeps up to 63 characters.
    SetRegistry("UserName", std::string(80, 'u'));
    config.Load();
    EXPECT_EQ(std::string(config.userName), std::string(63, 'u'));
    // One of more than 99 reads as empty.
    SetRegistry("UserName", std::string(120, 'u'));
    config.Load();
    EXPECT_STREQ(config.userName, "");
}

// A line end inside a quick message would make a line of its own in the file.
TEST_F(PlayerConfig, AQuickMessageIsWrittenUpToItsFirstLineEnd) {
    PLAYERCONFIG config;
    // Written whole, the second part would stand in the file as a version line of its own, and the
    // next Load would read it.
    config.SetQuickMessage(0, "hi\nCfgVersion=0");
    config.Save();
    EXPECT_NE(ReadFile(File()).find("\nsms-A=hi\n"), std::string::npos);
    EXPECT_EQ(ReadFile(File()).find("CfgVersion=0"), std::string::npos);
}

// Walks through the ways in which loading or saving a password can fail, since those are the
// places that write to a log: damaged text, another volume, no secret and no serial.
TEST_F(PlayerConfig, ThePasswordNeverReachesALog) {
    const char* password = "Tr0ub4dor&3";
    const std::string hex = SaveLogin(password);
    ::testing::internal::CaptureStderr();
    LoadedPassword();
    SetRegistry("Password", hex + "zz");  // damaged on purpose
    LoadedPassword();
    // The good text goes back first, so that the next load fails because of the volume and not
    // because of the hex text again.
    SetRegistry("Password", hex);
    platform::testing::SetVolumeSerial(1);
    LoadedPassword();
    fs::remove(Secret());
    LoadedPassword();
    SaveLogin(password);
    platform::testing::SetVolumeSerial(std::nullopt);
    platform::testing::SetMachineIdFiles({(config_ / "no-machine-id").string()});
    SaveLogin(password);
    LoadedPassword();
    const std::string console = ::testing::internal::GetCapturedStderr();
    const std::string log = ErrorLog();
    // Something must have been logged, or the searches below would succeed without having looked
    // at anything.
    EXPECT_FALSE(log.empty());
    for (const std::string& text : {log, console}) {
        EXPECT_EQ(text.find(password), std::string::npos) << text;
        // The enciphered text must stay out of the logs as well, not only the password.
        EXPECT_EQ(text.find(hex), std::string::npos) << text;
    }
}

TEST_F(PlayerConfig, ThePasswordIsWipedWhenTheRecordGoes) {
    // The record is built in a plain array so that its bytes can still be looked at after the
    // destructor has run.
    alignas(PLAYERCONFIG) unsigned char storage[sizeof(PLAYERCONFIG)];
    auto* config = new (storage) PLAYERCONFIG();
    config->SetPassword("Tr0ub4dor&3");
    // A copy whose characters lie outside the storage, so the search cannot find the password it
    // is looking for in its own text.
    const std::string password = "Tr0ub4dor&3";
    const auto holds = [&storage, &password] {
        const unsigned char* begin = storage;
        const unsigned char* end = storage + sizeof storage;
        return std::search(begin, end, password.begin(), password.end()) != end;
    };
    // The password has to be found while the record lives; otherwise not finding it afterwards
    // would mean nothing.
    ASSERT_TRUE(holds());
    // Called by hand because the record was made in place: the array is not on the heap, so there
    // is nothing to delete.
    config->~PLAYERCONFIG();
    EXPECT_FALSE(holds());
}

// ---- the key table

TEST_F(PlayerConfig, AssigningAKeyTakesItFromAnotherAction) {
    INPUTMGR& input = MakeInput("bind \"W\" \"Forward\"\n");
    PLAYERCONFIG config;
    config.BuildKeyTable(&context_, false);
    // The rows are set by hand after the table was built, so they differ from the bindings until
    // AssignKey brings the two together.
    config.keyTable[7] = {30, 40};
    config.keyTable[5] = {50, -1};
    config.keyTable[1] = {-1, -1};
    // Key 30 is the primary of action 7, so it is taken from there and 40 moves up into its place.
    // In action 5 it becomes the primary and pushes 50 down to secondary.
    config.AssignKey(5, 30);
    EXPECT_EQ(config.keyTable[7].primary, 40);
    EXPECT_EQ(config.keyTable[7].secondary, -1);
    EXPECT_EQ(config.keyTable[5].primary, 30);
    EXPECT_EQ(config.keyTable[5].secondary, 50);
    // The bindings now say the same, and nothing else.
    for (int code = 0; code < 512; ++code) {
        // The bindings are compared over all 512 codes, where 0 means that a key does nothing. The
        // W from keys.def is in no row any more, so its binding has to be gone too and is written
        // as "none".
        const int expected = code == 30 || code == 50 ? 5 : code == 40 ? 7 : 0;
        EXPECT_EQ(*input.GetBinding(code), expected) << "key " << code;
    }
    EXPECT_NE(ReadFile(KeysIni()).find("bind \"W\" \"none\""), std::string::npos);

    // A key the action already has: it becomes the primary and the secondary goes.
    config.AssignKey(5, 50);
    EXPECT_EQ(config.keyTable[5].primary, 50);
    EXPECT_EQ(config.keyTable[5].secondary, -1);
    config.AssignKey(5, 50);
    EXPECT_EQ(config.keyTable[5].primary, 50);
    EXPECT_EQ(config.keyTable[5].secondary, -1);
    // A third key drops the old secondary.
    config.AssignKey(5, 60);
    config.AssignKey(5, 70);
    EXPECT_EQ(config.keyTable[5].primary, 70);
    EXPECT_EQ(config.keyTable[5].secondary, 60);
    EXPECT_EQ(*input.GetBinding(50), 0);
    // Out of range: nothing changes.
    config.AssignKey(255, 80);
    config.AssignKey(5, 512);
    config.AssignKey(5, 0);
    EXPECT_EQ(config.keyTable[5].primary, 70);
}

TEST_F(PlayerConfig, AssignedAndClearedKeysReachTheKeysFile) {
    MakeInput("bind \"W\" \"Forward\"\nbind \"UP\" \"Forward\"\nbind \"S\" \"Back\"\n");
    PLAYERCONFIG config;
    config.BuildKeyTable(&context_, false);
    // Back had S, so K becomes the primary and S the secondary. The file is written at once,
    // without a Save.
    config.AssignKey(InputAction::Back, 'K');
    const std::string assigned = ReadFile(KeysIni());
    EXPECT_NE(assigned.find("// VERSION: 2\n"), std::string::npos);
    EXPECT_NE(assigned.find("bind \"K\" \"Back\""), std::string::npos) << assigned;
    EXPECT_NE(assigned.find("bind \"S\" \"Back\""), std::string::npos) << assigned;
    config.ClearKeys(InputAction::Forward);
    EXPECT_EQ(config.keyTable[InputAction::Forward].primary, -1);
    EXPECT_EQ(config.keyTable[InputAction::Forward].secondary, -1);
    const std::string cleared = ReadFile(KeysIni());
    // Cleared keys stay in the file with the action "none" instead of losing their lines.
    EXPECT_NE(cleared.find("bind \"W\" \"none\""), std::string::npos) << cleared;
    EXPECT_NE(cleared.find("bind \"UP\" \"none\""), std::string::npos) << cleared;
    // A new record reads the same table from the file.
    PLAYERCONFIG again;
    again.BuildKeyTable(&context_, false);
    // K is code 75 and S is code 83. A table read from the file is filled in code order, which
    // here gives the same places as the assignment did.
    EXPECT_EQ(again.keyTable[InputAction::Back].primary, 'K');
    EXPECT_EQ(again.keyTable[InputAction::Back].secondary, 'S');
    EXPECT_EQ(again.keyTable[InputAction::Forward].primary, -1);
}

// Forward has three keys: UP is 38, W is 87 and NUMPAD8 is 104. The two lowest codes are shown
// whatever the order of the lines, and the third has no place in the table.
TEST_F(PlayerConfig, TheKeyTableShowsTwoKeysPerActionInCodeOrder) {
    MakeInput("bind \"W\" \"Forward\"\nbind \"UP\" \"Forward\"\nbind \"NUMPAD8\" \"Forward\"\nbind \"S\" \"Back\"\n"
              "altbind \"D\" \"Strafe Right\"\n");
    PLAYERCONFIG config;
    config.BuildKeyTable(&context_, false);
    EXPECT_EQ(config.context, &context_);
    EXPECT_EQ(config.keyTable[InputAction::Forward].primary, 38);  // UP
    EXPECT_EQ(config.keyTable[InputAction::Forward].secondary, 'W');
    EXPECT_EQ(config.keyTable[InputAction::Back].primary, 'S');
    EXPECT_EQ(config.keyTable[InputAction::Back].secondary, -1);
    // Keys of altbind lines lie in the upper half of the codes, 256 above the plain key: D is 68,
    // so this one is 324.
    EXPECT_EQ(config.keyTable[InputAction::StrafeRight].primary, 256 + 'D');
    int shown = 0;
    for (const auto& keys : config.keyTable) shown += (keys.primary != -1) + (keys.secondary != -1);
    // Two keys for Forward, one for Back and one for Strafe Right; each other place in the table
    // has to be -1.
    EXPECT_EQ(shown, 4);
}

TEST_F(PlayerConfig, AnOldKeysFileGivesWayToTheDefaults) {
    MakeInput("bind \"W\" \"Forward\"\n", "bind \"Q\" \"Forward\"\n");  // no VERSION: 0
    PLAYERCONFIG config;
    config.BuildKeyTable(&context_, false);
    EXPECT_EQ(config.keyTable[InputAction::Forward].primary, 'W');
    // Q from the old file must not remain as a second key: the old bindings are replaced by the
    // defaults, not mixed with them.
    EXPECT_EQ(config.keyTable[InputAction::Forward].secondary, -1);
    const std::string written = ReadFile(KeysIni());
    EXPECT_NE(written.find("// VERSION: 2\n"), std::string::npos) << written;
    EXPECT_NE(written.find("bind \"W\" \"Forward\""), std::string::npos) << written;
}

TEST_F(PlayerConfig, ResetControlsShowsTheDefaultBindings) {
    // The version line keeps this file from being replaced by the defaults when the table is
    // built.
    const std::string custom = "// VERSION: 2\nbind \"Q\" \"Forward\"\nbind \"E\" \"Back\"\n";
    MakeInput("bind \"W\" \"Forward\"\nbind \"S\" \"Back\"\n", custom);
    PLAYERCONFIG config;
    config.BuildKeyTable(&context_, false);
    EXPECT_EQ(config.keyTable[InputAction::Forward].primary, 'Q');
    config.invertMouse = 1;
    config.interfaceMovement = 1;
    config.mouseSensitivity = 0.9f;
    config.SetQuickMessage(3, "hello");
    // Puts back the keys, the mouse and movement settings and the quick messages, but only in
    // memory: until Save runs, keys.ini still holds the custom bindings.
    config.ResetControls();
    EXPECT_EQ(config.keyTable[InputAction::Forward].primary, 'W');
    EXPECT_EQ(config.keyTable[InputAction::Back].primary, 'S');
    EXPECT_EQ(config.invertMouse, 0);
    EXPECT_EQ(config.interfaceMovement, 0);
    EXPECT_FLOAT_EQ(config.mouseSensitivity, 0.4f);
    EXPECT_STREQ(config.quickMessages[3].data(), "");
    EXPECT_EQ(ReadFile(KeysIni()), custom) << "written by the next Save";
    config.Save();
    EXPECT_NE(ReadFile(KeysIni()).find("bind \"W\" \"Forward\""), std::string::npos);
}

TEST_F(PlayerConfig, LoadRebuildsTheKeyTableWhenItHasAContext) {
    MakeInput("bind \"W\" \"Forward\"\n", "// VERSION: 2\nbind \"Q\" \"Forward\"\n");
    PLAYERCONFIG config;
    config.Load();
    // Without a context the record has no way to the input manager, so Load leaves the table empty
    // even though a manager with bindings exists.
    EXPECT_EQ(config.keyTable[InputAction::Forward].primary, -1) << "no context yet";
    // Setting the field is enough; from here on each Load builds the table itself, without a call
    // of BuildKeyTable.
    config.context = &context_;
    config.Load();
    EXPECT_EQ(config.keyTable[InputAction::Forward].primary, 'Q');
}

// Both gaps have to be borne: no context at all, and a context whose host has no input manager. In
// the second case the context is still remembered.
TEST_F(PlayerConfig, WithoutAnInputManagerOnlyTheTableChanges) {
    PLAYERCONFIG config;
    config.BuildKeyTable(nullptr, false);
    EXPECT_EQ(config.context, nullptr);
    config.BuildKeyTable(&context_, false);  // the host has no input manager
    EXPECT_EQ(config.context, &context_);
    config.AssignKey(1, 'W');
    EXPECT_EQ(config.keyTable[1].primary, 'W');
    config.ResetControls();
    config.Save();
    config.Load();
    // With no manager there are no bindings to read, so neither the reset nor the load has
    // anything to put in place of the assigned key.
    EXPECT_EQ(config.keyTable[1].primary, 'W');
    // Only the input manager's bindings go into this file, so without a manager neither AssignKey
    // nor Save may create it.
    EXPECT_FALSE(fs::exists(KeysIni()));
}

}  // namespace
