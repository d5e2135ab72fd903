// The main-menu component on its real path: the shell it makes on the headless driver in
// an installation folder, the menu music and the sample sound through the dummy sound
// output, the player settings in "Ini\player.ini", and its local messages as one table.
#include "mainmenu/mainmenudef.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "host/exception.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uishell.h"
#include "platform/testing_sound.h"
#include "tests/support/announcements.h"
#include "tests/support/menushell.h"
#include "tools/mksound/soundwriter.h"

namespace mainmenudef_test {

namespace fs = std::filesystem;
namespace pt = platform::testing;
using testfiles::ReadFile;
using testfiles::WriteFile;

// A second of a tone.
std::string Track(double amplitude = 0.4) {
    // 22050 samples at 22050 per second make exactly one second, 440 cycles of the sine. The short
    // length matters: tests play the track to its end by pulling sound frames, and a longer one
    // could outlast their bounded loops.
    std::vector<float> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(amplitude * std::sin(6.283185307179586 * 440.0 * double(i) / 22050.0));
    return soundwriter::EncodeMp3({22050, 1, 32}, samples);
}

std::string Blip() {
    std::string pcm;
    // The length 2 is given explicitly so the string takes exactly two bytes per turn, one
    // little-endian 16-bit sample of 0x2010, or 8208. 800 of them at 8000 per second last a tenth
    // of a second.
    for (int i = 0; i < 800; ++i) pcm += std::string("\x10\x20", 2);
    return soundwriter::EncodeWav(soundwriter::PcmFormat{8000, 16, 1}, pcm);
}

// A control that enters a world when clicked, as the world entry does: the shell is
// suspended and the frame then tells its owner with 1014.
class EnteringControl : public CUIControl {
public:
    explicit EnteringControl(CUIGfxCatalogue* catalogue) : CUIControl(catalogue) {}
    bool IsClickable() override { return true; }
    void OnClick() override { shell->suspended = 1; }
};

// A control whose click sends 1014 to the component itself and then looks whether its
// shell is still there: a shell deleted under a call that is still running would not be.
class ReleasingControl : public CUIControl {
public:
    ReleasingControl(CUIGfxCatalogue* catalogue, MAINMENUDEF* owner, bool* shellKept)
        : CUIControl(catalogue), owner(owner), shellKept(shellKept) {}
    bool IsClickable() override { return true; }
    void OnClick() override {
        // The pointer is taken before the message goes out. Afterwards it is compared with both
        // the static current shell and the one the component holds, since either could be cleared
        // while the other still stood.
        CUIShell* before = shell;
        owner->Receive(1014, 0, nullptr);
        *shellKept = CUIShell::Current() == before && owner->GetShell() == before;
    }
    // Neither pointer is owned. The component and the flag belong to the test and must outlive the
    // control, whose click uses both.
    MAINMENUDEF* owner;
    bool* shellKept;
};

class MenuComponent : public testsupport::MenuShellTest {
protected:
    void SetUp() override {
        MenuShellTest::SetUp();
        // A fatal failure in the base set-up only returns from that function, so it has to be
        // asked for here before anything is written into the folder.
        if (HasFatalFailure()) return;
        // The files are written before a test calls Make, because construction already reads the
        // track names and starts the music. A test that needs other tracks rewrites the ini first,
        // or sends 1016 with data afterwards to have it read again.
        WriteFile(Folder() / "ini" / "bgmusic.ini",
                  "[MENU]\nTrack=.\\sound\\music\\menu.mp3\nCredits=.\\sound\\music\\credits.mp3\n");
        WriteFile(Folder() / "sound" / "music" / "menu.mp3", Track());
        // 0.08 is a fifth of the default 0.4: at full scale the peaks are about 2621 and 13107.
        // Tests accept the credits track below a third of the menu's measured loudness (4369 here)
        // and the menu track above two thirds, so neither can pass for the other.
        WriteFile(Folder() / "sound" / "music" / "credits.mp3", Track(0.08));  // told apart by its loudness
        WriteFile(Folder() / "sound" / "VOX" / "COP" / "copwarning1-Rep.wav", Blip());
    }

    std::unique_ptr<MAINMENUDEF> Make() { return std::make_unique<MAINMENUDEF>(&context_); }
    // What "Ini\player.ini" and the registry hold now.
    static std::unique_ptr<PLAYERCONFIG> Saved() {
        // A new object is loaded on each call, so a check sees what was really stored and not what
        // some component still holds in memory.
        auto settings = std::make_unique<PLAYERCONFIG>();
        settings->Load();
        return settings;
    }
    // It starts from the stored settings, so only the music switch changes and the rest is written
    // back as it was. Call it before Make: the component decides during construction whether to
    // load music.
    static void SaveMusic(bool on) {
        auto settings = Saved();
        settings->musicOn = on ? 1 : 0;
        settings->Save();
    }
    // False covers two states: no music object at all, and one that is still held but has played
    // to its end. Tests that must tell them apart also look at GetMusic.
    bool Playing(const MAINMENUDEF& menu) { return menu.GetMusic() && manager_->IsMusicPlaying(menu.GetMusic()); }
    // The loudest sample of the next frames of the sound output.
    static int Loudest(std::size_t frames) {
        // Samples are widened to int before abs, since -32768 has no positive 16-bit counterpart.
        // Pulling frames also moves playback on, so each measurement uses up a part of the
        // one-second track.
        int loudest = 0;
        for (std::int16_t s : pt::PullSoundFrames(frames)) loudest = std::max(loudest, std::abs(int(s)));
        return loudest;
    }
    // One component frame between the manager's begin and end, after dt of the clock.
    void MenuFrame(MAINMENUDEF& menu, std::uint32_t ms = 50, bool* kept = nullptr) {
        // The clock moves before the frame, so the frame sees the given time as passed since the
        // one before. The 0.0f handed to Frame is no time step: the component measures its own.
        // EndFrame runs even when the menu asks to end, which keeps the manager's begin and end
        // paired.
        clock_.AdvanceMs(ms);
        manager_->BeginFrame(nullptr, 0);
        const bool keep = menu.Frame(0.0f);
        if (kept) *kept = keep;
        manager_->EndFrame();
    }

