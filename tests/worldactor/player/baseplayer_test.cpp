// The player actor on its own: the tint and the texture ids of its appearance, what
// Init publishes, the sprite level of detail's numbers, the fade, falls (through a
// recording sender, the movement of a real world and a real session) and the fallback
// to model 0.
#include "worldactor/player/baseplayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "host/hostcontext.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/movingworld.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/vfiles.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"
#include "worldactor/shot/damageinfo.h"

namespace {

using U16x3 = std::array<std::uint16_t, 3>;
using B3 = std::array<BYTE, 3>;
// Expected in a texture slot when the model has no row or the selector has no entry in its list.
constexpr std::uint16_t baseplayer_test_None = BASEPLAYER::NoId;

// --- tint

struct TintCase {
    // Inputs as bytes. Brightness runs downwards: 0 gives white, 128 the plain hue and 255 almost
    // black.
    BYTE hue, brightness;
    float red, green, blue;
};

TEST(BasePlayerTint, TintFromHueTurnsHueAndBrightnessIntoChannels) {
    // Hue 0 is the grey case and has no colour. At brightness 128 the weakest channel is 56, and
    // hues 1 and 85 mirror each other with red and blue swapped. Brightness 255 leaves 1/128 of
    // the values at 128, so green goes from 56 to 0.4375.
    const TintCase cases[] = {
        {0, 128, 127.5f, 127.5f, 127.5f},   // grey at half brightness
        {0, 0, 255.0f, 255.0f, 255.0f},
        {1, 128, 255.0f, 56.0f, 57.556f},    // red limited to 255
        {85, 128, 57.556f, 56.0f, 255.0f},
        {1, 0, 255.0f, 255.0f, 255.0f},     // bright: every channel up to white
        {1, 255, 1.994f, 0.4375f, 0.4497f},  // dark: down towards black
        {43, 128, 253.66f, 56.0f, 253.66f},  // red and blue just past the full band
    };
    for (const TintCase& c : cases) {
        SCOPED_TRACE("hue " + std::to_string(c.hue) + " brightness " + std::to_string(c.brightness));
        const PLAYERTINT tint = TintFromHue(c.hue, c.brightness);
        // The expected numbers are rounded to a few decimals, so an exact comparison would fail.
        EXPECT_NEAR(tint.red, c.red, 0.01f);
        EXPECT_NEAR(tint.green, c.green, 0.01f);
        EXPECT_NEAR(tint.blue, c.blue, 0.01f);
    }
}

// --- texture ids of the selectors

// Model 5 is a whole-body model with one list per part; 7 and 8 are part models with a
// first list each; 6 and 9 have no row.
class BasePlayerTextures : public ::testing::Test {
protected:
    // The order matters: the folders come first, then the table files, and the database last,
    // since it is built from what lies on disk. The model rows are written after the header-only
    // tables so that they take the place of an empty table and are not replaced by one.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(work_ / "definitions");
        testfiles::WriteFile(work_ / "definitions" / "ModelTextures.csv",
                             "EntryId,Enabled,HeadTexturesOrModels,TorsoTexturesOrModels,LegTexturesOrModels\n"
                             "5,1,\"101,102,103\",\"201,202\",\"301\"\n"
                             "7,1,\"71,72,73\",\"\",\"\"\n"
                             "8,1,\"81\",\"\",\"\"\n");
        Def::CreateDatabase();
    }
    // The database is global to the process, so it is taken down after each test and the next one
    // builds its own from its own folder.
    void TearDown() override { Def::DestroyDatabase(); }

    testfiles::GameLogFolder work_;
};

// Used in both directions: the textures are the expected result when selectors are turned into
// ids, and the input when ids are turned back into selectors.
struct SelectorCase {
    const char* name;
    U16x3 models;
    B3 selectors;
    U16x3 textures;
};

