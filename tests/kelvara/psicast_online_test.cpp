// A psi power cast on the world client's own road: the client logs in at the loopback
// NetHost, joins the loopback world server and syncs the sample world with the real
// controlled player holding the sample energy bolt. Its trigger pull leaves as the
// player's shot message; in the test process the authority's own copy of the bolt, in a
// server-role context sharing the client's world, takes the pull, confirms it (psi
// message 9), charges, releases (1 with the target block) and applies its damage to the
// test character; the world server carries each psi message down to the client as
// control message 21 sub-type 44, and the client's copy charges and releases as it is
// told, never deciding a cast itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/configmanager.h"
#include "tests/kelvara/worldpeersclienttest.h"
#include "tests/support/charauthority.h"
#include "tests/support/tooltargets.h"
#include "tests/support/worldpeermessages.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/worldctrlplayer.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/weapon/psi/psipowers.h"

namespace psicast_online_test {

namespace wpm = testsupport::worldpeermessages;

constexpr std::uint32_t kTarget = 1000;
constexpr std::uint16_t kBolt = 32100;
constexpr std::uint32_t kSizeQuery = 31;

// The test character: a body the cross-hair finds; keeps who applied each damage record
// it is handed, and how much.
class PsiTarget : public testsupport::ToolTarget {
public:
    PsiTarget(HOSTCONTEXT* context, std::uint32_t id, const kvVector3& at) : ToolTarget(context, id, at) {
        boxMin = {-20, -40, -20};
        boxMax = {20, 40, 20};
    }
    struct Hit {
        const BASEWORLDACTOR* applier = nullptr;
        std::uint16_t damageId = 0;
        float amount = 0.0f;
    };
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == DAMAGEMSG::Code && size == static_cast<std::int32_t>(sizeof(DAMAGEMSG)) && data) {
            const DAMAGEMSG* message = static_cast<const DAMAGEMSG*>(data);
            Hit hit;
            if (const DAMAGEINFO* damage = message->damage) {
                hit.applier = damage->Applier;
                hit.damageId = damage->DmgID;
                hit.amount = damage->EnergyCount > 0 ? damage->Energies[0].amount : 0.0f;
            }
            hits.push_back(hit);
            return 1;
        }
        if (code == kSizeQuery && size == 8 && data) {  // what an aim at it makes of its size
            const float factor = 60.0f;
            std::memcpy(data, &factor, sizeof factor);
            return 1;
        }
        return ToolTarget::ProcessMessage(code, size, data);
    }
    std::vector<Hit> hits;
};

// The authority's player: the psi messages of its power go down to the client as
// control message 44 through the world server, and it pays the psi of a confirmed cast.
class PsiAuthorityPlayer : public testsupport::AUTHORITYPLAYER {
public:
    PsiAuthorityPlayer(HOSTCONTEXT* context, std::uint32_t id, std::function<void(const std::vector<BYTE>&)> psi)
        : BASEPLAYER(context), AUTHORITYPLAYER(context, id, nullptr), psi(std::move(psi)) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == PSIWEAPON::PsiMessageCode && size == static_cast<std::int32_t>(sizeof(PSIMESSAGEBLOCK)) && data) {
            PSIMESSAGEBLOCK block;
            std::memcpy(&block, data, sizeof block);
            std::vector<BYTE> wire{block.kind};
            if (block.data) wire.insert(wire.end(), block.data, block.data + block.size);
            kinds.push_back(block.kind);
            psi(wire);
            return 1;
        }
        if (code == WeaponOwnerMessage::AmmoCheck && size == static_cast<std::int32_t>(sizeof(WEAPONAMMOCHECK)) &&
            data) {
            auto* check = static_cast<WEAPONAMMOCHECK*>(data);
            psiPaid += check->psiUse;
            check->permit = 1;
            return 1;
        }
        return AUTHORITYPLAYER::ProcessMessage(code, size, data);
    }
    std::vector<BYTE> kinds;  // of the psi messages sent, in order
    float psiPaid = 0.0f;

private:
    std::function<void(const std::vector<BYTE>&)> psi;
};

// The player's trigger pull as the world server reads it: the shot of the player's own
// aim (sub-type 1) or the one the server aims itself (sub-type 32).
struct Pull {
    std::uint16_t weapon = 0;
    std::uint32_t target = 0;
    std::uint32_t seed = 0;
    float time = 0.0f;
};

