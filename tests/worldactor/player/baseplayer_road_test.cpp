// One player of the sample's model 0 in the client's world manager on the headless
// device, taken through a life: it draws the sample pistol with its quick-slot weapons in
// holsters on the body, is shot in the head through its resistance, is killed from
// behind and falls on its back, and after respawning sits on a seat and gets off it
// empty-handed. Every frame runs as the client runs it (the frame step, the owner's
// snapshot, the visuals, the pre-render pass, the drawing) at fixed steps.
#include "worldactor/player/baseplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/objectfactories.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/looking.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testseat.h"
#include "tests/support/walkingplayer.h"
#include "tests/support/watchedweapon.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/playerappmgr.h"
#include "tests/support/damagerecord.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/resistanceinfo.h"
#include "worldactor/vehicle/seatmessages.h"

namespace {

using namespace actorobjectsample;
using road_test_Op = testsupport::WatchedCall::Op;
using road_test_WatchedPistol = testsupport::Watched<PISTOL>;
using road_test_WatchedRifle = testsupport::Watched<RIFLE>;

constexpr std::uint32_t road_test_PlayerId = 5;
constexpr std::uint32_t road_test_SeatId = 77;
constexpr std::uint32_t road_test_FrameMs = 20;
constexpr std::uint16_t road_test_Pistol = 1, road_test_Rifle = 2;  // the sample's weapons
constexpr std::uint16_t road_test_PistolItem = 101, road_test_RifleItem = 102;

template <typename T>
void road_test_Put(BYTE* at, T value) {
    std::memcpy(at, &value, sizeof value);
}
template <typename T>
T road_test_Get(const BYTE* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The player with the character side's answers to the quick-slot queries, and what it
// tells itself of a damage.
class road_test_Player : public BASEPLAYER {
public:
    using BASEPLAYER::BASEPLAYER;
    ~road_test_Player() override {
        for (CS_BASEITEMDATA* item : items) delete item;
    }
    void Slot(std::uint32_t slot, std::uint16_t itemType) {
        delete items[slot];
        items[slot] = itemType ? CS_BASEITEMDATA::CreateNewItem(context, itemType, 0.0f, 0.0f, 0) : nullptr;
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == WAMSG_QUERY && data) {
            auto* bytes = static_cast<BYTE*>(data);
            const auto query = road_test_Get<std::uint16_t>(bytes);
            const auto slot = road_test_Get<std::uint32_t>(bytes + 4);
            if (size == 24 && query == 20) {
                if (slot < items.size()) std::memcpy(bytes + 8, &items[slot], sizeof(void*));
                return 1;
            }
            if (size == 8 && query == 25) {
                if (activeSlot < 0) return 0;
                road_test_Put(bytes + 4, static_cast<std::uint32_t>(activeSlot));
                return 1;
            }
        }
        if (code == 46 && size == 8 && data) notes.push_back(road_test_Get<std::int32_t>(static_cast<BYTE*>(data)));
        return BASEPLAYER::ProcessMessage(code, size, data);
    }
    template <class W>
    W* InHand() { return dynamic_cast<W*>(GetWeapon()); }
    void SetDamageIndicator(bool on) { damageIndicator = on; }
    float Published(int holster) const {
        return GetAppState()->GetValue(static_cast<BYTE>(PlayerApp::ValueHolster0 + holster));
    }

    std::array<CS_BASEITEMDATA*, 10> items{};
    int activeSlot = -1;  // -1: not answered
    std::vector<std::int32_t> notes;  // the amounts of message 46
};

// Whoever shoots: a player standing in the room.
class road_test_Shooter : public BASEWORLDACTOR {
public:
    road_test_Shooter(HOSTCONTEXT* context, std::uint32_t id, const kvVector3& at) : BASEWORLDACTOR(context) {
        SetId(id);
        SetTypeMask(WATYPE_PLAYER);
        position = at;
        boxMin = kvVector3{-15, 0, -15};
        boxMax = kvVector3{15, 75, 15};
    }
};

// The controlled player's HUD: the commands it is given.
class road_test_Hud : public BASEWORLDACTOR {
public:
    using BASEWORLDACTOR::BASEWORLDACTOR;
    struct Command {
        std::uint32_t command;
        std::vector<BYTE> bytes;
    };
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != WAMSG_HUDTEXT || size != 16 || !data) return 0;
        Command c{road_test_Get<std::uint32_t>(static_cast<BYTE*>(data)), {}};
        const auto count = road_test_Get<std::uint32_t>(static_cast<BYTE*>(data) + 4);
        const auto* pointer = road_test_Get<const BYTE*>(static_cast<BYTE*>(data) + 8);
        if (count && pointer) c.bytes.assign(pointer, pointer + count);
        commands.push_back(c);
        return 1;
    }
    std::vector<Command> commands;
};

