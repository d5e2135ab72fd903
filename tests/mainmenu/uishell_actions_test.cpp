// What the start menu's activated controls do: the page history and its targets, the
// login kept before any answer, character selection, deletion and creation, the sound
// options' music and sample rules, the skill points, and the world entry's record.
#include "mainmenu/uishell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/basehost.h"
#include "host/frametick.h"
#include "kelvara/worldclient.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uinamecheck.h"
#include "net/addresses.h"
#include "platform/testing_sound.h"
#include "terminal/menuconnectmgr.h"
#include "tests/support/menushell.h"
#include "tools/mksound/soundwriter.h"

namespace uishellactionstest {

namespace pt = platform::testing;
using testsupport::LoginPeer;
using testsupport::LoginPeerOptions;
using testsupport::MenuShellTest;

// The cost depends on the value before the raise: 0 to 49 costs 1, 50 to 74 costs 2, 75 to 99
// costs 3, and 100 upward costs 5. The table has the values on both sides of each edge, so going
// from 49 to 50 still costs 1 and the next step costs 2.
TEST(UIShellSkillCost, RaisingAValueCostsByTheBandItIsIn) {
    struct Case {
        int value;
        int cost;
    } cases[] = {
        {0, 1}, {1, 1}, {49, 1}, {50, 2}, {74, 2}, {75, 3}, {80, 3}, {99, 3}, {100, 5}, {250, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(CUIShell::SubSkillCost(c.value), c.cost) << "value " << c.value;
}

// A host that reads the world-entry record's texts while the message is being handled,
// as the main-menu screen copies them; everything goes on to the fixture's host.
class EntryHost : public BASEHOST {
public:
    // The function-local static runs the lambda on the first call and keeps its result, so later
    // calls return the same host with whatever texts and count it last took. That is why a test
    // calls Reset before it reads them.
    static EntryHost& Get() {
        // Never deleted: a host's destructor ends the process.
        static EntryHost* host = [] {
            auto* made = new EntryHost();
            // Whatever the construction left in this global is cleared before the host is handed
            // out, so nothing afterwards takes this host for one still being built.
            g_ConstructingHost = nullptr;
            return made;
        }();
        return *host;
    }
    // Copies the texts out at once, because the record carries plain pointers and the shell drops
    // its password during the same action. The message is then forwarded unchanged, so counts
    // taken from the fixture's host stay right while this host stands in front of it.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        // The size has to match exactly before the bytes are read as a record. A 1014 message of
        // another size is forwarded but not taken as an entry.
        if (id == 1014 && size == sizeof(WORLDENTRYINFO) && data != nullptr) {
            const auto* entry = static_cast<const WORLDENTRYINFO*>(data);
            // A std::string must not be assigned a null pointer, so a missing text becomes a
            // visible marker that also cannot equal an expected name.
            userName = entry->userName ? entry->userName : "(null)";
            password = entry->password ? entry->password : "(null)";
            ++entries;
        }
        return testsupport::MenuHost::Get().Receive(id, size, data);
    }
    void Reset() {
        userName.clear();
        password.clear();
        entries = 0;
    }
    std::string userName, password;
    int entries = 0;

private:
    EntryHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

// One second of a 330 Hz sine, 22050 samples at 22050 a second. At 0.4 of full scale it peaks near
// 13100 in 16-bit samples, far over the 500 the tests take as the line between sound and silence.
std::string TrackMp3() {
    std::vector<float> samples(22050);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.4 * std::sin(6.283185307179586 * 330.0 * static_cast<double>(i) / 22050.0));
    return soundwriter::EncodeMp3({22050, 1, 32}, samples);
}

// Half a second of a tone that peaks at 8000, written as 16-bit samples with the low byte first,
// as WAV data needs. The lower peak still leaves a wide gap to the 500 used as the hearing limit.
std::string SampleWav() {
    std::string pcm;
    for (int i = 0; i < 11025; ++i) {
        // The rounded sample goes through int16_t to uint16_t so that the mask and the shift work
        // on an unsigned pattern. For example -8000 becomes 0xE0C0 and is stored as C0, then E0.
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(8000 * std::sin(i * 0.3))));
        pcm.push_back(static_cast<char>(s & 0xFF));
        pcm.push_back(static_cast<char>(s >> 8));
    }
    return soundwriter::EncodeWav({22050, 16, 1}, pcm);
}

// Gives the peak magnitude of the samples, or 0 for an empty block. The sample is widened to int
// before abs, so -32768 gives 32768 instead of overflowing.
int Loudest(const std::vector<std::int16_t>& frames) {
    int loudest = 0;
    for (std::int16_t s : frames) loudest = std::max(loudest, std::abs(int(s)));
    return loudest;
}

