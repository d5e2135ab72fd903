// The chat line parser, driven as the player drives it: lines typed into the HUD
// console's chat line (Enter hands them to the console's own text buffer), with the
// sample installation's texts, a recording controller, a host that keeps the short
// messages and a HUD that answers the chat target as the chat channel window would.
#include "iface/chatparser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/textrscmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "iface/configcommand.h"
#include "iface/hudfunctions.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextline.h"
#include "iface/sharedhudstate.h"
#include "iface/stringtreenode.h"
#include "kelvara/baseclient.h"
#include "mainmenu/mainmenudef.h"
#include "tests/support/buildpaths.h"
#include "tests/support/debugoutput.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testhudcontroller.h"
#include "tests/support/vfiles.h"

namespace {

using Lines = std::vector<std::string>;

// A text of the length that is no letter spam.
std::string Pattern(std::size_t length) {
    std::string text;
    while (text.size() < length) text += "chat ";
    // The loop can overshoot by up to four characters, and this cut makes the length exact: for
    // 239 it appends 48 times, reaches 240 and loses the last blank.
    text.resize(length);
    return text;
}

// A host without start-up that keeps the short messages as the main menu would and knows
// a few player names. Never deleted: a host's destructor ends the process.
class chatparser_test_Host : public BASEHOST {
public:
    // One store or clear request. A null text pointer becomes nullopt, so clearing a slot stays
    // distinct from storing an empty string in it.
    struct Write {
        std::int32_t letter;
        std::optional<std::string> text;
        bool operator==(const Write&) const = default;
    };

    chatparser_test_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    // Stands in for the host's message handler: each request is recorded first and then answered
    // from the maps a test has filled. Requests it doesn't know are answered with false and leave
    // no trace.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        switch (id) {
        case HostMessage::ExecuteCommand:
            if (data) commands.emplace_back(static_cast<const char*>(data));
            return true;
        case HostMessage::Screen1017: {
            EXPECT_EQ(size, sizeof(MACROREQUEST));
            MACROREQUEST request{};
            // The local copy still carries the caller's text pointer, so the memcpy further down
            // writes straight into the parser's buffer.
            std::memcpy(&request, data, sizeof request);
            EXPECT_EQ(request.size, 240);
            reads.push_back(request.index);
            // A letter with nothing stored leaves the caller's buffer untouched and is still
            // answered with true, so the return value alone does not tell an empty slot from a
            // filled one.
            const auto stored = messages.find(request.index);
            // As a stored slot lies in the settings: up to the buffer's size, perhaps
            // without a terminator.
            if (stored != messages.end())
                std::memcpy(request.text, stored->second.data(),
                            std::min<std::size_t>(stored->second.size(), static_cast<std::size_t>(request.size)));
            return true;  // the host answers whether or not a screen took it
        }
        case HostMessage::Screen1018: {
            EXPECT_EQ(size, sizeof(MACROREQUEST));
            MACROREQUEST request{};
            std::memcpy(&request, data, sizeof request);
            writes.push_back({request.index, request.text ? std::optional<std::string>(request.text) : std::nullopt});
            return true;
        }
        case ChatParser::HostNameLookup: {
            EXPECT_EQ(size, sizeof(CLIENTCACHELOOKUP));
            auto* lookup = static_cast<CLIENTCACHELOOKUP*>(data);
            lookups.push_back(lookup->id);
            const auto name = names.find(lookup->id);
            // The id is recorded before this check, so a failed look-up still shows up in lookups.
            if (lookup->category != 0 || name == names.end()) return false;
            // Hands out a pointer into the map's string, with the length beside it. The pointer
            // holds until names is changed or Reset clears it, so the caller has to use the name
            // within the same line.
            lookup->data = name->second.data();
            lookup->length = static_cast<WORD>(name->second.size());
            return true;
        }
        default:
            return false;
        }
    }
    // One host serves every test in the process, so whatever is not cleared here would show up in
    // the next case.
    void Reset() {
        commands.clear();
        reads.clear();
        writes.clear();
        lookups.clear();
        messages.clear();
        names.clear();
    }

    Lines commands;
    std::vector<std::int32_t> reads;
    std::vector<Write> writes;
    std::vector<std::uint32_t> lookups;
    std::map<std::int32_t, std::string> messages;  // by letter 0..25, stored as bytes
    std::map<std::uint32_t, std::string> names;    // category 0, by player id; unterminated
};

