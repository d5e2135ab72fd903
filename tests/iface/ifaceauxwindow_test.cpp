// The overlay window inside the HUD root: where the root makes it, the requests it takes
// through the root's message door, its update, its event and context commands, and the
// order its drawing step runs the layers in. Actors live in a real world manager; the
// controller answers the local actor and the GM level and records what it is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacecompass.h"
#include "iface/ifacecontextwindow.h"
#include "iface/ifacerecentlist.h"
#include "iface/ifacetextbox.h"
#include "iface/sharedhudstate.h"
#include "tests/support/inifolder.h"
#include "tests/support/recordingsound.h"
#include "worldactor/player/ctrlactor.h"

namespace ifaceauxwindowtest {

// An actor at a place that may answer its bounds (26), its character information (1013)
// and its name (1001).
class AuxActor : public BASEWORLDACTOR {
public:
    // A null name makes the actor leave the information and name messages unanswered, and bounds
    // set to false does the same for the box. Tests use this to get actors that exist in the world
    // but answer nothing.
    AuxActor(HOSTCONTEXT* context, std::uint32_t id, kvVector3 at, const char* name, bool bounds)
        : BASEWORLDACTOR(context), name(name), bounds(bounds) {
        SetId(id);
        SetPosition(at);
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Six floats need 24 bytes; a smaller block is left untouched and the message falls
        // through to the 0 at the end.
        if (code == IFACEAUXWINDOW::MsgBounds && bounds && size >= 24) {
            const float box[6] = {-1, 0, -1, 1, 2, 1};
            std::memcpy(data, box, sizeof box);
            return 1;
        }
        if (code == IFACEAUXWINDOW::MsgCharInfo && name && size >= static_cast<std::int32_t>(sizeof(HUDCHARINFO))) {
            auto* info = static_cast<HUDCHARINFO*>(data);
            // The requester is an input field of the block, so it is noted here for the list test,
            // which checks who asked.
            requesters.push_back(info->requester);
            info->name = name;
            return 1;
        }
        // What is copied is the pointer, not the text, hence the 8 bytes. The text has to outlive
        // the reader, which the string literals used here do.
        if (code == IFACEAUXWINDOW::MsgName && name && size >= 8) {
            std::memcpy(data, &name, sizeof name);
            return 1;
        }
        return 0;
    }
    const char* name;
    bool bounds;
    std::vector<BASEWORLDACTOR*> requesters;
};

// Records what the HUD sends through Receive and answers just two questions: who the local actor
// is and what the GM level is. The remaining overrides simply succeed.
class AuxController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // The bytes are copied before any answer is written into the block, so the log shows what
        // was asked. With null data or a size of 0 or less both ends of the range are equal and an
        // empty entry is logged.
        got.push_back({id, std::vector<std::uint8_t>(bytes, bytes + (bytes && size > 0 ? size : 0))});
        // The reply is a pointer in bytes 0 to 7 and a 16-bit 1 in bytes 8 and 9. The pointer
        // leads to the member itself, so the reply is valid only while the controller lives.
        if (id == 5106 && size >= 16) {
            const BYTE* answer = &gmLevel;
            const std::uint16_t answered = 1;
            std::memcpy(data, &answer, sizeof answer);
            std::memcpy(static_cast<std::uint8_t*>(data) + 8, &answered, sizeof answered);
            return true;
        }
        return false;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    // Setting local to null is how a test takes the player's actor away.
    void* QueryInterface(std::uint32_t kind) override { return kind == 3 ? local : nullptr; }

    // Returns copies in order of arrival, so a result stays usable after got is cleared.
    std::vector<std::vector<std::uint8_t>> Of(std::uint32_t id) const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& [what, bytes] : got)
            if (what == id) out.push_back(bytes);
        return out;
    }
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> got;
    BASEWORLDACTOR* local = nullptr;
    BYTE gmLevel = 0;
};

