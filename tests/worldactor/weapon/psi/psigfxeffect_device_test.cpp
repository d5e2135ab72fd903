// The psi visuals in the offline client on the sample installation, read back from the
// headless device: a test caster in the client's world holds the anchors and the list
// of visuals as a power does, moves its hand anchor with itself and walks the list in
// its pre-render step. The visuals take the sample's psi textures and draw additively in
// the power's colour; once finished they fade out and hand their textures back, and
// they go with their caster.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "definitions/texturerscmgr.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "worldactor/weapon/psi/psigfxeffect.h"

namespace psigfxeffect_device {

constexpr int kWidth = 640, kHeight = 480;
// Magenta: added onto the world it lifts red and blue and leaves green.
constexpr float kColour[4] = {255.0f, 0.0f, 255.0f, 255.0f};
constexpr float kHandHeight = 40.0f;

// Stands in for a psi power's owner: the anchors, the visual list and its walk.
class Caster : public BASEWORLDACTOR {
public:
    Caster(HOSTCONTEXT* context, std::uint32_t id, kvVector3 at) : BASEWORLDACTOR(context) {
        SetId(id);
        SetPosition(at);
        Follow();
    }
    ~Caster() override {
        while (visuals.next) delete static_cast<PSIGFXEFFECT*>(visuals.next);
    }
    void PreRender(float, float step) override {
        Follow();
        kvTransform camera{};
        kvTransform_SetIdentity(&camera);
        if (context && context->engineManager) context->engineManager->GetCameraTransform(&camera);
        for (LIST* node = visuals.next; node;) {
            auto* effect = static_cast<PSIGFXEFFECT*>(node);
            node = node->next;
            if (effect->Update(step, camera) == PSIGFXEFFECT::Ended) delete effect;
        }
    }
    void Add(PSIGFXEFFECT* effect) { visuals.InsertAfter(effect); }
    void FinishAll() {
        for (LIST* node = visuals.next; node; node = node->next) static_cast<PSIGFXEFFECT*>(node)->Finish();
    }
    unsigned VisualCount() const { return visuals.Count() - 1; }

    PSIANCHOR hand;
    PSIANCHOR aim;  // where a ray goes

private:
    void Follow() {
        const kvVector3& at = GetPosition();
        hand.position = kvVector3{at.X, at.Y + kHandHeight, at.Z};
    }
    LIST visuals;
};

struct Lit {
    long count = 0;
    float x = 0.0f, y = 0.0f;  // their centre
};

class PsiGfxOnDevice : public testsupport::OfflineClientTest {
protected:
    PsiGfxOnDevice() : OfflineClientTest("Kelvara Psi Visuals Test", kWidth, kHeight) {}

    void TearDown() override {
        RemoveCaster();
        OfflineClientTest::TearDown();
    }
    void RemoveCaster() {
        if (!caster) return;
        if (client)
            if (WORLDMGR* world = client->GetContext()->worldManager) world->RemoveActor(caster.get());
        caster.reset();
    }
    // The client running and a caster ahead of the player, its hand at eye height a little
    // left of the view's centre (off the cross-hair), with the frame as it is without visuals.
    void StartWithCaster() {
        ASSERT_NO_FATAL_FAILURE(StartClient());
        kvTransform eye{};
        ASSERT_TRUE(player->GetEyeTransform(&eye));
        kvTransform_GetForward(&eye, &forward);
        kvTransform_GetLeft(&eye, &left);
        const kvVector3 hand{eye.Translation.X + forward.X * 70.0f + left.X * 12.0f,
                             eye.Translation.Y + forward.Y * 70.0f + left.Y * 12.0f,
                             eye.Translation.Z + forward.Z * 70.0f + left.Z * 12.0f};
        caster = std::make_unique<Caster>(client->GetContext(), 905,
                                          kvVector3{hand.X, hand.Y - kHandHeight, hand.Z});
        ASSERT_TRUE(client->GetContext()->worldManager->AddActor(caster.get()));
        ASSERT_NO_FATAL_FAILURE(Frames(3));
        baseline = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
        ASSERT_EQ(baseline.size(), std::size_t(kWidth) * kHeight);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    }
    // The pixels the visuals lifted toward magenta since the frame without them.
    Lit Magenta() const {
        const std::vector<std::uint32_t> frame = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
        Lit lit;
        if (frame.size() != baseline.size()) return lit;
        double sx = 0.0, sy = 0.0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::size_t i = std::size_t(y) * kWidth + std::size_t(x);
                auto channel = [](std::uint32_t p, int shift) { return int((p >> shift) & 0xFF); };
                const int dr = channel(frame[i], 16) - channel(baseline[i], 16);
                const int dg = channel(frame[i], 8) - channel(baseline[i], 8);
                const int db = channel(frame[i], 0) - channel(baseline[i], 0);
                if (dr > 50 && db > 50 && dg < 30) {
                    ++lit.count;
                    sx += x;
                    sy += y;
                }
            }
        if (lit.count) {
            lit.x = float(sx / lit.count);
            lit.y = float(sy / lit.count);
        }
        return lit;
    }
    kvVector3 OnScreen(const kvVector3& world) const {
        kvVector3 screen{};
        EXPECT_TRUE(manager_->ProjectPoint(&world, &screen));
        return screen;
    }
    std::int16_t References(WORD index, WORD bank) const {
        const RSCENTRY* entry = content.textures->FindEntry(index, bank);
        EXPECT_NE(entry, nullptr) << "the sample's texture (" << index << ", " << bank << ")";
        return entry ? entry->refCount : -1;
    }
    HOSTCONTEXT* Context() const { return client->GetContext(); }

