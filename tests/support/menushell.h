// The start-menu shell on its real path, for the main menu's tests: the engine manager on
// the headless driver at 800 x 600, a working folder laid out as an installation, the
// host context with its texts and console, a host that records its local messages, the
// fake clock, and a saved-login registry of the test's own.
//
// Use: derive the test fixture from MenuShellTest (a gtest fixture), then
//     auto shell = MakeShell();            // CUIShell(&context_, owner, &music_, &sample_)
//     Frame(*shell, 0.05f);                // one frame between BeginFrame and EndFrame
//     Click(*shell, 120, 200);             // press (a frame), release (a frame)
//     EXPECT_EQ(Pixel(6, 4), ...);         // the last presented frame, read back
// A test that makes a shell takes a few hundred milliseconds (the driver's start).
//
// The working folder (the current folder and the engine's base folder, removed after):
//   GFX/MainMenu/...       every picture the shell loads (menupictures.h: each picture
//                          and each cut of a sheet has a colour of its own)
//   Fonts/KVLOGI18.ttf, Fonts/arial.ttf, Fonts/hint.ttf   copies of a system font
//   ini/iface.ini, ini/font.ini   [HINTOFTHEDAY]: iface.ini R=180 G=240 B=200 A=255
//                          FixedBox=1, no Top/Bottom/Left/Right; font.ini SIZE=14
//                          FILE=.\Fonts\hint.ttf. WriteHintIni replaces them.
//   Language/en/Text.ini   group 5 (MENU): text n reads "T<n>" for every n in
//                          MenuFirstText..MenuLastText and "K<n>" for the key-list
//                          descriptions 200..299; group 9 (HINTOFTHEDAY): text 0 "3"
//                          (the count), texts 1-3 "Hint one", "Hint two", "Hint three".
//                          WriteTexts adds or replaces texts before the texts are read.
//   definitions/           every table as a header line, except those below (WriteTable
//                          replaces one before SetUp's database is made; call
//                          ReloadDefinitions after changing one in a test)
//     Skills: five main skills 1-5 ("Strength" ... "Psi"), skill n listing the sub-skill
//       ids 10n .. 10n+3 (so id 23 is main skill 1, position 3); skill 6 lists 59.
//     Professions: see MenuProfessions below (two offered, one not offered).
//     ProfessionSubSkillStats: profession 10 has (10, 3) and (11, 5).
//     WorldInfo: world 1 "Testworld", world 2 with an empty name.
//     Factions: 1 "Tigers" (start 10, affected), 2 "Hidden" (start 0), 3 "Lions" (start
//       5, affected), 4 "" (start 5, affected), 5 "Neutral" (start 5, not affected).
//     GameplaySettings: 5 (character slots) = 4.
//   Ini/player.ini         written by the shell's settings on the first Load.
//
// The host (MenuHost, one for the process, never deleted) records every local message
// with a copy of its data and answers 10011 with its input manager; GetManager(12) gives
// the faction table the fixture makes. context_.host points at it.
//
// The fake clock (MenuClock) moves only when told, except that threads other than the
// test's (the login worker) really sleep a millisecond per Sleep instead of moving it:
// a worker's idle turns then neither spin nor push the test's time on.
//
// The character views: context_ carries a menu world (a WORLDMGR over an empty engine
// world), the actor resources and the texture resources, empty until UsePreviewModels:
//   models (group 3, ".\models\preview\*.act"), each a two-sided slab in the model's
//   x-z plane (x -600..600, z -4000..4000; upright once the previews turn it), with the
//   bones "root", "HAIR" and "GLASSES" and two materials (0 red, 1 yellow; the slab
//   is material 0, a small square at its top material 1):
//     heads 10, 11 (10 with an "OIDLE" motion of 4 time units), 12 (its motions from
//       60), 13 (its motions from 99, which does not exist); bodies 20 (motions from 60),
//       21; legs 30 (motions from 60); hair 40; facial hair 50; the animation set 60
//       (an "OIDLE" of 4 units; its slab narrowed to x -100..100).
//   textures (group 5, ".\gfx\preview\*.bmp", 8 x 8 solid): 500 green, 501 blue, 502
//     white.
//   ModelTextures (every class and gender alike, rows 2000-2007): heads "10,11,12,13",
//     bodies "20,21", legs "30"; rows 1000-1007: hair "40", facial hair "50"; model rows
//     10 -> "500,501", 11 -> "501", 20 -> "500,502", 21 -> "502", 30 -> "501".
// MakeCharacter fills a slot or record with a class 1 male of those models.
//
// UseComponents installs a component registry of the test's own (ScopedRegistry).
//
// StartLoginPeer starts a loopback login peer on a free port and points the product
// INI's "NETBASEIP" at it ("127.0.0.1:<port>"); the worker's requests then reach it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/factiontable.h"
#include "definitions/texturerscmgr.h"
#include "gamebase/worldmgr.h"
#include "definitions/textrscmgr.h"
#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uishell.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/fake_clock.h"
#include "tests/support/loginpeer.h"
#include "tests/support/managerwindow.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"

class MAINMENUDEF;
class ConfigImpl;
struct INPUTOWNER;