// What the login worker's thread does, waited for in real time, bounded.
template <class Done>
bool Until(Done done, int timeoutMs = 5000) {
    // The deadline uses the steady clock, not the fixture's fake one: the worker is a real thread
    // and needs real time to run, even in tests where the fake clock stands still.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // The condition is asked once more at the deadline, so a result that arrived during the
        // last sleep still counts. A false return means the time ran out, which callers turn into
        // a test failure.
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Rebuilds the record from the recorded bytes; with a wrong size it stays all zero. Its text
// pointers must not be followed, because the shell has already let go of the password by the time
// a test looks. The texts come from EntryHost instead.
WORLDENTRYINFO EntryOf(const testsupport::MenuHostMessage& message) {
    WORLDENTRYINFO entry{};
    // The bytes lie in a plain byte vector, so they are copied into a real record rather than read
    // through a cast pointer.
    if (message.data.size() == sizeof entry) std::memcpy(&entry, message.data.data(), sizeof entry);
    return entry;
}

class MenuActions : public MenuShellTest {
protected:
    // A test may have put EntryHost into the context. The fixture's own host goes back first, so
    // that the base class tears down with the host it was set up with.
    void TearDown() override {
        context_.host = &Host();
        MenuShellTest::TearDown();
    }

    // The page as the builder makes it, with the history the test gives.
    static void GoTo(CUIShell& shell, int page, std::vector<int> history = {}) {
        // The history is replaced after the build, so a test starts from exactly the entries it
        // gave, whatever the build did to them. State that building a page loads from the saved
        // settings has to be set after this call, or saved before it.
        shell.BuildPage(page);
        shell.history = std::move(history);
    }

    // The page's own input when it has one, else one added; then typed into.
    CUIInputControl* Input(CUIShell& shell, const char* name, const char* text) {
        // The cast also gives null when the name belongs to another kind of control, so both that
        // case and a missing name lead to a new input.
        auto* input = dynamic_cast<CUIInputControl*>(shell.FindControl(name));
        if (input == nullptr) {
            // The new control is handed to the shell and is not deleted here. It gets its name
            // right away, because the page's actions find their controls by name.
            input = new CUIInputControl(shell.catalogue.get(), "", 32, 20, 0, 0, false);
            shell.AddControl(input)->SetName(name);
        }
        // Character 8 is a backspace. Forty of them clear a text of up to 40 characters that the
        // page filled in, such as a saved user name; the new text then goes in key by key, as a
        // player types it.
        for (int i = 0; i < 40; ++i) input->OnChar(8);
        for (const char* p = text; *p; ++p) input->OnChar(*p);
        return input;
    }
    CUIPowerBarControl* Bar(CUIShell& shell, const char* name, float value) {
        auto* bar = dynamic_cast<CUIPowerBarControl*>(shell.FindControl(name));
        if (bar == nullptr) {
            bar = new CUIPowerBarControl(shell.catalogue.get(), 0, 0);
            shell.AddControl(bar)->SetName(name);
        }
        // Set on both paths, so a bar that the page built with the saved volume ends up at the
        // test's value too.
        bar->SetFloatValue(value);
        return bar;
    }
    CUIListControl* List(CUIShell& shell, const char* name, int items) {
        auto* list = dynamic_cast<CUIListControl*>(shell.FindControl(name));
        if (list == nullptr) {
            list = new CUIListControl(shell.catalogue.get(), 0, 0, 20, 5, 2);
            shell.AddControl(list)->SetName(name);
        }
        // Lines are added only until the wanted count is reached and none are removed, so a list
        // the page has filled further keeps its extra lines.
        while (list->GetItemCount() < items) {
            // The text is a fresh copy passed by address to AddItem, and this helper does not free
            // it.
            char* text = UICopyText(("line " + std::to_string(list->GetItemCount())).c_str());
            list->AddItem(&text);
        }
        return list;
    }

    // Loads the settings into a new object, so a check sees what was really stored and not just
    // the shell's copy in memory.
    static std::unique_ptr<PLAYERCONFIG> Saved() {
        auto saved = std::make_unique<PLAYERCONFIG>();
        saved->Load();
        return saved;
    }

    // Page 14 with this slot selected: the page takes its selection from the saved settings.
    static void Select(CUIShell& shell, int slot, std::vector<int> history) {
        {
            // The slot has to be stored before the page is built, since the build reads it from
            // there. Setting shell.selectedSlot beforehand would be overwritten.
            auto saved = Saved();
            saved->lastCharacter = slot;
            saved->Save();
        }
        GoTo(shell, CUIShell::PageCharacters, std::move(history));
        // A fatal assertion in a helper only returns from the helper, so callers wrap this call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(shell.selectedSlot, slot);
    }

    static void SetSlot(CUIShell& shell, int slot, const char* name) {
        // A name in the slot is what makes it count as used; the tests set nothing else. snprintf
        // cuts a long name to the field and keeps its terminating zero.
        std::snprintf(shell.slots[std::size_t(slot)].name, sizeof shell.slots[0].name, "%s", name);
    }

    // The worker logged in at the peer (and with its server list, when asked).
    void LogIn(CUIShell& shell, LoginPeer& peer, bool servers = false) {
        // The worker is given a pointer to this local, which stays alive until the login has
        // finished because the wait below is in the same function.
        const std::uint64_t address = peer.Address();
        ASSERT_TRUE(shell.worker->RequestLogin(&address, "pilot", "pilot", 0, 0));
        ASSERT_TRUE(Until([&] { return shell.worker->IsLoginDone(); }));
        if (!servers) return;
        // The server list is asked for only after the login is done, and the worker has to accept
        // the request before the test waits for it.
        ASSERT_TRUE(shell.worker->RequestServerList());
        ASSERT_TRUE(Until([&] { return shell.worker->IsServerListReady(); }));
    }

    // The worker waits for a login answer on the fake clock: that time passed, it lets go
    // (a shell is not deleted while its worker waits).
    void OutwaitLogin(CUIShell& shell) {
        // One millisecond past the limit is enough for the wait to count as expired. The fake
        // clock jumps, but the worker notices on its own thread, so the error flag is awaited in
        // real time.
        clock_.AdvanceMs(MenuConnectMgr::WaitMs + 1);
        ASSERT_TRUE(Until([&] { return shell.worker->HasError(); }));
    }

    // A stream in the owner's music slot, playing.
    void PlayMusic() {
        // The track is written into the test's folder and loaded by a relative path. Keeping the
        // stream in music_ lets a test see whether the shell stopped and freed it, because the
        // member is then null.
        testfiles::WriteFile(Folder() / "music" / "menu.mp3", TrackMp3());
        music_ = manager_->LoadMusic(".\\music\\menu.mp3");
        ASSERT_NE(music_, nullptr);
        ASSERT_TRUE(manager_->PlayMusic(music_));
        ASSERT_TRUE(manager_->IsMusicPlaying(music_));
    }
};

// --- the history and where each entry goes

TEST_F(MenuActions, EntriesGoWhereTheirPageSaysAndKeepTheHistory) {
    // Most exits push the current page and open page 2, and its "no" pops back, or falls to page 0
    // when the history is empty. Options pages switch among themselves without a push: from 4 with
    // {0}, "sound" opens 3 and leaves {0}. From 20, "no" drops what lies after 14, so {0, 1, 14,
    // 20, 13} becomes {0, 1, 14}.
    auto shell = MakeShell();
    struct Case {
        int page;
        std::vector<int> history;
        const char* name;
        int target;
        std::vector<int> after;
    } cases[] = {
        {0, {}, "exit", 2, {0}},
        {0, {}, "credits", 6, {0}},
        {0, {}, "no such control", 0, {}},
        {1, {0}, "exit", 2, {0, 1}},
        {1, {0}, "back", 0, {0, 1}},
        {2, {}, "no", 0, {}},
        {2, {0, 14}, "no", 14, {0}},
        {3, {0}, "exit", 2, {0, 3}},
        {3, {0}, "video", 4, {0, 3}},
        {3, {0}, "controls", 5, {0, 3}},
        {3, {0}, "back", 0, {0, 3}},
        {3, {0, 4, 3}, "close", 0, {0}},
        {4, {0}, "exit", 2, {0, 4}},
        {4, {0}, "back", 0, {0}},
        {4, {0}, "sound", 3, {0}},
        {5, {0}, "exit", 2, {0, 5}},
        {5, {0}, "close", 0, {0}},
        {5, {0}, "video", 4, {0}},
        {6, {0}, "exit", 6, {0, 2}},  // the credits end first, then pop to the box
        {6, {0, 3}, "back", 6, {0}},
        {14, {0, 1}, "exit", 2, {0, 1, 14}},
        {14, {0, 1}, "back", 0, {0, 1}},
        {15, {1, 14}, "exit", 2, {1, 14, 15}},
        {15, {1, 14}, "back", 14, {1}},
        {16, {14, 15}, "exit", 2, {14, 15, 16}},
        {16, {14, 15}, "back", 15, {14}},
        {17, {15, 16}, "exit", 2, {15, 16, 17}},
        {17, {15, 16}, "next", 18, {15, 16, 17}},
        {18, {16, 17}, "exit", 2, {16, 17, 18}},
        {18, {16, 17}, "back", 17, {16}},
        {18, {16, 17}, "next", 19, {16, 17, 18}},
        {19, {17, 18}, "exit", 2, {17, 18, 19}},
        {19, {17, 18}, "back", 18, {17}},
        {20, {0, 1, 14, 20, 13}, "no", 14, {0, 1, 14}},
        {20, {0, 1, 14}, "yes", 13, {0, 1, 14, 20}},
    };
    for (const Case& c : cases) {
        // One shell runs through the whole table, so page and history are set anew for each row
        // and a row does not build on the one before.
        GoTo(*shell, c.page, c.history);
        shell->DoAction(c.name);
        EXPECT_EQ(shell->currentPage, c.target) << "page " << c.page << " \"" << c.name << "\"";
        EXPECT_EQ(shell->history, c.after) << "page " << c.page << " \"" << c.name << "\"";
        // None of these entries may end the menu, including the "yes" of page 20, which confirms a
        // deletion and not the exit.
        EXPECT_EQ(shell->quit, 0);
    }
    const int page = shell->currentPage;
    shell->DoAction(nullptr);
    EXPECT_EQ(shell->currentPage, page) << "a null name does nothing";
}

TEST_F(MenuActions, YesEndsTheMenuAndTellsTheHostOnlyInGame) {
    auto shell = MakeShell();
    // The flag doubles as the expected number of 1025 messages: none from the start menu and
    // exactly one in game.
    for (std::uint8_t inGame : {0, 1}) {
        Host().ClearMessages();
        // The first round leaves quit at 1, so without this reset the second round would pass its
        // check whatever the action did.
        shell->quit = 0;
        shell->inGame = inGame;
        GoTo(*shell, CUIShell::PageYesNo, {0});
        shell->DoAction("yes");
        EXPECT_EQ(shell->quit, 1);
        EXPECT_EQ(shell->currentPage, CUIShell::PageYesNo) << "nothing is built once quitting";
        ASSERT_EQ(Host().Count(1025), inGame);
        if (inGame) {
            const auto messages = Host().Messages();
            const auto& m = messages.back();
            // The message carries a single byte with the value 1.
            EXPECT_EQ(m.size, 1u);
            EXPECT_EQ(m.data, std::vector<std::uint8_t>{1});
        }
    }
}

TEST_F(MenuActions, ARefreshKeepsTheFocusTheEntryLeft) {
    auto shell = MakeShell();
    GoTo(*shell, CUIShell::PageControls, {0});
    // The action flips the setting, so the old value is kept and the test holds whichever way the
    // setting started.
    const std::uint8_t before = shell->settings->invertMouse;
    shell->focusKey = "invertmouse";
    shell->DoAction("invertmouse");
    EXPECT_EQ(shell->currentPage, CUIShell::PageControls);
    EXPECT_EQ(shell->focusKey, "invertmouse");
    EXPECT_NE(Saved()->invertMouse, before) << "saved before the rebuild reads the settings again";
}

// --- the login page

TEST_F(MenuActions, EnterKeepsTheTypedLoginBeforeAnyAnswer) {
    LoginPeer& peer = StartLoginPeer();
    peer.SetSilent(129);  // no login answer ever comes
    auto shell = MakeShell();
    GoTo(*shell, CUIShell::PageLogin);
    // The option is switched on through the page's own control, so the shell's flag and the stored
    // one are both confirmed before any login is typed.
    shell->DoAction("savelogin");
    ASSERT_EQ(shell->saveLogin, 1);
    EXPECT_EQ(Saved()->saveLogin, 1);
    Input(*shell, "userid", "Pilot");
    Input(*shell, "password", "s3cret");
    shell->DoAction("enter");

    // The settings are loaded from storage at a point where the peer cannot have answered, so
    // finding the login there shows that storing it does not wait for a successful login.
    const auto saved = Saved();
    EXPECT_STREQ(saved->userName, "Pilot");
    EXPECT_STREQ(saved->password, "s3cret");
    ASSERT_NE(shell->userId, nullptr);
    EXPECT_STREQ(shell->userId, "Pilot");
    ASSERT_NE(shell->password, nullptr);
    EXPECT_STREQ(shell->password, "s3cret");
    EXPECT_EQ(shell->currentPage, CUIShell::PageLoggingIn);
    EXPECT_EQ(shell->history, std::vector<int>{0});

    // Page 7 sends what was typed; no answer has come, and the login is stored already.
    ASSERT_TRUE(peer.WaitLogins(1));
    // The name reaches the server with the capitals it was typed with.
    EXPECT_EQ(peer.Logins()[0].user, "Pilot");
    EXPECT_TRUE(peer.Answers().empty());
    // The password may be stored, since the player asked for that, but it must not show up in the
    // error log.
    EXPECT_EQ(ErrorLog().find("s3cret"), std::string::npos);
    // The peer stays silent, so the worker would still be waiting when the shell goes out of
    // scope. Letting the wait expire first allows the shell to be deleted.
    OutwaitLogin(*shell);
}

TEST_F(MenuActions, OptionsKeepTheTypedLoginAndOpenTheLastOptionsPage) {
    auto shell = MakeShell();
    // The flag is saved as well as set, because each round builds the login page again and a build
    // reads the settings from storage.
    shell->settings->saveLogin = 1;
    shell->settings->Save();
    // A remembered page of 0 means that no options page has been chosen yet and leads to page 4; 3
    // and 5 open themselves.
    for (int options : {0, 3, 5}) {
        GoTo(*shell, CUIShell::PageLogin);
        shell->optionsPage = options;
        Input(*shell, "userid", "Typed");
        Input(*shell, "password", "word");
        shell->DoAction("options");
        EXPECT_EQ(shell->currentPage, options == 0 ? 4 : options);
        EXPECT_EQ(shell->history, std::vector<int>{0});
        EXPECT_STREQ(Saved()->userName, "Typed");
    }
}

TEST_F(MenuActions, QuickEnterNeedsASavedNameAndMatchesItIgnoringCase) {
    StartLoginPeer();  // page 7 logs in at it
    {
        // This shell lives in its own block, so it is gone before the login is written to storage,
        // and the shell made afterwards starts with the saved login.
        auto shell = MakeShell();
        ASSERT_EQ(shell->settings->userName[0], '\0');
        Input(*shell, "userid", "");
        shell->DoAction("quickenter");
        EXPECT_EQ(shell->currentPage, CUIShell::PageLogin) << "no saved login: stay on the login page";
        EXPECT_TRUE(shell->history.empty());
        EXPECT_EQ(shell->userId, nullptr);
    }
    {
        PLAYERCONFIG saved;
        saved.Load();
        saved.saveLogin = 1;
        saved.SetUserName("Pilot");
        saved.SetPassword("pilot");
        saved.Save();
    }
    // The last column is the flag after the action. It survives when the typed name equals the
    // saved one apart from case, so "PILOT" matches "Pilot". Another name clears it, and so does
    // the plain enter, even with the exact name.
    struct Case {
        const char* typed;
        const char* name;
        std::uint8_t quick;
    } cases[] = {{"pilot", "quickenter", 1}, {"PILOT", "quickenter", 1}, {"other", "quickenter", 0}, {"Pilot", "enter", 0}};
    auto shell = MakeShell();
    for (const Case& c : cases) {
        GoTo(*shell, CUIShell::PageLogin);
        // Set to 1 in each round, after the page is built, so a 0 at the end can only come from
        // the action itself.
        shell->quickEnter = 1;
        Input(*shell, "userid", c.typed);
        shell->DoAction(c.name);
        EXPECT_EQ(shell->currentPage, CUIShell::PageLoggingIn) << c.typed;
        EXPECT_EQ(shell->quickEnter, c.quick) << c.typed << " " << c.name;
        // What was typed is saved, so the next quick enter compares with it.
        {
            PLAYERCONFIG restore;
            restore.Load();
            restore.SetUserName("Pilot");
            restore.Save();
        }
    }
}

// --- the server list

TEST_F(MenuActions, EnteringAServerNamesItToTheHostAndTakesItsSlotCount) {
    LoginPeerOptions options;
    // The slot count follows the third number of the entry: Alpha's 2 is taken as it is, while
    // Beta's 7 gives 0.
    options.servers = {{0x0100007fu, 12000, 2, 5, 1, "Alpha"}, {0x0100007fu, 12001, 7, 3, 1, "Beta"}};
    LoginPeer& peer = StartLoginPeer(options);
    auto shell = MakeShell();
    LogIn(*shell, peer, true);
    struct Case {
        int line;
        const char* server;
        int slots;
    } cases[] = {{0, "Alpha", 2}, {1, "Beta", 0}};
    for (const Case& c : cases) {
        GoTo(*shell, CUIShell::PageServers, {0});
        // The line in the list is also the server's index: the same number is expected in
        // selectedServer.
        List(*shell, "serverlist", 2)->SetValue(c.line);
        Host().ClearMessages();
        shell->DoAction("enter");
        EXPECT_EQ(shell->selectedServer, c.line);
        EXPECT_EQ(shell->slotCount, c.slots) << c.server;
        EXPECT_EQ(shell->history, (std::vector<int>{0, 1}));
        EXPECT_EQ(shell->currentPage, CUIShell::PageConnecting);
        bool named = false;
        // The name travels with its terminating zero, so "Alpha" is six bytes. The message list
        // was cleared just before the action, which keeps the previous round's server name from
        // satisfying the check.
        for (const auto& m : Host().Messages())
            if (m.id == 1021) named = std::string(m.data.begin(), m.data.end()) == std::string(c.server) + '\0';
        EXPECT_TRUE(named) << c.server;
    }
}

// --- character selection and deletion

TEST_F(MenuActions, AFirstClickSelectsTheSlotAndASecondEntersTheWorld) {
    auto shell = MakeShell();
    SetSlot(*shell, 2, "Ann");
    shell->slotCount = 4;
    shell->selectedSlot = 0;
    GoTo(*shell, CUIShell::PageCharacters, {0, 1});
    // Anything sent while the page was built is dropped, so the counts below belong to the clicks
    // alone.
    Host().ClearMessages();

    shell->DoAction("char2");
    EXPECT_EQ(shell->selectedSlot, 2);
    EXPECT_EQ(shell->focusKey, "char2");
    EXPECT_EQ(Saved()->lastCharacter, 2);
    EXPECT_EQ(Host().Count(1014), 0) << "the first click only selects";
    EXPECT_EQ(shell->suspended, 0);

    // Moving the selection to slot 1 makes the next click on char2 a first click again. This shows
    // that a click enters because the slot is selected at that moment, not because it was clicked
    // once before. Slot 1 has no name, so an empty slot can be selected too.
    shell->DoAction("details1");
    EXPECT_EQ(shell->selectedSlot, 1) << "a details button selects its slot";
    shell->DoAction("char2");
    ASSERT_EQ(Host().Count(1014), 0);

    shell->DoAction("char2");
    EXPECT_EQ(Host().Count(1014), 1);
    EXPECT_EQ(shell->suspended, 1);
    EXPECT_EQ(shell->activeSlot, 2);
}

TEST_F(MenuActions, NextEntersWithAUsedSlotAndCreatesOnAnEmptyOne) {
    auto shell = MakeShell();
    SetSlot(*shell, 1, "Bo");
    shell->slotCount = 4;
    // The left-over name and the old login message below are planted so that their disappearance
    // can be seen when the creation starts.
    std::snprintf(shell->creating->name, sizeof shell->creating->name, "left over");

    ASSERT_NO_FATAL_FAILURE(Select(*shell, 0, {0, 1}));
    shell->SetLoginMessage("old news");
    Host().ClearMessages();
    shell->DoAction("next");
    EXPECT_EQ(Host().Count(1014), 0);
    EXPECT_EQ(shell->currentPage, CUIShell::PageProfession);
    EXPECT_EQ(shell->history, (std::vector<int>{0, 1, 14}));
    EXPECT_STREQ(shell->loginMessage, "");
    EXPECT_STREQ(shell->creating->name, "") << "a new character starts from an empty record";
    EXPECT_EQ(shell->creating->characterClass, 255);

    // The messages are not cleared again here: the empty slot sent none, so the single 1014
    // counted below comes from the used slot.
    ASSERT_NO_FATAL_FAILURE(Select(*shell, 1, {0, 1}));
    shell->DoAction("next");
    EXPECT_EQ(Host().Count(1014), 1);
}

TEST_F(MenuActions, DelcharAsksForTheFocusedCharacterOrTheSelectedOne) {
    auto shell = MakeShell();
    SetSlot(*shell, 1, "Bo");
    SetSlot(*shell, 2, "Cy");
    shell->slotCount = 4;
    // Plain "delchar" takes the focused slot and selects it, and falls back to the selected slot
    // when the focus is no slot: "back" is none, nor is "char9" among four. With a number it takes
    // that slot and leaves the selection alone. An empty slot, like 0 here, opens no confirmation,
    // though the plain form still selects it.
    struct Case {
        const char* focus;
        int selected;
        const char* name;
        int toDelete;  // -1: no confirmation
        int selectedAfter;
    } cases[] = {
        {"char2", 1, "delchar", 2, 2},  {"back", 1, "delchar", 1, 1},    {"char0", 1, "delchar", -1, 0},
        {"back", 0, "delchar", -1, 0},  {"back", 0, "delchar2", 2, 0},   {"back", 1, "delchar0", -1, 1},
        {"char9", 2, "delchar", 2, 2},
    };
    for (const Case& c : cases) {
        GoTo(*shell, CUIShell::PageCharacters, {0, 1});
        // Focus and selection are set after the build, because building the page takes the
        // selection from the saved settings.
        shell->focusKey = c.focus;
        shell->selectedSlot = c.selected;
        shell->DoAction(c.name);
        const std::string label = std::string(c.name) + " with the focus on " + c.focus;
        EXPECT_EQ(shell->selectedSlot, c.selectedAfter) << label;
        if (c.toDelete < 0) {
            EXPECT_EQ(shell->currentPage, CUIShell::PageCharacters) << label;
            EXPECT_EQ(shell->history, (std::vector<int>{0, 1})) << label;
        } else {
            EXPECT_EQ(shell->slotToDelete, c.toDelete) << label;
            EXPECT_EQ(shell->currentPage, CUIShell::PageDeleteConfirm) << label;
            EXPECT_EQ(shell->history, (std::vector<int>{0, 1, 14})) << label;
        }
        // The stored selection is checked for the plain form alone, since that is the form that
        // changes the selection.
        if (std::string_view(c.name) == "delchar") {
            EXPECT_EQ(Saved()->lastCharacter, c.selectedAfter) << label;
        }
    }
}

TEST_F(MenuActions, YesOnTheConfirmationDeletesTheSlotAtTheServer) {
    LoginPeerOptions options;
    testsupport::LoginCharacter bo;
    bo.id = 77;
    bo.name = "Bo";
    // The position in this list is the slot, so the empty first entry puts the character into slot
    // 1.
    options.characters = {std::nullopt, bo};
    LoginPeer& peer = StartLoginPeer(options);
    auto shell = MakeShell();
    LogIn(*shell, peer);
    // Stands for the step that "delchar" takes on the selection page; the confirmation reads the
    // slot from here.
    shell->slotToDelete = 1;
    GoTo(*shell, CUIShell::PageDeleteConfirm, {0, 1, 14});
    shell->DoAction("yes");
    EXPECT_EQ(shell->currentPage, CUIShell::PageDeleting);
    EXPECT_EQ(shell->history, (std::vector<int>{0, 1, 14, 20}));
    // The request runs on the worker's thread, so the peer's records are read only after the
    // worker reports that it has finished.
    ASSERT_TRUE(Until([&] { return shell->worker->IsDeleteDone(); }));
    bool asked = false;
    // A delete request has code 3 and a body of one byte, the slot number.
    for (const auto& request : peer.AccountRequests())
        if (request.code == 3) asked = request.body == std::vector<BYTE>{1};
    EXPECT_TRUE(asked) << "a delete request for slot 1";
    EXPECT_FALSE(peer.Characters()[1].has_value());
}

// --- entering the world

TEST_F(MenuActions, TheHostGetsTheEntryRecordAndTheShellForgetsThePassword) {
    LoginPeerOptions options;
    // The two servers differ in address and port, and the second one is chosen, so an entry that
    // took the first by default would not match.
    options.servers = {{0x0100007fu, 12000, 4, 0, 1, "Alpha"}, {0x0300007fu, 12345, 4, 0, 1, "Beta"}};
    options.accounts = {{"pilot", "hunter2", 1}};
    StartLoginPeer(options);
    auto shell = MakeShell();
    EntryHost& host = EntryHost::Get();
    host.Reset();
    // The context is switched after the shell was made, which shows that the shell looks the host
    // up when it sends. TearDown puts the fixture's host back.
    context_.host = &host;

    // The way in: the typed login, page 7's login with it, page 8's server list.
    GoTo(*shell, CUIShell::PageLogin);
    Input(*shell, "userid", "pilot");
    Input(*shell, "password", "hunter2");
    shell->DoAction("enter");
    ASSERT_EQ(shell->currentPage, CUIShell::PageLoggingIn);
    ASSERT_TRUE(Until([&] { return shell->worker->IsLoginDone(); }));
    // The worker only marks the login as done; the page changes when the shell looks at that mark
    // during a frame.
    Frame(*shell);
    ASSERT_EQ(shell->currentPage, CUIShell::PageRequestServers);
    ASSERT_TRUE(Until([&] { return shell->worker->IsServerListReady(); }));
    SetSlot(*shell, 3, "Dee");
    shell->slotCount = 4;
    shell->selectedServer = 1;
    ASSERT_NO_FATAL_FAILURE(Select(*shell, 3, {0, 1}));
    Host().ClearMessages();
    const std::uint32_t before = GetTimeMs();
    shell->DoAction("next");

    ASSERT_EQ(Host().Count(1014), 1);
    testsupport::MenuHostMessage sent{};
    for (const auto& m : Host().Messages())
        if (m.id == 1014) sent = m;
    // The size is pinned as a number next to EntryHost's sizeof check: a field added to the record
    // would change both sides of that check together and go unnoticed there.
    EXPECT_EQ(sent.size, 40u);
    ASSERT_EQ(sent.data.size(), 40u);
    const WORLDENTRYINFO entry = EntryOf(sent);
    EXPECT_EQ(entry.netHostAddress, MakeAddressValue(0x0300007fu, 12345)) << "the chosen server's address";
    EXPECT_EQ(entry.netHostAddress, shell->worker->GetServerAddress(1));
    EXPECT_EQ(entry.localPort, 0u);
    EXPECT_EQ(entry.characterSlot, 3u);
    EXPECT_EQ(entry.owner, nullptr);
    // Taken from EntryHost's copies, made while the message was handled, because the pointers in
    // the recorded bytes are no longer good to follow.
    EXPECT_EQ(host.userName, "pilot");
    EXPECT_EQ(host.password, "hunter2");
    EXPECT_EQ(shell->suspended, 1);

    EXPECT_EQ(shell->password, nullptr) << "the screen has its copy; the shell's is wiped";
    ASSERT_NE(shell->userId, nullptr);
    EXPECT_STREQ(shell->userId, "pilot");
    EXPECT_EQ(ErrorLog().find("hunter2"), std::string::npos) << "never logged";

    const auto saved = Saved();
    EXPECT_EQ(saved->lastServer, 1);
    EXPECT_EQ(saved->lastCharacter, 3);
    EXPECT_LE(GetTimeMs() - before, 7100u) << "the wait for the login link is bounded";
    // The entry only waits a limited time for the link to close, and the closing happens on the
    // worker's thread, so the end state is polled rather than read once.
    EXPECT_TRUE(Until([&] { return !shell->worker->IsConnected(); })) << "the login link is let go";
}

TEST_F(MenuActions, AWorkerThatDoesNotLetGoDelaysTheEntryBySevenSecondsAtMost) {
    LoginPeer& peer = StartLoginPeer();
    auto shell = MakeShell();
    LogIn(*shell, peer);
    // The worker sits in a name check the server never answers (30 s), so the disconnect
    // waits behind it.
    peer.SetSilent(134);
    // The peer is silenced after the login, which therefore succeeds, and before this request,
    // which therefore stays unanswered.
    ASSERT_TRUE(shell->worker->RequestNameCheck("Ann"));
    // An accepted request may not have started yet. Once the peer has seen the request with code
    // 5, the worker is surely waiting inside it, and the disconnect has to queue behind.
    ASSERT_TRUE(Until([&] {
        for (const auto& request : peer.AccountRequests())
            if (request.code == 5) return true;
        return false;
    }));
    SetSlot(*shell, 0, "Ann");
    shell->selectedSlot = 0;
    GoTo(*shell, CUIShell::PageCharacters, {0, 1});
    Host().ClearMessages();
    const std::uint32_t before = GetTimeMs();
    shell->DoAction("next");
    // Unsigned subtraction gives the right span even if the millisecond counter wraps between the
    // two readings.
    const std::uint32_t waited = GetTimeMs() - before;
    // The lower limit shows that the full wait was used and the entry did not slip through early;
    // the upper one leaves 50 ms for the last polling step.
    EXPECT_GE(waited, 7000u);
    EXPECT_LE(waited, 7050u);
    EXPECT_EQ(Host().Count(1014), 1) << "the entry goes on";
    EXPECT_NE(ErrorLog().find("did not close"), std::string::npos) << ErrorLog();
}

TEST_F(MenuActions, WithQuickAndAutoEnterAnyEntryOfTheSelectionEnters) {
    auto shell = MakeShell();
    SetSlot(*shell, 1, "Bo");
    // Even "exit" and "back", which otherwise leave the page, turn into an entry. "char0" must not
    // move the selection and "delchar1" must not open a confirmation, as the checks on page,
    // history and slot show.
    for (const char* name : {"exit", "back", "char0", "delchar1", "next"}) {
        shell->suspended = 0;
        // Quick enter with a saved character that exists: the page turns auto enter on.
        shell->quickEnter = 1;
        // Cleared before the page is built, so the 1 asserted below comes from the build. The
        // build needs quickEnter already set and a used slot in the saved settings.
        shell->autoEnter = 0;
        ASSERT_NO_FATAL_FAILURE(Select(*shell, 1, {0, 1}));
        ASSERT_EQ(shell->autoEnter, 1);
        Host().ClearMessages();
        shell->DoAction(name);
        EXPECT_EQ(Host().Count(1014), 1) << name;
        EXPECT_EQ(shell->currentPage, CUIShell::PageCharacters) << name;
        EXPECT_EQ(shell->history, (std::vector<int>{0, 1})) << name;
        EXPECT_EQ(shell->selectedSlot, 1) << name;
    }
}

TEST_F(MenuActions, AnotherCharacterWithin45SecondsIsRefusedAndTheMusicPlaysOn) {
    auto shell = MakeShell();
    SetSlot(*shell, 1, "Bo");
    SetSlot(*shell, 2, "Cy");
    shell->slotCount = 4;
    ASSERT_NO_FATAL_FAILURE(PlayMusic());
    // With 30 seconds on the timer, below the 45, going from slot 1 to slot 2 is refused. Entering
    // slot 2 again is allowed because it is the same character, and -1 means that no character is
    // active, so nothing holds the entry back.
    struct Case {
        int active;
        int selected;
        bool enters;
    } cases[] = {{1, 2, false}, {2, 2, true}, {-1, 1, true}};
    for (const Case& c : cases) {
        // A successful entry frees the stream and leaves music_ null, so it is started again only
        // then. After a refused entry the old stream is still playing and is used again.
        if (music_ == nullptr) {
            ASSERT_NO_FATAL_FAILURE(PlayMusic());
        }
        Host().ClearMessages();
        shell->suspended = 0;
        shell->activeSlot = c.active;
        shell->activeTime = 30.0f;
        ASSERT_NO_FATAL_FAILURE(Select(*shell, c.selected, {0, 1}));
        // Select has already chosen this slot, so one click counts as the second click and tries
        // to enter.
        shell->DoAction(("char" + std::to_string(c.selected)).c_str());
        const std::string label = "active " + std::to_string(c.active) + ", entering " + std::to_string(c.selected);
        EXPECT_EQ(Host().Count(1014), c.enters ? 1 : 0) << label;
        EXPECT_EQ(shell->suspended, c.enters ? 1 : 0) << label;
        if (c.enters) {
            EXPECT_EQ(music_, nullptr) << label << ": the menu music is stopped and freed";
            EXPECT_EQ(shell->activeSlot, c.selected) << label;
            // The timer starts over for the newly active character, so the 30 seconds set above
            // must be gone.
            EXPECT_FLOAT_EQ(shell->activeTime, 0.0f) << label;
        } else {
            ASSERT_NE(music_, nullptr) << label;
            EXPECT_TRUE(manager_->IsMusicPlaying(music_)) << label << ": a refused entry keeps the music";
            EXPECT_EQ(shell->activeSlot, c.active) << label;
        }
    }
}

// --- sound options

TEST_F(MenuActions, TheSampleSoundsWhenSoundComesOnOrTheVolumeMovesAndTheTimerAllows) {
    testfiles::WriteFile(Folder() / "sound" / "sample.wav", SampleWav());
    sample_ = manager_->LoadSound(".\\sound\\sample.wav");
    ASSERT_NE(sample_, 0u);
    auto shell = MakeShell();
    // The sample needs a reason and a timer that has run long enough: 1.6 passes and 1.4 does not.
    // Switching sound on is a reason, and so is a volume change either way of 0.06, while 0.04 is
    // too little.
    struct Case {
        const char* name;
        std::uint8_t soundOn;
        float volume, moved;
        float timer;
        bool plays;
    } cases[] = {
        {"soundonoff", 0, 0.5f, 0.5f, 1.6f, true},   // switched on
        {"soundonoff", 1, 0.5f, 0.5f, 1.6f, false},  // switched off
        {"fxvolume", 1, 0.5f, 0.56f, 1.6f, true},
        {"fxvolume", 1, 0.5f, 0.44f, 1.6f, true},
        {"fxvolume", 1, 0.5f, 0.54f, 1.6f, false},
        {"fxvolume", 1, 0.5f, 0.56f, 1.4f, false},
        {"soundonoff", 0, 0.5f, 0.5f, 1.4f, false},
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.name) + " from " + std::to_string(c.volume) + " to " +
                                  std::to_string(c.moved) + ", timer " + std::to_string(c.timer);
        GoTo(*shell, CUIShell::PageSound, {0});
        // Music is switched off so that what is measured at the output can only be the sample.
        // These settings come after GoTo, since building the page may load the stored ones over
        // them.
        shell->settings->musicOn = 0;
        shell->settings->soundOn = c.soundOn;
        shell->settings->soundVolume = c.volume;
        Bar(*shell, "musicvolume", 0.5f);
        Bar(*shell, "fxvolume", c.moved);
        shell->sampleTimer = c.timer;
        // The sample of the previous row may still be sounding. It is stopped and the mixed frames
        // are drawn off, so the loudness measured below belongs to this row's action.
        manager_->StopSound(sample_);
        pt::PullSoundFrames(4096);

        shell->DoAction(c.name);
        EXPECT_EQ(manager_->IsSoundPlaying(sample_), c.plays) << label;
        // Checked at the output as well as by the manager's state, because a sound can count as
        // playing and still be inaudible.
        EXPECT_EQ(Loudest(pt::PullSoundFrames(2048)) > 500, c.plays) << label << ": heard at the output";
        // Playing the sample sets the timer back to 0; an action that plays nothing leaves it as
        // it was, so a refused attempt does not lengthen the wait.
        EXPECT_FLOAT_EQ(shell->sampleTimer, c.plays ? 0.0f : c.timer) << label;
        // The volume is stored in the rows without a sample too. The tolerance of 0.005 is far
        // below the smallest move in the table, 0.04, so an unsaved move would show.
        const auto saved = Saved();
        EXPECT_NEAR(saved->soundVolume, c.moved, 0.005f) << label << ": the bar's value is saved";
    }
    manager_->FreeSound(sample_);
    // The handle is cleared with the sound, so the fixture does not keep one that has been freed.
    sample_ = 0;
}

