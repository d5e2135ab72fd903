/*
 * Exercises the console from both sides: text printed or typed into an IFACECONSOLE, and console
 * variables carried out by ApplyIFACEConsoleVariable. ConsoleTest joins a console to a colour set,
 * a command parser and a recording HUD link, then reads results back from the text buffer, the
 * input lines and console.log. ConsoleVariablesTest adds a sound system on a dummy output and a
 * recording host that uses the same parser, so a stored value can be followed to the HUD, the
 * volumes, the resource managers, or through the host as a command line. Storing a variable and
 * applying it are separate steps, in that order. The host outlives each fixture, so its records
 * are reset before use.
 */
#include "iface/ifaceconsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Engine/sound.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextline.h"
#include "platform/testing_sound.h"
#include "platform/win32/window.h"
#include "tests/definitions/rscmgrfixture.h"
#include "tests/support/vfiles.h"

namespace {

namespace pt = platform::testing;

// What the HUD root would answer and be told, kept for the checks.
class RecordingHudLink : public IFACECONSOLEHUD {
public:
    // One message as the terminal received it. The key is copied out during the call, so the
    // record does not depend on the sender's buffer staying alive.
    struct TerminalMessage {
        std::uint32_t id;
        std::uint32_t size;
        char key;
    };

    bool IsTerminalOnTop() override { return terminalOnTop; }
    bool SendToTerminal(std::uint32_t id, std::uint32_t size, void* data) override {
        // The byte is read only when there is data of at least one byte; otherwise '\0' is
        // recorded, so a malformed message shows up in the checks instead of crashing the test.
        terminal.push_back({id, size, data && size >= 1 ? *static_cast<char*>(data) : '\0'});
        return true;
    }
    bool IsTalkActive() override { return talkActive; }
    void SetHudTheme(std::int32_t theme) override { themes.push_back(theme); }
    void SetChatBubbles(bool on) override { bubbles.push_back(on); }
    void SetHudMoveAllowed(bool allowed) override { moveAllowed.push_back(allowed); }
    // A null name is stored as "(null)" because building a std::string from a null pointer is
    // undefined behaviour.
    void TellControllerVariableChanged(const char* name) override { told.emplace_back(name ? name : "(null)"); }

    std::string TerminalKeys() const {
        std::string keys;
        for (const TerminalMessage& m : terminal) keys += m.key;
        return keys;
    }

    bool terminalOnTop = false;
    bool talkActive = false;
    std::vector<TerminalMessage> terminal;
    std::vector<std::int32_t> themes;
    std::vector<bool> bubbles;
    std::vector<bool> moveAllowed;
    std::vector<std::string> told;
};

// A host without start-up whose screens answer 1019 with the stored control options and
// whose own message step runs the rest (10003 goes to its command parser). Never deleted:
// a host's destructor ends the process.
class OptionsHost : public BASEHOST {
public:
    OptionsHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    // Records first, then passes the message on, so a command line is both noted and really run by
    // the host's parser. Only an answered 1019 request ends here: it needs answer1019, a buffer
    // and room for 28 bytes.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        ids.push_back(id);
        if (id == HostMessage::ExecuteCommand && data) commands.emplace_back(static_cast<const char*>(data));
        if (id == HostMessage::Screen1019) {
            sizes1019.push_back(size);
            // Unanswered, the host's own step offers it to its (empty) screen stack.
            if (!answer1019 || !data || size < 28) return BASEHOST::Receive(id, size, data);
            std::memcpy(data, options, sizeof options);
            return true;
        }
        return BASEHOST::Receive(id, size, data);
    }
    // Fills the 28-byte block that Receive copies out: flags at bytes 20 and 21, the float at
    // bytes 24 to 27, zero elsewhere. The flags are stored raw, so a test can pass 7 or 255 and
    // see how the reader normalises them.
    void SetOptions(float speed, std::uint8_t invert, std::uint8_t move) {
        std::memset(options, 0, sizeof options);
        options[20] = invert;
        options[21] = move;
        std::memcpy(options + 24, &speed, sizeof speed);
    }
    // Clears the records and makes 1019 answered again, but leaves the option bytes of the last
    // SetOptions in place. A test that depends on the options has to set them itself.
    void Reset() {
        ids.clear();
        commands.clear();
        sizes1019.clear();
        answer1019 = true;
    }

