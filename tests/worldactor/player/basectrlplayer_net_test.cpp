// What the local player tells the world server: the control messages (type 21) with
// their sizes, send bytes and delivery values, the shot, jump and reload events, and the
// dead-reckoned movement updates (type 22) against what the server last heard. Recorded
// at the session manager for the exact arguments, and captured as datagrams by the
// loopback world server for what reaches a peer, under the game's own sending rate.
#include "worldactor/player/basectrlplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "tests/support/hudconsole.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "definitions/textrscmgr.h"
#include "gamebase/worldgrid.h"
#include "worldactor/player/playerappmgr.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/movingworldtest.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/testcharsystem.h"
#include "tests/support/turnedsession.h"
#include "tests/support/winsocktest.h"
#include "tests/support/worldpeer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace basectrlplayer_net_test {

using Bytes = std::vector<BYTE>;

// The low ten bits of 0x1405 are 5. The bits above them are set on purpose, so a message that left
// the id unmasked would read 0x1405 in bytes 1 and 2 and fail the checks.
constexpr std::uint32_t kId = 0x1405;  // sends as player 5
// Sixteen steps make exactly one second with no rounding, so the tests can name the very step on
// which a full update falls.
constexpr float kStep = 0.0625f;       // exact in binary; past both check intervals

// Little-endian, as the messages are laid out. The reads go through at(), so a message that is too
// short throws and fails the test instead of reading past its end.
std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8); }
std::uint32_t U32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | b.at(at + 3) << 24);
}
// Copies the bit pattern, not the number, so a float field can be compared exactly with the value
// the test set.
float F32(const Bytes& b, std::size_t at) {
    const std::uint32_t bits = U32(b, at);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A HUD whose active chat channel the test chooses: it answers 4007 as the chat window
// would, and keeps every message as the least HUD root does.
class ChatHud : public BASEIFACE {
public:
    // With a context the root has its console, where the texts it shows land.
    ChatHud(std::uint32_t kind, std::uint32_t parameter, bool open, HOSTCONTEXT* context = nullptr)
        : BASEIFACE(context, nullptr), kind(kind), parameter(parameter), open(open) {}
    // The base class handles the message first, so it is kept whatever happens next. For the
    // channel query the 8 bytes serve both ways: the first word holds the kind the player preset,
    // which is noted before both words are overwritten with the answer. The result tells the
    // player whether the channel is open; other messages return the base's result.
    bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) override {
        const bool kept = BASEIFACE::HandleMessage(id, size, data);
        if (id != BASECTRLPLAYER::HudChatChannel || size != 8 || !data) return kept;
        std::memcpy(&presetKind, data, 4);
        std::uint32_t answer[2] = {kind, parameter};
        std::memcpy(data, answer, sizeof answer);
        return open;
    }
    std::uint32_t kind, parameter;
    bool open;
    // Starts at a value the tests do not expect, so a chat line that never asked the HUD cannot
    // pass for one that preset kind 1.
    std::uint32_t presetKind = 0xFFFF;
};

// A controller of its own, so that the sender runs apart from the per-frame code: the
// tests set the player's state and raise its events by hand.
class NetPlayer : public BASECTRLPLAYER {
public:
    // BASEPLAYER is a virtual base, so this most derived class has to construct it itself. The id
    // is set here so that every test's player sends under the same one.
    explicit NetPlayer(HOSTCONTEXT* context) : BASEPLAYER(context, 22), BASECTRLPLAYER(context) { SetId(kId); }

    void UseHud(std::unique_ptr<BASEIFACE> root) { hud = std::move(root); }
    // Adds to the events still pending instead of replacing them. SendState takes them out again,
    // and Pending shows what it left.
    void Raise(std::uint16_t events) { sentStateFlags = static_cast<std::uint16_t>(sentStateFlags | events); }
    std::uint16_t Pending() const { return sentStateFlags; }
    // Sets what a shot reports. The mode decides the form: with 1 the shot goes as one 20-byte
    // message, with the other modes tested (0 and 2) as a 43-byte message with the shooter's
    // place.
    void Aim(BYTE shotMode, float value, BYTE byte, std::uint32_t target) {
        lockMode = shotMode;
        aimValue = value;
        aimByte = byte;
        targetId = target;
    }
    void Arm(std::uint16_t weapon, std::uint32_t seed) {
        weaponId = weapon;
        shotSeed = seed;
    }
    // The seat and the seated flag are set together, giving the state in which the movement sender
    // is expected to send nothing but 0x80 updates.
    void Sit(std::uint32_t object, BYTE seat) {
        SetSeat(object, seat);
        moveFlags = static_cast<std::uint16_t>(moveFlags | MOVEFLAG_SEATED);
    }
    // These three are the sender's memory of what the server last heard. New state is compared
    // with them, so they must also change when a positioned shot carries the place.
    const kvVector3& SentPosition() const { return lastSentPosition; }
    const kvVector3& SentAngles() const { return lastSentAngles; }
    std::uint16_t SentInput() const { return lastSentInput; }
};

// --- the recorded session

class Recorded : public ::testing::Test {
protected:
    // Client without server is the role in which the player sends; isServer stays 0 from the
    // context's value initialisation. Place and view are set before the first step, so the first
    // full update carries them.
    void SetUp() override {
        context.isClient = 1;
        context.sessionManager = &sender;
        player = std::make_unique<NetPlayer>(&context);
        player->SetPosition(kvVector3{100.0f, 20.0f, -30.0f});
        player->SetView(5.0f, 45.0f);
    }
    // The sender's frame at now, then the clock moves on by a step.
    void Step() {
        // Because now moves on after the call, the last frame sent was at now - kStep. Tests that
        // need a time inside the interval count from there.
        player->SendState(now);
        now += kStep;
    }
    std::vector<testsupport::SentMessage> OfType(BYTE type) const {
        std::vector<testsupport::SentMessage> out;
        for (const auto& m : sender.sent)
            if (!m.bytes.empty() && m.bytes[0] == type) out.push_back(m);
        return out;
    }
    // The movement masks of the next steps, 0 where none went.
    std::vector<int> Masks(int steps) {
        std::vector<int> masks;
        for (int i = 0; i < steps; ++i) {
            // Only messages added by this step are looked at, so the list needs no clearing and
            // control messages sent in the same step do not disturb the result.
            const std::size_t before = sender.sent.size();
            Step();
            int mask = 0;
            for (std::size_t k = before; k < sender.sent.size(); ++k)
                if (sender.sent[k].bytes.at(0) == 22) mask = sender.sent[k].bytes.at(3);
            masks.push_back(mask);
        }
        return masks;
    }
    // Valid only once something was sent, since back() on an empty list is undefined.
    const testsupport::SentMessage& Last() const { return sender.sent.back(); }

    testfiles::LogFolder logs;
    testsupport::RecordingSender sender;
    HOSTCONTEXT context{};
    // Declared after the sender and the context, so it is destroyed before the objects it points
    // to.
    std::unique_ptr<NetPlayer> player;
    float now = 10.0f;
};

// --- control messages

