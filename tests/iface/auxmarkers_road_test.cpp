// The target panel, the edge markers and the chat bubbles on the sample installation,
// headless on the real device with the installed fonts, skins and colours: pixels are
// read back; the overlay's record of what it placed tells where to look.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/configmanager.h"
#include "host/basehost.h"
#include "host/rscfile.h"
#include "kelvara/baseclient.h"
#include "iface/baseiface.h"
#include "iface/hudfunctions.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/sharedhudstate.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordingsound.h"
#include "tests/support/worldidhost.h"
#include "worldactor/player/ctrlactor.h"

namespace auxmarkersroad {

using testsupport::Rgb;

constexpr int kWidth = 1024, kHeight = 768;
// The panel is 382 pixels wide and centred, so it runs from x = 321 up to 703.
constexpr int kPanelLeft = kWidth / 2 - 191;

Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }
Rgb Of(const IFACECOLOR& c) { return {int(c.R()), int(c.G()), int(c.B())}; }
// A health fill as it shows: its colour under the black quad of alpha 175.
Rgb Shaded(const IFACECOLOR& c) {
    // An alpha of 175 leaves 255 - 175 = 80 parts of the colour below. The division drops the
    // fraction, so a channel of 200 shows as 62; callers allow a small tolerance for that.
    const Rgb full = Of(c);
    return {full.r * 80 / 255, full.g * 80 / 255, full.b * 80 / 255};
}
// The tolerance holds for each channel by itself, so one channel that is too far off is enough to
// tell two colours apart.
bool Near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// The edges start inside out so that the first match sets all four, and right and bottom are
// inclusive. With a count of 0 they mean nothing, which is why tests look at the count before
// using an edge.
struct Found {
    int count = 0;
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
};
// The pixels of a colour inside a rectangle of the last frame.
Found FindColour(Rgb colour, int x0 = 0, int y0 = 0, int x1 = kWidth, int y1 = kHeight, int tolerance = 12) {
    Found found;
    // Callers pass rectangles built around labels and bubbles that may reach past the screen, so
    // the rectangle is cut to the frame first. One with nothing left gives the same result as a
    // colour that was not found.
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, kWidth), y1 = std::min(y1, kHeight);
    if (x1 <= x0 || y1 <= y0) return found;
    const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(x0, y0, x1 - x0, y1 - y0);
    for (int y = 0; y < y1 - y0 && !pixels.empty(); ++y)
        for (int x = 0; x < x1 - x0; ++x) {
            // The pixels cover only the rectangle read, so a row is x1 - x0 long, not the screen's
            // width; the edges are moved back to screen coordinates below.
            if (!Near(Channels(pixels[static_cast<std::size_t>(y) * (x1 - x0) + x]), colour, tolerance)) continue;
            ++found.count;
            found.left = std::min(found.left, x + x0);
            found.right = std::max(found.right, x + x0);
            found.top = std::min(found.top, y + y0);
            found.bottom = std::max(found.bottom, y + y0);
        }
    return found;
}

// A world actor that answers what the overlay asks: position (10), bounds (26), health
// (48), character information (1013) and name (1001).
class Speaker : public BASEWORLDACTOR {
public:
    // The position is kept twice, in the base class and in `at`. Message 10 and the bounds answer
    // from `at`, so a test that changes only `at` moves the actor for whoever asks by message.
    Speaker(HOSTCONTEXT* context, std::uint32_t id, kvVector3 at, std::string name)
        : BASEWORLDACTOR(context), name(std::move(name)), at(at) {
        SetId(id);
        SetPosition(at);
    }
    // Answers 1 when the block was filled and 0 when the message is unknown or the caller's block
    // is too small, in which case the block is left untouched.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        switch (code) {
            case 10:
                if (size < 12) return 0;
                std::memcpy(data, &at, 12);
                return 1;
            case IFACEAUXWINDOW::MsgBounds: {
                if (size < 24) return 0;
                // The box is given as lower corner, then upper corner: 20 wide and deep and 60
                // tall, standing on the actor's position. The bubble test relies on the 60 to find
                // the head.
                const float box[6] = {at.X - 10, at.Y, at.Z - 10, at.X + 10, at.Y + 60, at.Z + 10};
                std::memcpy(data, box, sizeof box);
                return 1;
            }
            case 48: {
                if (size < 8 || maxHealth < 0) return 0;
                // The maximum is given as current health too. A reader that took the current value
                // from here would see a full bar, which the lingering panel's test would notice.
                const std::int32_t health[2] = {maxHealth, maxHealth};
                std::memcpy(data, health, sizeof health);
                return 1;
            }
            case IFACEAUXWINDOW::MsgCharInfo: {
                if (size < static_cast<std::int32_t>(sizeof(HUDCHARINFO))) return 0;
                auto* info = static_cast<HUDCHARINFO*>(data);
                // The name is lent, not copied: the pointer holds only until the actor is renamed
                // or destroyed.
                info->name = name.c_str();
                info->spiritlight = spiritlight;
                info->clanId = clanId;
                info->clanRank = clanRank;
                return 1;
            }
            case IFACEAUXWINDOW::MsgName: {
                if (size < 8) return 0;
                // What goes into the block is the address of the text, not its characters, hence
                // the 8 bytes asked for.
                const char* text = name.c_str();
                std::memcpy(data, &text, sizeof text);
                return 1;
            }
            default: return 0;
        }
    }
    std::string name;
    kvVector3 at;
    std::int32_t maxHealth = -1;  // -1: message 48 not answered
    std::int8_t spiritlight = 0;
    std::int32_t clanId = 0, clanRank = 0;
};

