// The billboard of the actor under the cross-hair in the offline client on the sample
// installation: the client's own player, its real controller, item pointer and HUD root,
// and a test character of the client's own world put where the player looks. The
// controller's frames pick it and hand its record to the HUD, which draws the corner
// brackets and the name line in the name colour; read back from the headless device.
// Turning away (the character moved out of the line) ends the target in the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "iface/baseiface.h"
#include "iface/ifaceauxwindow.h"
#include "iface/sharedhudstate.h"
#include "kelvara/client.h"
#include "tests/support/clientcontent.h"
#include "tests/support/driverscene.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/actors/itempointer.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/player/dmctrlplayer.h"

namespace targetbillboard_offline {

constexpr CREATORMAKER kMakers[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator,
                                    MakeInterfaceCreator, MakeWorldGfxCreator};
constexpr int kWidth = 640, kHeight = 480;
// BBGoodSL of the sample's ifacecolor.ini: a character whose spiritlight is not below 0.
constexpr int kNameR = 90, kNameG = 200, kNameB = 255;

// A character that answers what the pointer and the billboard ask: its name (1001), its
// bounds where it stands (26), its character information (1013) and health (48).
class Character : public BASEWORLDACTOR {
public:
    Character(HOSTCONTEXT* context, std::uint32_t id, kvVector3 at) : BASEWORLDACTOR(context) {
        SetId(id);
        SetPosition(at);
        boxMin = kvVector3{-15, 0, -15};
        boxMax = kvVector3{15, 75, 15};
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        const kvVector3& at = GetPosition();
        switch (code) {
        case IFACEAUXWINDOW::MsgBounds: {
            if (size < 24) return 0;
            const float box[6] = {at.X + boxMin.X, at.Y + boxMin.Y, at.Z + boxMin.Z,
                                  at.X + boxMax.X, at.Y + boxMax.Y, at.Z + boxMax.Z};
            std::memcpy(data, box, sizeof box);
            return 1;
        }
        case 48: {
            if (size != 8) return 0;
            const std::int32_t health[2] = {60, 100};
            std::memcpy(data, health, sizeof health);
            return 1;
        }
        case IFACEAUXWINDOW::MsgCharInfo:
            if (size < static_cast<std::int32_t>(sizeof(HUDCHARINFO))) return 0;
            static_cast<HUDCHARINFO*>(data)->name = name.c_str();
            return 1;
        case ITEMPOINTER::MsgName: {
            if (size != 8) return 0;
            const char* text = name.c_str();
            std::memcpy(data, &text, sizeof text);
            return 1;
        }
        default: return 0;
        }
    }
    std::string name = "Orrin Vale";
};

class TestClient : public CLIENT {
public:
    using CLIENT::CLIENT;
};

struct Found {
    long count = 0;
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
};

// The name colour as this device shows it: the client's frames in this set-up come out
// twice as bright as the HUD asks (190, 255, 255 for BBGoodSL), the installed client's
// screenshots as asked; either is taken.
bool NearName(std::uint32_t pixel) {
    const int r = static_cast<int>((pixel >> 16) & 0xFF), g = static_cast<int>((pixel >> 8) & 0xFF),
              b = static_cast<int>(pixel & 0xFF);
    const auto near = [&](int er, int eg, int eb) {
        return std::abs(r - er) <= 30 && std::abs(g - eg) <= 30 && std::abs(b - eb) <= 30;
    };
    return near(kNameR, kNameG, kNameB) || near(std::min(2 * kNameR, 255), std::min(2 * kNameG, 255), std::min(2 * kNameB, 255));
}

class TargetBillboardOffline : public testsupport::SampleManagerTest {
protected:
    TargetBillboardOffline() : SampleManagerTest("Kelvara Target Billboard Test", kWidth, kHeight, Display::Plain, true) {}

    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
        GFXUTIL_ResetClipRect();
    }
    void TearDown() override {
        if (client && character)
            if (WORLDMGR* world = client->GetContext()->worldManager) world->RemoveActor(character.get());
        character.reset();
        client.reset();
        GetInputState() = INPUTSTATE{};
        content.Unload(context_);
        context_.console = nullptr;
        SampleManagerTest::TearDown();
    }
    void Start() {
        CLIENTOPTIONS options;
        options.worldFile = "worlds\\test.bsp";
        const std::vector<BYTE> record(CLIENT::SpawnRecordSize);
        try {
            client = std::make_unique<TestClient>(&context_, nullptr, record.data(), false, options);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        player = dynamic_cast<DMCTRLPLAYER*>(client->GetContext()->controlledActor);
        ASSERT_NE(player, nullptr) << "the offline client's own player";
        // The installed control.ini's ctrl_renderhud, which this set-up does not run.
        player->GetTuning()->drawHud = 1;
        for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_NE(player->GetHud(), nullptr);
        aux = player->GetHud()->aux;
        ASSERT_NE(aux, nullptr);
        ASSERT_NE(player->GetItemPointer(), nullptr);
    }
    void Frame() {
        player->OnInput();
        clock.AdvanceMs(16);
        ASSERT_TRUE(client->Update(nullptr));
    }
    // Frames until the state holds, at most that many.
    template <typename State>
    bool FramesUntil(State state, int most) {
        for (int i = 0; i < most; ++i) {
            if (state()) return true;
            Frame();
            if (HasFatalFailure()) return false;
        }
        return state();
    }
    // The character where the player looks: half way to the wall ahead, on the floor.
    void PutCharacterAhead() {
        kvTransform eye{};
        ASSERT_TRUE(player->GetEyeTransform(&eye));
        kvVector3 forward{};
        kvTransform_GetForward(&eye, &forward);
        forward.Y = 0.0f;
        const float length = std::sqrt(forward.X * forward.X + forward.Z * forward.Z);
        ASSERT_GT(length, 0.5f) << "the player looks along the floor";
        forward.X /= length;
        forward.Z /= length;
        ITEMPOINTER probe(client->GetContext(), player);
        kvTransform level = eye;
        const kvVector3 left{forward.Z, 0, -forward.X}, up{0, 1, 0};
        kvTransform_SetFromAxes(&level, &left, &up, &forward);
        level.Translation = eye.Translation;
        probe.Pick(level, 0, 0.0f);
        ASSERT_TRUE(probe.HasHit()) << "a wall ahead";
        const kvVector3& wall = probe.GetHitPosition();
        const float free = std::hypot(wall.X - eye.Translation.X, wall.Z - eye.Translation.Z);
        distance = std::clamp(free * 0.6f, 60.0f, 160.0f);
        const kvVector3 at{eye.Translation.X + forward.X * distance, player->GetPosition().Y,
                           eye.Translation.Z + forward.Z * distance};
        character = std::make_unique<Character>(client->GetContext(), 905, at);
        ASSERT_TRUE(client->GetContext()->worldManager->AddActor(character.get()));
    }
    // The character's box on the screen, as the billboard projects it: no more than two
    // thirds of the screen high or wide, about its centre.
    bool ScreenBox(int* left, int* top, int* right, int* bottom) const {
        const kvVector3& at = character->GetPosition();
        float l = kWidth + 1.0f, t = kHeight + 1.0f, r = -1.0f, b = -1.0f;
        for (int corner = 0; corner < 8; ++corner) {
            const kvVector3 world{at.X + ((corner & 1) ? 15.0f : -15.0f), at.Y + ((corner & 2) ? 75.0f : 0.0f),
                                  at.Z + ((corner & 4) ? 15.0f : -15.0f)};
            kvVector3 screen{};
            if (!manager_->ProjectPoint(&world, &screen)) return false;
            l = std::min(l, screen.X), r = std::max(r, screen.X);
            t = std::min(t, screen.Y), b = std::max(b, screen.Y);
        }
        if ((r - l) / 2.0f > kWidth / 3.0f) {
            const float centre = (l + r) / 2.0f;
            l = centre - kWidth / 3.0f, r = centre + kWidth / 3.0f;
        }
        if ((b - t) / 2.0f > kHeight / 3.0f) {
            const float centre = (t + b) / 2.0f;
            t = centre - kHeight / 3.0f, b = centre + kHeight / 3.0f;
        }
        *left = static_cast<int>(l), *top = static_cast<int>(t), *right = static_cast<int>(r),
        *bottom = static_cast<int>(b);
        return true;
    }
    static std::vector<std::uint32_t> Picture() {
        std::vector<std::uint32_t> frame = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
        if (frame.size() != static_cast<std::size_t>(kWidth * kHeight)) {
            ADD_FAILURE() << "no read-back";
            frame.assign(static_cast<std::size_t>(kWidth * kHeight), 0);
        }
        return frame;
    }
    // Pixels of the name colour in the picture that are not in the one before.
    static Found NewNamePixels(const std::vector<std::uint32_t>& picture, const std::vector<std::uint32_t>& before,
                               int x0 = 0, int y0 = 0, int x1 = kWidth, int y1 = kHeight) {
        Found found;
        for (int y = std::max(y0, 0); y < std::min(y1, kHeight); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, kWidth); ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * kWidth + x;
                if (!NearName(picture[i]) || NearName(before[i])) continue;
                ++found.count;
                found.left = std::min(found.left, x), found.right = std::max(found.right, x);
                found.top = std::min(found.top, y), found.bottom = std::max(found.bottom, y);
            }
        return found;
    }