    std::unique_ptr<Caster> caster;
    std::vector<std::uint32_t> baseline;
    kvVector3 forward{}, left{};
};

// The charge visuals (sparks about the hand and sparks on their orbits) show around the
// hand and move with the caster.
TEST_F(PsiGfxOnDevice, ChargeSparksShowAtTheHandAndFollowTheCaster) {
    ASSERT_NO_FATAL_FAILURE(StartWithCaster());
    const std::int16_t before = References(0, PSIGFXEFFECT::ParticleBank);
    // A power's first charge style at power level 1.
    caster->Add(new PSICHARGESPHERE(Context(), caster.get(), &caster->hand, kColour, 1.3f, 1.0f, 0.5f, true));
    caster->Add(new PSICHARGESOURCE(Context(), caster.get(), &caster->hand, kColour, 1.0f, 15.0f, 0.5f, 0.02f, 1.9f,
                                    0.008f, 6, true));
    EXPECT_EQ(References(0, PSIGFXEFFECT::ParticleBank), before + 2) << "each holds the glow";
    ASSERT_NO_FATAL_FAILURE(Frames(40));
    const Lit at = Magenta();
    ASSERT_GT(at.count, 30) << "sparks on the frame";
    const kvVector3 hand = OnScreen(caster->hand.position);
    EXPECT_NEAR(at.x, hand.X, 30.0f);
    EXPECT_NEAR(at.y, hand.Y, 30.0f);

    // A step to the caster's right (the view's right): the sparks go with it.
    const kvVector3 from = caster->GetPosition();
    caster->SetPosition(kvVector3{from.X - left.X * 24.0f, from.Y, from.Z - left.Z * 24.0f});
    ASSERT_NO_FATAL_FAILURE(Frames(10));
    const Lit moved = Magenta();
    ASSERT_GT(moved.count, 30);
    const kvVector3 there = OnScreen(caster->hand.position);
    EXPECT_GT(there.X, hand.X + 20.0f);
    EXPECT_NEAR(moved.x, there.X, 30.0f);
    EXPECT_GT(moved.x, at.x + 20.0f);
}

struct DeviceCase {
    const char* name;
    WORD index, bank;  // the texture it holds
    std::function<PSIGFXEFFECT*(HOSTCONTEXT*, Caster*)> make;
};

