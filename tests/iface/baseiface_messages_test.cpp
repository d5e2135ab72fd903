// The HUD root's message door: requests and events driven as tables against a HUD with
// a context (texts of its own, the chat console) and a recording controller; what they
// do is read from the console's text buffer, the modes, the situation flags and the
// stub windows' entry points.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/textrscmgr.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/basehost.h"
#include "host/rscfile.h"
#include "tests/support/cursorsheet.h"
#include "tests/support/guiscreen.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/hudchatmsgdata.h"
#include "iface/hudfunctions.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacecompass.h"
#include "iface/ifaceinventorywindow.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacecontainerwindow.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifacehelptextwindow.h"
#include "iface/ifaceplayertradewindow.h"
#include "iface/ifacequicktipwindow.h"
#include "iface/ifacerecentlist.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifacerequestwindow.h"
#include "iface/ifacemissioninfowindow.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetradewindow.h"
#include "iface/sharedhudstate.h"
#include "tests/support/inifolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/recordingsound.h"
#include "tests/support/vfiles.h"
#include "worldactor/player/ctrlactor.h"

namespace baseifacemessagestest {

// Stands in for the game's controller: Receive keeps a copy of each message in arrival order and
// gives back one preset answer. The other overrides are fixed replies that let the class be
// instantiated. Pointers inside a message are kept as raw addresses, so a test that follows one
// must do so while the data behind it still lives.
class DoorController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        // A null pointer or a size of zero or less is recorded as an empty vector: the end pointer
        // is then the begin pointer. The message still counts, so a test can tell an empty message
        // from none.
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        got.push_back({id, std::vector<std::uint8_t>(bytes, bytes + (bytes && size > 0 ? size : 0))});
        return answer;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    // Picks the messages of one id, oldest first. The number of entries is itself a result: tests
    // use it to show that something was sent once, or not a second time.
    std::vector<std::vector<std::uint8_t>> Of(std::uint32_t id) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& [what, bytes] : got)
            if (what == id) out.push_back(bytes);
        return out;
    }
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> got;
    // The reply to each message, whatever its id. A test sets it before a request whose result
    // depends on the controller, such as the passed-back event.
    bool answer = false;
};

// An actor with no behaviour of its own. The chat test gives it an id and puts it into the world
// so that a speech bubble has somebody to hang on.
class SpeakingActor : public BASEWORLDACTOR {
public:
    explicit SpeakingActor(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    std::int32_t ProcessMessage(std::uint32_t, std::int32_t, void*) override { return 0; }
};

// One printed console line. The colour is in the packed form of the text buffer, so it is compared
// with IFACECOLOR::Packed() and not with the four components.
struct Line {
    std::string text;
    std::uint32_t colour;
};

// A text is found by id and group together: {20, 3} and {20, 8} are two different texts, and one
// does not replace the other.
struct TextRow {
    std::uint16_t id, group;
    const char* text;
};

// The texts the door shows; a test may replace one before the HUD is made.
const std::vector<TextRow> kTexts = {
    {20, 3, "Buddy"},  {21, 3, "Local"}, {22, 3, "Clan"},  {23, 3, "Team"},
    {24, 3, "Direct"}, {25, 3, "Custom"}, {27, 3, "GM"},   {29, 3, "Admin"},
    {652, 3, "Traders"}, {902, 3, "(no key)"}, {19, 3, "Dead. %s to choose."}, {61, 3, "Dead. %s to wait."},
    {123, 6, "Too soon."},
};

// SetUp makes no HUD, because texts and context fields have to be in place before the constructor
// runs. Each test therefore calls Make first, and may call it again to start over with a fresh HUD
// on the same context and controller.
class HudDoor : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen size is global to the process. It is saved here and put back in TearDown so
        // that tests running later do not inherit 800 by 600.
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        ScreenWidth = 800;
        ScreenHeight = 600;
    }
    void TearDown() override {
        // The HUD goes first, while the texts it was made with still exist. The console pointer in
        // the context belongs to that HUD, so it is cleared right after, before anything can use
        // it.
        hud.reset();
        context.console = nullptr;
        texts.reset();
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
    }
    // Builds texts, then HUD, then play mode. A row in extra takes the place of the default with
    // the same id and group; other rows are added. With {19, 3, ...} in extra, the default 19 is
    // left out, so the manager gets that text once.
    void Make(const std::vector<TextRow>& extra = {}) {
        hud.reset();
        context.console = nullptr;
        texts = std::make_unique<TEXTRSCMGR>(&context);
        // Cleared after the assignment above has destroyed the old text manager, which had been
        // given the addresses of these cells.
        strings.clear();
        for (const TextRow& row : kTexts) {
            bool replaced = false;
            for (const TextRow& other : extra) replaced = replaced || (other.id == row.id && other.group == row.group);
            if (!replaced) AddText(row);
        }
        for (const TextRow& row : extra) AddText(row);
        texts->SetLastInChain();
        context.texts = texts.get();
        hud = std::make_unique<BASEIFACE>(&context, &controller);
        // The log lines reach the chat output through the HUD console.
        context.console = hud->GetConsole();
        hud->GetConsole()->SetEcho(1);
        // Each channel gets its own first component, 1 to 8, so that a line printed in the wrong
        // channel's colour cannot pass for the right one. The set is reached through a free
        // function and is shared by whatever HUD is current.
        IFACECOLORSET* colors = GetIFACEColorSet();
        colors->TeamChat = {{1, 0, 0, 255}};
        colors->ClanChat = {{2, 0, 0, 255}};
        colors->DirectChat = {{3, 0, 0, 255}};
        colors->CustomChat = {{4, 0, 0, 255}};
        colors->ZoneChat = {{5, 0, 0, 255}};
        colors->SysMessages = {{6, 0, 0, 255}};
        colors->LocalChat = {{7, 0, 0, 255}};
        colors->GameMessages = {{8, 0, 0, 255}};
        // Normal play, entered.
        ASSERT_TRUE(hud->Draw(0.1f, 1));
        // One frame is not relied on to enter a mode: SetHudMode and the constructor only request
        // it, and the entered mode is checked after the second draw.
        ASSERT_TRUE(hud->Draw(0.2f, 1));
        ASSERT_EQ(hud->GetEnteredMode(), HudMode::Play);
        // Zero first, so that Lines() cuts nothing off and returns the full count; that count then
        // becomes the mark. If the constructor and the first frames left 3 lines, the mark is 3
        // and a test sees the fourth line as its first.
        printed = 0;
        printed = Lines().size();
        // Drops what the HUD sent while it was being made, and also what an earlier HUD of the
        // same test sent. Tests that call Make in a loop and then expect exactly one answer depend
        // on this.
        controller.got.clear();
    }
    // The requested mode set as the keys and windows leave it: normal play and cursor
    // mode by drawn frames, the others by request.
    void Enter(std::int32_t mode) {
        // Other modes stay requests without a drawn frame, so the entered mode can lag behind the
        // requested one. The final check reads the requested mode, after the frames, to show that
        // drawing did not change it.
        hud->SetHudMode(mode);
        if (mode == HudMode::Play || mode == HudMode::Cursor) {
            ASSERT_TRUE(hud->Draw(time += 0.1f, 1));
            ASSERT_TRUE(hud->Draw(time += 0.1f, 1));
        }
        ASSERT_EQ(hud->GetHudMode(), mode);
    }
    // The manager takes the address of a string pointer, not the string. Each pointer therefore
    // has its own heap cell: when the vector grows, the unique_ptrs move but the cells stay where
    // they are.
    void AddText(const TextRow& row) {
        strings.push_back(std::make_unique<const char*>(row.text));
        texts->AddText(1, strings.back().get(), row.id, row.group);
    }
    // The lines printed since Make.
    std::vector<Line> Lines() const {
        std::vector<Line> out;
        const IFACETEXTLINEREC* line = hud->GetConsole()->GetTextBuffer()->GetFirstLine();
        // Steps over the two lines the buffer starts with, so that the results begin with real
        // text. A shorter buffer ends the loop on null and gives an empty result.
        for (int i = 0; i < 2 && line; ++i) line = line->GetNext();
        for (; line; line = line->GetNext()) out.push_back({line->GetText(), line->colour});
        // Cuts off the lines already dealt with: 5 lines with a mark of 3 leave the last 2. Tests
        // move the mark with "printed += Lines().size()", here 3 + 2 = 5. If the buffer holds
        // fewer lines than the mark, nothing is cut and the whole content is returned.
        if (out.size() >= printed) out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(printed));
        return out;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const Line& line : Lines()) out.push_back(line.text);
        return out;
    }
    // The overlay's chat bubbles, newest first.
    struct Bubble {
        std::string text;
        std::int32_t actorId;
    };
    std::vector<Bubble> Bubbles() const {
        std::vector<Bubble> out;
        const IFACERECENTLIST* list = hud->aux->GetRecentList();
        // Next(nullptr) gives the first entry and a null result ends the walk. The key of an entry
        // in this list is the actor's id; a missing name is read as an empty text, since
        // std::string must not be built from null.
        for (const IFACERECENTLISTENTRY* e = list->Next(nullptr); e; e = list->Next(e))
            out.push_back({IFACERECENTLIST::GetName(e) ? IFACERECENTLIST::GetName(e) : "", IFACERECENTLIST::GetKey(e)});
        return out;
    }
    // The help window's page, line by line (after the buffer's two empty lines).
    std::vector<std::string> HelpLines() const {
        std::vector<std::string> out;
        const IFACETEXTLINEREC* line = hud->helpText->GetTextBuffer()->GetFirstLine();
        for (int i = 0; i < 2 && line; ++i) line = line->GetNext();
        for (; line; line = line->GetNext()) out.push_back(line->GetText());
        return out;
    }
    // The block is taken by value, so whatever the door writes into it is lost. Requests that
    // answer through their data, such as the ping, the colours and the chat target, are sent with
    // HandleMessage directly and a buffer the test can read afterwards.
    bool Send(std::uint32_t id, std::vector<std::uint8_t> block) {
        return hud->HandleMessage(id, static_cast<std::int32_t>(block.size()), block.data());
    }
    // Writes the value's own bytes at a byte offset and grows the block with zeros if it is too
    // short. The memcpy makes any offset legal, aligned or not. A pointer is stored as its
    // address, so its target must outlive the send; the layouts used here leave 8 bytes for one.
    template <class T>
    static void Put(std::vector<std::uint8_t>& block, std::size_t at, T value) {
        if (block.size() < at + sizeof value) block.resize(at + sizeof value);
        std::memcpy(block.data() + at, &value, sizeof value);
    }
    // Four bytes for each value: Ints({1, 0, 0, 0}) is a block of 16 bytes. A plain brace list
    // passed to Send gives single bytes instead.
    static std::vector<std::uint8_t> Ints(std::initializer_list<std::int32_t> values) {
        std::vector<std::uint8_t> block;
        std::size_t at = 0;
        for (std::int32_t v : values) {
            Put(block, at, v);
            at += 4;
        }
        return block;
    }

    // Declared before the other members and so destroyed last: the folder and the context are
    // still there when the HUD and the texts go.
    testfiles::IniFolder folder;
    HOSTCONTEXT context{};
    DoorController controller;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::vector<std::unique_ptr<const char*>> strings;
    std::unique_ptr<BASEIFACE> hud;
    // The mark used by Lines(): how many console lines are already accounted for.
    std::size_t printed = 0;
    // Starts above the 0.2 that Make draws with, and is only ever increased, so the HUD sees its
    // clock run forward.
    float time = 1.0f;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