    static bool Receive(MAINMENUDEF& menu, std::uint16_t id, std::int32_t size, void* data) {
        return menu.Receive(id, size, data);
    }
    static bool Text1012(MAINMENUDEF& menu, const char* text) {
        // The message data is the address of the text pointer, not the text, and its size is that
        // of a pointer. A null text therefore still arrives as valid data that holds a null
        // pointer, which differs from sending no data.
        return menu.Receive(1012, sizeof text, &text);
    }
};

// ---- construction, music and release

TEST_F(MenuComponent, ItStartsOnTheLoginPageWithTheTracksTheMusicPlayingAndTheSample) {
    auto menu = Make();
    ASSERT_NE(menu->GetShell(), nullptr);
    EXPECT_EQ(menu->GetShell()->currentPage, CUIShell::PageLogin);
    EXPECT_EQ(menu->GetShell()->owner, menu.get());
    EXPECT_STREQ(menu->GetMenuTrack(), ".\\sound\\music\\menu.mp3");
    EXPECT_STREQ(menu->GetCreditsTrack(), ".\\sound\\music\\credits.mp3");
    EXPECT_NE(menu->GetSample(), 0u);
    ASSERT_TRUE(Playing(*menu));
    EXPECT_GT(Loudest(4096), 2000) << "the track reaches the output";

    // The count is taken while the sample is still loaded, so a lower one after the reset can only
    // come from buffers the component gave back.
    const int buffers = pt::LiveSoundBuffers();
    menu.reset();
    EXPECT_EQ(CUIShell::Current(), nullptr);
    EXPECT_LT(pt::LiveSoundBuffers(), buffers) << "the sample sound was freed";
    EXPECT_EQ(Loudest(4096), 0) << "the music went with the component";
}

TEST_F(MenuComponent, WithMusicSwitchedOffNothingPlays) {
    // Saved before Make on purpose: a switch changed later would not show whether construction
    // obeys it.
    SaveMusic(false);
    auto menu = Make();
    EXPECT_EQ(menu->GetMusic(), nullptr);
    EXPECT_EQ(Loudest(4096), 0);
}

TEST_F(MenuComponent, AMissingPictureFailsTheConstructionWithTheShellsReasonLogged) {
    fs::remove(Folder() / "GFX" / "MainMenu" / "mmCursor.bmp");
    try {
        // The returned pointer is a temporary, so if construction did succeed the menu would be
        // destroyed at once and the next line would report the absent exception.
        Make();
        ADD_FAILURE() << "no exception";
    } catch (const EXCEPTION& error) {
        EXPECT_STREQ(error.GetText(), "MAINMENUDEF : Init Failed.");
    }
    // When a constructor throws, the destructor of that object does not run. The component must
    // therefore undo its half-made state itself, and these checks look for a current shell or
    // playing music that it left behind.
    EXPECT_EQ(CUIShell::Current(), nullptr);
    EXPECT_NE(ErrorLog().find("mmCursor.bmp"), std::string::npos) << ErrorLog();
    EXPECT_EQ(Loudest(4096), 0) << "no music left behind";
}

TEST_F(MenuComponent, TheFactoryMakesItForTheMenuScreenAndAnnouncesIt) {
    static constexpr CREATORMAKER makers[] = {MakeInterfaceCreator};
    UseComponents(makers);
    // The listener has to exist before the component is created, because the announcement is made
    // during creation. The 9 and 40002 passed below come back as its category and type id.
    testsupport::Announcements announcements;
    std::unique_ptr<COMPONENT> made(CreateComponent(GetComponentFactory(), &context_, 9, 40002, 0, 0, nullptr, 0.0f));
    auto* menu = dynamic_cast<MAINMENUDEF*>(made.get());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetContext(), &context_);
    // The casts choose the base subobject that belongs to each kind. With more than one base these
    // addresses can differ from each other, so handing out the plain object address for every kind
    // would give callers a wrong pointer.
    EXPECT_EQ(made->QueryInterface(1), static_cast<COMPONENT*>(menu));
    EXPECT_EQ(made->QueryInterface(MAINMENUDEF::InterfaceKind), static_cast<MAINMENU*>(menu));
    EXPECT_EQ(made->QueryInterface(3), nullptr);
    ASSERT_EQ(announcements.heard.size(), 1u);
    EXPECT_EQ(announcements.heard[0].category, 9u);
    EXPECT_EQ(announcements.heard[0].typeId, 40002u);
    EXPECT_EQ(announcements.heard[0].object, made.get());
}

// ---- the frame