// A host that answers the world client's name cache (local message 5100) from a table.
// Its destructor would end the process, so it lives as long as the process.
class CacheHost : public BASEHOST {
public:
    CacheHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        // The size has to match the lookup record exactly, so another message or a block of
        // another layout is left unanswered.
        if (id != ClientMessage::CacheLookup || size != sizeof(CLIENTCACHELOOKUP) || !data) return false;
        auto* lookup = static_cast<CLIENTCACHELOOKUP*>(data);
        for (const auto& [category, key, text] : names)
            if (category == lookup->category && key == lookup->id) {
                // The text stays in the names table, so a test should change the table only
                // between frames. A missing entry gives false, which is how a clan or rank without
                // a name is played.
                lookup->data = text.data();
                lookup->length = static_cast<WORD>(text.size());  // no terminator: the block's length bounds it
                return true;
            }
        return false;
    }
    struct Name {
        WORD category;
        std::uint32_t id;
        std::string text;
    };
    std::vector<Name> names;
};
CacheHost& TheCacheHost() {
    // The host is made on first use and shared from then on, so each test fills the names table
    // itself before pointing its context at it.
    static CacheHost* host = [] {
        auto* made = new CacheHost();
        // Leaves the global null once the constructor has run, so that this host's construction
        // has no effect on whatever looks at it later.
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

// The controller: the local actor, and the character system's mission answers (108,
// sub-command 178) when given.
class MarkerController : public CTRLACTOR {
public:
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id != 108 || size < 8 || !data) return false;
        auto* bytes = static_cast<std::uint8_t*>(data);
        std::uint16_t sub = 0;
        std::memcpy(&sub, bytes, 2);
        // Without missions the request goes unanswered and is not counted, so tests that set none
        // up see no mission markers.
        if (sub != 178 || missions.empty()) return false;
        ++asked;
        // Byte 2 tells two questions apart: 1 asks how many missions there are, and otherwise the
        // number at offset 4 is the index of the mission wanted. The count is written back at that
        // same offset.
        if (bytes[2] == 1) {
            const std::int32_t count = static_cast<std::int32_t>(missions.size());
            std::memcpy(bytes + 4, &count, 4);
            return true;
        }
        std::int32_t index = 0;
        std::memcpy(&index, bytes + 4, 4);
        if (index < 0 || index >= static_cast<std::int32_t>(missions.size())) return false;
        // Keeps the size of each block offered for a mission, so a test can check how much room
        // the overlay gave.
        answerSizes.push_back(size);
        const std::vector<std::uint8_t>& answer = missions[static_cast<std::size_t>(index)];
        // The answer overwrites the request from its first byte, sub-command included, and is cut
        // to the room the caller offered.
        std::memcpy(bytes, answer.data(), std::min<std::size_t>(answer.size(), static_cast<std::size_t>(size)));
        return true;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t kind) override { return kind == 3 ? local : nullptr; }

    BASEWORLDACTOR* local = nullptr;
    std::vector<std::vector<std::uint8_t>> missions;  // each answer's 96 bytes
    std::vector<std::int32_t> answerSizes;
    int asked = 0;
};