// Builds a HUD root over a real world with one local actor, id 10 at the origin. Tests reach the
// overlay mostly through the root's HandleMessage, and call it directly where they need its
// update, drawing or context commands.
class AuxWindow : public ::testing::Test {
protected:
    void SetUp() override {
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        // The screen size is global, so it is saved first and put back in TearDown. It must be set
        // before the HUD is made, because the overlay is expected to cover 800 by 600.
        ScreenWidth = 800;
        ScreenHeight = 600;
        sound = std::make_unique<testsupport::RecordingSound>(context);
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        context.texts = texts.get();
        own = std::make_unique<AuxActor>(&context, 10, kvVector3{0, 0, 0}, "Myself", true);
        ASSERT_TRUE(sound->World()->AddActor(own.get()));
        // The local actor is in the world and known to the controller before the HUD is built, so
        // the HUD never sees a controller without a player during its construction.
        controller.local = own.get();
        hud = std::make_unique<BASEIFACE>(&context, &controller);
        // A borrowed pointer: the HUD root owns the overlay, and it dangles once hud is reset.
        aux = hud->aux;
        ASSERT_NE(aux, nullptr);
        // Drops whatever building the HUD sent, so a test sees only the messages it caused.
        controller.got.clear();
    }
    // Takes things down in the reverse of their dependencies: the HUD goes while the actors, texts
    // and world still exist, actors leave the world before they are destroyed because the world
    // was given raw pointers, and the context lets go of the texts before they are freed.
    void TearDown() override {
        hud.reset();
        for (auto& actor : actors) sound->World()->RemoveActor(actor.get());
        actors.clear();
        sound->World()->RemoveActor(own.get());
        own.reset();
        context.texts = nullptr;
        texts.reset();
        sound.reset();
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
    }
    // The returned pointer stays good when the vector grows, since the vector moves the owners and
    // not the actors. EXPECT is used because ASSERT cannot return from a function with a result.
    AuxActor* AddActor(std::uint32_t id, kvVector3 at, const char* name = nullptr, bool bounds = true) {
        actors.push_back(std::make_unique<AuxActor>(&context, id, at, name, bounds));
        EXPECT_TRUE(sound->World()->AddActor(actors.back().get()));
        return actors.back().get();
    }
    // Passes the address of the live record, with its strings and vector, rather than a byte copy.
    // The cast is needed only because the message door takes a non-const pointer.
    bool SendTarget(const AUXTARGETINFO& record) {
        return hud->HandleMessage(HUDREQ_AUXINFO, sizeof record, const_cast<AUXTARGETINFO*>(&record));
    }
    // Health is 40 of 80, inside the limits, so a test that wants clamping has to change it.
    // Fields not set here keep the defaults of the record.
    static AUXTARGETINFO Record(std::int32_t actorId, const char* name, float time) {
        AUXTARGETINFO record;
        record.actorId = actorId;
        record.name = name;
        record.time = time;
        record.health = 40;
        record.maxHealth = 80;
        return record;
    }
    // The damage block as the player's actor sends it: 20 bytes.
    static std::vector<std::uint8_t> Damage(std::int32_t value, std::uint8_t type) {
        // The place fills bytes 0 to 11, the value 12 to 15, byte 17 arrives as the slot's second
        // and byte 18 as its damage type. Byte 19 lies beyond the 19-byte record and stays 0.
        std::vector<std::uint8_t> block(20, 0);
        const float at[3] = {1.0f, 2.0f, 3.0f};
        std::memcpy(block.data(), at, sizeof at);
        std::memcpy(block.data() + 12, &value, sizeof value);
        block[16] = 0;
        block[17] = 1;
        block[18] = type;
        return block;
    }
    // The block is taken by value, so the handler gets a writable copy and the caller can resize
    // and send its own again.
    bool Send(std::uint32_t id, std::vector<std::uint8_t> block) {
        return hud->HandleMessage(id, static_cast<std::int32_t>(block.size()), block.data());
    }
    int UsedSlots() const {
        const auto& slots = aux->GetDamageSlots();
        // A slot counts as used from a life of 0.01 up. A new number starts at 3.2, and an emptied
        // slot has 0.
        return static_cast<int>(std::count_if(slots.begin(), slots.end(), [](const AUXDAMAGESLOT& s) { return s.life >= 0.01f; }));
    }
    std::vector<AuxLayer> Layers() const {
        // The span views the overlay's own list, which the next Draw changes, so it is copied into
        // a vector that also compares with ==.
        const std::span<const AuxLayer> drawn = aux->LayersDrawn();
        return {drawn.begin(), drawn.end()};
    }

    // Members are destroyed in reverse order, so the context must stay above the objects that are
    // given its address.
    testfiles::IniFolder folder;
    HOSTCONTEXT context{};
    std::unique_ptr<testsupport::RecordingSound> sound;
    std::unique_ptr<TEXTRSCMGR> texts;
    AuxController controller;
    std::unique_ptr<AuxActor> own;
    std::vector<std::unique_ptr<AuxActor>> actors;
    std::unique_ptr<BASEIFACE> hud;
    IFACEAUXWINDOW* aux = nullptr;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

TEST_F(AuxWindow, TheRootMakesOneFullScreenMouseTransparentOverlayThatIsNeverReopenedFromALayout) {
    const std::vector<IFACEWINDOW*> windows = hud->Windows();
    EXPECT_EQ(std::count(windows.begin(), windows.end(), aux), 1);
    EXPECT_EQ(aux->GetX(), 0);
    EXPECT_EQ(aux->GetY(), 0);
    EXPECT_EQ(aux->GetWidth(), 800);
    EXPECT_EQ(aux->GetHeight(), 600);
    EXPECT_FALSE(aux->AcceptsMouse());
    // The first point, the middle and the last pixel: 799, 599 is the far corner of an 800 by 600
    // screen.
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{400, 300}, std::pair{799, 599}})
        EXPECT_NE(hud->WindowAt(x, y), aux) << "the mouse passes through it";
    EXPECT_TRUE(aux->TestState(0x80000000u));
    EXPECT_EQ(aux->GetName(), nullptr) << "no layout section";
    EXPECT_EQ(aux->GetCompass(), hud->compass);
    EXPECT_EQ(aux->GetContextTarget(), IFACEAUXWINDOW::NoContextTarget);
    EXPECT_EQ(aux->GetWorldChangeState(), IFACEAUXWINDOW::WorldChangeChecking);
    EXPECT_FALSE(aux->IsTargetActive());
    EXPECT_EQ(UsedSlots(), 0);
    // 15 is 1 + 2 + 4 + 8, one bit for each entry that OnContextCommand accepts.
    EXPECT_EQ(aux->GetContextMask(0, 0), 15u);
    ASSERT_NE(aux->GetTextBox(), nullptr);
    EXPECT_EQ(aux->GetTextBox()->GetParent(), aux);
    EXPECT_EQ(aux->GetTextBox()->GetWidth(), 200);
    EXPECT_EQ(aux->GetTextBox()->GetHeight(), 50);
    ASSERT_NE(aux->GetRecentList(), nullptr);
    EXPECT_FLOAT_EQ(aux->GetRecentList()->GetLifetime(), 10.0f);
}