// --- chat lines

TEST_F(HudDoor, ChatLinesPrintByChannelAsTextAndShowChannelOneAboveTheSender) {
    testsupport::RecordingSound sound(context);  // a world to hold the sender's actor
    Make();
    SpeakingActor speaker(&context);
    // The id that the chat records carry in ActorId, which decides where a bubble hangs. SpeakerId
    // is a separate number and decides whether the line is ignored.
    speaker.SetId(77);
    ASSERT_TRUE(sound.World()->AddActor(&speaker));
    // A contact with bit 3 set silences player 42. The table tries it on channel 1 and on channel
    // 253, to show that a system channel makes no exception.
    HUDCONTACT ignored;
    ignored.playerId = 42;
    ignored.flags = 1u << 3;
    hud->GetSharedState()->contacts.push_back(ignored);
    hud->comlink->SetChannelMuted(2, true);

    IFACECOLORSET* colors = GetIFACEColorSet();
    const std::string thousand(1000, 'x');
    struct Case {
        const char* name;
        std::int32_t sender;
        std::int32_t channel;
        std::uint32_t sub;
        const char* who;
        std::string text;
        std::optional<std::string> printed;  // none: nothing printed
        const IFACECOLOR* colour;
        std::optional<std::string> bubble;  // above actor 77
    };
    // The names before the ">" come from kTexts: channel 253 shows text 27, "GM", channel 128
    // shows text 29, "Admin", and custom sub-channel 2 shows text 652, "Traders". Bubbles are
    // expected on channel 1 alone. An action reads "* Vera waves" on the console but "* waves *"
    // above the actor, where the name is not needed.
    const std::vector<Case> cases = {
        {"a local line", 5, 1, 0, "Vera", "hello", "Vera : hello", &colors->LocalChat, "hello"},
        {"an action line", 5, 1, 0, "Vera", "/me waves", "* Vera waves", &colors->LocalChat, "* waves *"},
        {"an emote prints and shows nothing", 5, 1, 0, "Vera", "/e wave", std::nullopt, nullptr, std::nullopt},
        {"the long emote form", 5, 1, 0, "Vera", "/emote laugh", std::nullopt, nullptr, std::nullopt},
        {"a null name", 5, 1, 0, nullptr, "hi", "(unknown) : hi", &colors->LocalChat, "hi"},
        {"percent signs print as written", 5, 1, 0, "Vera", "100% %s %n %d", "Vera : 100% %s %n %d",
         &colors->LocalChat, "100% %s %n %d"},
        {"a written line end prints as written", 5, 1, 0, "Vera", "a\\nb", "Vera : a\\nb", &colors->LocalChat,
         "a\\nb"},
        {"channel 253", -1, 253, 0, "Bob", "server down", "GM> Bob : server down", &colors->SysMessages, std::nullopt},
        {"channel 254 shares the colour", -1, 254, 0, "Bob", "x", std::nullopt, &colors->SysMessages, std::nullopt},
        {"team", 5, 3, 0, "Tam", "go", "Team> Tam : go", &colors->TeamChat, std::nullopt},
        {"buddy", 5, 0, 0, "Tam", "go", "Buddy> Tam : go", &colors->TeamChat, std::nullopt},
        {"direct", 5, 4, 0, "Tam", "psst", "Direct> Tam : psst", &colors->DirectChat, std::nullopt},
        {"custom sub-channel", 5, 5, 2, "Tam", "sell", "Traders> Tam : sell", &colors->CustomChat, std::nullopt},
        {"zone", 5, 128, 0, "Tam", "hey", "Admin> Tam : hey", &colors->ZoneChat, std::nullopt},
        {"an ignored sender", 42, 1, 0, "Pest", "spam", std::nullopt, nullptr, std::nullopt},
        {"an ignored sender on a system channel", 42, 253, 0, "Pest", "spam", std::nullopt, nullptr, std::nullopt},
        {"a muted channel", 5, 2, 0, "Tam", "clan", std::nullopt, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The HUD is shared by the whole table. Moving the mark and emptying the bubble list make
        // each row see its own output alone.
        printed += Lines().size();
        hud->aux->GetRecentList()->Clear();
        HUDCHATMSGDATA line;
        line.SpeakerId = c.sender;
        line.Channel = c.channel;
        line.CustomChannel = c.sub;
        line.Name = c.who;
        line.Text = c.text.c_str();
        // Every row names the actor that is in the world, so a missing bubble is due to the
        // channel, the text or the sender and not to an unknown actor.
        line.ActorId = 77;
        // The result is true for ignored, muted and emote lines too: it says the request was
        // taken, not that something was printed.
        EXPECT_TRUE(hud->HandleMessage(HUDREQ_CHATLINE, sizeof line, &line));
        const std::vector<Line> lines = Lines();
        // Three outcomes: with a text, one line must match in text and colour; with a colour
        // alone, as for channel 254, one line must appear and only its colour is compared; with
        // neither, nothing may be printed.
        if (c.printed) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].text, *c.printed);
            EXPECT_EQ(lines[0].colour, c.colour->Packed());
        } else if (c.colour) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].colour, c.colour->Packed());
        } else {
            EXPECT_TRUE(lines.empty());
        }
        const std::vector<Bubble> speech = Bubbles();
        if (c.bubble) {
            ASSERT_EQ(speech.size(), 1u);
            EXPECT_EQ(speech[0].text, *c.bubble);
            EXPECT_EQ(speech[0].actorId, 77);
        } else {
            EXPECT_TRUE(speech.empty());
        }
    }

    // A thousand characters print as text, cut to the console's line.
    printed += Lines().size();
    HUDCHATMSGDATA line;
    line.SpeakerId = 5;
    line.Channel = 1;
    line.Name = "Vera";
    line.Text = thousand.c_str();
    line.ActorId = 77;
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_CHATLINE, sizeof line, &line));
    const std::vector<std::string> cut = Texts();
    ASSERT_EQ(cut.size(), 1u);
    // rfind with position 0 tests for a prefix. "Vera : " takes 7 of the 255 characters, so at
    // most 248 of the thousand are left.
    EXPECT_EQ(cut[0].rfind("Vera : xxxx", 0), 0u);
    EXPECT_LE(cut[0].size(), 255u);

    // A real line end is no format either: the buffer breaks the line there.
    printed += Lines().size();
    // The sender stands in front of the first part only; the rest of the text starts a line of its
    // own, with its "%s" untouched.
    line.Text = "a\nb %s";
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_CHATLINE, sizeof line, &line));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Vera : a", "b %s"}));

    // An action's bubble holds at most 250 characters of it.
    hud->aux->GetRecentList()->Clear();
    // The four characters "/me " do not count towards the limit. The bubble keeps 250 of the
    // thousand and, with "* " and " *" around them, is 254 characters long.
    const std::string longAction = "/me " + thousand;
    line.Text = longAction.c_str();
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_CHATLINE, sizeof line, &line));
    const std::vector<Bubble> speech = Bubbles();
    ASSERT_EQ(speech.size(), 1u);
    EXPECT_EQ(speech[0].text, "* " + std::string(250, 'x') + " *");

    // Without the sender's actor nothing shows above anyone; a short record does nothing.
    hud->aux->GetRecentList()->Clear();
    // No actor in the world has the id 78. The mark is moved once more after this send, so that
    // the next check covers the short record alone.
    line.ActorId = 78;
    line.Text = "where am I";
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_CHATLINE, sizeof line, &line));
    EXPECT_TRUE(Bubbles().empty());
    printed += Lines().size();
    // One byte short of the record. The answer is still true, unlike the short mail or colour
    // blocks elsewhere in these tests, so only the empty output shows that it was dropped.
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_CHATLINE, sizeof line - 1, &line));
    EXPECT_TRUE(Lines().empty());
    // The speaker and the sound are locals of this test and are destroyed before TearDown runs.
    // The world must let go of the actor while it exists, and the HUD has to go here and not in
    // TearDown.
    sound.World()->RemoveActor(&speaker);
    hud.reset();  // before the sound road goes
    context.console = nullptr;
}

