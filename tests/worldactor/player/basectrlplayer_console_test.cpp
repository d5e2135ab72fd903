// The console variables the local player acts on: the control settings copied into the
// tuning record (all of them, or the one named), the local commands, and the gamemaster
// commands as the bytes the server gets (recorded at the session manager and read by the
// loopback world server) or as what they do offline, with the rank that refuses them.
// The dispatch of local message 10001 belongs to the controller's message table; these
// tests call the handler it calls.
#include "worldactor/player/basectrlplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "tests/support/recordinghost.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/turnedsession.h"
#include "tests/support/winsocktest.h"
#include "tests/support/worldpeer.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/baseappmgr.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace basectrlplayer_console_test {

using Bytes = std::vector<BYTE>;

// The packet head carries only the low ten bits of the id, so 0x0807 goes out as 7. The bit above
// them is there to show that it gets dropped.
constexpr std::uint32_t kId = 0x0807;  // sends as player 7
constexpr std::uint32_t kObject = 0x11223344;
constexpr std::uint32_t kCharacter = 0x0A0B0C0D;

// Builds expected byte strings, low byte first. The calls chain because each returns the same
// object, and wider writes are made of narrower ones: U32(70000), which is 0x00011170, appends 70
// 11 01 00.
struct Le {
    Bytes b;
    Le& U8(std::uint32_t v) {
        // The cast keeps only the low byte, and U16 and U32 rely on that when they pass shifted
        // values without masking them.
        b.push_back(static_cast<BYTE>(v));
        return *this;
    }
    Le& U16(std::uint32_t v) { return U8(v).U8(v >> 8); }
    Le& U32(std::uint32_t v) { return U16(v).U16(v >> 16); }
    Le& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
};

// Records the HUD lines the player shows (message 202 to the current player).
class HudLines : public BASEWORLDACTOR {
public:
    HudLines() : BASEWORLDACTOR(nullptr) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // The block is 16 bytes with the text pointer at offset 8. The pointer is taken out with
        // memcpy, so the block needs no particular alignment, and the line is stored as a string
        // of its own that outlives the message.
        if (code == WAMSG_HUDTEXT && size == 16 && data) {
            const char* text = nullptr;
            std::memcpy(&text, static_cast<BYTE*>(data) + 8, sizeof text);
            if (text) lines.emplace_back(text);
            return 1;
        }
        return 0;
    }
    std::vector<std::string> lines;
};

// Keeps every message, as the least HUD root does.
class RecordingHud : public BASEIFACE {
public:
    RecordingHud() : BASEIFACE(nullptr, nullptr) {}
    bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) override {
        // The kind is the first 32 bits, and the pointer at offset 8 leads to the on/off byte. A
        // null pointer is recorded as 255, so it can't be mistaken for off (0) or on (1). The
        // message still goes on to the base class.
        if (id == 4018 && size == 16 && data) {
            BYTE* on = nullptr;
            std::memcpy(&on, static_cast<BYTE*>(data) + 8, sizeof on);
            std::uint32_t kind = 0;
            std::memcpy(&kind, data, sizeof kind);
            systemMessages.push_back({kind, on ? *on : BYTE{255}});
        }
        return BASEIFACE::HandleMessage(id, size, data);
    }
    std::vector<std::pair<std::uint32_t, BYTE>> systemMessages;
};

// Opens up protected state of the controller so that a test can set rank, target, camera requests,
// death, HUD and warp list directly, without the messages that would otherwise bring them.
class ConsolePlayer : public BASECTRLPLAYER {
public:
    // BASEPLAYER is a virtual base, so this most derived class has to construct it itself. The id
    // is set here because the sent heads are checked against it.
    explicit ConsolePlayer(HOSTCONTEXT* context) : BASEPLAYER(context, 22), BASECTRLPLAYER(context) { SetId(kId); }
    void Rank(BYTE rank) { gamemasterRank = rank; }
    void Select(std::uint32_t object, std::uint32_t character) {
        // Two separate targets: the selected object and the selected character. Commands use one
        // or the other, so tests give them different values to tell them apart in the payload.
        gamemasterTarget = static_cast<std::int32_t>(object);
        targetId = character;
    }
    void CameraRequests(std::int32_t n) { externalRequests = n; }
    void MarkDead() { dead = true; }
    void UseHud(std::unique_ptr<BASEIFACE> root) { hud = std::move(root); }
    void WarpList(const Bytes& list) {
        // The buffer and warpListSize must be replaced together, as the size is the only record of
        // how long the raw array is.
        warpList = std::make_unique<BYTE[]>(list.size());
        std::memcpy(warpList.get(), list.data(), list.size());
        warpListSize = static_cast<std::int32_t>(list.size());
    }
    bool ExternalWanted() const { return externalViewWanted; }
    bool CameraChanged() const { return cameraChanged; }
    float ExternalAngle() const { return externalAngle; }
};