class AuxMarkersRoad : public testfiles::InstalledSampleSuite<> {
protected:
    // Builds the world around the camera: the local actor stands at the eye, and the directions in
    // which tests place others are taken from the view. The camera must therefore exist before the
    // actors, and the context's texts before the interface.
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_NO_THROW(Def::CreateDatabase());  // the installed effect icons
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        hud.context.texts = texts.get();
        sound = std::make_unique<testsupport::RecordingSound>(hud.context);
        ASSERT_TRUE(hud.screen.manager->MakeCamera(kWidth, kHeight));
        kvTransform camera{};
        hud.screen.manager->GetCameraTransform(&camera);
        eye = camera.Translation;
        kvTransform_GetForward(&camera, &forward);
        // The view direction is flattened and brought back to length 1, so distances along it stay
        // level with the eye whatever the camera's pitch.
        forward.Y = 0;
        kvVector3_Normalize(&forward);
        const kvVector3 up{0, 1, 0};
        // Up crossed with forward gives the level side direction: (0, 1, 0) and (0, 0, 1) give (1,
        // 0, 0), the values the members start with.
        kvVector3_CrossProduct(&up, &forward, &right);
        own = std::make_unique<Speaker>(&hud.context, 1, eye, "Myself");
        ASSERT_TRUE(sound->World()->AddActor(own.get()));
        controller.local = own.get();
        root = std::make_unique<BASEIFACE>(&hud.context, &controller);
        aux = root->aux;
        ASSERT_NE(aux, nullptr);
        // The root's own frames settle it into play.
        for (int i = 0; i < 3 && root->GetHudMode() != HudMode::Play; ++i)
            ASSERT_TRUE(hud.Frame([&] { return root->Draw(time, 1); }));
        ASSERT_EQ(root->GetHudMode(), HudMode::Play);
        state = root->GetSharedState();
        ASSERT_NE(state, nullptr);
        colors = GetIFACEColorSet();
        ASSERT_NE(colors, nullptr);
        // The settings live outside the fixture, so they are set afresh for each test. Here 1
        // shows the panel for team and clan mates only, and 2 for everybody.
        Setting("iface.targetinfo", 1);
        Setting("iface.targetinfoy", 30);
        // A first frame of the overlay at the starting time, so the steps the tests take are
        // measured from a known moment.
        Frame(time);
    }
    // The interface goes before the actors it draws, and each actor leaves the world before it is
    // freed. The assertions in SetUp can end it early, hence the check on the local actor.
    void TearDown() override {
        root.reset();
        for (auto& actor : actors) sound->World()->RemoveActor(actor.get());
        actors.clear();
        if (own) sound->World()->RemoveActor(own.get());
        own.reset();
        IFACEFontManager::Get()->ClearFontResources();
        sound.reset();
        // The hosts used here live as long as the process, so only the pointer is dropped. It is
        // done here as well because a test that stops at a failed assertion never reaches its own
        // reset.
        hud.context.host = nullptr;
        hud.context.texts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
        hud.Stop();
    }
    static void Setting(const char* name, std::int32_t value) {
        Kv::IConfig* setting = GetConfigManager()->Find(name);
        ASSERT_NE(setting, nullptr) << name;
        setting->SetInt(value);
    }
    // A point at the given distance from the eye, always at eye height since only X and Z follow
    // the direction.
    kvVector3 Along(kvVector3 direction, float distance) const {
        return {eye.X + direction.X * distance, eye.Y, eye.Z + direction.Z * distance};
    }
    // The fixture owns the actor and the returned pointer is only lent. It stays good while more
    // are added, because the list holds pointers, and ends when the list is cleared.
    Speaker* Add(std::uint32_t id, kvVector3 at, std::string name) {
        actors.push_back(std::make_unique<Speaker>(&hud.context, id, at, std::move(name)));
        EXPECT_TRUE(sound->World()->AddActor(actors.back().get()));
        return actors.back().get();
    }
    // Enters the actor in the shared contact list, flag 1 marking a team mate. The reference
    // returned points into that list, so finish changing the contact before adding another one.
    HUDCONTACT& Contact(const Speaker* actor, std::uint8_t flags, std::int32_t health, std::int32_t maximum) {
        HUDCONTACT contact;
        contact.playerId = static_cast<std::int32_t>(actor->GetId());
        std::snprintf(contact.name, sizeof contact.name, "%s", actor->name.c_str());
        contact.actorId = static_cast<std::int32_t>(actor->GetId());
        contact.flags = flags;
        contact.statusValue1 = health;
        contact.statusValue2 = maximum;
        state->contacts.push_back(contact);
        return state->contacts.back();
    }
    // Reports a target through the root as the game would, stamped with the fixture's current
    // time. The effect is seen with the next Frame. The two flags decide between team mate, clan
    // mate and, with both 0, a stranger.
    void Target(const Speaker* actor, std::uint8_t teamMate, std::uint8_t clanMate, std::int32_t health = 40,
                std::int32_t maximum = 80, std::vector<AUXEFFECTENTRY> effects = {}) {
        AUXTARGETINFO record;
        record.actorId = static_cast<std::int32_t>(actor->GetId());
        record.name = actor->name;
        record.position = actor->at;
        record.time = time;
        record.health = health;
        record.maxHealth = maximum;
        record.flagA = teamMate;
        record.flagB = clanMate;
        record.effects = std::move(effects);
        // The record is a local and ends with this call, so whatever the overlay needs of it must
        // be taken over while the message is handled.
        ASSERT_TRUE(root->HandleMessage(HUDREQ_AUXINFO, sizeof record, &record));
    }
    static AUXEFFECTENTRY Effect(std::uint16_t kind, std::uint16_t remaining, std::uint16_t total = 60,
                                 std::uint16_t count = 1) {
        AUXEFFECTENTRY entry;
        entry.kind = kind;
        entry.remaining = remaining;
        entry.total = total;
        entry.count = count;
        return entry;
    }
    // Takes an absolute time, not a step, and keeps it for the calls that follow: Target and most
    // AddSpeech calls use it as their stamp. Only the overlay is drawn, not the whole interface.
    void Frame(float at) {
        time = at;
        ASSERT_TRUE(hud.Frame([&] { return aux->Draw(time); }));
    }
    // Returns a copy, so markers taken before a frame can still be compared after the overlay has
    // recorded new ones.
    std::vector<IFACEAUXWINDOW::MarkerDrawn> Markers() const {
        return {aux->MarkersDrawn().begin(), aux->MarkersDrawn().end()};
    }
    // The panel's health fill in the panel colour the billboard set (no faction table:
    // BBClanMate) along the bar's middle row.
    Found PanelFill(int top = 30) const { return FindColour(Of(colors->BBClanMate), 0, top + 10, kWidth, top + 12, 20); }

    testsupport::InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    std::unique_ptr<testsupport::RecordingSound> sound;
    MarkerController controller;
    std::unique_ptr<Speaker> own;
    std::vector<std::unique_ptr<Speaker>> actors;
    std::unique_ptr<BASEIFACE> root;
    IFACEAUXWINDOW* aux = nullptr;
    SharedHudState* state = nullptr;
    IFACECOLORSET* colors = nullptr;
    kvVector3 eye{0, 0, 0}, forward{0, 0, 1}, right{1, 0, 0};
    float time = 1.0f;
};

// ---- the target panel