TEST_F(HudDoor, DirectChatRecordsTheSenderInTheRecentList) {
    Make();
    HUDCHATMSGDATA line;
    line.SpeakerId = 9;
    line.Channel = 4;
    line.Name = "Ada";
    line.Text = "hi";
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_CHATLINE, sizeof line, &line));
    // This is the HUD's own list of chat partners, not the overlay's bubble list that Bubbles()
    // reads. Its key is the SpeakerId, 9, because a reply goes to the player and not to an actor.
    IFACERECENTLIST* recent = hud->GetRecentList();
    ASSERT_EQ(recent->Count(), 1u);
    IFACERECENTLISTENTRY* first = recent->Next(nullptr);
    EXPECT_STREQ(IFACERECENTLIST::GetName(first), "Ada");
    EXPECT_EQ(IFACERECENTLIST::GetKey(first), 9);
}

// --- modes and answers, as a table

TEST_F(HudDoor, RequestsChangeTheRequestedModeAndAnswerAsTheirRowsSay) {
    Make();
    const char yes[] = "1";
    const char no[] = "";
    // The answer record as the door receives it: kind at byte 0, request id at 4, a 16-bit payload
    // size at 8 and the payload's address at 16, 24 bytes in total. The payload itself stays in
    // the arrays above, which outlive the table.
    auto answer = [](std::int32_t kind, const char* text) {
        std::vector<std::uint8_t> block(24, 0);
        Put(block, 0, kind);
        Put(block, 4, std::int32_t{3});
        Put(block, 8, std::uint16_t{1});
        Put(block, 16, text);
        return block;
    };
    // The sub-code is at byte 0 and the address of a one-byte argument at byte 8. The argument is
    // passed by address, which is why on and off are named variables that live as long as the
    // rows.
    auto trigger = [](std::int32_t sub, const std::uint8_t* argument) {
        std::vector<std::uint8_t> block(16, 0);
        Put(block, 0, sub);
        Put(block, 8, argument);
        return block;
    };
    const std::uint8_t on = 1, off = 0;
    struct Case {
        const char* name;
        std::int32_t from;  // the requested mode before
        std::uint32_t id;
        std::vector<std::uint8_t> block;
        // What HandleMessage returns. False does not mean that nothing happened: a quit answered
        // with yes returns false and still moves the HUD to the countdown. So the result and the
        // mode are checked separately.
        bool result;
        std::int32_t to;
    };
    const std::vector<Case> cases = {
        {"leaving cursor mode", HudMode::Cursor, HUDREQ_LEAVECURSOR, {}, true, HudMode::LeaveCursor},
        {"leaving cursor mode outside it", HudMode::Play, HUDREQ_LEAVECURSOR, {}, true, HudMode::Play},
        {"drone on", HudMode::Play, HUDREQ_DRONEMODE, {1}, true, HudMode::Drone},
        {"drone off", HudMode::Drone, HUDREQ_DRONEMODE, {0}, true, HudMode::Play},
        {"drone off elsewhere", HudMode::Cursor, HUDREQ_DRONEMODE, {0}, true, HudMode::Cursor},
        {"drone without its byte", HudMode::Play, HUDREQ_DRONEMODE, {}, false, HudMode::Play},
        {"the countdown by control", HudMode::Play, HUDREQ_CONTROL, Ints({1, 0, 0, 0}), true, HudMode::Countdown},
        {"quit answered yes", HudMode::Play, HUDREQ_REQUESTANSWER, answer(15, yes), false, HudMode::Countdown},
        {"quit answered no", HudMode::Cursor, HUDREQ_REQUESTANSWER, answer(15, no), false, HudMode::Play},
        {"another answer", HudMode::Cursor, HUDREQ_REQUESTANSWER, answer(3, yes), false, HudMode::Cursor},
        {"a short answer", HudMode::Play, HUDREQ_REQUESTANSWER, std::vector<std::uint8_t>(16, 0), false,
         HudMode::Play},
        {"trigger sub-code 7", HudMode::Cursor, HUDREQ_TRIGGER, trigger(7, &on), false, HudMode::Cursor},
        {"restricted on", HudMode::Play, HUDREQ_TRIGGER, trigger(HUDTRIGGER_RESTRICTED, &on), true,
         HudMode::Restricted},
        {"restricted off", HudMode::Restricted, HUDREQ_TRIGGER, trigger(HUDTRIGGER_RESTRICTED, &off), true,
         HudMode::Play},
        {"restricted off elsewhere", HudMode::Drone, HUDREQ_TRIGGER, trigger(HUDTRIGGER_RESTRICTED, &off), true,
         HudMode::Drone},
        {"respawn by the replicator", HudMode::Play, HUDREQ_RESPAWN, {}, true, HudMode::Replicator},
        {"the player's context menu", HudMode::Play, HUDREQ_PLAYERCONTEXT, Ints({12}), true, HudMode::EnterCursor},
        {"no context target", HudMode::Play, HUDREQ_PLAYERCONTEXT, Ints({1023}), true, HudMode::Play},
        {"a dialogue starts", HudMode::Cursor, HUDEVT_DIALOGSTART, {}, true, HudMode::Dialogue},
        {"a value accepted without effect", HudMode::Play, HUDREQ_AUXVALUE, Ints({0}), false, HudMode::Play},
        {"an id between", HudMode::Play, 4009, Ints({0}), false, HudMode::Play},
        {"an id outside", HudMode::Play, 9999, Ints({0}), false, HudMode::Play},
        {"a ping too short", HudMode::Play, HUDREQ_PING, std::vector<std::uint8_t>(20, 0), false, HudMode::Play},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One HUD runs through all rows, so the starting mode is set anew each time and does not
        // depend on where the row before ended.
        Enter(c.from);
        // HandleMessage takes writable data while the rows are const, hence the copy. An empty
        // block is sent as a null pointer with size 0, so those rows also cover requests without
        // any data.
        std::vector<std::uint8_t> block = c.block;
        EXPECT_EQ(hud->HandleMessage(c.id, static_cast<std::int32_t>(block.size()), block.empty() ? nullptr : block.data()),
                  c.result);
        EXPECT_EQ(hud->GetHudMode(), c.to);
    }
    // Only the other kinds of answers reach the controller, as its message 203.
    const auto answers = controller.Of(203);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].size(), 24u);
    // The forwarded block has a 9 in front, which moves the fields up by four bytes: the kind 3
    // from byte 0 to 4, and the id 3 from byte 4 to 8. The quit answers were handled in the HUD
    // and the 16-byte one was too short, so one answer is left.
    std::int32_t head[3] = {};
    std::memcpy(head, answers[0].data(), sizeof head);
    EXPECT_EQ(head[0], 9);
    EXPECT_EQ(head[1], 3);
    EXPECT_EQ(head[2], 3);
}