// Wires a player to a real command parser and to recorders for the session and the console. It
// starts as a client; tests clear context.isClient to get the offline behaviour.
class ConsoleCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The context is filled before the player is built, because the player is constructed from
        // its address.
        context.commandParser = &parser;
        context.sessionManager = &sender;
        context.console = &console;
        context.isClient = 1;
        player = std::make_unique<ConsolePlayer>(&context);
        // Drops anything sent during construction, so that the tests count only what their own
        // commands send.
        sender.sent.clear();
    }
    // Sets the variable and hands its name to the controller, as message 10001 does.
    bool Set(const char* name, double value) {
        // The value has to be in the parser first: the handler is given only the name and has to
        // look the value up.
        parser.SetVariable(name, value);
        return player->OnConsoleVariable(name);
    }
    bool SetText(const char* name, const char* text) {
        parser.SetVariableText(name, text);
        return player->OnConsoleVariable(name);
    }
    // The gamemaster actions sent: their payloads after the head.
    std::vector<Bytes> Actions(BYTE subType = BASECTRLPLAYER::GamemasterActionSubType) const {
        std::vector<Bytes> out;
        // An action starts with 21, then two bytes of sender id, then the sub type at index 3. The
        // size check comes first so that shorter messages are passed over without reading beyond
        // their end.
        for (const auto& m : sender.sent)
            if (m.bytes.size() >= 4 && m.bytes[0] == 21 && m.bytes[3] == subType)
                out.emplace_back(m.bytes.begin() + 4, m.bytes.end());
        return out;
    }

    testfiles::LogFolder logs;
    COMMANDPARSER parser{nullptr};
    testsupport::RecordingSender sender;
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
    // Declared last and therefore destroyed first, while the context, parser, sender and console
    // it was wired to still exist.
    std::unique_ptr<ConsolePlayer> player;
};

// --- control settings

TEST_F(ConsoleCommands, WithoutANameEveryControlSettingIsReadAndTheCameraTakesThem) {
    // Several values lie outside their range on purpose: a bob of 3 must come out as 1, and a
    // distance of 500 as 200.
    parser.SetVariable("ctrl_bob", 3);
    parser.SetVariable("ctrl_mousefac", 2.5);
    parser.SetVariable("ctrl_mouseinvert", 1);
    parser.SetVariable("ctrl_externalcam", 1);
    parser.SetVariable("ctrl_externaldist", 500);
    parser.SetVariable("ctrl_externalangle", 15);
    parser.SetVariable("ctrl_renderhud", 1);
    parser.SetVariable("ctrl_showclanarrows", 1);
    CTRLTUNING& tuning = *player->GetTuning();
    // These two are no console variables here. They get values other than the expected 0 and 40,
    // so the later checks prove that reading all settings resets them.
    tuning.flagsResends = 7;
    tuning.positionThreshold = 20.0f;

    // A null name means all settings, while a name limits the call to that one.
    EXPECT_TRUE(player->OnConsoleVariable(nullptr));
    EXPECT_FLOAT_EQ(tuning.viewBob, 1.0f);
    EXPECT_FLOAT_EQ(tuning.mouseFactor, 2.5f);
    EXPECT_EQ(tuning.invertMouse, 1);
    EXPECT_EQ(tuning.externalCamera, 1);
    EXPECT_FLOAT_EQ(tuning.externalDistance, 200.0f) << "no camera request: clamped to 30-200";
    EXPECT_FLOAT_EQ(tuning.externalAngle, 15.0f);
    EXPECT_EQ(tuning.drawHud, 1);
    EXPECT_TRUE(player->GetShowClanArrows());
    EXPECT_EQ(tuning.flagsResends, 0);
    EXPECT_FLOAT_EQ(tuning.positionThreshold, 40.0f);
    EXPECT_TRUE(sender.sent.empty()) << "settings tell the server nothing";

    // Reading the settings also moves the camera: the wanted view, the change marks and the
    // player's own distance and angle follow the tuning record within the same call.
    EXPECT_TRUE(player->ExternalWanted());
    EXPECT_TRUE(player->CameraChanged());
    EXPECT_EQ(tuning.viewModeChange, 1);
    EXPECT_FLOAT_EQ(player->GetExternalDistance(), 200.0f);
    EXPECT_FLOAT_EQ(player->ExternalAngle(), 15.0f);
}