TEST_F(MenuActions, TheMusicSwitchStopsAndRestartsTheMenuStream) {
    auto shell = MakeShell();
    ASSERT_NO_FATAL_FAILURE(PlayMusic());
    shell->settings->musicOn = 1;
    shell->settings->musicVolume = 1.0f;
    shell->settings->soundOn = 0;
    // The first block is thrown away because it may still hold sound mixed before the switch; the
    // second is the one judged.
    const auto heard = [] {
        pt::PullSoundFrames(2048);
        return Loudest(pt::PullSoundFrames(2048)) > 500;
    };
    ASSERT_TRUE(heard());
    // The rows build on each other: each action flips the switch, which starts at on, so the
    // settings run off, on, off, on. The last row turns the setting on in game, where it is saved
    // but the menu's stream stays silent.
    struct Case {
        std::uint8_t inGame;
        std::uint8_t on;
        bool heard;
    } cases[] = {{0, 0, false}, {0, 1, true}, {0, 0, false}, {1, 1, false}};
    for (const Case& c : cases) {
        GoTo(*shell, CUIShell::PageSound, {0});
        shell->inGame = c.inGame;
        Bar(*shell, "musicvolume", 1.0f);
        shell->DoAction("musiconoff");
        EXPECT_EQ(Saved()->musicOn, c.on);
        EXPECT_EQ(heard(), c.heard) << "in game " << int(c.inGame) << ", music " << int(c.on)
                                    << (c.inGame ? ": the menu's stream is not started over a world" : "");
    }
    manager_->StopMusic(music_);
    manager_->FreeMusic(music_);
    music_ = nullptr;
}