TEST_F(MenuComponent, TheFrameTimeIsMeasuredByEachComponentFromItsOwnPreviousFrame) {
    auto first = Make();
    MenuFrame(*first, 0);
    EXPECT_FLOAT_EQ(first->GetShell()->lastFrameTime, 0.0f) << "nothing before the first frame";
    MenuFrame(*first, 250);
    EXPECT_NEAR(first->GetShell()->lastFrameTime, 0.25f, 0.001f);
    MenuFrame(*first, 40);
    EXPECT_NEAR(first->GetShell()->lastFrameTime, 0.04f, 0.001f);

    // Three seconds pass while the first component runs no frame. With one shared time stamp the
    // second would start with that gap, and the first would then measure 0 because the second had
    // just run. With separate ones the second gets 0 and the first gets 3 s, cut to 1.
    clock_.AdvanceMs(3000);
    auto second = Make();
    MenuFrame(*second, 0);
    EXPECT_FLOAT_EQ(second->GetShell()->lastFrameTime, 0.0f) << "its own previous frame, not the other's";
    MenuFrame(*first, 0);
    EXPECT_FLOAT_EQ(first->GetShell()->lastFrameTime, 1.0f) << "3 s since its own last frame, capped by the shell";
}

TEST_F(MenuComponent, TheShellsQuitEndsTheMenu) {
    auto menu = Make();
    bool kept = false;
    MenuFrame(*menu, 20, &kept);
    EXPECT_TRUE(kept);
    menu->GetShell()->quit = 1;
    MenuFrame(*menu, 20, &kept);
    EXPECT_FALSE(kept);
}

TEST_F(MenuComponent, TheTrackLoopsWhenItHasPlayedToItsEnd) {
    auto menu = Make();
    ASSERT_TRUE(Playing(*menu));
    // The bound of 200 turns of 1024 frames, 204800 in all, makes a track that never ends fail the
    // next assertion instead of hanging the test. No menu frame runs inside the loop, since it
    // would start the track again.
    for (int i = 0; i < 200 && Playing(*menu); ++i) pt::PullSoundFrames(1024);
    ASSERT_FALSE(Playing(*menu)) << "the second of music is over";
    MenuFrame(*menu);
    EXPECT_TRUE(Playing(*menu)) << "played again";
    EXPECT_GT(Loudest(4096), 2000);
}

// ---- the credits' music and the world entry

TEST_F(MenuComponent, TheCreditsSwapTheTrackWhileMusicPlaysAndPutTheMenuTrackBackAtTheirEnd) {
    auto menu = Make();
    ASSERT_TRUE(Playing(*menu));
    // The loudness is measured here and later values are compared with it, so the checks hold at
    // whatever volume the output applies to both tracks.
    const int menuLoudness = Loudest(4096);
    ASSERT_GT(menuLoudness, 2000);
    CUIShell* shell = menu->GetShell();
    shell->DoAction("credits");
    ASSERT_EQ(shell->currentPage, CUIShell::PageCredits);
    ASSERT_TRUE(Playing(*menu));
    const int creditsLoudness = Loudest(4096);
    EXPECT_GT(creditsLoudness, 200) << "the credits track plays";
    EXPECT_LT(creditsLoudness, menuLoudness / 3) << "and the menu track does not";

    for (int i = 0; i < 200 && Playing(*menu); ++i) pt::PullSoundFrames(1024);
    ASSERT_FALSE(Playing(*menu));
    MenuFrame(*menu);
    ASSERT_TRUE(Playing(*menu)) << "the credits track loops too";
    EXPECT_LT(Loudest(4096), menuLoudness / 3);

    // Setting the state alone changes nothing yet. The next menu frame sees it, leaves the credits
    // page and swaps the tracks back, which is why a frame runs before the checks.
    shell->creditsState = 9;  // as "back" leaves it
    MenuFrame(*menu);
    EXPECT_EQ(menu->GetShell()->currentPage, CUIShell::PageLogin);
    ASSERT_TRUE(Playing(*menu));
    EXPECT_GT(Loudest(4096), menuLoudness * 2 / 3) << "the menu track is back";
}

TEST_F(MenuComponent, EscapeFromTheCreditsEndsThemAndPutsTheMenuTrackBack) {
    auto menu = Make();
    const int menuLoudness = Loudest(4096);
    CUIShell* shell = menu->GetShell();
    shell->DoAction("credits");
    for (int i = 0; i < 40; ++i) MenuFrame(*menu);  // 2 s: typing the first category
    ASSERT_EQ(shell->currentPage, CUIShell::PageCredits);
    ASSERT_GE(shell->creditsState, 4);
    ASSERT_LT(Loudest(4096), menuLoudness / 3);
    // 27 is the Escape character. The checks follow without a menu frame in between, so leaving
    // the credits and swapping the music must both happen inside this call and not wait for the
    // next frame.
    shell->OnTypedChar(27);
    EXPECT_EQ(shell->currentPage, CUIShell::PageLogin);
    EXPECT_TRUE(shell->history.empty());
    EXPECT_EQ(shell->creditsState, 0) << "they start over next time";
    EXPECT_EQ(shell->creditsDisplay.title.present, CreditsHidden);
    ASSERT_TRUE(Playing(*menu));
    EXPECT_GT(Loudest(4096), menuLoudness * 2 / 3) << "the menu track, not the credits track";
}

