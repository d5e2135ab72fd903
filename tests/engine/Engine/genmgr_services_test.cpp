// The engine manager's services on a started manager: the real device, its camera, the
// sound manager on the dummy output, screenshots into the shots folder, shared worlds;
// and the same services answering quietly where there is no sound system.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Actor/actor.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/sound.h"
#include "engine/Engine/vecmath.h"
#include "host/configfile.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "platform/testing_sound.h"
#include "platform/win32/window.h"
#include "tests/support/logfolder.h"
#include "tests/support/managerwindow.h"
#include "tests/support/testgenmgr.h"
#include "tools/mksound/soundwriter.h"

namespace genmgr_services_test {

namespace pt = platform::testing;

constexpr const char* kClass = "Kelvara Engine Manager Services Test";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr double kPi = 3.14159265358979323846;

// A tenth of a second of 16-bit sine at 22050 samples a second, written low byte first as WAV
// requires. The cast to unsigned comes before the shift so that negative samples split into plain
// bytes: sample 5 is 7980, or 0x1F2C, stored as 2C 1F, and a value of -1 would be stored as FF FF.
std::string BlipWav() {
    std::string pcm;
    for (int i = 0; i < 2205; ++i) {
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(8000 * std::sin(i * 0.3))));
        pcm.push_back(static_cast<char>(s & 0xFF));
        pcm.push_back(static_cast<char>(s >> 8));
    }
    return soundwriter::EncodeWav({22050, 16, 1}, pcm);
}

// Half a second, 11025 samples, of a 330 Hz tone. MusicPlaysToItsEndThroughTheManager counts on
// this length when it expects the end within one second, so a longer track needs new limits there.
std::string TrackMp3() {
    std::vector<float> samples(22050 / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.4 * std::sin(2 * kPi * 330.0 * static_cast<double>(i) / 22050.0));
    return soundwriter::EncodeMp3({22050, 1, 32}, samples);
}

// A manager started as the host starts it, on the first display of the real device in a
// window of its own, with sound on the dummy output.
class StartedManager : public testsupport::ManagerWindowTest {
protected:
    StartedManager() : ManagerWindowTest(kClass, kWidth, kHeight) {}
    // The constructor reads the stored display while it starts, so the files and the sound output
    // must be in place before the manager is built at the end.
    void SetUp() override {
        ManagerWindowTest::SetUp();
        kvEngine_SetCurrentFogEnd(-1.0f);  // an earlier test's world may have left its fog end
        // A failed ASSERT in the base SetUp leaves just that function, so the failure has to be
        // asked for here before its window is used.
        if (HasFatalFailure()) return;
        testfiles::WriteFile(logs_ / "sound/blip.wav", BlipWav());
        testfiles::WriteFile(logs_ / "music/track.mp3", TrackMp3());
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, 22050);
        const std::string name = FirstDisplay();
        ASSERT_FALSE(name.empty());
        testfiles::WriteFile(logs_ / "kelvara.yaml", "engine:\n  window:\n    display: \"" + name +
                                                         "\"\n    width: -1\n    height: -1\n    mode: windowed\n");
        BYTE flag = 0;
        manager_.emplace(window_, &context_, &flag);
        // The flag goes in as 0, a request for a full start; coming back as 1 would mean that the
        // host must end the program.
        ASSERT_EQ(flag, 0);
    }
    void TearDown() override {
        // The manager was given pointers to the window and the context of the base fixture, so it
        // must be gone before the base tears those down. No sound buffer or music object may
        // outlive it.
        manager_.reset();
        ManagerWindowTest::TearDown();
        pt::ResetSoundTesting();
        EXPECT_EQ(pt::LiveSoundBuffers(), 0);
        EXPECT_EQ(pt::LiveMusicObjects(), 0);
    }
    // A frame of one colour, so that a screenshot has something known in it.
    void DrawFrame(std::uint32_t rgba) {
        manager_->BeginFrame(nullptr, 0);
        manager_->FillViewRect(rgba);
        manager_->EndFrame();
    }

    std::optional<GENMGR> manager_;
};

TEST_F(StartedManager, ScreenshotsTakeTheFirstFreeNumberInTheShotsFolder) {
    kvEngine_EnableStatistics(manager_->GetEngine(), 0);
    DrawFrame(0x2080C0FF);
    ASSERT_TRUE(manager_->TakeScreenshot(nullptr));
    const std::string first = testfiles::ReadFile(logs_ / "shots/shot0000.jpg");
    ASSERT_NE(first, "<missing>");
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(first.data()),
                                                  static_cast<int>(first.size()), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr) << "a JPEG the image reader takes";
    EXPECT_EQ(width, ScreenWidth);
    EXPECT_EQ(height, ScreenHeight);
    // The frame's one colour after the display's gamma: the same everywhere, blue above
    // green above red.
    const unsigned char* middle = pixels + 3 * (height / 2 * width + width / 2);
    const unsigned char* corner = pixels + 3 * (2 * width + 2);
    // The gaps of 20 and the tolerance of 6 leave room for gamma and for JPEG loss, which can
    // change values slightly even in a flat picture.
    EXPECT_LT(middle[0] + 20, middle[1]);
    EXPECT_LT(middle[1] + 20, middle[2]);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(corner[c], middle[c], 6) << c;
    stbi_image_free(pixels);

    // Together with the real shot 0 these fill the numbers 0 to 41, so the next shot must be 42.
    // The text in them is no picture, which lets the last check see whether shot 41 was written
    // over.
    for (int i = 1; i <= 41; ++i) {
        char name[32];
        std::snprintf(name, sizeof(name), "shots/shot%04d.jpg", i);
        testfiles::WriteFile(logs_ / name, "taken");
    }
    ASSERT_TRUE(manager_->TakeScreenshot(nullptr));
    EXPECT_NE(testfiles::ReadFile(logs_ / "shots/shot0042.jpg"), "<missing>");
    EXPECT_EQ(testfiles::ReadFile(logs_ / "shots/shot0041.jpg"), "taken") << "no shot is overwritten";
}