// --- skill points

TEST_F(MenuActions, PlusAndMinusSpendAndRefundByTheCost) {
    auto shell = MakeShell();
    // A raise is paid at the cost of the present value, and a lowering refunds the cost of the
    // value it returns to. From 74, two points buy 75, and going back from 75 refunds 2, not 3, so
    // a step up and down comes out even. Without enough points, or at the floor, nothing changes.
    // "plus" without a number and "plus10", beyond positions 0 to 9, are ignored.
    struct Case {
        const char* name;
        int free, floor, value;
        int freeAfter, valueAfter;
    } cases[] = {
        {"plus3", 2, 0, 80, 2, 80},  // costs 3
        {"plus3", 2, 0, 49, 1, 50},
        {"plus3", 1, 0, 50, 1, 50},  // costs 2
        {"plus3", 2, 0, 74, 0, 75},
        {"plus3", 0, 0, 10, 0, 10},
        {"plus3", 5, 0, 100, 0, 101},
        {"minus3", 0, 5, 5, 0, 5},  // at its floor
        {"minus3", 0, 0, 0, 0, 0},
        {"minus3", 0, 0, 50, 1, 49},
        {"minus3", 1, 0, 75, 3, 74},
        {"minus3", 0, 0, 100, 3, 99},
        {"minus3", 0, 0, 101, 5, 100},
        {"plus", 5, 0, 10, 5, 10},
        {"plus10", 5, 0, 10, 5, 10},
    };
    for (const Case& c : cases) {
        GoTo(*shell, CUIShell::PageSkills, {17});
        // Set after the build, so these numbers and not the page's own are what the action works
        // on.
        shell->attributeTab = 2;
        shell->freePoints[2] = c.free;
        shell->subSkillFloor[2][3] = c.floor;
        shell->subSkillValue[2][3] = c.value;
        // The same position in another main skill holds a marker value, so a change that landed in
        // the wrong row would be noticed.
        shell->subSkillValue[1][3] = 40;
        shell->focusKey = "plus3";
        shell->DoAction(c.name);
        const std::string label = std::string(c.name) + " at " + std::to_string(c.value) + " with " + std::to_string(c.free);
        EXPECT_EQ(shell->freePoints[2], c.freeAfter) << label;
        EXPECT_EQ(shell->subSkillValue[2][3], c.valueAfter) << label;
        EXPECT_EQ(shell->subSkillValue[1][3], 40) << label << ": only the shown main skill";
        EXPECT_GE(shell->freePoints[2], 0);
        EXPECT_GE(shell->subSkillValue[2][3], shell->subSkillFloor[2][3]);
        EXPECT_EQ(shell->currentPage, CUIShell::PageSkills);
    }
    // A points action leaves "invalid" as the focus key in place of the button's name. The
    // attribute names pick the tab: "constitution" is 2 and "psychic power" is 4.
    GoTo(*shell, CUIShell::PageSkills, {17});
    shell->DoAction("plus3");
    EXPECT_EQ(shell->focusKey, "invalid");
    shell->DoAction("constitution");
    EXPECT_EQ(shell->attributeTab, 2);
    shell->DoAction("psychic power");
    EXPECT_EQ(shell->attributeTab, 4);
}