TEST_F(BasePlayerTextures, SelectorsGiveTheTextureIdsOfTheModelTextures) {
    // With 0 or 0xFFFF in the second and third model, the first model's row serves all three
    // parts, one list per part, and a selector past its list gives no id. Otherwise each model's
    // own row is used, only its first list, and the selector wraps: 4 modulo the 3 entries of
    // model 7 is 1, hence 72, and 2 modulo the single entry of model 8 is 0, hence 81.
    const SelectorCase cases[] = {
        {"whole body", {5, 0, 0}, {1, 1, 0}, {102, 202, 301}},
        {"whole body, none as 0xFFFF", {5, 0xFFFF, 0xFFFF}, {2, 0, 0}, {103, 201, 301}},
        {"whole body, past the lists", {5, 0, 0}, {3, 2, 1}, {baseplayer_test_None, baseplayer_test_None,
                                                             baseplayer_test_None}},
        {"whole body without a row", {6, 0, 0}, {0, 0, 0}, {baseplayer_test_None, baseplayer_test_None,
                                                           baseplayer_test_None}},
        {"parts, selector modulo the list", {7, 8, 9}, {4, 2, 0}, {72, 81, baseplayer_test_None}},
        {"parts, the first list only", {5, 7, 8}, {1, 0, 0}, {102, 71, 81}},
    };
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextureIdsFromSelectors(c.models, c.selectors), c.textures);
    }
}

TEST_F(BasePlayerTextures, TextureIdsGiveBackTheirSelectors) {
    // An id that can't be found gives selector 0, whether the list lacks it (999) or the model has
    // no row (9 with id 5, and the whole of model 6). Selector 0 therefore doesn't prove that the
    // id was the first of its list.
    const SelectorCase cases[] = {
        {"whole body", {5, 0, 0}, {2, 1, 0}, {103, 202, 301}},
        {"whole body, an id not in its list", {5, 0, 0}, {1, 0, 0}, {102, 999, 301}},
        {"parts", {7, 8, 9}, {2, 0, 0}, {73, 81, 5}},
        {"no row", {6, 0, 0}, {0, 0, 0}, {101, 202, 301}},
    };
    for (const SelectorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SelectorsFromTextureIds(c.models, c.textures), c.selectors);
    }
    // Both ways for every selector inside the lists.
    for (BYTE head = 0; head < 3; ++head)
        for (BYTE torso = 0; torso < 2; ++torso) {
            // The leg list of model 5 holds one id, so its selector stays 0 and the loops cover
            // all 3 x 2 combinations.
            const B3 selectors{head, torso, 0};
            const U16x3 whole{5, 0, 0};
            EXPECT_EQ(SelectorsFromTextureIds(whole, TextureIdsFromSelectors(whole, selectors)), selectors);
        }
}

TEST_F(BasePlayerTextures, SetAppearanceDerivesTheTextureIdsAndPublishesTheBlob) {
    BASEPLAYER player;
    // The app state has to be in place before the appearance is set, because the blob is published
    // into it.
    player.SetAppState(std::make_unique<PLAYERAPPMGR>());
    // The arguments are models, selectors, hues and brightness. There is none for the texture ids,
    // which are looked up from the first two.
    player.SetAppearance({5, 0, 0}, {1, 0, 0}, {10, 20, 30}, {40, 50, 60});
    EXPECT_EQ(player.GetAppearance().textureIds, (U16x3{102, 201, 301}));
    EXPECT_TRUE(player.IsModelDirty());
    const BYTE* blob = nullptr;
    WORD size = 0;
    player.GetAppState()->GetBlob(0, &blob, &size);
    ASSERT_EQ(size, 15);
    // The blob's layout: the first model id with its low byte first, three selectors, three hues,
    // three brightness bytes, then the second and third model ids. That is 2 + 9 + 4 = 15 bytes,
    // and the derived texture ids 102, 201 and 301 aren't among them.
    const BYTE expected[15] = {5, 0, 1, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(blob, expected, 15), 0);
}

// --- the appearance record and Init