TEST_F(ConsoleCommands, ASettingNeverGivenOrNoNumberKeepsTheControllersValue) {
    // A console that set nothing: the construction values stand, the mouse still turns.
    const CTRLTUNING& tuning = *player->GetTuning();
    EXPECT_FLOAT_EQ(tuning.mouseFactor, 1.0f);
    EXPECT_FLOAT_EQ(tuning.viewBob, 1.0f);
    EXPECT_FLOAT_EQ(tuning.externalDistance, 100.0f);
    // The variable was never set in the parser, so the call counts as handled and the factor stays
    // at 1 instead of falling to 0.
    EXPECT_TRUE(player->OnConsoleVariable("ctrl_mousefac"));
    EXPECT_FLOAT_EQ(tuning.mouseFactor, 1.0f);

    // 1e300 is finite as a double but beyond the range of a float, so it has to be refused along
    // with NaN and both infinities. Refused values are not clamped: the distance stays 100 and
    // does not become 200 or 30.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300}) {
        SCOPED_TRACE(bad);
        // Cleared for each bad value, so the count of two below stands for one line from each of
        // the two settings.
        console.lines.clear();
        EXPECT_TRUE(Set("ctrl_externaldist", bad));
        EXPECT_TRUE(Set("ctrl_mousefac", bad));
        EXPECT_FLOAT_EQ(tuning.externalDistance, 100.0f);
        EXPECT_FLOAT_EQ(tuning.mouseFactor, 1.0f);
        EXPECT_EQ(console.lines.size(), 2u) << "each refusal says so";
    }
}

struct SettingCase {
    const char* name;
    double value;
    int cameraRequests;
    // A pointer to member lets one loop check the field that should change and compare the others
    // by identity.
    float CTRLTUNING::*field;
    float expected;
};

TEST_F(ConsoleCommands, ANamedSettingIsClampedAsItsRowSaysAndTouchesNoOther) {
    // The first two rows differ only in the camera requests: 500 is cut to 200 with none and stays
    // 500 with one. The last row shows that an angle may be negative and is stored as given.
    const SettingCase cases[] = {
        {"ctrl_externaldist", 500, 0, &CTRLTUNING::externalDistance, 200.0f},
        {"ctrl_externaldist", 500, 1, &CTRLTUNING::externalDistance, 500.0f},
        {"ctrl_externaldist", 10, 0, &CTRLTUNING::externalDistance, 30.0f},
        {"ctrl_externaldist", 120, 0, &CTRLTUNING::externalDistance, 120.0f},
        {"ctrl_bob", -1, 0, &CTRLTUNING::viewBob, 0.0f},
        {"ctrl_bob", 3, 0, &CTRLTUNING::viewBob, 1.0f},
        {"ctrl_bob", 0.25, 0, &CTRLTUNING::viewBob, 0.25f},
        {"ctrl_mousefac", 0.5, 0, &CTRLTUNING::mouseFactor, 0.5f},
        {"ctrl_externalangle", -30, 0, &CTRLTUNING::externalAngle, -30.0f},
    };
    for (const SettingCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        // A new player for each row brings the construction values back, so no row depends on the
        // one before it.
        player = std::make_unique<ConsolePlayer>(&context);
        player->CameraRequests(c.cameraRequests);
        // Every other setting has a value that would show if it were read.
        for (const char* other : {"ctrl_bob", "ctrl_mousefac", "ctrl_externaldist", "ctrl_externalangle"})
            parser.SetVariable(other, 77);
        // This is a copy, while the record read after the command is the live one. With a
        // reference here the comparison would check the record against itself.
        const CTRLTUNING before = *player->GetTuning();
        EXPECT_TRUE(Set(c.name, c.value));
        const CTRLTUNING& after = *player->GetTuning();
        EXPECT_FLOAT_EQ(after.*c.field, c.expected);
        for (float CTRLTUNING::*f : {&CTRLTUNING::viewBob, &CTRLTUNING::mouseFactor, &CTRLTUNING::externalDistance,
                                     &CTRLTUNING::externalAngle})
            if (f != c.field) {
                EXPECT_FLOAT_EQ(after.*f, before.*f);
            }
    }
}

TEST_F(ConsoleCommands, ADeadPlayersCameraStaysAsItIsAndAWordThatIsNoSettingLeavesItToo) {
    player->MarkDead();
    // Zeroed so that any later mark of a view change must come from the command under test.
    player->GetTuning()->viewModeChange = 0;
    EXPECT_TRUE(Set("ctrl_externalcam", 1));
    // The setting itself is still stored for a dead player; only the step that applies it to the
    // camera is left out.
    EXPECT_EQ(player->GetTuning()->externalCamera, 1);
    EXPECT_FALSE(player->ExternalWanted());
    EXPECT_EQ(player->GetTuning()->viewModeChange, 0);

    // The variable goes back to 0 before the new, living player is made, so a setting read by
    // mistake would not be hidden by the earlier 1.
    parser.SetVariable("ctrl_externalcam", 0);
    player = std::make_unique<ConsolePlayer>(&context);
    player->GetTuning()->viewModeChange = 0;
    EXPECT_TRUE(Set("not_a_setting", 1));
    EXPECT_TRUE(Set("CTRL_EXTERNALCAM", 1)) << "names match exactly";
    // 216 characters that begin with a valid name: a comparison of the beginning only, or a name
    // cut to fit a buffer, would wrongly match. An unknown name still returns true.
    const std::string longName = "ctrl_externalcam" + std::string(200, 'x');
    EXPECT_TRUE(player->OnConsoleVariable(longName.c_str()));
    EXPECT_EQ(player->GetTuning()->viewModeChange, 0);
    EXPECT_EQ(player->GetTuning()->externalCamera, 0);
}

