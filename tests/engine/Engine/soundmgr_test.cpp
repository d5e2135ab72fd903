// The host's sound manager: sounds loaded by name through the file system, running
// without a device, and the sample installation's sounds and music heard in the output.
#include "engine/Engine/soundmgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/list.h"
#include "base/paths.h"
#include "host/vfile.h"
#include "platform/testing_sound.h"
#include "platform/win32/profile.h"
#include "tests/support/engineerrors.h"
#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tools/mksound/soundwriter.h"

namespace soundmgrtest {

namespace pt = platform::testing;
namespace sw = soundwriter;

// Rate of the dummy output, of the short wave and of the installed wave compared below, so nothing
// is resampled on the way.
constexpr int kRate = 22050;

HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2300)); }

// Opens the disk folder the manager loads from. SetBaseFolder has to come first, and the caller
// closes the result once the manager using it is destroyed.
kvVFile* OpenFolder() {
    return kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr, VFileOpen::ReadOnly | VFileOpen::Directory);
}

// 64 mono frames of a rising ramp that repeats every 8: -12000, -9000 and so on up to 9000.
std::string ShortWav() {
    std::string pcm;
    for (int i = 0; i < 64; ++i) {
        // The value goes through int16 to uint16 so that the bytes of a negative sample are split
        // without its sign.
        const auto s = static_cast<std::uint16_t>(static_cast<std::int16_t>((i % 8) * 3000 - 12000));
        pcm.push_back(static_cast<char>(s & 0xFF));
        pcm.push_back(static_cast<char>(s >> 8));
    }
    return sw::EncodeWav({kRate, 16, 1}, pcm);
}

class SoundManager : public ::testing::Test {
protected:
    void SetUp() override {
        // The mixed case of the name matters: the tests ask for this file in other spellings.
        testfiles::WriteFile(folder / "sound/Blip.wav", ShortWav());
        // The game's files are found from the base folder, music from the working folder:
        // in the client both are the installation.
        ASSERT_TRUE(SetBaseFolder(folder.path().string()));
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, kRate);
        files = OpenFolder();
        ASSERT_NE(files, nullptr);
    }
    void TearDown() override {
        // The tests destroy their manager before this, so nothing loads through the file system
        // any more when it closes.
        kvVFile_Close(files);
        pt::ResetSoundTesting();
        EXPECT_EQ(pt::LiveSoundBuffers(), 0);
        EXPECT_EQ(pt::LiveDirectSoundObjects(), 0);
    }
    // The order of these members counts. They are destroyed in reverse, so working goes before the
    // folder whose path it was given, and saved goes last.
    testfiles::SavedFolders saved;
    testfiles::TempFolder folder;
    testfiles::WorkingFolder working{folder.path()};
    kvVFile* files = nullptr;
};

TEST_F(SoundManager, LoadsSoundsByNameWithoutRegardToCase) {
    GENSOUNDMGR manager;
    ASSERT_EQ(SoundMgr_Create(&manager, FakeWindow(), 7, 9, files), &manager);
    EXPECT_EQ(manager.Flags, 0);
    ASSERT_NE(SoundMgr_GetSoundSystem(&manager), nullptr);
    // The name differs in case from the file on disk in both the folder and the file part; the
    // second load differs only in the folder.
    const std::uint32_t first = SoundMgr_LoadSound(&manager, ".\\SOUND\\blip.wav");
    const std::uint32_t second = SoundMgr_LoadSound(&manager, ".\\sound\\Blip.wav");
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second) << "each load is a sound of its own";
    // Loading returns an id without adding a node, so freeing such a sound falls to the sound
    // system when the manager is destroyed.
    EXPECT_FALSE(manager.SoundList->HasNext()) << "loaded sounds are not listed";
    EXPECT_EQ(kvSound_PlaySound(manager.SoundSystem, first, 1, 0, 0, 0), first);
    SoundMgr_Destroy(&manager);
    // The manager itself is on the stack and outlives the call, which clears the pointer it held.
    EXPECT_EQ(manager.SoundSystem, nullptr);
}