// Each kind of polygon the visuals queue (sprites, beams, quads) reaches the frame with
// the sample's texture; finished, the visual fades out, leaves the list and hands its
// texture back.
TEST_F(PsiGfxOnDevice, EachVisualDrawsThenFadesAndLetsGo) {
    const DeviceCase cases[] = {
        {"PSIRAY", 0, PSIGFXEFFECT::BeamBank,
         [](HOSTCONTEXT* c, Caster* o) {
             return new PSIRAY(c, o, &o->hand, &o->aim, kColour, 1.0f, 1.0f, 0.3f, true);
         }},
        {"PSIRAYSTAR", 0, PSIGFXEFFECT::ParticleBank,
         [](HOSTCONTEXT* c, Caster* o) {
             return new PSIRAYSTAR(c, o, &o->hand, kColour, 1.0f, 0.5f, 1.0f, 0.05f, 0.05f, true);
         }},
        {"PSILIGHTNINGSPHERE", 4, PSIGFXEFFECT::BeamBank,
         [](HOSTCONTEXT* c, Caster* o) {
             return new PSILIGHTNINGSPHERE(c, o, &o->hand, kColour, 1.0f, 1.0f, 1.0f, 0.05f, 0.05f, true);
         }},
        {"PSICYLINDER", 11, PSIGFXEFFECT::BeamBank,
         [](HOSTCONTEXT* c, Caster* o) {
             return new PSICYLINDER(c, o, &o->hand, kColour, 2, 11, -10.0f, 0.0f, 8.0f, 1.0f, true);
         }},
    };
    ASSERT_NO_FATAL_FAILURE(StartWithCaster());
    // The ray's far end: across the view, to the caster's right.
    caster->aim.position = kvVector3{caster->hand.position.X - left.X * 40.0f, caster->hand.position.Y,
                                     caster->hand.position.Z - left.Z * 40.0f};
    for (const DeviceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::int16_t before = References(c.index, c.bank);
        PSIGFXEFFECT* effect = c.make(Context(), caster.get());
        caster->Add(effect);
        EXPECT_EQ(References(c.index, c.bank), before + 1);
        ASSERT_NO_FATAL_FAILURE(Frames(c.name == std::string("PSIRAY") ? 4 : 20));
        const Lit lit = Magenta();
        EXPECT_GT(lit.count, 20) << "drawn";
        if (c.name != std::string("PSIRAY")) {
            // The ray is away by now; the others stay until finished.
            caster->FinishAll();
        }
        for (int i = 0; i < 60 && caster->VisualCount() > 0; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
        EXPECT_EQ(caster->VisualCount(), 0u) << "ended and deleted";
        ASSERT_NO_FATAL_FAILURE(Frame());
        EXPECT_LT(Magenta().count, 5) << "gone from the frame";
        EXPECT_EQ(References(c.index, c.bank), before);
    }
}

// The visuals go with their caster: taken out of the world and deleted mid-charge, it
// frees them and their textures, and the client's frames run on without them.
TEST_F(PsiGfxOnDevice, VisualsGoWithTheirCaster) {
    ASSERT_NO_FATAL_FAILURE(StartWithCaster());
    const std::int16_t glow = References(0, PSIGFXEFFECT::ParticleBank);
    const std::int16_t bolt = References(4, PSIGFXEFFECT::BeamBank);
    caster->aim.position = kvVector3{caster->hand.position.X + forward.X * 200.0f, caster->hand.position.Y,
                                     caster->hand.position.Z + forward.Z * 200.0f};
    caster->Add(new PSICHARGESPHERE(Context(), caster.get(), &caster->hand, kColour, 1.3f, 1.0f, 0.5f, true));
    caster->Add(new PSILIGHTNINGSPHERE(Context(), caster.get(), &caster->hand, kColour, 1.0f, 1.0f, 1.0f, 0.05f,
                                       0.05f, true));
    caster->Add(new PSILIGHTNINGRAY(Context(), caster.get(), &caster->hand, &caster->aim, kColour, 1.0f, 1.0f, 0.0f,
                                    true));
    ASSERT_NO_FATAL_FAILURE(Frames(20));
    EXPECT_GT(Magenta().count, 20);
    EXPECT_EQ(References(0, PSIGFXEFFECT::ParticleBank), glow + 2) << "the sparks and the bolts' glow";
    EXPECT_EQ(References(4, PSIGFXEFFECT::BeamBank), bolt + 2);

    RemoveCaster();
    EXPECT_EQ(References(0, PSIGFXEFFECT::ParticleBank), glow);
    EXPECT_EQ(References(4, PSIGFXEFFECT::BeamBank), bolt);
    ASSERT_NO_FATAL_FAILURE(Frames(5));
    EXPECT_LT(Magenta().count, 5);
}

}  // namespace psigfxeffect_device
