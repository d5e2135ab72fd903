/*
 * Drives a bare host through its entrances and checks what comes out: local messages go in by
 * Receive, window messages and copy-data requests by WindowProc, typed hot-keys by HandleHotkeys
 * and OnInput. Results are read from the host's own fields, from a console that records its input,
 * from screens that log what they are offered, and from companion windows that keep the data sent
 * to them. The fixture lends these to a fresh host and takes them back afterwards, because the
 * host itself is left undeleted. Input state, keyboard and settings outlive a single test, so they
 * are put back as well. The last tests end the process and therefore run as death tests.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/cameraset.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/configmanager.h"
#include "host/controller.h"
#include "host/hostmessages_local.h"
#include "platform/d3d9/d3d9_imgui.h"
#include "platform/testing.h"
#include "platform/testing_keyboard.h"
#include "platform/testing_mouse.h"
#include "platform/testing_window.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/user.h"
#include "platform/win32/window.h"
#include "tests/support/memoryfile.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/scoped_env.h"
#include "tests/support/vfiles.h"

namespace {

using testfiles::ReadFile;
using testfiles::WriteFile;

// A host without start-up. Its destructor would end the process, so tests never
// delete one: the fixture takes back what it lent and leaves the empty shell.
class TestHost : public BASEHOST {
public:
    TestHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

// A screen that logs the messages offered to it and answers as told.
class Screen : public GAMECLASS {
public:
    // The log is held by reference and shared by the screens of one test, so the order of names in
    // it is the order in which the host asked them. It has to outlive the screens.
    Screen(std::vector<std::string>& log, std::string name, bool answer)
        : log(log), name(std::move(name)), answer(answer) {}
    bool Update(void*) override { return true; }
    // The name is logged before the answer is chosen, so a screen that declines still shows up as
    // asked. A handler, when set, decides instead of the fixed answer.
    bool OnMessage(std::uint32_t id, std::uint32_t size, void* data) override {
        log.push_back(name);
        lastId = id;
        if (handler) return handler(id, size, data);
        return answer;
    }

    std::vector<std::string>& log;
    std::string name;
    bool answer;
    std::uint32_t lastId = 0;
    std::function<bool(std::uint32_t, std::uint32_t, void*)> handler;
};

// Logs its name and returns 0, which lets the dispatch go on to the next receiver; that is how one
// Dispatch can produce the full chain in the log.
class Receiver : public INPUTOBJECT {
public:
    Receiver(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    BYTE OnInput() override {
        log.push_back(name);
        return 0;
    }
    std::vector<std::string>& log;
    std::string name;
};

// A console that also keeps what is typed into its input line.
class TypingConsole : public testfiles::RecordingConsole {
public:
    // Kept apart from the single keys, so a test can tell text handed over in one piece by a
    // copy-data request from characters that came one by one through WM_CHAR.
    void InputText(const char* text) override { typedTexts.emplace_back(text); }
    void InputKey(char key) override { typed.push_back(key); }
    std::string typed;
    std::vector<std::string> typedTexts;
};

// One received WM_COPYDATA. The bytes are copied out, because the sender's block is valid just
// while the message is being handled.
struct Copy {
    HWND window;
    WPARAM wParam;
    ULONG_PTR request;
    std::string bytes;
};
// A window procedure is a plain function and cannot see the fixture, so the fixture's list is
// reached through this pointer. SetUp points it at the list and TearDown clears it, since the list
// goes away with the fixture.
std::vector<Copy>* g_copies = nullptr;

// Records copy-data messages and answers 1 for them; other messages get the default treatment. The
// string is built from pointer and count, so zeros inside the data survive and a missing
// terminator does no harm.
LRESULT CALLBACK_Companion(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA && g_copies != nullptr) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        g_copies->push_back({window, wParam, copy->dwData,
                             std::string(static_cast<const char*>(copy->lpData), copy->cbData)});
        return 1;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Lays the handle out as the first eight bytes, lowest byte first, with zeros after it. Handle
// 0x2000 in a block of 16 gives 00 20 and then fourteen zeros. A size below 8 cuts the handle
// short, which the tests use for blocks the host must refuse.
std::vector<std::byte> HandleBlock(HWND window, std::size_t size) {
    std::vector<std::byte> block(size, std::byte{0});
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
    for (std::size_t i = 0; i < size && i < 8; ++i) block[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
    return block;
}

// Owns what a host borrows during a test: the console, the companion windows and the lists they
// write to. The host is made anew in each SetUp and abandoned in TearDown, so anything it still
// points to must be taken away there.
class HostMessagesTest : public testfiles::SearchFolderTest {
public:  // the table rows reach into the fixture
    void SetUp() override {
        SearchFolderTest::SetUp();
        GetInputState() = INPUTSTATE{};
        platform::testing::ResetKeyboard();
        host = new TestHost();
        host->context.console = &console;
        g_copies = &copies;
    }
    // The order matters. The list pointer goes first, then the windows and their class, which
    // cannot be unregistered while windows of it exist. Deleting the entry after the head has to
    // unlink it, as the loop looks at the same place again until nothing follows the head.
    void TearDown() override {
        g_copies = nullptr;
        for (HWND window : windows) DestroyWindow(window);
        UnregisterClassA("Host Companion", nullptr);
        while (host->stack != nullptr && host->stack->Next() != nullptr) delete host->stack->Next();
        host->inputMgr.reset();
        // Messages still queued own blocks from malloc, so they are released with free and not
        // with delete.
        for (DEFERREDMESSAGE& message : host->deferredMessages) std::free(message.data);
        host->deferredMessages.clear();
        // Drops the borrowed pointers, such as the console, so that the abandoned host keeps none
        // to objects that are about to go.
        host->context = HOSTCONTEXT{};
        // The hot-key tests switch these settings off and on in a manager that later tests share.
        // They may not be registered yet, hence the test of what Find returns.
        for (const char* key : {"game.misc.shot-lights-cast-shadows", "game.misc.bigshotlights"})
            if (Kv::IConfig* setting = GetConfigManager()->Find(key)) setting->SetInt(1);
        GetInputState() = INPUTSTATE{};
        platform::testing::ResetKeyboard();
    }

    // Pushed on top; the stack owns it.
    Screen* Push(const std::string& name, bool answer = false) {
        auto* screen = new Screen(offered, name, answer);
        // Inserting right after the head makes the newcomer the first to be asked. Screens are
        // therefore pushed from the bottom up, and the last one pushed is the top.
        host->stack->InsertAfter(new WINUPDATELIST(screen, nullptr));
        return screen;
    }
    // Starts behind the head, which stands for no pushed screen. The cast holds just for entries
    // made by Push, so tests that put other screens on the stack must use the count below.
    std::vector<std::string> StackTopDown() const {
        std::vector<std::string> names;
        for (WINUPDATELIST* entry = host->stack->Next(); entry != nullptr; entry = entry->Next())
            names.push_back(static_cast<Screen*>(entry->screen)->name);
        return names;
    }
    // The head is counted too, so two pushed screens give a Count of 3 and a result of 2.
    std::size_t StackTopDownCount() const { return host->stack->Count() - 1; }
    HWND Companion() {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = CALLBACK_Companion;
        windowClass.lpszClassName = "Host Companion";
        RegisterClassA(&windowClass);  // already there after the first
        HWND window = CreateWindowExA(0, "Host Companion", "companion", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr,
                                      nullptr);
        EXPECT_NE(window, nullptr);
        windows.push_back(window);
        return window;
    }
    // Calls the window procedure directly, so the host sees exactly the byte count given here,
    // including one that is too small for the request. The bytes are not copied on the way.
    LRESULT CopyData(ULONG_PTR request, const void* bytes, std::size_t size) {
        COPYDATASTRUCT copy{request, static_cast<DWORD>(size), const_cast<void*>(bytes)};
        return host->WindowProc(nullptr, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    }
    void Register(HWND window) {
        const auto block = HandleBlock(window, 8);
        CopyData(HostCopyData::AddWindow, block.data(), block.size());
    }
    // The query answered to a fresh reply window.
    std::string Query(std::uint16_t number) {
        HWND reply = Companion();
        // The query block holds the reply window's handle in bytes 0 to 7 and the query number in
        // bytes 8 and 9, low byte first. The other six bytes stay zero.
        auto block = HandleBlock(reply, 16);
        block[8] = static_cast<std::byte>(number & 0xFF);
        block[9] = static_cast<std::byte>(number >> 8);
        copies.clear();
        CopyData(HostCopyData::Query, block.data(), block.size());
        // A text that no test expects as an answer, so a missing or doubled reply cannot pass for
        // an empty one.
        if (copies.size() != 1) return "<no reply>";
        const Copy& got = copies[0];
        EXPECT_EQ(got.window, reply);
        EXPECT_EQ(got.request, HostCopyData::QueryReply);
        EXPECT_EQ(got.wParam, 0u);
        EXPECT_GE(got.bytes.size(), 3u);
        // A reply repeats the query number in its first two bytes, low byte first, so the asker
        // can match it to its question. The text and a closing zero follow.
        EXPECT_EQ(static_cast<unsigned char>(got.bytes[0]) | (static_cast<unsigned char>(got.bytes[1]) << 8), number);
        EXPECT_EQ(got.bytes.back(), '\0');
        // Takes off the two number bytes and the terminator. For "Varna" the reply has 8 bytes,
        // and 8 - 3 leaves the five letters from position 2.
        return got.bytes.substr(2, got.bytes.size() - 3);
    }
    // Marks a key as typed without going through a window message. Combinations with Alt use the
    // key code plus KeyCode::AltOffset, which is an index into the same table.
    void Type(int code) { GetInputState().events[static_cast<std::size_t>(code)] = 1; }

    TestHost* host = nullptr;
    void* sentData = nullptr;  // what a table row sends
    TypingConsole console;
    std::vector<std::string> offered;
    std::vector<Copy> copies;
    std::vector<HWND> windows;
};

// ---- Local messages -------------------------------------------------------------

struct LocalCase {
    const char* name;
    std::uint32_t id;
    // Zero sends a null pointer as well, unless prepare has pointed sentData at something other
    // than the row's word.
    std::uint32_t size;
    // Runs on the fresh host before the message is sent. It may push screens, set host fields or
    // replace sentData.
    std::function<void(HostMessagesTest&, TestHost&)> prepare;
    bool expected;
    // May be null when the return value says enough. The word is the row's 32-bit answer buffer as
    // it stands after the call.
    std::function<void(TestHost&, const std::vector<std::string>& offered, const std::int32_t& word)> check;
};

TEST_F(HostMessagesTest, LocalMessageTable) {
    // Static, so that the table's lambdas can use it without a capture. With its terminator it
    // takes six bytes.
    static char hello[] = "hello";
    // Its address is what counts: the music row expects the host to keep this very pointer and not
    // a value read from it.
    static int stream = 0;
    // The arguments run from bottom to top, the reverse of the order in which the screens are
    // asked. The inner lambda copies them, because it runs long after this call has returned.
    auto threeScreens = [](bool bottom, bool middle, bool top) {
        return [=](HostMessagesTest& test, TestHost&) {
            test.Push("bottom", bottom);
            test.Push("middle", middle);
            test.Push("top", top);
        };
    };
    auto none = [](HostMessagesTest&, TestHost&) {};
    using Names = std::vector<std::string>;
    // In the first row top declines and middle accepts, so bottom is not asked and the log ends
    // after two names. The rows cover three kinds of routing: down the stack until somebody
    // accepts, to the top screen alone, and handled by the host itself.
    const std::vector<LocalCase> cases = {
        {"screens top down until handled", 1016, 0, threeScreens(true, true, false), true,
         [](TestHost&, const Names& offered, const std::int32_t&) { EXPECT_EQ(offered, (Names{"top", "middle"})); }},
        {"1023 unhandled is still true", 1023, 0, threeScreens(false, false, false), true,
         [](TestHost&, const Names& offered, const std::int32_t&) {
             // All three declined and were asked, yet Receive still returns true for this message.
             // The result therefore doesn't tell the sender whether a screen took it.
             EXPECT_EQ(offered, (Names{"top", "middle", "bottom"}));
         }},
        {"1019 without screens", 1019, 0, none, true, nullptr},
        {"host text", 1021, 6,
         [](HostMessagesTest& test, TestHost& host) {
             // Size 6 covers the five letters and the terminator. The next row sends 3 bytes of
             // the same block and gets "hel", so the size limits what is read even when the text
             // runs on.
             host.text = "old";
             test.sentData = hello;
         },
         true, [](TestHost& host, const Names&, const std::int32_t&) { EXPECT_EQ(host.text, "hello"); }},
        {"host text within its block", 1021, 3, [](HostMessagesTest& test, TestHost&) { test.sentData = hello; },
         true, [](TestHost& host, const Names&, const std::int32_t&) { EXPECT_EQ(host.text, "hel"); }},
        {"null host text keeps the old", 1021, 0, [](HostMessagesTest&, TestHost& host) { host.text = "old"; }, true,
         [](TestHost& host, const Names&, const std::int32_t&) { EXPECT_EQ(host.text, "old"); }},
        {"deepest handler goes to the top", 1024, 0, threeScreens(true, true, false), true,
         [](TestHost& host, const Names& offered, const std::int32_t&) {
             // Middle accepts before bottom is reached, but the search goes on: the deepest screen
             // that accepts is wanted, so every screen has to be asked.
             EXPECT_EQ(offered, (Names{"top", "middle", "bottom"}));
             EXPECT_EQ(host.runSecondScreenFirst, 1);
         }},
        {"1024 unhandled", 1024, 0, threeScreens(false, false, false), false,
         [](TestHost& host, const Names&, const std::int32_t&) { EXPECT_EQ(host.runSecondScreenFirst, 1); }},
        {"1025 clears the flag", 1025, 0,
         [](HostMessagesTest& test, TestHost& host) {
             // Set beforehand, so that the 0 found afterwards must have been written by the
             // message.
             host.runSecondScreenFirst = 1;
             test.Push("bottom", true);
             test.Push("top", false);
         },
         true, [](TestHost& host, const Names&, const std::int32_t&) { EXPECT_EQ(host.runSecondScreenFirst, 0); }},
        {"10001 goes to the top screen", 10001, 0, threeScreens(true, true, true), true,
         [](TestHost&, const Names& offered, const std::int32_t&) { EXPECT_EQ(offered, (Names{"top"})); }},
        {"10001 without screens", 10001, 0, none, false, nullptr},
        {"music stream", 10016, 8, [](HostMessagesTest& test, TestHost&) { test.sentData = &stream; }, true,
         [](TestHost& host, const Names&, const std::int32_t&) { EXPECT_EQ(host.musicStream, &stream); }},
        {"world client", 10017, 4, [](HostMessagesTest&, TestHost& host) { host.context.isClient = 1; }, true,
         [](TestHost&, const Names&, const std::int32_t& word) { EXPECT_EQ(word, 1); }},
        {"not a client", 10017, 4, none, true,
         [](TestHost&, const Names&, const std::int32_t& word) { EXPECT_EQ(word, 2); }},
        {"nothing", 10019, 0, threeScreens(true, true, true), true,
         [](TestHost&, const Names& offered, const std::int32_t& word) {
             // Neither the screens nor the data are touched: the log is empty and the word still
             // has its starting value, although the message counts as handled.
             EXPECT_TRUE(offered.empty());
             EXPECT_EQ(word, -7);
         }},
        {"file check of the wrong size", 10020, 8193, none, true,
         [](TestHost&, const Names&, const std::int32_t& word) { EXPECT_EQ(word, -7); }},
        {"unknown id to the top screen", 4242, 0, threeScreens(false, false, true), true,
         [](TestHost&, const Names& offered, const std::int32_t&) { EXPECT_EQ(offered, (Names{"top"})); }},
        {"unknown id, top screen declines", 4242, 0, threeScreens(true, true, false), false,
         [](TestHost&, const Names& offered, const std::int32_t&) { EXPECT_EQ(offered, (Names{"top"})); }},
        {"unknown id without screens", 4242, 0, none, false, nullptr},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives each row a host of its own. The framework has already called SetUp once and will
        // call TearDown once more at the end, so tearing down first keeps the calls in pairs.
        TearDown();
        SetUp();
        // A value that no row expects as an answer; the client rows give 1 or 2. Finding -7
        // afterwards shows that nothing was written.
        std::int32_t word = -7;
        sentData = &word;
        c.prepare(*this, *host);
        offered.clear();
        EXPECT_EQ(host->Receive(c.id, c.size, c.size == 0 && sentData == &word ? nullptr : sentData), c.expected);
        if (c.check) c.check(*host, offered, word);
    }
}

TEST_F(HostMessagesTest, RunSecondScreenFirstMovesTheDeepestHandlerToTheTop) {
    Push("bottom", true);
    Push("middle", false);
    Push("upper", true);
    Push("top", false);
    EXPECT_TRUE(host->Receive(HostMessage::RunSecondScreenFirst, 0, nullptr));
    // The stack was top, upper, middle, bottom. Bottom is the deepest that accepts, so it moves to
    // the front while the others keep their order among themselves.
    EXPECT_EQ(StackTopDown(), (std::vector<std::string>{"bottom", "top", "upper", "middle"}));
    // Offered again in the new order: now "upper" is the deepest that takes it.
    EXPECT_TRUE(host->Receive(HostMessage::RunTopScreenAfterRelease, 0, nullptr));
    EXPECT_EQ(StackTopDown(), (std::vector<std::string>{"upper", "bottom", "top", "middle"}));
    // Both messages reorder the stack in the same way, but this one leaves the flag at 0 where
    // RunSecondScreenFirst leaves it at 1.
    EXPECT_EQ(host->runSecondScreenFirst, 0);
    // The only taker already on top stays there.
    static_cast<Screen*>(host->stack->Next()->Next()->screen)->answer = false;
    EXPECT_TRUE(host->Receive(HostMessage::RunSecondScreenFirst, 0, nullptr));
    EXPECT_EQ(StackTopDown(), (std::vector<std::string>{"upper", "bottom", "top", "middle"}));
    EXPECT_EQ(host->runSecondScreenFirst, 1);
}

TEST_F(HostMessagesTest, RunTopScreenAfterReleaseWaitsForTheButton) {
    namespace pt = platform::testing;
    pt::ResetMouseDevice();
    // The mouse lives on the test's own stack, so the host's pointer to it has to be cleared again
    // before the test returns.
    DINPUTMOUSE mouse(nullptr, reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2000)));
    host->context.mouseController = &mouse;
    Push("bottom", true);
    Push("top", false);

    pt::SetMouseButton(0, false);
    // The count is taken just before the message, so the increase shows that the host reads the
    // device at least once itself. Further reads are allowed.
    const int before = pt::MouseCounts().readCalls;
    EXPECT_TRUE(host->Receive(HostMessage::RunTopScreenAfterRelease, 0, nullptr));
    EXPECT_GE(pt::MouseCounts().readCalls, before + 1);
    EXPECT_EQ(StackTopDown(), (std::vector<std::string>{"bottom", "top"}));

    // Held, but the device can no longer be read: no release can be seen, so no waiting.
    pt::SetMouseButton(0, true);
    pt::FailMouseRead(E_FAIL, 1000);
    // Nothing in this test lets the button go, so a host that went on waiting after failed reads
    // would not return from this call.
    EXPECT_TRUE(host->Receive(HostMessage::RunTopScreenAfterRelease, 0, nullptr));
    host->context.mouseController = nullptr;
    pt::ResetMouseDevice();
}

TEST_F(HostMessagesTest, LanguageIdComparesWithoutCase) {
    // The whole code has to match: "de" gives 1 and "fr" gives 3 in either case, while the shorter
    // "d" and the longer "deu" fall back to 2. So does a host with no language code at all.
    const struct {
        const char* code;
        std::int32_t expected;
    } cases[] = {{"de", 1}, {"DE", 1}, {"fr", 3}, {"Fr", 3}, {"ENG", 2}, {"d", 2}, {"deu", 2}, {nullptr, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code != nullptr ? c.code : "<none>");
        host->languageCode.reset();
        if (c.code != nullptr) {
            host->languageCode = std::make_unique<char[]>(std::strlen(c.code) + 1);
            std::strcpy(host->languageCode.get(), c.code);
        }
        // None of the expected numbers is 0, so an answer that was not written is noticed.
        std::int32_t answer = 0;
        EXPECT_TRUE(host->Receive(HostMessage::LanguageId, 4, &answer));
        EXPECT_EQ(answer, c.expected);
    }
}

TEST_F(HostMessagesTest, PathsAreLocalisedInPlaceWithinTheBuffer) {
    // The result is the language folder followed by the path without its leading ".\" or "./". A
    // dot with no separator behind it belongs to the name, so ".Text.ini" stays whole. Without a
    // language code the folder name is empty, which leaves two backslashes in a row. The size
    // includes the terminator: with 16, the 15 characters of the folder part fit and the file name
    // is lost.
    const struct {
        const char* language;
        const char* path;
        std::uint32_t size;
        const char* expected;
    } cases[] = {
        {"ENG", ".\\Text.ini", 256, ".\\Language\\ENG\\Text.ini"},
        {"ENG", ".\\Text.ini", 16, ".\\Language\\ENG\\"},  // the first 15 characters
        {"ENG", "./LuaRsc.ini", 256, ".\\Language\\ENG\\LuaRsc.ini"},
        {"ENG", "Text.ini", 256, ".\\Language\\ENG\\Text.ini"},
        {"ENG", ".Text.ini", 256, ".\\Language\\ENG\\.Text.ini"},
        {nullptr, ".\\Text.ini", 256, ".\\Language\\\\Text.ini"},
        {"fr", "", 256, ".\\Language\\fr\\"},
        {"ENG", ".\\Text.ini", 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.size));
        host->languageCode.reset();
        if (c.language != nullptr) {
            host->languageCode = std::make_unique<char[]>(std::strlen(c.language) + 1);
            std::strcpy(host->languageCode.get(), c.language);
        }
        std::vector<char> buffer(c.size + 8, '#');  // the tail must stay untouched
        // Fills the rest of the size with zeros when the path is shorter, but adds no terminator
        // when it is not. With size 1 just the dot is copied, so the host gets a buffer without a
        // terminator and must not search beyond the size for one.
        std::strncpy(buffer.data(), c.path, c.size);
        buffer[c.size - 1] = buffer[c.size - 1] == '#' ? '\0' : buffer[c.size - 1];
        EXPECT_TRUE(host->Receive(HostMessage::LocalisePath, c.size, buffer.data()));
        EXPECT_STREQ(buffer.data(), c.expected);
        for (std::size_t i = c.size; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], '#') << i;
    }
}

// Size 0 leaves no room even for a terminator, so nothing may be written. A null buffer is
// accepted too, whatever size comes with it here. Both calls still report the message as handled.
TEST_F(HostMessagesTest, LocalisingWithoutASizeLeavesTheBufferAlone) {
    host->languageCode = std::make_unique<char[]>(4);
    std::strcpy(host->languageCode.get(), "ENG");
    char buffer[16] = ".\\Text.ini";
    EXPECT_TRUE(host->Receive(HostMessage::LocalisePath, 0, buffer));
    EXPECT_STREQ(buffer, ".\\Text.ini");
    EXPECT_TRUE(host->Receive(HostMessage::LocalisePath, 16, nullptr));
}

TEST_F(HostMessagesTest, CommandsGoToTheParser) {
    COMMANDPARSER parser(nullptr);
    host->context.commandParser = &parser;
    EXPECT_TRUE(host->Receive(HostMessage::ExecuteCommand, 12, const_cast<char*>("set speed 7")));
    EXPECT_DOUBLE_EQ(parser.GetVariable("speed"), 7.0);
    EXPECT_TRUE(host->Receive(HostMessage::ExecuteCommand, 0, nullptr));
    host->context.commandParser = nullptr;
    // With no parser the command is dropped but still reported as handled. The variable is read
    // from the old parser: it stays at 7, so the 9 did not get there.
    EXPECT_TRUE(host->Receive(HostMessage::ExecuteCommand, 12, const_cast<char*>("set speed 9")));
    EXPECT_DOUBLE_EQ(parser.GetVariable("speed"), 7.0);
}

TEST_F(HostMessagesTest, InputReceiversAreChainedThroughTheInputManager) {
    WriteFile(C() / "ini" / "keys.def", "bind \"W\" \"Forward\"\n");
    INPUTOWNER owner;
    host->inputMgr = std::make_unique<INPUTMGR>(&owner);
    std::vector<std::string> order;
    Receiver first(order, "first"), last(order, "last"), middle(order, "middle"), stray(order, "stray");
    // The data is the address of a pointer to the receiver, not the receiver itself, which makes 8
    // the right size. Tests pass another size to show that the host then changes nothing and still
    // returns true.
    auto send = [&](std::uint32_t id, INPUTOBJECT* object, std::uint32_t size = 8) {
        return host->Receive(id, size, &object);
    };
    // The plain message puts a receiver in front and the other one puts it at the end. Middle,
    // then last at the end, then first in front gives first, middle, last.
    EXPECT_TRUE(send(HostMessage::AddInputReceiver, &middle));
    EXPECT_TRUE(send(HostMessage::AddInputReceiverLast, &last));
    EXPECT_TRUE(send(HostMessage::AddInputReceiver, &first));
    EXPECT_TRUE(send(HostMessage::AddInputReceiver, &stray, 4));  // wrong size: nothing
    host->inputMgr->Dispatch();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "middle", "last"}));

    order.clear();
    EXPECT_TRUE(send(HostMessage::RemoveInputReceiver, &middle, 16));  // wrong size: stays
    EXPECT_TRUE(send(HostMessage::RemoveInputReceiver, &first));
    host->inputMgr->Dispatch();
    EXPECT_EQ(order, (std::vector<std::string>{"middle", "last"}));

    INPUTMGR* answer = nullptr;
    EXPECT_TRUE(host->Receive(HostMessage::GetInputManager, 8, &answer));
    EXPECT_EQ(answer, host->inputMgr.get());
    // Four bytes cannot hold the pointer, so the host must leave them alone; the pattern would
    // show even a partial write.
    std::uint32_t small = 0xAAAAAAAAu;
    EXPECT_TRUE(host->Receive(HostMessage::GetInputManager, 4, &small));
    EXPECT_EQ(small, 0xAAAAAAAAu);
    host->inputMgr.reset();  // unlinks the receivers before they go
}

TEST_F(HostMessagesTest, QuietFileCheckFillsTheBlock) {
    // No digest table in this folder: the check cannot run, which counts as failed.
    std::vector<char> block(HostCheckBlockBytes, '#');
    EXPECT_TRUE(host->Receive(HostMessage::CheckInstalledFiles, HostCheckBlockBytes, block.data()));
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 1);
    EXPECT_EQ(block[2], '\0');
    EXPECT_TRUE(host->Receive(HostMessage::CheckInstalledFiles, HostCheckBlockBytes, nullptr));
}

// ---- Copy-data requests -----------------------------------------------------------

TEST_F(HostMessagesTest, CopyDataBlocksAreCheckedAgainstTheirLength) {
    HWND companion = Companion();
    // A block carved from a larger buffer whose following bytes are no terminator, so
    // a read past the byte count shows in the result.
    auto text = [](std::size_t count) {
        // The 32 extra bytes are not part of the count handed to the host. A letter depends on its
        // position alone, so a shorter text is the exact beginning of a longer one.
        std::string bytes(count + 32, 'z');
        for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
        return bytes;
    };
    struct Case {
        const char* name;
        ULONG_PTR request;
        std::size_t size;
        std::function<void(HostMessagesTest&, std::size_t)> check;
    };
    auto windowsAre = [](std::vector<HWND> expected) {
        return [expected](HostMessagesTest& test, std::size_t) { EXPECT_EQ(test.host->companionWindows, expected); };
    };
    // Takes the number of characters that should arrive, with npos for no call at all. The padding
    // is cut off before comparing, so 600 bytes sent must come out as the first 511 and nothing
    // more.
    auto typedText = [text](std::size_t taken) {
        return [text, taken](HostMessagesTest& test, std::size_t) {
            ASSERT_EQ(test.console.typedTexts.size(), taken == std::string::npos ? 0u : 1u);
            if (taken != std::string::npos) {
                EXPECT_EQ(test.console.typedTexts[0], text(taken).substr(0, taken));
            }
        };
    };
    // The first three bytes of the block become the first three parts, and the fourth part is 255
    // whatever the block says. The exact row sends 1, 2, 3, 7 and expects 1, 2, 3, 255.
    auto colourIs = [](float r, float g, float b, float a) {
        return [=](HostMessagesTest& test, std::size_t) {
            EXPECT_EQ(test.host->colour[0], r);
            EXPECT_EQ(test.host->colour[1], g);
            EXPECT_EQ(test.host->colour[2], b);
            EXPECT_EQ(test.host->colour[3], a);
        };
    };
    const std::size_t none = std::string::npos;
    // The rows sit on both sides of each limit. Window and colour blocks need at least 8 and 4
    // bytes and may be longer, a query must have exactly 16, and input text is ignored when empty
    // and cut at 511.
    const std::vector<Case> cases = {
        {"window block short", HostCopyData::AddWindow, 4, windowsAre({})},
        {"window block one short", HostCopyData::AddWindow, 7, windowsAre({})},
        {"window block exact", HostCopyData::AddWindow, 8, windowsAre({companion})},
        {"window block long", HostCopyData::AddWindow, 24, windowsAre({companion})},
        {"colour block short", HostCopyData::SetColour, 3, colourIs(9, 9, 9, 9)},
        {"colour block exact", HostCopyData::SetColour, 4, colourIs(1, 2, 3, 255)},
        {"colour block long", HostCopyData::SetColour, 12, colourIs(1, 2, 3, 255)},
        {"input text empty", HostCopyData::InputText, 0, typedText(none)},
        {"input text unterminated", HostCopyData::InputText, 5, typedText(5)},
        {"input text at the limit", HostCopyData::InputText, 511, typedText(511)},
        {"input text long", HostCopyData::InputText, 600, typedText(511)},
        {"query short", HostCopyData::Query, 15, [](HostMessagesTest& test, std::size_t) { EXPECT_TRUE(test.copies.empty()); }},
        {"query long", HostCopyData::Query, 17, [](HostMessagesTest& test, std::size_t) { EXPECT_TRUE(test.copies.empty()); }},
        {"query exact", HostCopyData::Query, 16,
         [](HostMessagesTest& test, std::size_t) { EXPECT_EQ(test.copies.size(), 1u); }},
        {"reply number ignored", HostCopyData::QueryReply, 16,
         [](HostMessagesTest& test, std::size_t) { EXPECT_TRUE(test.copies.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->companionWindows.clear();
        console.typedTexts.clear();
        copies.clear();
        // A value that no accepted colour block produces here, so 9 in the check means that the
        // colour was left as it was.
        for (float& part : host->colour) part = 9;
        std::string bytes;
        if (c.request == HostCopyData::AddWindow || c.request == HostCopyData::Query) {
            const auto block = HandleBlock(companion, c.size + 8);
            bytes.assign(reinterpret_cast<const char*>(block.data()), block.size());
            // Overwrites whatever lies beyond the claimed size, including the rest of the handle
            // in the short rows. A host that read the full handle anyway would pick up these
            // bytes.
            for (std::size_t i = c.size; i < bytes.size(); ++i) bytes[i] = 'z';
            if (c.request == HostCopyData::Query && c.size >= 10) bytes[8] = 1, bytes[9] = 0;
        } else if (c.request == HostCopyData::SetColour) {
            bytes = std::string("\x01\x02\x03", 3) + std::string(c.size + 8, '\x07');
        } else {
            bytes = text(c.size);
        }
        // The return value is 0 whether the block was accepted or ignored, so the sender can't
        // learn the outcome from it; the row's check looks at the effects.
        EXPECT_EQ(CopyData(c.request, c.size == 0 ? nullptr : bytes.data(), c.size), 0);
        c.check(*this, c.size);
    }
}

TEST_F(HostMessagesTest, ShowTextHandsTheTextAndTheHostColourToTheScreens) {
    Screen* top = Push("top", true);
    std::string seen;
    float* colour = nullptr;
    // The text is copied while the message is being handled, so the test doesn't depend on the
    // host's buffer afterwards. The colour is kept as a pointer on purpose, for the comparison
    // below.
    top->handler = [&](std::uint32_t id, std::uint32_t size, void* data) {
        if (id != HostMessage::ShowText || size != 16) return false;
        const auto* show = static_cast<const HOSTSHOWTEXT*>(data);
        seen = show->text;
        colour = show->colour;
        return true;
    };
    const std::string unterminated = "attack" + std::string(8, 'z');
    CopyData(HostCopyData::ShowText, unterminated.data(), 6);
    EXPECT_EQ(seen, "attack");
    // The addresses are compared: the screens get the host's own colour array and not a copy of
    // it.
    EXPECT_EQ(colour, host->colour);
    // Five bytes are sent, but the text ends at the zero inside them. The end is whichever comes
    // first, the byte count or a terminator.
    const std::string terminated("ab\0cd", 5);
    CopyData(HostCopyData::ShowText, terminated.data(), terminated.size());
    EXPECT_EQ(seen, "ab");
    seen = "untouched";
    CopyData(HostCopyData::ShowText, nullptr, 0);
    EXPECT_EQ(seen, "untouched");
}

TEST_F(HostMessagesTest, CompanionWindowsAreAddedAndRemovedInOrder) {
    HWND one = Companion(), two = Companion(), three = Companion();
    Register(one);
    Register(two);
    Register(three);
    Register(nullptr);  // a null handle is never listed
    EXPECT_EQ(host->companionWindows, (std::vector<HWND>{one, two, three}));
    // Removal reads the handle from the first eight bytes, so a block of 32 works like one of 8,
    // while 7 bytes are too few. A handle that isn't listed leaves the list as it is.
    auto remove = [&](HWND window, std::size_t size = 8) {
        const auto block = HandleBlock(window, size);
        CopyData(HostCopyData::RemoveWindow, block.data(), block.size());
    };
    remove(one, 7);  // short: ignored
    EXPECT_EQ(host->companionWindows, (std::vector<HWND>{one, two, three}));
    remove(one);  // the first one goes like any other
    EXPECT_EQ(host->companionWindows, (std::vector<HWND>{two, three}));
    remove(one);  // no longer listed
    remove(three, 32);
    EXPECT_EQ(host->companionWindows, (std::vector<HWND>{two}));
}

TEST_F(HostMessagesTest, DeferredMessagesAreRelayedInOrderToEveryCompanion) {
    // Queued blocks are released with free, so they have to come from malloc.
    auto block = [](const std::string& bytes) {
        void* data = std::malloc(bytes.size());
        std::memcpy(data, bytes.data(), bytes.size());
        return data;
    };
    // Nobody to send to: nothing is queued and the caller keeps the block.
    char kept[4] = "abc";
    // This block is an array on the test's stack. Queuing it for a later free would be an error,
    // so with no companion listed the host must leave it to the caller.
    host->PostMessage(3000, 4, kept);
    EXPECT_TRUE(host->deferredMessages.empty());

    HWND one = Companion(), two = Companion();
    Register(one);
    host->PostMessage(3001, 3, block("one"));
    host->PostMessage(0x12345, 5, block(std::string("two\0x", 5)));  // the id goes out as 16 bits
    // Registered after two messages were already queued, yet it receives them as well. The
    // receivers are looked up when the queue is flushed, not when a message is posted.
    Register(two);
    host->PostMessage(3003, 0, nullptr);
    ASSERT_EQ(host->deferredMessages.size(), 3u);
    EXPECT_TRUE(copies.empty());  // nothing leaves before the flush

    CopyData(HostCopyData::Flush, nullptr, 0);
    EXPECT_TRUE(host->deferredMessages.empty());
    // Three messages for two companions make six copies. Each message goes to both windows, in the
    // order they were added, before the next message starts.
    ASSERT_EQ(copies.size(), 6u);
    const struct {
        HWND window;
        ULONG_PTR request;
        std::string bytes;
    } expected[] = {{one, 3001, "one"},    {two, 3001, "one"}, {one, 0x2345, std::string("two\0x", 5)},
                    {two, 0x2345, std::string("two\0x", 5)}, {one, 3003, ""},   {two, 3003, ""}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(copies[i].window, expected[i].window);
        // The mark in wParam tells a relayed message from a query reply, which carries 0 there.
        // The message's own number travels as the request: 0x12345 keeps its low 16 bits and
        // arrives as 0x2345.
        EXPECT_EQ(copies[i].wParam, HostCopyData::Relayed);
        EXPECT_EQ(copies[i].request, expected[i].request);
        EXPECT_EQ(copies[i].bytes, expected[i].bytes);
    }
    // A second flush has nothing left to send.
    copies.clear();
    CopyData(HostCopyData::Flush, nullptr, 0);
    EXPECT_TRUE(copies.empty());
}

TEST_F(HostMessagesTest, QueriesAreAnsweredFromTheScreens) {
    // Longer than a reply may carry, so the 63 characters that come back show the cut. The
    // terminator comes on top of them.
    host->text = std::string(80, 'h');
    EXPECT_EQ(Query(1), std::string(63, 'h'));  // cut to the reply's limit
    EXPECT_EQ(Query(2), "");                    // nobody answers
    EXPECT_EQ(Query(0), "");
    EXPECT_EQ(Query(10), "");

    Screen* client = Push("client", false);
    static const char name[] = "Varna";
    static const char lookup[] = "Level text";
    std::vector<HOSTLOOKUPTEXT> lookups;
    // Plays the client's part by filling in the block the host passes along. The sizes are checked
    // because the offsets used here depend on that layout.
    client->handler = [&](std::uint32_t id, std::uint32_t size, void* data) {
        auto* bytes = static_cast<unsigned char*>(data);
        switch (id) {
            case HostMessage::ClientText: {
                EXPECT_EQ(size, 8u);
                const char* answer = name;
                // The answer is a pointer, so it is the pointer that is copied into the eight
                // bytes and not the letters.
                std::memcpy(data, &answer, sizeof answer);
                return true;
            }
            case HostMessage::ClientCharacterSummary: {
                EXPECT_EQ(size, 48u);
                const std::int32_t value = 3, extra = 0x27;
                std::memcpy(bytes + 20, &value, 4);
                std::memcpy(bytes + 24, &extra, 4);
                // Query 5 prints these two bytes in reverse order, byte 42 before byte 41, which
                // gives "200/12".
                bytes[41] = 12;
                bytes[42] = 200;
                return true;
            }
            case HostMessage::LookupText: {
                EXPECT_EQ(size, 24u);
                auto* request = static_cast<HOSTLOOKUPTEXT*>(data);
                // Copied before the text is filled in, so the list keeps the request as the host
                // made it.
                lookups.push_back(*request);
                request->text = lookup;
                return true;
            }
            default: return false;
        }
    };
    EXPECT_EQ(Query(2), "Varna");
    EXPECT_EQ(Query(5), "200/12");
    EXPECT_EQ(Query(6), "Level text");
    EXPECT_EQ(Query(7), "Level text");
    EXPECT_EQ(Query(8), "Level text");
    // Just queries 6, 7 and 8 looked up a text. The first two pass on the value 3 with different
    // kinds.
    ASSERT_EQ(lookups.size(), 3u);
    EXPECT_EQ(lookups[0].kind, 1);
    EXPECT_EQ(lookups[0].value, 3);
    EXPECT_EQ(lookups[1].kind, 4);
    EXPECT_EQ(lookups[1].value, 3);
    EXPECT_EQ(lookups[2].kind, 5);
    // The third lookup joins two numbers from the summary. Of the extra 0x27 the low part 7
    // counts, and the value 3 is multiplied by 16, so the host asks for 7 + 48 = 55.
    EXPECT_EQ(lookups[2].value, 7 + 16 * 3);
    EXPECT_EQ(Query(3), "");  // no world id given
}

TEST_F(HostMessagesTest, QueryWithoutAPositiveValueAsksNothingFurther) {
    Screen* client = Push("client", false);
    int lookups = 0;
    client->handler = [&](std::uint32_t id, std::uint32_t, void*) {
        if (id == HostMessage::LookupText) ++lookups;
        // Accepts the summary request without writing to the block. The "0/0" below therefore
        // needs the host to have cleared the block before sending it, and the zero value must stop
        // query 6 before it looks anything up.
        return id == HostMessage::ClientCharacterSummary;  // all zero
    };
    EXPECT_EQ(Query(6), "");
    EXPECT_EQ(Query(5), "0/0");
    EXPECT_EQ(lookups, 0);
}

BASEHOST* g_windowHost = nullptr;

// Hands the host nothing but copy-data messages. Others must stay away from it: the host ends the
// process on WM_DESTROY, which this window gets when the test destroys it.
LRESULT CALLBACK_HostWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA && g_windowHost != nullptr) return g_windowHost->WindowProc(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// One copy-data record written straight to a window's exchange socket, as another
// process would; true when it could be written.
bool WriteRecord(HWND target, ULONG_PTR request, const std::vector<std::byte>& bytes) {
    std::vector<unsigned char> frame;
    // Appends a number of the given width in bytes, lowest byte first.
    auto put = [&](std::uint64_t value, int width) {
        for (int i = 0; i < width; ++i) frame.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    put(0x4443564Bu, 4);
    // Counts what follows this field: three fields of 8 bytes, one of 4, and the data. A handle
    // block of 8 bytes gives 28 + 8 = 36.
    put(28 + bytes.size(), 4);
    put(reinterpret_cast<std::uintptr_t>(target), 8);
    put(0, 8);
    put(request, 8);
    put(bytes.size(), 4);
    for (std::byte b : bytes) frame.push_back(static_cast<unsigned char>(b));
    const std::string path = platform::testing::CopyDataSocketPath(target);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed above and one byte is held back here, so the path stays terminated
    // even if it had to be cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size());
    shutdown(fd, SHUT_WR);
    // The record waits in the socket; the host serves it while it takes its messages.
    MSG message;
    for (int i = 0; i < 8; ++i)
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    // Closed after the messages have been taken, so the connection is still open while the host's
    // side handles the record.
    close(fd);
    return ok;
}

TEST_F(HostMessagesTest, CompanionsOfAnotherUserAreNotServed) {
    testfiles::TempFolder runtimeFolder;
    platformtest::ScopedEnv runtime{"XDG_RUNTIME_DIR", runtimeFolder.path().c_str()};
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = CALLBACK_HostWindow;
    windowClass.lpszClassName = "Host Main";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    HWND main = CreateWindowExA(0, "Host Main", "host", 0, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(main, nullptr);
    ASSERT_FALSE(platform::testing::CopyDataSocketPath(main).empty());
    g_windowHost = host;
    HWND companion = Companion();

    // Any user other than the one running the test will do. Writing the record still succeeds; the
    // refusal happens on the receiving side, so it shows in the empty list and not in the return
    // value.
    platform::testing::FakeCopyDataPeerUid(static_cast<long>(geteuid()) + 1);
    EXPECT_TRUE(WriteRecord(main, HostCopyData::AddWindow, HandleBlock(companion, 8)));
    EXPECT_TRUE(host->companionWindows.empty());

    // Takes the pretended user away again. The same record is now accepted, so the refusal above
    // was due to the user alone.
    platform::testing::FakeCopyDataPeerUid(-1);
    EXPECT_TRUE(WriteRecord(main, HostCopyData::AddWindow, HandleBlock(companion, 8)));
    EXPECT_EQ(host->companionWindows, std::vector<HWND>{companion});

    g_windowHost = nullptr;
    DestroyWindow(main);
    UnregisterClassA("Host Main", nullptr);
}

// ---- Hot-keys ---------------------------------------------------------------------

// The engine manager registers these at start-up, on by default; tests put them back on.
Kv::IConfig* Setting(const char* key) {
    // Tests in one process share the manager, so an earlier one may have registered the key
    // already.
    if (GetConfigManager()->Find(key) == nullptr) GetConfigManager()->RegisterBool(key, true, "", "");
    return GetConfigManager()->Find(key);
}

TEST_F(HostMessagesTest, HotkeyTable) {
    Kv::IConfig* shadows = Setting("game.misc.shot-lights-cast-shadows");
    Kv::IConfig* bigLights = Setting("game.misc.bigshotlights");
    struct Case {
        const char* name;
        int key;
        bool client;
        const char* line;  // null: none printed
        // Tells whether the key had its effect. Null means that nothing may have changed, and the
        // loop then checks the settings, the flags and the offset itself.
        std::function<bool(HOSTCONTEXT&)> changed;
    };
    auto flag = [](BYTE HOSTCONTEXT::*field) {
        return [field](HOSTCONTEXT& context) { return context.*field == 1; };
    };
    auto setting = [](Kv::IConfig* config) { return [config](HOSTCONTEXT&) { return *config->GetValueBool(); }; };
    auto offsetX = [](HOSTCONTEXT& context) { return context.debugOffset[0] > 0.05f; };
    const int alt = KeyCode::AltOffset;
    // Most keys come twice, alone and as a client. A client may still switch the shadows, the
    // position and the frame rate display; the offset, weapon, big lights and fog keys do nothing
    // for it and print nothing.
    const std::vector<Case> cases = {
        {"shadows", alt + 'S', false, "\rShotLightsCastShadows : TRUE", setting(shadows)},
        {"shadows as client", alt + 'S', true, "\rShotLightsCastShadows : TRUE", setting(shadows)},
        {"offset", alt + VK_ADD, false, nullptr, offsetX},
        {"offset as client", alt + VK_ADD, true, nullptr, nullptr},
        {"weapon", alt + 'W', false, "\rShowWeapon : TRUE", flag(&HOSTCONTEXT::showWeapon)},
        {"weapon as client", alt + 'W', true, nullptr, nullptr},
        {"position", alt + 'P', false, "\rShowPos : TRUE", flag(&HOSTCONTEXT::showPosition)},
        {"position as client", alt + 'P', true, "\rShowPos : TRUE", flag(&HOSTCONTEXT::showPosition)},
        {"big lights", alt + 'L', false, "\rShotLights : TRUE", setting(bigLights)},
        {"big lights as client", alt + 'L', true, nullptr, nullptr},
        {"fps", alt + 'F', false, "\rShowFPS : TRUE", flag(&HOSTCONTEXT::showFps)},
        {"fps as client", alt + 'F', true, "\rShowFPS : TRUE", flag(&HOSTCONTEXT::showFps)},
        {"fog", alt + 'N', false, "\rShowFog : TRUE", flag(&HOSTCONTEXT::showFog)},
        {"fog as client", alt + 'N', true, nullptr, nullptr},
        {"plain S is no hot-key", 'S', false, nullptr, nullptr},
    };
    // The offset key needs a held axis key to act on. X stays down through the whole table, since
    // it has no bearing on the other hot-keys.
    platform::testing::SetKeyDown('X', true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both settings start switched off, so a single press has to turn them on and print TRUE.
        shadows->SetInt(0);
        bigLights->SetInt(0);
        console.lines.clear();
        HOSTCONTEXT context{};
        context.console = &console;
        context.isClient = c.client ? 1 : 0;
        GetInputState() = INPUTSTATE{};
        Type(c.key);
        host->HandleHotkeys(&context);
        // Codes from the offset upwards are combinations with Alt. Their event is cleared even
        // when a client is refused the effect, while the plain S stays in the table for other
        // readers.
        const bool hotkey = c.key >= KeyCode::AltOffset;
        EXPECT_EQ(GetInputState().events[static_cast<std::size_t>(c.key)], hotkey ? 0 : 1) << "hot-keys are consumed";
        if (c.line != nullptr) {
            EXPECT_EQ(console.lines, std::vector<std::string>{c.line});
        } else {
            EXPECT_TRUE(console.lines.empty());
        }
        if (c.changed) {
            EXPECT_TRUE(c.changed(context));
        } else {
            EXPECT_FALSE(*shadows->GetValueBool() || *bigLights->GetValueBool());
            EXPECT_EQ(context.showWeapon | context.showPosition | context.showFps | context.showFog, 0);
            EXPECT_EQ(context.debugOffset[0], 0.0f);
        }
    }
}

TEST_F(HostMessagesTest, ToggledSettingPrintsTheValueNowInForce) {
    Kv::IConfig* shadows = Setting("game.misc.shot-lights-cast-shadows");
    shadows->SetInt(0);
    HOSTCONTEXT context{};
    context.console = &console;
    // The same key switches on in the first round and off in the second. Each line must show the
    // state after the change, which gives TRUE and then FALSE.
    for (int round = 0; round < 2; ++round) {
        Type(KeyCode::AltOffset + 'S');
        host->HandleHotkeys(&context);
    }
    EXPECT_EQ(console.lines,
              (std::vector<std::string>{"\rShotLightsCastShadows : TRUE", "\rShotLightsCastShadows : FALSE"}));
    EXPECT_FALSE(*shadows->GetValueBool());

    context.showFps = 1;
    console.lines.clear();
    Type(KeyCode::AltOffset + 'F');
    host->HandleHotkeys(&context);
    EXPECT_EQ(context.showFps, 0);
    EXPECT_EQ(console.lines, std::vector<std::string>{"\rShowFPS : FALSE"});
}

TEST_F(HostMessagesTest, DebugOffsetFollowsTheFirstHeldAxisKey) {
    HOSTCONTEXT context{};
    auto step = [&](int key) {
        Type(KeyCode::AltOffset + key);
        host->HandleHotkeys(&context);
    };
    step(VK_ADD);  // no axis key held: nothing
    EXPECT_EQ(context.debugOffset[0] + context.debugOffset[1] + context.debugOffset[2], 0.0f);
    platform::testing::SetKeyDown('Z', true);
    step(VK_ADD);
    step(VK_ADD);
    // Z is still held, but one axis moves per key press. Two additions had brought Z to 0.2; the
    // subtraction now goes to Y alone, which ends at -0.1.
    platform::testing::SetKeyDown('Y', true);  // Y comes before Z
    step(VK_SUBTRACT);
    EXPECT_FLOAT_EQ(context.debugOffset[0], 0.0f);
    EXPECT_FLOAT_EQ(context.debugOffset[1], -0.1f);
    EXPECT_FLOAT_EQ(context.debugOffset[2], 0.2f);
}

TEST_F(HostMessagesTest, OnlyTheFirstTypedHotkeyIsHandledAndTabAlwaysCounts) {
    HOSTCONTEXT context{};
    context.console = &console;
    Type(VK_TAB);
    Type(KeyCode::AltOffset + 'P');
    Type(KeyCode::AltOffset + 'F');
    host->HandleHotkeys(&context);
    EXPECT_EQ(host->consoleOpenRequest, 1);
    // P comes before F although F has the lower key code, so the order is the host's own and not
    // that of the event table. Tab was noticed in the same call and did not use up the turn.
    EXPECT_EQ(context.showPosition, 1);
    EXPECT_EQ(context.showFps, 0);
    host->HandleHotkeys(&context);  // the other one waits for the next read
    EXPECT_EQ(context.showFps, 1);
}

TEST_F(HostMessagesTest, OnInputRunsTheHotkeysOnTheClientContext) {
    HOSTCONTEXT clientContext{};
    clientContext.console = &console;
    // Typed once for both calls. With no context to work on, the first OnInput returns 0 and must
    // leave the key in the table, since the second call below finds it there.
    Type(KeyCode::AltOffset + 'P');
    EXPECT_EQ(host->OnInput(), 0);  // no screen answers the context request
    EXPECT_EQ(clientContext.showPosition, 0);

    Screen* client = Push("client", false);
    client->handler = [&](std::uint32_t id, std::uint32_t size, void* data) {
        if (id != HostMessage::ClientContext || size != 8) return false;
        HOSTCONTEXT* answer = &clientContext;
        std::memcpy(data, &answer, sizeof answer);
        return true;
    };
    EXPECT_EQ(host->OnInput(), InputResult::Handled);
    EXPECT_EQ(clientContext.showPosition, 1);
    // The hot-key works on the context the screen handed out, not on the host's own.
    EXPECT_EQ(host->context.showPosition, 0);
}

// ---- Window messages --------------------------------------------------------------

TEST_F(HostMessagesTest, SystemCommandsForSizeAndKeyMenuAreRefused) {
    // The system uses the low four bits of the command for itself, so they must be masked off
    // before comparing: SC_SIZE with 8 added is still a size command. An answer of 1 means the
    // host has dealt with it and the default action is skipped.
    const struct {
        WPARAM command;
        LRESULT expected;
    } cases[] = {{SC_SIZE, 1}, {SC_SIZE | 0x0008u, 1}, {SC_KEYMENU, 1}, {SC_CLOSE, 0}, {SC_MINIMIZE, 0}};
    for (const auto& c : cases) EXPECT_EQ(host->WindowProc(nullptr, WM_SYSCOMMAND, c.command, 0), c.expected) << c.command;
}

TEST_F(HostMessagesTest, TheUserInterfaceKeepsTheInputItWants) {
    ImGui::CreateContext();
    ImGui::GetIO().WantCaptureKeyboard = true;
    host->context.cameraModeFlag = 1;
    EXPECT_EQ(host->WindowProc(nullptr, WM_SYSCOMMAND, SC_KEYMENU, 0), 0);
    host->WindowProc(nullptr, WM_CHAR, 'a', 0);
    // Not a keyboard message, yet it is held back too: the camera flag, which WM_USER otherwise
    // clears, must still be 1.
    host->WindowProc(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(console.typed, "");
    EXPECT_EQ(host->context.cameraModeFlag, 1);
    ImGui::GetIO().WantCaptureKeyboard = false;
    EXPECT_EQ(host->WindowProc(nullptr, WM_SYSCOMMAND, SC_KEYMENU, 0), 1);
    host->WindowProc(nullptr, WM_CHAR, 'a', 0);
    EXPECT_EQ(console.typed, "a");
    ImGui::DestroyContext();
}

TEST_F(HostMessagesTest, FocusChangesSetTheRequestsLogAndMoveTheCursorCounter) {
    const int cursor = platform::testing::CursorCounter();
    host->windowActive = 1;
    EXPECT_EQ(host->WindowProc(nullptr, WM_ACTIVATE, WA_ACTIVE, 0), 0);
    EXPECT_EQ(host->deactivationRequest, 0);
    host->WindowProc(nullptr, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(host->windowActive, 0);
    EXPECT_EQ(host->deactivationRequest, 1);
    EXPECT_EQ(platform::testing::CursorCounter(), cursor + 1);
    // Losing the focus can arrive as two messages. The cursor counter may move just once for one
    // change, or showing and hiding would no longer balance, so the second message must not count.
    host->WindowProc(nullptr, WM_ACTIVATE, WA_INACTIVE, 0);  // already inactive
    EXPECT_EQ(platform::testing::CursorCounter(), cursor + 1);
    host->WindowProc(nullptr, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(host->windowActive, 1);
    EXPECT_EQ(host->activationRequest, 1);
    EXPECT_EQ(platform::testing::CursorCounter(), cursor);
    host->WindowProc(nullptr, WM_SETFOCUS, 0, 0);  // already active
    EXPECT_EQ(platform::testing::CursorCounter(), cursor);
    // Each of the five messages is logged, including the two that changed nothing because the
    // state was already reached.
    EXPECT_EQ(ReadFile(work_ / "logs" / "Init.Log"),
              "\r\nEvent: WM_ACTIVATE (1)\r\n\r\nEvent: WM_KILLFOCUS\r\n\r\nEvent: WM_ACTIVATE (0)\r\n"
              "\r\nEvent: WM_SETFOCUS\r\n\r\nEvent: WM_SETFOCUS\r\n");
}

TEST_F(HostMessagesTest, CharactersGoToTheConsoleOnlyWhileActive) {
    // A tab becomes four spaces and a carriage return becomes a line feed. The cast to unsigned
    // char keeps characters above 127 from turning into negative numbers.
    for (char c : std::string("a\tb\rc")) host->WindowProc(nullptr, WM_CHAR, static_cast<unsigned char>(c), 0);
    host->WindowProc(nullptr, WM_CHAR, 0x100 + 'd', 0);  // only the low byte counts
    EXPECT_EQ(console.typed, "a    b\ncd");
    host->windowActive = 0;
    host->WindowProc(nullptr, WM_CHAR, 'e', 0);
    EXPECT_EQ(console.typed, "a    b\ncd");
}

// The start menu's focus moves on Tab and its controls act on Enter: a console that
// says so gets both as typed, and everything else as any console does.
TEST_F(HostMessagesTest, AConsoleThatTakesControlKeysGetsTabAndEnterAsTyped) {
    // Overrides a single answer; recording works as in the base class. It is a local object, so
    // the fixture's console is put back before the test ends.
    struct KeyConsole : TypingConsole {
        bool TakesControlKeys() override { return true; }
    } keys;
    host->context.console = &keys;
    for (char c : std::string("a\tb\rc\n")) host->WindowProc(nullptr, WM_CHAR, static_cast<unsigned char>(c), 0);
    EXPECT_EQ(keys.typed, "a\tb\rc\n");
    host->context.console = &console;
}

TEST_F(HostMessagesTest, PasteFeedsAtMost1024ClipboardCharacters) {
    auto paste = [&](const std::string& text) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // The clipboard needs movable memory. Once SetClipboardData has accepted the block, it
        // belongs to the system, so it is not freed here.
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
        std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
        GlobalUnlock(block);
        SetClipboardData(CF_TEXT, block);
        CloseClipboard();
        console.typed.clear();
        // Character 22 is what Ctrl+V produces, V being the 22nd letter.
        host->WindowProc(nullptr, WM_CHAR, 22, 0);
    };
    std::string long_text(2000, 'k');
    // Marks the 1024th character. Finding it as the last one fed shows that the first 1024 arrived
    // and that the cut is not one off.
    long_text[1023] = 'L';
    paste(long_text);
    EXPECT_EQ(console.typed.size(), 1024u);
    EXPECT_EQ(console.typed.back(), 'L');
    // A carriage return with a line feed makes one line break, and so does a carriage return
    // alone. A tab turns into four spaces, as when typing.
    paste("one\r\ntwo\rthree\tfour");
    EXPECT_EQ(console.typed, "one\ntwo\nthree    four");
}

TEST_F(HostMessagesTest, CameraMessagesClearTheFlagAndSaveTheSet) {
    host->context.cameraModeFlag = 1;
    host->WindowProc(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(host->context.cameraModeFlag, 0);
    EXPECT_EQ(host->WindowProc(nullptr, WM_USER + 1, 0, 0), 0);  // no camera set: nothing
    EXPECT_TRUE(std::filesystem::is_empty(C()));

    // The world's flights as installed: one real flight, the rest empty.
    kvMotion* flight = kvMotion_Create(1);
    kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
    kvTransform key;
    kvTransform_SetIdentity(&key);
    ASSERT_TRUE(kvPath_InsertKeyframe(path, kvPath_Translation, 0, &key));
    key.Translation = {30, 4, 5};
    ASSERT_TRUE(kvPath_InsertKeyframe(path, kvPath_Translation, 6, &key));
    ASSERT_TRUE(kvMotion_AddPath(flight, path, "camera", nullptr));
    // The motion is still written out below, so it does not depend on this path object any more.
    kvPath_Destroy(&path);
    kvMotion* empty = kvMotion_Create(1);
    const auto binary = [](const kvMotion* motion) {
        return testfiles::Written([&](kvVFile* f) { return kvMotion_WriteToBinaryFile(motion, f); });
    };
    std::string expected = binary(flight);
    // The installed file holds a single flight, but saving writes the whole set. The expected file
    // is that flight followed by CameraCount - 1 empty motions.
    for (int i = 1; i < CAMERASET::CameraCount; ++i) expected += binary(empty);
    WriteFile(A() / "worlds" / "plaza.cam", binary(flight));
    kvMotion_Destroy(&flight);
    kvMotion_Destroy(&empty);

    // The world's name leads to the camera file: "Plaza.bsp" is looked for and saved as
    // "plaza.cam", in lower case and with the other extension.
    CAMERASET* cameras = CAMERASET::Create("worlds/Plaza.bsp");
    ASSERT_EQ(CAMERASET::LoadFromWorld(cameras, "worlds/Plaza.bsp"), 1);
    host->context.cameraSet = cameras;
    EXPECT_EQ(host->WindowProc(nullptr, WM_USER + 1, 0, 0), 0);
    EXPECT_EQ(ReadFile(C() / "worlds" / "plaza.cam"), expected);
    EXPECT_EQ(ErrorLog().find("camera set was not saved"), std::string::npos);

    // A save that fails is said so in the log, and nothing is claimed written.
    std::filesystem::remove(C() / "worlds" / "plaza.cam");
    // With one motion of the set missing, the save has to fail. Not even a partial file may stay
    // behind, and the log has to say so.
    kvMotion_Destroy(&cameras->motions[7]);
    host->WindowProc(nullptr, WM_USER + 1, 0, 0);
    EXPECT_FALSE(std::filesystem::exists(C() / "worlds" / "plaza.cam"));
    EXPECT_NE(ErrorLog().find("HOST : the camera set was not saved"), std::string::npos);
    host->context.cameraSet = nullptr;
    CAMERASET::Free(&cameras);
}

TEST_F(HostMessagesTest, KeysReachTheInputManagerOnlyWhenActiveAndNew) {
    WriteFile(C() / "ini" / "keys.def", "bind \"W\" \"Forward\"\n");
    INPUTOWNER owner;
    host->inputMgr = std::make_unique<INPUTMGR>(&owner);
    auto& events = GetInputState().events;
    host->WindowProc(nullptr, WM_KEYDOWN, 'W', 0);
    EXPECT_NE(events['W'], 0);
    // The test clears the event by hand, so a later non-zero value could come just from one of the
    // following messages.
    events['W'] = 0;
    // Bit 30 of lParam says that the key was already down, which marks an automatic repeat.
    host->WindowProc(nullptr, WM_SYSKEYDOWN, 'W', 1 << 30);  // a repeat
    EXPECT_EQ(events['W'], 0);
    // Cut down to one byte, this code would be W again. The check below therefore also shows that
    // a code out of range is dropped and not wrapped round.
    host->WindowProc(nullptr, WM_KEYDOWN, 256 + 'W', 0);  // outside the key table
    host->windowActive = 0;
    host->WindowProc(nullptr, WM_KEYDOWN, 'W', 0);
    EXPECT_EQ(events['W'], 0);
    host->inputMgr.reset();
}

TEST_F(HostMessagesTest, WheelStepsAreWholeNotches) {
    WriteFile(C() / "ini" / "keys.def", "bind \"W\" \"Forward\"\n");
    testfiles::RecordingConsole wheelLog;
    INPUTOWNER owner;
    owner.console = &wheelLog;
    host->inputMgr = std::make_unique<INPUTMGR>(&owner);
    // The wheel movement is the signed high word of wParam, and one notch is 120. So -240 gives
    // -2, which would come out as a large positive number if the word were read as unsigned.
    host->WindowProc(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELPARAM(0, -240)), 0);
    host->WindowProc(nullptr, WM_MOUSEWHEEL, static_cast<WPARAM>(MAKELPARAM(0, 120)), 0);
    EXPECT_EQ(wheelLog.lines, (std::vector<std::string>{"UpdateMouseWheel: -2", "UpdateMouseWheel: 1"}));
    host->inputMgr.reset();
}

// A screen that says on the error stream when it goes.
class LoudScreen : public GAMECLASS {
public:
    explicit LoudScreen(const char* name) : name(name) {}
    // A death test runs in a child process, whose memory the test can't look into. What it writes
    // to the error stream is what the test can compare.
    ~LoudScreen() override { std::fprintf(stderr, "deleted %s\n", name); }
    bool Update(void*) override { return true; }
    const char* name;
};

TEST_F(HostMessagesTest, AltF4DeletesTheScreensTopFirstAndEndsTheProcess) {
    // In this style the child starts the test again from the beginning instead of continuing from
    // a copy of the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    host->context.console = nullptr;  // the host deletes its console on the way out
    host->stack->InsertAfter(new WINUPDATELIST(new LoudScreen("bottom"), nullptr));
    host->stack->InsertAfter(new WINUPDATELIST(new LoudScreen("top"), nullptr));
    host->WindowProc(nullptr, WM_SYSKEYDOWN, VK_F4, 0);  // F4 without Alt is a key like any other
    EXPECT_EQ(StackTopDownCount(), 2u);
    // Bit 29 of lParam says that Alt is held. The expected text also fixes the order: the top
    // screen has to go before the one below it.
    EXPECT_EXIT(host->WindowProc(nullptr, WM_SYSKEYDOWN, VK_F4, 1 << 29), ::testing::ExitedWithCode(0),
                "deleted top\ndeleted bottom");
}

TEST_F(HostMessagesTest, ClosingTheWindowShutsEverythingDown) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each message gets a child process of its own, so the host in the parent lives on for the
    // next one.
    for (UINT message : {WM_CLOSE, WM_DESTROY, WM_QUIT})
        EXPECT_EXIT(host->WindowProc(nullptr, message, 0, 0), ::testing::ExitedWithCode(0), "") << message;
}

}  // namespace