TEST_F(MenuComponent, WithoutPlayingMusicTheCreditsLoadNothingAndPlaySilently) {
    {
        // The two cases stand in their own blocks so that the first menu and its shell are
        // destroyed before the second is made. Otherwise two shells would compete for the one that
        // CUIShell::Current gives.
        SaveMusic(false);
        auto menu = Make();
        ASSERT_EQ(menu->GetMusic(), nullptr);
        // Counted after construction, so the comparisons below catch a credits track that is
        // loaded and then dropped from view, which a null GetMusic alone would not show.
        const int objects = pt::LiveMusicObjects();
        menu->GetShell()->DoAction("credits");
        EXPECT_EQ(menu->GetMusic(), nullptr);
        EXPECT_EQ(pt::LiveMusicObjects(), objects) << "music off: nothing loaded";
        menu->GetShell()->creditsState = 9;
        MenuFrame(*menu);
        EXPECT_EQ(menu->GetMusic(), nullptr) << "nor at their end";
        EXPECT_EQ(pt::LiveMusicObjects(), objects);
        EXPECT_EQ(Loudest(4096), 0);
    }
    {
        SaveMusic(true);
        auto menu = Make();
        // Here music is switched on but the track has run out: the object is still held, yet
        // nothing sounds. The swap depends on music playing, not on an object being there, so the
        // same pointer must remain after the credits action.
        for (int i = 0; i < 200 && Playing(*menu); ++i) pt::PullSoundFrames(1024);
        kvSoundMusic* ended = menu->GetMusic();
        ASSERT_NE(ended, nullptr);
        ASSERT_FALSE(Playing(*menu));
        menu->GetShell()->DoAction("credits");
        EXPECT_EQ(menu->GetMusic(), ended) << "a track that has ended is not replaced";
        MenuFrame(*menu);
        EXPECT_GT(Loudest(4096), 2000) << "the menu's own loop plays it again";
    }
}

TEST_F(MenuComponent, AMissingMusicFilePlaysNothingAndIsLoggedOnce) {
    WriteFile(Folder() / "ini" / "bgmusic.ini",
              "[MENU]\nTrack=.\\sound\\music\\gone.mp3\nCredits=.\\sound\\music\\lost.mp3\n");
    auto menu = Make();
    EXPECT_EQ(menu->GetMusic(), nullptr);
    std::uint8_t one = 1;
    ASSERT_TRUE(Receive(*menu, 1016, 1, &one)) << "a new shell asks for the track again";
    EXPECT_EQ(menu->GetMusic(), nullptr);
    EXPECT_EQ(Loudest(4096), 0);
    // Counts how often a text occurs in the log by searching again one character past each hit. An
    // exact count is needed because finding the name once would not show a repeated entry.
    const auto count = [&](const std::string& what) {
        const std::string log = ErrorLog();
        int n = 0;
        for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("gone.mp3"), 1) << ErrorLog();

    // The credits track: the menu track that plays is stopped, and nothing takes its place.
    WriteFile(Folder() / "ini" / "bgmusic.ini",
              "[MENU]\nTrack=.\\sound\\music\\menu.mp3\nCredits=.\\sound\\music\\lost.mp3\n");
    // The ini now names a menu track that exists, and the 1016 reads it afresh. The credits load
    // their track only while music plays, so without this start the missing credits file would
    // never be tried.
    ASSERT_TRUE(Receive(*menu, 1016, 1, &one));
    ASSERT_TRUE(Playing(*menu));
    // Two rounds try the missing credits track twice, and the log may still name it only once. The
    // 1016 at the end of each round starts the menu track again; without it the second round would
    // find no music playing and load nothing, proving nothing.
    for (int i = 0; i < 2; ++i) {
        menu->GetShell()->DoAction("credits");
        EXPECT_EQ(menu->GetMusic(), nullptr);
        MenuFrame(*menu);
        EXPECT_EQ(Loudest(4096), 0);
        menu->GetShell()->creditsState = 9;
        MenuFrame(*menu);
        ASSERT_TRUE(Receive(*menu, 1016, 1, &one));
    }
    EXPECT_EQ(count("lost.mp3"), 1) << ErrorLog();
    EXPECT_EQ(count("gone.mp3"), 1);
}

TEST_F(MenuComponent, EnteringAWorldStopsAndFreesTheStream) {
    auto menu = Make();
    // Despite its name the count is taken while the menu track is loaded and playing. It is the
    // upper mark: once the world is entered, fewer objects must be alive.
    const int idle = [] {
        return pt::LiveMusicObjects();
    }();
    ASSERT_TRUE(Playing(*menu));
    menu->GetShell()->EnterWorld();
    EXPECT_EQ(menu->GetMusic(), nullptr);
    EXPECT_LT(pt::LiveMusicObjects(), idle) << "the source and the graph's filters are gone";
    EXPECT_EQ(Loudest(4096), 0);
    // The menu's frame normally restarts a track that has run out. This one shows that the loop
    // does not mistake a released stream for an ended one.
    MenuFrame(*menu);
    EXPECT_EQ(menu->GetMusic(), nullptr) << "nothing starts it again";
    EXPECT_EQ(Loudest(4096), 0);
}