TEST_F(StartedManager, TheCameraStartsAtTheOriginAndTheFieldOfViewSetsTheActorDetail) {
    kvTransform transform{};
    manager_->GetCameraTransform(&transform);
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    EXPECT_EQ(std::memcmp(&transform, &identity, sizeof(transform)), 0);
    EXPECT_FLOAT_EQ(manager_->GetFov(), 1.9191511f) << "the manager's own value until it is set";

    // The detail factor moves against the field of view: the full GENMGR_CameraFov gives 1, half
    // of it gives 2.
    manager_->SetFov(GENMGR_CameraFov);
    EXPECT_FLOAT_EQ(kvActor_GetLodFactor(), 1.0f);
    manager_->SetFov(GENMGR_CameraFov / 2);
    EXPECT_FLOAT_EQ(kvActor_GetLodFactor(), 2.0f);
    // The factor is read without naming a manager, so it is shared state; it goes back to 1 for
    // the tests that follow.
    manager_->SetFov(GENMGR_CameraFov);

    // A point straight ahead lands in the middle of the view.
    kvVector3 forward;
    kvTransform_GetForward(&transform, &forward);
    const kvVector3 ahead{forward.X * 10, forward.Y * 10, forward.Z * 10};
    kvVector3 screen{};
    ASSERT_TRUE(manager_->ProjectPoint(&ahead, &screen));
    EXPECT_NEAR(screen.X, ScreenWidth / 2.0, 1.0);
    EXPECT_NEAR(screen.Y, ScreenHeight / 2.0, 1.0);
    // The limits run left, right, top, bottom, so the view shrinks to the upper left quarter. On a
    // 640 x 480 screen the middle would move from 320, 240 to 160, 120.
    manager_->SetViewRect(0, ScreenWidth / 2, 0, ScreenHeight / 2);
    ASSERT_TRUE(manager_->ProjectPoint(&ahead, &screen));
    EXPECT_NEAR(screen.X, ScreenWidth / 4.0, 1.0) << "the camera follows the view rectangle";
}

TEST_F(StartedManager, SoundsPlayStopAndFollowTheEffectsSwitch) {
    ASSERT_TRUE(manager_->HasSoundSystem());
    const std::uint32_t sound = manager_->LoadSound(".\\sound\\blip.wav");
    ASSERT_NE(sound, 0u);
    const std::uint32_t voice = manager_->PlaySound(sound, false, 1.0f, 0.0f, 0.0f);
    // The first play of a loaded sound answers with the sound's own handle, which is why the later
    // calls can use either of the two.
    ASSERT_EQ(voice, sound);
    EXPECT_TRUE(manager_->IsSoundPlaying(voice));
    manager_->StopSound(0);
    manager_->StopSound(kvSound_Disabled);
    EXPECT_TRUE(manager_->IsSoundPlaying(voice)) << "0 and -1 are ignored";
    manager_->StopSound(voice);
    EXPECT_FALSE(manager_->IsSoundPlaying(voice));
    EXPECT_FALSE(manager_->IsSoundPlaying(0));

    // With a sound system the answer reports success, not the switch, and the volume is kept
    // although the effects go off. Playing is then refused with kvSound_Disabled instead of 0.
    EXPECT_TRUE(manager_->SetSoundVolume(false, 0.5f));
    EXPECT_FLOAT_EQ(manager_->GetSoundVolume(), 0.5f);
    EXPECT_EQ(manager_->PlaySound(sound, false, 1.0f, 0.0f, 0.0f), kvSound_Disabled);
    EXPECT_TRUE(manager_->SetSoundVolume(true, 1.0f));
    EXPECT_NE(manager_->PlaySound(sound, true, 1.0f, 0.0f, 0.0f), 0u);
    EXPECT_TRUE(manager_->ModifySound(sound, 0.5f, 0.0f, 1.0f));
    manager_->FreeSound(sound);
    EXPECT_FALSE(manager_->IsSoundPlaying(sound));
}