TEST_F(MenuActions, DefaultAndANewSkillPageStartFromTheProfessionsValues) {
    auto shell = MakeShell();
    // Class 1 at position 0 is "Scout" (10): sub-skills 10 and 11 (main skill 0) start at 3 and 5.
    shell->creating->characterClass = 1;
    // Class and profession have to be set before "next", because the skill page fills its values
    // from them when it is entered from the appearance page.
    shell->creating->profession = 0;
    GoTo(*shell, CUIShell::PageAppearance, {15, 16});
    shell->DoAction("next");
    EXPECT_EQ(shell->currentPage, CUIShell::PageSkills);
    for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(shell->freePoints[m], 0);
        for (int p = 0; p < 10; ++p) {
            EXPECT_EQ(shell->subSkillFloor[m][p], 0);
            // Just two cells differ from zero: 3 at main skill 0, position 0, and 5 at position 1.
            const int expected = m == 0 && p == 0 ? 3 : m == 0 && p == 1 ? 5 : 0;
            EXPECT_EQ(shell->subSkillValue[m][p], expected) << m << "/" << p;
        }
    }
    // The plus and minus actions work on the shown tab, so it is set to main skill 0, where the
    // profession's values are.
    shell->attributeTab = 0;
    shell->DoAction("minus1");
    EXPECT_EQ(shell->subSkillValue[0][1], 4);
    EXPECT_EQ(shell->freePoints[0], 1);
    // Lowering from 5 to 4 gave one point back. "default" restores the 5 and takes that point away
    // again; keeping it would hand out free points.
    shell->DoAction("default");
    EXPECT_EQ(shell->subSkillValue[0][1], 5);
    EXPECT_EQ(shell->freePoints[0], 0);

    shell->creating->characterClass = 3;  // no Professions row: nothing to start from
    shell->DoAction("default");
    EXPECT_EQ(shell->subSkillValue[0][0], 0);
}