TEST_F(AuxMarkersRoad, ATeamMatesPanelFillsItsBarByHealthAndOthersGetNone) {
    // Far ahead and low, so the billboard stays clear of the panel's rows.
    Speaker* mate = Add(20, Along(forward, 3000), "Tamsin");
    Target(mate, 1, 0, 40, 80);
    Frame(time + 0.02f);
    ASSERT_TRUE(aux->IsPanelShown());
    const Found fill = PanelFill();
    ASSERT_GT(fill.count, 0);
    // The bar has a border of one pixel on each side, which leaves 380 for the fill. Half the
    // health fills 190 of them, from x = 322 to 511.
    EXPECT_EQ(fill.left, kPanelLeft + 1);
    EXPECT_NEAR(fill.right, kPanelLeft + 382 - 190 - 2, 1) << "half the bar for half the health";

    Speaker* stranger = Add(21, Along(forward, 3000), "Stranger");
    Target(stranger, 0, 0, 40, 80);
    // The first frame for the stranger still falls within the time the team mate's panel lingers,
    // so a second one, a second later, is needed before the panel can be expected gone.
    Frame(time + 0.02f);
    Frame(time + 1.0f);  // past the linger of the first target's panel
    EXPECT_FALSE(aux->IsPanelShown());
    EXPECT_EQ(PanelFill().count, 0) << "TEAMCLAN shows no panel for a stranger";
    Setting("iface.targetinfo", 2);
    Frame(time + 0.02f);
    EXPECT_TRUE(aux->IsPanelShown()) << "ALL shows it";
    EXPECT_GT(PanelFill().count, 0);
    EXPECT_FALSE(aux->PanelShowsEffectRows());
}

TEST_F(AuxMarkersRoad, NoPanelWithoutUsableHealthAndTheHeightSettingStartsAtThirty) {
    Speaker* mate = Add(20, Along(forward, 3000), "Tamsin");
    struct Case {
        std::int32_t health, maximum;
        bool shown;
    };
    // No health and a maximum of 1 both count as unusable, even with 5 health left, while a
    // maximum of 2 is enough for a panel.
    for (const Case& c : {Case{0, 80, false}, Case{5, 1, false}, Case{1, 2, true}}) {
        Target(mate, 1, 0, c.health, c.maximum);
        Frame(time + 1.0f);
        EXPECT_EQ(aux->IsPanelShown(), c.shown) << c.health << " / " << c.maximum;
        // The next case is a new target.
        AUXTARGETINFO none;
        none.actorId = -1;
        root->HandleMessage(HUDREQ_AUXINFO, sizeof none, &none);
        // A full second outlasts the lingering of a lost target's panel, so what the next case
        // sees is its own panel and not the last one's.
        Frame(time + 1.0f);
    }
    // A height below 30 is raised to 30, so 10 still puts the panel at 30, while 200 is used as it
    // stands.
    for (const auto& [setting, top] : {std::pair{10, 30}, std::pair{200, 200}}) {
        Setting("iface.targetinfoy", setting);
        Target(mate, 1, 0, 80, 80);
        Frame(time + 0.02f);
        const Found fill = PanelFill(top);
        EXPECT_GT(fill.count, 0) << setting;
        EXPECT_EQ(FindColour(Of(colors->BBClanMate), kPanelLeft + 1, top - 3, kPanelLeft + 300, top, 20).count, 0)
            << "nothing of the fill above " << top;
    }
}

TEST_F(AuxMarkersRoad, DrugsFoldIntoOneSlotThatKeepsTheSoonestEndAndCountsThemAll) {
    Speaker* mate = Add(20, Along(forward, 3000), "Tamsin");
    struct Case {
        std::vector<std::uint16_t> remaining;
        std::uint16_t shown, count;
    };
    // The slot shows the soonest end, 10, whichever way the entries come. The count does depend on
    // their order: ends that come closer, 30, 20, 10, give 2, and ends that move away, 10, 20, 30,
    // give 3.
    for (const Case& c : {Case{{30, 20, 10}, 10, 2}, Case{{10, 20, 30}, 10, 3}}) {
        std::vector<AUXEFFECTENTRY> effects;
        for (std::uint16_t r : c.remaining) effects.push_back(Effect(4041, r));
        effects.push_back(Effect(4039, 5));  // mail and psi are never slots
        effects.push_back(Effect(4042, 5));
        Target(mate, 1, 0, 80, 80, effects);
        Frame(time + 0.02f);
        ASSERT_EQ(aux->GetPanelEffects().size(), 1u);
        EXPECT_EQ(aux->GetPanelEffects()[0].remaining, c.shown);
        EXPECT_EQ(aux->GetPanelEffects()[0].count, c.count);
        EXPECT_EQ(aux->GetPanelSlotsDrawn(), 1);
        EXPECT_EQ(aux->GetPanelRowsUsed(), 1);
    }
}

TEST_F(AuxMarkersRoad, AGaugeWithATotalOfZeroIsEmptyAndOneWithMoreLeftThanItsTotalIsFull) {
    Speaker* mate = Add(20, Along(forward, 3000), "Tamsin");
    const Rgb def = Of(colors->Default);
    // The skin's own colour is multiplied by the Default colour and divided by 255, so the test
    // follows the installed colour set and does not depend on one fixed shade.
    const Rgb gauge{0x60 * def.r / 255, 0xc0 * def.g / 255, 0x60 * def.b / 255};  // the skin's gauge column, tinted
    const int x = kPanelLeft + 5, top = 30 + 24;
    struct Case {
        std::uint16_t remaining, total;
        int rows;
    };
    // The gauge is 30 rows high: 30 of 60 fills 15 and 90 of 60 stops at 30. With a total of 0
    // there is no ratio to take, and the gauge stays empty whatever remains.
    for (const Case& c : {Case{0, 0, 0}, Case{40, 0, 0}, Case{90, 60, 30}, Case{30, 60, 15}}) {
        // The drug's row has no target icon to cover the gauge.
        Target(mate, 1, 0, 80, 80, {Effect(4041, c.remaining, c.total)});
        Frame(time + 0.02f);
        ASSERT_EQ(aux->GetPanelSlotsDrawn(), 1);
        const Found found = FindColour(gauge, x, top - 2, x + 33, top + 46, 20);
        // With nothing found the edges are still inside out and would give a large negative
        // height, so that case is turned into 0 first.
        const int rows = found.count ? found.bottom - found.top + 1 : 0;
        EXPECT_NEAR(rows, c.rows, 1) << c.remaining << " of " << c.total;
    }
}

