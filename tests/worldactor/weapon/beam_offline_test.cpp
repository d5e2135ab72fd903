// The sample's beam weapons in the offline client's own player's hands on the installed
// sample world (the real engine, headless, under the fake clock): the laser rifle and the
// flamethrower taken from the character's start items and loaded by the character from
// its own cells and fuel. The fire key runs the laser's stream, whose beam the frames read
// back from the device show along the view while it runs and not after; a stream aimed at
// a target standing before the player hands it the laser's damage. The flamethrower's
// stream burns a target in reach and puffs a moving flame trail every 0.025 s.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "definitions/definitions.h"
#include "fx/particlesys.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/worldmgr.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "tests/support/standingtarget.h"
#include "worldactor/weapon/beamweapons.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace beam_offline_test {

constexpr std::uint16_t beam_offline_test_LaserItem = 380, beam_offline_test_Laser = 13;
constexpr std::uint16_t beam_offline_test_FlamerItem = 381, beam_offline_test_Flamer = 14;
constexpr std::uint16_t beam_offline_test_Cells = 570, beam_offline_test_Fuel = 571;
constexpr std::uint32_t beam_offline_test_Slot = 1;
constexpr int beam_offline_test_Width = 320, beam_offline_test_Height = 240;

// A flame puff as the effect factory was handed it: its 40-byte block read when it was
// made (the block's vectors are the weapon's own and live only for the call).
struct beam_offline_test_Puff {
    float time;
    kvVector3 start, previous, direction;
    std::int32_t kind;
    float speed, first, second;
};

std::vector<beam_offline_test_Puff>& beam_offline_test_Puffs() {
    static std::vector<beam_offline_test_Puff> puffs;
    return puffs;
}

COMPONENT* beam_offline_test_CreateEffect(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                          std::uint32_t id, std::int32_t size, const std::byte* data,
                                          float creationTime) {
    if (typeId == FLAMETHROWER::TrailType && size == 40 && data) {
        beam_offline_test_Puff puff{creationTime, {}, {}, {}, 0, 0, 0, 0};
        const kvVector3* points[3] = {};
        std::memcpy(points, data, sizeof points);
        if (points[0]) puff.start = *points[0];
        if (points[1]) puff.previous = *points[1];
        if (points[2]) puff.direction = *points[2];
        std::memcpy(&puff.kind, data + 24, 4);
        std::memcpy(&puff.speed, data + 28, 4);
        std::memcpy(&puff.first, data + 32, 4);
        std::memcpy(&puff.second, data + 36, 4);
        beam_offline_test_Puffs().push_back(puff);
    }
    return CreateWorldGfx(context, category, typeId, id, size, data, creationTime);
}

CREATORRECORD* beam_offline_test_MakeEffectCreator() {
    return new CREATORRECORD{beam_offline_test_CreateEffect, ListWorldGfxTypeIds};
}

class BeamOffline : public testsupport::OfflineClientTest {
protected:
    static constexpr CREATORMAKER PuffMakers[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator,
                                                  MakeInterfaceCreator, beam_offline_test_MakeEffectCreator};

    BeamOffline() : OfflineClientTest("Kelvara Beam Test", beam_offline_test_Width, beam_offline_test_Height) {
        beam_offline_test_Puffs().clear();
    }
    void TearDown() override {
        beam_offline_test_Puffs().clear();
        OfflineClientTest::TearDown();
    }

    WORLDMGR* World() const { return client->GetContext()->worldManager; }

    void DrawAndLoad(std::uint16_t item, std::uint16_t row, std::uint16_t ammunition) {
        ASSERT_NO_FATAL_FAILURE(OfflineClientTest::DrawAndLoad(item, row, ammunition, beam_offline_test_Slot));
        weapon = dynamic_cast<STREAMPOINTWEAPON*>(loaded);
        ASSERT_NE(weapon, nullptr) << "a stream weapon";
    }