class BasePlayerRoad : public ActorObjectSample {
protected:
    BasePlayerRoad() : ActorObjectSample("Kelvara Player Road Test") {}
    void SetUp() override {
        ActorObjectSample::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Def::CreateDatabase();
    }
    void TearDown() override {
        world.reset();  // its actors hold item data of the database
        Def::DestroyDatabase();
        BASEPLAYER::SetSpriteDistance(BASEPLAYER::SpriteDistanceStart);
        ActorObjectSample::TearDown();
    }

    // A player of model 0 in the world's table, faded in, locally controlled.
    road_test_Player* AddPlayer(const kvVector3& at) {
        auto* player = new road_test_Player(&context_);
        walkingplayer::StandLocalFigure(*player, road_test_PlayerId, at);
        if (!world->AddActor(player)) {
            delete player;
            return nullptr;
        }
        return player;
    }

    // One client frame standing still; drawn when asked.
    void Frame(BASEPLAYER& player, const kvTransform& camera, bool draw) {
        walkingplayer::Steer(player, {0.0f, 0x20, 0.0f, 0.0f});
        ms += road_test_FrameMs;
        world->Frame(ms);
        walkingplayer::TakeSnapshot(player, Now());
        world->SyncVisuals(Now());
        manager_->SetCameraTransform(&camera);
        world->PreRender(&camera, ms);
        if (draw) manager_->BeginFrame(engineWorld, ms);
        world->UpdateEffects(ms);
        if (draw) manager_->EndFrame();
    }
    // Frames for that long, the last two drawn.
    void Run(BASEPLAYER& player, const kvTransform& camera, float seconds) {
        const int frames = std::max(2, static_cast<int>(seconds * 1000.0f / road_test_FrameMs + 0.5f));
        for (int frame = 0; frame < frames; ++frame) Frame(player, camera, frame >= frames - 2);
    }
    float Now() const { return static_cast<float>(ms / 1000.0); }

    static std::string NameOf(ACTORFULLMOTIONOBJECT& body, int channel) {
        const std::int32_t index = body.GetBodyMotion(channel);
        if (index < 0) return "";
        const kvActor_Def* def = body.GetPart(0).motionDefinition;
        const char* name = def ? kvActor_GetMotionName(def, index) : nullptr;
        return name ? name : "#" + std::to_string(index);
    }
    static bool Green(const testsupport::Rgb& pixel) { return pixel.g > 150 && pixel.r < 110 && pixel.b < 110; }
    // The camera 50 out from a holster, across the body from the pelvis, looking at it.
    static kvTransform FacingHolster(ACTORFULLMOTIONOBJECT& body, const kvTransform& holster) {
        kvTransform pelvis{};
        EXPECT_TRUE(body.FindBone("BIP01 PELVIS", pelvis));
        kvVector3 out{holster.Translation.X - pelvis.Translation.X, 0, holster.Translation.Z - pelvis.Translation.Z};
        EXPECT_GT(kvVector3_Normalize(&out), 0.0f);
        const kvVector3 from{holster.Translation.X + 50 * out.X, holster.Translation.Y,
                             holster.Translation.Z + 50 * out.Z};
        return testsupport::Looking(from, {-out.X, 0, -out.Z});
    }
    // Message 100 as the peer sends it: the weapon id and the time.
    static std::int32_t SendChange(BASEPLAYER& player, std::uint16_t id, float time) {
        BYTE record[8] = {};
        road_test_Put(record, id);
        road_test_Put(record + 4, time);
        return player.ProcessMessage(100, sizeof record, record);
    }