    std::uint8_t options[28] = {};
    bool answer1019 = true;
    std::vector<std::uint32_t> ids;
    std::vector<std::string> commands;
    std::vector<std::uint32_t> sizes1019;
};

OptionsHost& TheOptionsHost() {
    // Built on the first call and kept through a plain pointer, so no destructor runs at exit.
    // Every later call returns the same host with whatever records and context pointers the last
    // user left.
    static OptionsHost* host = [] {
        auto* made = new OptionsHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// An engine manager with a sound system on the dummy output, so the volumes reach the
// system as they would the device.
class SoundGenMgr : public testsupport::TestGenMgr {
public:
    SoundGenMgr(DRV_Driver* driver, HWND window) : TestGenMgr(driver) { SoundSystem = kvSound_CreateSystem(window); }
    // Runs before the base destructor, so the base part finds a null SoundSystem and not a pointer
    // to a destroyed one.
    ~SoundGenMgr() override {
        kvSound_DestroySystem(SoundSystem);
        SoundSystem = nullptr;
    }
    kvSoundSystem* System() const { return SoundSystem; }
};

// Collects the buffer's texts from oldest to newest. Empty lines are skipped, so a check compares
// printed texts without counting blanks.
std::vector<std::string> ifaceconsole_test_Texts(const IFACETEXTBUFFER& buffer) {
    std::vector<std::string> texts;
    for (const IFACETEXTLINEREC* line = buffer.GetFirstLine(); line; line = line->GetNext())
        if (line->GetText()[0]) texts.emplace_back(line->GetText());
    return texts;
}

// Walks back from the end past blank lines to the last one with text; null when nothing has been
// printed. Callers assert on that before reading the colour.
const IFACETEXTLINEREC* ifaceconsole_test_Newest(const IFACETEXTBUFFER& buffer) {
    for (const IFACETEXTLINEREC* line = buffer.GetLastLine(); line; line = line->GetPrevious())
        if (line->GetText()[0]) return line;
    return nullptr;
}

// The texts of the console log's lines, without their date stamps and the empty
// separator line a new console writes.
std::vector<std::string> ifaceconsole_test_LogLines(const std::string& log) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        // The first " > " ends the stamp, so a later " > " within the text stays part of it. For
        // "stamp > Ann joined 3" the text starts at mark + 3; a line with nothing after the mark
        // is dropped.
        const std::size_t mark = line.find(" > ");
        if (mark != std::string::npos && mark + 3 < line.size()) lines.push_back(line.substr(mark + 3));
        // Steps past the newline. After a last line without one, end is log.size(), so at becomes
        // size + 1 and the loop ends.
        at = end + 1;
    }
    return lines;
}

// Members are built in declaration order and before the constructor body, so the console is
// created while the colour set and the context's parser are not yet installed. Being declared
// last, the console is also destroyed first, while the parser and link it was given still exist.
class ConsoleTest : public rscmgrtest::Fixture {
protected:
    ConsoleTest() {
        colours.SysMessages = IFACECOLOR{{10.0f, 20.0f, 30.0f, 200.0f}};
        SetIFACEColorSet(&colours);
        context.commandParser = &parser;
    }
    // The colour set is registered by address, so it is withdrawn here, before the colours member
    // is destroyed.
    ~ConsoleTest() override { SetIFACEColorSet(nullptr); }

    // A log that was never created reads as empty, which lets a test check that nothing was logged
    // without requiring the file to exist.
    std::string ConsoleLog() const {
        const auto path = logs / "logs" / "console.log";
        return std::filesystem::exists(path) ? testfiles::ReadFile(path) : std::string();
    }
    std::vector<std::string> Texts() const { return ifaceconsole_test_Texts(*console.GetTextBuffer()); }

    IFACECOLORSET colours;
    COMMANDPARSER parser{nullptr};
    RecordingHudLink link;
    IFACECONSOLE console{&context, nullptr, &link};
};

// --- printing