TEST(BasePlayerAppearance, TheRecordReadsLittleEndianAndAShortOneIsRefused) {
    // Each byte holds its own offset plus one, so an expected value shows where its field lies:
    // the texture ids start with 0x1211, which are the bytes at offsets 16 and 17.
    std::vector<std::byte> bytes(PLAYERAPPEARANCE::Size);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::byte>(i + 1);
    PLAYERAPPEARANCE read;
    ASSERT_TRUE(PLAYERAPPEARANCE::Read(bytes, &read));
    EXPECT_EQ(read.modelIds, (U16x3{0x0201, 0x0403, 0x0605}));
    EXPECT_EQ(read.selectors, (B3{7, 8, 9}));
    EXPECT_EQ(read.hues, (B3{10, 11, 12}));
    EXPECT_EQ(read.brightness, (B3{13, 14, 15}));
    EXPECT_EQ(read.textureIds, (U16x3{0x1211, 0x1413, 0x1615}));
    EXPECT_EQ(read.attachments, (std::array<std::uint16_t, 4>{0x1817, 0x1A19, 0x1C1B, 0x1E1D}));
    std::byte written[PLAYERAPPEARANCE::Size];
    read.Write(written);
    // Reading skips this byte and writing puts 0 there, so the 16 it held must be cleared before
    // the two buffers can match.
    bytes[15] = std::byte{0};  // the pad byte
    EXPECT_EQ(std::memcmp(written, bytes.data(), bytes.size()), 0);

    PLAYERAPPEARANCE untouched;
    untouched.hues = {1, 2, 3};
    // One byte short of the 30 of a full record: the read fails before it changes the output, so
    // the caller keeps the hues it had.
    EXPECT_FALSE(PLAYERAPPEARANCE::Read(std::span(bytes).first(29), &untouched));
    EXPECT_EQ(untouched.hues, (B3{1, 2, 3}));
}

TEST(BasePlayerInit, InitPublishesTheAppearanceBlobAndTheAttachmentsThenCommits) {
    BASEPLAYER player;
    auto state = std::make_unique<PLAYERAPPMGR>();
    // Ownership moves into the player below. This plain pointer stays usable because the player
    // lives to the end of the test.
    PLAYERAPPMGR* app = state.get();
    // Values and flags are preset to something other than what Init leaves, so that the checks
    // below can tell a cleared entry from one that was never touched.
    app->SetValue(2, 33.0f);
    app->SetFlag(1, true);
    app->SetFlag(5, true);
    player.SetAppState(std::move(state));
    PLAYERAPPEARANCE look;
    look.modelIds = {0x0112, 7, 8};
    look.selectors = {1, 2, 3};
    look.hues = {4, 5, 6};
    look.brightness = {7, 8, 9};
    look.textureIds = {11, 12, 13};  // not published
    // The last id is larger than a byte: 0x0124 must arrive as 292, not as 36, its low byte.
    look.attachments = {21, 22, 23, 0x0124};
    player.Init(0, 0, look);

    const BYTE* blob = nullptr;
    WORD size = 0;
    app->GetBlob(0, &blob, &size);
    ASSERT_EQ(size, 15);
    // Model id 0x0112 appears as 0x12, 0x01 at the front, while the ids 7 and 8 follow the nine
    // selector and colour bytes.
    const BYTE expected[15] = {0x12, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 7, 0, 8, 0};
    EXPECT_EQ(std::memcmp(blob, expected, 15), 0);
    // The four attachment ids are published as floats in values 13 to 16, in slot order.
    EXPECT_EQ(app->GetValue(13), 21.0f);
    EXPECT_EQ(app->GetValue(14), 22.0f);
    EXPECT_EQ(app->GetValue(15), 23.0f);
    EXPECT_EQ(app->GetValue(16), 292.0f);
    EXPECT_EQ(app->GetValue(2), 0.0f) << "no weapon in hand";
    EXPECT_EQ(app->GetFlag(1), 0) << "the modification bits are cleared";
    // GetFlag returns the bit in its place, not 1: flag 5 reads as 1 << 5, which is 0x20.
    EXPECT_EQ(app->GetFlag(5), 0x20) << "the state bit is not one of them";
    EXPECT_FALSE(app->HasChanges()) << "committed";

    // Without resources no attachment is known, so none is held; the box and heights
    // are the player's.
    for (int slot = 0; slot < BASEPLAYER::AttachmentSlots; ++slot)
        EXPECT_EQ(player.GetAttachmentId(slot), BASEPLAYER::NoId) << slot;
    kvVector3 *low = nullptr, *high = nullptr;
    player.GetBounds(&low, &high);
    EXPECT_EQ(high->Y, 75.0f);
    EXPECT_EQ(low->X, -15.0f);
    EXPECT_EQ(player.GetTalkTimer(), -1.0f);
    ASSERT_NE(player.GetSnapshot(0), nullptr);
    EXPECT_EQ(player.GetSnapshot(0)->a, 100.0f);
    EXPECT_EQ(player.GetTypeMask() & WATYPE_PLAYER, WATYPE_PLAYER);
    // The cast picks the PLAYER part of the object, whose address can differ from that of the
    // object itself.
    EXPECT_EQ(player.QueryInterface(WAINTERFACE_CHARACTER), static_cast<PLAYER*>(&player));
}

