// The sample character's own flashlight in the offline client's player's hands on the
// installed sample world (the real engine, headless, under the fake clock): the lamp's
// light shows on the wall ahead in the frame read back from the device, and goes when the
// lamp is switched off.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/World/light.h"
#include "gamebase/worldmgr.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "worldactor/weapon/miningtools.h"
#include "worldactor/weapon/weapongfxmods.h"

namespace flashlight_offline_test {

constexpr int kWidth = 320, kHeight = 240;
constexpr std::uint16_t kFlashlight = 60;

class FlashlightOffline : public testsupport::OfflineClientTest {
protected:
    FlashlightOffline() : OfflineClientTest("Kelvara Flashlight Offline Test", kWidth, kHeight) {}

    FLASHLIGHT* Lamp() const { return dynamic_cast<FLASHLIGHT*>(player->GetWeapon()); }
    std::vector<std::uint32_t> Shot() {
        std::vector<std::uint32_t> frame = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
        EXPECT_EQ(frame.size(), std::size_t(kWidth) * kHeight);
        return frame;
    }
    static int Level(std::uint32_t pixel) {
        return int((pixel >> 16) & 0xFF) + int((pixel >> 8) & 0xFF) + int(pixel & 0xFF);
    }
};

TEST_F(FlashlightOffline, TheLampLightsTheWallAheadAndGoesDarkWhenSwitchedOff) {
    // In room 1, looking along +z at the dividing wall beside the door.
    CLIENTOPTIONS options;
    options.startPosition = std::array<float, 3>{200, 30, 150};
    options.startAngles = std::array<float, 3>{0, 180, 0};
    context_.showWeapon = 1;  // as the host starts
    ASSERT_NO_FATAL_FAILURE(StartClient(options));
    ASSERT_NO_FATAL_FAILURE(DrawFromInventory(kFlashlight, 0));
    ASSERT_NO_FATAL_FAILURE(Frames(60));
    FLASHLIGHT* lamp = Lamp();
    ASSERT_NE(lamp, nullptr) << "the character's own flashlight in hand";
    ASSERT_TRUE(lamp->GetLamp()->HasLight());
    const DynamicLight* light = lamp->GetLamp()->GetLight();
    ASSERT_NE(light, nullptr);
    // Near the wall ahead (z 256), not about the world's origin: the lamp follows the
    // bone where the view puts it.
    EXPECT_NEAR(light->Pos.X, 200.0f, 40.0f);
    EXPECT_GT(light->Pos.Z, 100.0f);
    EXPECT_LT(light->Pos.Z, 256.0f);
    const std::vector<std::uint32_t> lit = Shot();

    // The lamp switched off alone, the flashlight's model still drawn.
    lamp->GetLamp()->SetEnabled(false);
    ASSERT_FALSE(lamp->GetLamp()->HasLight());
    ASSERT_NO_FATAL_FAILURE(Frames(3));
    const std::vector<std::uint32_t> dark = Shot();
    ASSERT_EQ(lit.size(), dark.size());
    long brighter = 0;
    double sx = 0.0, sy = 0.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = std::size_t(y) * kWidth + std::size_t(x);
            if (Level(lit[i]) - Level(dark[i]) <= 30) continue;
            ++brighter;
            sx += x;
            sy += y;
        }
    ASSERT_GT(brighter, kWidth * kHeight / 10) << "a patch of the wall is lit";
    // Round the middle of the view, where the lamp points.
    EXPECT_NEAR(sx / brighter, kWidth / 2.0, kWidth / 5.0);
    EXPECT_NEAR(sy / brighter, kHeight / 2.0, kHeight / 4.0);

    // Switched on again, the same patch lights up.
    lamp->GetLamp()->SetEnabled(true);
    ASSERT_NO_FATAL_FAILURE(Frames(3));
    const std::vector<std::uint32_t> again = Shot();
    ASSERT_EQ(again.size(), lit.size());
    long same = 0;
    for (std::size_t i = 0; i < lit.size(); ++i) same += std::abs(Level(again[i]) - Level(lit[i])) <= 30;
    EXPECT_GT(same, long(lit.size()) * 9 / 10);
}

}  // namespace flashlight_offline_test