TEST_F(ConsoleTest, WithEchoOffPlainPrintsLeaveNoTraceAndColouredOnesReachBufferAndLog) {
    // The rest of the test depends on echo being off in a new console, hence the assert.
    ASSERT_EQ(console.GetEcho(), 0);
    EXPECT_EQ(console.Printf("engine says %d", 7), 0);
    EXPECT_EQ(console.Print("plain line"), 0);
    EXPECT_TRUE(Texts().empty());
    EXPECT_TRUE(ifaceconsole_test_LogLines(ConsoleLog()).empty()) << ConsoleLog();

    const IFACECOLOR orange{{255.0f, 128.0f, 0.0f, 255.0f}};
    EXPECT_EQ(console.PrintfColor(orange, "%s joined %d", "Ann", 3), 0);
    EXPECT_EQ(Texts(), std::vector<std::string>{"Ann joined 3"});
    const IFACETEXTLINEREC* line = ifaceconsole_test_Newest(*console.GetTextBuffer());
    ASSERT_NE(line, nullptr);
    // Packed as alpha, red, green, blue: 255, 255, 128, 0 gives FF FF 80 00, although IFACECOLOR
    // lists alpha last.
    EXPECT_EQ(line->colour, 0xFFFF8000u);
    EXPECT_EQ(line->own, 0);
    EXPECT_EQ(ifaceconsole_test_LogLines(ConsoleLog()), std::vector<std::string>{"Ann joined 3"});
}

TEST_F(ConsoleTest, WithEchoOnPlainPrintsGoInTheSystemColourAndToTheLog) {
    console.SetEcho(1);
    console.Printf("fps %d", 60);
    console.Print("second");
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"fps 60", "second"}));
    const IFACETEXTLINEREC* line = ifaceconsole_test_Newest(*console.GetTextBuffer());
    ASSERT_NE(line, nullptr);
    // The fixture's 10, 20, 30 with alpha 200 become 0A, 14, 1E and C8, with alpha moved to the
    // front.
    EXPECT_EQ(line->colour, 0xC80A141Eu) << "SysMessages packed 0xAARRGGBB";
    EXPECT_EQ(ifaceconsole_test_LogLines(ConsoleLog()), (std::vector<std::string>{"fps 60", "second"}));

    console.SetEcho(0);
    console.Print("gone");
    // Turning echo off stops new plain lines but keeps the two already in the buffer.
    EXPECT_EQ(Texts().size(), 2u);
}

// The limit applies to the finished line, not to the argument: "<" takes one of the 255 places,
// leaving 254 for the x's, and the closing ">" is cut off.
TEST_F(ConsoleTest, FormattedLinesStopAt255Characters) {
    console.SetEcho(1);
    const std::string longText(400, 'x');
    console.Printf("%s", longText.c_str());
    console.PrintfColor(colours.SysMessages, "<%s>", longText.c_str());
    const std::vector<std::string> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], std::string(255, 'x'));
    EXPECT_EQ(texts[1], "<" + std::string(254, 'x'));
}

// Chat and system texts come from the server and the data: they are shown as written.
TEST_F(ConsoleTest, TextsArePrintedAsTheyAreNeverAsFormats) {
    const char* texts[] = {"100% %s %n %d", "%%", "50%"};
    for (const char* text : texts) console.PrintColor(colours.SysMessages, text);
    console.SetEcho(1);
    // Print needs echo for its text to appear, unlike PrintColor above, so echo is switched on
    // only for this last text.
    console.Print("%x%x%x%s");
    EXPECT_EQ(Texts(), (std::vector<std::string>{"100% %s %n %d", "%%", "50%", "%x%x%x%s"}));
    EXPECT_EQ(ifaceconsole_test_LogLines(ConsoleLog()), Texts());
}

TEST_F(ConsoleTest, NullTextsPrintNothing) {
    // Echo is on so that the empty buffer is due to the null text and not to suppressed printing.
    console.SetEcho(1);
    EXPECT_EQ(console.Print(nullptr), 0);
    EXPECT_EQ(console.PrintColor(colours.SysMessages, nullptr), 0);
    EXPECT_TRUE(Texts().empty());
}

// --- the input line