    // The eye and where it looks.
    void View(kvVector3* eye, kvVector3* forward) {
        kvTransform transform;
        ASSERT_TRUE(player->GetEyeTransform(&transform));
        *eye = transform.Translation;
        kvTransform_GetForward(&transform, forward);
    }
    // A target standing this far ahead along the view, its middle at the eye's height.
    std::unique_ptr<testsupport::StandingTarget> TargetAhead(float distance) {
        kvVector3 eye{0, 0, 0}, forward{0, 0, 0};
        View(&eye, &forward);
        const kvVector3 feet{eye.X + distance * forward.X, eye.Y - 37.5f, eye.Z + distance * forward.Z};
        return std::make_unique<testsupport::StandingTarget>(client->GetContext(), World(), 0x400u * 3 + 9, feet);
    }
    // The character's own trigger at the target, aimed at it: the ammunition check is
    // the record's.
    bool PullAt(std::uint32_t target, float quality) {
        WEAPONSHOT shot;
        shot.time = Now();
        kvVector3 forward{0, 0, 0};
        View(&shot.origin, &forward);
        shot.direction = {player->GetViewPitch(), player->GetViewYaw(), 0.0f};
        shot.target = target;
        shot.aimQuality = quality;
        shot.mode = 1;
        shot.seed = 7;
        return weapon->Shoot(shot);
    }

    // The rounds the character holds of the ammunition, in hand and carried: the record
    // tops the magazine up from its stacks after a pull.
    std::int32_t Held(std::uint16_t ammunition) const {
        const FULLCHARSYSTEM* record = player->GetCharSystem();
        return record->gear[beam_offline_test_Slot]->GetLoad() + InventoryRounds(*record, ammunition);
    }

    // After the base's: the client is made while this one is in place.
    testsupport::ScopedRegistry puffs{PuffMakers};
    STREAMPOINTWEAPON* weapon = nullptr;
};

// Pixels of the view's middle third that the laser's red has lit since the frame before.
int beam_offline_test_RedLit(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& frame) {
    constexpr int W = beam_offline_test_Width, H = beam_offline_test_Height;
    int count = 0;
    for (int y = H / 3; y < 2 * H / 3; ++y)
        for (int x = W / 3; x < 2 * W / 3; ++x) {
            const std::uint32_t was = before[static_cast<std::size_t>(y * W + x)];
            const std::uint32_t now = frame[static_cast<std::size_t>(y * W + x)];
            const int dr = static_cast<int>((now >> 16) & 255) - static_cast<int>((was >> 16) & 255);
            const int dg = static_cast<int>((now >> 8) & 255) - static_cast<int>((was >> 8) & 255);
            const int db = static_cast<int>(now & 255) - static_cast<int>(was & 255);
            if (dr >= 40 && dr > dg + 20 && dr > db + 20) ++count;
        }
    return count;
}