TEST_F(StartedManager, MusicPlaysToItsEndThroughTheManager) {
    kvSoundMusic* music = manager_->LoadMusic(".\\music\\track.mp3");
    ASSERT_NE(music, nullptr);
    ASSERT_TRUE(manager_->PlayMusic(music));
    EXPECT_TRUE(manager_->SetMusicVolume(true, 0.5f));
    EXPECT_FLOAT_EQ(manager_->GetMusicVolume(), 0.5f);
    EXPECT_TRUE(manager_->IsMusicPlaying(music));
    // The track moves on as the test pulls frames. The cap of three seconds keeps a track that
    // never ends from hanging the test; the half second track needs at least 11 pulls of 1024
    // frames, 11264 in total, and must be over before 22050.
    std::size_t pulled = 0;
    while (manager_->IsMusicPlaying(music) && pulled < 22050u * 3) {
        pt::PullSoundFrames(1024);
        pulled += 1024;
    }
    EXPECT_FALSE(manager_->IsMusicPlaying(music));
    EXPECT_LT(pulled, 22050u);
    EXPECT_TRUE(manager_->StopMusic(music));
    manager_->FreeMusic(music);
    EXPECT_FALSE(manager_->PlayMusic(nullptr));
    manager_->FreeMusic(nullptr);
}

TEST_F(StartedManager, WorldsAreSharedByNameAndAFailedLoadThrows) {
    kvWorld* empty = manager_->LoadWorld(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(manager_->LoadWorld(nullptr, 0x100), empty) << "an unnamed world is never shared";
    testfiles::WriteFile(logs_ / "worlds/bad.bsp", "not a world");
    try {
        manager_->LoadWorld(".\\worlds\\bad.bsp", 1);
        FAIL() << "no throw";
    } catch (const EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "World Load failed");
    }
    EXPECT_NE(testfiles::ReadFile(logs_ / "logs/Init.Log").find(" EXCEPTION: Loading world failed!\n"),
              std::string::npos);
    manager_->RemoveWorld(empty);
}

// --- without a sound system

TEST(ManagerWithoutSound, SoundAndMusicServicesAnswerQuietly) {
    testsupport::TestGenMgr manager;
    EXPECT_FALSE(manager.HasSoundSystem());
    EXPECT_EQ(manager.LoadSound(".\\sound\\blip.wav"), 0u);
    // Handle 1 was never loaded. Without a sound system the answer is 0, not the kvSound_Disabled
    // that switched-off effects give.
    EXPECT_EQ(manager.PlaySound(1, false, 1, 0, 1), 0u);
    EXPECT_FALSE(manager.ModifySound(1, 1, 0, 1));
    EXPECT_FALSE(manager.IsSoundPlaying(1));
    manager.StopSound(1);
    manager.FreeSound(1);
    EXPECT_EQ(manager.LoadMusic(".\\music\\track.mp3"), nullptr);
    EXPECT_TRUE(manager.SetSoundVolume(true, 0.5f)) << "the switch itself is the answer";
    EXPECT_FALSE(manager.SetSoundVolume(false, 0.5f));
    EXPECT_TRUE(manager.SetMusicVolume(true, 0.5f));
    EXPECT_FLOAT_EQ(manager.GetSoundVolume(), 0.0f) << "nothing stored without a sound system";
}

// --- building transforms

TEST(ManagerTransforms, RotationsApplyAboutZThenXThenYAndThePositionLast) {
    const kvVector3 position{1, 2, 3};
    const kvVector3 angles{30, 45, 60};  // degrees about X, Y, Z
    kvTransform built;
    GENMGR::BuildTransform(&built, &position, &angles);

    kvTransform x, y, z, zx, expected;
    const float toRadians = 3.1415927f / 180.0f;
    kvTransform_SetRotationX(&x, 30 * toRadians);
    kvTransform_SetRotationY(&y, 45 * toRadians);
    kvTransform_SetRotationZ(&z, 60 * toRadians);
    kvTransform_Multiply(&x, &z, &zx);         // Z applies first
    kvTransform_Multiply(&y, &zx, &expected);  // Y last
    // The rotation is read as nine floats in a row from AX on. The translation is checked on its
    // own, since the product of three rotations carries none.
    const float* b = &built.AX;
    const float* e = &expected.AX;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(b[i], e[i], 1e-5f) << i;
    EXPECT_FLOAT_EQ(built.Translation.X, 1);
    EXPECT_FLOAT_EQ(built.Translation.Y, 2);
    EXPECT_FLOAT_EQ(built.Translation.Z, 3);

    // Another order gives another rotation, so the test sees the order.
    kvTransform other;
    kvTransform_Multiply(&z, &x, &other);
    kvTransform_Multiply(&y, &other, &other);
    // Summed over the nine elements, the wrong order must be off by more than 0.1, far above the
    // 1e-5 allowed for the right one.
    float difference = 0;
    for (int i = 0; i < 9; ++i) difference += std::fabs((&other.AX)[i] - e[i]);
    EXPECT_GT(difference, 0.1f);

    kvTransform plain;
    // Null for both parts means no movement and no turn, so the result is the exact identity.
    GENMGR::BuildTransform(&plain, nullptr, nullptr);
    kvTransform identity;
    kvTransform_SetIdentity(&identity);
    EXPECT_EQ(std::memcmp(&plain, &identity, sizeof(plain)), 0);
}

}  // namespace genmgr_services_test