// Builds the host at the first call and returns the same one afterwards. The static is a raw
// pointer, so nothing destroys the host at process exit, as would happen with a static object or a
// smart pointer.
chatparser_test_Host& chatparser_test_TheHost() {
    static chatparser_test_Host* host = [] {
        auto* made = new chatparser_test_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class chatparser_test_Actor : public BASEWORLDACTOR {
public:
    chatparser_test_Actor() : BASEWORLDACTOR(nullptr) {}
    // Keeps the animation name of message 120. A block of 16 bytes starts with a pointer to the
    // name; any other size, or a null pointer, is recorded as an empty string.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != 120) return 0;
        const char* name = nullptr;
        if (size == 16) std::memcpy(&name, data, sizeof name);
        animations.emplace_back(name ? name : "");
        return 0;
    }
    Lines animations;  // "" for the message without an animation
};

// Declared ahead because the controller holds a pointer to the HUD. The controller's Receive reads
// the HUD's channel and is therefore defined below, after the full class.
class chatparser_test_Hud;

// The controller as the parser asks it: the chat lines it is handed (with the channel
// the HUD had selected at that moment), the texts forwarded to the HUD, the away state,
// the player id and the character information; the player lists through the base.
class chatparser_test_Controller : public testsupport::TestHudController {
public:
    struct Chat {
        std::string text;
        std::int32_t channel;
        bool operator==(const Chat&) const = default;
    };

    bool Receive(std::uint32_t id, std::int32_t size, void* data) override;

    chatparser_test_Hud* hud = nullptr;
    std::vector<Chat> chats;
    Lines forwarded;                    // message 202 with 4012
    std::vector<std::int32_t> away;     // message 203 kind 12: the byte
    // While this is empty, the question for the player id is answered with false and the caller's
    // value stays as it was.
    std::optional<std::int32_t> playerId;
    std::optional<std::int32_t> faction;  // nullopt: 1013 unanswered
    // Counted before the answer is decided, so an unanswered question counts as well.
    int infoAsks = 0;
};

// The HUD as the chat channel window answers it: the current channel, the direct
// partner or custom channel bits as the target, and what it was asked to do.
class chatparser_test_Hud : public IFACECHATHUD {
public:
    bool HudRequest(std::uint32_t id, std::int32_t size, void* data) override {
        switch (id) {
        // Answers with two 32-bit values, the channel and its target; channels other than 4 and 5
        // have target 0. A target of -1 is written too, but the call returns false. So on channel
        // 4 a directTarget of 0 gives {4, 0} and true, while -1 gives {4, -1} and false, which are
        // the two cases the direct chat test tells apart.
        case ChatParser::HudChatTarget: {
            EXPECT_EQ(size, 8);
            const std::int32_t target = channel == 4 ? directTarget : channel == 5 ? customTarget : 0;
            const std::int32_t answer[2] = {channel, target};
            std::memcpy(data, answer, sizeof answer);
            return target != -1;
        }
        case ChatParser::HudSystemText:
            // The size has to count the terminator: a text of three characters comes with size 4.
            EXPECT_EQ(size, static_cast<std::int32_t>(std::strlen(static_cast<const char*>(data)) + 1));
            systemTexts.emplace_back(static_cast<const char*>(data));
            return true;
        // The switch takes effect at once, so a chat line sent between two requests is recorded on
        // the channel it was really said on.
        case ChatParser::HudSetChatMode: {
            EXPECT_EQ(size, 4);
            std::int32_t mode = 0;
            std::memcpy(&mode, data, sizeof mode);
            modeRequests.push_back(mode);
            channel = mode;
            return true;
        }
        // The whole block is copied, because the quit test compares all sixteen bytes and not just
        // the command in front.
        case ChatParser::HudControl: {
            EXPECT_EQ(size, 16);
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            controls.emplace_back(bytes, bytes + size);
            return true;
        }
        default:
            // A request the tests don't expect fails the test outright, unlike in the host and the
            // actor, where unknown messages just get a negative answer.
            ADD_FAILURE() << "request " << id;
            return false;
        }
    }
    CTRLACTOR* GetController() override { return controller; }
    // Kept apart from the requests in modeRequests: a command that selects a channel for good
    // arrives here, while a line said once on another channel makes a pair of requests. Both move
    // the current channel.
    void SetChatMode(std::int32_t mode) override {
        chatModes.push_back(mode);
        channel = mode;
    }
    // List changes become short texts such as "add 0 Ann", so one comparison checks the call, the
    // list, the name and the order. A null name reads "(none)".
    void AddPlayerToList(std::int32_t list, const char* name) override {
        lists.push_back("add " + std::to_string(list) + " " + (name ? name : "(none)"));
    }
    void RemovePlayerFromList(std::int32_t list, std::int32_t id, const char* name) override {
        lists.push_back("remove " + std::to_string(list) + " " + std::to_string(id) + " " + (name ? name : "(none)"));
    }
    const STRINGTREENODE* GetChatKeywords() override { return keywords; }

    CTRLACTOR* controller = nullptr;
    // Only borrowed; the fixture creates the tree and frees it.
    STRINGTREENODE* keywords = nullptr;
    std::int32_t channel = 1;
    std::int32_t directTarget = 7;  // a partner
    std::int32_t customTarget = 1;
    Lines systemTexts;
    std::vector<std::int32_t> modeRequests;  // 4017
    std::vector<std::int32_t> chatModes;     // the window's own
    std::vector<std::vector<std::uint8_t>> controls;
    Lines lists;
};

// Checks the size of each block the parser sends and records what it holds. The blocks carry
// pointers of eight bytes, so the expected sizes hold for a 64-bit build.
bool chatparser_test_Controller::Receive(std::uint32_t id, std::int32_t size, void* data) {
    switch (id) {
    case ChatParser::MsgChatLine: {
        EXPECT_EQ(size, 8);
        const char* text = nullptr;
        std::memcpy(&text, data, sizeof text);
        // The text is copied during the call, since the block only points at it. The channel is
        // read now because the parser may switch back right after sending.
        chats.push_back({text ? text : "(null)", hud ? hud->channel : -1});
        return true;
    }
    case ChatParser::MsgHudForward: {
        EXPECT_EQ(size, 16);
        std::uint32_t request = 0;
        const char* text = nullptr;
        std::memcpy(&request, data, sizeof request);
        // The request number fills the first four bytes and the text pointer starts at offset 8,
        // where its alignment puts it; the four bytes between them are not looked at.
        std::memcpy(&text, static_cast<const char*>(data) + 8, sizeof text);
        EXPECT_EQ(request, 4012u);
        forwarded.emplace_back(text ? text : "(null)");
        return true;
    }
    case ChatParser::MsgPlayerAction: {
        EXPECT_EQ(size, 8);
        std::int32_t kind = 0;
        std::memcpy(&kind, data, sizeof kind);
        EXPECT_EQ(kind, 12);
        // The state byte follows the four bytes of the kind: 1 for away, 0 for back.
        away.push_back(static_cast<const std::uint8_t*>(data)[4]);
        return true;
    }
    case ChatParser::MsgPlayerId: {
        EXPECT_EQ(size, 4);
        std::int32_t before = 0;
        std::memcpy(&before, data, sizeof before);
        // The caller has to fill in -1 before asking, so that an unanswered question leaves a
        // value that is no player id.
        EXPECT_EQ(before, -1);
        if (!playerId) return false;
        std::memcpy(data, &*playerId, sizeof *playerId);
        return true;
    }
    case ChatParser::MsgCharInfo: {
        EXPECT_EQ(size, 48);
        ++infoAsks;
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (int i = 0; i < 48; ++i) EXPECT_EQ(bytes[i], 0) << "zeroed before the call, byte " << i;
        // Without an answer the block stays all zero, which the parser then sees as faction 0; the
        // custom channel test expects such a line to be sent.
        if (!faction) return false;
        static_cast<HUDCHARINFO*>(data)->faction = *faction;
        return true;
    }
    default:
        return TestHudController::Receive(id, size, data);
    }
}

class ChatParserTest : public ::testing::Test {
protected:
    // Builds the world around one console in an order that matters: the folders come before the
    // texts, because the text file is opened by a relative path, and the texts and the host are in
    // the context before the console is made from it.
    void SetUp() override {
        // The sample installation's own texts.
        std::filesystem::create_directories(logs / "Language/en");
        std::filesystem::copy_file(std::filesystem::path(testfiles::SourceDir()) / "data/Language/en/Text.ini",
                                   logs / "Language/en/Text.ini");
        SetSearchFolders({});
        // The base folder is the test's own log folder, so the scripts the tests write and the
        // console log they read belong to one test and don't mix with the installation's.
        SetBaseFolder(logs.path().string());
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        context.texts = texts.get();
        context.host = &chatparser_test_TheHost();
        // The host outlives the fixture, so the records of the test before have to go.
        chatparser_test_TheHost().Reset();

        console = std::make_unique<IFACECONSOLE>(&context, nullptr, nullptr);
        // The global is about to point at a member of this fixture. TearDown puts the old pointer
        // back, or the global would point at a destroyed object after the test.
        previousState = g_SharedHudState;
        g_SharedHudState = &state;
        state.hudTime = 100.0f;
        controller.hud = &hud;
        controller.actor = &actor;
        hud.controller = &controller;
        keywords = STRINGTREENODE::Create();
        // Ties the word "wave" to the animation OWAVE. The emote test relies on this entry, and
        // other lines with that word can trigger it too.
        STRINGTREENODE::Insert(keywords, "wave", "OWAVE");
        hud.keywords = keywords;
        SetIFACEChatHud(&hud);
    }
    void TearDown() override {
        // The global pointer goes first, so that nothing reaches the HUD, or the keyword tree it
        // hands out, once the tree is freed.
        SetIFACEChatHud(nullptr);
        STRINGTREENODE::Free(keywords);
        g_SharedHudState = previousState;
        // The console goes before the texts, since it was made from the context that points to
        // them.
        console.reset();
        texts.reset();
    }

    // Typed into the chat line and Enter pressed.
    void Type(const std::string& line) { console->InputText((line + "\r").c_str()); }
    // As a script or a short message hands it over.
    void Parse(const std::string& line) {
        // The length passed is that of the whole line without its terminator, whereas Type sends
        // the line through the console's chat line with a carriage return as Enter.
        Buffer().ParseChatLine(line.c_str(), static_cast<std::int32_t>(line.size()));
    }
    IFACETEXTBUFFER& Buffer() { return *console->GetTextBuffer(); }
    chatparser_test_Host& Host() { return chatparser_test_TheHost(); }
    const char* Text(std::uint16_t id, std::uint16_t group) { return texts->GetText(id, group); }
    // The buffer's lines after the two empty records.
    Lines Shown() {
        Lines lines;
        const IFACETEXTLINEREC* line = Buffer().GetFirstLine();
        // The two leading records are there after Clear as well; otherwise the first echo after
        // Next would be skipped. The null check covers a shorter list.
        for (int skip = 0; line && skip < 2; ++skip) line = line->GetNext();
        for (; line; line = line->GetNext()) lines.emplace_back(line->GetText());
        return lines;
    }
    // A fresh start for the next case of a table, well past the anti-spam times.
    void Next() {
        Buffer().Clear();
        // A mark left over would turn the next typed line into a reply and send it to the direct
        // channel.
        Buffer().ClearMarkedLine();
        // The clock moves on and is not set back, because the buffer keeps the time of its last
        // chat line. Ten seconds are more than both limits, 0.5 s for any line and 2 s for a
        // repeated one.
        state.hudTime += 10.0f;
        hud.channel = 1;
        hud.directTarget = 7;
        hud.customTarget = 1;
        hud.systemTexts.clear();
        hud.modeRequests.clear();
        hud.chatModes.clear();
        hud.controls.clear();
        hud.lists.clear();
        controller.chats.clear();
        controller.forwarded.clear();
        controller.away.clear();
        controller.infoAsks = 0;
        actor.animations.clear();
        // This also empties the stored messages and names, so a case has to fill them after
        // calling Next. The controller's playerId, faction and lists are not reset here and last
        // for the whole test unless a case changes them.
        Host().Reset();
        state.chatChannel = 1;
    }
    std::string ConsoleLog() const {
        // The inner "logs" is a folder inside the test's own folder. If no log has been written
        // the result is empty, so a search in it fails with the test's own message.
        const auto path = logs / "logs" / "console.log";
        return std::filesystem::exists(path) ? testfiles::ReadFile(path) : std::string();
    }

    testfiles::SavedFolders savedFolders;
    testfiles::LogFolder logs;
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<IFACECONSOLE> console;
    SharedHudState state;
    SharedHudState* previousState = nullptr;
    chatparser_test_Hud hud;
    chatparser_test_Controller controller;
    chatparser_test_Actor actor;
    STRINGTREENODE* keywords = nullptr;
};

using Chat = chatparser_test_Controller::Chat;
using Chats = std::vector<Chat>;

// ---- the sample texts the parser shows

TEST_F(ChatParserTest, TheSampleInstallationHasEveryTextTheParserShows) {
    for (const auto& [id, group] : {std::pair<std::uint16_t, std::uint16_t>{62, 3}, {69, 3}, {203, 6}, {204, 6},
                                    {207, 6}, {90, 6}, {91, 6}}) {
        const char* text = Text(id, group);
        ASSERT_NE(text, nullptr) << id << "," << group;
        EXPECT_NE(std::string(text), "") << id << "," << group;
    }
    // The partner's name needs a place in this text; without the %s the message could not say who
    // is gone.
    EXPECT_NE(std::string(Text(203, 6)).find("%s"), std::string::npos);
}

// ---- channels

TEST_F(ChatParserTest, ChannelCommandsSelectOrSayOnceOnTheirChannel) {
    // A command without words selects its channel for good and fills selected. With words it is
    // said once: the line and then the bare words are echoed, and requests holds the switch there
    // and back, such as {3, 1} for "/team word" from channel 1. If that channel is already
    // current, requests stays empty. "/gmx" counts as "/gm", so the longer "/gmadmin" has to be
    // recognised before it.
    struct Case {
        std::string line;
        // Sets the HUD's channel only. The shared state still starts at 1 from Next, which is why
        // "/team word" said from channel 3 expects 1 in shared.
        std::int32_t startChannel;
        Lines shown;
        Chats chats;
        std::vector<std::int32_t> requests;  // HUDREQ_SETCHATMODE, in order
        std::vector<std::int32_t> selected;  // the window's current channel
        std::int32_t shared;                 // the shared state's channel afterwards
    } cases[] = {
        {"/gm", 1, {"/gm"}, {}, {}, {253}, 253},
        {"/gmx", 1, {"/gmx"}, {}, {}, {253}, 253},
        {"/GM", 1, {"/GM"}, {}, {}, {253}, 253},
        {"/gmadmin", 1, {"/gmadmin"}, {}, {}, {254}, 254},
        {"/admin", 1, {"/admin"}, {}, {}, {255}, 255},
        {"/direct", 1, {"/direct"}, {}, {}, {4}, 4},
        {"/team", 1, {"/team"}, {}, {}, {3}, 3},
        {"/local", 3, {"/local"}, {}, {}, {1}, 1},
        {"/clan", 1, {"/clan"}, {}, {}, {2}, 2},
        {"/custom", 1, {"/custom"}, {}, {}, {5}, 5},
        {"/buddy", 1, {"/buddy"}, {}, {}, {0}, 0},
        {"/team word", 1, {"/team word", "word"}, {{"word", 3}}, {3, 1}, {}, 1},
        {"/team word", 3, {"/team word", "word"}, {{"word", 3}}, {}, {}, 1},
        {"/t  two words", 1, {"/t  two words", "two words"}, {{"two words", 3}}, {3, 1}, {}, 1},
        {"/l hi", 3, {"/l hi", "hi"}, {{"hi", 1}}, {1, 3}, {}, 1},
        {"/local hi", 3, {"/local hi", "hi"}, {{"hi", 1}}, {1, 3}, {}, 1},
        {"/c hi", 1, {"/c hi", "hi"}, {{"hi", 2}}, {2, 1}, {}, 1},
        {"/clan hi", 1, {"/clan hi", "hi"}, {{"hi", 2}}, {2, 1}, {}, 1},
        {"/b hi", 1, {"/b hi", "hi"}, {{"hi", 0}}, {0, 1}, {}, 1},
        {"/buddy hi", 1, {"/buddy hi", "hi"}, {{"hi", 0}}, {0, 1}, {}, 1},
        {"/d hi", 1, {"/d hi", "hi"}, {{"hi", 4}}, {4, 1}, {}, 1},
        {"/direct hi", 1, {"/direct hi", "hi"}, {{"hi", 4}}, {4, 1}, {}, 1},
        {"/custom hi", 1, {"/custom hi", "hi"}, {{"hi", 5}}, {5, 1}, {}, 1},
        {"/admin hello", 1, {"/admin hello", "hello"}, {{"hello", 255}}, {255, 1}, {}, 1},
        {"/gmadmin hello", 1, {"/gmadmin hello", "hello"}, {{"hello", 254}}, {254, 1}, {}, 1},
        {"/gm hello", 1, {"/gm hello", "hello"}, {{"hello", 253}}, {253, 1}, {}, 1},
        // Without the blank the short forms are no commands.
        {"/d", 1, {"/d"}, {}, {}, {}, 1},
        {"/thello", 1, {"/thello"}, {}, {}, {}, 1},
        {"/whatever", 1, {"/whatever"}, {}, {}, {}, 1},
        // A channel command with nothing to say says nothing.
        {"/team    ", 1, {"/team    "}, {}, {}, {}, 1},
    };
    for (const Case& c : cases) {
        Next();
        // Has to come after Next, which puts the channel back to 1.
        hud.channel = c.startChannel;
        Type(c.line);
        EXPECT_EQ(Shown(), c.shown) << c.line;
        EXPECT_EQ(controller.chats, c.chats) << c.line;
        EXPECT_EQ(hud.modeRequests, c.requests) << c.line;
        EXPECT_EQ(hud.chatModes, c.selected) << c.line;
        EXPECT_EQ(state.chatChannel, c.shared) << c.line;
        // A refusal by the anti-spam rules would show up here, so this also proves that no row
        // passed or failed for that reason.
        EXPECT_EQ(hud.systemTexts, Lines{}) << c.line;
    }
}

TEST_F(ChatParserTest, EchoesAreTypedLinesAndReachTheConsoleLog) {
    Type("/team first words");
    Type("/gm");
    const IFACETEXTLINEREC* last = Buffer().GetLastLine();
    ASSERT_NE(last, nullptr);
    EXPECT_STREQ(last->GetText(), "/gm");
    EXPECT_EQ(last->own, 1) << "the history walk finds it";
    const std::string log = ConsoleLog();
    // The search text includes " > " directly before the words, so "first words" is not satisfied
    // by the log line of the full command.
    for (const char* line : {"/team first words", "first words", "/gm"})
        EXPECT_NE(log.find(std::string(" > ") + line + "\n"), std::string::npos) << line << "\n" << log;
}

TEST_F(ChatParserTest, AReplyGoesToTheDirectChannelAndTheSelectionComesBack) {
    hud.channel = 2;
    // The mark holds an index, the channel 4 and a name. While it is set, the next line goes to
    // channel 4 whatever is selected: the requests are 4 and then 2, back to the selection.
    Buffer().SetMarkedLine(7, 4, "Ann");
    Type("see you there");
    EXPECT_EQ(controller.chats, (Chats{{"see you there", 4}}));
    EXPECT_EQ(hud.modeRequests, (std::vector<std::int32_t>{4, 2}));
    EXPECT_EQ(hud.channel, 2);
    // Starts at 0 so that the -1 checked below must have been written by the call.
    std::int32_t index = 0;
    Buffer().GetMarkedLine(&index, nullptr, nullptr);
    EXPECT_EQ(index, -1) << "the next line is no reply";

    // Unmarked, the line stays on the selected channel.
    state.hudTime += 5.0f;
    // Two requests in total after this line means that the unmarked line caused no switch at all.
    Type("and again");
    EXPECT_EQ(controller.chats.back(), (Chat{"and again", 2}));
    EXPECT_EQ(hud.modeRequests.size(), 2u);
}

// ---- what cannot be said

TEST_F(ChatParserTest, DirectChatWithoutAPartnerSendsNothingAndSaysWhy) {
    // List 1 is the one "+direct" adds to. Its entry 42 is the id the parser has to look up in the
    // host's name cache when the partner is gone.
    controller.lists[1] = {42};
    struct Case {
        const char* what;
        std::int32_t target;
        std::optional<std::string> name;  // what the server's name cache holds for 42
        std::string shown;                // nullopt-free: the expected text
    } cases[] = {
        {"no partner", 0, std::nullopt, Text(204, 6)},
        {"a partner who left", -1, std::string("Zed"), std::string("Zed") + " is no longer reachable for direct chat."},
        {"a name that looks like a format", -1, std::string("%s%n%d"), "%s%n%d is no longer reachable for direct chat."},
        {"a long name is cut to 128", -1, std::string(300, 'n'),
         std::string(128, 'n') + " is no longer reachable for direct chat."},
        {"no name known: a blank", -1, std::nullopt, "  is no longer reachable for direct chat."},
    };
    for (const Case& c : cases) {
        Next();
        hud.channel = 4;
        hud.directTarget = c.target;
        // Set after Next, which empties the names. A case without a name leaves the cache empty,
        // so the look-up fails and a single blank takes the name's place; with the blank before
        // "is" that makes two.
        if (c.name) Host().names[42] = *c.name;
        Type("hello you");
        EXPECT_EQ(controller.chats, Chats{}) << c.what;
        EXPECT_EQ(controller.forwarded, Lines{c.shown}) << c.what;
        // The echo stays although nothing was sent; the reason goes to the controller as a
        // forwarded text and not to systemTexts.
        EXPECT_EQ(Shown(), Lines{"hello you"}) << c.what << ": the line itself is echoed";
        if (c.target < 0) {
            EXPECT_EQ(Host().lookups, std::vector<std::uint32_t>{42}) << c.what;
        }
    }
}

// Bit two has the value 4. With that target, factions 7, 11, 13 and 20 are turned away and others
// may speak, as may a player whose faction question goes unanswered. With targets 2 and 8 the same
// factions get through.
TEST_F(ChatParserTest, TheCustomChannelOfBitTwoIsClosedToFourFactions) {
    struct Case {
        std::int32_t target;
        std::optional<std::int32_t> faction;
        bool sent;
    } cases[] = {
        {4, 7, false}, {4, 11, false}, {4, 13, false}, {4, 20, false}, {4, 1, true},
        {4, 12, true}, {4, std::nullopt, true}, {2, 7, true}, {8, 20, true},
    };
    for (const Case& c : cases) {
        Next();
        hud.channel = 5;
        hud.customTarget = c.target;
        controller.faction = c.faction;
        // The same words in each row are no repeat for the anti-spam check, since Next clears the
        // buffer and moves the clock by ten seconds.
        Type("anyone here");
        const std::string what = std::to_string(c.target) + "/" + (c.faction ? std::to_string(*c.faction) : "-");
        EXPECT_EQ(controller.chats.size(), c.sent ? 1u : 0u) << what;
        EXPECT_EQ(controller.forwarded, c.sent ? Lines{} : Lines{Text(207, 6)}) << what;
        // The character information is asked for just once, and not at all when the target is
        // another channel.
        EXPECT_EQ(controller.infoAsks, c.target == 4 ? 1 : 0) << what;
    }
}

// ---- anti-spam

TEST_F(ChatParserTest, TooFastThenRepeatedThenAcceptedAfterTwoSeconds) {
    testsupport::DebugOutputRecorder debug;
    const std::string tooFast = Text(62, 3);
    // All times here are multiples of a quarter second, which a float holds exactly. The last step
    // is 13.25 - 11.25 = 2.0, so it tests the limit itself and shows that exactly two seconds are
    // enough.
    state.hudTime = 10.0f;
    Type("hello there");
    EXPECT_EQ(controller.chats.size(), 1u);

    state.hudTime = 10.25f;
    Type("something new");
    EXPECT_EQ(hud.systemTexts, Lines{tooFast}) << "within 0.5 s";

    state.hudTime = 11.25f;  // 1 s after the refused line: the last chat time moved with it
    Type("HELLO there");
    EXPECT_EQ(hud.systemTexts, (Lines{tooFast, tooFast})) << "among the last ten lines, ignoring case";
    // Both refusals show the same text, so the debug line is what tells them apart: the repeat
    // writes it and the line that came too fast does not.
    EXPECT_EQ(debug.Lines(), Lines{"found in history, anti-spam"});

    state.hudTime = 13.25f;
    Type("hello there");
    EXPECT_EQ(controller.chats.size(), 2u) << "2 s after the last try";
    EXPECT_EQ(Shown(), (Lines{"hello there", "hello there"})) << "refused lines are not echoed";
    EXPECT_EQ(hud.systemTexts.size(), 2u);
}

TEST_F(ChatParserTest, ARepeatFurtherBackThanTenLinesIsAccepted) {
    state.hudTime = 10.0f;
    Type("the old line");
    // System lines count among the last ten as well, so these ten push the old line to the
    // eleventh place.
    for (int i = 0; i < 10; ++i) Buffer().AddText(("system line " + std::to_string(i)).c_str(), 0);
    // One second is past the 0.5 s limit but inside the 2 s for repeats, so the distance in the
    // buffer alone lets the line through.
    state.hudTime = 11.0f;
    Type("the old line");
    EXPECT_EQ(controller.chats.size(), 2u);
    EXPECT_EQ(hud.systemTexts, Lines{});
}

TEST_F(ChatParserTest, StaffChannelsAndEmotesSkipTheTimeRulesButMeDoesNot) {
    state.hudTime = 10.0f;
    Type("first");
    struct Case {
        const char* line;
        bool sent;
    } cases[] = {
        {"/admin first", true},  // neither too fast nor a repeat for the staff channels
        {"/gm first", true},
        {"/emote waves", true},
        {"/e waves", true},
        {"/me waves", false},
        {"/team first", false},
        {"first", false},
    };
    for (const Case& c : cases) {
        // Cleared by hand and not with Next, which would move the clock by ten seconds and lift
        // the very rules tested here.
        controller.chats.clear();
        hud.systemTexts.clear();
        // Each line comes 0.1 s after the one before, well inside the 0.5 s limit, so a line is
        // sent only if its channel or command is exempt.
        state.hudTime += 0.1f;
        Type(c.line);
        EXPECT_EQ(controller.chats.size(), c.sent ? 1u : 0u) << c.line;
        EXPECT_EQ(hud.systemTexts, c.sent ? Lines{} : Lines{Text(62, 3)}) << c.line;
    }
}

// The two patterns as the Part writes them; the client runs loops, checked against these.
TEST(ChatSpamPatterns, TheLoopsAgreeWithTheRegularExpressions) {
    // The back reference asks for the same character again, case included: "aaa" matches and "aAa"
    // does not.
    const std::regex letter("^([a-zA-Z])\\1*$");
    const std::regex movement("^([wsadWSAD])\\1*$");
    const Lines lines = {"",     "a",    "aa",   "aaa",  "aaaa",  "AAA",  "aAa",  "aab",   "baa",   "ab",
                         "w",    "ww",   "WW",   "wW",   "www",   "s",    "ss",   "dd",    "DD",    "aa ",
                         " aa",  "111",  "11",   "zz",   "zzz",   "ZZZZ", "z z",  "\xe9\xe9\xe9", "--",  "...",
                         "qq",   "sdsd", "wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww", "hello", "www.", "a\xe1"};
    // The samples surround the limits: "aa" is too short for the letter rule, "ww" is enough for
    // the movement rule, "zz" breaks neither, and digits, signs and bytes above 127 are no
    // letters. The regular expressions know no minimum length, so it is added in the comparison.
    for (const std::string& line : lines) {
        EXPECT_EQ(IsRepeatedLetterSpam(line.data(), line.size()), line.size() >= 3 && std::regex_match(line, letter))
            << '"' << line << '"';
        EXPECT_EQ(IsMovementKeySpam(line.data(), line.size()), line.size() >= 2 && std::regex_match(line, movement))
            << '"' << line << '"';
    }
    // A null pointer is no spam even with a length that claims three characters.
    EXPECT_FALSE(IsRepeatedLetterSpam(nullptr, 3));
    EXPECT_FALSE(IsMovementKeySpam(nullptr, 3));
}

// The check looks at the words being said and not at the whole line, so "/team ww" is refused for
// its "ww". The staff channels are free of the time rules but not of this one, as "/admin aaa"
// shows.
TEST_F(ChatParserTest, LetterSpamIsRefusedWhateverTheTimeAndShortLinesPass) {
    struct Case {
        const char* line;
        bool sent;
    } cases[] = {
        {"aaa", false}, {"ww", false}, {"SSSS", false}, {"ddd", false}, {"ab", true},
        {"a", true},    {"w", true},   {"zz", true},    {"/admin aaa", false}, {"/team ww", false},
    };
    for (const Case& c : cases) {
        Next();
        Type(c.line);
        EXPECT_EQ(controller.chats.size(), c.sent ? 1u : 0u) << c.line;
        EXPECT_EQ(hud.systemTexts, c.sent ? Lines{} : Lines{Text(69, 3)}) << c.line;
    }
}

// ---- scripts and short messages

TEST_F(ChatParserTest, PrActionRunsItsScriptForOneToNinetyNine) {
    testfiles::WriteFile(logs / "ini/pr_action5.ini", "/clan\n");
    // The scripts for 100 and 0 do exist, so those two rows are refused for their number and not
    // for a missing file.
    testfiles::WriteFile(logs / "ini/pr_action100.ini", "/clan\n");
    testfiles::WriteFile(logs / "ini/pr_action0.ini", "/clan\n");
    // The number is read from the front of the argument: "05x" gives 5. Text without a number, a
    // negative one and one too large for an integer run nothing.
    struct Case {
        const char* line;
        bool ran;
    } cases[] = {
        {"/pr_action 5", true}, {"/PR_ACTION   5", true}, {"/pr_action 05x", true}, {"/pr_action 100", false},
        {"/pr_action 0", false}, {"/pr_action -5", false}, {"/pr_action five", false},
        {"/pr_action 99999999999999999999", false},
    };
    for (const Case& c : cases) {
        Next();
        Type(c.line);
        // The typed line is echoed after its work is done, so the list reads from the inside out:
        // the script's line, the "/exec" line built for it, then the command itself.
        const Lines shown = c.ran ? Lines{"/clan", "/exec ini\\pr_action5.ini", c.line} : Lines{c.line};
        EXPECT_EQ(Shown(), shown) << c.line;
        EXPECT_EQ(hud.chatModes, c.ran ? std::vector<std::int32_t>{2} : std::vector<std::int32_t>{}) << c.line;
    }
}

TEST_F(ChatParserTest, ExecRunsAScriptInsideTheInstallationOnly) {
    testfiles::WriteFile(logs / "ini/talk.txt", "/team\nHello from the script\n");
    Type("/exec ini\\talk.txt");
    EXPECT_EQ(hud.chatModes, std::vector<std::int32_t>{3});
    // The script's first line selects the team channel, and the second is said there. Its capital
    // H comes out small, so a line from a script arrives in lower case.
    EXPECT_EQ(controller.chats, (Chats{{"hello from the script", 3}}));
    EXPECT_EQ(Shown(), (Lines{"/team", "hello from the script", "/exec ini\\talk.txt"}));

    Next();
    Type("/exec ..\\..\\talk.txt");
    char missing[256];
    // Builds the expected message from the same text entry with the path put in. A path that
    // climbs out of the installation gets this message, and no line of a script runs.
    FormatDataText(missing, sizeof missing, Text(11, 3), "..\\..\\talk.txt");
    EXPECT_EQ(Shown(), (Lines{missing, "/exec ..\\..\\talk.txt"}));
    EXPECT_EQ(controller.chats, Chats{});
}

TEST_F(ChatParserTest, AShortMessageIsParsedAsTheLineItHolds) {
    // The letter becomes an index, "a" to 0 and "z" to 25, in either case. An argument that is no
    // letter is not even asked for at the host: "/sms 1" leaves reads empty although slot 0 is
    // filled. The slot of 241 characters is cut twice, to the 240 of the buffer by the host and to
    // 239 by the parser.
    struct Case {
        const char* what;
        const char* line;
        std::map<std::int32_t, std::string> stored;
        std::vector<std::int32_t> reads;
        Chats chats;
        Lines shown;
    } cases[] = {
        {"a chat line", "/sms a", {{0, "hello world"}}, {0}, {{"hello world", 1}}, {"hello world", "/sms a"}},
        {"letters fold", "/SMS  C", {{2, "/team on my way"}}, {2}, {{"on my way", 3}},
         {"/team on my way", "on my way", "/SMS  C"}},
        {"nothing stored", "/sms b", {}, {1}, {}, {"/sms b"}},
        {"no letter", "/sms 1", {{0, "x"}}, {}, {}, {"/sms 1"}},
        {"nothing after", "/sms ", {{0, "x"}}, {}, {}, {"/sms "}},
        {"a full slot without terminator is read to 239", "/sms z", {{25, Pattern(241)}}, {25},
         {{Pattern(239), 1}}, {Pattern(239), "/sms z"}},
    };
    for (const Case& c : cases) {
        Next();
        Host().messages = c.stored;
        Type(c.line);
        EXPECT_EQ(Host().reads, c.reads) << c.what;
        EXPECT_EQ(controller.chats, c.chats) << c.what;
        EXPECT_EQ(Shown(), c.shown) << c.what;
    }
}

// A short message that names itself, or a chain that comes back to one being expanded,
// is expanded at most once inside another and then shown as written.
TEST_F(ChatParserTest, AShortMessageThatNamesItselfEnds) {
    // The slot is read twice, for the typed command and for the one found in it. The third "/sms
    // a" is no longer expanded and is echoed as plain text, which makes three equal lines.
    Host().messages = {{0, "/sms a"}};
    Type("/sms a");
    EXPECT_EQ(Host().reads, (std::vector<std::int32_t>{0, 0}));
    EXPECT_EQ(Shown(), (Lines{"/sms a", "/sms a", "/sms a"}));

    Next();
    // Typed "a" expands to "b" and that to "c", where expansion stops: slots 0 and 1 are read and
    // slot 2 is not. The innermost line is echoed first.
    Host().messages = {{0, "/sms b"}, {1, "/sms c"}, {2, "/sms a"}};
    Type("/sms a");
    EXPECT_EQ(Host().reads, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(Shown(), (Lines{"/sms c", "/sms b", "/sms a"}));

    // One short message inside another still expands.
    Next();
    Host().messages = {{0, "/sms b"}, {1, "inner text"}};
    Type("/sms a");
    EXPECT_EQ(controller.chats, (Chats{{"inner text", 1}}));

    // And the guard is let go: the next typed line expands again.
    Next();
    Host().messages = {{0, "plain"}};
    Type("/sms a");
    EXPECT_EQ(controller.chats, (Chats{{"plain", 1}}));
}

TEST_F(ChatParserTest, ShortMessagesAreStoredAndClearedThroughTheHost) {
    using Write = chatparser_test_Host::Write;
    // The letter must stand alone, and text must follow it. Blanks before the text are dropped,
    // those at its end are kept, as in "text two ". A "+sms a" without text writes nothing and so
    // does not clear the slot; that takes "-sms a".
    struct Case {
        const char* line;
        std::vector<Write> writes;
    } cases[] = {
        {"+sms a hello", {{0, "hello"}}},
        {"+SMS   B   text two ", {{1, "text two "}}},
        {"+sms z /team on my way", {{25, "/team on my way"}}},
        {"+sms a", {}},
        {"+sms a ", {}},
        {"+sms ab hello", {}},
        {"+sms 1 hello", {}},
        {"-sms a", {{0, std::nullopt}}},
        {"-sms   Q", {{16, std::nullopt}}},
        {"-sms 3", {}},
        {"-sms ", {}},
    };
    for (const Case& c : cases) {
        Next();
        Type(c.line);
        EXPECT_EQ(Host().writes, c.writes) << c.line;
        EXPECT_EQ(Shown(), Lines{c.line}) << c.line;
        EXPECT_EQ(controller.chats, Chats{}) << c.line;
    }
}

// ---- lists, away, the rest

TEST_F(ChatParserTest, PlusAndMinusLinesEditTheListsAndTheAwayState) {
    // Set once before the loop, since Next does not touch it. The rows for "-team" and "-t" expect
    // this id in the removal.
    controller.playerId = 33;
    // The lists are 0 for the team, 1 for direct and 3 for ignored players. Names may hold blanks;
    // a missing one is passed as null. Removal from the ignore list goes by name with the id -1.
    // The away commands are not symmetric: "+away" accepts words after it but not blanks alone,
    // while "-away" must stand by itself.
    struct Case {
        const char* line;
        Lines lists;
        std::vector<std::int32_t> away;
    } cases[] = {
        {"+team Ann", {"add 0 Ann"}, {}},
        {"+t   Bob Builder", {"add 0 Bob Builder"}, {}},
        {"+team ", {"add 0 (none)"}, {}},
        {"-team", {"remove 0 33 (none)"}, {}},
        {"-t", {"remove 0 33 (none)"}, {}},
        {"+ignore Cy", {"add 3 Cy"}, {}},
        {"+i Cy", {"add 3 Cy"}, {}},
        {"-ignore Cy", {"remove 3 -1 Cy"}, {}},
        {"-i  ", {"remove 3 -1 (none)"}, {}},
        {"+direct Di", {"add 1 Di"}, {}},
        {"+d Di", {"add 1 Di"}, {}},
        {"+away", {}, {1}},
        {"+AWAY", {}, {1}},
        {"+away back soon", {}, {1}},
        {"+away   ", {}, {}},
        {"+awayx", {}, {}},
        {"-away", {}, {0}},
        {"-away now", {}, {}},
        {"+whatever", {}, {}},
        {"-", {}, {}},
    };
    for (const Case& c : cases) {
        Next();
        Type(c.line);
        EXPECT_EQ(Shown(), Lines{c.line}) << c.line;
        EXPECT_EQ(hud.lists, c.lists) << c.line;
        EXPECT_EQ(controller.away, c.away) << c.line;
        EXPECT_EQ(controller.chats, Chats{}) << c.line;
    }
    // Without the controller's answer the team leave does nothing.
    Next();
    // The question for the id now fails, and the removal must not go out with the -1 that was
    // filled in beforehand.
    controller.playerId.reset();
    Type("-team");
    EXPECT_EQ(hud.lists, Lines{});
}

TEST_F(ChatParserTest, ClsLeavesOnlyItsEcho) {
    Type("one line");
    Buffer().AddText("a system line", 0);
    Type("/cls");
    // The buffer is cleared before the command is echoed, so the echo survives.
    EXPECT_EQ(Shown(), Lines{"/cls"});
    Next();
    Type("/cls now");
    EXPECT_EQ(Shown(), Lines{"/cls now"}) << "only the exact command clears";
}

TEST_F(ChatParserTest, QuitAsksForTheCountdown) {
    Type("/quit");
    ASSERT_EQ(hud.controls.size(), 1u);
    // The block expected for the countdown has 1 in its first byte and zeros in the other fifteen.
    std::vector<std::uint8_t> expected(16, 0);
    expected[0] = 1;
    EXPECT_EQ(hud.controls[0], expected);
    EXPECT_EQ(Shown(), Lines{"/quit"});
    Next();
    Type("/quit now");
    EXPECT_TRUE(hud.controls.empty()) << "only the exact command";
}

TEST_F(ChatParserTest, SetLinesGoToTheHostsCommandParserWhenShort) {
    Type("/set ctrl_showclanarrows 1");
    // "/set gfx_x " has 11 characters, so 117 more make 128, the first length that is not passed
    // on. With one character less the line goes through.
    const std::string longLine = "/set gfx_x " + std::string(117, '1');  // 128 characters
    ASSERT_EQ(longLine.size(), 128u);
    Type(longLine);
    Type(longLine.substr(0, 127));
    // The command is handed over without its slash: of the 127 characters typed, 126 reach the
    // host. The line that is too long is missing here but is still echoed below.
    EXPECT_EQ(Host().commands, (Lines{"set ctrl_showclanarrows 1", longLine.substr(1, 126)}));
    EXPECT_EQ(Shown(), (Lines{"/set ctrl_showclanarrows 1", longLine, longLine.substr(0, 127)}));
}

TEST_F(ChatParserTest, EmotesPlayAndAreSaidLocally) {
    hud.channel = 3;
    Type("/emote wave to all");
    // The emote is said on channel 1 although channel 3 is selected, and the text keeps its
    // "/emote " in front.
    EXPECT_EQ(controller.chats, (Chats{{"/emote wave to all", 1}}));
    EXPECT_EQ(actor.animations, (Lines{"OWAVE", "OWAVE"})) << "the emote, then the said line's own look-up";
    EXPECT_EQ(Shown(), Lines{"/emote wave to all"}) << "no first echo";
    EXPECT_EQ(hud.channel, 3);

    Next();
    Type("/me waves");
    EXPECT_EQ(controller.chats, (Chats{{"/me waves", 1}}));
    Next();
    // An ordinary line plays the animation too when it contains a keyword from the tree, here
    // once.
    Type("I wave");
    EXPECT_EQ(actor.animations, Lines{"OWAVE"});
}

TEST_F(ChatParserTest, ConfigAnswersAsSystemTexts) {
    Type("/config iface.targetinfoy");
    ASSERT_EQ(hud.systemTexts.size(), 2u);
    // Searching backwards from position 0 can match only at the start, so the answer has to begin
    // with the setting's name and a blank.
    EXPECT_EQ(hud.systemTexts[0].rfind("iface.targetinfoy ", 0), 0u) << hud.systemTexts[0];
    EXPECT_EQ(Shown(), Lines{"/config iface.targetinfoy"});
}

// ---- bad input

TEST_F(ChatParserTest, ScriptedLinesTakeWhatTheChatLineWouldTake) {
    // Control bytes vanish without leaving a blank, so "he", a tab and "l" join up. Leading blanks
    // are skipped even when a control byte stands between them. The line ends at the given length,
    // at a terminator or at 767 characters, whichever comes first, and bytes above 127 are kept.
    struct Case {
        const char* what;
        std::string line;
        std::int32_t length;
        Lines shown;
    } cases[] = {
        {"control bytes dropped", std::string("\x01\x02he\tl\x1flo"), 9, {"hello"}},
        {"leading blanks skipped", "   \x01 hi", 7, {"hi"}},
        {"stops at the terminator", std::string("abc\0def", 7), 7, {"abc"}},
        {"a given length bounds it", "abcdef", 3, {"abc"}},
        {"767 characters at most", Pattern(1000), 1000, {Pattern(767)}},
        {"high bytes stay", "caf\xe9 \xff", 6, {"caf\xe9 \xff"}},
    };
    for (const Case& c : cases) {
        Next();
        // Called directly with an explicit length, because Type could pass neither an embedded
        // terminator nor a length shorter than the text.
        Buffer().ParseChatLine(c.line.data(), c.length);
        EXPECT_EQ(Shown(), c.shown) << c.what;
        ASSERT_EQ(controller.chats.size(), 1u) << c.what;
        EXPECT_EQ(controller.chats[0].text, c.shown[0]) << c.what;
    }
}

TEST_F(ChatParserTest, NothingAtAllForNoLineOrALineOfBlanks) {
    for (const std::string& line : {std::string(), std::string("    "), std::string("\x01\x02 \x1f  ")}) {
        Next();
        // Set after Next, which removes the mark. It stands for a reply the player has begun, and
        // an empty line must not use it up.
        Buffer().SetMarkedLine(9, 4, "Ann");
        const float before = Buffer().lastChatTime;
        Buffer().ParseChatLine(line.c_str(), static_cast<std::int32_t>(line.size()));
        // A negative length and a null pointer with a positive length count as no line, like the
        // empty one.
        Buffer().ParseChatLine(line.c_str(), -5);
        Buffer().ParseChatLine(nullptr, 12);
        EXPECT_EQ(Shown(), Lines{}) << '"' << line << '"';
        EXPECT_EQ(controller.chats, Chats{});
        // If an empty line took the chat time, the next real line could be refused as too fast.
        EXPECT_EQ(Buffer().lastChatTime, before) << "no chat time taken";
        std::int32_t index = -1;
        Buffer().GetMarkedLine(&index, nullptr, nullptr);
        EXPECT_EQ(index, 9) << "the reply target stays";
    }
}

TEST_F(ChatParserTest, EveryLineEndsTheHistoryWalk) {
    Type("first line");
    state.hudTime += 5.0f;
    Type("second line");
    console->GetChatLine()->OnKey(15);  // history back: the newest own line
    ASSERT_NE(Buffer().GetHistoryCursor(), nullptr);
    // Passed to the parser directly, so that typing in the chat line cannot be what ends the walk.
    // "/gm" says nothing, which shows that a mere command is enough.
    Parse("/gm");
    EXPECT_EQ(Buffer().GetHistoryCursor(), nullptr);
}

// Without a HUD of its own, the parser goes through the buffer's HUD root; without that
// it still echoes and sends nothing anywhere.
TEST_F(ChatParserTest, WithoutAnyHudLinesAreEchoedOnly) {
    SetIFACEChatHud(nullptr);
    Type("/team hello");
    Type("+away");
    Type("/quit");
    // The words after "/team" are still split off and echoed on their own, but the channel switch,
    // the away message and the countdown find nobody to ask and are dropped.
    EXPECT_EQ(Shown(), (Lines{"/team hello", "hello", "+away", "/quit"}));
    EXPECT_EQ(controller.chats, Chats{});
    EXPECT_TRUE(hud.modeRequests.empty());
}

}  // namespace