// --- the sprite level of detail and the fade

TEST(BasePlayerSprite, TheDistanceFollowsTheFrameTimeWithinItsRange) {
    // A frame longer than 0.1 s shortens the distance by 2, one shorter than 0.075 s lengthens it
    // by 1, and between the two, both ends included, it stays. The result is held within 2000 to
    // 8000, so 2001 less 2 gives 2000 and not 1999.
    const struct {
        float distance, dt, after;
    } cases[] = {
        {4000, 0.2f, 3998},  {2001, 0.2f, 2000}, {2000, 0.11f, 2000}, {4000, 0.1f, 4000},
        {4000, 0.08f, 4000}, {4000, 0.075f, 4000}, {4000, 0.05f, 4001}, {8000, 0.01f, 8000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BASEPLAYER::AdaptSpriteDistance(c.distance, c.dt), c.after) << c.distance << " after " << c.dt;
}

TEST(BasePlayerSprite, TheCellIsTheViewSectorAcrossAndTheWalkingPhaseDown) {
    // The column is 4 plus the yaw difference rounded to steps of 45 degrees, modulo 8: 22.6
    // rounds to one step and gives 5, and -540 is the same as -180 and gives 0. The row for the
    // walking kinds is 1 plus the number of quarter seconds modulo 7: 1.74 s is 6 quarters, row 7,
    // and 1.75 s is back at row 1. The other kinds stay in row 0 whatever the clock.
    const struct {
        float yaw, viewYaw;
        BYTE kind;
        float clock;
        int column, row;
    } cases[] = {
        {0, 0, 0, 0, 4, 0},      // seen from behind the yaw: the middle column
        {0, 180, 0, 0, 0, 0},
        {22.4f, 0, 0, 0, 4, 0},  {22.6f, 0, 0, 0, 5, 0},  {-22.6f, 0, 0, 0, 3, 0},
        {90, 0, 0, 0, 6, 0},     {0, 90, 0, 0, 2, 0},     {-540, 0, 0, 0, 0, 0},
        {0, 0, 1, 0.0f, 4, 1},   {0, 0, 5, 0.3f, 4, 2},   {0, 0, 8, 1.74f, 4, 7},
        {0, 0, 1, 1.75f, 4, 1},  // the phase wraps after seven rows
        {0, 0, 4, 0.3f, 4, 0},   // dying
        {0, 0, 6, 0.3f, 4, 0},   // falling
        {0, 0, 9, 0.3f, 4, 0},   {0, 0, 12, 0.3f, 4, 0},
    };
    for (const auto& c : cases) {
        const std::array<int, 2> cell = BASEPLAYER::SpriteCell(c.yaw, c.viewYaw, c.kind, c.clock);
        EXPECT_EQ(cell[0], c.column) << "yaw " << c.yaw << " seen from " << c.viewYaw;
        EXPECT_EQ(cell[1], c.row) << "kind " << int{c.kind} << " at " << c.clock;
    }
}

TEST(BasePlayerFade, AFadeOutTakesTheAlphaFrom255To0AndThenEnds) {
    HOSTCONTEXT context{};
    BASEPLAYER player(&context);
    player.Init(0, 0, PLAYERAPPEARANCE{});
    // Started after Init, so that this is the fade being measured and not one that Init may have
    // begun.
    player.StartFade(PlayerFade::Out | PlayerFade::Remove, BASEPLAYER::FadeOutTime);
    player.PreRender(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(player.GetAlpha(), 255.0f);
    float last = 255.0f;
    // Six steps of 0.25 s use up the 1.5 s exactly, since quarters have no rounding error in
    // binary. After step 2, 1.0 s is left and the alpha is 255 * 1.0 / 1.5 = 170. PreRender runs
    // before each reading, as the alpha is looked at the way a drawn frame would have it.
    for (int step = 1; step <= 6; ++step) {
        player.UpdateFade(0.25f);
        player.PreRender(0.25f * static_cast<float>(step), 0.0f);
        EXPECT_NEAR(player.GetAlpha(), 255.0f * (1.5f - 0.25f * static_cast<float>(step)) / 1.5f, 1e-3f) << step;
        EXPECT_LT(player.GetAlpha(), last);
        last = player.GetAlpha();
    }
    EXPECT_NEAR(player.GetAlpha(), 0.0f, 1e-3f);
    EXPECT_EQ(player.GetFadeState(), PlayerFade::Out | PlayerFade::Remove) << "ends once the time is below 0";
    // With exactly 0 left the fade still counts as running; this small step takes the time below 0
    // and clears the state.
    player.UpdateFade(0.01f);
    EXPECT_EQ(player.GetFadeState(), 0);

    // The second argument is what remains, not what has passed, so a fade in starts at 1 with
    // alpha 0 and ends at 0 with alpha 255.
    EXPECT_EQ(BASEPLAYER::FadeAlpha(PlayerFade::In, 1.0f), 0.0f);
    EXPECT_EQ(BASEPLAYER::FadeAlpha(PlayerFade::In, 0.0f), 255.0f);
}

TEST(BasePlayerFade, TheEndOfAFadeDisablesWhenAsked) {
    struct Disabling : BASEPLAYER {
        // Only counts the calls, so that a second call for the same fade would show.
        void Disable() override { ++disabled; }
        int disabled = 0;
    } player;
    player.StartFade(PlayerFade::Out | PlayerFade::Disable, 0.5f);
    // 0.1 s of the 0.5 s is left here. The next step takes it below 0 and calls Disable once; the
    // update after that finds no fade to end.
    player.UpdateFade(0.4f);
    EXPECT_EQ(player.disabled, 0);
    player.UpdateFade(0.2f);
    EXPECT_EQ(player.disabled, 1);
    player.UpdateFade(1.0f);
    EXPECT_EQ(player.disabled, 1);
}

// --- falls

// One frame's step, scripted: where the step ends and how the player stands there.
// Damage is recorded as the damage code will receive it.
class FallingPlayer : public BASEPLAYER {
public:
    using BASEPLAYER::BASEPLAYER;
    // Replaces the movement, so the fall code in Update sees exactly the scripted height and
    // flags. The velocity is left alone and keeps the speed that the test set.
    void ApplyControl(const PLAYERCONTROL&) override {
        position.Y = nextY;
        moveFlags = nextFlags;
    }
    // The base is not called, so this damage never takes effect. A death seen in these tests
    // therefore comes from the fall code itself. The damage is copied because the caller's object
    // need not outlive the call.
    bool ApplyDamage(float, DAMAGEINFO* damage, float factor, const kvVector3* push, float strength) override {
        damages.push_back(*damage);
        factors.push_back(factor);
        // Stays true once any call has carried a push.
        pushed = pushed || push != nullptr || strength != 0.0f;
        return true;
    }
    // Airborne at the height, falling at speed; then one frame lands it on y 0.
    void Fall(float height, float speed) {
        // Two updates are needed: the first, in the air, records the peak, and the second,
        // standing, measures the drop from it. With the landing at y 0 the drop equals the height.
        position = kvVector3{0, height, 0};
        velocity = kvVector3{0, speed, 0};
        nextY = height;
        nextFlags = MOVEFLAG_AIRBORNE;
        Update(1.0f, 0.05f);  // up there: the peak
        nextY = 0.0f;
        nextFlags = MOVEFLAG_STANDING;
        Update(1.05f, 0.05f);
    }

    float nextY = 0.0f;
    std::uint16_t nextFlags = 0;
    std::vector<DAMAGEINFO> damages;
    std::vector<float> factors;
    bool pushed = false;
};

struct FallCase {
    const char* name;
    bool client;
    float drop;
    float speed;
    bool damaged;
    float factor;
    bool dies;
    int sent;  // the amount of the control message; -1 none
};

TEST(BasePlayerFall, AFallIsDamagedKillsInTheAuthorityRoleAndIsToldToTheServerByAClient) {
    // The damage factor is (drop - 200) / 100, and only for a speed below -300, so a drop of 200
    // or a speed of exactly -300 does nothing. A drop of 250 gives 0.5. The client sends the
    // factor times 100, at most 1000: 1500 gives 13 and would be 1300. The authority sends nothing
    // and decides the death itself, which 7.0 brings and 6.0 does not.
    const FallCase cases[] = {
        {"client, 250", true, 250, -400, true, 0.5f, false, 50},
        {"authority, 900", false, 900, -400, true, 7.0f, true, -1},
        {"authority, 800", false, 800, -400, true, 6.0f, false, -1},
        {"client, 900", true, 900, -400, true, 7.0f, false, 700},
        {"client, 1500: the amount is held at 1000", true, 1500, -400, true, 13.0f, false, 1000},
        {"client, 200: no damage", true, 200, -400, false, 0, false, -1},
        {"client, 250 but slower than 300", true, 250, -300, false, 0, false, -1},
    };
    for (const FallCase& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::RecordingSender sender;
        HOSTCONTEXT context{};
        context.isClient = c.client ? 1 : 0;
        context.sessionManager = &sender;
        // Differs from the times given to Update, which shows that the damage is stamped with the
        // context's clock.
        context.time = 12.5f;
        FallingPlayer player(&context);
        // More than one byte of the id is set: the message below must carry 0x05 followed by 0,
        // not 0x05 followed by 0x2C.
        player.SetId(0x00012C05u);
        player.Init(0, 0, PLAYERAPPEARANCE{});
        player.Fall(c.drop, c.speed);

        // The landed flag depends on the speed alone, so the fall of 200 at -400 sets it although
        // it does no damage.
        EXPECT_EQ(player.GetStateFlags() & PlayerState::Landed, c.speed < -300 ? PlayerState::Landed : 0);
        ASSERT_EQ(player.damages.size(), c.damaged ? 1u : 0u);
        if (c.damaged) {
            const DAMAGEINFO& damage = player.damages[0];
            EXPECT_FLOAT_EQ(damage.DmgFac, c.factor);
            EXPECT_EQ(damage.Applier, &player);
            EXPECT_EQ(damage.WeaponID, 0);
            EXPECT_EQ(damage.DmgID, 2000);
            EXPECT_EQ(damage.Height, 0);
            EXPECT_EQ(damage.DamageType, DAMAGEINFO::TypeCollision);
            EXPECT_EQ(damage.Time, 12.5f);
            EXPECT_EQ(player.factors[0], 1.0f);
            EXPECT_FALSE(player.pushed);
        }
        EXPECT_EQ(player.IsDead(), c.dies);
        if (c.sent < 0) {
            EXPECT_TRUE(sender.sent.empty());
        } else {
            ASSERT_EQ(sender.sent.size(), 1u);
            // The amount follows the 79 with its low byte first: 700 is 0x02BC and is sent as
            // 0xBC, 0x02.
            const testsupport::SentMessage expected{{255},
                                                    true,
                                                    {21, 0x05, 0x00, 79, static_cast<BYTE>(c.sent & 0xFF),
                                                     static_cast<BYTE>(c.sent >> 8)},
                                                    0x80,
                                                    1};
            EXPECT_EQ(sender.sent[0], expected);
        }
    }
}

TEST(BasePlayerFall, StandingOnTheGroundMeasuresTheNextFallFromThere) {
    HOSTCONTEXT context{};
    FallingPlayer player(&context);
    player.Init(0, 0, PLAYERAPPEARANCE{});
    // The context is not a client's, so this fall has the authority's outcome and kills.
    player.Fall(900, -400);
    EXPECT_TRUE(player.IsDead());
    EXPECT_EQ(player.GetMoveFlags(), MOVEFLAG_HELD) << "a dead body is held";
    player.Respawn();
    EXPECT_FALSE(player.IsDead());
    // The deadly fall left its entry in the record; without this the last check would find it.
    player.damages.clear();
    // A step down of 150 from a ledge at 100: no damage.
    player.SetVelocity(kvVector3{0, 0, 0});
    player.SetPosition(kvVector3{0, 100, 0});
    player.nextY = 100.0f;
    player.nextFlags = MOVEFLAG_STANDING;
    // A frame on the ground at 100 brings the peak down to 100. Were the 900 still in force, the
    // step below would count as a fall of 950.
    player.Update(2.0f, 0.05f);
    EXPECT_EQ(player.GetFallPeak(), 100.0f) << "on the ground the peak is where it stands";
    // Fast enough for damage, so that only the drop of 150, which is under 200, keeps the player
    // unhurt.
    player.SetVelocity(kvVector3{0, -400, 0});
    player.nextY = -50.0f;
    player.Update(2.05f, 0.05f);
    EXPECT_TRUE(player.damages.empty());
}

// Dropped from 250 above the floor of a real world, the moving player's own movement
// brings it down: the landing is a fall of 250. The hall's floor has its top at y 0,
// its roof is high above.
class BasePlayerWorldFall : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Compiled once for the suite and kept as bytes; each test builds its own world from them,
        // so no test sees another's changes.
        bytes = new std::string(testsupport::MovingWorld::Compile(
            "texture w gfx/test/w.bmp 64 64\n"
            "brush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"
            "brush 0 solid -512 800 -512 512 816 512 w w w w w w\n"));
    }
    static void TearDownTestSuite() {
        delete bytes;
        bytes = nullptr;
    }
    void SetUp() override { world = std::make_unique<testsupport::MovingWorld>(*bytes); }

    static inline std::string* bytes = nullptr;
    std::unique_ptr<testsupport::MovingWorld> world;
};