TEST_F(AuxWindow, ThePingLogFlagComesFromItsSetting) {
    ConfigImpl* setting = GetConfigManager()->Find("game.misc.log-pings");
    ASSERT_NE(setting, nullptr) << "registered on first use at the latest";
    // The setting is shared by the whole process, so its value is kept and restored at the end.
    const bool saved = *setting->GetValueBool();
    for (bool on : {true, false}) {
        setting->SetInt(on ? 1 : 0);
        // A new window is made after each change, because the overlay of the fixture was built
        // before this test touched the setting.
        IFACEAUXWINDOW window(hud.get(), nullptr);
        EXPECT_EQ(window.IsPingLogOn(), on);
    }
    setting->SetInt(saved ? 1 : 0);
}

// Follows one overlay through a refused start, a new target, repeats for the same actor, expiry, a
// second target and an explicit clear. The steps build on each other, so their order and times
// matter.
TEST_F(AuxWindow, TargetRecordsSetKeepAndClearTheTarget) {
    // A record of actor -1 while nothing was stored (-1) leaves the target off.
    EXPECT_TRUE(SendTarget(Record(-1, "Nobody", 1.0f)));
    EXPECT_FALSE(aux->IsTargetActive());
    EXPECT_EQ(aux->GetTarget().name, "") << "nothing else is taken";

    AUXTARGETINFO first = Record(7, "Target Seven", 1.0f);
    first.position = {5, 6, 7};
    first.effects = {AUXEFFECTENTRY{1, 2300, 4, 0, 0, 10, 20, 1}};
    first.statusFlags = {1, 0, 0, 1, 0, 0};
    first.drugValue = 3;
    first.kind = 31;
    first.flagA = 1;
    first.subtitle = "not taken";
    first.colour[0] = 9;
    EXPECT_TRUE(SendTarget(first));
    ASSERT_TRUE(aux->IsTargetActive());
    // A reference into the overlay, so the checks further down read the current target after each
    // new record without fetching it again.
    const AUXTARGETINFO& target = aux->GetTarget();
    EXPECT_EQ(target.actorId, 7);
    EXPECT_EQ(target.name, "Target Seven");
    EXPECT_EQ(target.health, 40);
    EXPECT_EQ(target.maxHealth, 80);
    ASSERT_EQ(target.effects.size(), 1u);
    EXPECT_EQ(target.effects[0].itemId, 2300);
    EXPECT_EQ(target.statusFlags, first.statusFlags);
    EXPECT_EQ(target.kind, 31);
    EXPECT_EQ(target.flagA, 1);
    EXPECT_EQ(target.subtitle, "") << "the window keeps its rank text there";
    EXPECT_EQ(target.colour[0], 0.0f) << "the billboard's colour";
    // A new target starts its last drawn place at the record's place, before anything has been
    // drawn.
    EXPECT_EQ(aux->GetLastDrawnPosition().Z, 7.0f);
    EXPECT_TRUE(aux->IsTyping());
    // The name has 12 characters at 0.04 s each, so typing takes 0.48 s.
    EXPECT_FLOAT_EQ(aux->GetTypingTimeLeft(), 12 * 0.04f);

    // The same actor again: values and place taken, the typing effect not restarted.
    aux->Draw(1.1f);  // the last drawn place stays where it was drawn
    AUXTARGETINFO again = Record(7, "Target Seven", 3.0f);
    again.position = {8, 8, 8};
    again.health = 500;
    // The maximum is raised from 0 to 1 first and the health then cut from 500 to it, giving 1 of
    // 1. Cutting against the raw maximum would give a health of 0.
    again.maxHealth = 0;
    EXPECT_TRUE(SendTarget(again));
    EXPECT_EQ(target.position.X, 8.0f);
    EXPECT_FLOAT_EQ(target.time, 3.0f);
    EXPECT_EQ(target.maxHealth, 1) << "at least 1";
    EXPECT_EQ(target.health, 1) << "at most the maximum";
    EXPECT_TRUE(target.effects.empty()) << "the list is the record's";
    EXPECT_EQ(target.drugValue, 0);
    EXPECT_EQ(aux->GetLastDrawnPosition().X, 5.0f) << "not a new target";

    again.health = -5;
    again.maxHealth = 10;
    EXPECT_TRUE(SendTarget(again));
    EXPECT_EQ(target.health, 0);

    // It expires 5 s after its last record, not at 5 s.
    aux->Update(8.0f);
    EXPECT_TRUE(aux->IsTargetActive());
    aux->Update(8.01f);
    EXPECT_FALSE(aux->IsTargetActive());

    // A new target after it; then -1 clears it at once and keeps the rest.
    EXPECT_TRUE(SendTarget(Record(9, "Nine", 9.0f)));
    EXPECT_TRUE(aux->IsTargetActive());
    EXPECT_EQ(aux->GetLastDrawnPosition().X, 0.0f);
    // Only the active state goes at once, without waiting for the 5 s; the stored name remains
    // readable. Here an actor was stored, unlike at the start of the test.
    EXPECT_TRUE(SendTarget(Record(-1, "", 9.5f)));
    EXPECT_FALSE(aux->IsTargetActive());
    EXPECT_EQ(target.name, "Nine");

    // Anything but the sender's record is refused.
    EXPECT_FALSE(hud->HandleMessage(HUDREQ_AUXINFO, sizeof(AUXTARGETINFO) - 1, &again));
    EXPECT_FALSE(hud->HandleMessage(HUDREQ_AUXINFO, sizeof(AUXTARGETINFO), nullptr));
    EXPECT_FALSE(aux->IsTargetActive());
}