    static constexpr CREATORMAKER makers_[] = {testsupport::WatchedWeaponMaker, MakeWeaponCreator};
    testsupport::ScopedRegistry registry_{makers_};
    std::uint32_t ms = 1000;
};

TEST_F(BasePlayerRoad, DrawsAWeaponIsShotInTheHeadFallsBackwardsAndLeavesASeatEmptyHanded) {
    kvWorld_SetFog(engineWorld, 0, nullptr, 0.0f, 0.0f);  // the materials' own colours
    road_test_Player* player = AddPlayer({100, 1, 128});
    ASSERT_NE(player, nullptr);
    ACTORFULLMOTIONOBJECT* body = player->GetBody();
    ASSERT_NE(body, nullptr);
    world->SetTime(ms);
    world->UpdateEffects(ms);
    const kvTransform side = testsupport::Looking({160, 40, 128}, {-1, 0, 0});
    Run(*player, side, 0.5f);
    ASSERT_NEAR(player->GetPosition().Y, 0.0f, 1.0f) << "standing on the floor";

    // ---- (a) the pistol drawn from quick slot 0; a second pistol and the rifle hang in
    // the left and back holsters.
    {
        SCOPED_TRACE("drawing the pistol");
        player->Slot(0, road_test_PistolItem);
        player->Slot(1, road_test_PistolItem);
        player->Slot(2, road_test_RifleItem);
        player->activeSlot = 0;
        const float drawn = Now();
        ASSERT_EQ(SendChange(*player, road_test_Pistol, drawn), 1);
        road_test_WatchedPistol* pistol = player->InHand<road_test_WatchedPistol>();
        ASSERT_NE(pistol, nullptr) << "the sample pistol's class";
        EXPECT_EQ(player->GetWeaponId(), road_test_Pistol);
        EXPECT_EQ(player->GetHoldType(), 1);
        EXPECT_TRUE(player->GetTypeMask() & BASEPLAYER::WATYPE_AGGRESSIVE);
        ASSERT_GE(pistol->Calls().size(), 1u);
        EXPECT_EQ(pistol->Calls()[0].op, road_test_Op::Activate);
        EXPECT_FLOAT_EQ(pistol->Calls()[0].time, drawn);
        EXPECT_TRUE(pistol->InTransition()) << "being drawn";
        // Published for other clients: none on the right (the one in hand), the second
        // pistol left, the rifle on the back.
        EXPECT_EQ(player->Published(BASEPLAYER::HolsterRight), 65535.0f);
        EXPECT_EQ(player->Published(BASEPLAYER::HolsterLeft), static_cast<float>(road_test_Pistol));
        EXPECT_EQ(player->Published(BASEPLAYER::HolsterBack), static_cast<float>(road_test_Rifle));

        // The world's frames apply the published state to the body and draw the weapon.
        Run(*player, side, 1.0f);
        EXPECT_EQ(player->GetHolster(BASEPLAYER::HolsterRight), nullptr);
        ACTOROBJECT* left = player->GetHolster(BASEPLAYER::HolsterLeft);
        ACTOROBJECT* back = player->GetHolster(BASEPLAYER::HolsterBack);
        ASSERT_NE(left, nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_GT(pistol->Count(road_test_Op::UpdateGfx), 40u) << "drawn every frame";
        const testsupport::WatchedCall* step = pistol->Last(road_test_Op::UpdateGfx);
        ASSERT_NE(step, nullptr);
        EXPECT_NEAR(step->eye.Y, player->GetPosition().Y + player->GetEyeHeight(), 1.0f) << "at the eye";
        EXPECT_NE(NameOf(*body, 1).find("PISTOL"), std::string::npos) << NameOf(*body, 1);

        // Looked at from outside the left hip, the holster is drawn in its own colour.
        kvTransform placed{};
        ASSERT_TRUE(left->FindBone("holster", placed));
        const kvTransform atHip = FacingHolster(*body, placed);
        Run(*player, atHip, 0.1f);
        const testsupport::Rgb shown = PixelOf(*left, "holster", {0, -3, 0});
        EXPECT_TRUE(Green(shown)) << shown.r << " " << shown.g << " " << shown.b;
    }

    // Where the player faces, as drawn: the face looks away from the head's y axis.
    kvTransform face{};
    ASSERT_TRUE(body->FindBone("BIP01 HEAD", face));
    kvVector3 facing{-face.AY, 0, -face.CY};
    ASSERT_GT(kvVector3_Normalize(&facing), 0.9f);
    EXPECT_LT(facing.Z, -0.9f) << "yaw 0 faces -z";
    // The shooter stands behind it, in the same room.
    const kvVector3 at = player->GetPosition();
    auto* shooter = new road_test_Shooter(&context_, 9, {at.X - 90 * facing.X, 0, at.Z - 90 * facing.Z});
    ASSERT_TRUE(world->AddActor(shooter));

    // ---- (b) a shot in the head through the strongest resistance, a quarter left. Standing, the box is the
    // eye height and 10 high (the 75 of a new player lasts until the first step): height
    // byte 24 is 72 of 80, above 7/8 of it; byte 22 (66) is the torso now.
    RESISTANCEINFO resistances(&context_, RESISTANCEINFO::SingleSet);
    resistances.SetResistance(0, 255.0f, 0);
    player->SetResistances(&resistances);
    {
        SCOPED_TRACE("the head shot");
        road_test_Hud hud(&context_);
        context_.controlledActor = &hud;
        player->SetDamageIndicator(true);
        kvVector3 *low = nullptr, *high = nullptr;
        player->GetBounds(&low, &high);
        ASSERT_TRUE(low && high);
        EXPECT_FLOAT_EQ(high->Y - low->Y, player->GetEyeHeight() + 10.0f);
        EXPECT_NEAR(high->Y - low->Y, 80.0f, 0.1f);
        DAMAGEINFO shot(Now(), shooter, 1.0f, DAMAGEINFO::TypeCollision);
        testsupport::AddDamageEnergy(shot, 0, 20.0f);
        BYTE zone = 7;
        shot.Height = 22;
        ASSERT_TRUE(player->GetHitZone(&shot, &zone));
        EXPECT_EQ(zone, BASEPLAYER::ZoneTorso);
        shot.Height = 24;
        ASSERT_TRUE(player->GetHitZone(&shot, &zone));
        EXPECT_EQ(zone, BASEPLAYER::ZoneHead);
        EXPECT_TRUE(player->ApplyDamage(Now(), &shot, 1.0f, nullptr, 0.0f)) << "nothing between them";
        EXPECT_EQ(player->notes, std::vector<std::int32_t>{-5}) << "the amount after the resistance";
        // What the user sees: the damage number over the player's head.
        ASSERT_EQ(hud.commands.size(), 1u);
        EXPECT_EQ(hud.commands[0].command, 4024u);
        ASSERT_EQ(hud.commands[0].bytes.size(), 20u);
        EXPECT_EQ(road_test_Get<std::int32_t>(hud.commands[0].bytes.data() + 12), -5);
        EXPECT_EQ(road_test_Get<float>(hud.commands[0].bytes.data()), player->GetPosition().X);
        EXPECT_GT(road_test_Get<float>(hud.commands[0].bytes.data() + 4), player->GetPosition().Y + 50.0f)
            << "at the body's top";
        context_.controlledActor = nullptr;
        player->SetDamageIndicator(false);
        EXPECT_FALSE(player->IsDead());
    }

    // ---- (c) killed by the shooter behind it: the controller's Die with the killing shot.
    {
        SCOPED_TRACE("the fall");
        WEAPON* pistol = player->GetWeapon();
        ASSERT_NE(pistol, nullptr);
        const float headStanding = [&] {
            kvTransform head{};
            EXPECT_TRUE(body->FindBone("BIP01 HEAD", head));
            return head.Translation.Y;
        }();
        EXPECT_GT(headStanding, 50.0f);
        DAMAGEINFO killing(Now(), shooter, 1.0f, DAMAGEINFO::TypeCollision);
        killing.Height = 15;
        testsupport::AddDamageEnergy(killing, 0, 200.0f);
        EXPECT_TRUE(player->ApplyDamage(Now(), &killing, 1.0f, nullptr, 0.0f));
        player->Die(&killing);
        EXPECT_TRUE(player->IsDead());
        EXPECT_TRUE(player->FallsBackwards());
        EXPECT_TRUE(pistol->IsPutAway()) << "the weapon in hand is marked put away";
        EXPECT_FALSE(player->GetTypeMask() & WATYPE_PLAYER);

        Run(*player, side, 0.1f);
        EXPECT_EQ(NameOf(*body, 0), "die_hinten");
        EXPECT_EQ(NameOf(*body, 1), "") << "the upper body's channel cleared";
        const float started = body->GetChannel(0, 0)->startTime;
        Run(*player, side, 2.0f);
        const ACTORMOTIONOBJECT::Channel* channel = body->GetChannel(0, 0);
        EXPECT_TRUE(!channel->motion || channel->startTime == started) << "never started again";
        // On its back: the head down on the floor behind where the player faced (towards
        // the shooter), the back of the head to the floor.
        kvTransform head{};
        ASSERT_TRUE(body->FindBone("BIP01 HEAD", head));
        const kvVector3& p = player->GetPosition();
        EXPECT_LT(head.Translation.Y, 20.0f) << "on the ground";
        const float along = (head.Translation.X - p.X) * facing.X + (head.Translation.Z - p.Z) * facing.Z;
        EXPECT_LT(along, -5.0f) << "fallen backwards, the head behind";
        EXPECT_LT(head.BY, -0.9f) << "lying on its back";
    }

    // ---- (d) respawned with the rifle, on the seat and off it empty-handed.
    ASSERT_EQ(player->ProcessMessage(104, 0, nullptr), 1);
    EXPECT_FALSE(player->IsDead());
    player->activeSlot = 2;
    ASSERT_EQ(SendChange(*player, road_test_Rifle, Now()), 1);
    road_test_WatchedRifle* rifle = player->InHand<road_test_WatchedRifle>();
    ASSERT_NE(rifle, nullptr) << "the sample rifle's class";
    Run(*player, side, 1.0f);
    EXPECT_NE(NameOf(*body, 1).find("RIFLE"), std::string::npos) << NameOf(*body, 1);

    auto* seat = new testsupport::TestSeat(&context_, road_test_SeatId, 1);
    ASSERT_TRUE(world->AddActor(seat));
    testsupport::TestSeat::Seat& place = seat->seats[0];
    place.position = kvVector3{60, 20, 128};
    place.angles = kvVector3{0, 90, 0};
    place.flags = SEATPLACE_ABSOLUTEANGLES;
    place.occupant = road_test_PlayerId;
    place.pose = 0;
    place.riderVisible = 1;
    {
        SCOPED_TRACE("seated");
        BYTE enter[5] = {};
        road_test_Put(enter, road_test_SeatId);
        enter[4] = 0;
        ASSERT_EQ(player->ProcessMessage(145, sizeof enter, enter), 1);
        EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_SEATED);
        EXPECT_EQ(player->GetSeatActorId(), road_test_SeatId);
        ASSERT_FALSE(seat->asked.empty());
        EXPECT_EQ(seat->asked[0].code, WAMSG_SEATENTRY);
        BASEWORLDACTOR* found = nullptr;
        EXPECT_TRUE(player->GetSeatActor(&found));
        EXPECT_EQ(found, seat);

        const std::size_t asked = seat->asked.size();
        Run(*player, side, 0.5f);
        std::size_t drawPlaces = 0;
        for (std::size_t i = asked; i < seat->asked.size(); ++i) drawPlaces += seat->asked[i].code == WAMSG_SEATDRAWPLACE;
        EXPECT_EQ(drawPlaces, 25u) << "asked where to draw the rider every frame";
        EXPECT_EQ(NameOf(*body, 0), "USIT");
        EXPECT_FALSE(player->IsHidden()) << "the seat shows its rider";
        const INTERPKEY* drawn = player->GetSnapshot(0);
        EXPECT_NEAR(drawn->position.X, 60.0f, 1e-3f) << "drawn at the seat";
        EXPECT_NEAR(drawn->position.Y, 20.0f, 1e-3f);
        kvTransform pelvis{};
        ASSERT_TRUE(body->FindBone("BIP01 PELVIS", pelvis));
        EXPECT_NEAR(pelvis.Translation.X, 60.0f, 15.0f) << "the body sits there";
        EXPECT_GT(pelvis.Translation.Y, 20.0f);
    }
    {
        SCOPED_TRACE("off the seat");
        // The controller lets it off; with the hand empty the character side has no
        // active slot any more.
        player->activeSlot = -1;
        player->LeaveSeat();
        EXPECT_FALSE(player->GetMoveFlags() & MOVEFLAG_SEATED);
        EXPECT_EQ(player->GetSeatActorId(), BASEPLAYER::NoSeat);
        EXPECT_EQ(player->GetWeapon(), nullptr) << "the hand is empty";
        EXPECT_EQ(player->GetWeaponId(), 0);
        EXPECT_EQ(player->GetHoldType(), 0);
        EXPECT_FALSE(player->GetTypeMask() & BASEPLAYER::WATYPE_AGGRESSIVE);
        EXPECT_TRUE(rifle->IsPutAway());
        EXPECT_EQ(rifle->Count(road_test_Op::EnterFirstPerson), 1u);
        EXPECT_EQ(player->Published(BASEPLAYER::HolsterBack), static_cast<float>(road_test_Rifle))
            << "the rifle back in its holster";
        BASEWORLDACTOR* found = nullptr;
        EXPECT_FALSE(player->GetSeatActor(&found));

        const std::size_t asked = seat->asked.size();
        const std::size_t steps = rifle->Count(road_test_Op::UpdateGfx);
        Run(*player, side, 1.0f);
        EXPECT_EQ(seat->asked.size(), asked) << "the seat is asked nothing more";
        EXPECT_EQ(rifle->Count(road_test_Op::UpdateGfx), steps) << "the weapon put away is not stepped";
        EXPECT_EQ(NameOf(*body, 0), "UIDLE");
        EXPECT_EQ(NameOf(*body, 1), "OIDLE") << "empty hands";
        EXPECT_NE(player->GetHolster(BASEPLAYER::HolsterBack), nullptr);
        // Near enough to be drawn in full: the figure stands where the seat put it.
        const kvVector3& p = player->GetPosition();
        Run(*player, testsupport::Looking({p.X + 60, p.Y + 40, p.Z}, {-1, 0, 0}), 0.1f);
        EXPECT_FALSE(player->IsSpriteDrawn());
        EXPECT_GT(RedPixels(), 200) << "the figure is drawn";
    }
    player->SetResistances(nullptr);  // the world outlives this record
}

}  // namespace