TEST_F(ConsoleTest, SetInputLineTwiceAndWithNoneReturnsToTheChatLine) {
    IFACETEXTLINE* chat = console.GetChatLine();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(console.GetInputLine(), chat);

    IFACETEXTLINE field(nullptr, 0);
    IFACETEXTLINE other(nullptr, 0);
    console.SetInputLine(&field);
    EXPECT_EQ(console.GetInputLine(), &field);
    console.InputText("abc");
    EXPECT_STREQ(field.GetText(), "abc");
    EXPECT_STREQ(chat->GetText(), "");

    console.SetInputLine(&field);  // the field loses the focus
    EXPECT_EQ(console.GetInputLine(), chat);
    console.InputText("hi");
    EXPECT_STREQ(chat->GetText(), "hi");
    EXPECT_STREQ(field.GetText(), "abc");

    console.SetInputLine(&field);
    console.SetInputLine(&other);  // focus moves straight to another field
    EXPECT_EQ(console.GetInputLine(), &other);
    console.SetInputLine(nullptr);
    EXPECT_EQ(console.GetInputLine(), chat);
    console.SetInputLine(chat);  // the chat line twice stays the chat line
    EXPECT_EQ(console.GetInputLine(), chat);
}

// InputKey is gated by AcceptsInput, which is true while the HUD reports talking or the display
// mode is 1. InputText is not gated, which is why 'd' is dropped at the end while "e" still
// arrives.
TEST_F(ConsoleTest, KeysReachTheLineOnlyInCursorModeOrWhileTalking) {
    IFACETEXTLINE* chat = console.GetChatLine();
    EXPECT_FALSE(console.AcceptsInput());
    console.InputKey('a');
    EXPECT_STREQ(chat->GetText(), "");

    link.talkActive = true;
    EXPECT_TRUE(console.AcceptsInput());
    console.InputKey('a');
    console.InputKey('b');
    console.InputKey(static_cast<char>(IFACETEXTLINE::KeyBackspace));
    // 'a', 'b' and a backspace leave "a": the control key edits the line and is not stored as a
    // character.
    EXPECT_STREQ(chat->GetText(), "a");

    link.talkActive = false;
    EXPECT_TRUE(console.SetDisplayMode(1));
    EXPECT_EQ(console.GetTextBuffer()->GetDisplayMode(), 1);
    EXPECT_TRUE(console.AcceptsInput());
    console.InputKey('c');
    EXPECT_STREQ(chat->GetText(), "ac");
    console.SetDisplayMode(0);
    EXPECT_EQ(console.GetTextBuffer()->GetDisplayMode(), 0);
    EXPECT_FALSE(console.AcceptsInput());

    // Without a HUD link nothing talks and no terminal is on top.
    console.SetHudLink(nullptr);
    console.InputKey('d');
    console.InputText("e");
    EXPECT_STREQ(chat->GetText(), "ace");
}

TEST_F(ConsoleTest, TypedTextGoesToTheTerminalOnTopOneCharacterAtATime) {
    link.terminalOnTop = true;
    // The console is neither in cursor mode nor talking here, so this also shows that InputText
    // reaches the terminal without AcceptsInput being true.
    console.InputText("ls\r");
    ASSERT_EQ(link.terminal.size(), 3u);
    for (const RecordingHudLink::TerminalMessage& m : link.terminal) {
        EXPECT_EQ(m.id, 10209u);
        EXPECT_EQ(m.size, 1u);
    }
    EXPECT_EQ(link.TerminalKeys(), "ls\r");
    EXPECT_STREQ(console.GetChatLine()->GetText(), "") << "nothing went into the chat line";

    // Keys too, but only while the console takes input.
    console.InputKey(static_cast<char>(IFACETEXTLINE::KeyLeft));
    EXPECT_EQ(link.terminal.size(), 3u);
    console.SetDisplayMode(1);
    console.InputKey(static_cast<char>(IFACETEXTLINE::KeyLeft));
    console.InputKey(static_cast<char>(IFACETEXTLINE::KeyBackspace));
    // The key codes are passed through unchanged, 14 for left and 8 for backspace, so editing is
    // left to the terminal and the chat line stays untouched.
    EXPECT_EQ(link.TerminalKeys(), std::string("ls\r") + char(14) + char(8));

    // Closed or covered: back to the chat line.
    link.terminalOnTop = false;
    console.InputText("x");
    console.InputKey('y');
    EXPECT_STREQ(console.GetChatLine()->GetText(), "xy");
    // Three characters from InputText and two accepted keys make five; "x" and "y" went to the
    // chat line and added none.
    EXPECT_EQ(link.terminal.size(), 5u);
}

