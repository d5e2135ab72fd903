// The overlay's floating numbers in the installed client: started headless with
// "-offline", once in the world the local player controller is handed the actor's
// floating-number record (message 4024) and passes it to the HUD, which draws it in the
// world; the screenshot shows a healing number in the heal colour, and the shot before it
// none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/installedclient.h"
#include "tests/support/rgbpicture.h"

namespace fs = std::filesystem;

namespace {

using auxoverlay_road_test_Picture = testsupport::RgbPicture;

// Pixels near a colour (the picture is compressed) in the picture but not in the one
// before it: the HUD's own parts in a like colour (the status block's marks) stay out.
long auxoverlay_road_test_NewNear(const auxoverlay_road_test_Picture& picture,
                                  const auxoverlay_road_test_Picture& before, int r, int g, int b, int tolerance) {
    const auto near = [&](const auxoverlay_road_test_Picture& p, std::size_t at) {
        return std::abs(p.rgb[at] - r) <= tolerance && std::abs(p.rgb[at + 1] - g) <= tolerance &&
               std::abs(p.rgb[at + 2] - b) <= tolerance;
    };
    long count = 0;
    for (std::size_t at = 0; at + 2 < picture.rgb.size() && at + 2 < before.rgb.size(); at += 3)
        count += near(picture, at) && !near(before, at);
    return count;
}

// The 20-byte record of message 4024: position, value, two flags and the kind.
std::string auxoverlay_road_test_Number(float x, float y, float z, std::int32_t value) {
    std::uint8_t record[20] = {};
    const float at[3] = {x, y, z};
    std::memcpy(record, at, sizeof at);
    std::memcpy(record + 12, &value, sizeof value);
    std::string hex;
    char two[3];
    for (std::uint8_t byte : record) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

// The heal colour of the sample's ifacecolor.ini.
constexpr int kHealR = 80, kHealG = 255, kHealB = 120;

class AuxOverlayRoadTest : public installedclient::InstalledClientTest {};

TEST_F(AuxOverlayRoadTest, AHealingRecordThroughTheLocalPlayerShowsItsNumberInTheHealColour) {
    // The offline player starts at (192, 0, 128); numbers on each side of it at head
    // height, so whichever way the camera faces, some are in front of it. Far enough that
    // the sample's random creation offsets (up to 100 units) keep them in view (the overlay
    // draws over the walls); seven broad digits for pixels that survive the compression.
    const float x = 192.0f, y = 40.0f, z = 128.0f, d = 400.0f;
    std::string messages;
    for (const auto& [dx, dz] : {std::pair{d, 0.0f}, std::pair{-d, 0.0f}, std::pair{0.0f, d}, std::pair{0.0f, -d}})
        messages += (messages.empty() ? "" : ",") + std::string("10@4024:") +
                    auxoverlay_road_test_Number(x + dx, y, z + dz, 8888888);
    // Counted from the world's entry: a shot, the numbers, and a shot of the next frame. A
    // number shrinks and fades by the HUD's clock, so the next frame shows it as it
    // starts, whatever the frame rate.
    installedclient::Options options;
    options.shots = "5,11";
    options.messages = messages;
    auto run = Start(options);
    ASSERT_TRUE(run->WaitForWorld()) << Log("Init.Log");
    run->OpenHooks();
    const bool shot = run->WaitForShots(2);
    const auto& result = run->Finish();
    ASSERT_TRUE(shot) << Log("Init.Log") << Log("error_");
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Log("error_").find("no player controller"), std::string::npos) << Log("error_");

    const auto shots = Shots();
    ASSERT_EQ(shots.size(), 2u);
    const auto before = testsupport::LoadRgb<auxoverlay_road_test_Picture>(shots[0]);
    const auto after = testsupport::LoadRgb<auxoverlay_road_test_Picture>(shots[1]);
    ASSERT_FALSE(before.rgb.empty());
    ASSERT_EQ(before.rgb.size(), after.rgb.size());
    const long shown = auxoverlay_road_test_NewNear(after, before, kHealR, kHealG, kHealB, 50);
    EXPECT_GT(shown, 40) << "the number in the heal colour";
    RecordProperty("heal_pixels", std::to_string(shown));
}

}  // namespace