TEST_F(HudDoor, APingMarksItsByteAndColoursComeBackAsTheSetHasThem) {
    Make();
    // The door answers by writing into byte 20, so 21 bytes is the least it accepts; the mode
    // table sends 20 and gets false.
    std::vector<std::uint8_t> ping(21, 0);
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_PING, static_cast<std::int32_t>(ping.size()), ping.data()));
    EXPECT_EQ(ping[20], 1);
    // Room for two colours of four floats, 32 bytes: first Default, then DefaultText. The values
    // come back in the range of the set, not scaled to 0 to 1. One byte less, 31, is refused.
    float colours[8] = {};
    GetIFACEColorSet()->Default = {{10, 20, 30, 40}};
    GetIFACEColorSet()->DefaultText = {{50, 60, 70, 80}};
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_GETCOLORS, sizeof colours, colours));
    EXPECT_EQ(std::vector<float>(colours, colours + 8), (std::vector<float>{10, 20, 30, 40, 50, 60, 70, 80}));
    EXPECT_FALSE(hud->HandleMessage(HUDREQ_GETCOLORS, 31, colours));
}

// --- situations

TEST_F(HudDoor, AContainerOpenedDuringADialogueKeepsTheDialogueAndReturnsToCursorMode) {
    Make();
    EXPECT_TRUE(Send(HUDEVT_DIALOGSTART, {}));
    ASSERT_EQ(hud->GetHudMode(), HudMode::Dialogue);
    EXPECT_EQ(hud->GetDialogueReturnMode(), static_cast<std::uint32_t>(HudMode::Play));
    // The kind is the first byte, and 0 asks for the container window. The full 24 bytes are sent
    // so that the test can check that the window is handed the whole block.
    std::vector<std::uint8_t> open(24, 0);
    EXPECT_TRUE(Send(HUDEVT_CONTAINEROPEN, open));
    EXPECT_EQ(hud->GetHudMode(), HudMode::Dialogue);
    EXPECT_EQ(hud->GetDialogueReturnMode(), static_cast<std::uint32_t>(HudMode::EnterCursor));
    EXPECT_TRUE(hud->IsContainerOpen());
    EXPECT_TRUE(static_cast<IFACEWINDOW*>(hud->container)->IsOpen());
    // An opened window moves to the front of the list, ahead of the others.
    EXPECT_EQ(hud->Windows().front(), static_cast<IFACEWINDOW*>(hud->container));
    ASSERT_EQ(hud->container->CallsOf("Open").size(), 1u);
    EXPECT_EQ(hud->container->CallsOf("Open")[0].data.size(), 24u) << "the window gets the data";

    // Situations refused in a dialogue say so and answer false.
    const std::uint8_t on = 1;
    // The single byte asks for the trade to be activated. The refusal happens before any flag or
    // window is touched, which the combined check after these requests shows.
    EXPECT_FALSE(Send(HUDEVT_TRADECOM, {on}));
    EXPECT_FALSE(Send(HUDEVT_OUTFITTER, std::vector<std::uint8_t>(32, 1)));
    EXPECT_FALSE(Send(HUDREQ_OPENGENELINK, std::vector<std::uint8_t>(8, 0)));
    EXPECT_FALSE(Send(HUDREQ_OPENHOLOARENA, {}));
    EXPECT_FALSE(Send(HUDREQ_PLAYERCONTEXT, Ints({12})));
    EXPECT_FALSE(hud->IsPlayerTradeOpen() || hud->IsOutfitterOpen() || hud->IsGeneLinkOpen() || hud->IsHoloarenaOpen());
    // One list proves order and count: the container's line comes first, then one line for each of
    // the five refusals, in the order they were sent.
    const std::vector<std::string> said = Texts();
    const std::vector<std::string> expected = {
        "Msg : Activate Container",
        "rejected Msg : (De-)Activate TradeCom while in dialog mode",
        "rejected Msg : (De-)Activate Outfitter while in dialog mode",
        "rejected Msg : Open GeneLink window while in dialog mode",
        "rejected Msg : Open Holoarena window while in dialog mode",
        "rejected Msg : (De-)Activate Player Context Menu while in dialog mode",
    };
    EXPECT_EQ(said, expected);

    // The close restores the mode saved at the open: the dialogue's.
    EXPECT_TRUE(Send(HUDEVT_CONTAINERCLOSE, {}));
    EXPECT_FALSE(hud->IsContainerOpen());
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->container)->IsOpen());
    EXPECT_EQ(hud->GetHudMode(), HudMode::Dialogue);
}

TEST_F(HudDoor, ContainerKindsOpenTheirWindowAndASecondOpenOnlyAsksForCursorMode) {
    Make();
    struct Case {
        const char* name;
        std::uint8_t kind;
        IFACEWINDOW* window;
    };
    const Case cases[] = {{"NPC trade", 1, hud->trade}, {"a container", 0, hud->container}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mode is only requested, without frames. That is enough here, because the door saves
        // and compares the requested mode.
        hud->SetHudMode(HudMode::Play);
        EXPECT_TRUE(Send(HUDEVT_CONTAINEROPEN, {c.kind}));
        EXPECT_TRUE(c.window->IsOpen());
        EXPECT_EQ(hud->GetHudMode(), HudMode::EnterCursor);
        // Goes back to play while the window stays open, as a player may do. The second open must
        // ask for the cursor again although there is no window left to open.
        hud->SetHudMode(HudMode::Play);
        EXPECT_TRUE(Send(HUDEVT_CONTAINEROPEN, {c.kind}));
        EXPECT_EQ(hud->GetHudMode(), HudMode::EnterCursor);
        EXPECT_TRUE(Send(HUDEVT_CONTAINERCLOSE, {}));
        EXPECT_FALSE(c.window->IsOpen());
        EXPECT_EQ(hud->GetHudMode(), HudMode::LeaveCursor) << "the mode of the first open (play asks for 3)";
    }
    EXPECT_FALSE(Send(HUDEVT_CONTAINEROPEN, {})) << "no kind byte";
}