TEST_F(ConsoleTest, FlagAndPlainOperationsAnswerAsTheHostExpects) {
    EXPECT_EQ(console.GetInputFlag(), 1);
    EXPECT_TRUE(console.SetInputFlag(0));
    EXPECT_EQ(console.GetInputFlag(), 0);
    EXPECT_EQ(console.Control(9), 1);
    EXPECT_EQ(console.Draw(), 0);
    EXPECT_EQ(console.GetState(), 0) << "0 lets the host open its console";
    EXPECT_EQ(console.GetSubState(), 0);
    EXPECT_EQ(console.GetDisplayMode(), 0);
}

// --- console variables

class ConsoleVariablesTest : public ConsoleTest {
protected:
    ConsoleVariablesTest() {
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, 22050);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, kWindowClass, "Kelvara", WS_POPUP, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                 nullptr);
        sound = std::make_unique<SoundGenMgr>(&driver, window);
        context.engineManager = sound.get();
        host.Reset();
        host.context.commandParser = &parser;
        context.host = &host;
    }
    ~ConsoleVariablesTest() override {
        // The host outlives this fixture while the parser is a member of it, so the pointer must
        // not stay behind in the host's context.
        host.context.commandParser = nullptr;
        // The sound system was created on the window, so it is destroyed before the window is.
        sound.reset();
        if (window && IsWindow(window)) DestroyWindow(window);
        UnregisterClassA(kWindowClass, nullptr);
        pt::UseDummySoundOutput(false);
        pt::ResetSoundTesting();
    }

    // Stores the value in the parser and does nothing else; the effect comes with a later
    // ApplyIFACEConsoleVariable call.
    void Set(const char* name, double value) { parser.SetVariable(name, value); }

    static constexpr const char* kWindowClass = "ifaceconsole_test";

    OptionsHost& host = TheOptionsHost();
    HWND window = nullptr;
    std::unique_ptr<SoundGenMgr> sound;
};

TEST_F(ConsoleVariablesTest, VolumesAreClampedAndSwitchOffBelowOneHundredth) {
    ASSERT_NE(sound->System(), nullptr);
    struct Case {
        const char* name;
        double value;
        bool on;
        float volume;
    };
    // The bounds are 0 and 1, and 0.01 itself still counts as on: 1.5 becomes 1.0, 0.01 stays,
    // 0.005 and -3.0 become off with volume 0.
    const Case cases[] = {
        {"ctrl_sfxvolume", 1.5, true, 1.0f},    {"ctrl_sfxvolume", 0.005, false, 0.0f},
        {"ctrl_sfxvolume", 0.5, true, 0.5f},    {"ctrl_sfxvolume", 0.01, true, 0.01f},
        {"ctrl_sfxvolume", -3.0, false, 0.0f},  {"ctrl_musicvolume", 1.5, true, 1.0f},
        {"ctrl_musicvolume", 0.005, false, 0.0f}, {"ctrl_musicvolume", 0.25, true, 0.25f},
    };
    // The cases share one sound system and run in order, so 0.5 after 0.005 also shows that
    // effects are switched on again after having been off.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        Set(c.name, c.value);
        ApplyIFACEConsoleVariable(&context, &link, c.name);
        const bool music = std::strcmp(c.name, "ctrl_musicvolume") == 0;
        EXPECT_FLOAT_EQ(music ? sound->GetMusicVolume() : sound->GetSoundVolume(), c.volume);
        EXPECT_EQ((music ? sound->System()->MusicEnabled : sound->System()->EffectsEnabled) != 0, c.on);
    }
    // NaN fails every ordered comparison, so plain clamping could let it through; it has to come
    // out as off with volume 0.
    const IFACEVOLUME nan = IFACEVolumeFor(std::nan(""));
    EXPECT_FALSE(nan.on);
    EXPECT_EQ(nan.volume, 0.0f);
}