TEST_F(BasePlayerWorldFall, FallingOntoTheFloorSendsTheFallAmount) {
    testsupport::RecordingSender sender;
    world->context.sessionManager = &sender;
    BASEPLAYER player(&world->context);
    player.SetId(7);
    player.SetPosition(kvVector3{0, 250, 0});
    player.SetLastValidPosition(kvVector3{0, 250, 0});
    player.Init(0, 0, PLAYERAPPEARANCE{});
    player.SetMoveFlags(MOVEFLAG_AIRBORNE);
    float time = 1.0f;
    // The limit of 100 frames, 2 s of game time, makes a player who never lands fail the check
    // below instead of looping for ever.
    for (int frame = 0; frame < 100 && !(player.GetMoveFlags() & MOVEFLAG_STANDING); ++frame, time += 0.02f)
        player.Update(time, 0.02f);
    ASSERT_TRUE(player.GetMoveFlags() & MOVEFLAG_STANDING) << "it landed";
    EXPECT_NEAR(player.GetPosition().Y, 0.0f, 0.2f);  // the sweep stops just short
    ASSERT_EQ(sender.sent.size(), 1u);
    // Hides the fixture's member of the same name, which holds the compiled world.
    const std::vector<BYTE>& bytes = sender.sent[0].bytes;
    ASSERT_EQ(bytes.size(), 6u);
    EXPECT_EQ(bytes[3], 79);
    // The drop of 250 is 50 over the limit of 200. One unit of slack is needed because the player
    // stops slightly above the floor: a drop of 249.8 gives 49.8, which may be sent as 49.
    EXPECT_NEAR(bytes[4] | bytes[5] << 8, 50, 1);
    EXPECT_TRUE(player.GetStateFlags() & PlayerState::Landed);
}