TEST_F(Recorded, EveryMessageCarriesTheLowTenBitsOfTheIdAndGoesToTheServer) {
    // A chat line needs a HUD that answers with an open channel; without one this message would be
    // missing from the nine.
    player->UseHud(std::make_unique<ChatHud>(1, 0, true));
    const BYTE payload[2] = {1, 0};
    player->SendAppAction(payload, 2);
    player->SendPlayerAction(payload, 2);
    player->SendGamemasterAction(payload, 2);
    player->SendChatLine("hello");
    player->SendDeathMessage();
    player->SendLeaveSeat();
    player->Raise(PlayerState::Shot | PlayerState::Jump | PlayerState::Reload);
    player->SendState(10.0f);
    // Six, then the jump (the shot mode is not 1), the reload and the positioned shot,
    // which the movement sender takes as heard.
    ASSERT_EQ(sender.sent.size(), 9u);
    for (const auto& m : sender.sent) {
        SCOPED_TRACE(testing::PrintToString(m));
        EXPECT_EQ(U16(m.bytes, 1), 0x0005);
        EXPECT_EQ(m.stations, std::vector<BYTE>{255});
        EXPECT_TRUE(m.toStation);
    }
}

// One row for each action sender. They share a signature, so a member pointer lets the same checks
// run over all three.
struct ActionCase {
    const char* name;
    void (BASECTRLPLAYER::*send)(const void*, std::uint16_t);
    BYTE subType;
    BYTE sendByte;
    const char* refusal;
};

TEST_F(Recorded, ActionsUpToNinetyNineBytesGoWholeAndLongerOnesAreDroppedWithTheirLine) {
    // 99 bytes of data and the 4-byte head make the 103 bytes checked below. Gamemaster actions
    // differ in their send byte, 255 instead of 40, and in the text of their refusal.
    const ActionCase cases[] = {
        {"apartment", &BASECTRLPLAYER::SendAppAction, 56, 40, "BASECTRLPLAYER : app action data too big 100"},
        {"player", &BASECTRLPLAYER::SendPlayerAction, 61, 40, "BASECTRLPLAYER : app action data too big 100"},
        {"gamemaster", &BASECTRLPLAYER::SendGamemasterAction, 253, 255,
         "BASECTRLPLAYER : Gamemaster action data too big 100"},
    };
    Bytes payload(300);
    // Since 7 is odd, the pattern takes 256 different values before it repeats, so data copied
    // from a wrong offset would not compare equal.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<BYTE>(i * 7 + 3);
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the counts below start from zero every time.
        sender.sent.clear();
        (player.get()->*c.send)(payload.data(), 99);
        ASSERT_EQ(sender.sent.size(), 1u);
        const auto& m = sender.sent[0];
        ASSERT_EQ(m.bytes.size(), 103u);
        EXPECT_EQ(m.bytes[0], 21);
        EXPECT_EQ(m.bytes[3], c.subType);
        EXPECT_EQ(Bytes(m.bytes.begin() + 4, m.bytes.end()), Bytes(payload.begin(), payload.begin() + 99));
        EXPECT_EQ(m.byte, c.sendByte);
        EXPECT_EQ(m.flags, NETMSGFLAG_GUARANTEED);

        (player.get()->*c.send)(payload.data(), 100);
        (player.get()->*c.send)(payload.data(), 65535);
        // The count is still 1 after lengths of 100 and 65535. The second is the largest the
        // 16-bit length can hold, so it also rules out a size sum that wraps round and slips under
        // the limit.
        EXPECT_EQ(sender.sent.size(), 1u) << "100 bytes and more are refused";
        EXPECT_NE(logs.ErrorLog().find(c.refusal), std::string::npos) << logs.ErrorLog();

        (player.get()->*c.send)(nullptr, 0);
        ASSERT_EQ(sender.sent.size(), 2u);
        // A null pointer is accepted with length 0 but refused with length 5: the length decides
        // whether data is needed.
        EXPECT_EQ(sender.sent[1].bytes.size(), 4u) << "an action of no bytes is the head alone";
        (player.get()->*c.send)(nullptr, 5);
        EXPECT_EQ(sender.sent.size(), 2u) << "a length without data is not sent";
    }
}

struct ChatCase {
    std::uint32_t kind;
    std::uint32_t parameter;
    bool open;
    BYTE subType;  // 0: nothing sent
    std::uint32_t sentParameter;
};

TEST_F(Recorded, ChatLinesGoOnTheHudsActiveChannelCutToTwoHundredCharacters) {
    // Kind 1 uses the short form, sub-type 27, without kind or parameter. The other accepted kinds
    // go as sub-type 59, where 4 and 5 pass on the HUD's parameter and the rest send 0 in its
    // place. Kind 257 has 1 as its low byte, so the row shows that the kind is judged before it is
    // narrowed to a byte. The last two rows are channels the HUD reports closed.
    const ChatCase cases[] = {
        {1, 7, true, 27, 0},    {4, 7, true, 59, 7},    {5, 9, true, 59, 9},    {0, 7, true, 59, 0},
        {2, 7, true, 59, 0},    {3, 7, true, 59, 0},    {128, 7, true, 59, 0},  {253, 7, true, 59, 0},
        {254, 7, true, 59, 0},  {255, 7, true, 59, 0},  {6, 7, true, 0, 0},     {129, 7, true, 0, 0},
        {256 + 1, 7, true, 0, 0}, {1, 0, false, 0, 0},  {5, 7, false, 0, 0},
    };
    const std::string longLine(250, 'k');
    for (const ChatCase& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.open ? " open" : " refused"));
        for (const std::string& text : {longLine, std::string("hi")}) {
            sender.sent.clear();
            auto hud = std::make_unique<ChatHud>(c.kind, c.parameter, c.open);
            // The player takes ownership of the HUD, so the test keeps a plain pointer to look
            // into it. It stays good until the next UseHud replaces the root.
            ChatHud* seen = hud.get();
            player->UseHud(std::move(hud));
            player->SendChatLine(text.c_str());
            // Checked before the refused cases leave the loop, because the preset has to happen
            // whether or not the line is sent.
            EXPECT_EQ(seen->presetKind, 1u) << "the channel kind is preset to the local channel";
            if (c.subType == 0) {
                EXPECT_TRUE(sender.sent.empty());
                continue;
            }
            ASSERT_EQ(sender.sent.size(), 1u);
            const Bytes& b = sender.sent[0].bytes;
            const std::size_t n = std::min<std::size_t>(text.size(), 200);
            // The text starts after the 4-byte head on the local channel, and after the head, a
            // kind byte and a 4-byte parameter on the others.
            const std::size_t at = c.subType == 27 ? 4 : 9;
            // The extra byte is the closing zero, which comes on top of the 200 characters: 4 +
            // 200 + 1 = 205, and 9 + 200 + 1 = 210.
            ASSERT_EQ(b.size(), at + n + 1);
            EXPECT_EQ(b[3], c.subType);
            if (c.subType == 59) {
                EXPECT_EQ(b[4], static_cast<BYTE>(c.kind));
                EXPECT_EQ(U32(b, 5), c.sentParameter);
            }
            EXPECT_EQ(std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.end() - 1), text.substr(0, n));
            EXPECT_EQ(b.back(), 0);
            EXPECT_EQ(sender.sent[0].byte, 30);
            EXPECT_EQ(sender.sent[0].flags, NETMSGFLAG_GUARANTEED);
        }
    }
    // The sizes the server sees: 205 on the local channel, 210 on channel 4.
    player->UseHud(std::make_unique<ChatHud>(1, 0, true));
    player->SendChatLine(longLine.c_str());
    EXPECT_EQ(Last().bytes.size(), 205u);
    player->UseHud(std::make_unique<ChatHud>(4, 7, true));
    player->SendChatLine(longLine.c_str());
    EXPECT_EQ(Last().bytes.size(), 210u);
}