TEST_F(HudDoor, ThePlayerTradeClosesToNormalPlayAndTellsTheController) {
    Make();
    Enter(HudMode::Cursor);
    // One byte, 1 to open and 0 to close. The same byte is what the controller is told on closing,
    // as its message 192.
    EXPECT_TRUE(Send(HUDEVT_TRADECOM, {1}));
    EXPECT_TRUE(hud->IsPlayerTradeOpen());
    EXPECT_TRUE(static_cast<IFACEWINDOW*>(hud->playerTrade)->IsOpen());
    EXPECT_EQ(hud->GetHudMode(), HudMode::EnterCursor);
    EXPECT_TRUE(Send(HUDEVT_TRADECOM, {0}));
    EXPECT_FALSE(hud->IsPlayerTradeOpen());
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->playerTrade)->IsOpen());
    EXPECT_EQ(hud->GetHudMode(), HudMode::Play) << "0, not the cursor mode before the trade";
    EXPECT_EQ(controller.Of(192), (std::vector<std::vector<std::uint8_t>>{{0}}));
    // The request is still answered with true; what must not happen is a second message to the
    // controller.
    EXPECT_TRUE(Send(HUDEVT_TRADECOM, {0}));
    EXPECT_EQ(controller.Of(192).size(), 1u) << "a closed trade is not closed again";
}

TEST_F(HudDoor, TheCodeEntryOpensOnceAndACodeTooSoonAfterTheTerminalsIsRefused) {
    Make();
    std::vector<std::uint8_t> entry(8, 0);
    EXPECT_TRUE(Send(HUDEVT_CODEENTRY, entry));
    EXPECT_TRUE(hud->IsCodeEntryOpen());
    EXPECT_EQ(hud->GetHudMode(), HudMode::EnterCursor);
    EXPECT_FALSE(Send(HUDEVT_CODEENTRY, entry)) << "already open";

    std::vector<std::uint8_t> code(16, 7);
    // The 16 bytes are passed on unchanged as the controller's message 195. They are all 7 so that
    // a lost or shifted part would show in the comparison.
    EXPECT_TRUE(Send(HUDREQ_CODEENTERED, code));
    EXPECT_FALSE(hud->IsCodeEntryOpen());
    EXPECT_EQ(hud->GetHudMode(), HudMode::Play) << "the mode saved at the open";
    EXPECT_EQ(controller.Of(195), (std::vector<std::vector<std::uint8_t>>{code}));
    EXPECT_FALSE(Send(HUDREQ_CODEENTERED, {})) << "no code entry open";

    hud->terminal->SetTimeStamp(0.0f);  // the HUD time is 0.2 s
    hud->SetHudMode(HudMode::Play);
    // The terminal's stamp is 0.0 and the HUD's time 0.2, too short a gap, so the code is refused
    // with text 123 of group 6. The count of message 195 stays at 1, which shows that the code was
    // dropped and not sent late.
    EXPECT_FALSE(Send(HUDREQ_CODEENTERED, code));
    EXPECT_EQ(controller.Of(195).size(), 1u);
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Too soon."}));
}

// --- texts

TEST_F(HudDoor, SystemTextsTurnAWrittenLineEndIntoABlankAndKindTextsPickTheirColour) {
    Make();
    IFACECOLORSET* colors = GetIFACEColorSet();
    // In the source "\\n" is two characters, a backslash and an n. The door turns the pair into
    // one blank, so "A\\nB" is printed as "A B". Chat lines, by contrast, keep the pair as
    // written.
    char text[] = "A\\nB";
    // A size of 0 means the text is read up to its terminator; a size above 0 limits it, as the
    // unterminated array below shows.
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_SYSTEMTEXT, 0, text));
    char percent[] = "50% %s done\\n";
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_SYSTEMTEXT, 0, percent));
    char unterminated[4] = {'a', 'b', 'c', 'd'};
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_SYSTEMTEXT, sizeof unterminated, unterminated));
    std::vector<Line> lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "A B");
    EXPECT_EQ(lines[0].colour, colors->GameMessages.Packed());
    EXPECT_EQ(lines[1].text, "50% %s done ");
    EXPECT_EQ(lines[2].text, "abcd") << "the size bounds a text without its end";

    struct Case {
        std::uint8_t kind;
        const IFACECOLOR* colour;
    };
    const Case cases[] = {{2, &colors->SysMessages}, {3, &colors->LocalChat}, {0, &colors->GameMessages}};
    for (const Case& c : cases) {
        printed += Lines().size();
        const char* said = "said";
        std::vector<std::uint8_t> block(16, 0);
        // The record holds the address of the text at byte 0 and the kind at byte 8. Kind 2 gives
        // the system colour, 3 the local chat colour and 0 the game message colour.
        Put(block, 0, said);
        block[8] = c.kind;
        EXPECT_TRUE(Send(HUDREQ_KINDTEXT, block));
        lines = Lines();
        ASSERT_EQ(lines.size(), 1u) << int(c.kind);
        EXPECT_EQ(lines[0].colour, c.colour->Packed()) << int(c.kind);
    }
    printed += Lines().size();
    // The components 9, 9, 9 match no colour that Make sets, so the line must have taken its
    // colour from the record, which carries its address at byte 8.
    const IFACECOLOR mine{{9, 9, 9, 255}};
    std::vector<std::uint8_t> coloured(16, 0);
    Put(coloured, 0, static_cast<const char*>("tinted"));
    Put(coloured, 8, &mine);
    EXPECT_TRUE(Send(HUDREQ_COLORTEXT, coloured));
    char bare[] = "bare";
    // With size 0 the system text request would read this as a text. Here the data must be a
    // record of two addresses, so it is refused, and the single line below shows that nothing was
    // printed for it.
    EXPECT_FALSE(hud->HandleMessage(HUDREQ_COLORTEXT, 0, bare)) << "a bare text is no record";
    lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "tinted");
    EXPECT_EQ(lines[0].colour, mine.Packed());
}

TEST_F(HudDoor, MailIsLoggedAndCountedOnTheOverlay) {
    Make();
    EXPECT_TRUE(Send(HUDREQ_MAIL, Ints({3})));
    EXPECT_EQ(Texts(), (std::vector<std::string>{"You have mail! (3 new messages)"}));
    EXPECT_EQ(hud->aux->GetMailCount(), 3);
    EXPECT_FLOAT_EQ(hud->aux->GetMailTimeLeft(), IFACEAUXWINDOW::MailDisplaySeconds);
    // A brace list of bytes: three of them do not fill the 32-bit count. The earlier count has to
    // survive, which the next check confirms.
    EXPECT_FALSE(Send(HUDREQ_MAIL, {1, 2, 3})) << "a short block is no count";
    EXPECT_EQ(hud->aux->GetMailCount(), 3);
}

// --- death