// A client's session and a host's on 127.0.0.1: the host's session takes the fall.
TEST(BasePlayerFallSession, TheServersSessionReceivesTheFall) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    // A fatal failure inside a helper returns only from the helper; the macro makes it end this
    // test too, before half-made sessions are used.
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));

    FallingPlayer player(&sessions.clientContext);
    player.SetId(sessions.client.GetConnectionId());
    player.Init(0, 0, PLAYERAPPEARANCE{});
    // 320 - 200 leaves 120, the amount expected in the message below.
    player.Fall(320, -500);
    ASSERT_TRUE(sessions.client.FlushSend());
    // Only the server is polled here, since the client's message has already been flushed. The
    // wait ends as soon as the message is there and gives up if it never comes.
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                       [&] { return serverScreen.MessageCount() >= 1; }))
        << "the fall never came";
    const auto messages = serverScreen.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].station, sessions.ClientStation());
    const BYTE number = static_cast<BYTE>(sessions.client.GetConnectionId() & 0xFF);
    // The player took its id from the connection, so the low byte of the connection id must come
    // back in the message.
    EXPECT_EQ(messages[0].bytes, (std::vector<BYTE>{21, number, 0, 79, 120, 0}));
    // Locals are destroyed in reverse order, so the two receivers would go before the sessions.
    // Closing here ends the sessions while the receivers still exist.
    sessions.Close();
}