TEST_F(MenuComponent, AWorldEntryClickedInTheShellsFrameDeletesTheShellOnceTheFrameHasReturned) {
    auto menu = Make();
    CUIShell* shell = menu->GetShell();
    MenuFrame(*menu);
    // The hit rectangle covers the whole 800 by 600 page, so the cursor set to 400, 300 below is
    // inside it and the press in the next frame reaches this control.
    shell->AddControl(new EnteringControl(shell->catalogue.get()))->SetHitRect(0, 0, 800, 600)->SetName("enter");
    shell->cursorX = 400;
    shell->cursorY = 300;
    shell->buttonA = 128.0f;
    MenuFrame(*menu);
    // From here the local shell pointer refers to a deleted object, so the checks go through the
    // menu and the static accessor only.
    EXPECT_EQ(menu->GetShell(), nullptr) << "deleted after the frame";
    EXPECT_EQ(CUIShell::Current(), nullptr);
    EXPECT_EQ(menu->GetMusic(), nullptr);
    EXPECT_EQ(menu->GetSample(), 0u);
    bool kept = false;
    MenuFrame(*menu, 20, &kept);
    // Having no shell is not a reason to end: the component keeps running so that a later 1016 can
    // build a new one. Compare the failed rebuild in the last test, where the frame does return
    // false.
    EXPECT_TRUE(kept) << "without a shell the menu waits for the world client";
}

TEST_F(MenuComponent, A1014DuringACallIntoTheShellLeavesTheShellUntilTheCallHasReturned) {
    auto menu = Make();
    CUIShell* shell = menu->GetShell();
    MenuFrame(*menu);
    // Starts false, so the test also fails when the click never arrives and the control never
    // writes its answer.
    bool shellKept = false;
    shell->AddControl(new ReleasingControl(shell->catalogue.get(), menu.get(), &shellKept))
        ->SetHitRect(0, 0, 800, 600)
        ->SetName("release");
    shell->cursorX = 400;
    shell->cursorY = 300;
    shell->buttonA = 128.0f;
    MenuFrame(*menu);
    EXPECT_TRUE(shellKept) << "the shell outlived the 1014 sent from inside its frame";
    EXPECT_EQ(menu->GetShell(), nullptr) << "and went once the frame was over";
    EXPECT_EQ(CUIShell::Current(), nullptr);
}

// ---- messages