TEST_F(AuxMarkersRoad, AtMostThreeRowsOfSlotsAndNothingBelowThePanel) {
    Speaker* mate = Add(20, Along(forward, 3000), "Tamsin");
    const Rgb def = Of(colors->Default);
    const Rgb frame{0xc0 * def.r / 255, 0xd8 * def.g / 255, 0xf0 * def.b / 255};  // the slot frame, tinted
    // Forty effects would need four rows of eleven, so the limit of three rows cuts them to 33.
    std::vector<AUXEFFECTENTRY> effects(40, Effect(4003, 30));
    Target(mate, 1, 0, 80, 80, effects);
    Frame(time + 0.02f);
    EXPECT_EQ(aux->GetPanelSlotsDrawn(), 33) << "eleven slots a row";
    EXPECT_EQ(aux->GetPanelRowsUsed(), 3);
    // Slots begin 24 below the panel's top and each row takes 47, so a fourth row would start at y
    // = 195. The check before it looks at the third row and shows that the frame colour can be
    // found at all.
    const int fourthRow = 30 + 24 + 3 * 47;
    EXPECT_GT(FindColour(frame, kPanelLeft, fourthRow - 47, kPanelLeft + 382, fourthRow - 2).count, 0);
    EXPECT_EQ(FindColour(frame, 0, fourthRow, kWidth, fourthRow + 60).count, 0) << "no fourth row";
    EXPECT_EQ(FindColour(frame, kPanelLeft + 382, 0, kWidth, 300).count, 0) << "no slot beyond the panel";
}

TEST_F(AuxMarkersRoad, ALostTargetsPanelLingersUnderSixTenthsWithItsMaximumFromTheActor) {
    Speaker* mate = Add(20, Along(forward, 3000), "Tamsin");
    Target(mate, 1, 0, 40, 80);
    Frame(time + 0.02f);
    ASSERT_TRUE(aux->IsPanelShown());
    // The lingering is measured from the last time the panel was drawn for a live target, not from
    // the message that ended it, so the times below are built on this value.
    const float lastLive = aux->GetPanelTime();
    // Changed after the target was reported with 80, so a fill that matches 200 can come only from
    // asking the actor again.
    mate->maxHealth = 200;  // the actor's message 48 now tells another maximum
    AUXTARGETINFO none;
    none.actorId = -1;
    root->HandleMessage(HUDREQ_AUXINFO, sizeof none, &none);
    Frame(lastLive + 0.3f);
    EXPECT_TRUE(aux->IsPanelShown());
    const Found fill = PanelFill();
    ASSERT_GT(fill.count, 0);
    // The health stays at the reported 40 and only the maximum is renewed: 40 of 200 leaves 304 of
    // the 380 pixels empty, so the fill ends at x = 397.
    EXPECT_NEAR(fill.right, kPanelLeft + 382 - 304 - 2, 1) << "40 of the refreshed 200";
    // The two frames at 0.59 and 0.61 s enclose the limit of 0.6 s, which keeps the test clear of
    // float rounding at the limit itself.
    Frame(lastLive + 0.59f);
    EXPECT_TRUE(aux->IsPanelShown());
    Frame(lastLive + 0.61f);
    EXPECT_FALSE(aux->IsPanelShown());
    EXPECT_EQ(PanelFill().count, 0);
}

// ---- the billboard's clan line

TEST_F(AuxMarkersRoad, APlayersClanAndRankNamesComeFromTheNameCacheCutAtTheirFirstBreak) {
    CacheHost& host = TheCacheHost();
    // Category 4 is looked up by clan id and category 5 by clan id * 16 + rank, here 82. The break
    // in the clan's text is a backslash followed by an n, two characters and not a line feed.
    host.names = {{4, 5, "Starfarers\\nsecond line"}, {5, 5 * 16 + 2, "Captain"}};
    hud.context.host = &host;
    Speaker* player = Add(20, Along(forward, 400), "Tamsin");
    player->clanId = 5;
    // 18 is 0x12: its low four bits give 2 and so the key 82. Used whole it would give 98, which
    // is not in the table.
    player->clanRank = 2 + 16;  // only the low four bits name the rank
    // As a stranger the target gets no panel with this setting. That matters because the panel's
    // fill has the same colour as the clan line and the searches below cover the whole screen.
    Target(player, 0, 0);
    Frame(time + 0.02f);
    Frame(time + 1.5f);  // the typing effect is over
    ASSERT_FALSE(aux->IsTyping());
    FONTBITMAP* font = GetHudFont(HudFont::NamePlate)->GetBitmap();
    // The clan line in the line colour (no faction table: BBClanMate), above the box.
    const Found line = FindColour(Of(colors->BBClanMate), 0, 0, kWidth, kHeight, 30);
    ASSERT_GT(line.count, 0);
    // The rank name is the last entry, so removing it leaves the clan name to be found alone.
    host.names.pop_back();  // no rank name: the clan alone, cut at its break
    Frame(time + 0.02f);
    const Found alone = FindColour(Of(colors->BBClanMate), 0, 0, kWidth, kHeight, 30);
    // The line without a rank is exactly the clan's name in brackets. A width that fits it also
    // shows that nothing after the break was drawn.
    EXPECT_NEAR(alone.right - alone.left + 1, font->GetTextWidth("[Starfarers]", 1.0f), 4);
    // The rank name widens the line.
    EXPECT_GT(line.right - line.left, alone.right - alone.left + font->GetTextWidth(", C", 1.0f));
    host.names.clear();
    Frame(time + 0.02f);
    EXPECT_EQ(FindColour(Of(colors->BBClanMate), 0, 0, kWidth, kHeight, 30).count, 0) << "no clan name, no line";
    hud.context.host = nullptr;
}