    testsupport::ScopedRegistry registry{kMakers};
    testsupport::FakeClock clock;
    testfiles::RecordingConsole console;
    testsupport::InstalledClientContent content;
    std::unique_ptr<TestClient> client;
    DMCTRLPLAYER* player = nullptr;
    IFACEAUXWINDOW* aux = nullptr;
    std::unique_ptr<Character> character;
    float distance = 0.0f;
};

TEST_F(TargetBillboardOffline, TheCharacterUnderTheCrossHairGetsBracketsAndItsNameLine) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_FALSE(aux->IsTargetActive()) << "nothing is pointed at in the empty room";
    const std::vector<std::uint32_t> before = Picture();

    ASSERT_NO_FATAL_FAILURE(PutCharacterAhead());
    ASSERT_TRUE(FramesUntil([&] { return aux->IsTargetActive() && aux->GetTarget().actorId == 905; }, 10))
        << "the controller's frames pick the character and hand it to the HUD";
    EXPECT_EQ(aux->GetTarget().name, "Orrin Vale");
    EXPECT_EQ(aux->GetTarget().health, 60);
    EXPECT_EQ(aux->GetTarget().maxHealth, 100);
    // The name types itself out in the HUD's clock; then the whole line stands.
    ASSERT_TRUE(FramesUntil([&] { return !aux->IsTyping(); }, 200));
    ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_TRUE(aux->IsTargetActive()) << "kept alive by the record of every frame";
    const std::vector<std::uint32_t> shown = Picture();
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(ScreenBox(&left, &top, &right, &bottom));
    SCOPED_TRACE(testing::Message() << "box " << left << "," << top << " - " << right << "," << bottom << " at "
                                    << distance);
    ASSERT_GT(left, 0);
    ASSERT_LT(right, kWidth);
    ASSERT_GT(top, 40);
    // The top corners' brackets, in the name colour.
    EXPECT_GT(NewNamePixels(shown, before, left - 3, top - 3, left + 16, top + 16).count, 10) << "top left";
    EXPECT_GT(NewNamePixels(shown, before, right - 16, top - 3, right + 3, top + 16).count, 10) << "top right";
    if (bottom < kHeight - 3) {
        EXPECT_GT(NewNamePixels(shown, before, left - 3, bottom - 16, left + 16, bottom + 3).count, 10);
        EXPECT_GT(NewNamePixels(shown, before, right - 16, bottom - 16, right + 3, bottom + 3).count, 10);
    }
    // The name line above the box, from its left edge, longer than the box is wide.
    const Found name = NewNamePixels(shown, before, left - 3, 0, kWidth, top - 2);
    EXPECT_GT(name.count, 60) << "the name's letters";
    EXPECT_NEAR(name.left, left, 4);
    EXPECT_LT(name.bottom, top);
    EXPECT_GT(name.right - name.left, 50) << "ten characters";
    // Nowhere else: the colour is new only in the brackets and the line.
    const Found all = NewNamePixels(shown, before);
    EXPECT_GE(all.left, left - 3);
    EXPECT_GE(all.top, name.top);

    // The character steps out of the line: the next record ends the target.
    character->SetPosition(kvVector3{-5000, 0, -5000});
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_FALSE(aux->IsTargetActive());
    ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_LT(NewNamePixels(Picture(), before).count, 10) << "no billboard once the target is lost";
}

}  // namespace targetbillboard_offline