TEST_F(SoundManager, AMissingFileGivesZeroAndLogsNothingItself) {
    GENSOUNDMGR manager;
    SoundMgr_Create(&manager, FakeWindow(), 0, 0, files);
    testsupport::EngineErrors errors;
    EXPECT_EQ(SoundMgr_LoadSound(&manager, ".\\sound\\missing.wav"), 0u);
    // The count is still zero here, so the errors found after the next load can only come from the
    // bad wave.
    EXPECT_EQ(errors.Count(), 0);
    // Twelve bytes with the right marks but no chunks, so the file is found and opened and it is
    // the wave reader that refuses it.
    testfiles::WriteFile(folder / "sound/bad.wav", "RIFF....WAVE");
    EXPECT_EQ(SoundMgr_LoadSound(&manager, ".\\sound\\bad.wav"), 0u);
    EXPECT_GT(errors.Count(), 0) << "a bad wave is the sound system's error";
    SoundMgr_Destroy(&manager);
}

TEST_F(SoundManager, WithoutASoundDeviceTheGameRunsSilent) {
    // Set after the reset in SetUp and before the manager is created, since the device is opened
    // during SoundMgr_Create.
    pt::FailSoundCall(pt::SoundCall::DirectSoundCreate, DSERR_NODRIVER);
    GENSOUNDMGR manager;
    // Creation still succeeds; only the sound system is null, and a load has to return 0 without
    // using it.
    ASSERT_EQ(SoundMgr_Create(&manager, FakeWindow(), 0, 0, files), &manager);
    EXPECT_EQ(SoundMgr_GetSoundSystem(&manager), nullptr);
    EXPECT_EQ(SoundMgr_LoadSound(&manager, ".\\sound\\Blip.wav"), 0u);
    SoundMgr_Destroy(&manager);
}

TEST_F(SoundManager, DestroyFreesTheListedSounds) {
    GENSOUNDMGR manager;
    SoundMgr_Create(&manager, FakeWindow(), 0, 0, files);
    const std::uint32_t id = SoundMgr_LoadSound(&manager, ".\\sound\\Blip.wav");
    ASSERT_NE(id, 0u);
    // Loading does not fill the list, so the node is built by hand. It owns its entry, and the
    // entry holds the id to free.
    auto* node = new LIST();
    node->SetOwnedData(new GENSOUNDENTRY{0, id});
    manager.SoundList->Append(node);
    // Destroying the manager has to pass over a node whose data is null.
    manager.SoundList->Append(new LIST());  // a node without an entry
    EXPECT_EQ(pt::LiveSoundBuffers(), 2);   // the primary buffer and the sound
    SoundMgr_Destroy(&manager);
    EXPECT_EQ(manager.SoundList, nullptr);
}

// --- the sample installation, heard ---

class SampleSounds : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        testfiles::InstallationTest::SetUp();
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, kRate);
    }
    void TearDown() override {
        pt::ResetSoundTesting();
        EXPECT_EQ(pt::LiveSoundBuffers(), 0);
        EXPECT_EQ(pt::LiveMusicObjects(), 0);
    }
};

// Doubles, so that a sum of two voices can go beyond 16 bits before it is clamped.
struct Frame {
    double left, right;
};

// The installed wave's frames, as the mixer reads them.
std::vector<Frame> WaveFrames(const std::string& bytes) {
    // The layout comes from the sound system's own parser. A file that does not parse or is not
    // 16-bit gives no frames, which the caller's check on the size turns into a failure.
    kvWaveLayout layout{};
    std::vector<Frame> frames;
    if (!kvSound_ParseWave(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), &layout)) return frames;
    const int channels = layout.Format.nChannels;
    const std::size_t block = layout.Format.nBlockAlign;
    if (layout.Format.wBitsPerSample != 16) return frames;
    // The bound takes whole blocks only, so a partial frame at the end of the data is left out.
    for (std::size_t at = layout.DataOffset; at + block <= std::size_t{layout.DataOffset} + layout.DataSize; at += block) {
        auto sample = [&](std::size_t offset) {
            // The bytes are made unsigned before they are joined, or a low byte of 0x80 and up
            // would spread its sign over the high one. The outer cast brings the sign back: 80 C1
            // gives -16000.
            return double(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[at + offset]) |
                                                    static_cast<std::uint8_t>(bytes[at + offset + 1]) << 8));
        };
        // The right sample of a stereo frame lies 2 bytes after the left; a mono sample is used
        // for both sides.
        frames.push_back({sample(0), channels == 2 ? sample(2) : sample(0)});
    }
    return frames;
}

double Gain(LONG millibels) { return std::pow(10.0, millibels / 2000.0); }