TEST_F(ConsoleVariablesTest, HudVariablesReachTheHudRoot) {
    struct Case {
        const char* name;
        double value;
    };
    for (const Case& c : {Case{"gfx_hudcolor", 2.9}, Case{"gfx_hudcolor", 0.0}, Case{"gfx_chatmessages", 0.02},
                          Case{"gfx_chatmessages", 0.01}, Case{"ctrl_hudallowmove", 1.0},
                          Case{"ctrl_hudallowmove", 0.0}}) {
        Set(c.name, c.value);
        ApplyIFACEConsoleVariable(&context, &link, c.name);
    }
    // The theme is the integer part of the variable, so 2.9 selects theme 2 and not 3.
    EXPECT_EQ(link.themes, (std::vector<std::int32_t>{2, 0}));
    EXPECT_EQ(link.bubbles, (std::vector<bool>{true, false})) << "above 0.01 only";
    EXPECT_EQ(link.moveAllowed, (std::vector<bool>{true, false}));

    // Others are not the HUD's business; an unknown variable reads 0 and changes nothing.
    ApplyIFACEConsoleVariable(&context, &link, "ctrl_maxfps");
    ApplyIFACEConsoleVariable(&context, &link, "gfx_hudcolorx");
    EXPECT_EQ(link.themes.size(), 2u);
    // Applying a single HUD variable goes straight to the link and sends the host no message.
    EXPECT_TRUE(host.ids.empty());
}

TEST_F(ConsoleVariablesTest, ApplyingAllRunsTheStoredOptionsThroughTheHostsParser) {
    // The speed is mapped linearly from 0..1 to 0.30..2.00, so 0.5 gives 0.3 + 0.5 * 1.7 = 1.15.
    // The invert byte 7 becomes 1.
    host.SetOptions(0.5f, 7, 1);
    Set("gfx_hudcolor", 3);
    Set("ctrl_sfxvolume", 0.2);
    Set("gfx_chatmessages", 1);
    // These levels differ from the stored ctrl_sfxvolume of 0.2, so a volume wrongly applied along
    // with the rest would show in the checks below.
    sound->SetSoundVolume(true, 0.75f);
    sound->SetMusicVolume(true, 0.6f);
    SOUNDRSCMGR sounds(&context);
    sounds.AddFile("a.wav", 1, 1);
    // Taking and releasing a reference leaves the entry loaded but idle, which is what an eviction
    // would unload. It must still be idle after the call.
    sounds.GetRef(1, 1);
    sounds.ReleaseRef(1, 1);
    ASSERT_EQ(sounds.IdleCount(), 1u);
    context.soundManager = &sounds;

    ApplyIFACEConsoleVariable(&context, &link, nullptr);

    EXPECT_EQ(host.sizes1019, std::vector<std::uint32_t>{28u});
    EXPECT_EQ(host.commands, (std::vector<std::string>{"set ctrl_mousefac 1.15", "set ctrl_mouseinvert 1",
                                                       "set ctrl_hudallowmove 1"}));
    EXPECT_NEAR(parser.GetVariable("ctrl_mousefac"), 1.15, 1e-6);
    EXPECT_EQ(parser.GetVariable("ctrl_mouseinvert"), 1.0);
    EXPECT_EQ(parser.GetVariable("ctrl_hudallowmove"), 1.0);
    // After each line the controller hears of all three.
    const std::vector<std::string> three{"ctrl_mousefac", "ctrl_mouseinvert", "ctrl_hudallowmove"};
    std::vector<std::string> told;
    // Three lines with three names each make nine notices, in the same order every time.
    for (int i = 0; i < 3; ++i) told.insert(told.end(), three.begin(), three.end());
    EXPECT_EQ(link.told, told);
    // Then the two HUD flags, the window moving as the parser now holds it.
    EXPECT_EQ(link.bubbles, std::vector<bool>{true});
    EXPECT_EQ(link.moveAllowed, std::vector<bool>{true});
    // Theme, volumes and resources stay.
    EXPECT_TRUE(link.themes.empty());
    EXPECT_FLOAT_EQ(sound->GetSoundVolume(), 0.75f);
    EXPECT_FLOAT_EQ(sound->GetMusicVolume(), 0.6f);
    EXPECT_EQ(sounds.IdleCount(), 1u);
    // The sound manager is a local of this test, so the context must not keep its address.
    context.soundManager = nullptr;
}