// A refused chat line on channel 5 tells the player why, in the HUD's text line.
TEST_F(Recorded, ARefusedChannelFiveShowsItsTextAndNothingIsSent) {
    // Lives only in this test while the context belongs to the fixture, so the pointer to it is
    // taken back at the end.
    TEXTRSCMGR texts(&context);
    const char* closed[] = {"No channel open"};
    texts.AddText(1, closed, 633, 3);
    for (const bool withTexts : {false, true}) {
        context.texts = withTexts ? &texts : nullptr;
        // Kinds 4 and 1 are refused in the same way but show nothing, and kind 5 without a text
        // manager must get by in silence too.
        for (const std::uint32_t kind : {5u, 4u, 1u}) {
            SCOPED_TRACE("kind " + std::to_string(kind) + (withTexts ? " with texts" : ""));
            // The HUD gets the context here, unlike in the other tests, because its console is
            // where the shown line is read from.
            auto hud = std::make_unique<ChatHud>(kind, 0, false, &context);
            ChatHud* seen = hud.get();
            player->UseHud(std::move(hud));
            player->SendChatLine("hello");
            const std::vector<std::string> shown = testsupport::HudGameLines(seen);
            if (kind == 5 && withTexts) {
                EXPECT_EQ(shown, (std::vector<std::string>{"No channel open"}));
            } else {
                EXPECT_TRUE(shown.empty());
            }
        }
    }
    context.texts = nullptr;
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(Recorded, AChatLineWithoutAHudIsNotSentAndSaysSo) {
    // Takes away the HUD, so there is nobody to ask for the channel. A null line must be survived
    // in the same state.
    player->UseHud(nullptr);
    player->SendChatLine("hello");
    player->SendChatLine(nullptr);
    EXPECT_TRUE(sender.sent.empty());
    EXPECT_NE(logs.ErrorLog().find("chat line without a HUD"), std::string::npos);
}

TEST_F(Recorded, TheDeathMessageAndTheSeatRequestHaveTheirSizesAndAreGuaranteed) {
    player->SendDeathMessage();
    player->SendLeaveSeat();
    ASSERT_EQ(sender.sent.size(), 2u);
    // Comparing whole messages fixes the length too: the death message has five zero bytes after
    // its sub-type, the seat request is the bare head.
    EXPECT_EQ(sender.sent[0].bytes, (Bytes{21, 5, 0, 22, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sender.sent[0].byte, 120);
    EXPECT_EQ(sender.sent[0].flags, NETMSGFLAG_GUARANTEED);
    EXPECT_EQ(sender.sent[1].bytes, (Bytes{21, 5, 0, 34}));
    EXPECT_EQ(sender.sent[1].byte, 40);
    EXPECT_EQ(sender.sent[1].flags, NETMSGFLAG_GUARANTEED);
}

TEST_F(Recorded, AnswersAndRequestsHaveTheirLayoutsSendBytesAndDeliveries) {
    // The first argument becomes the sub-type and the value follows with its low byte first, so
    // 0x11223344 is sent as 44 33 22 11.
    player->SendValueAnswer(65, 0x11223344);
    player->SendValueAnswer(69, 7);
    // With three values the message is 4 bytes of head, 4 for the first argument, 1 for the count
    // and 3 times 4 for the list, 21 in all.
    const std::uint32_t list[3] = {1, 0x01020304, 3};
    player->SendListAnswer(0xAABBCCDD, list);
    player->SendActorRequest(7, 0x00C0FFEE);
    player->SendStatAnswer(3, 12.5f);
    ASSERT_EQ(sender.sent.size(), 5u);
    EXPECT_EQ(sender.sent[0].bytes, (Bytes{21, 5, 0, 65, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_EQ(sender.sent[1].bytes, (Bytes{21, 5, 0, 69, 7, 0, 0, 0}));
    EXPECT_EQ(sender.sent[2].bytes, (Bytes{21, 5, 0, 67, 0xDD, 0xCC, 0xBB, 0xAA, 3, 1, 0, 0, 0, 4, 3, 2, 1, 3, 0, 0, 0}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sender.sent[i].byte, 40);
        EXPECT_EQ(sender.sent[i].flags, NETMSGFLAG_GUARANTEED);
        EXPECT_EQ(sender.sent[i].stations, std::vector<BYTE>{255});
    }
    // The actor request goes back to the station that named the actor.
    EXPECT_EQ(sender.sent[3].bytes, (Bytes{28, 0xEE, 0xFF, 0xC0, 0x00}));
    EXPECT_EQ(sender.sent[3].stations, std::vector<BYTE>{7});
    EXPECT_EQ(sender.sent[3].byte, 20);
    EXPECT_EQ(sender.sent[3].flags, NETMSGFLAG_GUARANTEED);
    // Type 50 keeps the id in bytes 1 and 2, but byte 3 is the number passed in, not a control
    // sub-type. Unlike the answers above it goes without a guarantee.
    const Bytes& stat = sender.sent[4].bytes;
    ASSERT_EQ(stat.size(), 12u);
    EXPECT_EQ(Bytes(stat.begin(), stat.begin() + 4), (Bytes{50, 5, 0, 3}));
    EXPECT_EQ(F32(stat, 4), 12.5f);
    // The last float differs from run to run, so the test can only hold it to a whole number from
    // 0 to 32767.
    const float random = F32(stat, 8);
    EXPECT_TRUE(random >= 0.0f && random <= 32767.0f && random == std::floor(random)) << random;
    EXPECT_EQ(sender.sent[4].byte, 150);
    EXPECT_EQ(sender.sent[4].flags, 0);

    // A list the count byte cannot hold is not sent.
    const std::vector<std::uint32_t> tooMany(256, 1);
    player->SendListAnswer(1, tooMany);
    EXPECT_EQ(sender.sent.size(), 5u);
    EXPECT_NE(logs.ErrorLog().find("answer list of 256 values not sent"), std::string::npos);
}

TEST_F(Recorded, TheAppearanceStateGoesWholeToTheStationThatAsked) {
    // Removes the manager to show that the request is then passed over without a message.
    player->SetAppState(nullptr);
    player->SendAppearanceState(4);
    EXPECT_TRUE(sender.sent.empty()) << "no app-state manager: nothing to tell";
    player->SetAppState(std::make_unique<PLAYERAPPMGR>());
    // The player owns the manager; this pointer is for filling it after the handover.
    BASEAPPMGR* state = player->GetAppState();
    const BYTE name[5] = {'P', 'i', 'l', 'o', 't'};
    state->SetBlob(1, name, sizeof name);
    state->SetValue(0, 123.0f);
    std::vector<std::byte> all;
    // The expected body comes from the manager's own writer, so this test checks the head, the
    // station and the delivery, not the format of the state.
    state->WriteAll(all);
    player->SendAppearanceState(4);
    ASSERT_EQ(sender.sent.size(), 1u);
    Bytes expected{27, 5, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    for (const std::byte b : all) expected.push_back(static_cast<BYTE>(b));
    EXPECT_EQ(sender.sent[0].bytes, expected);
    // The head alone is 7 bytes. Were the state written empty, the comparison above would hold
    // without proving anything.
    EXPECT_GT(expected.size(), 7u);
    EXPECT_EQ(sender.sent[0].stations, std::vector<BYTE>{4});
    EXPECT_EQ(sender.sent[0].byte, 50);
    EXPECT_EQ(sender.sent[0].flags, NETMSGFLAG_GUARANTEED);
}

// --- shots, jumps and reloads

struct EventCase {
    BYTE shotMode;
    std::uint16_t events;
    std::vector<std::pair<int, std::size_t>> sent;  // sub-type and size, in order
};

TEST_F(Recorded, EventsBecomeTheirControlMessagesOnceEach) {
    const std::uint16_t shot = PlayerState::Shot, jump = PlayerState::Jump, reload = PlayerState::Reload;
    // The first sub-type adds up: 1 for a shot in mode 1 and 2 for a jump, so both together are 3.
    // In the other modes the shot adds nothing here, giving 0, or 2 with a jump, in 4 bytes, and
    // follows as sub-type 32 with its place. A reload goes as 21 between the two, which is why the
    // last row reads 2, 21, 32.
    const EventCase cases[] = {
        {1, shot, {{1, 20}}},
        {0, shot, {{0, 4}, {32, 43}}},
        {2, shot, {{0, 4}, {32, 43}}},
        {1, static_cast<std::uint16_t>(shot | jump), {{3, 20}}},
        {0, static_cast<std::uint16_t>(shot | jump), {{2, 4}, {32, 43}}},
        {1, jump, {{2, 4}}},
        {0, reload, {{21, 4}}},
        {1, static_cast<std::uint16_t>(shot | reload), {{1, 20}, {21, 4}}},
        {0, static_cast<std::uint16_t>(shot | jump | reload), {{2, 4}, {21, 4}, {32, 43}}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE("shot mode " + std::to_string(c.shotMode) + ", events " + std::to_string(c.events));
        // A new player for each case, so no event, send time or remembered position carries over
        // from the one before.
        player = std::make_unique<NetPlayer>(&context);
        player->SendState(10.0f);  // the first full update out of the way
        sender.sent.clear();
        player->Aim(c.shotMode, 0.5f, 3, 77);
        // The weapon change is raised along with the others to show that a client's sender removes
        // just the three events it handles and leaves this flag standing.
        player->Raise(static_cast<std::uint16_t>(c.events | PlayerState::WeaponChange));
        player->SendState(10.01f);  // within the movement interval: controls only
        std::vector<std::pair<int, std::size_t>> got;
        for (const auto& m : sender.sent) {
            got.emplace_back(m.bytes.at(3), m.bytes.size());
            EXPECT_EQ(m.bytes.at(0), 21);
            const bool reloading = m.bytes.at(3) == 21;
            // A reload goes at a lower send byte and without a guarantee, while shots and jumps
            // are guaranteed.
            EXPECT_EQ(m.byte, reloading ? 128 : 255);
            EXPECT_EQ(m.flags, reloading ? NETMSGFLAG_NONE : NETMSGFLAG_GUARANTEED);
        }
        EXPECT_EQ(got, c.sent);
        EXPECT_EQ(player->Pending(), PlayerState::WeaponChange) << "the three events are taken, nothing else";
        sender.sent.clear();
        player->SendState(10.02f);
        EXPECT_TRUE(sender.sent.empty()) << "each event once";
    }
}

TEST_F(Recorded, AShotCarriesItsDataAndAPositionedShotTheShootersPlace) {
    // Gets the first full update out of the way. At 10.5 its second is not over and nothing has
    // moved, so the shot is the one message sent.
    player->SendState(10.0f);
    sender.sent.clear();
    player->Arm(0x1234, 0xDEADBEEF);
    player->Aim(1, 0.37f, 9, 0x01020304);
    player->Raise(PlayerState::Shot);
    player->SendState(10.5f);
    ASSERT_EQ(sender.sent.size(), 1u);
    const Bytes& s = sender.sent[0].bytes;
    ASSERT_EQ(s.size(), 20u);
    EXPECT_EQ(s[3], 1);
    // After the head come the weapon (2 bytes), the target (4), the aim value (1), the aim byte
    // (1), the seed (4) and the send time (4), 20 bytes in all.
    EXPECT_EQ(U16(s, 4), 0x1234);
    EXPECT_EQ(U32(s, 6), 0x01020304u);
    EXPECT_EQ(s[10], 37) << "the aim value times 100";
    EXPECT_EQ(s[11], 9);
    EXPECT_EQ(U32(s, 12), 0xDEADBEEFu);
    EXPECT_EQ(F32(s, 16), 10.5f);

    // An aim value out of the byte's range stays in it.
    for (const float aim : {7.0f, -1.0f, std::nanf("")}) {
        sender.sent.clear();
        player->Aim(1, aim, 9, 1);
        player->Raise(PlayerState::Shot);
        player->SendState(10.5f);
        ASSERT_EQ(sender.sent.size(), 1u);
        EXPECT_EQ(sender.sent[0].bytes[10], aim > 1.0f ? 255 : 0) << aim;
    }

    // Without the shot mode the server aims: where the shooter stands and looks.
    sender.sent.clear();
    player->Aim(0, 0.0f, 0, 0x0A0B0C0D);
    player->SetPosition(kvVector3{1000.0f, 2.0f, 3.0f});
    player->SetView(-20.0f, 200.0f);
    // A word with bits in both bytes: the messages carry the low byte, 0x40, while the remembered
    // input must be the whole 0x0140.
    player->SetControlBits(0x0140);
    // Taken before the shot because the positioned shot counts as a movement update. With the 0x27
    // update after it the counter rises by two.
    const int before = player->GetMovementUpdatesSent();
    player->Raise(PlayerState::Shot);
    player->SendState(10.75f);
    // The event's sub-type 0, the shot with the place, then the movement update that a
    // word with movement bits always gets.
    ASSERT_EQ(sender.sent.size(), 3u);
    EXPECT_EQ(sender.sent[2].bytes.at(3), 0x27);
    const Bytes& p = sender.sent[1].bytes;
    // Head 4, weapon 2, position 12, three view floats 12, input 1, seed 4, target 4 and time 4
    // make 43.
    ASSERT_EQ(p.size(), 43u);
    EXPECT_EQ(p[3], 32);
    EXPECT_EQ(U16(p, 4), 0x1234);
    EXPECT_EQ(F32(p, 6), 1000.0f);
    EXPECT_EQ(F32(p, 10), 2.0f);
    EXPECT_EQ(F32(p, 14), 3.0f);
    EXPECT_EQ(F32(p, 18), -20.0f);
    EXPECT_EQ(F32(p, 22), 200.0f);
    EXPECT_EQ(F32(p, 26), 0.0f);
    EXPECT_EQ(p[30], 0x40) << "the low byte of the move-input word";
    EXPECT_EQ(U32(p, 31), 0xDEADBEEFu);
    EXPECT_EQ(U32(p, 35), 0x0A0B0C0Du);
    EXPECT_EQ(F32(p, 39), 10.75f);
    // The server has heard all of it: place, view, input, and a full update's worth.
    EXPECT_EQ(player->GetMovementUpdatesSent(), before + 2);
    EXPECT_EQ(player->SentPosition().X, 1000.0f);
    EXPECT_EQ(player->SentAngles().Y, 200.0f);
    EXPECT_EQ(player->SentInput(), 0x0140);
    // The stop goes with its place, the flags again on the fifth check after it; the next
    // full update is a second after the shot.
    sender.sent.clear();
    player->SetControlBits(0);
    // The first of these steps is one step after the shot. Step 15 falls at 11.75, exactly a
    // second after it, and is still quiet; step 16, at 11.8125, is the first that is more than a
    // second later and gets the full update.
    now = 10.75f + kStep;
    std::vector<int> masks = Masks(17);
    std::vector<int> expected(17, 0);
    expected[0] = 0x27;
    expected[5] = 0x20;
    expected[16] = 0x7F;
    EXPECT_EQ(masks, expected);
}

TEST_F(Recorded, AHostOrAnOfflineWorldClearsTheEventsAndSendsNothing) {
    struct Role {
        BYTE isClient, isServer;
    };
    // Offline, host, and server and client at once. Of the four combinations only a client that is
    // not a server sends.
    for (const Role role : {Role{0, 0}, Role{0, 1}, Role{1, 1}}) {
        context.isClient = role.isClient;
        context.isServer = role.isServer;
        player->Raise(PlayerState::Shot | PlayerState::Jump | PlayerState::Reload | PlayerState::WeaponChange);
        player->SetControlBits(0x40);
        // Forty steps are two and a half seconds, long enough for full updates to fall due, so the
        // silence does not come from the intervals.
        for (int i = 0; i < 40; ++i) Step();
        // The weapon change goes too, unlike on a client, where the sender leaves it pending.
        EXPECT_EQ(player->Pending(), 0) << "every sent state flag";
        EXPECT_TRUE(sender.sent.empty());
    }
}

// Offline the record carries out the reload it accepted (no server will); a host or a
// client leaves it to the server's answer.
TEST_F(Recorded, OnlyAnOfflineWorldHasTheRecordCarryOutAnAcceptedReload) {
    TESTCHARSYSTEM* record = TestCharSystem(player->GetCharSystem());
    ASSERT_NE(record, nullptr);
    struct Case {
        BYTE isClient, isServer;
        std::uint16_t events;
        std::size_t carried;
    };
    // Only the first row is carried out. The shot in the second row shows that being offline is
    // not enough; it has to be a reload.
    const Case cases[] = {{0, 0, PlayerState::Reload, 1}, {0, 0, PlayerState::Shot, 0},
                          {0, 1, PlayerState::Reload, 0}, {1, 0, PlayerState::Reload, 0},
                          {1, 1, PlayerState::Reload, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.isClient) << int(c.isServer) << " " << c.events);
        context.isClient = c.isClient;
        context.isServer = c.isServer;
        // Earlier rows are forgotten, so each count is for this row alone.
        record->ClearReceived();
        player->Raise(c.events);
        // The second step would carry the reload out again if the first had not used up the event.
        Step();
        Step();
        EXPECT_EQ(record->ReceivedWithId(28).size(), c.carried) << "once, and the event is used up";
        EXPECT_EQ(player->Pending() & PlayerState::Reload, 0);
    }
}

// --- movement updates

TEST_F(Recorded, TheFirstUpdateIsAFullOneOfTwentyNineBytesAndOneFollowsEachSecond) {
    // The word 0x0102 does not fit the single input byte at the end of the update, so 0x02 is what
    // the server gets.
    player->SetControlBits(0x0102);  // crouching and shooting: the low byte goes
    Step();
    ASSERT_EQ(sender.sent.size(), 1u);
    const auto& full = sender.sent[0];
    ASSERT_EQ(full.bytes.size(), 29u);
    EXPECT_EQ(full.bytes[0], 22);
    EXPECT_EQ(U16(full.bytes, 1), 5);
    EXPECT_EQ(full.bytes[3], 0x7F);
    EXPECT_EQ(F32(full.bytes, 4), 100.0f);
    EXPECT_EQ(F32(full.bytes, 8), 20.0f);
    EXPECT_EQ(F32(full.bytes, 12), -30.0f);
    EXPECT_EQ(F32(full.bytes, 16), 5.0f);
    EXPECT_EQ(F32(full.bytes, 20), 45.0f);
    EXPECT_EQ(F32(full.bytes, 24), 0.0f);
    EXPECT_EQ(full.bytes[28], 0x02);
    EXPECT_EQ(full.byte, 200);
    EXPECT_EQ(full.flags, NETMSGFLAG_NONE);
    EXPECT_EQ(player->GetMovementUpdatesSent(), 1);
}

TEST_F(Recorded, StandingStillSendsTheFlagsOnTheFifthUnchangedCheckThenEveryTwoHundredFiftySixth) {
    Step();  // full
    player->SetControlBits(0x40);
    // The key goes down while the player still stands where the server knows it, so the first
    // message is the input byte alone. From the next check on the input counts as held, and the
    // position goes along.
    EXPECT_EQ(Masks(3), (std::vector<int>{0x20, 0x27, 0x27})) << "the start, then walking";
    player->SetControlBits(0);
    // The stop with where it stopped, four quiet checks, the flags again on the fifth.
    EXPECT_EQ(Masks(8), (std::vector<int>{0x27, 0, 0, 0, 0, 0x20, 0, 0}));
    EXPECT_EQ(Last().bytes, (Bytes{22, 5, 0, 0x20, 0}));
    EXPECT_EQ(Last().flags, NETMSGFLAG_NONE);

    std::vector<int> flagsAt;
    // Eight steps were taken since the key was let go: the stop itself and seven checks after it.
    int checks = 7;  // the checks since the stop so far: the flags came on the fifth
    // About one step in 17 is a full update, which leaves roughly 750 checks: enough to pass the
    // two resends at 261 and 517, and too few for a third at 773.
    for (int i = 0; i < 800; ++i) {
        const int mask = Masks(1)[0];
        if (mask == 0x7F) continue;  // a full update is no check
        ++checks;
        if (mask == 0x20) flagsAt.push_back(checks);
        EXPECT_TRUE(mask == 0 || mask == 0x20) << mask;
    }
    ASSERT_GE(flagsAt.size(), 2u);
    EXPECT_EQ(flagsAt[0], 5 + 256);
    EXPECT_EQ(flagsAt[1], 5 + 512);
}

TEST_F(Recorded, TheResendCountSendsTheFlagsOnTheFirstChecksAfterAChange) {
    // The three include the message of the change itself, so the next two checks repeat the flags.
    // The regular resend on the fifth check still comes, at index 5.
    player->GetTuning()->flagsResends = 3;
    Step();
    player->SetControlBits(0x02);
    EXPECT_EQ(Masks(7), (std::vector<int>{0x20, 0x20, 0x20, 0, 0, 0x20, 0}));
}

TEST_F(Recorded, KeepingOnTheMoveSendsPositionAndFlagsAtEveryInterval) {
    Step();
    player->SetControlBits(0x40);
    Masks(1);
    // All ten rounds end at 10.6875, within a second of the first step, so no full update gets in
    // between.
    for (int i = 0; i < 10; ++i) {
        kvVector3 at = player->GetPosition();
        at.Z += 3.0f;  // far below the threshold
        player->SetPosition(at);
        // Within the interval nothing goes.
        const std::size_t before = sender.sent.size();
        // This is 0.03 s after the last frame sent, shorter than the movement interval, so even a
        // changed position has to wait.
        player->SendState(now - kStep + 0.03f);
        EXPECT_EQ(sender.sent.size(), before);
        ASSERT_EQ(Masks(1), std::vector<int>{0x27});
        // Head 4, position 12 and input 1; the input byte is therefore at index 16.
        ASSERT_EQ(Last().bytes.size(), 17u);
        EXPECT_EQ(F32(Last().bytes, 12), at.Z);
        EXPECT_EQ(Last().bytes[16], 0x40);
        EXPECT_EQ(Last().flags, NETMSGFLAG_NONE);
    }
}

TEST_F(Recorded, StandingAPlaceMoreThanFortyWholeUnitsAwayGoesUnguaranteed) {
    Step();
    // Ten checks take 0.625 s. That is past the flags of the fifth check and leaves room for the
    // three steps below before the next full update.
    Masks(10);  // past the fifth check
    const kvVector3 base = player->GetPosition();
    // The distance is cut to whole units and must be more than 40. As nothing was sent, the next
    // place is again measured from base, not from here.
    player->SetPosition(kvVector3{base.X + 40.9f, base.Y, base.Z});
    EXPECT_EQ(Masks(1), std::vector<int>{0}) << "40.9 is 40 whole units";
    player->SetPosition(kvVector3{base.X, base.Y, base.Z - 41.0f});
    EXPECT_EQ(Masks(1), std::vector<int>{0x27});
    EXPECT_EQ(F32(Last().bytes, 12), base.Z - 41.0f);
    EXPECT_EQ(Last().flags, 0);
    EXPECT_EQ(Masks(1), std::vector<int>{0}) << "heard";
}

// Each case needs its own starting yaw in the first full update, so it builds its own sender,
// context and player instead of using the fixture.
TEST(BaseCtrlPlayerNetTurning, TurningBeyondTheThresholdSendsTheAngles) {
    struct Case {
        float fromYaw, pitch, yaw;
        int mask;
    };
    // Yaw goes at 13 degrees and not at 12, pitch at 12 and not at 11. The turn is taken the short
    // way round: from 354 to 7 is 13 degrees and is sent, to 6 is 12 and is not, and from 0 to 360
    // is none at all.
    const Case cases[] = {
        {0, 0, 12, 0},     {0, 0, 13, 0x30},  {0, 0, -13, 0x30}, {0, 11, 0, 0},     {0, 12, 0, 0x28},
        {0, -12, 0, 0x28}, {354, 0, 7, 0x30}, {354, 0, 6, 0},    {0, 0, 180, 0x30}, {0, 0, 360, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromYaw) + " to " + std::to_string(c.pitch) + ", " + std::to_string(c.yaw));
        testsupport::RecordingSender sender;
        HOSTCONTEXT context{};
        context.isClient = 1;
        context.sessionManager = &sender;
        NetPlayer player(&context);
        player.SetView(0, c.fromYaw);
        player.SendState(10.0f);
        // Seven checks, from 10.0625 to 10.4375. The flags go on the fifth, so the check at 10.5
        // has nothing to report but the turn.
        for (float t = 10.0f + kStep; t < 10.5f; t += kStep) player.SendState(t);  // past the fifth check
        ASSERT_EQ(sender.sent.size(), 2u) << "the full update and the flags";
        player.SetView(c.pitch, c.yaw);
        player.SendState(10.5f);
        const int mask = sender.sent.size() > 2 ? sender.sent.back().bytes.at(3) : 0;
        EXPECT_EQ(mask, c.mask);
        if (mask) {
            // Either turn sends all the angles, not just the one that changed: head 4, angles 12,
            // input 1.
            ASSERT_EQ(sender.sent.back().bytes.size(), 17u);
            EXPECT_EQ(F32(sender.sent.back().bytes, 4), c.pitch);
            EXPECT_EQ(F32(sender.sent.back().bytes, 8), c.yaw);
            EXPECT_EQ(sender.sent.back().flags, 0) << "no input change: no guarantee";
        }
    }
}

TEST_F(Recorded, TurningBothWaysGivesAFullUpdateOnlyWhenTheUpdateMayBeOne) {
    Step();
    Masks(10);
    // From 5 and 45 degrees to -15 and 60 is a turn of 20 and 15, past both thresholds, which sets
    // 0x08 and 0x10 together with the flags.
    player->SetView(-15.0f, 60.0f);
    EXPECT_EQ(Masks(1), std::vector<int>{0x38}) << "nothing else changed: the angles alone";
    EXPECT_EQ(Last().flags, 0);
    player->SetView(20.0f, 30.0f);
    // The same kind of double turn, now with a change of input in the same check, makes the sender
    // give a full update instead of 0x38.
    player->SetControlBits(0x08);
    EXPECT_EQ(Masks(1), std::vector<int>{0x7F});
    EXPECT_EQ(Last().bytes.size(), 29u);
    EXPECT_EQ(Last().flags, NETMSGFLAG_NONE);
    // A full update counts as one: the next comes a second later.
    player->SetControlBits(0);
    // The full update went at 10.75, so the next is due at index 16. Had it not restarted the
    // second, the one after the update at 10.0 would have come at index 4.
    std::vector<int> masks = Masks(17);
    EXPECT_EQ(masks[0], 0x27) << "the strafe stopped: where it stopped";
    EXPECT_EQ(masks[16], 0x7F);
}

TEST_F(Recorded, ASeatedPlayerSendsOnlyFullUpdatesWithItsSeat) {
    player->Sit(0xA1B2C3D4, 2);
    player->SetControlBits(0x40);
    // Forty steps run from 10.0 to 12.4375. With more than a second needed between them, the
    // updates fall at 10.0, 11.0625 and 12.125, the three expected below.
    std::vector<int> masks = Masks(40);
    for (std::size_t i = 0; i < masks.size(); ++i) EXPECT_TRUE(masks[i] == 0 || masks[i] == 0x80) << i;
    const auto updates = OfType(22);
    ASSERT_EQ(updates.size(), 3u);
    // After the mask come the seat's object, low byte first, and the seat number. Position, angles
    // and input are left out, though a movement key is held.
    EXPECT_EQ(updates[0].bytes, (Bytes{22, 5, 0, 0x80, 0xD4, 0xC3, 0xB2, 0xA1, 2}));
    EXPECT_EQ(updates[0].flags, NETMSGFLAG_NONE);
}

TEST_F(Recorded, AClockThatWentBackSendsAFullUpdateAtOnceAndCountsOnFromIt) {
    Step();
    // The time since the last update is now negative. Compared plainly, it would keep the sender
    // quiet until the clock had passed 10 again.
    now = 2.0f;  // the next world's clock, or past midnight
    EXPECT_EQ(Masks(1), std::vector<int>{0x7F});
    // Counted from the new update at 2.0: flags on the fifth check after the first quiet step at
    // index 0, the next full update at 3.0625.
    std::vector<int> expected(17, 0);
    expected[5] = 0x20;
    expected[16] = 0x7F;
    EXPECT_EQ(Masks(17), expected);
}

// --- the world-actor update

class RecordedWorld : public testsupport::MovingWorldTest {};

TEST_F(RecordedWorld, SendUpdateSendsTheMoveStateAsAnActorUpdate) {
    testsupport::RecordingSender sender;
    world->context.sessionManager = &sender;
    // Both roles send; they differ in byte 5, which is 2 from a client or an offline world and 3
    // from a server.
    for (const BYTE server : {0, 1}) {
        world->context.isServer = server;
        sender.sent.clear();
        NetPlayer player(&world->context);
        player.SetPosition(kvVector3{1.0f, 2.0f, 3.0f});
        player.SetView(4.0f, 5.0f);
        player.SetControlBits(0x40);
        EXPECT_TRUE(player.SendUpdate(3));
        ASSERT_EQ(sender.sent.size(), 1u);
        const auto& m = sender.sent[0];
        EXPECT_EQ(m.stations, std::vector<BYTE>{3});
        // The head is the type, the actor's id in 4 bytes and the role byte. Here the id goes
        // whole as 0x1405, not cut to ten bits as in the player's own messages.
        ASSERT_EQ(m.bytes.size(), 6u + PLAYERMOVESTATE::Size);
        EXPECT_EQ(m.bytes[0], 17);
        EXPECT_EQ(U32(m.bytes, 1), kId);
        EXPECT_EQ(m.bytes[5], server ? 3 : 2);
        // The expected record is written from the player's own move state, so the test holds the
        // wrapping and not the fields inside.
        PLAYERMOVESTATE expected;
        player.GetMoveState(&expected);
        BYTE record[PLAYERMOVESTATE::Size];
        expected.Write(record);
        EXPECT_EQ(Bytes(m.bytes.begin() + 6, m.bytes.end()), Bytes(record, record + sizeof record));
        EXPECT_EQ(m.flags, NETMSGFLAG_NONE);
    }
    sender.sent.clear();
    // A context without a world: the call still reports success, but no message is made.
    HOSTCONTEXT noWorld{};
    noWorld.sessionManager = &sender;
    NetPlayer alone(&noWorld);
    EXPECT_TRUE(alone.SendUpdate(3));
    EXPECT_TRUE(sender.sent.empty());
}

// The grid keeps the player where the searches find it, in every role, relinked once
// the millisecond clock has moved on by more than the refresh interval.
TEST_F(RecordedWorld, TheGridRefreshFollowsTheMillisecondClock) {
    // Replaces the millisecond clock that the grid refresh goes by. The time passed to SendState
    // is a separate one and must not trigger the relinking.
    testsupport::FakeClock clock;
    WORLDGRID* grid = world->world->GetWorldGrid();
    ASSERT_NE(grid, nullptr);
    NetPlayer player(&world->context);  // an offline world: nothing else runs
    const WORLDGRIDWA* node = player.GetGridNode();
    player.SetPosition(kvVector3{64.0f, 0.0f, 96.0f});
    clock.AdvanceMs(31);
    player.SendState(1.0f);
    EXPECT_EQ(node->position.X, 64.0f);
    EXPECT_EQ(node->position.Z, 96.0f);
    player.SetPosition(kvVector3{80.0f, 0.0f, 96.0f});
    clock.AdvanceMs(30);
    player.SendState(1.1f);
    EXPECT_EQ(node->position.X, 64.0f) << "30 ms is not more than the interval";
    // The clock is now 31 ms past the last refresh, the first value that is more than 30.
    clock.AdvanceMs(1);
    player.SendState(1.2f);
    EXPECT_EQ(node->position.X, 80.0f);
    WORLDGRIDWA* found[4] = {};
    // The old place at X 64 is 16 units away and outside the radius of 10, so finding the player
    // proves that it was relinked at the new one.
    EXPECT_EQ(grid->FindActors(kvVector3{80.0f, 0.0f, 96.0f}, 0, 10.0f, found, 4), 1);
    EXPECT_EQ(found[0], node);
}

// --- the real path: a client session and the loopback world server

// A client session that counts what the game hands it, so that the peer's record can be
// held against it.
class CountingClient : public testsupport::JoiningClient {
public:
    bool SendToStation(BYTE station, NETMESSAGE* message, BYTE sendByte, std::uint16_t flags) override {
        // The bytes are copied before the real session gets the message, and they count whatever
        // the session answers. Null and empty messages are passed on without being counted.
        if (message && message->data && message->length > 0)
            handed.emplace_back(message->data, message->data + message->length);
        return JoiningClient::SendToStation(station, message, sendByte, flags);
    }
    std::vector<Bytes> handed;
};

class OverLoopback : public testsupport::WinsockTest {
protected:
    // The order matters: the socket layer first, then a peer to listen on it, then the client that
    // joins the peer's port. The player is made once the session reports the connection, so
    // nothing it sends can come too early.
    void SetUp() override {
        WinsockTest::SetUp();
        peerOwned = std::make_unique<testsupport::WorldServerPeer>();
        ASSERT_TRUE(peer().IsOpen());
        ASSERT_TRUE(client.Init(nullptr));
        ASSERT_TRUE(client.JoinProxySession(&screen, peer().Address(), peer().Port(), 0, peer().Token().data(), 8, 0));
        ASSERT_TRUE(Pump([&] { return screen.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED) > 0; }));
        context.isClient = 1;
        context.sessionManager = &client;
        player = std::make_unique<NetPlayer>(&context);
    }
    // The reverse of SetUp. The player goes while its session still exists, and both ends are
    // closed before the socket layer is taken down.
    void TearDown() override {
        player.reset();
        client.CloseSession();
        client.Shutdown();
        peerOwned.reset();
        WinsockTest::TearDown();
    }
    // Joining finishes while the client is polled, so the wait itself has to drive the client.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 3000) {
        return testsupport::PollUntil([&] { client.Poll(0); }, done, timeoutMs);
    }
    // What the peer took: its control messages and movement updates, in the order sent.
    bool Delivered(std::size_t controls, std::size_t movements) {
        // The client's queue is sent out once, then the peer is waited for. Reaching the counts is
        // enough here; tests that need exact counts check them afterwards.
        client.FlushSend();
        return peer().WaitFor(
            [&] { return peer().Controls().size() >= controls && peer().Movements().size() >= movements; });
    }

    testsupport::WorldServerPeer& peer() { return *peerOwned; }

    std::unique_ptr<testsupport::WorldServerPeer> peerOwned;  // made once the socket layer is fresh
    CountingClient client;
    testsupport::RecordingReceiver screen;
    HOSTCONTEXT context{};
    std::unique_ptr<NetPlayer> player;
};

TEST_F(OverLoopback, TheWorldServerReadsEveryMessageAsThePlayerBuiltIt) {
    Bytes action(99);
    for (std::size_t i = 0; i < action.size(); ++i) action[i] = static_cast<BYTE>(i);
    player->SendAppAction(action.data(), 99);
    player->SendAppAction(action.data(), 100);  // refused
    const std::string longLine(250, 'x');
    player->UseHud(std::make_unique<ChatHud>(1, 0, true));
    player->SendChatLine(longLine.c_str());
    player->UseHud(std::make_unique<ChatHud>(4, 7, true));
    player->SendChatLine(longLine.c_str());
    player->SendDeathMessage();
    player->SendLeaveSeat();
    player->SetPosition(kvVector3{10.0f, 20.0f, 30.0f});
    player->SetView(-5.0f, 90.0f);
    player->SetControlBits(0x40);
    player->Aim(1, 0.25f, 4, 99);
    // Shot and jump in mode 1 join into one message of sub-type 3, which makes it the sixth
    // control message. The same frame sends the first movement update, a full one.
    player->Raise(PlayerState::Shot | PlayerState::Jump);
    player->SendState(10.0f);
    ASSERT_TRUE(Delivered(6, 1)) << peer().Controls().size() << " controls, " << peer().Movements().size()
                                 << " movements";

    const auto controls = peer().Controls();
    ASSERT_EQ(controls.size(), 6u) << "the action of 100 bytes never left";
    const std::vector<std::pair<int, std::size_t>> expected{{56, 103}, {27, 205}, {59, 210}, {22, 9},
                                                            {34, 4},   {3, 20}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(controls[i].actor, 5) << "0x1405 masked";
        EXPECT_EQ(controls[i].subType, expected[i].first);
        EXPECT_EQ(controls[i].bytes.size(), expected[i].second);
    }
    EXPECT_EQ(Bytes(controls[0].bytes.begin() + 4, controls[0].bytes.end()), action);
    // The parameter of channel 4 follows the head and the kind byte.
    EXPECT_EQ(U32(controls[2].bytes, 5), 7u);

    const auto movements = peer().Movements();
    ASSERT_EQ(movements.size(), 1u);
    EXPECT_EQ(movements[0].actor, 5);
    EXPECT_EQ(movements[0].mask, 0x7F);
    EXPECT_EQ(movements[0].size, 29u);
    // The peer fills in just the parts named by the mask, so they must be there before they are
    // read below.
    ASSERT_TRUE(movements[0].position && movements[0].angles && movements[0].input);
    EXPECT_EQ((*movements[0].position)[2], 30.0f);
    EXPECT_EQ((*movements[0].angles)[1], 90.0f);
    EXPECT_EQ(*movements[0].input, 0x40);
    EXPECT_EQ(peer().JunkControls() + peer().JunkMovements(), 0);
    EXPECT_NE(logs_.ErrorLog().find("BASECTRLPLAYER : app action data too big 100"), std::string::npos);
}

// Thirty seconds of play at sixty frames a second, the session's send turn every eighth
// frame as its thread would run it: walking, turning, firing and jumping. Every message
// the player handed the session reaches the server, in order, none lost to the rate.
TEST_F(OverLoopback, ASoakOfPlayLosesNothingAtTheGamesOwnRate) {
    constexpr int kFrames = 30 * 60;
    constexpr float kFrame = 1.0f / 60.0f;
    float t = 10.0f;
    for (int frame = 0; frame < kFrames; ++frame) {
        const float turn = static_cast<float>(frame) * 0.9f;
        kvVector3 at = player->GetPosition();
        // Four units a frame along a slowly turning heading; at 0.9 degrees a frame a circle
        // closes after 400 frames.
        at.X += 4.0f * std::cos(turn * 0.0174533f);
        at.Z += 4.0f * std::sin(turn * 0.0174533f);
        player->SetPosition(at);
        player->SetView(std::sin(static_cast<float>(frame) * 0.01f) * 30.0f, std::fmod(turn, 360.0f));
        // The key is held for 200 frames and let go for 100, so starts, stops and quiet stretches
        // all occur.
        player->SetControlBits(frame % 300 < 200 ? 0x40 : 0x00);
        player->Aim(static_cast<BYTE>(frame % 2), 0.5f, 1, 1022);
        // Shots fall on even and odd frames in turn, so 60 of the 120 go in mode 1 as one message
        // and 60 as two, 180 control messages in all. The jumps share a frame with a shot and add
        // none.
        if (frame % 15 == 0) player->Raise(PlayerState::Shot);
        if (frame % 90 == 0) player->Raise(PlayerState::Jump);
        player->SendState(t);
        t += kFrame;
        // Messages pile up for eight frames and leave together, which is where the sending rate
        // could hold some back. The receiving side is polled half as often.
        if (frame % 8 == 7) client.FlushSend();
        if (frame % 16 == 15) client.Poll(0);
    }
    std::size_t controls = 0, movements = 0;
    // The conditional picks the counter to raise. Here the player hands over control messages and
    // movement updates, so whatever is not type 21 is a movement.
    for (const Bytes& m : client.handed) (m[0] == 21 ? controls : movements) += 1;
    ASSERT_GT(movements, 300u) << "the player keeps moving: an update every few frames";
    ASSERT_GT(controls, 100u);
    ASSERT_TRUE(Delivered(controls, movements))
        << peer().Controls().size() << " of " << controls << " controls, " << peer().Movements().size() << " of "
        << movements << " movements";

    std::vector<Bytes> received;
    const auto messages = peer().Messages();
    // Other types among the peer's messages are left out, so the comparison is between the
    // player's messages on both ends.
    for (const auto& m : messages)
        if (!m.bytes.empty() && (m.bytes[0] == 21 || m.bytes[0] == 22)) received.push_back(m.bytes);
    EXPECT_EQ(received, client.handed) << "the same messages in the same order";
    EXPECT_EQ(peer().JunkControls() + peer().JunkMovements(), 0);
}

}  // namespace basectrlplayer_net_test