// Sends reach 255 used slots, then one more. A dropped number is still a handled request, so the
// answer is true in both cases.
TEST_F(AuxWindow, DamageEventsFillTheFirstFreeSlotAndTheTwoHundredFiftySixthIsDropped) {
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-25, 3)));
    const AUXDAMAGESLOT& first = aux->GetDamageSlots()[0];
    EXPECT_FLOAT_EQ(first.life, 3.2f);
    EXPECT_EQ(first.value, -25);
    // The block's Y is 2, and 2 + 10 gives 12.
    EXPECT_EQ(first.position.Y, 12.0f) << "raised 10 with the mode word 0";
    EXPECT_EQ(first.second, 1);
    EXPECT_EQ(first.damageType, 3);

    std::vector<std::uint8_t> exact = Damage(12, 0);
    exact.resize(AUXDAMAGEINFO::Size);
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, exact)) << "19 bytes are the whole record";
    EXPECT_EQ(aux->GetDamageSlots()[1].value, 12);
    // One byte less than the record, 18, is refused and takes no slot, as does a null block, so
    // the count stays at 2.
    exact.resize(AUXDAMAGEINFO::Size - 1);
    EXPECT_FALSE(Send(HUDREQ_AUXEVENT, exact));
    EXPECT_FALSE(hud->HandleMessage(HUDREQ_AUXEVENT, 20, nullptr));
    EXPECT_EQ(UsedSlots(), 2);

    // Two slots are in use already, and i from 2 to 254 adds 253 more, which makes 255.
    for (int i = 2; i < 255; ++i) EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-i, 1)));
    EXPECT_EQ(UsedSlots(), 255);
    // The loop goes no lower than -254, so -999 can be found only if this last number displaced
    // another.
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-999, 1)));
    EXPECT_EQ(UsedSlots(), 255);
    for (const AUXDAMAGESLOT& slot : aux->GetDamageSlots()) EXPECT_NE(slot.value, -999);
}