TEST_F(ConsoleVariablesTest, StoredOptionsAreBoundedAndUnansweredOnesSetNothing) {
    struct Case {
        float speed;
        std::uint8_t invert, move;
        const char* mousefac;
        const char* invertLine;
        const char* moveLine;
    };
    // The speed is held within 0..1 before it is mapped: 1e30 gives 2.00 like 1.0, and NaN falls
    // to the low end, 0.30. Any nonzero flag byte is written as 1, as 255 shows.
    const Case cases[] = {
        {0.0f, 0, 0, "set ctrl_mousefac 0.30", "set ctrl_mouseinvert 0", "set ctrl_hudallowmove 0"},
        {1.0f, 1, 255, "set ctrl_mousefac 2.00", "set ctrl_mouseinvert 1", "set ctrl_hudallowmove 1"},
        {1e30f, 0, 1, "set ctrl_mousefac 2.00", "set ctrl_mouseinvert 0", "set ctrl_hudallowmove 1"},
        {std::nanf(""), 0, 0, "set ctrl_mousefac 0.30", "set ctrl_mouseinvert 0", "set ctrl_hudallowmove 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mousefac);
        host.Reset();
        link.moveAllowed.clear();
        host.SetOptions(c.speed, c.invert, c.move);
        // An empty name means all variables, just as null does in the test above.
        ApplyIFACEConsoleVariable(&context, &link, "");
        EXPECT_EQ(host.commands, (std::vector<std::string>{c.mousefac, c.invertLine, c.moveLine}));
        EXPECT_EQ(link.moveAllowed, std::vector<bool>{c.move != 0});
    }

    // No screen answers (no menu component): the host still says true, yet no line runs
    // and the stored options stay as they were; the HUD flags still follow the parser.
    host.Reset();
    host.answer1019 = false;
    link.told.clear();
    Set("ctrl_hudallowmove", 0);
    link.moveAllowed.clear();
    ApplyIFACEConsoleVariable(&context, &link, nullptr);
    // Changed between the two calls so the second would overwrite it if stored options were
    // applied anyway; it must still read 1.5 afterwards.
    Set("ctrl_mousefac", 1.5);
    ApplyIFACEConsoleVariable(&context, &link, nullptr);
    EXPECT_EQ(host.sizes1019.size(), 2u);
    EXPECT_TRUE(host.commands.empty());
    EXPECT_TRUE(link.told.empty());
    EXPECT_NEAR(parser.GetVariable("ctrl_mousefac"), 1.5, 1e-6);
    // One entry for each of the two calls, since the flag is sent whether or not the options were
    // answered.
    EXPECT_EQ(link.moveAllowed, (std::vector<bool>{false, false}));
}

TEST_F(ConsoleVariablesTest, EvictingResourcesUnloadsTheIdleEntriesOfEachManager) {
    SOUNDRSCMGR sounds(&context);
    sounds.AddFile("a.wav", 1, 1);
    sounds.AddFile("b.wav", 2, 1);
    sounds.GetRef(1, 1);
    sounds.ReleaseRef(1, 1);
    // With no matching release this entry is in use, so eviction must pass over it while unloading
    // entry 1.
    sounds.GetRef(2, 1);  // still held
    TEXTURERSCMGR textures(&context);
    ACTORRSCMGR actors(&context);
    context.soundManager = &sounds;
    context.textureManager = &textures;
    context.actorManager = &actors;
    ASSERT_EQ(sounds.IdleCount(), 1u);

    ApplyIFACEConsoleVariable(&context, &link, "sys_evictresources");
    EXPECT_EQ(sounds.IdleCount(), 0u);
    EXPECT_FALSE(sounds.FindEntry(1, 1)->loaded);
    EXPECT_TRUE(sounds.FindEntry(2, 1)->loaded) << "a held entry stays";

    // A context without managers or engine is left alone.
    context.soundManager = nullptr;
    context.textureManager = nullptr;
    context.actorManager = nullptr;
    context.engineManager = nullptr;
    ApplyIFACEConsoleVariable(&context, &link, "sys_evictresources");
    ApplyIFACEConsoleVariable(&context, &link, "ctrl_sfxvolume");
    // With neither context nor link the call has to return without touching either, for one
    // variable as well as for all.
    ApplyIFACEConsoleVariable(nullptr, nullptr, "gfx_hudcolor");
    ApplyIFACEConsoleVariable(nullptr, nullptr, nullptr);
}

}  // namespace
