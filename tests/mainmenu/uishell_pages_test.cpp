// The start menu's page builder: the server-list lines, the details panel of a character,
// the pages' controls as they are built, and the hint box read back from the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "host/frametick.h"
#include "host/inifile.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"
#include "platform/testing.h"
#include "terminal/menuconnectmgr.h"
#include "tests/support/menupictures.h"
#include "tests/support/menushell.h"
#include "tests/support/testshell.h"

namespace uishellpagestest {

using testsupport::MenuShellTest;
using testsupport::Rgb;
using testsupport::TestShell;

// ---- server lines ----

struct ServerLineCase {
    const char* name;
    std::int32_t players;
    const char* line;
};

class ServerLines : public ::testing::TestWithParam<ServerLineCase> {};

TEST_P(ServerLines, NamePaddedThenCountOrOffline) {
    const ServerLineCase& c = GetParam();
    EXPECT_EQ(CUIShell::ServerLine(c.name, c.players), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServerLines,
    ::testing::Values(
        // Padded to 15, then three spaces and the count in a field of 3.
        ServerLineCase{"Alpha", 5, "Alpha               5"}, ServerLineCase{"Alpha", 0, "Alpha               0"},
        ServerLineCase{"Alpha", 42, "Alpha              42"},
        // -1 is a server that is down; any other negative count shows 0.
        ServerLineCase{"Alpha", -1, "Alpha          OFFLINE"}, ServerLineCase{"Alpha", -2, "Alpha               0"},
        ServerLineCase{"Alpha", -40000, "Alpha               0"},
        // A name of 15 characters or more is kept whole and not padded.
        ServerLineCase{"FifteenCharName", 5, "FifteenCharName     5"},
        ServerLineCase{"FifteenCharName", -1, "FifteenCharNameOFFLINE"},
        ServerLineCase{"AVeryLongServerNameHere", 42, "AVeryLongServerNameHere    42"},
        ServerLineCase{"", 7, "                    7"},
        // Above 9 one space goes before the count, however many digits it has.
        ServerLineCase{"Alpha", 10, "Alpha              10"}, ServerLineCase{"Alpha", 9, "Alpha               9"},
        ServerLineCase{"Alpha", 100, "Alpha              100"}));

// ---- details panel ----

CharRecord Character(const char* name) {
    CharRecord record;
    CUIShell::ClearCharRecord(record);
    std::snprintf(record.name, sizeof record.name, "%s", name);
    record.characterClass = 1;
    record.worldId = 3;
    record.profession = -1;
    return record;
}

TEST(DetailsPanel, SameNameSameValuesWhateverCameBefore) {
    TestShell shell;
    CharRecord a = Character("Mira");
    CharRecord b = Character("Mira");
    b.worldId = a.worldId;
    std::srand(77);
    const auto first = shell.DetailValues(a);
    for (int i = 0; i < 13; ++i) (void)std::rand();  // the generator elsewhere in the menu
    const auto second = shell.DetailValues(b);
    EXPECT_EQ(first, second);
    EXPECT_EQ(shell.DetailValues(a), first);
    EXPECT_TRUE(std::regex_match(first[0], std::regex(R"(dep\d{1,2}\.[a-z]\d{1,5})"))) << first[0];
    EXPECT_TRUE(std::regex_match(first[1], std::regex(R"(\d+)"))) << first[1];
    EXPECT_EQ(first[3], "");
}

TEST(DetailsPanel, OtherNamesOtherNumbers) {
    TestShell shell;
    const auto mira = shell.DetailValues(Character("Mira"));
    const auto tor = shell.DetailValues(Character("Tor"));
    const auto miro = shell.DetailValues(Character("Miro"));
    EXPECT_NE(mira[0] + mira[1], tor[0] + tor[1]);
    EXPECT_NE(mira[0] + mira[1], miro[0] + miro[1]);
}

TEST(DetailsPanel, NamesWithBytesAboveSevenBitsAndWrappingProductsStayReproducible) {
    TestShell shell;
    // Signed bytes: a character of 0xFF multiplies by 0; long names wrap the product.
    const auto a = shell.DetailValues(Character("\xe4\xf6\xfc-Bergmann-Oberwachtmeister"));
    const auto b = shell.DetailValues(Character("\xe4\xf6\xfc-Bergmann-Oberwachtmeister"));
    EXPECT_EQ(a, b);
    EXPECT_EQ(shell.DetailValues(Character("x\xff")), shell.DetailValues(Character("y\xff")));
}

TEST(DetailsPanel, EmptySlotIsBlank) {
    TestShell shell;
    CharRecord empty = Character("");
    empty.female = 1;
    empty.characterClass = 2;
    empty.worldId = 5;
    for (const std::string& value : shell.DetailValues(empty)) EXPECT_EQ(value, "");
}


// ---- pages on the real shell ----

using Rect = std::array<std::int32_t, 4>;  // x0, y0, x1, y1

Rect HitRect(const CUIControl* control) {
    Rect r{};
    if (control) control->GetHitRect(&r[0], &r[1], &r[2], &r[3]);
    return r;
}

// The rectangle the panel boxes are opening to: the dark box built last.
Rect DarkBoxTarget() {
    const UIMorph& morph = CUIPBoxControl::GetMorph();
    return {std::int32_t(morph.target[0]), std::int32_t(morph.target[2]), std::int32_t(morph.target[1]),
            std::int32_t(morph.target[3])};
}

std::string TextOf(const char* text) { return text ? text : ""; }

// The fixture's clock, except that the test thread's sleeps (the page builder polling the
// worker) also let a real millisecond pass, so that the worker's thread gets to act on
// what the page asked of it. At most a few hundred of them per page.
class YieldingClock : public platform::testing::Clock {
public:
    explicit YieldingClock(testsupport::MenuClock& clock) : clock_(clock) { platform::testing::SetClock(this); }
    ~YieldingClock() override { platform::testing::SetClock(&clock_); }
    std::uint64_t MonotonicNs() override { return clock_.MonotonicNs(); }
    std::int64_t WallClockUnixNs() override { return clock_.WallClockUnixNs(); }
    void Sleep(std::uint32_t milliseconds) override {
        if (std::this_thread::get_id() == owner_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        clock_.Sleep(milliseconds);
    }

private:
    testsupport::MenuClock& clock_;
    std::thread::id owner_ = std::this_thread::get_id();
};

class ShellPages : public MenuShellTest {
protected:
    // Past the dark box's morph and the backdrop's fade-in (two thirds of a second).
    void Appear(CUIShell& shell) {
        Settle(shell);
        Frames(shell, 16);
    }
};

class Pages : public ShellPages {
protected:
    static int CountNamed(CUIShell& shell, const char* name) {
        int count = 0;
        for (auto& control : shell.controls) count += control->GetName() && std::strcmp(control->GetName(), name) == 0;
        return count;
    }
    // The static texts of the page, in list order.
    static std::vector<std::string> Texts(CUIShell& shell) {
        std::vector<std::string> texts;
        for (CUIStaticTextControl* text : OfKind<CUIStaticTextControl>(shell)) texts.push_back(TextOf(text->GetText()));
        return texts;
    }
    static bool HasText(CUIShell& shell, const std::string& text) {
        const auto texts = Texts(shell);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // The details panel's eight values: the text after each of the labels 694-701.
    static std::vector<std::string> PanelValues(CUIShell& shell) {
        const auto texts = Texts(shell);
        std::vector<std::string> values;
        for (int j = 0; j < 8; ++j) {
            const auto label = std::find(texts.begin(), texts.end(), "T" + std::to_string(694 + j));
            values.push_back(label != texts.end() && label + 1 != texts.end() ? *(label + 1) : "<none>");
        }
        return values;
    }
    // The saved player settings changed as another part of the client changes them.
    template <class Change>
    static void Save(Change change) {
        PLAYERCONFIG saved;
        saved.Load();
        change(saved);
        saved.Save();
    }
    static void SetCharacter(CUIShell& shell, int slot, const char* name, std::uint8_t characterClass = 1,
                             std::uint8_t female = 1) {
        CharRecord& record = shell.slots[std::size_t(slot)];
        CUIShell::ClearCharRecord(record);
        std::snprintf(record.name, sizeof record.name, "%s", name);
        record.characterClass = characterClass;
        record.female = female;
        record.worldId = 1;
        record.profession = 10;
    }
    // Real time for the worker's thread, bounded.
    static bool Until(const std::function<bool()>& done, int timeoutMs = 3000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Server list of the login peer: one open server, one that is down.
    static testsupport::LoginPeerOptions LoginServerOptions(WORD characterServerPort) {
        testsupport::LoginPeerOptions options;
        testsupport::LoginServer alpha;
        alpha.port = characterServerPort;
        alpha.valueA = 5;
        alpha.valueB = 2;
        alpha.name = "Alpha";
        testsupport::LoginServer beta;
        beta.port = characterServerPort;
        beta.valueAValid = 0;  // down
        beta.name = "Beta";
        testsupport::LoginServer gamma;
        gamma.port = characterServerPort;
        gamma.valueA = 42;
        gamma.name = "GammaCentauriNorth";
        options.servers = {alpha, beta, gamma};
        return options;
    }
    // Logs in from the login page and waits on page 1 with the server list.
    void ReachServerList(CUIShell& shell) {
        CUIShell::SetText(&shell.userId, "pilot");
        CUIShell::SetText(&shell.password, "pilot");
        shell.BuildPage(CUIShell::PageLoggingIn);
        ASSERT_EQ(shell.currentPage, CUIShell::PageLoggingIn);
        ASSERT_TRUE(Until([&] { return shell.worker->IsLoginDone(); }));
        Frame(shell);
        ASSERT_EQ(shell.currentPage, CUIShell::PageRequestServers);
        ASSERT_TRUE(Until([&] { return shell.worker->IsServerListReady(); }));
        Frame(shell);
        ASSERT_EQ(shell.currentPage, CUIShell::PageServers);
    }
    // The login server and the character server its list names, with one character.
    void StartServers() {
        testsupport::LoginPeerOptions options;
        testsupport::LoginCharacter mira;
        mira.id = 501;
        mira.name = "Mira";
        mira.modelClass = 2;
        mira.value31 = 1;   // world 1
        mira.value20 = 12;  // profession 12
        options.characters = {mira, std::nullopt};
        options.gameplaySettings = {{5, 3.0f}};
        characterServer_ = std::make_unique<testsupport::LoginPeer>(options);
        ASSERT_TRUE(characterServer_->IsListening());
        StartLoginPeer(LoginServerOptions(characterServer_->Port()));
    }

    std::unique_ptr<testsupport::LoginPeer> characterServer_;
};

// ---- page 0

TEST_F(Pages, LoginFormAtTheCentredOrigin) {
    auto shell = MakeShell();
    ASSERT_EQ(shell->currentPage, CUIShell::PageLogin);
    ASSERT_FALSE(shell->controls.empty());
    EXPECT_STREQ(shell->controls.front()->GetName(), "Background");
    EXPECT_EQ(shell->focusKey, "userid");
    EXPECT_EQ(TextOf(shell->caption), "T640");
    EXPECT_EQ(shell->catalogue->GetOriginX(), 0);
    EXPECT_EQ(shell->catalogue->GetOriginY(), 0);

    auto* back = Find<CUIQuadStateImageControl>(*shell, "back");
    auto* next = Find<CUIQuadStateImageControl>(*shell, "next");
    auto* exit = Find<CUIQuadStateImageControl>(*shell, "exit");
    ASSERT_TRUE(back && next && exit);
    EXPECT_EQ(back->GetState(), UIStateDisabled);
    EXPECT_EQ(next->GetState(), UIStateNormal);
    EXPECT_EQ(exit->GetState(), UIStateNormal);

    // 800 x 600: the 640 x 480 frame starts at (80, 60).
    EXPECT_EQ(DarkBoxTarget(), (Rect{350, 360, 750, 490}));
    struct Expected {
        const char* name;
        Rect hit;
        const char* hint;
    };
    const Expected expected[] = {
        {"userid", {500, 400, 680, 418}, ""},         {"password", {500, 420, 680, 438}, ""},
        {"quickenter", {363, 464, 446, 475}, "T762"}, {"enter", {466, 464, 529, 475}, "T761"},
        {"options", {549, 464, 636, 475}, "T764"},    {"credits", {656, 464, 737, 475}, "T763"},
        {"savelogin", {500, 440, 680, 451}, "T644"},
    };
    for (const Expected& e : expected) {
        CUIControl* control = shell->FindControl(e.name);
        ASSERT_NE(control, nullptr) << e.name;
        EXPECT_EQ(HitRect(control), e.hit) << e.name;
        EXPECT_STREQ(control->GetHint(), e.hint) << e.name;
    }
    for (const char* name : {"quickenter", "enter", "options", "credits"}) {
        auto* button = Find<CUIQuadStateImageControl>(*shell, name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_EQ(button->GetFocusUnderline(), 1) << name;
        EXPECT_TRUE(button->CanFocus()) << name;
    }
    auto* check = Find<CUIQuadStateTextControl>(*shell, "savelogin");
    ASSERT_NE(check, nullptr);
    EXPECT_STREQ(check->GetText(), "T643");
    EXPECT_FALSE(check->CanFocus());
    EXPECT_EQ(check->GetImageFlag(), 1);
    EXPECT_TRUE(HasText(*shell, "T641"));
    EXPECT_TRUE(HasText(*shell, "T642"));
    EXPECT_TRUE(OfKind<CUIStaticTextBoxControl>(*shell).empty());
}

TEST_F(Pages, LoginPageDrawsOverTheBackdrop) {
    auto shell = MakeShell();
    Appear(*shell);
    // The dark box's frame and fill, a cell of the password input, the backdrop.
    EXPECT_TRUE(Near(Pixel(550, 361), Shown({90, 90, 90}), 6)) << Pixel(550, 361);
    EXPECT_TRUE(Near(Pixel(420, 380), Shown({0, 0, 0}), 12)) << Pixel(420, 380);
    // The cell is added to what lies below: the dark box over the yellow quadrant.
    const Rgb below{200 * 25 / 255, 200 * 25 / 255, 40 * 25 / 255};
    EXPECT_TRUE(Near(Pixel(576, 430), Shown(Rgb{32 + below.r, 32 + below.g, 224 + below.b}), 6)) << Pixel(576, 430);
    EXPECT_TRUE(Near(Pixel(200, 200), Shown(Rgb{200, 40, 40}), 6)) << Pixel(200, 200);
    // The two labels centred on x = 365 of the frame (445 on the screen).
    for (const int y : {404, 424}) {
        const auto band = Pixels(360, y - 2, 130, 16);
        int first = -1, last = -1;
        for (int x = 0; x < 130; ++x)
            for (int row = 0; row < 16; ++row)
                if (band[std::size_t(row * 130 + x)].r > 40) {
                    if (first < 0) first = x;
                    last = x;
                }
        ASSERT_GE(first, 0) << y;
        EXPECT_GT(last - first, 10) << y;
        EXPECT_NEAR(360 + (first + last) / 2, 445, 2) << y;
    }
}

// Read back once the box has opened: image 1's four quadrants wherever no control lies,
// the dark box (0, 0, 0, 230) over two of them, and a cell of each input: the focused
// user id's lit, the password's added to the dark box over the yellow quadrant.
TEST_F(Pages, LoginPageAfterTheMorphShowsTheBackdropTheDarkBoxAndBothInputs) {
    auto shell = MakeShell();
    Appear(*shell);
    const auto under = [](testsupport::MenuColour c) { return Rgb{c.r * 25 / 255, c.g * 25 / 255, c.b * 25 / 255}; };
    const auto cell = [&](testsupport::MenuColour below) {
        const Rgb dark = under(below);
        return Rgb{testsupport::MenuImage21.r + dark.r, testsupport::MenuImage21.g + dark.g, testsupport::MenuImage21.b + dark.b};
    };
    const auto plain = [](testsupport::MenuColour c) { return Rgb{c.r, c.g, c.b}; };
    const struct {
        int x, y;
        Rgb expected;
        int tolerance;
        const char* what;
    } cases[] = {
        {600, 150, plain(testsupport::MenuBackdropTopRight), 6, "backdrop, top right"},
        {150, 450, plain(testsupport::MenuBackdropBottomLeft), 6, "backdrop, bottom left"},
        {700, 330, plain(testsupport::MenuBackdropBottomRight), 6, "backdrop, bottom right above the box"},
        {100, 590, plain(testsupport::MenuBackdropBottomLeft), 6, "backdrop, left of the navigation buttons"},
        {360, 440, under(testsupport::MenuBackdropBottomLeft), 12, "dark box over the blue quadrant"},
        {700, 445, under(testsupport::MenuBackdropBottomRight), 12, "dark box over the yellow quadrant"},
        // The focused field's cells are lit: the cell image added over an opaque grey 51.
        {576, 410, Rgb{51 + 32, 51 + 32, 255}, 6, "user id input, focused"},
        {576, 430, cell(testsupport::MenuBackdropBottomRight), 6, "password input"},
    };
    for (const auto& c : cases) {
        const Rgb seen = Pixel(c.x, c.y);
        EXPECT_TRUE(Near(seen, Shown(c.expected), c.tolerance))
            << c.what << " at (" << c.x << ", " << c.y << "): " << seen << ", expected " << Shown(c.expected);
    }
    // Just outside the box the backdrop shows again, unshaded.
    EXPECT_TRUE(Near(Pixel(345, 440), Shown(plain(testsupport::MenuBackdropBottomLeft)), 6)) << Pixel(345, 440);
    EXPECT_TRUE(Near(Pixel(755, 445), Shown(plain(testsupport::MenuBackdropBottomRight)), 6)) << Pixel(755, 445);
}

TEST_F(Pages, LoginErrorBoxOnlyWithAMessageAndNotInGame) {
    auto shell = MakeShell();
    std::snprintf(shell->loginMessage, sizeof shell->loginMessage, "%s", "Wrong password");
    shell->BuildPage(CUIShell::PageLogin);
    auto boxes = OfKind<CUIStaticTextBoxControl>(*shell);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_STREQ(boxes[0]->GetText(), "Wrong password");
    EXPECT_EQ(HitRect(boxes[0]), (Rect{355, 365, 745, 485}));

    shell->inGame = 1;
    shell->BuildPage(CUIShell::PageLogin);
    EXPECT_TRUE(OfKind<CUIStaticTextBoxControl>(*shell).empty());
    EXPECT_STREQ(shell->loginMessage, "Wrong password");  // kept for when it may show
}

TEST_F(Pages, RefusedLoginComesBackToTheLoginPageWithTheWorkersError) {
    StartServers();
    auto shell = MakeShell();
    CUIShell::SetText(&shell->userId, "pilot");
    CUIShell::SetText(&shell->password, "not the password");
    shell->BuildPage(CUIShell::PageLoggingIn);
    ASSERT_TRUE(Until([&] { return shell->worker->HasError(); }));
    Frames(*shell, 8, 1.0f);  // the page's 7 s
    ASSERT_EQ(shell->currentPage, CUIShell::PageLogin);
    auto boxes = OfKind<CUIStaticTextBoxControl>(*shell);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_GT(std::strlen(TextOf(boxes[0]->GetText()).c_str()), 0u);
    EXPECT_LT(std::strlen(shell->loginMessage), std::size_t(CUIShell::LoginMessageSize));
    EXPECT_FALSE(shell->worker->HasError());  // taken
}

TEST_F(Pages, LoginInputsComeFromTheSavedSettingsAtEveryBuild) {
    Save([](PLAYERCONFIG& s) {
        s.SetUserName("kel");
        s.SetPassword("pw");
        s.saveLogin = 1;
    });
    auto shell = MakeShell();
    auto* user = Find<CUIInputControl>(*shell, "userid");
    ASSERT_NE(user, nullptr);
    EXPECT_STREQ(user->GetText(), "kel");
    EXPECT_STREQ(Find<CUIInputControl>(*shell, "password")->GetText(), "pw");
    EXPECT_EQ(Find<CUIQuadStateTextControl>(*shell, "savelogin")->latched, 1);

    user->OnChar('x');
    EXPECT_STREQ(user->GetText(), "kelx");
    shell->BuildPage(CUIShell::PageLogin);
    EXPECT_STREQ(Find<CUIInputControl>(*shell, "userid")->GetText(), "kel");  // typed, not saved: gone

    Save([](PLAYERCONFIG& s) { s.SetUserName("mara"); });
    shell->BuildPage(CUIShell::PageLogin);
    EXPECT_STREQ(Find<CUIInputControl>(*shell, "userid")->GetText(), "mara");
    Save([](PLAYERCONFIG& s) { s.saveLogin = 0; });
    shell->BuildPage(CUIShell::PageLogin);
    EXPECT_EQ(shell->saveLogin, 0);
    EXPECT_EQ(Find<CUIQuadStateTextControl>(*shell, "savelogin")->latched, 0);
}

// ---- the common part, page 2, page 6, pages past the last

TEST_F(Pages, EveryPageStartsAfreshAndOthersBuildOnlyTheBackground) {
    auto shell = MakeShell();
    for (int page : {CUIShell::PageEmpty, 22, 40, -1}) {
        shell->BuildPage(page);
        EXPECT_EQ(shell->currentPage, page);
        ASSERT_EQ(shell->controls.size(), 1u) << page;
        EXPECT_STREQ(shell->controls[0]->GetName(), "Background");
        EXPECT_EQ(shell->focusKey, "invalid");
        EXPECT_EQ(shell->caption, nullptr);
        EXPECT_EQ(shell->catalogue->GetOriginX(), 0);
    }
}

TEST_F(Pages, QuitQuestionAndCredits) {
    auto shell = MakeShell();
    shell->BuildPage(CUIShell::PageYesNo);
    EXPECT_EQ(shell->focusKey, "yes");
    EXPECT_EQ(DarkBoxTarget(), (Rect{300, 292, 477, 375}));  // origin (W/2 - 400, H/2 - 300) is 0 at 800 x 600
    EXPECT_EQ(HitRect(shell->FindControl("yes")), (Rect{335, 345, 380, 360}));
    EXPECT_EQ(HitRect(shell->FindControl("no")), (Rect{410, 345, 445, 360}));
    for (const char* text : {"T657", "T658", "T659"}) EXPECT_TRUE(HasText(*shell, text)) << text;
    EXPECT_EQ(shell->caption, nullptr);

    shell->creditsSpeed = 3.0f;
    shell->BuildPage(CUIShell::PageCredits);
    EXPECT_EQ(shell->creditsSpeed, 1.0f);
    EXPECT_EQ((Rect{shell->creditsRect[0], shell->creditsRect[1], shell->creditsRect[2], shell->creditsRect[3]}),
              (Rect{448, 48, 768, 528}));
    EXPECT_EQ(DarkBoxTarget(), (Rect{448, 48, 768, 528}));
    EXPECT_EQ(shell->focusKey, "credits");
    EXPECT_EQ(TextOf(shell->caption), "T763");
    EXPECT_NE(shell->FindControl("back"), nullptr);
}

// ---- pages 7-11

TEST_F(Pages, LoggingInWithoutABaseAddressShowsTheEmptyPage) {
    auto shell = MakeShell();
    ASSERT_TRUE(GetIniValue("NETBASEIP").empty());
    CUIShell::SetText(&shell->userId, "pilot");
    CUIShell::SetText(&shell->password, "pilot");
    shell->BuildPage(CUIShell::PageLoggingIn);
    EXPECT_EQ(shell->currentPage, CUIShell::PageEmpty);
    EXPECT_EQ(shell->samePage, 0);
    ASSERT_EQ(shell->controls.size(), 1u);
    EXPECT_EQ(shell->focusKey, "invalid");
    EXPECT_EQ(shell->caption, nullptr);
}

TEST_F(Pages, MessageBoxIsAsWideAsItsText) {
    WriteTexts({{652, std::string(50, 'w')}, {654, "abc"}});
    auto shell = MakeShell();
    shell->BuildPage(CUIShell::PageWaitServer);
    // Half-width 50 x 2.8 = 140 about the screen's centre, 13 up and down.
    EXPECT_EQ(DarkBoxTarget(), (Rect{260, 287, 540, 313}));
    EXPECT_EQ(Texts(*shell), std::vector<std::string>{std::string(50, 'w')});
    EXPECT_EQ(shell->focusKey, "invalid");
    EXPECT_EQ(TextOf(shell->caption), std::string(50, 'w'));
    // The character-list page has the taller box: 3 x 2.8 = 8.4, cut to 8.
    shell->BuildPage(CUIShell::PageRequestCharacters);
    EXPECT_EQ(DarkBoxTarget(), (Rect{392, 280, 408, 320}));
    EXPECT_EQ(Texts(*shell), std::vector<std::string>{"abc"});
    Settle(*shell);
    // The text starts 10 pixels into the box in white at 100 of 255.
    int lit = 0;
    for (const Rgb& p : Pixels(392, 290, 16, 20)) lit += p.r > 60;
    EXPECT_GT(lit, 0);
}

TEST_F(Pages, CharacterListRequestThatIsNeverTakenGivesUpAtTheTimeout) {
    auto shell = MakeShell();  // a worker that never logged in refuses every request
    shell->requestTimer = 3.0f;
    const std::uint32_t before = GetTimeMs();
    shell->BuildPage(CUIShell::PageRequestCharacters);
    const std::uint32_t waited = GetTimeMs() - before;
    EXPECT_GE(waited, 7000u);
    EXPECT_LT(waited, 7100u);
    EXPECT_EQ(shell->currentPage, CUIShell::PageRequestCharacters);
    EXPECT_EQ(shell->requestTimer, 0.0f);
    Frames(*shell, 8, 1.0f);
    EXPECT_EQ(shell->currentPage, CUIShell::PageServers);  // the page's own fallback
}

TEST_F(Pages, ConnectingGivesUpWaitingForALinkThatDoesNotClose) {
    StartServers();
    auto shell = MakeShell();
    ReachServerList(*shell);
    if (HasFatalFailure()) return;
    // The worker is kept inside a server-list request whose answer never comes, so it does
    // not get to close its link.
    peer_->SetSilent(131);
    shell->BuildPage(CUIShell::PageRequestServers);
    ASSERT_TRUE(peer_->WaitFor([&] { return peer_->AccountRequests().size() >= 2; }));
    const std::uint32_t before = GetTimeMs();
    shell->BuildPage(CUIShell::PageConnecting);
    const std::uint32_t waited = GetTimeMs() - before;
    EXPECT_GE(waited, 7000u);
    EXPECT_LT(waited, 7100u);
    EXPECT_EQ(shell->currentPage, CUIShell::PageConnecting);
    EXPECT_EQ(Texts(*shell), std::vector<std::string>{"T651"});
    EXPECT_TRUE(shell->worker->IsConnected());
    Frames(*shell, 8, 1.0f);
    EXPECT_EQ(shell->currentPage, CUIShell::PageServers);
}

// ---- page 1

TEST_F(Pages, ServerListShowsEveryServerAndTheSavedOneSelected) {
    StartServers();
    auto shell = MakeShell();
    ReachServerList(*shell);
    if (HasFatalFailure()) return;
    auto* list = Find<CUIListControl>(*shell, "serverlist");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 3);
    EXPECT_STREQ(list->GetItem(0), "Alpha               5");
    EXPECT_STREQ(list->GetItem(1), "Beta           OFFLINE");
    EXPECT_STREQ(list->GetItem(2), "GammaCentauriNorth    42");
    EXPECT_EQ(HitRect(list), (Rect{465, 214, 663, 424}));
    EXPECT_EQ(shell->focusKey, "serverlist");
    EXPECT_EQ(TextOf(shell->caption), "T655");
    EXPECT_EQ(HitRect(shell->FindControl("enter")), (Rect{464, 430, 533, 444}));
    EXPECT_EQ(HitRect(shell->FindControl("scrollup")), (Rect{667, 373, 685, 390}));
    EXPECT_EQ(HitRect(shell->FindControl("scrolldn")), (Rect{667, 391, 685, 410}));
    for (const char* name : {"scrollup", "scrolldn"})
        EXPECT_FALSE(Find<CUIQuadStateImageControl>(*shell, name)->CanFocus()) << name;
    EXPECT_EQ(Find<CUIQuadStateImageControl>(*shell, "back")->GetState(), UIStateNormal);

    struct Saved {
        std::int32_t index;
        std::int32_t selected;
    };
    for (const Saved s : {Saved{-3, 0}, Saved{0, 0}, Saved{1, 1}, Saved{2, 2}, Saved{3, 2}, Saved{99, 2}}) {
        Save([&](PLAYERCONFIG& settings) { settings.lastServer = s.index; });
        shell->BuildPage(CUIShell::PageServers);
        EXPECT_EQ(shell->selectedServer, s.selected) << s.index;
        EXPECT_EQ(Find<CUIListControl>(*shell, "serverlist")->GetValue(), s.selected) << s.index;
    }
}

TEST_F(Pages, QuickEnterTellsTheHostTheServerAndConnects) {
    StartServers();
    auto shell = MakeShell();
    ReachServerList(*shell);
    if (HasFatalFailure()) return;
    YieldingClock yielding(clock_);
    for (const std::int32_t saved : {-3, 99}) {
        Save([&](PLAYERCONFIG& settings) { settings.lastServer = saved; });
        Host().ClearMessages();
        shell->quickEnter = 1;
        shell->BuildPage(CUIShell::PageServers);
        EXPECT_EQ(shell->currentPage, CUIShell::PageConnecting) << saved;
        EXPECT_EQ(shell->selectedServer, saved < 0 ? 0 : saved);
        std::vector<testsupport::MenuHostMessage> names;
        for (const auto& message : Host().Messages())
            if (message.id == 1021) names.push_back(message);
        ASSERT_EQ(names.size(), 1u) << saved;
        if (saved < 0) {
            // The name itself, whole with its end; the host keeps it as the current server's name.
            EXPECT_EQ(names[0].size, 6u);
            ASSERT_EQ(names[0].data.size(), 6u);
            EXPECT_STREQ(reinterpret_cast<const char*>(names[0].data.data()), "Alpha");
        } else {
            EXPECT_TRUE(names[0].data.empty());  // no such server: no name
        }
        if (saved < 0) {
            // Connected to the character server; then back to the login server's list.
            ASSERT_TRUE(characterServer_->WaitLogins(1));
            ASSERT_TRUE(Until([&] { return shell->worker->IsLoginDone(); }));
            shell->quickEnter = 0;
            ReachServerList(*shell);
            if (HasFatalFailure()) return;
        }
    }
}

// ---- the whole way in

TEST_F(Pages, FromLoginToTheCharacterList) {
    StartServers();
    YieldingClock yielding(clock_);
    auto shell = MakeShell();
    ReachServerList(*shell);
    if (HasFatalFailure()) return;
    testsupport::LoginPeer& characterServer = *characterServer_;

    shell->selectedServer = 0;  // as "enter" leaves it
    shell->BuildPage(CUIShell::PageConnecting);
    ASSERT_EQ(shell->currentPage, CUIShell::PageConnecting);
    ASSERT_TRUE(characterServer.WaitLogins(1));
    ASSERT_TRUE(Until([&] { return shell->worker->IsLoginDone(); }));
    EXPECT_EQ(characterServer.Logins()[0].user, "pilot");
    Frame(*shell);
    ASSERT_EQ(shell->currentPage, CUIShell::PageWaitServer);
    Frame(*shell);  // asks for the gameplay settings
    ASSERT_TRUE(Until([&] { return shell->worker->IsGameplaySettingsReady(); }));
    Frame(*shell);
    ASSERT_EQ(shell->currentPage, CUIShell::PageRequestCharacters);
    ASSERT_TRUE(Until([&] { return shell->worker->IsCharacterListReady(); }));
    Frame(*shell);
    ASSERT_EQ(shell->currentPage, CUIShell::PageCharacters);
    EXPECT_STREQ(shell->slots[0].name, "Mira");
    EXPECT_EQ(shell->slotCount, 3);  // the server's setting 5
    EXPECT_EQ(shell->focusKey, "char0");
    EXPECT_EQ(Find<CUICharacterThumbnailControl>(*shell, "char0")->GetCharacterName(), std::string("Mira"));
    EXPECT_EQ(PanelValues(*shell)[2], "Testworld");
    EXPECT_EQ(PanelValues(*shell)[7], "Medic");
    EXPECT_STREQ(shell->FindControl("next")->GetHint(), "T708");
}

// A link already found lost (here by a request the closed link fails) does not wait
// for the worker to close it: the worker has yet to take the menu's disconnect when the
// menu asks for the login at the chosen server, and that login must still go ahead.
TEST_F(Pages, ConnectingOverALinkFoundLostLogsInAtTheChosenServer) {
    StartServers();
    YieldingClock yielding(clock_);
    auto shell = MakeShell();
    ReachServerList(*shell);
    if (HasFatalFailure()) return;
    peer_->Close();
    ASSERT_TRUE(shell->worker->RequestCharacterList());
    ASSERT_TRUE(Until([&] { return shell->worker->HasError(); }));
    EXPECT_EQ(shell->worker->GetLastError(), "Not connected, please reconnect");
    ASSERT_FALSE(shell->worker->IsConnected());

    shell->selectedServer = 0;
    shell->BuildPage(CUIShell::PageConnecting);
    ASSERT_EQ(shell->currentPage, CUIShell::PageConnecting);
    ASSERT_TRUE(characterServer_->WaitLogins(1));
    ASSERT_TRUE(Until([&] { return shell->worker->IsLoginDone(); }));
    EXPECT_EQ(characterServer_->Logins()[0].user, "pilot");
}

// ---- page 14

TEST_F(Pages, SlotCountFromGameplaySettingFive) {
    struct Case {
        const char* rows;
        std::int32_t slots;
    };
    const Case cases[] = {
        {"5,1,\"CharSlots\",2.7\n", 2}, {"5,1,\"CharSlots\",6\n", 0}, {"", 4},
        {"5,1,\"CharSlots\",4\n", 4},   {"5,1,\"CharSlots\",1\n", 1}, {"5,1,\"CharSlots\",0.5\n", 0},
        {"5,1,\"CharSlots\",-2\n", 0},
    };
    for (const Case& c : cases) {
        WriteTable("GameplaySettings.csv", std::string("EntryId,Enabled,Name,Value\n") + c.rows);
        ReloadDefinitions();
        auto shell = MakeShell();
        SetCharacter(*shell, 0, "Mira");
        shell->slotCount = 0;
        shell->BuildPage(CUIShell::PageCharacters);
        EXPECT_EQ(shell->slotCount, c.slots) << c.rows;
        int thumbnails = 0;
        for (const char* name : {"char0", "char1", "char2", "char3"}) thumbnails += CountNamed(*shell, name);
        EXPECT_EQ(thumbnails, c.slots) << c.rows;
        EXPECT_EQ(shell->focusKey, c.slots > 0 ? "char0" : "back") << c.rows;
        EXPECT_EQ(TextOf(shell->caption), "T689");
    }
}

TEST_F(Pages, CharacterSlotsLayout) {
    auto shell = MakeShell();
    SetCharacter(*shell, 0, "Mira");
    SetCharacter(*shell, 2, "Tor");
    shell->slotCount = 4;
    Save([](PLAYERCONFIG& s) { s.lastCharacter = 0; });
    shell->BuildPage(CUIShell::PageCharacters);
    EXPECT_EQ(DarkBoxTarget(), (Rect{115, 185, 694, 515}));
    EXPECT_TRUE(HasText(*shell, "T690"));
    EXPECT_EQ(shell->focusKey, "char0");
    for (int i = 0; i < 4; ++i) {
        const std::string name = "char" + std::to_string(i);
        auto* thumbnail = Find<CUICharacterThumbnailControl>(*shell, name.c_str());
        ASSERT_NE(thumbnail, nullptr) << name;
        EXPECT_EQ(thumbnail->GetSlot(), i);
        EXPECT_EQ(HitRect(thumbnail), (Rect{125 + 108 * i, 218, 223 + 108 * i, 302})) << name;
        EXPECT_STREQ(thumbnail->GetHint(), shell->slots[std::size_t(i)].name[0] ? "T691" : "T692") << name;
        EXPECT_EQ(thumbnail->HasFocus(), i == 0) << name;
    }
    // The selected slot has its delete button and panel; the others their details buttons.
    auto* del = Find<CUIQuadStateImageControl>(*shell, "delchar0");
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(HitRect(del), (Rect{125, 354, 143, 365}));
    EXPECT_STREQ(del->GetHint(), "T693");
    EXPECT_FALSE(del->CanFocus());
    EXPECT_EQ(del->GetImageFlag(), 0);
    EXPECT_EQ(shell->FindControl("details0"), nullptr);
    for (int i = 1; i < 4; ++i) {
        const std::string name = "details" + std::to_string(i);
        EXPECT_EQ(CountNamed(*shell, name.c_str()), 2) << name;
        EXPECT_EQ(shell->FindControl(("delchar" + std::to_string(i)).c_str()), nullptr);
        const std::int32_t x = 80 + 108 * i, y = 60 + 295 - 14 * i;
        auto* first = Find<CUIQuadStateImageControl>(*shell, name.c_str());
        EXPECT_EQ(HitRect(first), (Rect{x + 63, y, x + 123, y + 12})) << name;
        EXPECT_STREQ(first->GetHint(), "T707");
        EXPECT_FALSE(first->CanFocus());
    }
    EXPECT_STREQ(shell->FindControl("next")->GetHint(), "T708");
    EXPECT_STREQ(shell->FindControl("back")->GetHint(), "T710");
    EXPECT_STREQ(shell->FindControl("exit")->GetHint(), "T711");
    EXPECT_EQ(shell->catalogue->GetOriginX(), 0);

    // An empty slot selected: no delete hint, "next" offers to create.
    Save([](PLAYERCONFIG& s) { s.lastCharacter = 1; });
    shell->BuildPage(CUIShell::PageCharacters);
    EXPECT_EQ(shell->focusKey, "char1");
    EXPECT_STREQ(Find<CUIQuadStateImageControl>(*shell, "delchar1")->GetHint(), "");
    EXPECT_STREQ(shell->FindControl("next")->GetHint(), "T709");
    // A saved slot past the shown ones selects the first.
    Save([](PLAYERCONFIG& s) { s.lastCharacter = 7; });
    shell->slotCount = 2;
    shell->BuildPage(CUIShell::PageCharacters);
    EXPECT_EQ(shell->selectedSlot, 0);
    EXPECT_EQ(shell->FindControl("char2"), nullptr);
}

TEST_F(Pages, DetailsPanelSameForTheSameNameBlankForAnEmptySlot) {
    auto shell = MakeShell();
    SetCharacter(*shell, 0, "Mira", 1, 1);
    SetCharacter(*shell, 1, "");
    SetCharacter(*shell, 2, "Mira", 1, 1);
    SetCharacter(*shell, 3, "Tor", 9, 0);  // a class past the last is taken as the last
    shell->slotCount = 4;
    auto panel = [&](int slot) {
        Save([&](PLAYERCONFIG& s) { s.lastCharacter = slot; });
        shell->BuildPage(CUIShell::PageCharacters);
        EXPECT_EQ(shell->selectedSlot, slot);
        return PanelValues(*shell);
    };
    const auto first = panel(0);
    EXPECT_TRUE(std::regex_match(first[0], std::regex(R"(dep\d{1,2}\.[a-z]\d{1,5})"))) << first[0];
    EXPECT_EQ(first[2], "Testworld");
    EXPECT_EQ(first[3], "");
    EXPECT_EQ(first[4], "T705");
    EXPECT_TRUE(std::regex_match(first[5], std::regex(R"(T60[6-9] T61[01])"))) << first[5];
    EXPECT_EQ(first[6], "T621");
    EXPECT_EQ(first[7], "Scout");
    EXPECT_EQ(panel(2), first);
    EXPECT_EQ(panel(0), first);
    EXPECT_EQ(panel(1), std::vector<std::string>(8, ""));
    const auto tor = panel(3);
    EXPECT_EQ(tor[6], "T623");
    EXPECT_EQ(tor[4], "T706");
    EXPECT_EQ(shell->slots[3].characterClass, 3);
    EXPECT_NE(tor[0] + tor[1], first[0] + first[1]);
}

TEST_F(Pages, QuickEnterWithASavedCharacterLeavesTheSelectionEmpty) {
    auto shell = MakeShell();
    SetCharacter(*shell, 1, "Mira");
    shell->slotCount = 4;
    Save([](PLAYERCONFIG& s) { s.lastCharacter = 1; });
    shell->quickEnter = 1;
    shell->BuildPage(CUIShell::PageCharacters);
    EXPECT_EQ(shell->autoEnter, 1);
    EXPECT_EQ(shell->quickEnter, 1);
    EXPECT_EQ(shell->selectedSlot, 1);
    ASSERT_EQ(shell->controls.size(), 1u);
    EXPECT_EQ(shell->focusKey, "invalid");

    // The saved slot is empty: quick enter ends and the page is built.
    Save([](PLAYERCONFIG& s) { s.lastCharacter = 2; });
    shell->autoEnter = 0;
    shell->BuildPage(CUIShell::PageCharacters);
    EXPECT_EQ(shell->autoEnter, 0);
    EXPECT_EQ(shell->quickEnter, 0);
    EXPECT_NE(shell->FindControl("char2"), nullptr);
}

// ---- pages 20 and 13

TEST_F(Pages, DeleteConfirmationAndDeletingShowTheSlotToDelete) {
    auto shell = MakeShell();
    SetCharacter(*shell, 2, "Tor");
    shell->slotToDelete = 2;
    shell->BuildPage(CUIShell::PageDeleteConfirm);
    EXPECT_EQ(shell->samePage, 0);
    EXPECT_EQ(shell->focusKey, "no");
    EXPECT_EQ(shell->caption, nullptr);
    EXPECT_EQ(DarkBoxTarget(), (Rect{110, 190, 510, 410}));
    EXPECT_EQ(HitRect(shell->FindControl("yes")), (Rect{342, 380, 383, 390}));
    EXPECT_EQ(HitRect(shell->FindControl("no")), (Rect{438, 380, 472, 390}));
    for (const char* text : {"T660", "T661", "T662", "T756", "T757", "T758", "T759", "T760"})
        EXPECT_TRUE(HasText(*shell, text)) << text;
    auto thumbnail = [&] {
        for (auto* t : OfKind<CUICharacterThumbnailControl>(*shell))
            if (t->GetName() && std::strcmp(t->GetName(), "invalid") == 0) return t;
        return static_cast<CUICharacterThumbnailControl*>(nullptr);
    };
    ASSERT_NE(thumbnail(), nullptr);
    EXPECT_EQ(thumbnail()->GetSlot(), 2);
    EXPECT_STREQ(thumbnail()->GetCharacterName(), "Tor");
    EXPECT_EQ(HitRect(thumbnail()), (Rect{125, 218, 223, 302}));

    shell->BuildPage(CUIShell::PageDeleting);
    EXPECT_EQ(shell->samePage, 1);
    EXPECT_EQ(TextOf(shell->caption), "T663");
    EXPECT_EQ(shell->focusKey, "invalid");
    EXPECT_EQ(shell->FindControl("yes"), nullptr);
    for (const char* text : {"T664", "T665", "T666", "T667", "T668"}) EXPECT_TRUE(HasText(*shell, text)) << text;
    ASSERT_NE(thumbnail(), nullptr);
    EXPECT_STREQ(thumbnail()->GetCharacterName(), "Tor");
    shell->BuildPage(CUIShell::PageDeleting);
    EXPECT_EQ(shell->samePage, 1);

    // No slot to delete: an empty thumbnail.
    shell->slotToDelete = -1;
    shell->BuildPage(CUIShell::PageDeleteConfirm);
    ASSERT_NE(thumbnail(), nullptr);
    EXPECT_EQ(thumbnail()->GetCharacterName(), nullptr);
}

TEST_F(Pages, SamePageFlagTellsARebuild) {
    auto shell = MakeShell();
    shell->BuildPage(CUIShell::PageLogin);
    EXPECT_EQ(shell->samePage, 1);
    shell->BuildPage(CUIShell::PageYesNo);
    EXPECT_EQ(shell->samePage, 0);
    shell->BuildPage(CUIShell::PageDeleting);
    EXPECT_EQ(shell->samePage, 1);  // always on the deleting page
}

// ---- the hint box

class HintBox : public ShellPages {
protected:
    // Hint colour (180, 240, 200) over the box's near-black fill, at some coverage: the
    // backdrop's blue and yellow and the grey frame have no green above red.
    static bool IsHintText(const Rgb& p) { return p.g > 80 && p.g - p.r >= 15 && p.b > 50; }
    static bool IsDark(const Rgb& p) { return p.r < 40 && p.g < 40 && p.b < 40; }
    static int TextIn(int x, int y, int width, int height) {
        int count = 0;
        for (const Rgb& p : Pixels(x, y, width, height)) count += IsHintText(p);
        return count;
    }
    // The rows a line of the hint takes: line i from 510 + 21 i, 21 high (size 14).
    static int LineText(int line) { return TextIn(30, 510 + 21 * line, 740, 21); }
    std::unique_ptr<CUIShell> Shown(const std::string& hint, bool fixedBox = true) {
        WriteTexts({}, {{0, "1"}, {1, hint}});
        WriteHintIni(std::string("R=180\nG=240\nB=200\nA=255\nFixedBox=") + (fixedBox ? "1" : "0") + "\n",
                     "SIZE=14\nFILE=.\\Fonts\\hint.ttf\n");
        auto shell = MakeShell();
        Appear(*shell);
        return shell;
    }
    // The columns of the band that hold hint text: the first and the last, or (-1, -1).
    static std::pair<int, int> TextColumns(int y, int height) {
        const auto pixels = Pixels(0, y, 800, height);
        int first = -1, last = -1;
        for (int x = 0; x < 800; ++x)
            for (int row = 0; row < height; ++row)
                if (IsHintText(pixels[std::size_t(row * 800 + x)])) {
                    if (first < 0) first = x;
                    last = x;
                }
        return {first, last};
    }
    // The run of dark pixels through (x, y) along the row: its first and last column.
    static std::pair<int, int> DarkRun(int x, int y) {
        const auto row = Pixels(0, y, 800, 1);
        int first = x, last = x;
        while (first > 0 && IsDark(row[std::size_t(first - 1)])) --first;
        while (last < 799 && IsDark(row[std::size_t(last + 1)])) ++last;
        return {first, last};
    }
};

TEST_F(HintBox, FixedBoxOverTheBottomOfTheScreen) {
    auto shell = Shown("Hint one");
    EXPECT_EQ(shell->hintIndex, 1);
    // Box (30, 500) to (770, 574): 740 wide, 64 + 10 high.
    EXPECT_TRUE(IsDark(Pixel(35, 505))) << Pixel(35, 505);
    EXPECT_TRUE(IsDark(Pixel(765, 570))) << Pixel(765, 570);
    EXPECT_FALSE(IsDark(Pixel(25, 520))) << Pixel(25, 520);
    EXPECT_FALSE(IsDark(Pixel(775, 520))) << Pixel(775, 520);
    EXPECT_FALSE(IsDark(Pixel(100, 577))) << Pixel(100, 577);
    // Its frame runs a pixel above the box.
    const Rgb frame = Pixel(400, 499);
    EXPECT_TRUE(frame.r > 90 && frame.r < 140 && std::abs(frame.r - frame.g) < 20) << frame;
    EXPECT_GT(LineText(0), 20);
    EXPECT_EQ(LineText(1), 0);
    // Centred on the area's middle.
    const auto [first, last] = TextColumns(510, 21);
    EXPECT_GT(last - first, 30);
    EXPECT_NEAR((first + last) / 2, 400, 3);
}

TEST_F(HintBox, FittedBoxHugsTheText) {
    auto shell = Shown("Hint one", false);
    const auto [first, last] = TextColumns(510, 21);
    ASSERT_GT(last - first, 30);
    // The words and 10 pixels on either side (the frame takes the outermost column).
    const auto [left, right] = DarkRun(400, 545);
    EXPECT_NEAR(left, first - 9, 3);
    EXPECT_NEAR(right, last + 9, 3);
    EXPECT_NEAR((left + right) / 2, 400, 2);
    // One line: 21 + 30 high from 500, the frame's last row at 548.
    EXPECT_TRUE(IsDark(Pixel(400, 546))) << Pixel(400, 546);
    EXPECT_FALSE(IsDark(Pixel(400, 553))) << Pixel(400, 553);
    EXPECT_FALSE(IsDark(Pixel(150, 520))) << Pixel(150, 520);
}

TEST_F(HintBox, LongHintsWrapAtSpacesAndStopAtTheBottom) {
    std::string words;
    for (int i = 0; i < 60; ++i) words += (i ? " " : "") + std::string("word") + std::to_string(i);
    auto shell = Shown(words, false);
    // Lines at 510, 531 and 552; one at 573 would start below 564 - 10.
    for (int line = 0; line < 3; ++line) EXPECT_GT(LineText(line), 50) << line;
    EXPECT_EQ(TextIn(30, 573, 740, 13), 0);
    // The fitted box is three lines high (to 593) and nearly the area's width.
    EXPECT_TRUE(IsDark(Pixel(400, 586))) << Pixel(400, 586);
    EXPECT_FALSE(IsDark(Pixel(400, 596))) << Pixel(400, 596);
    EXPECT_TRUE(IsDark(Pixel(60, 505))) << Pixel(60, 505);
}

TEST_F(HintBox, AWordWiderThanTheAreaStaysWhole) {
    std::string hint(90, 'W');
    hint.append(" end");
    auto shell = Shown(hint, false);
    // The word alone on the first line, wider than the area: so is the fitted box.
    EXPECT_TRUE(IsDark(Pixel(12, 505))) << Pixel(12, 505);
    EXPECT_TRUE(IsDark(Pixel(788, 505))) << Pixel(788, 505);
    EXPECT_GT(LineText(1), 0);  // "end"
}

TEST_F(HintBox, NothingWithoutAUsableCount) {
    for (const char* count : {"0", "abc", "-4", ""}) {
        WriteTexts({}, {{0, count}, {1, "Hint one"}});
        auto shell = MakeShell();
        Appear(*shell);
        EXPECT_EQ(shell->hintIndex, 0) << count;
        EXPECT_FALSE(IsDark(Pixel(35, 505))) << count;
        EXPECT_EQ(LineText(0), 0) << count;
    }
}

TEST_F(HintBox, NotOnTheCreditsPageNorWhenClear) {
    auto shell = Shown("Hint one");
    shell->BuildPage(CUIShell::PageCredits);
    Appear(*shell);
    EXPECT_EQ(LineText(0), 0);
    EXPECT_FALSE(IsDark(Pixel(35, 505)));
    shell->BuildPage(CUIShell::PageLogin);
    Settle(*shell);
    EXPECT_GT(LineText(0), 20);
    shell->hintColour[3] = 0.0f;
    Frame(*shell);
    EXPECT_EQ(LineText(0), 0);
    EXPECT_FALSE(IsDark(Pixel(35, 505)));
}

TEST_F(HintBox, OneHintPerShellAndTheFontOutlivesIt) {
    WriteTexts({}, {{0, "3"}, {1, "Hint one"}, {2, "Hint two"}, {3, "Hint three"}});
    for (int round = 0; round < 3; ++round) {
        auto shell = MakeShell();
        Appear(*shell);
        const std::uint16_t picked = shell->hintIndex;
        EXPECT_GE(picked, 1);
        EXPECT_LE(picked, 3);
        Frames(*shell, 5);
        EXPECT_EQ(shell->hintIndex, picked);
        EXPECT_GT(LineText(0), 20) << round;
    }
}

}  // namespace uishellpagestest