TEST_F(AuxWindow, SpeechOfAKnownActorIsKeptGroupedByItsNameAndTheWorldEnterEventClearsBubblesAndMarkersOnly) {
    AddActor(44, {0, 0, 0}, "Ab");
    aux->AddSpeech(1.0f, 44, "hello");
    // No actor 45 is in the world, so this line is not kept and the count below is 1.
    aux->AddSpeech(1.0f, 45, "nobody there");
    IFACERECENTLIST* recent = aux->GetRecentList();
    ASSERT_EQ(recent->Count(), 1u);
    const IFACERECENTLISTENTRY* entry = recent->Next(nullptr);
    EXPECT_EQ(IFACERECENTLIST::GetKey(entry), 44);
    EXPECT_STREQ(IFACERECENTLIST::GetName(entry), "hello");
    // The id combines the length of the name with the sum of its letters: 2 * 65536 + 65 + 98 =
    // 131235.
    EXPECT_EQ(IFACERECENTLIST::GetId(entry), 2 * 65536 + 'A' + 'b');

    EXPECT_TRUE(SendTarget(Record(44, "Ab", 1.0f)));
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-5, 2)));
    // Sets the last update time to 1.0, from which the countdown further down is measured.
    aux->Update(1.0f);
    std::vector<std::uint8_t> world(8, 0);
    EXPECT_TRUE(Send(HUDEVT_WORLDENTER, world));
    EXPECT_EQ(recent->Count(), 0u);
    EXPECT_EQ(aux->GetMissionMarkerCount(), 0);
    EXPECT_EQ(aux->GetWorldChangeState(), IFACEAUXWINDOW::WorldChangeChecking);
    EXPECT_EQ(aux->GetWorldChangeCheckTime(), 0.0f);
    EXPECT_TRUE(aux->IsTargetActive()) << "the target stays";
    EXPECT_EQ(UsedSlots(), 1) << "the damage numbers stay";

    // The warning stays suppressed for 10 s of updates.
    ASSERT_TRUE(aux->IsWarningSuppressed());
    // From 1.0 to 5.0 takes 4 s off the 10, leaving 6. At 11.0 exactly 0 is left, which still
    // suppresses, and at 11.5 it is -0.5 and the suppression ends.
    aux->Update(5.0f);
    EXPECT_FLOAT_EQ(aux->GetWarningSuppressionLeft(), 6.0f);
    EXPECT_TRUE(aux->IsWarningSuppressed());
    aux->Update(11.0f);
    EXPECT_TRUE(aux->IsWarningSuppressed()) << "0 is not below 0";
    aux->Update(11.5f);
    EXPECT_FALSE(aux->IsWarningSuppressed());
    EXPECT_FLOAT_EQ(aux->GetLastUpdateTime(), 11.5f);

    // Any other event goes to the window base.
    EXPECT_FALSE(aux->HandleEvent(HUDEVT_WORLDENTER + 1, 0, nullptr));
}

TEST_F(AuxWindow, TheChatBubbleSettingReachesTheOverlay) {
    // The message carries only the variable's name, so the new value has to be in the parser
    // before it is sent.
    context.commandParser->SetVariable("gfx_chatmessages", 1.0);
    std::string name = "gfx_chatmessages";
    // The size includes the terminating zero, which data() provides after the last character.
    EXPECT_TRUE(hud->HandleMessage(HUDEVT_CVARCHANGED, static_cast<std::int32_t>(name.size() + 1), name.data()));
    EXPECT_TRUE(aux->GetChatBubbles());
    // Not 0, yet it counts as off, so the setting is compared with a small threshold rather than
    // tested for being non-zero.
    context.commandParser->SetVariable("gfx_chatmessages", 0.005);
    EXPECT_TRUE(hud->HandleMessage(HUDEVT_CVARCHANGED, static_cast<std::int32_t>(name.size() + 1), name.data()));
    EXPECT_FALSE(aux->GetChatBubbles());
}

TEST_F(AuxWindow, ThePlayerContextRequestSetsTheTargetAndOpensTheMenuWithTheOverlaysFourEntries) {
    std::int32_t target = 55;
    EXPECT_TRUE(hud->HandleMessage(HUDREQ_PLAYERCONTEXT, sizeof target, &target));
    EXPECT_EQ(aux->GetContextTarget(), 55);
    // The menu records its calls; the last mask is the one in force, and 15 enables all four of
    // the overlay's entries.
    const auto masks = hud->playerContextMenu->CallsOf("SetEntryMask");
    ASSERT_FALSE(masks.empty());
    EXPECT_EQ(masks.back().value, 15);
    EXPECT_FALSE(hud->HandleMessage(HUDREQ_PLAYERCONTEXT, 3, &target)) << "a short block";
}