TEST_F(BeamOffline, TheFireKeyDrawsTheLaserRiflesBeamAlongTheViewWhileItsStreamRuns) {
    ASSERT_NO_FATAL_FAILURE(DrawAndLoad(beam_offline_test_LaserItem, beam_offline_test_Laser, beam_offline_test_Cells));
    auto* laser = dynamic_cast<LASERRIFLE*>(weapon);
    ASSERT_NE(laser, nullptr) << "the row's class";
    ASSERT_NE(laser->GetTexture(1), nullptr) << "the sample's beam texture";
    ASSERT_NO_FATAL_FAILURE(Frame());
    const std::vector<std::uint32_t> before =
        testsupport::ReadFramePixels(0, 0, beam_offline_test_Width, beam_offline_test_Height);
    ASSERT_EQ(before.size(), static_cast<std::size_t>(beam_offline_test_Width * beam_offline_test_Height));
    const std::size_t particlesBefore = World()->GetParticleSystem()->GetAdded().size();

    // No one in the way: the beam runs along the view to the wall, every frame of its first
    // 0.3 s, and the pull books one cell.
    const std::int32_t held = Held(beam_offline_test_Cells);
    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    ASSERT_TRUE(laser->StreamRunning());
    EXPECT_EQ(Held(beam_offline_test_Cells), held - 1) << "one cell a pull";
    for (int frame = 0; frame < 19; ++frame) {
        SCOPED_TRACE(frame);
        const std::vector<std::uint32_t> lit =
            testsupport::ReadFramePixels(0, 0, beam_offline_test_Width, beam_offline_test_Height);
        ASSERT_EQ(lit.size(), before.size());
        EXPECT_GT(beam_offline_test_RedLit(before, lit), 40) << "the beam in the middle of the view";
        ASSERT_NO_FATAL_FAILURE(Frame());
    }
    EXPECT_FALSE(laser->BeamHit());
    // The impact's bursts where the view meets the wall, far ahead of the eye.
    kvVector3 eye{0, 0, 0}, forward{0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(View(&eye, &forward));
    std::size_t bursts = 0;
    const std::vector<PARTICLESYS::Added>& added = World()->GetParticleSystem()->GetAdded();
    for (std::size_t i = particlesBefore; i < added.size(); ++i) {
        if (added[i].kind != 20) continue;
        ++bursts;
        const kvVector3 d{added[i].position.X - eye.X, added[i].position.Y - eye.Y, added[i].position.Z - eye.Z};
        EXPECT_GT(d.X * forward.X + d.Y * forward.Y + d.Z * forward.Z, 20.0f) << "ahead, on the wall";
    }
    EXPECT_GE(bursts, 2u * 19u) << "the rifle's two bursts each frame";

    // The stream's ten ticks over a second, then nothing is drawn.
    for (int frame = 0; frame < 120 && laser->StreamRunning(); ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_FALSE(laser->StreamRunning());
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_LT(beam_offline_test_RedLit(before, testsupport::ReadFramePixels(0, 0, beam_offline_test_Width,
                                                                               beam_offline_test_Height)),
              5)
        << "gone with the stream";
}

TEST_F(BeamOffline, TheLaserRiflesStreamAtATargetHandsItTheCellsDamage) {
    ASSERT_NO_FATAL_FAILURE(DrawAndLoad(beam_offline_test_LaserItem, beam_offline_test_Laser, beam_offline_test_Cells));
    auto* laser = dynamic_cast<LASERRIFLE*>(weapon);
    ASSERT_NE(laser, nullptr);
    const std::unique_ptr<testsupport::StandingTarget> target = TargetAhead(100.0f);
    ASSERT_NE(target->actor, nullptr);
    ASSERT_NE(target->body, nullptr);

    const std::int32_t held = Held(beam_offline_test_Cells);
    ASSERT_TRUE(PullAt(target->actor->GetId(), 1.0f));
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(Held(beam_offline_test_Cells), held - 1) << "one cell a pull";
    for (int frame = 0; frame < 120 && (frame == 0 || laser->StreamRunning()); ++frame)
        ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_FALSE(laser->StreamRunning());
    const std::vector<testsupport::StandingTargetHit>& hits = target->actor->hits;
    ASSERT_GE(hits.size(), 5u) << "most of the ten ticks find the locked target";
    EXPECT_LE(hits.size(), 10u);
    const Def::Damage* damage = FindDamageDef(380);
    ASSERT_NE(damage, nullptr);
    ASSERT_EQ(damage->Instants.size(), 1u);
    for (const testsupport::StandingTargetHit& hit : hits) {
        EXPECT_EQ(hit.weaponId, beam_offline_test_Laser);
        EXPECT_EQ(hit.damageId, 380) << "the cells' damage";
        EXPECT_FLOAT_EQ(hit.factor, 1.0f);
        EXPECT_EQ(hit.energies, 1);
        EXPECT_GT(hit.energy, 0.0f) << "the laser's energy";
    }
}

TEST_F(BeamOffline, TheFlamethrowerBurnsATargetInReachAndPuffsItsTrailEveryQuarterOfATenth) {
    ASSERT_NO_FATAL_FAILURE(DrawAndLoad(beam_offline_test_FlamerItem, beam_offline_test_Flamer, beam_offline_test_Fuel));
    auto* flamer = dynamic_cast<FLAMETHROWER*>(weapon);
    ASSERT_NE(flamer, nullptr) << "the row's class";
    const Def::Shot* flame = FindShotDef(FLAMETHROWER::FlameShotRow);
    ASSERT_NE(flame, nullptr);
    EXPECT_FLOAT_EQ(flamer->GetFlameSpeed(), flame->Speed);
    const std::unique_ptr<testsupport::StandingTarget> target = TargetAhead(60.0f);
    ASSERT_NE(target->actor, nullptr);
    ASSERT_TRUE(beam_offline_test_Puffs().empty());

    const float pulled = Now();
    const std::int32_t held = Held(beam_offline_test_Fuel);
    ASSERT_TRUE(PullAt(target->actor->GetId(), 1.0f));
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(Held(beam_offline_test_Fuel), held - 1) << "one measure of fuel a pull";
    // The stream's second, then the flame's 1.2 s after its last tick.
    for (int frame = 0; frame < 200; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_FALSE(flamer->StreamRunning());
    EXPECT_LE(flamer->GetFlameTimeLeft(), 0.0f);

    const std::vector<testsupport::StandingTargetHit>& hits = target->actor->hits;
    ASSERT_GE(hits.size(), 5u) << "the target stands in reach";
    for (const testsupport::StandingTargetHit& hit : hits) {
        EXPECT_EQ(hit.weaponId, beam_offline_test_Flamer);
        EXPECT_EQ(hit.damageId, 381) << "the fuel's damage";
        EXPECT_GT(hit.energy, 0.0f);
    }

    const std::vector<beam_offline_test_Puff>& puffs = beam_offline_test_Puffs();
    ASSERT_GE(puffs.size(), 2u);
    // Puffs while the stream and its flame last: every second 16-ms frame, never faster
    // than one in 0.025 s, from the pull until 1.2 s after the last tick.
    for (std::size_t i = 1; i < puffs.size(); ++i) {
        SCOPED_TRACE(i);
        const float gap = puffs[i].time - puffs[i - 1].time;
        EXPECT_GT(gap, FLAMETHROWER::EmissionGap - 0.001f);
        EXPECT_LT(gap, 0.05f);
    }
    EXPECT_LT(puffs.front().time - pulled, 0.05f);
    const float lasted = puffs.back().time - puffs.front().time;
    EXPECT_GT(lasted, 0.9f + FLAMETHROWER::FlameTime - 0.1f);
    EXPECT_LT(lasted, 1.0f + FLAMETHROWER::FlameTime + 0.1f);
    for (const beam_offline_test_Puff& puff : puffs) {
        EXPECT_EQ(puff.kind, 1);
        EXPECT_FLOAT_EQ(puff.speed, flame->Speed);
        EXPECT_FLOAT_EQ(puff.first, 1.5f);
        EXPECT_FLOAT_EQ(puff.second, 4.0f);
        EXPECT_NEAR(std::sqrt(puff.direction.X * puff.direction.X + puff.direction.Y * puff.direction.Y +
                              puff.direction.Z * puff.direction.Z),
                    1.0f, 1e-3f);
    }
    // The first puff of a flame starts 20 in front of the nozzle.
    const beam_offline_test_Puff& first = puffs.front();
    EXPECT_NEAR(first.previous.X, first.start.X + FLAMETHROWER::RestartReach * first.direction.X, 1e-2f);
    EXPECT_NEAR(first.previous.Z, first.start.Z + FLAMETHROWER::RestartReach * first.direction.Z, 1e-2f);
    // Nothing more once the flame is out.
    const std::size_t made = puffs.size();
    for (int frame = 0; frame < 20; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(puffs.size(), made);
}

}  // namespace beam_offline_test