// --- the model fallback

// Without the engine the bodies are not made; what is asked for and what stands in is.
TEST(BasePlayerModel, AnUnknownBodyModelLogsOncePerChangeAndModelZeroStandsIn) {
    testfiles::LogFolder logs;
    HOSTCONTEXT context{};
    context.effectsOn = 1;  // else every model counts as known
    ACTORRSCMGR actors(&context);
    actors.AddFile("models\\player\\known.act", 0, BASEPLAYER::ModelGroup);
    actors.AddFile("models\\player\\known.act", 3, BASEPLAYER::ModelGroup);
    context.actorManager = &actors;
    BASEPLAYER player(&context);
    PLAYERAPPEARANCE look;
    look.modelIds = {77, 0, 0};
    player.Init(0, 0, look);
    EXPECT_TRUE(player.IsModelFallback());
    EXPECT_EQ(player.GetCurrentModelIds(), (U16x3{77, 0, 0})) << "what was asked for is remembered";
    // Reads the log anew on each call, so it counts what has been written up to that moment.
    auto count = [&](const std::string& line) {
        const std::string log = logs.ErrorLog();
        int n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("Player model not found: 77"), 1);

    player.SetAppearance({77, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    // Setting the appearance only marks the model as changed; this call looks the model up. The
    // number is the same as before, so no second line is logged.
    player.UpdateModel();
    EXPECT_EQ(count("Player model not found: 77"), 1) << "the same model again";
    EXPECT_TRUE(player.IsModelFallback());

    // A known model ends the fallback, so the next unknown one starts a new fallback with a log
    // line of its own.
    player.SetAppearance({3, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    player.UpdateModel();
    EXPECT_FALSE(player.IsModelFallback());
    player.SetAppearance({78, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    player.UpdateModel();
    EXPECT_EQ(count("Player model not found: 78"), 1);

    // Below log level 1 it is quiet, and the fallback stands all the same.
    BYTE level = 0;
    // The level is passed as a single byte, and the 1 is its size.
    player.ProcessMessage(WAMSG_DEBUGLEVEL, 1, &level);
    player.SetAppearance({79, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    player.UpdateModel();
    EXPECT_EQ(count("Player model not found: 79"), 0);
    EXPECT_TRUE(player.IsModelFallback());
}

// --- the controlled player's part

TEST(PlayerBase, OneBasePlayerHoldsTheSettingsAndTheSpeedsGoToTheAppState) {
    HOSTCONTEXT context{};
    PLAYERBASE player(&context);
    EXPECT_EQ(player.GetMovementInterval(), 30);
    EXPECT_EQ(player.GetSetting314(), 100);
    EXPECT_FLOAT_EQ(player.GetUpdateInterval316(), 0.05f);
    EXPECT_FLOAT_EQ(player.GetStatusInterval(), 5.0f);
    EXPECT_EQ(player.GetGroundStepSetting(), 1);
    EXPECT_EQ(player.GetSecondStepSetting(), 1);
    player.SetAppState(std::make_unique<PLAYERAPPMGR>());
    BASEPLAYERCHARSYS& share = player;
    // The first and third speeds reach the app state as hundredths, 1.25 as 125 in value 0 and 0.5
    // as 50 in value 1. The 9.0 shows up in neither. The call goes through one base and the checks
    // through the whole object, so both must share one app state.
    share.SetSpeeds(1.25f, 9.0f, 0.5f);
    EXPECT_FLOAT_EQ(player.GetAppState()->GetValue(0), 125.0f);
    EXPECT_FLOAT_EQ(player.GetAppState()->GetValue(1), 50.0f);
    EXPECT_FLOAT_EQ(player.GetMovementSpeed(), 1.25f);
    // This conversion compiles only while the object has a single BASEPLAYER part; with two the
    // base would be ambiguous.
    BASEPLAYER* base = &player;
    EXPECT_EQ(base->QueryInterface(WAINTERFACE_CHARACTER), static_cast<PLAYER*>(&player));
}

}  // namespace