TEST_F(AuxWindow, ThePlayerRequestGoesOnlyForAKnownTargetNearerThanFiveHundredUnits) {
    // 499 is just inside the limit and 500 just outside. Actor 62 shows the distance is the
    // straight line over X and Z, as the root of 300² + 400² is 500, although neither offset alone
    // reaches the limit.
    AddActor(60, {499, 0, 0});
    AddActor(61, {0, 0, 500});
    AddActor(62, {300, 0, 400});  // 500 away
    struct Case {
        std::int32_t target;
        bool sent;
    };
    // Id 63 belongs to no actor, and -1 stands for having no target.
    for (const Case& c : {Case{60, true}, Case{61, false}, Case{62, false}, Case{63, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.target);
        controller.got.clear();
        aux->SetContextTarget(c.target);
        // The command reports true whether or not a request goes out: true means the entry was the
        // overlay's, not that something was sent.
        EXPECT_TRUE(aux->OnContextCommand(0, 0, 1));
        const auto sent = controller.Of(IFACEAUXWINDOW::MsgPlayerRequest);
        if (c.sent) {
            ASSERT_EQ(sent.size(), 1u);
            ASSERT_EQ(sent[0].size(), 4u);
            std::int32_t id = 0;
            std::memcpy(&id, sent[0].data(), 4);
            EXPECT_EQ(id, c.target);
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
    // Without the local player's actor nothing goes either.
    controller.local = nullptr;
    controller.got.clear();
    aux->SetContextTarget(60);
    EXPECT_TRUE(aux->OnContextCommand(0, 0, 1));
    EXPECT_TRUE(controller.Of(IFACEAUXWINDOW::MsgPlayerRequest).empty());
}

TEST_F(AuxWindow, TheListEntriesPutTheTargetsNameOnTheTeamBuddyAndDirectLists) {
    // At 1000 units this actor is beyond the limit of the player request, which does not apply to
    // the lists.
    AuxActor* named = AddActor(70, {1000, 0, 0}, "Vera");
    AddActor(71, {0, 0, 0});  // answers no character information
    aux->SetContextTarget(70);
    struct Case {
        std::uint32_t entry;
        std::int64_t list;
    };
    // Decodes a list message: the list number in bytes 0 to 3, the name pointer in bytes 8 to 15.
    // The log holds only the address of the name, so the text must still be alive when this runs.
    auto namesSent = [&] {
        std::vector<std::pair<std::int32_t, std::string>> out;
        for (const std::vector<std::uint8_t>& bytes : controller.Of(IFACECOMLINKWINDOW::MsgAddName)) {
            std::int32_t list = -1;
            const char* name = nullptr;
            if (bytes.size() < 16) continue;
            std::memcpy(&list, bytes.data(), sizeof list);
            std::memcpy(&name, bytes.data() + 8, sizeof name);
            out.emplace_back(list, name ? name : "");
        }
        return out;
    };
    // The buddy and direct lists through the controller; the team is a net request, and
    // without a session nothing is sent.
    for (const Case& c : {Case{2, -1}, Case{4, 2}, Case{8, 1}}) {
        SCOPED_TRACE(c.entry);
        controller.got.clear();
        EXPECT_TRUE(aux->OnContextCommand(0, 0, c.entry));
        const auto sent = namesSent();
        // A list of -1 is this test's own mark for an entry that sends nothing to the controller.
        if (c.list < 0) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].first, c.list);
        EXPECT_EQ(sent[0].second, "Vera");
    }
    ASSERT_FALSE(named->requesters.empty());
    EXPECT_EQ(named->requesters.back(), own.get()) << "asked with the local player's actor";

    controller.got.clear();
    // Two ways to have no name: 71 is in the world but does not answer, 72 is not there. The entry
    // is handled in both cases and nothing is sent.
    for (std::int32_t id : {71, 72}) {
        aux->SetContextTarget(id);
        EXPECT_TRUE(aux->OnContextCommand(0, 0, 4));
    }
    EXPECT_TRUE(namesSent().empty());

    // Only the four entries are the overlay's.
    aux->SetContextTarget(70);
    controller.got.clear();
    // Entries are matched as whole values and not as bits: 3 would be 1 and 2 together, and it is
    // refused.
    for (std::uint32_t entry : {0u, 3u, 16u, 32u, 0x80000000u}) EXPECT_FALSE(aux->OnContextCommand(0, 0, entry));
    EXPECT_TRUE(namesSent().empty());
    EXPECT_TRUE(controller.Of(IFACEAUXWINDOW::MsgPlayerRequest).empty());
}

// Each Draw starts a new list of layers, so every check sees one call only. The target, visibility
// and settings carry over from step to step.
TEST_F(AuxWindow, TheDrawingStepRunsTheLayersInTheirOrder) {
    using L = AuxLayer;
    AddActor(80, {0, 0, 10}, "Boxed", true);
    AddActor(81, {0, 0, 10}, "NoBox", false);

    // No target: the panel copy leads.
    EXPECT_TRUE(aux->Draw(1.0f));
    EXPECT_EQ(Layers(), (std::vector<L>{L::PanelCopy, L::Markers, L::WorldChangeWarning, L::EffectColumn,
                                        L::DamageNumbers, L::StatusLine}));
    EXPECT_FLOAT_EQ(aux->GetLastDrawTime(), 1.0f);

    // A target that answers its bounds: billboard and panel decision.
    AUXTARGETINFO record = Record(80, "Boxed", 1.0f);
    record.position = {0, 0, 10};
    EXPECT_TRUE(SendTarget(record));
    EXPECT_TRUE(aux->Draw(1.1f));
    EXPECT_EQ(Layers(), (std::vector<L>{L::Billboard, L::PanelDecision, L::Markers, L::WorldChangeWarning,
                                        L::EffectColumn, L::DamageNumbers, L::StatusLine}));

    // One that does not: neither, but its place is still taken as drawn.
    record = Record(81, "NoBox", 1.2f);
    record.position = {3, 0, 10};
    EXPECT_TRUE(SendTarget(record));
    // The first record makes actor 81 a new target with its last drawn place at X = 3. The second
    // only moves the target, so the 4 checked below can come only from Draw.
    record.position = {4, 0, 10};
    EXPECT_TRUE(SendTarget(record));
    EXPECT_TRUE(aux->Draw(1.3f));
    EXPECT_EQ(Layers(), (std::vector<L>{L::Markers, L::WorldChangeWarning, L::EffectColumn, L::DamageNumbers,
                                        L::StatusLine}));
    EXPECT_EQ(aux->GetLastDrawnPosition().X, 4.0f);

    // Bubbles when enabled, the score table in render mode 2, the GM panel for a GM.
    aux->SetChatBubbles(true);
    context.renderMode = 2;
    controller.gmLevel = 3;
    EXPECT_TRUE(aux->Draw(1.4f));
    EXPECT_EQ(Layers(), (std::vector<L>{L::Markers, L::WorldChangeWarning, L::EffectColumn, L::DamageNumbers,
                                        L::StatusLine, L::ChatBubbles, L::ScoreTable, L::GmPanel}));

    // Hidden: only the GM panel, and only for a GM.
    aux->SetVisible(0);
    EXPECT_TRUE(aux->Draw(1.5f));
    EXPECT_EQ(Layers(), (std::vector<L>{L::GmPanel}));
    // The draw time moves on even while the overlay is hidden.
    EXPECT_FLOAT_EQ(aux->GetLastDrawTime(), 1.5f);
    controller.gmLevel = 0;
    EXPECT_TRUE(aux->Draw(1.6f));
    EXPECT_TRUE(Layers().empty());
    aux->SetVisible(1);
    context.renderMode = 0;

    // The HUD root draws it in normal play.
    aux->SetChatBubbles(false);
    ASSERT_TRUE(hud->Draw(2.0f, 1));
    ASSERT_TRUE(hud->Draw(2.1f, 1));
    EXPECT_FLOAT_EQ(aux->GetLastDrawTime(), 2.1f);
    EXPECT_FALSE(Layers().empty());
}

// ---- damage numbers: what an event makes of its slot

class AuxDamage : public AuxWindow {
protected:
    // The flags live in the shared colour set, not in a window, so a mode applies to numbers added
    // after this call by whichever window adds them.
    void Mode(std::uint32_t mode) { GetIFACEColorSet()->DamageAnimationFlags = static_cast<std::int32_t>(mode); }
    void TearDown() override {
        // Other tests rely on mode 0, such as the one expecting a rise of 10, so the mode must not
        // be left behind. The null check covers a SetUp that failed early.
        if (GetIFACEColorSet()) GetIFACEColorSet()->DamageAnimationFlags = 0;
        AuxWindow::TearDown();
    }
    const AUXDAMAGESLOT& Slot(std::size_t i) const { return aux->GetDamageSlots()[i]; }
};

TEST_F(AuxDamage, ModeZeroRaisesTenAndSpreadsXAndZByTheSeededSource) {
    ASSERT_NE(GetIFACEColorSet(), nullptr);
    Mode(0);
    std::vector<std::pair<float, float>> first;
    // Both runs use a new window with the same seed. The first stores the places and the second
    // has to reproduce them in the same order.
    for (int run = 0; run < 2; ++run) {
        IFACEAUXWINDOW window(hud.get(), nullptr);
        window.SeedDamageRandom(77);
        AUXDAMAGEINFO info;
        info.position = {1.0f, 2.0f, 3.0f};
        info.value = -5;
        // Twenty numbers fit in an empty window, so number i lands in slot i.
        for (int i = 0; i < 20; ++i) window.AddDamageNumber(0.0f, info);
        for (int i = 0; i < 20; ++i) {
            const AUXDAMAGESLOT& slot = window.GetDamageSlots()[i];
            EXPECT_EQ(slot.position.Y, 12.0f);
            // Offsets reach 100 either way, so X lies between -99 and 101 and Z between -97 and
            // 103, while Y is always 2 + 10.
            EXPECT_GE(slot.position.X, 1.0f - 100.0f);
            EXPECT_LE(slot.position.X, 1.0f + 100.0f);
            EXPECT_GE(slot.position.Z, 3.0f - 100.0f);
            EXPECT_LE(slot.position.Z, 3.0f + 100.0f);
            EXPECT_EQ(slot.position.X - 1.0f, std::floor(slot.position.X - 1.0f)) << "whole units";
            if (run == 0)
                first.push_back({slot.position.X, slot.position.Z});
            else
                EXPECT_EQ(first[i], std::make_pair(slot.position.X, slot.position.Z)) << "the same seed, the same spread";
        }
    }
    // unique removes only neighbouring repeats, so the pairs are sorted first. Chance repeats are
    // allowed; more than 10 different pairs of 20 are enough.
    std::sort(first.begin(), first.end());
    EXPECT_GT(std::unique(first.begin(), first.end()) - first.begin(), 10) << "each number draws its own offsets";
}

TEST_F(AuxDamage, TheCreationBitsMoveTheNumberAndSumOrEmptyTheSlotBelow) {
    // 0x600 is 0x200, which adds the value of the slot below, with 0x400, which empties that slot.
    // The later step with 0x200 alone sums and leaves the lower slot in use.
    Mode(0x600);
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-30, 1)));
    EXPECT_EQ(Slot(0).value, -30) << "the first slot has nothing below it";
    EXPECT_EQ(Slot(0).position.Y, 2.0f) << "no offsets outside mode 0";
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-12, 1)));
    EXPECT_EQ(Slot(1).value, -42) << "summed with slot 0";
    EXPECT_EQ(Slot(0).life, 0.0f);
    EXPECT_EQ(Slot(0).value, 0);
    // Slot 0 was emptied by the sum, so it is the first free slot again.
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-7, 1)));
    EXPECT_EQ(Slot(0).value, -7) << "slot 0 again, with its own value only";
    EXPECT_EQ(Slot(1).value, -42);
    EXPECT_EQ(aux->GetDamageAnimationFlags(), 0x600u);

    // Sums stay in the 32-bit range.
    Mode(0x200);
    // -2147483648 - 42 does not fit in 32 bits and is held at -2147483648 instead of wrapping to a
    // positive number.
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(std::numeric_limits<std::int32_t>::min(), 1)));
    EXPECT_EQ(Slot(2).value, std::numeric_limits<std::int32_t>::min()) << "-2^31 - 42 held at the end";
    // Slot 2 kept its value, so this number goes to slot 3 and the sum is 2147483647 - 2147483648
    // = -1.
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(std::numeric_limits<std::int32_t>::max(), 1)));
    EXPECT_EQ(Slot(3).value, -1);

    // Together these three bits move the place (1, 2, 3) by +10, +10 and -10. Slots 0 to 3 are in
    // use, so the number takes slot 4.
    Mode(0x1 | 0x8 | 0x80);
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-1, 1)));
    EXPECT_EQ(Slot(4).position.X, 11.0f);
    EXPECT_EQ(Slot(4).position.Y, 12.0f);
    EXPECT_EQ(Slot(4).position.Z, -7.0f);
}