// --- the creation pages

TEST_F(MenuActions, TheNamePageNeedsANameAndAClass) {
    // Logged in: the name check page asks the server, and waits there for its answer.
    LoginPeer& peer = StartLoginPeer();
    auto shell = MakeShell();
    LogIn(*shell, peer);
    // An empty name gives code 1 and a missing class, stored as 255, gives code 4. A class button
    // selects its class at the first press and acts like "next" when that class is already chosen:
    // "spy" at 255 stays on page 16, "spy" at 1 goes on to 21, and "psi adept" at 3 with no name
    // is refused with code 1.
    struct Case {
        const char* typed;
        std::uint8_t cls;
        const char* name;
        int page;
        int code;
        std::uint8_t clsAfter;
    } cases[] = {
        {"", 1, "next", 16, 1, 1},       {"Ann", 255, "next", 16, 4, 255}, {"Ann", 2, "next", 21, 0, 2},
        {"Ann", 255, "spy", 16, 0, 1},   {"Ann", 1, "spy", 21, 0, 1},      {"Ann", 1, "psi adept", 16, 0, 3},
        {"", 3, "psi adept", 16, 1, 3},
    };
    for (const Case& c : cases) {
        GoTo(*shell, CUIShell::PageName, {14, 15});
        // Cleared for each row, so an earlier refusal does not show through in a row that expects
        // 0.
        shell->messageCode = 0;
        shell->creating->characterClass = c.cls;
        Input(*shell, "name", c.typed);
        shell->DoAction(c.name);
        const std::string label = std::string(c.name) + " with \"" + c.typed + "\"";
        EXPECT_EQ(shell->currentPage, c.page) << label;
        EXPECT_EQ(shell->messageCode, c.code) << label;
        EXPECT_EQ(shell->creating->characterClass, c.clsAfter) << label;
        // The typed text goes into the record even when the page refuses to go on, so the player's
        // input is not lost.
        EXPECT_STREQ(shell->creating->name, c.typed) << label;
        if (c.code == 1) {
            EXPECT_EQ(shell->focusKey, "name") << label;
        }
        EXPECT_EQ(shell->history, c.page == 21 ? (std::vector<int>{14, 15, 16}) : (std::vector<int>{14, 15})) << label;
        // The worker takes one name check at a time: the next case waits for this answer.
        if (c.page == 21) {
            ASSERT_TRUE(Until([&] { return shell->worker->GetNameCheckResult() || shell->worker->HasError(); })) << label;
        }
    }
    // The two buttons set the sex directly, "xx" to female and "xy" back, whatever was chosen
    // before.
    GoTo(*shell, CUIShell::PageName, {14, 15});
    shell->DoAction("xx");
    EXPECT_EQ(shell->creating->female, 1);
    shell->DoAction("xy");
    EXPECT_EQ(shell->creating->female, 0);
}