// ---- edge markers

TEST_F(AuxMarkersRoad, ATeamMateAheadBehindOrBesideGetsItsArrowOnTheMatchingEdge) {
    struct Case {
        const char* where;
        kvVector3 direction;
        int cell;
    };
    const kvVector3 back{-forward.X, 0, -forward.Z};
    const kvVector3 other{-right.X, 0, -right.Z};
    // The cells 4, 5, 6 and 7 stand for the top, right, bottom and left edge. For the two places
    // beside the player no cell is fixed in the table, because the projection decides which side
    // it has to be.
    for (const Case& c : {Case{"ahead", forward, 4}, Case{"behind", back, 6}, Case{"beside", right, -1},
                          Case{"beside, the other way", other, -1}}) {
        // Each case starts with an empty contact list and without the last case's actor, so
        // exactly one marker can be expected.
        state->contacts.clear();
        for (auto& actor : actors) sound->World()->RemoveActor(actor.get());
        actors.clear();
        Speaker* mate = Add(30, Along(c.direction, 400), "Wren");
        Contact(mate, 1, 90, 100);
        Frame(time + 0.02f);
        const auto markers = Markers();
        ASSERT_EQ(markers.size(), 1u) << c.where;
        const auto& m = markers[0];
        if (c.cell >= 0) {
            EXPECT_EQ(m.cell, c.cell) << c.where;
        }
        if (c.cell == 4) {
            EXPECT_EQ(m.y, 48) << "top edge";
            EXPECT_NEAR(m.x, kWidth / 2, 8);
            EXPECT_EQ(m.labelY, m.y + 12) << "label below";
        } else if (c.cell == 6) {
            EXPECT_EQ(m.y, kHeight - 96) << "no lower than the height - 96";
            EXPECT_LT(m.labelY, m.y) << "label above";
        } else {
            // A side marker sits 2 pixels from the left edge or, counted from the right, at 1024 -
            // 104 = 920.
            EXPECT_TRUE(m.x == 2 || m.x == kWidth - 104) << c.where << " at " << m.x;
            // On the edge of the side the actor would show on, a little ahead.
            kvVector3 near{eye.X + forward.X * 400 + c.direction.X * 100, eye.Y,
                           eye.Z + forward.Z * 400 + c.direction.Z * 100};
            kvVector3 shown{};
            // An actor exactly beside the camera has no depth in front of it to project. A point
            // 400 ahead and 100 to that side stands in for it and tells on which half of the
            // screen the marker belongs.
            ASSERT_TRUE(hud.screen.manager->ProjectPoint(&near, &shown));
            EXPECT_EQ(m.x < kWidth / 2, shown.X < kWidth / 2) << c.where;
            EXPECT_EQ(m.cell, m.x < kWidth / 2 ? 7 : 5) << c.where;
            EXPECT_NEAR(m.y, (kHeight - 14) / 2 + 2, 2) << "mid height";
        }
        // The bar under the label in GoodHealth, and the arrow's pixels at its place.
        EXPECT_GT(FindColour(Shaded(colors->GoodHealth), m.labelX - 4, m.labelY, m.labelX + m.labelWidth + 40,
                             m.labelY + m.boxHeight + 12, 6)
                      .count,
                  0)
            << c.where;
        EXPECT_GT(FindColour(Of(colors->Default), m.x, m.y, m.x + 12, m.y + 14, 40).count, 0) << c.where;
    }
}

TEST_F(AuxMarkersRoad, BesideATeamMatesPanelWithTwoEffectRowsAMarkerIsPushedDown) {
    Speaker* mate = Add(30, Along(forward, 400), "Wren");
    Contact(mate, 1, 90, 100);
    Frame(time + 0.02f);
    ASSERT_EQ(Markers().size(), 1u);
    const int plain = Markers()[0].y;
    // Fifteen effects fill one row of eleven and four slots of a second, which gives the two rows
    // that push the marker down.
    Target(mate, 1, 0, 80, 80, std::vector<AUXEFFECTENTRY>(15, Effect(4003, 30)));
    Frame(time + 0.02f);
    ASSERT_EQ(aux->GetPanelRowsUsed(), 2);
    ASSERT_EQ(Markers().size(), 1u);
    // Compared with the marker's own height before the panel appeared, so only the shift of 110
    // pixels is tested and not the place on the edge.
    EXPECT_EQ(Markers()[0].y, plain + 20 + 90);
}