TEST_F(AuxDamage, AValueOfZeroNeedsBitTwentyAndAPlaceThatIsNoNumberIsDropped) {
    Mode(0x800);
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(0, 1)));
    EXPECT_EQ(UsedSlots(), 0);
    // 0x100000 is 1 << 20, the bit that lets a value of 0 through. Without it the request is still
    // answered with true but fills no slot.
    Mode(0x800 | 0x100000);
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(0, 1)));
    EXPECT_EQ(UsedSlots(), 1);
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        std::vector<std::uint8_t> block = Damage(-5, 1);
        // Offset 4 is the Y of the place. The value is -5, so only the bad coordinate can be the
        // reason for dropping the number.
        std::memcpy(block.data() + 4, &bad, sizeof bad);
        EXPECT_TRUE(Send(HUDREQ_AUXEVENT, block));
        EXPECT_EQ(UsedSlots(), 1) << bad;
    }
}

TEST_F(AuxDamage, TheConsoleVariableReplacesTheColourSetsModeWhenItIsNotZero) {
    COMMANDPARSER parser{nullptr};
    context.commandParser = &parser;
    Mode(0x800);
    // 1536.9 is cut to 1536, which is 0x600. At 0.0 the variable steps aside and the colour set's
    // 0x800 counts again, read anew with each number.
    parser.SetVariable("ctrl_renderdamagemode", 1536.9);
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-3, 1)));
    EXPECT_EQ(aux->GetDamageAnimationFlags(), 0x600u) << "truncated to an integer";
    parser.SetVariable("ctrl_renderdamagemode", 0.0);
    EXPECT_TRUE(Send(HUDREQ_AUXEVENT, Damage(-3, 1)));
    EXPECT_EQ(aux->GetDamageAnimationFlags(), 0x800u);
    // The parser is local to this test and the context outlives it, so the pointer must be cleared
    // before the function ends.
    context.commandParser = nullptr;
}

