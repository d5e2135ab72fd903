// The world demo, run as the program it is, headless, on a fresh installation.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"
#include "tests/support/textmatch.h"

namespace {

const std::string kShowWorld = testfiles::BinaryDir() + "/tools/showworld";

// The caller owns the working folder, so a test can look into it after the child has ended. The
// limit of 120 seconds is passed explicitly because a run loads and draws a whole world.
testfiles::ChildResult RunShowWorld(const std::filesystem::path& work, const std::vector<std::string>& args) {
    std::vector<std::string> command{"/usr/bin/env", "KELVARA_HEADLESS=1", kShowWorld};
    command.insert(command.end(), args.begin(), args.end());
    return testfiles::RunChild(command, work, std::chrono::seconds(120));
}

class ShowWorldTest : public testfiles::InstallationTest {};

// How many distinct colours (to 16 levels a channel) a JPEG holds; 0 when unreadable.
int ColoursOf(const std::filesystem::path& file, int& width, int& height) {
    int channels = 0;
    // The final 3 makes stb_image deliver three bytes a pixel whatever the file holds; channels
    // only receives the file's own count and must not be used for indexing.
    unsigned char* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 3);
    if (pixels == nullptr) return 0;
    // One flag for each possible key: 16 * 16 * 16 = 4096.
    std::vector<bool> seen(4096, false);
    int colours = 0;
    for (long i = 0; i < long(width) * height; ++i) {
        // The upper four bits of each channel make a 12-bit key. A pixel of 200, 100, 50 gives 12,
        // 6 and 3, so 12 * 256 + 6 * 16 + 3 = 3171; a pixel of 207, 111, 63 falls on the same key
        // and counts as the same colour.
        const int key = (pixels[i * 3] >> 4) << 8 | (pixels[i * 3 + 1] >> 4) << 4 | pixels[i * 3 + 2] >> 4;
        if (!seen[key]) ++colours;
        seen[key] = true;
    }
    stbi_image_free(pixels);
    return colours;
}

struct Mean {
    double r = 0, g = 0, b = 0;
};

// The mean colour of a band of a JPEG, the band given in shares of the width and height.
Mean BandOf(const std::filesystem::path& file, double left, double right, double top, double bottom) {
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(file.string().c_str(), &width, &height, &channels, 3);
    Mean mean;
    // An unreadable file gives a mean of zeros, which cannot meet the strict comparisons the
    // flight test makes on it.
    if (pixels == nullptr) return mean;
    long count = 0;
    // The far edges are left out: at a height of 100, the shares 0.9 and 1.0 take rows 90 to 99.
    // The share 1.0 therefore never reads past the last row or column.
    for (int y = int(top * height); y < int(bottom * height); ++y)
        for (int x = int(left * width); x < int(right * width); ++x, ++count) {
            const unsigned char* p = pixels + (long(y) * width + x) * 3;
            mean.r += p[0], mean.g += p[1], mean.b += p[2];
        }
    stbi_image_free(pixels);
    // A band narrower than one pixel holds no pixels; the mean then stays zero instead of being
    // divided by zero.
    if (count > 0) mean = {mean.r / count, mean.g / count, mean.b / count};
    return mean;
}

TEST_F(ShowWorldTest, FliesThroughTheSampleWorldAndSavesAScreenshotOfIt) {
    ASSERT_TRUE(std::filesystem::exists(kShowWorld)) << kShowWorld << " is not built";
    // The child works in a folder other than the installation, so finding the shot under Install()
    // below shows that it is saved by the --install folder and not by the working folder.
    const testfiles::ChildResult result = RunShowWorld(dir_ / "elsewhere", {"--install", Install().string(), "--frames", "6"});
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("stays empty"), std::string::npos) << "the player walks in room 1: " << result.err;
    // Group 1 is the shot's path relative to the installation.
    const auto match = testsupport::FullMatchGroups(result.out, "shot (shots/shot\\d{4}\\.jpg)\n");
    ASSERT_TRUE(match.has_value()) << result.out;
    const std::filesystem::path shot = Install() / (*match)[1];
    ASSERT_TRUE(std::filesystem::is_regular_file(shot)) << shot;
    int width = 0, height = 0;
    EXPECT_GT(ColoursOf(shot, width, height), 8) << "a world drawn is not one flat colour";
    EXPECT_GT(width, 0);
    EXPECT_GT(height, 0);
    // The flight ends in room 2 looking at its window: the world stands upright, the
    // blue-grey floor along the bottom (bluer than the ceiling along the top) and the
    // beige walls at either side.
    const Mean bottom = BandOf(shot, 0.0, 1.0, 0.9, 1.0), top = BandOf(shot, 0.0, 1.0, 0.0, 0.1);
    const Mean left = BandOf(shot, 0.0, 0.1, 0.4, 0.6), right = BandOf(shot, 0.9, 1.0, 0.4, 0.6);
    EXPECT_GT(bottom.b - bottom.r, 15.0) << "the floor is not along the bottom";
    // Blue minus red measures how blue a band is, whatever its brightness. With a ceiling at 12
    // the floor must exceed 17, and by the check before this one it must exceed 15 in any case.
    EXPECT_GT(bottom.b - bottom.r, top.b - top.r + 5.0) << "the floor is not below the ceiling";
    EXPECT_GT(left.r, left.b) << "no wall on the left";
    EXPECT_GT(right.r, right.b) << "no wall on the right";
    // A run shows; it stores no settings of its own in the player's folder.
    EXPECT_FALSE(std::filesystem::exists(Install() / "kelvara.yaml"));

    // A second run takes the next free name and leaves the first shot alone.
    const testfiles::ChildResult again = RunShowWorld(dir_ / "elsewhere", {"--install", Install().string(), "--frames", "1"});
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out, result.out);
    EXPECT_TRUE(std::filesystem::is_regular_file(shot));
}

TEST_F(ShowWorldTest, WithoutTheTextureIndexTheFlightGoesOnWithoutThePlayer) {
    // With the index gone the program has to report it on its error output, leave the player out,
    // and still finish with exit code 0 and a shot.
    std::filesystem::remove(Install() / "gfx" / "gfx.ini");
    const testfiles::ChildResult result = RunShowWorld(dir_ / "elsewhere", {"--install", Install().string(), "--frames", "2"});
    ASSERT_TRUE(result.started);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("gfx.ini"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the room stays empty"), std::string::npos) << result.err;
    EXPECT_TRUE(testsupport::FullMatchGroups(result.out, "shot (shots/shot\\d{4}\\.jpg)\n").has_value()) << result.out;
}

TEST(ShowWorldArguments, BadArgumentsAndAFolderWithoutTheWorldAreRefused) {
    // Declared before the cases because the last one passes this folder as its installation, and
    // it must still exist for the check after the loop.
    testfiles::TempFolder work;
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    };
    // Exit code 2 marks arguments that are wrong in themselves; 1 marks a well-formed command
    // whose folder lacks the world.
    const Case cases[] = {
        {{"--frames"}, 2, "--frames needs a value"},
        {{"--install"}, 2, "--install needs a value"},
        {{"--frames", "0"}, 2, "whole number"},
        {{"--frames", "2x"}, 2, "whole number"},
        {{"--slow"}, 2, "unexpected argument '--slow'"},
        {{"--install", work.path().string()}, 1, "holds no worlds/test.bsp"},
    };
    for (const Case& c : cases) {
        const testfiles::ChildResult result = RunShowWorld(work.path(), c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.args.back();
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("shot "), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(work / "shots"));
}

}  // namespace