// --- commands as bytes

struct ActionCase {
    const char* name;
    double value;
    BYTE subType;
    // Holds what follows the four head bytes; an empty payload means that the action is the head
    // alone.
    Bytes payload;  // after the head
};

// Many values pack two numbers as thousands and remainder: -2015 gives index 2 and amount -15,
// since the sign belongs to the amount, and 12034 gives 12 and 34. Sub skills add 1000 to the
// index, so 5099 gives 1005 and 99. Attachment slots count from 1 in the console and from 0 on the
// wire: 2005 gives slot 1, model 5. The gm_rm_ rows carry the selected character where the plain
// ones carry 0.
std::vector<ActionCase> ActionCases() {
    // Limits and narrowing show here too: health 900 is sent as 600, -4 as 0, the dialog number
    // 0x12345 keeps its low 16 bits, 0x2345, and 0.25 becomes the whole number 0.
    return {
        {"gm_setsympathy", -2015, 253, Le().U16(19).U16(2).I32(-15).U32(0).b},
        {"gm_setsympathy", 3400, 253, Le().U16(19).U16(3).I32(400).U32(0).b},
        {"gm_setskill", 12034, 253, Le().U16(17).U16(12).U32(34).U32(0).b},
        {"gm_rm_setskill", 12034, 253, Le().U16(17).U16(12).U32(34).U32(kCharacter).b},
        {"gm_setsubskill", 5099, 253, Le().U16(17).U16(1005).U32(99).U32(0).b},
        {"gm_setattachmodel", 2005, 253, Le().U16(33).U8(1).U16(5).U32(0).b},
        {"gm_rm_setattachmodel", 1007, 253, Le().U16(33).U8(0).U16(7).U32(kCharacter).b},
        {"gm_delactor", 1, 253, Le().U16(4).U32(kObject).b},
        {"gm_sethealth", 900, 253, Le().U16(38).U32(600).b},
        {"gm_setsynapticimpairment", -4, 253, Le().U16(39).U32(0).b},
        {"gm_incsubskill", 3, 253, Le().U16(11).U16(1003).I32(5).b},
        {"gm_decskill", 3, 253, Le().U16(11).U16(3).I32(-5).b},
        {"gm_noclip", 1, 253, Le().U16(6).U8(1).b},
        {"gm_setcustomdialog", 0x12345, 253, Le().U16(24).U32(kObject).U16(0x2345).b},
        {"gm_addmoney", 250, 253, Le().U16(12).U32(250).b},
        {"gm_clearinv", 1, 253, Le().U16(18).b},
        {"gm_listglobalplayer", 1, 253, Le().U16(8).U32(0).b},
        {"gm_setweather", 4, 253, Le().U16(131).U32(4).b},
        {"ctrl_changeworld", 7, 253, Le().U16(20).U16(0).U32(7).U32(1).b},
        {"afk", 1, 61, Le().U32(17).U8(1).b},
        {"ctrl_allowloot", 3, 61, Le().U32(50).U32(3).b},
        {"be_hero", 1, 255, {}},
        {"ctrl_giveall", 0.25, 254, Le().U32(0).b},
    };
}

TEST_F(ConsoleCommands, EachCommandSendsItsActionWithItsLayout) {
    for (const ActionCase& c : ActionCases()) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        sender.sent.clear();
        // Rank 50 is enough for each row, and both targets are selected each time, because the
        // same player runs through the whole table.
        player->Rank(50);
        player->Select(kObject, kCharacter);
        EXPECT_TRUE(Set(c.name, c.value));
        ASSERT_EQ(sender.sent.size(), 1u);
        const auto& sent = sender.sent[0];
        ASSERT_GE(sent.bytes.size(), 4u);
        EXPECT_EQ(sent.bytes[0], 21);
        EXPECT_EQ(sent.bytes[1] | sent.bytes[2] << 8, 7) << "the low ten bits of the id";
        EXPECT_EQ(sent.bytes[3], c.subType);
        EXPECT_EQ(Bytes(sent.bytes.begin() + 4, sent.bytes.end()), c.payload) << testsupport::HexBytes(sent.bytes);
        // The byte recorded beside the message depends on the sub type: 255 for 253, and 40 for
        // the other sub types in the table.
        EXPECT_EQ(sent.byte, c.subType == 253 ? 255 : 40);
        EXPECT_EQ(sent.flags, NETMSGFLAG_GUARANTEED);
    }
}