TEST_F(MenuComponent, ItsMessagesActAndAnswerAsTheirTableSays) {
    // All rows below run on this one component, in order, and many lean on what earlier ones left:
    // the 255-character login message, the stored quick messages, the saved settings, and from the
    // 1014 row on the absence of a shell. Moving, removing or inserting a row can change what
    // later ones must expect.
    auto menu = Make();
    char buffer[64];
    // Filling the buffer with a known character makes each byte the component writes visible,
    // including a stray one beyond the size it was told.
    auto fill = [&] { std::memset(buffer, '#', sizeof buffer); };
    auto untouched = [&] {
        for (char c : buffer)
            if (c != '#') return false;
        return true;
    };
    auto macro = [&](std::int32_t index, std::int32_t size, char* text) {
        MACROREQUEST request{index, size, text};
        return Receive(*menu, 1017, sizeof request, &request);
    };
    auto setMacro = [&](std::int32_t index, const char* text) {
        // The request has a non-const text pointer because 1017 writes through the same field. For
        // 1018 the text is only input, hence the cast, and its size field stays 0.
        MACROREQUEST request{index, 0, const_cast<char*>(text)};
        return Receive(*menu, 1018, sizeof request, &request);
    };
    const std::string longText(300, 'x');
    MENUSETTINGS block{};
    std::uint8_t on = 1;
    STARTOPTION start{2, 1, &on};

    // Building the table runs nothing. Both functions capture the locals above by reference and
    // run in the loop at the end, so they see the buffer and the settings block as the preceding
    // rows left them.
    struct Row {
        const char* what;
        std::function<bool()> send;
        bool result;
        std::function<void()> check;
    };
    const Row rows[] = {
        {"1011 is outside the range", [&] { return Receive(*menu, 1011, 0, nullptr); }, false, [] {}},
        {"1027 is outside the range", [&] { return Receive(*menu, 1027, 0, nullptr); }, false, [] {}},
        {"1013 is not one of them", [&] { return Receive(*menu, 1013, 0, nullptr); }, false, [] {}},
        {"1015 is not one of them", [&] { return Receive(*menu, 1015, 0, nullptr); }, false, [] {}},
        {"1020 is not one of them", [&] { return Receive(*menu, 1020, 0, nullptr); }, false, [] {}},
        {"1021 is not one of them", [&] { return Receive(*menu, 1021, 0, nullptr); }, false, [] {}},
        {"1022 is not one of them", [&] { return Receive(*menu, 1022, 0, nullptr); }, false, [] {}},
        {"1012 puts the text into the login message", [&] { return Text1012(*menu, "Wrong password"); }, false,
         [&] { EXPECT_STREQ(menu->GetShell()->loginMessage, "Wrong password"); }},
        {"1012 of 300 characters keeps 255", [&] { return Text1012(*menu, longText.c_str()); }, false,
         [&] { EXPECT_EQ(std::string(menu->GetShell()->loginMessage), longText.substr(0, 255)); }},
        {"1012 without a text changes nothing", [&] { return Text1012(*menu, nullptr); }, false,
         [&] { EXPECT_EQ(std::strlen(menu->GetShell()->loginMessage), 255u); }},
        {"1012 of another size changes nothing",
         [&] {
             const char* text = "short";
             return Receive(*menu, 1012, 4, &text);
         },
         false, [&] { EXPECT_EQ(std::strlen(menu->GetShell()->loginMessage), 255u); }},
        {"1016 without data keeps the page",
         [&] {
             // Leaves a page other than the login page and one history entry, so that a rebuilt
             // shell would be noticed. The next row starts from the same state and expects both to
             // be gone.
             menu->GetShell()->BuildPage(CUIShell::PageVideo);
             menu->GetShell()->PushPage(0);
             return Receive(*menu, 1016, 0, nullptr);
         },
         true,
         [&] {
             EXPECT_EQ(menu->GetShell()->currentPage, CUIShell::PageVideo);
             EXPECT_EQ(menu->GetShell()->history.size(), 1u);
         }},
        {"1016 with data builds a new shell on the login page",
         [&] {
             BYTE one = 1;
             return Receive(*menu, 1016, 1, &one);
         },
         true,
         [&] {
             EXPECT_EQ(menu->GetShell()->currentPage, CUIShell::PageLogin);
             EXPECT_TRUE(menu->GetShell()->history.empty());
             EXPECT_EQ(menu->GetShell()->loginMessage[0], '\0');
             EXPECT_TRUE(Playing(*menu));
         }},
        {"1018 saves the quick message", [&] { return setMacro(3, "hello there"); }, true,
         [&] { EXPECT_STREQ(Saved()->quickMessages[3].data(), "hello there"); }},
        {"1017 reads it back",
         [&] {
             fill();
             return macro(3, sizeof buffer, buffer);
         },
         true, [&] { EXPECT_STREQ(buffer, "hello there"); }},
        {"1017 with a buffer of 1 gives an empty text",
         [&] {
             fill();
             return macro(3, 1, buffer);
         },
         true,
         [&] {
             EXPECT_EQ(buffer[0], '\0');
             EXPECT_EQ(buffer[1], '#');
         }},
        {"1017 with a buffer of 6 gives 5 characters",
         [&] {
             // The size counts the terminator: 6 leaves room for \"hello\" at 0 to 4 and the zero
             // at 5. Byte 6 must still hold the fill character.
             fill();
             return macro(3, 6, buffer);
         },
         true,
         [&] {
             EXPECT_STREQ(buffer, "hello");
             EXPECT_EQ(buffer[6], '#');
         }},
        {"1017 with a buffer of 0 writes nothing",
         [&] {
             // The text pointer is moved on by one so that a terminator written at size - 1, here
             // index -1, would land in buffer[0], where the check for an untouched buffer finds
             // it.
             fill();
             return macro(3, 0, buffer + 1);
         },
         false, [&] { EXPECT_TRUE(untouched()); }},
        {"1017 with a negative size writes nothing",
         [&] {
             fill();
             return macro(3, -4, buffer + 1);
         },
         false, [&] { EXPECT_TRUE(untouched()); }},
        {"1017 index -1 writes nothing",
         [&] {
             fill();
             return macro(-1, sizeof buffer, buffer);
         },
         false, [&] { EXPECT_TRUE(untouched()); }},
        {"1017 index 26 writes nothing",
         [&] {
             fill();
             return macro(26, sizeof buffer, buffer);
         },
         false, [&] { EXPECT_TRUE(untouched()); }},
        {"1017 without a buffer", [&] { return macro(3, 10, nullptr); }, false, [] {}},
        {"1017 of another block size",
         [&] {
             fill();
             MACROREQUEST request{3, sizeof buffer, buffer};
             return Receive(*menu, 1017, 12, &request);
         },
         false, [&] { EXPECT_TRUE(untouched()); }},
        {"1018 keeps 239 characters of a long text", [&] { return setMacro(4, longText.c_str()); }, true,
         [&] { EXPECT_EQ(std::string(Saved()->quickMessages[4].data()), longText.substr(0, 239)); }},
        {"1018 without a text empties it", [&] { return setMacro(3, nullptr); }, true,
         [&] { EXPECT_STREQ(Saved()->quickMessages[3].data(), ""); }},
        {"1018 index 26 is refused and saves nothing", [&] { return setMacro(26, "no"); }, false,
         [&] { EXPECT_EQ(std::string(Saved()->quickMessages[4].data()), longText.substr(0, 239)); }},
        {"1018 index -1 is refused", [&] { return setMacro(-1, "no"); }, false, [] {}},
        {"1019 fills the block from the saved settings",
         [&] {
             // The values are stored through a separate settings object, behind the component's
             // back, so the message has to read the saved settings and cannot answer from values
             // it kept.
             auto settings = Saved();
             settings->musicVolume = 0.25f;
             settings->soundOn = 0;
             settings->detail = 0.5f;
             settings->invertMouse = 1;
             settings->mouseSensitivity = 0.75f;
             settings->Save();
             // Cleared before the request, so that the values checked can only have come from the
             // answer.
             block = MENUSETTINGS{};
             return Receive(*menu, 1019, sizeof block, &block);
         },
         true,
         [&] {
             EXPECT_EQ(block.musicOn, 1);
             EXPECT_EQ(block.soundOn, 0);
             EXPECT_NEAR(block.volumes[0], 0.25f, 0.01f);
             EXPECT_NEAR(block.volumes[1], 1.0f, 0.01f);
             EXPECT_NEAR(block.volumes[2], 0.5f, 0.01f);
             EXPECT_NEAR(block.volumes[3], 1.0f, 0.01f);
             EXPECT_EQ(block.invertMouse, 1);
             EXPECT_EQ(block.interfaceMovement, 0);
             EXPECT_NEAR(block.mouseSensitivity, 0.75f, 0.01f);
         }},
        {"1023 saves the block",
         [&] {
             // The four volumes map in order to music, sound, detail and dynamic lights. Four
             // different values are used so that two swapped entries would show, and the row then
             // reads the block back with 1019 to check the other direction too.
             block = MENUSETTINGS{0, 1, {0.5f, 0.125f, 1.0f, 0.0f}, 0, 1, 0.5f};
             return Receive(*menu, 1023, sizeof block, &block);
         },
         true,
         [&] {
             auto settings = Saved();
             EXPECT_EQ(settings->musicOn, 0);
             EXPECT_EQ(settings->soundOn, 1);
             EXPECT_NEAR(settings->musicVolume, 0.5f, 0.01f);
             EXPECT_NEAR(settings->soundVolume, 0.125f, 0.01f);
             EXPECT_NEAR(settings->detail, 1.0f, 0.01f);
             EXPECT_NEAR(settings->dynamicLights, 0.0f, 0.01f);
             EXPECT_EQ(settings->interfaceMovement, 1);
             EXPECT_NEAR(settings->mouseSensitivity, 0.5f, 0.01f);
             MENUSETTINGS back{};
             EXPECT_TRUE(Receive(*menu, 1019, sizeof back, &back));
             EXPECT_EQ(back.musicOn, block.musicOn);
             EXPECT_EQ(back.soundOn, block.soundOn);
             for (int i = 0; i < 4; ++i) EXPECT_NEAR(back.volumes[i], block.volumes[i], 0.01f) << i;
             EXPECT_EQ(back.interfaceMovement, block.interfaceMovement);
             EXPECT_NEAR(back.mouseSensitivity, block.mouseSensitivity, 0.01f);
         }},
        {"1023 keeps values in 0-1",
         [&] {
             // 2 becomes 1, -1 becomes 0 and 7 becomes 1. The not-a-number entry fails every
             // ordered comparison, so it needs its own case: the detail stays at the 1.0 that the
             // row before saved.
             block = MENUSETTINGS{1, 1, {2.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.5f}, 0, 0, 7.0f};
             return Receive(*menu, 1023, sizeof block, &block);
         },
         true,
         [&] {
             auto settings = Saved();
             EXPECT_NEAR(settings->musicVolume, 1.0f, 0.01f);
             EXPECT_NEAR(settings->soundVolume, 0.0f, 0.01f);
             EXPECT_NEAR(settings->detail, 1.0f, 0.01f) << "not a number: the saved value stays";
             EXPECT_NEAR(settings->mouseSensitivity, 1.0f, 0.01f);
         }},
        {"1019 of another size is refused",
         [&] {
             std::memset(&block, 0x5A, sizeof block);
             return Receive(*menu, 1019, 20, &block);
         },
         false, [&] { EXPECT_EQ(block.musicOn, 0x5A); }},
        {"1023 of another size is refused",
         [&] {
             // All zeros with a wrong size: if the block were taken anyway, the music switch would
             // drop from the 1 saved by the row above to 0.
             block = MENUSETTINGS{0, 0, {0, 0, 0, 0}, 0, 0, 0};
             return Receive(*menu, 1023, 27, &block);
         },
         false, [&] { EXPECT_EQ(Saved()->musicOn, 1); }},
        {"1024 brings the shell back on the login page in game",
         [&] {
             // Suspends the shell, fades it out and puts it on another page, so that each thing
             // 1024 must restore starts from a different value.
             menu->GetShell()->suspended = 1;
             menu->GetShell()->fade = 0.0f;
             menu->GetShell()->BuildPage(CUIShell::PageSound);
             return Receive(*menu, 1024, 0, nullptr);
         },
         true,
         [&] {
             CUIShell* shell = menu->GetShell();
             EXPECT_EQ(shell->suspended, 0);
             EXPECT_EQ(shell->inGame, 1);
             EXPECT_EQ(shell->currentPage, CUIShell::PageLogin);
             EXPECT_EQ(shell->optionsPage, CUIShell::PageControls);
             EXPECT_FLOAT_EQ(shell->fade, 1.0f);
         }},
        {"1025 suspends the shell and is left unhandled", [&] { return Receive(*menu, 1025, 0, nullptr); }, false,
         [&] {
             // The false answer does not mean that nothing happened. The message takes effect here
             // and is still reported as unhandled, so callers cannot use the result to tell
             // whether the shell was suspended.
             EXPECT_EQ(menu->GetShell()->suspended, 1);
             EXPECT_EQ(menu->GetShell()->inGame, 0);
         }},
        {"1026 with key 2 runs quick enter", [&] { return Receive(*menu, 1026, sizeof start, &start); }, true, [] {}},
        {"1026 with another key",
         [&] {
             STARTOPTION other{3, 1, &on};
             return Receive(*menu, 1026, sizeof other, &other);
         },
         false, [] {}},
        {"1026 of another size", [&] { return Receive(*menu, 1026, 8, &start); }, false, [] {}},
        {"1014 releases the shell, the music and the sample", [&] { return Receive(*menu, 1014, 0, nullptr); }, true,
         [&] {
             // Sent from outside the shell, 1014 deletes it before the call returns. Only a 1014
             // from within the shell's own frame is put off until that frame is over.
             EXPECT_EQ(menu->GetShell(), nullptr);
             EXPECT_EQ(CUIShell::Current(), nullptr);
             EXPECT_EQ(menu->GetMusic(), nullptr);
             EXPECT_EQ(menu->GetSample(), 0u);
         }},
        {"1024 without a shell", [&] { return Receive(*menu, 1024, 0, nullptr); }, true,
         [&] { EXPECT_EQ(menu->GetShell(), nullptr); }},
        {"1025 without a shell", [&] { return Receive(*menu, 1025, 0, nullptr); }, false,
         [&] { EXPECT_EQ(menu->GetShell(), nullptr); }},
        {"1026 without a shell", [&] { return Receive(*menu, 1026, sizeof start, &start); }, true,
         [&] { EXPECT_EQ(menu->GetShell(), nullptr); }},
        {"1012 without a shell is kept", [&] { return Text1012(*menu, "Connection to worldserver failed"); }, false,
         [&] { EXPECT_STREQ(menu->GetPendingMessage(), "Connection to worldserver failed"); }},
        {"1016 without data and without a shell builds one, with the kept text",
         [&] {
             // Switched on here so that the check for playing music does not depend on what the
             // 1023 rows saved last.
             SaveMusic(true);
             return Receive(*menu, 1016, 0, nullptr);
         },
         true,
         [&] {
             ASSERT_NE(menu->GetShell(), nullptr);
             EXPECT_EQ(menu->GetShell()->currentPage, CUIShell::PageLogin);
             EXPECT_STREQ(menu->GetShell()->loginMessage, "Connection to worldserver failed");
             // The kept text is handed over, not copied for good: once the new shell shows it the
             // pending one is gone, so a later shell cannot show an old reason.
             EXPECT_EQ(menu->GetPendingMessage(), nullptr);
             EXPECT_TRUE(Playing(*menu)) << "the music is back";
             EXPECT_NE(menu->GetSample(), 0u);
         }},
    };
    for (const Row& row : rows) {
        // The trace adds the row's description to each failure, including those inside its
        // functions. The answer is compared without stopping the loop, and an ASSERT inside a
        // check leaves only that check, so the remaining rows still run.
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.send(), row.result);
        row.check();
    }
}