namespace testsupport {

inline constexpr int MenuWidth = 800, MenuHeight = 600;
inline constexpr int MenuFirstText = 400, MenuLastText = 863;

// Professions rows: EntryId, Name, DescriptionId, BaseProfessionId, CharacterClass.
//   10 "Scout"   500  0  1
//   11 "Scout"   500 -1  2   (same description, class 2: the class 2 row of position 0)
//   12 "Medic"   501  1  0
//   13 "Hidden"  502 -1  3
inline constexpr const char* MenuProfessions =
    "EntryId,Enabled,Name,DescriptionId,BaseProfessionId,StartMoney,CharacterClass\n"
    "10,1,\"Scout\",500,0,100,1\n"
    "11,1,\"Scout\",500,-1,100,2\n"
    "12,1,\"Medic\",501,1,100,0\n"
    "13,1,\"Hidden\",502,-1,100,3\n";

struct MenuHostMessage {
    std::uint32_t id;
    std::uint32_t size;
    std::vector<std::uint8_t> data;  // a copy of size bytes; empty without data
};

// The process's host for menu tests.
class MenuHost : public BASEHOST {
public:
    static MenuHost& Get();

    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;

    // Copies, in order; safe from any thread.
    std::vector<MenuHostMessage> Messages() const;
    int Count(std::uint32_t id) const;
    void ClearMessages();

private:
    MenuHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    mutable std::mutex lock_;
    std::vector<MenuHostMessage> messages_;
};

class MenuClock : public FakeClock {
public:
    MenuClock() : FakeClock(1'700'000'000'000'000'000) {}
    void Sleep(std::uint32_t milliseconds) override;

private:
    std::thread::id owner_ = std::this_thread::get_id();
};

class MenuShellTest : public ManagerWindowTest {
protected:
    MenuShellTest();
    ~MenuShellTest() override;

    // The page's control of that name as T, or null.
    template <class T = CUIControl>
    static T* Find(CUIShell& shell, const char* name) {
        return dynamic_cast<T*>(shell.FindControl(name));
    }
    // Every control of the page that is a T, in page order.
    template <class T>
    static std::vector<T*> OfKind(CUIShell& shell) {
        std::vector<T*> found;
        for (auto& control : shell.controls)
            if (auto* kind = dynamic_cast<T*>(control.get())) found.push_back(kind);
        return found;
    }

    void SetUp() override;
    void TearDown() override;

    // The installation: before SetUp (from the test's constructor) or, for files read
    // at shell construction, before MakeShell.
    void WriteTexts(const std::map<int, std::string>& group5, const std::map<int, std::string>& group9 = {});
    void WriteHintIni(const std::string& ifaceLines, const std::string& fontLines);
    void WriteTable(const std::string& file, const std::string& text);
    void ReloadDefinitions();

    // The shell, as the component makes it (music and sample slots are the fixture's).
    std::unique_ptr<CUIShell> MakeShell(MAINMENUDEF* owner = nullptr);

    // One frame: the clock moves by dt, then BeginFrame, CUIShell::Frame(dt), EndFrame.
    void Frame(CUIShell& shell, float dt = 0.05f);
    void Frames(CUIShell& shell, int count, float dt = 0.05f);
    // Frames until the dark box has opened (its morph takes 0.2 s).
    void Settle(CUIShell& shell);
    void MoveTo(CUIShell& shell, int x, int y);
    // Bit 0 primary, bit 1 secondary; the state the next frame reads.
    void SetButtons(CUIShell& shell, std::int32_t bits);
    // Press (a frame) and release (a frame) of the primary button over (x, y).
    void Click(CUIShell& shell, int x, int y);
    void Type(CUIShell& shell, const char* text);

    // The last presented frame.
    static Rgb Pixel(int x, int y);
    static std::vector<Rgb> Pixels(int x, int y, int width, int height);
    static bool Near(Rgb a, Rgb b, int tolerance = 3);
    // What a colour becomes on the screen (the display ramp the engine manager sets).
    static Rgb Shown(Rgb c);

    // The preview models, textures and ModelTextures rows above (definitions reloaded).
    void UsePreviewModels();
    // Head 10, body 20, legs 30, hair 40, facial hair 50, textures 500, 500, 501; the
    // choice indexes left 0.
    static void MakeCharacter(CharRecord& record, const char* name, std::uint8_t characterClass = 1,
                              std::uint8_t female = 0);
    // Rows 1000-1007 and 2000-2007 (every class and gender) alike, then the models' rows.
    static std::string PreviewModelTextures();

    // A login peer on 127.0.0.1 and "NETBASEIP" naming it.
    LoginPeer& StartLoginPeer(LoginPeerOptions options = {});
    // A component registry of the test's own with these makers' creators (the main-menu
    // screen asks it for category 9, type 40002), until the test ends.
    void UseComponents(std::span<const CREATORMAKER> makers) { components_.emplace(makers); }

    std::filesystem::path Folder() const { return logs_.path(); }
    std::string ErrorLog() const { return logs_.ErrorLog(); }
    MenuHost& Host() { return MenuHost::Get(); }

    MenuClock clock_;
    testfiles::LockedConsole console_;
    std::optional<GENMGR> manager_;
    std::unique_ptr<TEXTRSCMGR> texts_;
    std::unique_ptr<WORLDMGR> menuWorld_;
    std::unique_ptr<ACTORRSCMGR> actors_;
    std::unique_ptr<TEXTURERSCMGR> textures_;
    std::unique_ptr<LoginPeer> peer_;
    std::optional<ScopedRegistry> components_;
    // The owner's slots; TearDown stops and frees what a test leaves in them.
    kvSoundMusic* music_ = nullptr;
    std::uint32_t sample_ = 0;

private:
    void WriteInstallation();
    std::string TextFile() const;

    testfiles::TempFolder config_;
    platformtest::ScopedEnv configEnv_;
    std::map<int, std::string> group5_, group9_;
    std::vector<std::pair<ConfigImpl*, std::string>> savedSettings_;
    std::unique_ptr<INPUTOWNER> inputOwner_;
    bool setUp_ = false;
};

}  // namespace testsupport