TEST_F(ConsoleCommands, KillSelfOnAClientAsksTheServerAndOfflineThePlayerDies) {
    EXPECT_TRUE(Set("kill_self", 1));
    // Two messages in this order: the action with code 16, then the death message of sub type 22,
    // which has nine bytes and is recorded with 120.
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(Actions(61), std::vector<Bytes>{Le().U32(16).b});
    EXPECT_EQ(sender.sent[1].bytes, (Le().U8(21).U16(7).U8(22).U32(0).U8(0).b));
    EXPECT_EQ(sender.sent[1].byte, 120);
    EXPECT_FALSE(player->IsDead()) << "the server's kill ends the player";

    // The same player is used again, which shows that client or offline is decided when the
    // command runs and not when the player is built.
    context.isClient = 0;
    sender.sent.clear();
    EXPECT_TRUE(Set("kill_self", 1));
    EXPECT_TRUE(player->IsDead());
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(ConsoleCommands, OfflineSkillsAndSympathyGoToTheCharacterSystemAndASetSkillNeedsNoRank) {
    context.isClient = 0;
    player->Rank(1);
    TESTCHARSYSTEM* chars = TestCharSystem(player->GetCharSystem());
    ASSERT_NE(chars, nullptr);
    // Rank 1 is enough here, while the same command on a client is refused at rank 29.
    EXPECT_TRUE(Set("gm_setskill", 12034));
    EXPECT_FALSE(Set("gm_setsympathy", -2015)) << "rank 30 is checked offline too";
    player->Rank(30);
    EXPECT_TRUE(Set("gm_setsympathy", -2015));
    EXPECT_TRUE(Set("gm_incsubskill", 4));
    EXPECT_TRUE(Set("gm_decskill", 4)) << "only a client lowers a skill";
    // Only three records for five commands: the refused sympathy and the lowered skill leave none.
    // Each record is one kind byte and two 32-bit numbers, with the same split as on the wire, so
    // 12034 arrives as 12 and 34.
    const auto records = chars->ReceivedWithId(175);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].data, (Le().U8(6).I32(12).I32(34).b));
    EXPECT_EQ(records[1].data, (Le().U8(11).I32(2).I32(-15).b));
    EXPECT_EQ(records[2].data, (Le().U8(3).I32(1004).I32(5).b));
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(ConsoleCommands, ARefusedRankChangesNothingAndSaysFalse) {
    struct Refusal {
        BYTE rank;
        const char* name;
    };
    // Several ranks lie one below a limit: 9, 19, 29 and 49. The loop runs as a client, so an
    // accepted command would show up in the sender.
    for (const Refusal r : {Refusal{0, "gm_noclip"}, Refusal{9, "gm_noclip"}, Refusal{9, "gm_invisible"},
                            Refusal{29, "gm_setskill"}, Refusal{49, "be_hero"}, Refusal{0, "gm_addmoney"},
                            Refusal{19, "ctrl_changeworld"}}) {
        SCOPED_TRACE(std::string(r.name) + " at rank " + std::to_string(r.rank));
        player = std::make_unique<ConsolePlayer>(&context);
        player->Rank(r.rank);
        // The mask is read from the new player, so the test needs no knowledge of which bits a
        // player starts with.
        const std::uint16_t mask = player->GetTypeMask();
        sender.sent.clear();
        EXPECT_FALSE(Set(r.name, 1));
        EXPECT_EQ(player->GetGamemasterFlags(), 0u);
        EXPECT_EQ(player->GetTypeMask(), mask);
        EXPECT_TRUE(sender.sent.empty());
        // Message 111 is what be_hero gives the character system offline; a refused command must
        // not reach it by that way either.
        EXPECT_TRUE(TestCharSystem(player->GetCharSystem())->ReceivedWithId(111).empty());
    }
    // Enough rank: the flag and the type bits follow the value both ways.
    player->Rank(10);
    const std::uint16_t mask = player->GetTypeMask();
    EXPECT_TRUE(Set("gm_invisible", 1));
    EXPECT_EQ(player->GetGamemasterFlags(), BASECTRLPLAYER::GmInvisible);
    EXPECT_EQ(player->GetTypeMask() & BASECTRLPLAYER::InvisibleTypeBits, 0);
    EXPECT_TRUE(Set("gm_invisible", 0));
    EXPECT_EQ(player->GetGamemasterFlags(), 0u);
    // Turning invisibility off has to bring back the exact mask from before, not just clear the
    // flag.
    EXPECT_EQ(player->GetTypeMask(), mask);
    // A change of world to 0 asks for no rank and does nothing.
    player->Rank(1);
    sender.sent.clear();
    EXPECT_TRUE(Set("ctrl_changeworld", 0));
    EXPECT_TRUE(sender.sent.empty());
}

// --- offline: the character system, the host and the console instead of the server

// The host: every local message it is given.
testsupport::RecordingHost& TheHost() {
    testsupport::RecordingHost& host = testsupport::TheRecordingHost();
    // The recorder is shared and handed out by reference, so an ignore list left by another test
    // is emptied before use.
    host.ignored.clear();
    return host;
}