TEST(AuxDamageText, TheMagnitudeIsTakenInSixtyFourBits) {
    EXPECT_EQ(FormatDamageValue(-25), "25");
    EXPECT_EQ(FormatDamageValue(25), "25");
    EXPECT_EQ(FormatDamageValue(0), "0");
    // The magnitude is one more than the largest 32-bit integer, so negating the value in 32 bits
    // would overflow.
    EXPECT_EQ(FormatDamageValue(std::numeric_limits<std::int32_t>::min()), "2147483648");
    EXPECT_EQ(FormatDamageValue(std::numeric_limits<std::int32_t>::max()), "2147483647");
}

TEST_F(AuxWindow, ThePlayersRankTextIsKeptForThePanelAndATargetWithoutARecordHasNone) {
    AddActor(21, {0, 0, 40}, "Ranked One");
    ASSERT_TRUE(SendTarget(Record(21, "Ranked One", 1.0f)));
    // The rank text is filled in by drawing, not by the record. The actor writes just its name
    // into the information block, so both ranks read 0.
    aux->Draw(1.1f);
    EXPECT_EQ(aux->GetTarget().subtitle, "0 / 0") << "combat rank / second rank of a player";
    // With a null name the actor answers no information request. The record's own name does not
    // help, and the rank text of the previous target must not remain.
    AddActor(22, {0, 0, 40}, nullptr);
    ASSERT_TRUE(SendTarget(Record(22, "Crate", 1.2f)));
    aux->Draw(1.3f);
    EXPECT_EQ(aux->GetTarget().subtitle, "") << "no record, no rank";
}

}  // namespace ifaceauxwindowtest