TEST_F(MenuActions, TheProfessionPageFollowsItsList) {
    auto shell = MakeShell();
    GoTo(*shell, CUIShell::PageProfession, {14});
    shell->creating->profession = 0;
    // The selection starts on the first line, so one scroll step down must move the list and the
    // stored profession together from 0 to 1.
    List(*shell, "joblist", 2)->SetValue(0);
    clock_.AdvanceMs(200);
    shell->DoAction("scrolldn");
    EXPECT_EQ(shell->creating->profession, 1);
    EXPECT_EQ(shell->rebuildAtFrameEnd, 1) << "the description follows at the end of the frame";

    shell->rebuildAtFrameEnd = 0;
    GoTo(*shell, CUIShell::PageProfession, {14});
    List(*shell, "joblist", 2)->SetValue(shell->creating->profession);
    // A class is chosen beforehand so that the reset to 255 can be seen: it may not fit the new
    // profession, and the name page then asks for one again.
    shell->creating->characterClass = 2;
    shell->DoAction("next");
    EXPECT_EQ(shell->currentPage, CUIShell::PageName);
    EXPECT_EQ(shell->creating->characterClass, 255);
    EXPECT_EQ(shell->history, (std::vector<int>{14, 15}));
}

TEST_F(MenuActions, CreatingSendsTheRecordToTheLoginServer) {
    LoginPeer& peer = StartLoginPeer();
    auto shell = MakeShell();
    LogIn(*shell, peer);
    CharRecord& record = *shell->creating;
    std::snprintf(record.name, sizeof record.name, "o'neil");
    // The name has to be checked as well as set, because the display form is null before a check
    // has passed. The record keeps the raw "o'neil" while the server is sent "O'Neil".
    shell->nameCheck = std::make_unique<CUINameCheck>();
    shell->nameCheck->SetName("o'neil");
    ASSERT_EQ(shell->nameCheck->Check(), 0);
    record.characterClass = 1;
    record.female = 1;
    record.profession = 0;  // "Scout", id 10
    record.faction = 0;
    // The -1 in the fourth place arrives as 0, while the -1 among the textures below arrives
    // unchanged as 0xFFFFFFFF. The two lists treat "none" differently, and both ways are pinned
    // further down.
    const std::int32_t models[5] = {100, 200, 300, -1, 7};
    const std::int32_t textures[3] = {4, 5, -1};
    std::memcpy(record.modelIds, models, sizeof models);
    std::memcpy(record.textureIds, textures, sizeof textures);
    // Everything is zeroed first, since only values above zero are expected in the message; the
    // three set below are then its complete list.
    for (auto& row : shell->subSkillValue) std::fill(std::begin(row), std::end(row), 0);
    shell->subSkillValue[0][0] = 3;
    shell->subSkillValue[0][1] = 5;
    shell->subSkillValue[1][2] = 9;
    shell->selectedSlot = 3;
    // The record holds a position in the faction list and the server is sent the id found there,
    // so the expected id is looked up before the action resets the record.
    const std::int32_t faction = shell->FactionAt(0);
    ASSERT_GE(faction, 0);

    GoTo(*shell, CUIShell::PageFaction, {0, 1, 14, 15, 16, 17, 18});
    shell->DoAction("next");
    EXPECT_EQ(shell->currentPage, CUIShell::PageRequestCharacters);
    // The creation pages are cut from the history, so going back from the character list does not
    // lead into a finished creation.
    EXPECT_EQ(shell->history, (std::vector<int>{0, 1}));
    // The reference still points at the shell's record, because the record is emptied in place and
    // not replaced.
    EXPECT_STREQ(record.name, "") << "the record starts over";
    EXPECT_EQ(record.characterClass, 255);

    ASSERT_TRUE(Until([&] { return peer.Creations().size() == 1; }));
    const testsupport::CreationRecord sent = peer.Creations()[0];
    EXPECT_EQ(sent.value1, 3u) << "the slot";
    EXPECT_EQ(sent.byte1, 1) << "the class";
    EXPECT_EQ(sent.byte2, 1) << "female";
    EXPECT_EQ(sent.value2, 10u) << "the profession id";
    EXPECT_EQ(sent.value11, std::uint32_t(faction));
    const std::array<std::uint32_t, 8> values{100, 200, 300, 0, 7, 4, 5, 0xFFFFFFFFu};
    EXPECT_EQ(sent.values3to10, values) << "no hair travels as 0";
    EXPECT_EQ(sent.name, "O'Neil") << "the checked name's display form";
    // The pairs are sub-skill id and value. The id is ten times the main skill plus one, plus the
    // position: main skill 1, position 2 gives 22.
    const std::vector<std::pair<BYTE, BYTE>> points{{10, 3}, {11, 5}, {22, 9}};
    EXPECT_EQ(sent.points, points);
}