TEST_F(HudDoor, TheDeathTextNamesTheUseKeyAndTheNextTwoFramesDrawNothing) {
    struct Case {
        const char* name;
        std::int32_t renderMode;
        std::uint32_t worldFlags;
        std::vector<TextRow> texts;
        std::string shown;
        bool throughServer;
    };
    // Text 19 is for a player who may choose a replicator, text 61 for one who has to wait. Render
    // mode 2 and the world flag 0x80 both lead to text 61, but the flag alone also sets
    // respawnThroughServer. The key's name is put in place of the first "%s" only; other
    // conversions stay as they are, so the text is not run through a format function.
    const std::vector<Case> cases = {
        {"a normal world", 0, 0, {}, "Dead. (no key) to choose.", false},
        {"a world of render mode 2", 2, 0, {}, "Dead. (no key) to wait.", false},
        {"a world whose respawn the server makes", 0, 0x80, {}, "Dead. (no key) to wait.", true},
        {"a text with other conversions", 0, 0, {{19, 3, "%d dead %s %n %s"}}, "%d dead (no key) %n %s", false},
        {"no death texts", 0, 0, {{19, 3, ""}}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both fields are set before Make, so the new HUD is built with the world of this row.
        context.renderMode = c.renderMode;
        context.worldFlags = c.worldFlags;
        Make(c.texts);
        Enter(HudMode::Cursor);
        // The answer is false although the request is carried out, so the effects are checked one
        // by one.
        EXPECT_FALSE(Send(HUDREQ_DEATH, {}));
        EXPECT_EQ(hud->GetDeathText(), c.shown);
        EXPECT_EQ(hud->GetSharedState()->death, 1);
        EXPECT_EQ(hud->GetSharedState()->respawnThroughServer, c.throughServer ? 1 : 0);
        EXPECT_EQ(hud->GetHudMode(), HudMode::LeaveCursor);
        EXPECT_EQ(hud->GetDeathSkipFrames(), 2);
        // The count goes 2, 1, 0 over two draws that stop early. The third draw runs to its end
        // and clears the death byte.
        ASSERT_TRUE(hud->Draw(time += 0.1f, 1));
        EXPECT_EQ(hud->GetDeathSkipFrames(), 1);
        EXPECT_EQ(hud->GetSharedState()->death, 1) << "a skipped frame stops before the bytes are cleared";
        ASSERT_TRUE(hud->Draw(time += 0.1f, 1));
        EXPECT_EQ(hud->GetDeathSkipFrames(), 0);
        ASSERT_TRUE(hud->Draw(time += 0.1f, 1));
        EXPECT_EQ(hud->GetSharedState()->death, 0) << "the first drawn frame clears it";
    }
    context.renderMode = 0;
    context.worldFlags = 0;

    // While the replicator is open only the death byte is set.
    Make();
    static_cast<IFACEWINDOW*>(hud->replicator)->Open();
    EXPECT_FALSE(Send(HUDREQ_DEATH, {}));
    EXPECT_EQ(hud->GetDeathSkipFrames(), 0);
    EXPECT_TRUE(hud->GetDeathText().empty());
    EXPECT_EQ(hud->GetSharedState()->death, 1);
}

// --- windows the door reaches

TEST_F(HudDoor, RequestsForWindowsReachTheirEntryPoints) {
    // A help page uses two neighbouring texts of group 8: topic 7 takes its heading from text 7
    // and its body from text 8.
    Make({{7, 8, "Trading"}, {8, 8, "Drag items to the trade slots."}});
    // The topic is a 16-bit number, low byte first: {7, 0} is topic 7. The value 0xFFFF is no page
    // but asks for the quick tips. A single byte is not a topic and is refused.
    EXPECT_TRUE(Send(HUDREQ_HELP, {0xFF, 0xFF}));
    EXPECT_TRUE(Send(HUDREQ_HELP, {7, 0}));
    EXPECT_FALSE(Send(HUDREQ_HELP, {7}));
    EXPECT_TRUE(hud->quickTip->IsOpen());
    EXPECT_EQ(hud->quickTip->GetCurrentTip(), 4000) << "the first tip";
    EXPECT_TRUE(hud->helpText->IsOpen());
    EXPECT_EQ(HelpLines(), (std::vector<std::string>{"Trading", " ", "Drag items to the trade slots.", " "}));

    EXPECT_TRUE(Send(HUDREQ_SETCHATMODE, Ints({4})));
    EXPECT_EQ(hud->comlink->GetChatMode(), 4);

    // The chat target: the direct channel asks the controller's list of partners.
    controller.answer = false;
    // Filled with a value the door does not give back, so that a field it left alone would be
    // noticed.
    std::int32_t target[2] = {-5, -5};
    EXPECT_FALSE(hud->HandleMessage(HUDREQ_CHATTARGET, sizeof target, target)) << "the controller did not answer";
    // The custom channel goes to the marked row's channel; none is marked.
    hud->comlink->SetChatMode(5);
    // The fields are written even though the answer is false: the channel is 5 and the partner -1,
    // meaning no row is marked. A caller has to look at the result before using them.
    EXPECT_FALSE(hud->HandleMessage(HUDREQ_CHATTARGET, sizeof target, target));
    EXPECT_EQ(target[0], 5);
    EXPECT_EQ(target[1], -1);
    // A staff channel is the viewed channel the line goes to.
    hud->comlink->SetChatMode(253);
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_CHATTARGET, sizeof target, target));
    EXPECT_EQ(target[0], 253);
    EXPECT_EQ(target[1], 0);
    hud->comlink->SetChatMode(1);
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_CHATTARGET, sizeof target, target));
    EXPECT_EQ(target[0], 1);
    EXPECT_EQ(target[1], 0);

    // A question window is made first in the list and waits for its answer.
    std::int32_t value = 4;
    // The request record: kind at byte 0, id at 4 and the address of the stored value at 16. The
    // block is used again for the next question with only the kind changed.
    std::vector<std::uint8_t> ask(24, 0);
    Put(ask, 0, std::int32_t{2});
    Put(ask, 4, std::int32_t{31});
    Put(ask, 16, &value);
    EXPECT_TRUE(Send(HUDREQ_REQUEST, ask));
    // The cast gives null if the front window is of another class, so the check below tests the
    // class and the position at once.
    auto* asked = dynamic_cast<IFACEREQUESTWINDOW*>(hud->Windows().front());
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->GetKind(), 2);
    EXPECT_EQ(asked->GetRequestId(), 31);
    EXPECT_TRUE(asked->IsPending());
    EXPECT_TRUE(asked->IsOpen());
    EXPECT_EQ(hud->GetHudMode(), HudMode::Play);
    Put(ask, 0, std::int32_t{15});
    EXPECT_TRUE(Send(HUDREQ_REQUEST, ask));
    auto* quit = dynamic_cast<IFACEREQUESTWINDOW*>(hud->Windows().front());
    ASSERT_NE(quit, nullptr);
    EXPECT_NE(quit, asked);
    EXPECT_EQ(quit->GetKind(), IFACEREQUESTWINDOW::QuitKind);
    EXPECT_EQ(hud->GetHudMode(), HudMode::Play) << "the quit question is not answered before a click";
    EXPECT_EQ(hud->PendingDeletions(), 0u);

    // A game tip goes on top.
    const char* tip = "Press F1";
    std::vector<std::uint8_t> block(8, 0);
    // The record is nothing but the address of the tip's text.
    Put(block, 0, tip);
    EXPECT_TRUE(Send(HUDREQ_GAMETIP, block));
    auto* shown = dynamic_cast<IFACEGAMETIPWINDOW*>(hud->Windows().front());
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->GetTextBuffer()->GetFirstLine(), nullptr);
    // The window may break the tip into several lines, so the lines are joined before comparing.
    std::string tipText;
    for (const IFACETEXTLINEREC* line = shown->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
        tipText += line->GetText();
    EXPECT_EQ(tipText, "Press F1");
    EXPECT_TRUE(shown->IsOpen());

    // Dialogue records reach the dialogue window; a short one does not. The mission
    // line's log file goes to the test's folder.
    const testfiles::WorkingFolder here(folder.path());
    const char* npc = "Welcome";
    // The dialogue record is 64 bytes: the text's address at 0, the speaker's at 8, the answer id
    // at 48, the sound id at 52 and flags at 56. The same record is sent first as an answer and
    // then as a text, so the flag is set for both.
    std::vector<std::uint8_t> record(64, 0);
    Put(record, 0, npc);
    Put(record, 48, std::int32_t{6});
    Put(record, 52, std::int32_t{99});
    record[56] = 1;
    EXPECT_TRUE(Send(HUDEVT_DIALOGANSWER, record));
    ASSERT_EQ(hud->dialog->GetLineCount(), 1);
    EXPECT_STREQ(hud->dialog->GetLine(0).text, "Welcome");
    EXPECT_EQ(hud->dialog->GetLine(0).answerId, 6);
    EXPECT_EQ(hud->dialog->GetLine(0).soundId, 99);
    // The name holds a written "\x", a backslash and an x, which the heading shows as " - ":
    // "Vera\xGuard" becomes "Vera - Guard".
    const char* speaker = "Vera\\xGuard";
    Put(record, 8, speaker);
    EXPECT_TRUE(Send(HUDEVT_DIALOGTEXT, record));
    EXPECT_FALSE(Send(HUDEVT_DIALOGTEXT, std::vector<std::uint8_t>(63, 0)));
    EXPECT_EQ(hud->dialog->GetHeading(), "Vera - Guard") << "the speaker at byte 8";
    EXPECT_EQ(hud->dialog->GetLineCount(), 0) << "a text drops the answers before it";
    EXPECT_NE(hud->missionInfo->GetText().find("Welcome"), std::string::npos) << "bit 0 of byte 56";

    // The passed-back event is the controller's, with its answer.
    controller.answer = true;
    // The answer was set to true just before, and the door returns it as its own.
    EXPECT_TRUE(Send(HUDEVT_PASSBACK, {1, 2}));
    EXPECT_EQ(controller.Of(HUDEVT_PASSBACK), (std::vector<std::vector<std::uint8_t>>{{1, 2}}));
}