TEST_F(SampleSounds, TheInstalledWaveSoundsInTwoVoicesAndTheMenuTrackPlaysToItsEnd) {
    testfiles::SavedFolders saved;
    ASSERT_TRUE(SetBaseFolder(Install().string()));
    testfiles::WorkingFolder working(Install());
    kvVFile* files = OpenFolder();
    ASSERT_NE(files, nullptr);
    GENSOUNDMGR manager;
    SoundMgr_Create(&manager, FakeWindow(), 0, 0, files);
    kvSoundSystem* system = SoundMgr_GetSoundSystem(&manager);
    ASSERT_NE(system, nullptr);
    ASSERT_EQ(system->MusicReady, 1);

    // A 22,050 Hz stereo wave, mixed at its own rate so each output frame is one of its frames.
    const char* const kWave = ".\\sound\\SFX\\door_open.wav";
    const std::vector<Frame> wave = WaveFrames(testfiles::ReadFile(Install() / "sound/SFX/door_open.wav"));
    ASSERT_GT(wave.size(), 4096u);
    const std::uint32_t id = SoundMgr_LoadSound(&manager, kWave);
    ASSERT_NE(id, 0u);
    // The sound is idle and plays itself. The next play finds it busy and gets a voice, and as
    // nothing is pulled in between, both start on the same output frame.
    const std::uint32_t first = kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0);
    const std::uint32_t second = kvSound_PlaySound(system, id, 0.9f, 0.25f, 0.0f, 0);
    ASSERT_EQ(first, id);
    ASSERT_NE(second, 0u);
    ASSERT_NE(second, first);
    // 0.9 is -1000 mB; pan 0.25 is 2500 mB towards the right, so the left loses 2500 more.
    const double left = 1.0 + Gain(-1000) * Gain(-2500);
    // A pan to the right leaves the right side at the voice's full gain: 1 + 0.316 = 1.316. The
    // left gets only about 1.018.
    const double right = 1.0 + Gain(-1000);
    const std::vector<std::int16_t> out = pt::PullSoundFrames(4096);
    ASSERT_EQ(out.size(), 2u * 4096);
    double loudest = 0;
    for (std::size_t i = 0; i < 4096; ++i) {
        SCOPED_TRACE(i);
        // The output is held to 16 bits: a right sample of 30000 would come to about 39490 and has
        // to arrive as 32767.
        const double l = std::clamp(wave[i].left * left, -32768.0, 32767.0);
        const double r = std::clamp(wave[i].right * right, -32768.0, 32767.0);
        ASSERT_NEAR(out[2 * i], l, 3.0);
        ASSERT_NEAR(out[2 * i + 1], r, 3.0);
        loudest = std::max(loudest, std::abs(l));
    }
    EXPECT_GT(loudest, 1000.0) << "the stretch compared is not silence";
    EXPECT_EQ(kvSound_IsSoundPlaying(system, first), 1);
    EXPECT_EQ(kvSound_IsSoundPlaying(system, second), 1);

    char track[256] = {};
    // The path is relative, so the file is found through the working folder set above.
    GetPrivateProfileStringA("MENU", "Track", "", track, sizeof(track), ".\\ini\\bgmusic.ini");
    ASSERT_STRNE(track, "");
    kvSoundMusic* music = kvSound_LoadMusic(system, track);
    ASSERT_NE(music, nullptr) << track;
    ASSERT_EQ(kvSound_PlayMusic(system, music), 1);
    // This stops both door voices, so the loudness measured below comes from the music.
    kvSound_EnableEffects(system, 0);  // the track alone from here
    double heard = 0;
    std::size_t pulled = 0;
    // The limit of ten seconds, 220500 frames, ends the loop if the track never stops.
    while (kvSound_IsMusicPlaying(system, music) && pulled < 10u * kRate) {
        for (std::int16_t s : pt::PullSoundFrames(2048)) heard = std::max(heard, std::abs(double(s)));
        pulled += 2048;
    }
    EXPECT_EQ(kvSound_IsMusicPlaying(system, music), 0) << "the track ends";
    // The bounds are 66150 and 132300 frames. Counting in steps of 2048 overshoots the end by
    // about 0.09 seconds at most, well inside them.
    EXPECT_GT(pulled, 3u * kRate) << "the menu track lasts about four seconds";
    EXPECT_LT(pulled, 6u * kRate);
    EXPECT_GT(heard, 1000.0);
    // Music belongs to the system, so it is freed while the system still exists; TearDown then
    // expects no music object to be left.
    kvSound_FreeMusic(system, music);
    SoundMgr_Destroy(&manager);
    kvVFile_Close(files);
}

}  // namespace soundmgrtest