TEST_F(MenuActions, APassedOverFactionPageTakesTheStartFactionSetting) {
    // The start faction is 1.7, which truncates to 1, where rounding would give 2. The tables are
    // written and loaded again before the shell exists, so it is built with these values.
    WriteTable("GameplaySettings.csv", "EntryId,Enabled,Name,Value\n5,1,\"CharSlots\",4\n255,1,\"Faction page\",2.9\n"
                                       "327,1,\"Start faction\",1.7\n");
    ReloadDefinitions();
    LoginPeer& peer = StartLoginPeer();
    auto shell = MakeShell();
    LogIn(*shell, peer);
    std::snprintf(shell->creating->name, sizeof shell->creating->name, "Ann");
    shell->creating->characterClass = 1;
    shell->creating->profession = 0;
    // The record says position 0 and the setting says 1, so the faction that arrives shows which
    // of the two was used.
    shell->creating->faction = 0;
    const std::int32_t expected = shell->FactionAt(1);
    // If both positions held the same id, the check at the end could not tell the setting from the
    // record.
    ASSERT_NE(expected, shell->FactionAt(0));
    GoTo(*shell, CUIShell::PageFaction, {0, 1, 14, 15, 16, 17, 18});
    shell->DoAction("next");
    ASSERT_TRUE(Until([&] { return peer.Creations().size() == 1; }));
    EXPECT_EQ(peer.Creations()[0].value11, std::uint32_t(expected)) << "setting 327, truncated, picks the faction";
}

TEST_F(MenuActions, ACreationWithoutAProfessionRowIsLoggedAndShown) {
    LoginPeer& peer = StartLoginPeer();
    auto shell = MakeShell();
    LogIn(*shell, peer);
    std::snprintf(shell->creating->name, sizeof shell->creating->name, "Ann");
    // Class and profession are each valid alone but have no row together, so there is no
    // profession id to send and the creation has to stop before the server is asked.
    shell->creating->characterClass = 3;  // position 0 has no class-3 row
    shell->creating->profession = 0;
    GoTo(*shell, CUIShell::PageFaction, {0, 1, 14, 15, 16, 17, 18});
    shell->DoAction("next");
    EXPECT_EQ(shell->currentPage, CUIShell::PageRequestCharacters) << "back to the character list as ever";
    EXPECT_EQ(shell->history, (std::vector<int>{0, 1}));
    EXPECT_NE(shell->loginMessage[0], '\0') << "the status line says why";
    EXPECT_NE(ErrorLog().find("no profession fits class 3"), std::string::npos) << ErrorLog();
    EXPECT_TRUE(peer.Creations().empty());
    // The peer's list of creations could also be empty because it turned a request down. Looking
    // through the raw requests for code 7 shows that none was sent.
    for (const auto& request : peer.AccountRequests()) EXPECT_NE(request.code, 7) << "no create request";
}

}  // namespace uishellactionstest