TEST_F(MenuComponent, AnErrorGivenBeforeTheShellShowsOnTheLoginPageOfTheNextAndALongOneIsCut) {
    auto menu = Make();
    // Without a shell there is no login message to write into, so both texts below go to the
    // pending one. The second replaces the first, and its 413 characters are cut to 255.
    Receive(*menu, 1014, 0, nullptr);
    const std::string longText = "Server said: " + std::string(400, 'y');
    Text1012(*menu, "first reason");
    Text1012(*menu, longText.c_str());
    ASSERT_NE(menu->GetPendingMessage(), nullptr);
    EXPECT_EQ(std::strlen(menu->GetPendingMessage()), 255u) << "the last one, cut as the login message holds it";
    BYTE one = 1;
    EXPECT_TRUE(Receive(*menu, 1016, 1, &one));
    ASSERT_NE(menu->GetShell(), nullptr);
    EXPECT_EQ(menu->GetShell()->currentPage, CUIShell::PageLogin);
    EXPECT_EQ(std::string(menu->GetShell()->loginMessage), longText.substr(0, 255));
    EXPECT_EQ(menu->GetShell()->suspended, 0);
    Settle(*menu->GetShell());
    EXPECT_EQ(std::string(menu->GetShell()->loginMessage), longText.substr(0, 255)) << "still there once shown";
}