// The answers of the question window reach the controller with the payload of their kind.
TEST_F(HudDoor, AQuestionsButtonsAnswerWithThePayloadOfItsKind) {
    struct Case {
        const char* what;
        std::int32_t kind;
        bool yes;
        std::vector<std::uint8_t> payload;
    };
    // Kind 7 sends the four stored bytes and then 1 for yes or 0 for no, five bytes in total.
    // Kinds 1 and 2 send the yes or no byte alone. Kind 9 sends size 0 and a null address, so the
    // id is all the controller has to go by.
    const Case cases[] = {
        {"kind 7, yes: the stored value, then 1", 7, true, {0x44, 0x33, 0x22, 0x11, 1}},
        {"kind 2, no", 2, false, {0}},
        {"kind 1, yes", 1, true, {1}},
        {"kind 9: no payload", 9, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new HUD for each row; Make also empties the recorded messages, so the single answer
        // expected below belongs to this row.
        Make();
        std::uint8_t value[16] = {0x44, 0x33, 0x22, 0x11};
        std::vector<std::uint8_t> ask(24, 0);
        Put(ask, 0, c.kind);
        Put(ask, 4, std::int32_t{61});
        Put(ask, 16, static_cast<const void*>(value));
        ASSERT_TRUE(Send(HUDREQ_REQUEST, ask));
        auto* asked = dynamic_cast<IFACEREQUESTWINDOW*>(hud->Windows().front());
        ASSERT_NE(asked, nullptr);
        asked->OnButtonClick(c.yes ? asked->GetYesButton() : asked->GetNoButton());
        const auto answers = controller.Of(203);
        ASSERT_EQ(answers.size(), 1u);
        const std::vector<std::uint8_t>& block = answers[0];
        ASSERT_EQ(block.size(), 24u);
        // Takes the 24-byte answer apart: kind at 4, id at 8, a 16-bit size at 12 and the
        // payload's address at 16. The number at byte 0 is checked in the mode table.
        std::int32_t kind = 0, id = 0;
        std::uint16_t size = 0;
        const std::uint8_t* bytes = nullptr;
        std::memcpy(&kind, block.data() + 4, 4);
        std::memcpy(&id, block.data() + 8, 4);
        std::memcpy(&size, block.data() + 12, 2);
        std::memcpy(&bytes, block.data() + 16, sizeof bytes);
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(id, 61);
        ASSERT_EQ(size, c.payload.size());
        if (size) {
            ASSERT_NE(bytes, nullptr);
            // The payload is read through the recorded address, after the controller has returned.
            // No frame has run since the click, so the closed window is still waiting to be
            // deleted and has not gone yet.
            EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + size), c.payload);
        } else {
            EXPECT_EQ(bytes, nullptr);
        }
        EXPECT_FALSE(asked->IsOpen());
        EXPECT_EQ(hud->PendingDeletions(), 1u) << "deleted at the next update";
    }
}

// A question that must be answered is answered "no" once when the HUD closes it; another
// kind waits, closed, until it is opened again.
TEST_F(HudDoor, AClosedQuestionWithDataIsAnsweredNoOnceAndAnotherKindWaits) {
    Make();
    std::int32_t value = 5;
    std::vector<std::uint8_t> ask(24, 0);
    Put(ask, 0, std::int32_t{7});
    Put(ask, 4, std::int32_t{8});
    Put(ask, 16, static_cast<const void*>(&value));
    ASSERT_TRUE(Send(HUDREQ_REQUEST, ask));
    auto* withData = dynamic_cast<IFACEREQUESTWINDOW*>(hud->Windows().front());
    Put(ask, 0, std::int32_t{2});
    // Only the kind differs from the first request; the id and the address of the value are the
    // same, so the different fate of the two windows is due to the kind.
    ASSERT_TRUE(Send(HUDREQ_REQUEST, ask));
    auto* trade = dynamic_cast<IFACEREQUESTWINDOW*>(hud->Windows().front());
    ASSERT_NE(withData, nullptr);
    ASSERT_NE(trade, nullptr);
    withData->Close();
    trade->Close();
    // Several frames, because one could not show that the answer is given once: a window that
    // answered on each frame would leave five.
    for (int i = 0; i < 5; ++i) hud->Draw(time += 0.1f, 1);
    const auto answers = controller.Of(203);
    ASSERT_EQ(answers.size(), 1u) << "once";
    std::int32_t kind = 0;
    std::uint16_t size = 0;
    const std::uint8_t* bytes = nullptr;
    std::memcpy(&kind, answers[0].data() + 4, 4);
    std::memcpy(&size, answers[0].data() + 12, 2);
    std::memcpy(&bytes, answers[0].data() + 16, sizeof bytes);
    EXPECT_EQ(kind, 7);
    ASSERT_EQ(size, 5);
    // The value 5 as four bytes, low byte first, and then the 0 for no.
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 5), (std::vector<std::uint8_t>{5, 0, 0, 0, 0}));
    EXPECT_FALSE(withData->IsPending());
    EXPECT_TRUE(trade->IsPending()) << "waits for the next open";
}

// Game tips from the server go away whichever button closes them: a hundred closed by
// their close button leave no window behind, nor does one confirmed by its OK button.
TEST_F(HudDoor, GameTipsClosedByEitherButtonLeaveNoWindowBehind) {
    Make();
    // The count of the HUD's standing windows, taken before any tip is made; the test must end at
    // the same number.
    const std::size_t before = hud->Windows().size();
    const std::string text(6000, 't');  // longer than the tip's buffer
    for (int i = 0; i < 100; ++i) {
        std::vector<std::uint8_t> block(8, 0);
        Put(block, 0, text.c_str());
        ASSERT_TRUE(Send(HUDREQ_GAMETIP, block));
        auto* tip = dynamic_cast<IFACEGAMETIPWINDOW*>(hud->Windows().front());
        ASSERT_NE(tip, nullptr);
        // The last of the hundred uses the OK button and the others the close button. The cast
        // gives both branches a common pointer type.
        tip->OnButtonClick(i == 99 ? static_cast<IFACEOBJECT*>(tip->GetOkButton()) : tip->GetPlainCloseButton());
        // A closed tip is deleted in the update and not in the click, since the click runs inside
        // the window itself. Updating in each round keeps the list from growing, and no drawing is
        // needed for it.
        hud->Update(time += 0.1f);
    }
    EXPECT_EQ(hud->Windows().size(), before);
    EXPECT_EQ(hud->PendingDeletions(), 0u);
}