TEST_F(AuxMarkersRoad, AClanMateShowsInItsColourOnlyWithClanArrowsAndWithoutHealthInThePlayerColour) {
    hud.context.commandParser->SetVariable("ctrl_showclanarrows", 0);
    // The contact has no team flag, so the shared clan id 7 is its only claim to a marker, and the
    // variable alone decides whether it shows.
    state->ownInfo.clanId = 7;
    Speaker* clanMate = Add(31, Along(forward, 400), "Kestrel");
    HUDCONTACT& contact = Contact(clanMate, 0, 50, 100);
    contact.clanId = 7;
    Frame(time + 0.02f);
    EXPECT_TRUE(Markers().empty()) << "clan arrows off";
    hud.context.commandParser->SetVariable("ctrl_showclanarrows", 1);
    Frame(time + 0.02f);
    ASSERT_EQ(Markers().size(), 1u);
    auto m = Markers()[0];
    // The lambda refers to m itself, so after m is assigned again it searches at the new marker's
    // label.
    const auto label = [&] {
        return FindColour(Of(colors->BBClanMate), m.labelX, m.labelY - 4, m.labelX + m.labelWidth + 1, m.labelY + 12, 30);
    };
    EXPECT_GT(label().count, 0) << "the name in BBClanMate";
    state->contacts[0].statusValue1 = 0;
    Frame(time + 0.02f);
    ASSERT_EQ(Markers().size(), 1u);
    m = Markers()[0];
    // A fill of 0 is a bar that is drawn empty; a marker without any bar reports -1 instead.
    EXPECT_EQ(m.fill, 0) << "a 0 % bar";
    EXPECT_EQ(label().count, 0) << "no longer BBClanMate";
    EXPECT_GT(FindColour(Of(colors->Player), m.labelX, m.labelY - 4, m.labelX + m.labelWidth + 1, m.labelY + 12, 30)
                  .count,
              0);
}

TEST_F(AuxMarkersRoad, FillAboveAHundredStaysInTheBarAndALongNameIsCutWithAnEllipsis) {
    const std::string longName(70, 'W');
    Speaker* mate = Add(30, Along(forward, 400), longName);
    HUDCONTACT& contact = Contact(mate, 1, 300, 100);
    // With an empty name in the contact the overlay has to ask the actor, whose name is longer
    // than the contact's field is relied on to hold.
    contact.name[0] = '\0';  // the actor's own name (message 1001) is the label
    Frame(time + 0.02f);
    ASSERT_EQ(Markers().size(), 1u);
    const auto m = Markers()[0];
    FONTBITMAP* font = GetHudFont(HudFont::IfaceBig)->GetBitmap();
    // Sixty of the seventy letters are kept and three dots follow, so the label is as wide as
    // those 63 characters.
    EXPECT_EQ(m.labelWidth, font->GetTextWidth((std::string(60, 'W') + "...").c_str(), 1.0f));
    // The bar is at least 32 wide, or as wide as the label, plus 8. Health of 300 in 100 would
    // fill it three times over, and the fill is held one pixel short of the full width.
    const int bar = m.labelWidth + (m.labelWidth < 32 ? 32 - m.labelWidth : 0) + 8;
    EXPECT_EQ(m.fill, bar - 1) << "held at the bar's width";
    const Found fill = FindColour(Shaded(colors->GoodHealth), 0, m.labelY, kWidth, m.labelY + 40, 6);
    ASSERT_GT(fill.count, 0);
    EXPECT_LE(fill.right, m.labelX - 4 + bar);
}

TEST_F(AuxMarkersRoad, MissionTargetsOfTheCurrentWorldGetMarkersAndTheAnswerIsNeverReadPast) {
    testsupport::WorldIdHost& host = testsupport::TheWorldIdHost();
    host.worldId = 12;
    hud.context.host = &host;
    Speaker* wanted = Add(40, Along(forward, 400), "Wanted");
    Add(41, Along(right, 400), "Elsewhere");
    // One answer claims a thousand targets; only five fit its 96 bytes.
    std::vector<std::uint8_t> answer(96, 0);
    const std::int32_t claimed = 1000;
    std::memcpy(answer.data() + 12, &claimed, 4);
    // Each pair is a world and an actor. Targets start at offset 16 and take 16 bytes, with the
    // pair at 4 inside them, so (96 - 16) / 16 = 5 fit. The fifth stays zero and belongs to world
    // 0; three of the others are in world 12.
    const std::int32_t targets[4][2] = {{12, 40}, {13, 41}, {12, 40}, {12, 99}};
    for (int t = 0; t < 4; ++t) std::memcpy(answer.data() + 16 + 16 * t + 4, targets[t], 8);
    controller.missions = {answer};
    aux->Update(time);
    EXPECT_EQ(aux->GetMissionMarkerCount(), 3) << "the targets in world 12 of those that fit";
    for (std::int32_t size : controller.answerSizes) {
        EXPECT_EQ(size, 96);
    }
    Frame(time + 0.02f);
    const auto markers = Markers();
    // The count above includes the target whose actor is missing, since actors are looked up only
    // when drawing. Two targets naming actor 40 give two markers; they are not merged.
    ASSERT_EQ(markers.size(), 2u) << "actor 99 does not exist";
    EXPECT_EQ(markers[0].actorId, static_cast<std::int32_t>(wanted->GetId()));
    EXPECT_EQ(markers[0].fill, -1) << "no health bar";
    // Without a known world no target can belong to the current one, so the next update leaves no
    // markers, though the controller still answers as before.
    host.worldId.reset();
    aux->Update(time);
    EXPECT_EQ(aux->GetMissionMarkerCount(), 0);
}