// A world entered by a key leaves the shell suspended rather than deleted; the world
// client's reason must still reach the shell that replaces it.
TEST_F(MenuComponent, AReasonGivenWhileTheShellIsSuspendedReachesTheNextShell) {
    auto menu = Make();
    menu->GetShell()->suspended = 1;
    // The shell still exists here but is about to be replaced, so a text written only into its
    // login message would be lost with it. The text has to be carried across the 1016 that
    // follows.
    Text1012(*menu, "WORLDCLIENT : sync to worldserver failed");
    BYTE one = 1;
    EXPECT_TRUE(Receive(*menu, 1016, 1, &one));
    ASSERT_NE(menu->GetShell(), nullptr);
    EXPECT_EQ(menu->GetShell()->suspended, 0);
    EXPECT_STREQ(menu->GetShell()->loginMessage, "WORLDCLIENT : sync to worldserver failed");
    EXPECT_EQ(menu->GetPendingMessage(), nullptr);
    // Without a reason the next shell starts with an empty line.
    menu->GetShell()->suspended = 1;
    EXPECT_TRUE(Receive(*menu, 1016, 1, &one));
    EXPECT_STREQ(menu->GetShell()->loginMessage, "");
}

TEST_F(MenuComponent, ARebuildThatFailsEndsTheMenuAtItsNextFrame) {
    auto menu = Make();
    Receive(*menu, 1014, 0, nullptr);
    fs::remove(Folder() / "GFX" / "MainMenu" / "mmbuttons2.bmp");
    BYTE one = 1;
    // The answer is true although no shell results: it says that the message was handled, not that
    // the rebuild worked. Callers learn of the failure from the missing shell, the log and the
    // next frame.
    EXPECT_TRUE(Receive(*menu, 1016, 1, &one));
    EXPECT_EQ(menu->GetShell(), nullptr);
    EXPECT_NE(ErrorLog().find("mmbuttons2.bmp"), std::string::npos) << ErrorLog();
    bool kept = true;
    // The shell is missing just as after a plain 1014, where the menu waits and its frame returns
    // true. Here it must return false, so the component has to remember the failed rebuild and
    // cannot judge by the missing shell alone.
    MenuFrame(*menu, 20, &kept);
    EXPECT_FALSE(kept);
}

}  // namespace mainmenudef_test