// A topic's page: its heading and body; a missing body shows text 1, a missing heading
// text 0 and text 1.
TEST_F(HudDoor, TheHelpPageShowsHeadingAndBodyOrTheTextsForMissingOnes) {
    // With effects off every text counts as present; the page asks which are.
    context.effectsOn = 1;
    // The gaps are on purpose: text 21 is missing, so topic 20 has no body, and 40 and 41 are
    // missing, so topic 40 has neither part. The default texts 20 and 21 belong to group 3 and do
    // not fill the gap in group 8.
    Make({{0, 8, "Help"}, {1, 8, "No help for this yet."}, {20, 8, "Inventory"}, {30, 8, "Map"},
          {31, 8, "The map shows the zone."}});
    const std::string none = texts->GetText(0, 8), noBody = texts->GetText(1, 8);
    struct Case {
        std::uint16_t topic;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {30, {"Map", " ", "The map shows the zone.", " "}},
        {20, {"Inventory", " ", noBody, " "}},
        {40, {none, " ", noBody, " "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic);
        // Splits the topic into low and high byte, as the door expects it: topic 30 becomes 0x1E,
        // 0x00.
        const std::uint8_t block[2] = {static_cast<std::uint8_t>(c.topic & 0xFF), static_cast<std::uint8_t>(c.topic >> 8)};
        EXPECT_TRUE(Send(HUDREQ_HELP, {block[0], block[1]}));
        EXPECT_EQ(HelpLines(), c.lines);
        EXPECT_EQ(hud->Windows().front(), static_cast<IFACEWINDOW*>(hud->helpText));
    }
    context.effectsOn = 0;
}

TEST_F(HudDoor, WorldLeaveAndEnterReachEveryWindowAndTheLeaveWritesTheLayout) {
    Make();
    // Removes any layout file that is already there, so that the text read below can only come
    // from the leave event.
    std::remove((folder / "ini" / "iface.ini").string().c_str());
    hud->inventory->SetPosition(31, 32);
    EXPECT_TRUE(Send(HUDEVT_WORLDLEAVE, {}));
    const std::string written = folder.ReadIni("iface.ini");
    EXPECT_NE(written.find("X=31"), std::string::npos);
    std::vector<std::uint8_t> world(8, 0);
    EXPECT_TRUE(Send(HUDEVT_WORLDENTER, world));
    EXPECT_EQ(hud->GetWeaponSlot(), -1);
}

// --- the death text on the headless device, with the installed texts and keys

// A host with only its record, holding the input manager the key names come from. Never
// deleted: its destructor ends the process.
class DeathHost : public BASEHOST {
public:
    // The tag selects a constructor that sets up the bare record, which is enough for the code
    // that looks up key names through the host.
    DeathHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

DeathHost& TheDeathHost() {
    static DeathHost* host = [] {
        auto* made = new DeathHost();
        // Made once and kept for the life of the process. The global is set back to null as soon
        // as the host exists, so that nothing made later finds it there.
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// Bright pixels of the back buffer in the rows from top, left of x.
int BrightPixels(int top, int rows, int right) {
    int bright = 0;
    for (int y = top; y < top + rows; ++y)
        for (int x = 0; x < right; ++x) {
            const testsupport::Rgb p = testsupport::GuiScreen::PixelAt(x, y);
            // The three components must add up to more than 300 of at most 765: white counts, a
            // grey of 100, 100, 100 does not. That keeps faint edges and the background out of the
            // count.
            bright += (p.r + p.g + p.b) > 300 ? 1 : 0;
        }
    return bright;
}

// Does not use the fixture: the screen brings its own context, and the texts, keys and font are
// installed files copied to a folder of the test. What is checked are pixels, so the test follows
// the death text to the back buffer.
TEST(HudDeathScreen, TheInstalledDeathTextNamesTheUseKeyAtHalfHeightAndTheNextTwoFramesDrawNothing) {
    testfiles::IniFolder folder;
    folder.CopyInstalled("ini/font.ini");
    folder.CopyInstalled("Fonts/Kvgoth__.ttf");
    folder.CopyInstalled("ini/keys.def");
    folder.CopyInstalled("Language/en/Text.ini");
    testfiles::SavedFolders saved;
    ASSERT_TRUE(SetSearchFolders({folder.path().string()}) && SetBaseFolder(folder.path().string()));
    testsupport::GuiScreen screen;
    const std::string error = screen.Start();
    // Where no device can be started the test is skipped. This comes before the texts and the host
    // are put into the context, so there is nothing to take back.
    if (!error.empty()) GTEST_SKIP() << error;
    TEXTRSCMGR texts(&screen.context);
    texts.SetLastInChain();
    ASSERT_TRUE(texts.ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
    screen.context.texts = &texts;
    screen.context.host = &TheDeathHost();
    // The input manager keeps to this owner but is stored in a host that outlives the test. It is
    // therefore reset at the end, before the owner goes out of scope.
    INPUTOWNER owner;
    TheDeathHost().inputMgr = std::make_unique<INPUTMGR>(&owner);
    // The expected sentence is built from this name, so it does not depend on how the key file
    // spells it beyond the letter E.
    const std::string key = GetActionKeyName(InputAction::Use);
    EXPECT_NE(key.find('E'), std::string::npos) << key;
    kvBitmap* sheet = screen.InEngine(testsupport::MakeWhiteCursorSheet());
    ASSERT_NE(sheet, nullptr);
    testsupport::CursorSheetTextures textures(&screen.context, sheet);
    screen.context.textureManager = &textures;
    {
        // The inner block makes the HUD go before the input manager, the textures and the texts
        // are taken away. There is no controller here, so the death request has to work without
        // one.
        BASEIFACE hud(&screen.context, nullptr);
        // White text, so that its pixels pass the brightness limit.
        GetIFACEColorSet()->DefaultText = {{255, 255, 255, 255}};
        const int cx = testsupport::GuiScreen::Width / 2, cy = testsupport::GuiScreen::Height / 2;
        float time = 0.0f;
        // The request is sent between BeginFrame and Draw because the text is expected in that
        // same frame, even though its Draw is already the first of the two that stop early.
        auto frame = [&](bool dead) {
            EXPECT_TRUE(screen.BeginFrame());
            if (dead) {
                EXPECT_FALSE(hud.HandleMessage(HUDREQ_DEATH, 0, nullptr));
            }
            EXPECT_TRUE(hud.Draw(time += 0.1f, 1));
            screen.EndFrame();
        };
        // Two frames enter play and two more enter cursor mode, so that the cursor marker is on
        // the screen before the death and its absence can be noticed afterwards.
        frame(false);
        frame(false);
        hud.SetHudMode(HudMode::Cursor);
        frame(false);
        frame(false);
        ASSERT_EQ(hud.GetEnteredMode(), HudMode::Cursor);
        EXPECT_TRUE(testsupport::GuiScreen::Near(testsupport::GuiScreen::PixelAt(cx + 4, cy + 4), {255, 255, 255}))
            << "the cursor marker";
        // The reference for the text checks: 16 rows from half the height down, ending 20 pixels
        // left of the centre so that the marker is outside. It is dark now, so bright pixels there
        // later are the text's.
        EXPECT_EQ(BrightPixels(cy, 16, cx - 20), 0) << "no text left of the cursor";

        frame(true);
        EXPECT_EQ(hud.GetDeathText(), "You are dead. Press " + key + " to choose a replicator.");
        EXPECT_GT(BrightPixels(cy, 16, cx - 20), 20) << "the text's left half, from half the height down";
        EXPECT_EQ(BrightPixels(cy - 16, 16, cx - 20), 0) << "nothing above half the height";
        frame(false);
        EXPECT_FALSE(testsupport::GuiScreen::Near(testsupport::GuiScreen::PixelAt(cx + 4, cy + 4), {255, 255, 255}))
            << "the second frame draws nothing";
        EXPECT_EQ(BrightPixels(cy, 16, cx - 20), 0);
        EXPECT_EQ(hud.GetSharedState()->death, 1) << "the skipped frames stop before the death byte is cleared";
        // The death frame brought the count from 2 to 1 and the next one from 1 to 0. This one is
        // drawn in full, clears the death byte and completes the way out of cursor mode into play.
        frame(false);
        EXPECT_EQ(hud.GetSharedState()->death, 0) << "the third frame is drawn to its end";
        EXPECT_EQ(hud.GetEnteredMode(), HudMode::Play);
    }
    TheDeathHost().inputMgr.reset();
    // The textures and the texts are locals declared after the screen and are destroyed before it,
    // so the context must not point at them any longer when the screen stops.
    screen.context.textureManager = nullptr;
    screen.context.host = nullptr;
    screen.context.texts = nullptr;
    screen.Stop();
}

}  // namespace baseifacemessagestest