TEST_F(AuxMarkersRoad, AnActorAtNoNumberGetsNoMarker) {
    Speaker* lost = Add(30, Along(forward, 400), "Lost");
    // Only the answer to message 10 and the bounds change. Ordered comparisons with NaN are false,
    // so a plain check against the screen's edges may not catch such a point; the marker has to be
    // left out on purpose.
    lost->at = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    Contact(lost, 1, 50, 100);
    Frame(time + 0.02f);
    EXPECT_TRUE(Markers().empty());
}

// ---- chat bubbles

TEST_F(AuxMarkersRoad, ThreeLinesOfOneSpeakerShareOneBubbleOverItsHead) {
    aux->SetChatBubbles(true);
    Speaker* speaker = Add(50, Along(forward, 600), "Orla");
    speaker->spiritlight = 10;  // BBGoodSL
    aux->AddSpeech(time, 50, "first");
    aux->AddSpeech(time + 1, 50, "second");
    // The lines are stamped a second apart and the frame follows a second after the last, so all
    // three are still alive and are stacked in one bubble.
    aux->AddSpeech(time + 2, 50, "third");
    Frame(time + 3);
    ASSERT_EQ(aux->BubblesDrawn().size(), 1u);
    const auto b = aux->BubblesDrawn()[0];
    EXPECT_EQ(b.lines, 3);
    const std::int32_t h = GetHudFont(HudFont::Terminal)->GetLineHeight();
    EXPECT_EQ(b.height, 3 * h + 1);
    // The head is the top of the actor's box, 60 above its position, and the bubble hangs 21 above
    // that. Its lower edge and its middle are then tied to the projected point, cut to whole
    // pixels.
    kvVector3 head{speaker->at.X, speaker->at.Y + 60 + 21, speaker->at.Z};
    kvVector3 screen{};
    ASSERT_TRUE(hud.screen.manager->ProjectPoint(&head, &screen));
    EXPECT_EQ(b.y + b.height, static_cast<int>(screen.Y));
    EXPECT_EQ(b.x + b.width / 2, static_cast<int>(screen.X));
    // Every row shows in the speaker's colour, the first prefixed with the name.
    const Rgb text = Of(colors->BBGoodSL);
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(FindColour(text, b.x, b.y + row * h, b.x + b.width, b.y + (row + 1) * h, 40).count, 0) << row;
    FONTBITMAP* font = GetHudFont(HudFont::Terminal)->GetBitmap();
    const Found first = FindColour(text, b.x, b.y, b.x + b.width, b.y + h, 40);
    EXPECT_GE(first.right - first.left + 3, font->GetTextWidth("Orla : first", 1.0f) - 4);
    // Ten seconds on the lines are gone.
    Frame(time + 11);
    EXPECT_EQ(aux->BubblesDrawn().size(), 0u);
}

TEST_F(AuxMarkersRoad, AnIdTakenOverByAnotherNameShowsNoneOfTheOldLines) {
    aux->SetChatBubbles(true);
    Speaker* speaker = Add(50, Along(forward, 600), "Orla");
    aux->AddSpeech(time, 50, "old words");
    Frame(time + 0.1f);
    ASSERT_EQ(aux->BubblesDrawn().size(), 1u);
    // The id stays 50 and only the name changes, which is how an id passed on to another player
    // looks to the overlay. Old lines must be matched by name as well as by id.
    speaker->name = "Bartholomew";
    Frame(time + 0.1f);
    EXPECT_EQ(aux->BubblesDrawn().size(), 0u);
    aux->AddSpeech(time, 50, "new words");
    Frame(time + 0.1f);
    ASSERT_EQ(aux->BubblesDrawn().size(), 1u);
    EXPECT_EQ(aux->BubblesDrawn()[0].lines, 1) << "only the new speaker's line";
}

TEST_F(AuxMarkersRoad, AtMostTenSpeakersAndALongLineWraps) {
    aux->SetChatBubbles(true);
    for (std::uint32_t i = 0; i < 12; ++i) {
        // Spreads the speakers sideways, 150 apart from -900 to 750, at a depth of 2000, so that
        // each has its own place in the view and only the limit of ten can drop two.
        const float side = static_cast<float>(i) - 6.0f;
        Add(60 + i, {eye.X + forward.X * 2000 + right.X * side * 150, eye.Y, eye.Z + forward.Z * 2000 + right.Z * side * 150},
            "Speaker" + std::to_string(i));
        aux->AddSpeech(time, static_cast<std::int32_t>(60 + i), "hello");
    }
    Frame(time + 0.1f);
    EXPECT_EQ(aux->BubblesDrawn().size(), 10u);

    // Entering a world clears the earlier lines. Without that, the other speakers' bubbles would
    // still be there and the single bubble expected below would not hold.
    aux->HandleEvent(HUDEVT_WORLDENTER, 0, nullptr);  // the bubbles go with the world
    // There is no space in the line to break at, so the wrapping has to split inside the word.
    const std::string line(1023, 'x');
    aux->AddSpeech(time, 60, line.c_str());
    Frame(time + 0.1f);
    ASSERT_EQ(aux->BubblesDrawn().size(), 1u);
    const auto b = aux->BubblesDrawn()[0];
    const std::int32_t h = GetHudFont(HudFont::Terminal)->GetLineHeight();
    EXPECT_GT(b.height, 4 * h) << "wrapped at 200 pixels";
    // So tall a bubble grows upward from the speaker's head, and its top must still not leave the
    // screen.
    EXPECT_GE(b.y, 0);
}

}  // namespace auxmarkersroad