TEST_F(ConsoleCommands, OfflineTheCommandsActOnThisWorld) {
    context.isClient = 0;
    context.worldFlags = 0x41;
    testsupport::RecordingHost& host = TheHost();
    context.host = &host;
    // The player is built again once the context has its host and flags, and the host's calls are
    // cleared after that, leaving out whatever construction caused.
    player = std::make_unique<ConsolePlayer>(&context);
    player->Rank(50);
    host.calls.clear();

    EXPECT_TRUE(Set("ctrl_changeworld", 12));
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].id, 10002u);
    // The expected block is 36 bytes: zeros up to offset 24, then a 32-bit -1, the world number 12
    // at offset 28 and a 1 at offset 32.
    Bytes change(36, 0);
    for (int i = 24; i < 28; ++i) change[static_cast<std::size_t>(i)] = 0xFF;
    change[28] = 12;
    change[32] = 1;
    EXPECT_EQ(host.calls[0].block, change);

    TESTCHARSYSTEM* chars = TestCharSystem(player->GetCharSystem());
    EXPECT_TRUE(Set("gm_addmoney", 300));
    ASSERT_EQ(chars->ReceivedWithId(126).size(), 1u);
    Bytes money(40, 0);
    // 300 is 0x012C, so the amount at offset 4 starts with 2C 01; the other byte that isn't zero
    // is the 16 at offset 16.
    money[4] = 0x2C, money[5] = 0x01, money[16] = 16;
    EXPECT_EQ(chars->ReceivedWithId(126)[0].data, money);
    EXPECT_TRUE(Set("gm_setfaction", 3));
    ASSERT_EQ(chars->ReceivedWithId(183).size(), 1u);
    EXPECT_EQ(chars->ReceivedWithId(183)[0].data, (Le().U32(13).U32(3).b));
    // Offline the 700 arrives unchanged, while the action sent by a client is limited to 600.
    EXPECT_TRUE(Set("gm_sethealth", 700));
    EXPECT_EQ(chars->ReceivedWithId(175).back().data, (Le().U8(18).I32(700).b));
    EXPECT_TRUE(Set("be_hero", 1));
    EXPECT_EQ(chars->ReceivedWithId(111).size(), 1u);
    EXPECT_TRUE(Set("be_megahero", 1));
    EXPECT_TRUE(Set("be_megahero", 2));
    EXPECT_EQ(chars->ReceivedWithId(113).size(), 1u) << "only exactly 2";
    EXPECT_TRUE(Set("ctrl_giveall", 0.25));
    ASSERT_EQ(chars->ReceivedWithId(112).size(), 1u);
    EXPECT_EQ(chars->ReceivedWithId(112)[0].data, (Le().U32(0).b));

    EXPECT_TRUE(Set("gm_getworldflags", 1));
    // The flags are printed in decimal: 0x41 is 65.
    EXPECT_EQ(console.lines.back(), "Current worldflags: 65");
    EXPECT_TRUE(Set("gm_noclip", 1));
    EXPECT_EQ(player->GetGamemasterFlags(), BASECTRLPLAYER::GmNoClip) << "the flag alone";
    EXPECT_TRUE(sender.sent.empty()) << "offline nothing goes to a server";
    // The host is taken out of the context before the player is destroyed, so the player's
    // teardown runs without the shared recorder.
    context.host = nullptr;
    player.reset();
}

// --- texts

TEST_F(ConsoleCommands, AWorldObjectTextGoesWithItsNumbersAndOneTooLongIsRefusedWithAConsoleLine) {
    player->Rank(1);
    EXPECT_TRUE(SetText("gm_setwo", "3 70000 hello there"));
    ASSERT_EQ(Actions().size(), 1u);
    // Two numbers are read from the front of the text and the rest goes as it stands, with its
    // leading space and a terminator. 70000 doesn't fit in 16 bits, which shows that the second
    // number has a 32-bit field.
    Bytes expected = Le().U16(31).U16(3).U32(70000).b;
    for (char c : std::string(" hello there")) expected.push_back(static_cast<BYTE>(c));
    expected.push_back(0);
    EXPECT_EQ(Actions()[0], expected);

    // 8 + 91 characters + the terminator is 100 bytes: the session would drop it.
    sender.sent.clear();
    const std::string longest = "1 2 " + std::string(89, 'a');  // the rest: " " + 89 + 0 = 91 bytes
    EXPECT_TRUE(SetText("gm_setwo", longest.c_str()));
    EXPECT_EQ(Actions().size(), 1u) << "99 bytes go";
    sender.sent.clear();
    const std::string over = "1 2 " + std::string(90, 'a');
    // The refusal still returns true, unlike a refused rank; the console line is how the user
    // learns of it. One more letter makes the payload 8 + 1 + 90 + 1 = 100 bytes.
    EXPECT_TRUE(SetText("gm_setwo", over.c_str()));
    EXPECT_TRUE(sender.sent.empty());
    ASSERT_FALSE(console.lines.empty());
    EXPECT_NE(console.lines.back().find("too long"), std::string::npos) << console.lines.back();
    sender.sent.clear();
    // A single run of 5000 digits has no second number and no text, and must end without sending
    // anything.
    EXPECT_TRUE(SetText("gm_setwo", std::string(5000, '7').c_str()));
    EXPECT_TRUE(sender.sent.empty());
}