std::optional<Pull> ReadPull(const testsupport::WorldControl& control) {
    const std::vector<BYTE>& b = control.bytes;
    Pull pull;
    auto f32 = [&](std::size_t at) {
        float v = 0.0f;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    if (control.subType == PlayerState::Shot && b.size() == 4 + 2 + 4 + 2 + 4 + 4) {
        pull.weapon = wpm::U16(b, 4);
        pull.target = wpm::U32(b, 6);
        pull.seed = wpm::U32(b, 12);
        pull.time = f32(16);
        return pull;
    }
    if (control.subType == BASECTRLPLAYER::PositionedShotSubType && b.size() == 4 + 2 + 12 + 12 + 1 + 4 + 4 + 4) {
        pull.weapon = wpm::U16(b, 4);
        pull.seed = wpm::U32(b, 31);
        pull.target = wpm::U32(b, 35);
        pull.time = f32(39);
        return pull;
    }
    return std::nullopt;
}

class PsiCastOnline : public worldclienttest::WorldPeersClientTest {
protected:
    // The client counts the psi messages its session hands it, on the receive thread.
    std::unique_ptr<worldclienttest::TESTWORLDCLIENT> MakeClient() override {
        auto made = WorldPeersClientTest::MakeClient();
        made->onNetMessage = [this](const NETMESSAGE& message) {
            if (!message.data || message.length < 1) return;
            const std::optional<testsupport::WorldControl> control = wpm::ReadControl(
                std::span<const std::uint8_t>(message.data, static_cast<std::size_t>(message.length)));
            if (control && control->subType == 44) {
                std::lock_guard<std::mutex> hold(psiLock);
                ++psiArrived;
            }
        };
        return made;
    }
    // Trilinear filtering: the software rasterizer filters anisotropically so slowly that
    // the release ray, seen nearly end on from the eye, can take 400 ms a frame to draw,
    // and the cast then outlasts the waits of the test.
    void SetUp() override {
        filter = GetConfigManager()->FindOrRegisterString("engine.texfil");
        savedFilter = filter->GetValueText() ? *filter->GetValueText() : std::string();
        filter->SetText("trilinear");
        WorldPeersClientTest::SetUp();
    }
    void TearDown() override {
        serverBolt.reset();
        authority.reset();
        WorldPeersClientTest::TearDown();
        if (!savedFilter.empty()) filter->SetText(savedFilter);
    }

    float Now() const { return static_cast<float>(client->GetWorld()->GetLastFrameTime()) / 1000.0f; }

    // The authority shares the client's world in the test process, in a context of its own
    // in the server role, with its copy of the bolt drawn as the client's is.
    void StartAuthority() {
        MakeServerContext();
        authority = std::make_unique<PsiAuthorityPlayer>(&serverContext, Player()->GetId(),
                                                         [this](const std::vector<BYTE>& wire) {
                                                             if (!peers.WorldServer().Send(wpm::Control(Id(), 44, wire)))
                                                                 ++unsent;
                                                         });
        // The factory's weapon type id: 32000 + the row id.
        serverBolt = std::make_unique<PSIENERGYBOLT>(
            &serverContext, static_cast<void*>(static_cast<PLAYER*>(authority.get())), 0.0f, 32000 + kBolt);
        Mods(*serverBolt);
        serverBolt->Activate(0.0f);
        // The client's frames run on a fake clock, the world server's datagrams in real
        // time: a frame's pause waits for every psi message the authority sent to be in,
        // so that a slow delivery never lets the client's own timers run past it.
        sleepWaitsFor = [this, prior = sleepWaitsFor] {
            std::lock_guard<std::mutex> hold(psiLock);
            return (!prior || prior()) && psiArrived >= SentKinds().size();
        };
    }
    static void Mods(PSIWEAPON& power) {
        float mods[6] = {1, 1, 0, 1, 1, 1};
        ASSERT_EQ(power.HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    }
    // The client's pulls of the bolt the world server has had.
    std::vector<Pull> Pulls() {
        std::vector<Pull> out;
        for (const testsupport::WorldControl& c : peers.WorldServer().Controls())
            if (std::optional<Pull> pull = ReadPull(c); pull && pull->weapon == kBolt) out.push_back(*pull);
        return out;
    }
    // The authority's frame on the client's clock, its eye where the client's player is.
    void ServerFrame() {
        const float now = Now();
        const float dt = serverTime < 0.0f ? 0.01f : std::max(now - serverTime, 0.0f);
        serverTime = now;
        serverBolt->Update(now, dt, Eye(), {0, 0, 0});
    }
    kvVector3 Eye() const {
        kvTransform eye{};
        Player()->GetEyeTransform(&eye);
        return eye.Translation;
    }
    std::vector<BYTE> SentKinds() const { return authority ? authority->kinds : std::vector<BYTE>{}; }

    std::unique_ptr<PsiAuthorityPlayer> authority;
    std::unique_ptr<PSIENERGYBOLT> serverBolt;
    float serverTime = -1.0f;
    int unsent = 0;
    ConfigImpl* filter = nullptr;
    std::string savedFilter;
    std::mutex psiLock;
    std::size_t psiArrived = 0;  // under psiLock
};

TEST_F(PsiCastOnline, TheServerConfirmsAndReleasesTheClientsBoltAndItsDamageLandsOnce) {
    ASSERT_NO_FATAL_FAILURE(Enter(false));
    ASSERT_NO_FATAL_FAILURE(StartAuthority());
    // The test character stands 100 units ahead of the player's eye, under the cross-hair.
    kvTransform eye{};
    ASSERT_TRUE(Player()->GetEyeTransform(&eye));
    kvVector3 ahead{0, 0, 0};
    kvTransform_GetForward(&eye, &ahead);
    auto* target = new PsiTarget(client->GetContext(), kTarget,
                                 {eye.Translation.X + ahead.X * 100.0f, eye.Translation.Y + ahead.Y * 100.0f,
                                  eye.Translation.Z + ahead.Z * 100.0f});
    ASSERT_TRUE(client->GetWorld()->AddActor(target));
    ASSERT_TRUE(Player()->ChangeWeapon(kBolt, Now()));
    auto* bolt = dynamic_cast<PSIENERGYBOLT*>(Player()->GetWeapon());
    ASSERT_NE(bolt, nullptr) << "the sample row's base component";
    ASSERT_EQ(bolt->GetWeaponRowId(), kBolt);
    ASSERT_TRUE(Frames([&] {
        ServerFrame();
        return bolt->IsReady() && serverBolt->IsReady();
    })) << "both copies drawn";
    // The handling values the character's record would send once it has its own.
    ASSERT_NO_FATAL_FAILURE(Mods(*bolt));
    ASSERT_GT(bolt->GetRange(), 100.0f);

    // The client's pull: its own check passes, it decides nothing more.
    bolt->Shoot(Now(), Eye(), {0, 0, 0}, kTarget, 0, 1.0f, 0.0f, 1, 77);
    EXPECT_EQ(bolt->GetPhase(), PsiPhase::Ready) << "a client waits for the server's word";
    ASSERT_TRUE(Frames([&] { return !Pulls().empty(); })) << "the pull reached the world server";
    const Pull pull = Pulls().front();
    EXPECT_EQ(pull.target, kTarget);
    EXPECT_EQ(pull.seed, 77u);

    // The authority takes the pull as its player's network hands it on.
    serverBolt->Shoot(pull.time, Eye(), {0, 0, 0}, pull.target, 0, 1.0f, 0.0f, 8, pull.seed);
    ASSERT_EQ(SentKinds(), std::vector<BYTE>{PsiMessage::Confirmed});
    EXPECT_GT(authority->psiPaid, 0.0f) << "the authority charged the cast's psi";
    ServerFrame();
    EXPECT_EQ(serverBolt->GetPhase(), PsiPhase::Charging);
    ASSERT_TRUE(Frames([&] {
        ServerFrame();
        return bolt->GetPhase() == PsiPhase::Charging;
    })) << "the confirmation reached the client's bolt";
    EXPECT_EQ(bolt->GetTargetId(), kTarget);

    // The authority's charge is a quarter shorter: its release reaches the client while the
    // client still charges, and the client releases on it at the target of the block.
    bool chargeShown = false;
    float chargeLeft = -1.0f;  // of the client's own charge, the last frame it charged
    ASSERT_TRUE(Frames([&] {
        ServerFrame();
        if (bolt->GetPhase() == PsiPhase::Charging) {
            chargeShown = chargeShown || bolt->GfxCount() > 0;
            chargeLeft = bolt->GetPhaseTimer();
        }
        return bolt->GetPhase() == PsiPhase::Discharging;
    })) << "the release reached the client";
    ASSERT_EQ(SentKinds(), (std::vector<BYTE>{PsiMessage::Confirmed, PsiMessage::Released}));
    EXPECT_GT(chargeLeft, 0.05f) << "the client released on the server's word, not at the end of its own timer";
    EXPECT_EQ(chargeShown, client->GetContext()->effectsOn != 0) << "the client's charge visuals at the hand";
    EXPECT_EQ(bolt->GetTargetId(), kTarget);

    // Both copies play the cast out; the damage landed once, from the authority's copy.
    ASSERT_TRUE(Frames([&] {
        ServerFrame();
        return bolt->GetPhase() == PsiPhase::Ready && serverBolt->GetPhase() == PsiPhase::Ready;
    }));
    ASSERT_TRUE(Frames([] { return true; }, 200));
    std::size_t fromAuthority = 0, fromClient = 0;
    for (const PsiTarget::Hit& hit : target->hits) {
        fromAuthority += hit.applier == authority.get();
        fromClient += hit.applier == Player();
    }
    EXPECT_EQ(fromAuthority, 1u) << "the authority's copy applied the bolt once";
    // The client's copy plays the same cast on the client's own copy of the character,
    // which takes no health from it: once at most, never a second time for the server's.
    EXPECT_LE(fromClient, 1u);
    EXPECT_EQ(fromAuthority + fromClient, target->hits.size());
    ASSERT_FALSE(target->hits.empty());
    EXPECT_EQ(target->hits[0].damageId, 61) << "the bolt's Damage row";
    EXPECT_GT(target->hits[0].amount, 0.0f);
    EXPECT_EQ(SentKinds().size(), 2u) << "no failure after the cast";
    EXPECT_EQ(unsent, 0);
    std::lock_guard<std::mutex> hold(psiLock);
    EXPECT_EQ(psiArrived, 2u) << "the client's session took both";
}

}  // namespace psicast_online_test