TEST_F(ConsoleCommands, AnAppEntryNameTooLongForOneActionIsRefusedOnTheHud) {
    HudLines hudLines;
    context.effectsOn = 1;
    // The HUD lines go to the controlled actor, here a local object. The pointer is cleared at the
    // end because the fixture and its player outlive that object.
    context.controlledActor = &hudLines;
    EXPECT_TRUE(player->SendAppEntry(5, 9, "Exit"));
    ASSERT_EQ(Actions(56).size(), 1u);
    EXPECT_EQ(Actions(56)[0], (Le().U8(2).U32(5).U32(9).U8(0).U8('E').U8('x').U8('i').U8('t').U8(0).b));
    sender.sent.clear();
    // The fixed part is 10 bytes and the terminator one more, so 89 letters make 100 and are
    // refused, while 88 make 99 and go. Here the refusal returns false.
    EXPECT_FALSE(player->SendAppEntry(5, 9, std::string(89, 'n').c_str())) << "11 + 89 bytes";
    EXPECT_TRUE(sender.sent.empty());
    ASSERT_EQ(hudLines.lines.size(), 1u);
    EXPECT_TRUE(player->SendAppEntry(5, 9, std::string(88, 'n').c_str()));
    context.controlledActor = nullptr;
}

TEST_F(ConsoleCommands, LootRightsAndAMissingWarpTargetShowTheirLinesOnTheHud) {
    HudLines hudLines;
    context.effectsOn = 1;
    context.controlledActor = &hudLines;
    EXPECT_TRUE(Set("ctrl_allowloot", 5));
    EXPECT_TRUE(Set("ctrl_allowloot", 3));
    EXPECT_EQ(hudLines.lines, std::vector<std::string>{"Current LootRights: Your team"}) << "3 has no line";
    // Both values are sent to the server, whether or not the HUD has a line for them.
    EXPECT_EQ(Actions(61).size(), 2u);

    player->Rank(20);
    hudLines.lines.clear();
    // No warp list has been given yet, so even index 0 finds nobody.
    EXPECT_TRUE(Set("gm_warp", 0));
    EXPECT_EQ(hudLines.lines, std::vector<std::string>{"Player to warp not found"});
    // Entry 1 of a list of two; entry 2 is not there.
    Bytes list = Le().U32(101).U32(3).U8(2).U8('a').U8('b').U8(0).U32(202).U32(4).U8(1).U8('c').U8(0).b;
    player->WarpList(list);
    hudLines.lines.clear();
    EXPECT_TRUE(Set("gm_warp", 2));
    EXPECT_EQ(hudLines.lines.size(), 1u);
    context.controlledActor = nullptr;
}

TEST_F(ConsoleCommands, SystemMessagesSwitchTheHudConsoleAndLimitsAreTheClients) {
    auto root = std::make_unique<RecordingHud>();
    // The plain pointer is taken before ownership moves to the player, and is valid as long as the
    // player keeps this root.
    RecordingHud* hud = root.get();
    player->UseHud(std::move(root));
    EXPECT_TRUE(Set("sys_messages", 1));
    // A value this close to zero counts as off, although it isn't exactly 0.
    EXPECT_TRUE(Set("sys_messages", 0.0005));
    ASSERT_EQ(hud->systemMessages.size(), 2u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(hud->systemMessages[0], (std::pair<std::uint32_t, BYTE>{3, 1}));
    EXPECT_EQ(hud->systemMessages[1].second, 0);

    // The fraction is cut off, not rounded: 60.9 gives 60.
    EXPECT_TRUE(Set("ctrl_maxfps", 60.9));
    EXPECT_EQ(context.ctrl_maxfps, 60u);
    context.isClient = 0;
    EXPECT_TRUE(Set("ctrl_maxrframe", 5));
    EXPECT_EQ(context.ctrl_maxrframe, 0u) << "offline the limit is not the console's";
}

TEST_F(ConsoleCommands, AnOfflineAttachmentNeedsAModelResourceAndClearsWith65535) {
    context.isClient = 0;
    player->Rank(1);
    BASEAPPMGR* state = player->GetAppState();
    ASSERT_NE(state, nullptr);
    // A marker value: if the refused commands wrote anything to this entry, the 9 would be gone.
    state->SetValue(14, 9.0f);
    EXPECT_TRUE(Set("gm_setattachmodel", 2005));
    EXPECT_FLOAT_EQ(state->GetValue(14), 9.0f) << "no actor resources: model 5 is unknown";
    // The sum comes to 9000, which splits into 9 and 0: console slot 9, index 8, model 0. It is
    // refused for its slot, before a model could matter.
    EXPECT_TRUE(Set("gm_setattachmodel", 65535 + 2000 - 65535 + 1000 * 7));  // slot 8: none such
    EXPECT_FLOAT_EQ(state->GetValue(14), 9.0f);
    EXPECT_NE(console.lines.back().find("no attachment slot"), std::string::npos);
    EXPECT_TRUE(sender.sent.empty());
}

// --- the real path: the loopback world server reads what the commands sent

class ConsoleOverLoopback : public testsupport::WinsockTest {
protected:
    void SetUp() override {
        // The base class goes first, because the peer and the client both need Winsock running.
        WinsockTest::SetUp();
        peerOwned = std::make_unique<testsupport::WorldServerPeer>();
        ASSERT_TRUE(peer().IsOpen());
        ASSERT_TRUE(client.Init(nullptr));
        ASSERT_TRUE(client.JoinProxySession(&screen, peer().Address(), peer().Port(), 0, peer().Token().data(), 8, 0));
        // The join finishes only while the client is polled, so the wait keeps polling until the
        // connected notice arrives or three seconds have passed. The player is made after that,
        // with a session ready for its sends.
        ASSERT_TRUE(testsupport::PollUntil([&] { client.Poll(0); },
                                           [&] { return screen.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED) > 0; }, 3000));
        context.isClient = 1;
        context.sessionManager = &client;
        context.commandParser = &parser;
        player = std::make_unique<ConsolePlayer>(&context);
    }
    void TearDown() override {
        // Taken down in reverse: the player goes before the session it sends through, then the
        // client and the peer, and Winsock last.
        player.reset();
        client.CloseSession();
        client.Shutdown();
        peerOwned.reset();
        WinsockTest::TearDown();
    }
    testsupport::WorldServerPeer& peer() { return *peerOwned; }

    // Held by pointer so that the peer can be created after Winsock starts and destroyed before it
    // stops; a plain member would live too long on both sides.
    std::unique_ptr<testsupport::WorldServerPeer> peerOwned;
    testsupport::JoiningClient client;
    testsupport::RecordingReceiver screen;
    COMMANDPARSER parser{nullptr};
    HOSTCONTEXT context{};
    std::unique_ptr<ConsolePlayer> player;
};

TEST_F(ConsoleOverLoopback, TheWorldServerReadsTheCommandsAsTheConsoleGaveThem) {
    struct Case {
        const char* name;
        double value;
        bool client;
        BYTE subType;
        Bytes payload;
    };
    const Case cases[] = {
        {"gm_setsympathy", -2015, true, 253, Le().U16(19).U16(2).I32(-15).U32(0).b},
        {"gm_setskill", 12034, true, 253, Le().U16(17).U16(12).U32(34).U32(0).b},
        {"gm_setskill", 12034, false, 0, {}},  // offline: nothing leaves
        {"gm_setattachmodel", 2005, true, 253, Le().U16(33).U8(1).U16(5).U32(0).b},
        {"kill_self", 1, true, 61, Le().U32(16).b},
    };
    // Rank 30 is what the sympathy command asks for, the strictest in this table.
    player->Rank(30);
    std::vector<const Case*> sent;
    for (const Case& c : cases) {
        context.isClient = c.client ? 1 : 0;
        parser.SetVariable(c.name, c.value);
        EXPECT_TRUE(player->OnConsoleVariable(c.name)) << c.name;
        // Only client rows are expected at the peer. The offline row must still return true but
        // adds nothing, so anything it sent would upset the count and order below.
        if (c.client) sent.push_back(&c);
    }
    // Pushes out what is still queued, as nothing polls the client while the test waits for the
    // peer.
    client.FlushSend();
    // kill_self sends the death message after its action.
    ASSERT_TRUE(peer().WaitFor([&] { return peer().Controls().size() >= sent.size() + 1; }))
        << peer().Controls().size();
    const auto controls = peer().Controls();
    // The wait ends at five or more messages, so the exact count is checked separately: four
    // actions and one death message.
    ASSERT_EQ(controls.size(), sent.size() + 1);
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i]->name);
        EXPECT_EQ(controls[i].actor, 7);
        EXPECT_EQ(controls[i].subType, sent[i]->subType);
        EXPECT_EQ(Bytes(controls[i].bytes.begin() + 4, controls[i].bytes.end()), sent[i]->payload);
    }
    EXPECT_EQ(controls.back().subType, 22);
    // Four head bytes, a 32-bit zero and one zero byte make nine.
    EXPECT_EQ(controls.back().bytes.size(), 9u);
    EXPECT_EQ(peer().JunkControls(), 0);
}

}  // namespace basectrlplayer_console_test
