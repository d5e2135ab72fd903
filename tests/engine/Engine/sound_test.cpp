// The sound system over the layer's DirectSound: the wave reader, voices and their ids,
// the values each DirectSound call is given, and what reaches the dummy output.
#include "engine/Engine/sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/vfile.h"
#include "platform/testing_sound.h"
#include "platform/win32/kernel.h"
#include "tests/support/engineerrors.h"
#include "tools/mksound/soundwriter.h"
#include "tests/support/vfiles.h"

namespace pt = platform::testing;
namespace sw = soundwriter;

namespace {

// The dummy output runs at the rate of the waves built here, so one pulled output frame stands for
// one sample frame and the tests can compare them index by index.
constexpr int kRate = 22050;

// No window stands behind this value; the opening test checks that the same handle reaches
// DirectSound.
HWND FakeWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x2100)); }

// Writes each sample low byte first, as WAV data holds it. The cast to unsigned comes before the
// shift so that a negative sample gives its plain high byte: -16000 is 0xC180 and becomes 80 C1.
std::string Pcm16(const std::vector<std::int16_t>& samples) {
    std::string bytes;
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        bytes.push_back(static_cast<char>(u & 0xFF));
        bytes.push_back(static_cast<char>(u >> 8));
    }
    return bytes;
}

const sw::PcmFormat kMono16{kRate, 16, 1};
// Eight distinct values with both signs, so a shifted, swapped or sign-damaged sample shows up in
// a comparison. As 16-bit mono they make 16 bytes of data.
const std::vector<std::int16_t> kSamples = {20000, -16000, 12000, -8000, 4000, 30000, -30000, 100};

// Turns hundredths of a decibel into an amplitude factor: -1000 is -10 dB, or 10^-0.5, about
// 0.316. DSBVOLUME_MIN counts as full silence, not as the tiny factor the formula would give.
double Gain(LONG millibels) { return millibels <= DSBVOLUME_MIN ? 0.0 : std::pow(10.0, millibels / 2000.0); }

// Gives each test a newly opened system over the dummy output. The primary buffer is live from the
// start, so every count of live buffers in these tests includes it.
class SoundSystem : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset clears what an earlier test left behind, and the dummy output is chosen before
        // the system is created so that the device opens onto it.
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, kRate);
        system = kvSound_CreateSystem(FakeWindow());
        ASSERT_NE(system, nullptr);
        ASSERT_TRUE(pt::SoundOutput().dummy);
    }
    void TearDown() override {
        // The system goes first and the counts are read last, so a sound, voice or device object
        // that it failed to release fails the test here even when the body passed.
        kvSound_DestroySystem(system);
        pt::ResetSoundTesting();
        EXPECT_EQ(pt::LiveSoundBuffers(), 0);
        EXPECT_EQ(pt::LiveDirectSoundObjects(), 0);
    }
    // The memory file ends with this call, so whatever plays later has to come from what the
    // system took from it during the load.
    std::uint32_t Load(const std::string& bytes) {
        testfiles::MemoryVFile file(bytes);
        return kvSound_LoadSound(system, file.handle);
    }
    // Repeats kSamples to the wanted length. Eight frames end almost at once; tests that need a
    // sound still playing ask for 4000, about 0.18 seconds at 22050 Hz.
    std::uint32_t LoadSamples(std::size_t frames = 8) {
        std::vector<std::int16_t> samples;
        for (std::size_t i = 0; i < frames; ++i) samples.push_back(kSamples[i % kSamples.size()]);
        return Load(sw::EncodeWav(kMono16, Pcm16(samples)));
    }
    // Looks the id up in the core, where voices are found as well as sounds. An unknown id fails
    // the test but returns an empty record, so the test goes on without reading through a null
    // pointer.
    pt::SoundBufferRecord RecordOf(std::uint32_t id) {
        SoundBuffer* record = DSound_Find(system->Core, id);
        EXPECT_NE(record, nullptr) << "id " << id;
        return record ? pt::SoundBufferRecordOf(record->Buffer) : pt::SoundBufferRecord{};
    }
    kvSoundSystem* system = nullptr;
};

// --- the wave reader ---

struct WaveCase {
    const char* name;
    std::string file;
    bool parses;
    // Follows parses unless a row gives a fourth value. Members are initialised in the order they
    // are declared, so parses has to stay above this one.
    bool loads = parses;  // the device also takes the format
};

// The RIFF length counts from offset 8, so a length of L ends at 8 + L. With 4 + 1 the end is 13:
// the fmt chunk at 12 is still read, but the data chunk at 36 is not reached. With 4 + 24 the end
// is 36, and a chunk starting right there is outside; one more byte brings it in. The tests below
// run every row through the parser alone and through a full load.
std::vector<WaveCase> WaveCases() {
    const std::string pcm = Pcm16(kSamples);
    // This file is 60 bytes: RIFF header to 12, fmt header to 20, fmt body to 36, data header to
    // 44, then 16 bytes of samples. The truncated rows cut inside each of these parts in turn, at
    // 10, 16, 30, 40 and 59.
    const std::string plain = sw::EncodeWav(kMono16, pcm);
    return {
        {"plain", plain, true},
        {"data before fmt", sw::WavDataBeforeFormat(kMono16, pcm), true},
        {"12-byte fmt", sw::WavWithFormatSize(kMono16, pcm, 12), false},
        {"14-byte fmt", sw::WavWithFormatSize(kMono16, pcm, 14), true, false},  // no bits per sample
        {"odd chunk with pad", sw::WavWithOddChunk(kMono16, pcm, "LIST", 5), true},
        {"data past end", sw::WavWithDataPastEnd(kMono16, pcm, 2), false},
        // Chunks are walked while they start inside the RIFF length, and read to their
        // own end in the file. Plain layout: "fmt " header at 12, "data" header at 36.
        {"riff length past end", sw::WavWithRiffLengthPastEnd(kMono16, pcm, 1), true},
        {"riff length past end, no data", sw::EncodeRiff({sw::FormatChunk(kMono16)}, 4 + 24 + 100), false},
        {"riff length covers only the fmt header", sw::EncodeRiff({sw::FormatChunk(kMono16), sw::DataChunk(pcm)}, 4 + 1),
         false},
        {"riff length ends inside fmt", sw::EncodeRiff({sw::FormatChunk(kMono16), sw::DataChunk(pcm)}, 4 + 10), false},
        {"riff length ends at data", sw::EncodeRiff({sw::FormatChunk(kMono16), sw::DataChunk(pcm)}, 4 + 24), false},
        {"riff length ends inside data header", sw::EncodeRiff({sw::FormatChunk(kMono16), sw::DataChunk(pcm)}, 4 + 24 + 1),
         true},
        {"riff length of fmt and data headers only",
         sw::EncodeRiff({sw::FormatChunk(kMono16), sw::DataChunk(pcm)}, 4 + 24 + 8), true},
        {"riff length zero", sw::EncodeRiff({sw::FormatChunk(kMono16), sw::DataChunk(pcm)}, 0), false},
        {"short riff length, data past end",
         sw::EncodeRiff({sw::FormatChunk(kMono16), sw::Chunk{"data", pcm, static_cast<std::uint32_t>(pcm.size() + 2), false}},
                        4 + 24 + 8),
         false},
        {"short riff length, cut in data body", sw::Truncated(sw::EncodeRiff({sw::FormatChunk(kMono16), sw::DataChunk(pcm)}, 4 + 24 + 8),
                                                              plain.size() - 1),
         false},
        {"cut in riff header", sw::Truncated(plain, 10), false},
        {"cut in fmt header", sw::Truncated(plain, 16), false},
        {"cut in fmt body", sw::Truncated(plain, 30), false},
        {"cut in data header", sw::Truncated(plain, 40), false},
        {"cut in data body", sw::Truncated(plain, plain.size() - 1), false},
        {"not riff", "RIFX" + plain.substr(4), false},
        {"not wave", plain.substr(0, 8) + "WAVX" + plain.substr(12), false},
        {"no data", sw::EncodeRiff({sw::FormatChunk(kMono16)}), false},
        {"no fmt", sw::EncodeRiff({sw::DataChunk(pcm)}), false},
        {"empty", "", false},
    };
}

TEST(WaveReader, LayoutsThatLoadAndLayoutsThatFail) {
    const std::string pcm = Pcm16(kSamples);
    for (const WaveCase& c : WaveCases()) {
        SCOPED_TRACE(c.name);
        kvWaveLayout layout{};
        // The parser works on the bytes in memory and reports where the samples lie as an offset
        // and a size; it needs no device or system.
        const bool parsed = kvSound_ParseWave(reinterpret_cast<const std::uint8_t*>(c.file.data()), c.file.size(), &layout);
        ASSERT_EQ(parsed, c.parses);
        if (!parsed) continue;
        ASSERT_EQ(layout.DataSize, pcm.size());
        // The sum is widened to 64 bits so that it cannot wrap round and pass by mistake. The
        // check also has to come before substr, which throws when the offset lies past the end.
        ASSERT_LE(std::uint64_t{layout.DataOffset} + layout.DataSize, c.file.size());
        EXPECT_EQ(c.file.substr(layout.DataOffset, layout.DataSize), pcm);
        // Only fields that fit in a 14-byte fmt chunk are compared, because that layout parses too
        // and has no bits per sample to check.
        EXPECT_EQ(layout.Format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(layout.Format.nChannels, 1);
        EXPECT_EQ(layout.Format.nSamplesPerSec, DWORD{kRate});
        EXPECT_EQ(layout.Format.nBlockAlign, 2);
    }
}

TEST(WaveReader, AnEmptyDataChunkGivesWayToALaterOne) {
    const std::string pcm = Pcm16(kSamples);
    // The fmt chunk comes last and the empty data chunk first, so the reader must neither settle
    // for the first data chunk nor stop before it has seen the format.
    const std::string file = sw::EncodeRiff({sw::DataChunk(""), sw::DataChunk(pcm), sw::FormatChunk(kMono16)});
    kvWaveLayout layout{};
    ASSERT_TRUE(kvSound_ParseWave(reinterpret_cast<const std::uint8_t*>(file.data()), file.size(), &layout));
    EXPECT_EQ(layout.DataSize, pcm.size());
}

TEST_F(SoundSystem, LoadingEachLayoutGivesAnIdOrFailsWithALoggedError) {
    for (const WaveCase& c : WaveCases()) {
        SCOPED_TRACE(c.name);
        // Taken afresh for each layout, since sounds loaded in earlier rounds keep their buffers
        // until TearDown and the total keeps rising.
        const int live = pt::LiveSoundBuffers();
        testsupport::EngineErrors errors;
        const std::uint32_t id = Load(c.file);
        // This looks at loads, not parses: the 14-byte fmt row gets through the parser but must
        // still end as a failed load with no buffer left.
        if (c.loads) {
            EXPECT_NE(id, 0u);
            EXPECT_EQ(pt::LiveSoundBuffers(), live + 1);
            EXPECT_EQ(errors.Count(), 0);
        } else {
            EXPECT_EQ(id, 0u);
            EXPECT_EQ(pt::LiveSoundBuffers(), live);
            EXPECT_GT(errors.Count(), 0);
        }
    }
}

TEST_F(SoundSystem, ABufferThatCannotBeMadeOrFilledFailsTheLoad) {
    const std::string wav = sw::EncodeWav(kMono16, Pcm16(kSamples));
    // The first failure comes before there is a buffer, the second after one was made, so the
    // second round also shows that a buffer which could not be filled is released again.
    for (pt::SoundCall call : {pt::SoundCall::CreateSoundBuffer, pt::SoundCall::Lock}) {
        // One call uses the failure up, which is why the load after the loop succeeds without a
        // reset.
        pt::FailSoundCall(call, DSERR_OUTOFMEMORY);
        testsupport::EngineErrors errors;
        EXPECT_EQ(Load(wav), 0u);
        EXPECT_GT(errors.Count(), 0);
        EXPECT_EQ(pt::LiveSoundBuffers(), 1) << "the primary buffer alone";
    }
    EXPECT_EQ(Load(wav), 1u) << "ids are taken only by loaded sounds";
}

// --- opening ---

TEST_F(SoundSystem, OpensWithPriorityLevelAndTheFirstPrimaryFormat) {
    const pt::DirectSoundRecord device = pt::DirectSoundRecordOf(system->Core->DirectSound);
    EXPECT_EQ(device.window, FakeWindow());
    EXPECT_EQ(device.level, DWORD{DSSCL_PRIORITY});
    // No SetFormat failure is set here, so the format offered first stands.
    // NoAcceptedPrimaryFormatStillPlays covers the refusals.
    const WAVEFORMATEX format = pt::SoundBufferRecordOf(system->Core->Primary).format;
    EXPECT_EQ(format.nSamplesPerSec, 22050u);
    EXPECT_EQ(format.wBitsPerSample, 16);
    EXPECT_EQ(format.nChannels, 2);
    // Block align is 2 channels of 2 bytes, and the bytes per second follow from it: 22050 * 4 =
    // 88200.
    EXPECT_EQ(format.nBlockAlign, 4);
    EXPECT_EQ(format.nAvgBytesPerSec, 88200u);
    EXPECT_EQ(system->EffectsEnabled, 1);
    EXPECT_FLOAT_EQ(system->EffectsVolume, 1.0f);
}

TEST(SoundSystemOpen, FailuresOfTheDeviceGiveNoSystemAndLeaveNothingOpen) {
    // Each later call fails with more already open: after DirectSoundCreate there is a device
    // object to release, so the last two rounds check the undoing as well as the null result.
    for (pt::SoundCall call : {pt::SoundCall::DirectSoundCreate, pt::SoundCall::SetCooperativeLevel,
                               pt::SoundCall::CreateSoundBuffer}) {
        pt::ResetSoundTesting();
        pt::UseDummySoundOutput(true, kRate);
        pt::FailSoundCall(call, DSERR_NODRIVER);
        testsupport::EngineErrors errors;
        EXPECT_EQ(kvSound_CreateSystem(FakeWindow()), nullptr);
        EXPECT_GT(errors.Count(), 0);
        EXPECT_EQ(pt::LiveSoundBuffers(), 0);
        EXPECT_EQ(pt::LiveDirectSoundObjects(), 0);
    }
    pt::ResetSoundTesting();
}

// The module's loads must balance: after the system (or its failed open) one load of
// our own is left, and a second free is refused.
bool OnlyOurLoadLeft(HMODULE ours) { return FreeLibrary(ours) == TRUE && FreeLibrary(ours) == FALSE; }

TEST(SoundSystemOpen, TheDeviceComesFromTheLoadedModuleWhichIsFreedAgain) {
    pt::ResetSoundTesting();
    pt::UseDummySoundOutput(true, kRate);
    // A load of our own keeps the module in place while the system comes and goes, so its handle
    // can be compared and the remaining loads counted by freeing.
    HMODULE ours = LoadLibraryA("DSOUND.DLL");
    ASSERT_NE(ours, nullptr);
    kvSoundSystem* system = kvSound_CreateSystem(FakeWindow());
    ASSERT_NE(system, nullptr);
    // Loading a module that is already loaded returns the same handle and adds one to its load
    // count; the system has to give that one back.
    EXPECT_EQ(system->Core->Library, ours);
    kvSound_DestroySystem(system);
    EXPECT_TRUE(OnlyOurLoadLeft(ours));

    // The check above used up our load, so the failed open needs a new one to count against.
    ours = LoadLibraryA("DSOUND.DLL");
    pt::FailSoundCall(pt::SoundCall::DirectSoundCreate, DSERR_NODRIVER);
    EXPECT_EQ(kvSound_CreateSystem(FakeWindow()), nullptr);
    EXPECT_TRUE(OnlyOurLoadLeft(ours)) << "a failed open frees the module";
    pt::ResetSoundTesting();
}

TEST(SoundSystemOpen, NoAcceptedPrimaryFormatStillPlays) {
    pt::ResetSoundTesting();
    pt::UseDummySoundOutput(true, kRate);
    // Twelve refusals in a row. The count of 12 read back below shows that opening made exactly
    // that many attempts and then went on without an accepted format.
    pt::FailSoundCall(pt::SoundCall::SetFormat, DSERR_BADFORMAT, 12);
    kvSoundSystem* system = kvSound_CreateSystem(FakeWindow());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(pt::SoundBufferRecordOf(system->Core->Primary).calls.setFormat, 12);
    const std::string wav = sw::EncodeWav(kMono16, Pcm16(kSamples));
    testfiles::MemoryVFile file(wav);
    const std::uint32_t id = kvSound_LoadSound(system, file.handle);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0), id);
    // There is no fixture in this test, so it closes its own system before the reset and the count
    // of live buffers.
    kvSound_DestroySystem(system);
    pt::ResetSoundTesting();
    EXPECT_EQ(pt::LiveSoundBuffers(), 0);
}

// --- voices and ids ---

TEST_F(SoundSystem, AnIdleSoundPlaysUnderItsOwnIdAndAPlayingOneGetsANewVoice) {
    // Long enough for the first play to be still running when the second one asks for a buffer.
    const std::uint32_t id = LoadSamples(4000);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0), id);
    EXPECT_EQ(kvSound_IsSoundPlaying(system, id), 1);
    const std::uint32_t voice = kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0);
    EXPECT_NE(voice, 0u);
    EXPECT_NE(voice, id);
    EXPECT_EQ(kvSound_IsSoundPlaying(system, voice), 1);
    // The first play used the sound's own buffer, so only the second one needed a duplicate.
    EXPECT_EQ(pt::DirectSoundRecordOf(system->Core->DirectSound).duplicateSoundBuffer, 1);
}

TEST_F(SoundSystem, TheNinthPlayFailsWhileEightSoundAndSucceedsOnceTheyEnd) {
    const std::uint32_t id = LoadSamples(4000);
    std::vector<std::uint32_t> ids;
    // The first play returns id itself and the others return new voices, so the sound's own buffer
    // counts towards the limit and ids[1] is the first real voice.
    for (int i = 0; i < kvSound_MaxVoices; ++i) {
        const std::uint32_t voice = kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0);
        ASSERT_NE(voice, 0u) << "play " << i;
        ids.push_back(voice);
    }
    testsupport::EngineErrors errors;
    EXPECT_EQ(kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0), 0u);
    EXPECT_GT(errors.Count(), 0);
    // The primary buffer and one for each play that succeeded: the refused play leaves none
    // behind.
    EXPECT_EQ(pt::LiveSoundBuffers(), 1 + kvSound_MaxVoices);

    // 4100 frames take every voice past the end of its 4000.
    pt::PullSoundFrames(4100);  // every voice runs out
    EXPECT_EQ(kvSound_IsSoundPlaying(system, id), 0);
    EXPECT_EQ(kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0), id) << "the idle sound plays itself";
    EXPECT_EQ(pt::LiveSoundBuffers(), 2) << "finished voices are pruned";
    EXPECT_EQ(kvSound_IsSoundPlaying(system, ids[1]), 0) << "a pruned voice id is not found";
    const std::uint32_t next = kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0);
    for (std::uint32_t old : ids) EXPECT_NE(next, old) << "ids never return";
    // The counter only rises: the sound had id 1 and its voices 2 to 8, so a new voice lies above
    // 8 even though those voices are gone.
    EXPECT_GT(next, ids.back());
}

TEST_F(SoundSystem, SoundsAndVoicesShareOneIdCounter) {
    const std::uint32_t a = LoadSamples(4000);
    // The comma operator runs both plays from left to right and keeps the second result. The first
    // returns a, and the second, made while a still plays, returns the new voice.
    const std::uint32_t voiceA = (kvSound_PlaySound(system, a, 1, 0, 0, 0), kvSound_PlaySound(system, a, 1, 0, 0, 0));
    const std::uint32_t b = LoadSamples();
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(voiceA, 2u);
    EXPECT_EQ(b, 3u);
    // Voices draw ids from the counter but are not counted as sounds: three ids are taken and the
    // count is 2.
    EXPECT_EQ(system->Core->SoundCount, 2u);
    kvSound_FreeSound(system, a);
    EXPECT_EQ(LoadSamples(), 4u);
    EXPECT_EQ(system->Core->SoundCount, 3u) << "not lowered by a free";
    // Neither 0 nor an id not yet given out belongs to a sound, so both plays fail.
    EXPECT_EQ(kvSound_PlaySound(system, 0, 1, 0, 0, 0), 0u);
    EXPECT_EQ(kvSound_PlaySound(system, 99, 1, 0, 0, 0), 0u);
}

TEST_F(SoundSystem, ALoopingPlayAsksTheBufferToLoop) {
    const std::uint32_t id = LoadSamples();
    ASSERT_EQ(kvSound_PlaySound(system, id, 1, 0, 0, 1), id);
    EXPECT_EQ(RecordOf(id).playFlags, DWORD{DSBPLAY_LOOPING});
    // A single pass of the 8 frames would be long over after 100.
    pt::PullSoundFrames(100);
    EXPECT_EQ(kvSound_IsSoundPlaying(system, id), 1);
}

TEST_F(SoundSystem, ARefusedPlayFailsWithALoggedError) {
    const std::uint32_t id = LoadSamples();
    // The sound is idle, so it is its own buffer that refuses to play; no voice is involved.
    pt::FailSoundCall(pt::SoundCall::Play, DSERR_INVALIDCALL);
    testsupport::EngineErrors errors;
    EXPECT_EQ(kvSound_PlaySound(system, id, 1, 0, 0, 0), 0u);
    EXPECT_GT(errors.Count(), 0);
}

// --- volume, pan and frequency ---

TEST_F(SoundSystem, ModifyGivesTheDeviceMillibelsPanAndFrequency) {
    const std::uint32_t id = LoadSamples(4000);
    ASSERT_EQ(kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0), id);
    // A first play at volume 1, pan 0 and frequency factor 0 makes no calls to set them. This
    // record is the starting point for the changes below.
    pt::SoundBufferRecord fresh = RecordOf(id);
    EXPECT_EQ(fresh.calls.setVolume, 0) << "full volume as it stands";
    EXPECT_EQ(fresh.calls.setPan, 0);
    EXPECT_EQ(fresh.calls.setFrequency, 0) << "factor 0 on a fresh buffer";

    ASSERT_EQ(kvSound_ModifySound(system, id, 0.25f, -0.5f, 1.5f), 1);
    const pt::SoundBufferRecord set = RecordOf(id);
    // Volume is linear in millibels, not in amplitude: (0.25 - 1) * 10000 = -7500. Pan is -0.5 *
    // 10000, and the frequency is the wave's own rate times the factor, 22050 * 1.5 = 33075.
    EXPECT_EQ(set.volume, -7500);
    EXPECT_EQ(set.pan, -5000);
    EXPECT_EQ(set.frequency, 33075u);

    ASSERT_EQ(kvSound_ModifySound(system, id, 0.25f, -0.5f, 1.5f), 1);
    EXPECT_EQ(RecordOf(id).calls.Total(), set.calls.Total()) << "unchanged values make no call";
    EXPECT_EQ(RecordOf(id).calls.setVolume, set.calls.setVolume);

    // PlaySound returns kvSound_Disabled while effects are off, so modifying that id has to
    // succeed without a buffer. An id that was never given out still fails.
    EXPECT_EQ(kvSound_ModifySound(system, kvSound_Disabled, 0.5f, 0, 0), 1);
    EXPECT_EQ(kvSound_ModifySound(system, 12345, 0.5f, 0, 0), 0);
}

TEST_F(SoundSystem, ARefusedModifyStopsAtTheRefusedCall) {
    const std::uint32_t id = LoadSamples();
    // Volume is set before pan and pan before frequency, so refusing the pan leaves the first done
    // and the last untouched.
    pt::FailSoundCall(pt::SoundCall::SetPan, DSERR_INVALIDPARAM);
    testsupport::EngineErrors errors;
    EXPECT_EQ(kvSound_ModifySound(system, id, 0.5f, 0.5f, 2.0f), 0);
    EXPECT_GT(errors.Count(), 0);
    EXPECT_EQ(RecordOf(id).calls.setVolume, 1);
    EXPECT_EQ(RecordOf(id).calls.setFrequency, 0);
    ASSERT_EQ(kvSound_ModifySound(system, id, 0.5f, 0.5f, 2.0f), 1) << "the pan is tried again";
    // The volume was remembered when it was set and is not sent again. The refused pan was not
    // remembered, so the same values still lead to a call for it.
    EXPECT_EQ(RecordOf(id).calls.setVolume, 1);
    EXPECT_EQ(RecordOf(id).pan, 5000);
    EXPECT_EQ(RecordOf(id).frequency, 44100u);
}

TEST_F(SoundSystem, EffectsVolumeScalesEveryVolume) {
    const std::uint32_t id = LoadSamples();
    ASSERT_EQ(kvSound_SetEffectsVolume(system, 0.0f), 1);
    // A setting of 0 gives a factor of 0.65, not silence, and a setting of 1 gives 1.0.
    EXPECT_FLOAT_EQ(system->EffectsVolume, 0.65f);
    ASSERT_EQ(kvSound_PlaySound(system, id, 1.0f, 0, 0, 0), id);
    // The factor is applied before the change to millibels: (1.0 * 0.65 - 1) * 10000 = -3500.
    EXPECT_EQ(RecordOf(id).volume, -3500);
    ASSERT_EQ(kvSound_SetEffectsVolume(system, 1.0f), 1);
    EXPECT_FLOAT_EQ(system->EffectsVolume, 1.0f);
    // The modify works out the volume with the new factor of 1.0, giving (0.5 - 1) * 10000 =
    // -5000.
    ASSERT_EQ(kvSound_ModifySound(system, id, 0.5f, 0, 0), 1);
    EXPECT_EQ(RecordOf(id).volume, -5000);
    EXPECT_EQ(kvSound_SetEffectsVolume(nullptr, 1.0f), 0);
}

// --- effects switch ---

TEST_F(SoundSystem, EffectsOffPlaysNothingAndStopsEveryBuffer) {
    const std::uint32_t a = LoadSamples(4000);
    const std::uint32_t b = LoadSamples(4000);
    // The second play gives a voice of a. With the looping b below, the switch has to stop a
    // sound's own buffer, a voice and a loop.
    const std::uint32_t voice = (kvSound_PlaySound(system, a, 1, 0, 0, 0), kvSound_PlaySound(system, a, 1, 0, 0, 0));
    ASSERT_EQ(kvSound_PlaySound(system, b, 1, 0, 0, 1), b);
    ASSERT_EQ(kvSound_EnableEffects(system, 0), 1);
    for (std::uint32_t id : {a, voice, b}) EXPECT_EQ(kvSound_IsSoundPlaying(system, id), 0) << id;
    // Read after the switch, so the comparison shows that a play with effects off never reaches
    // the buffer.
    const int plays = RecordOf(a).calls.play;
    EXPECT_EQ(kvSound_PlaySound(system, a, 1, 0, 0, 0), kvSound_Disabled);
    EXPECT_EQ(RecordOf(a).calls.play, plays);
    EXPECT_EQ(kvSound_IsSoundPlaying(system, kvSound_Disabled), 0);
    ASSERT_EQ(kvSound_EnableEffects(system, 1), 1);
    // Getting a itself back shows that it was idle: switching effects on again does not resume
    // what was stopped, or this play would need a new voice.
    EXPECT_EQ(kvSound_PlaySound(system, a, 1, 0, 0, 0), a);
    EXPECT_EQ(kvSound_EnableEffects(nullptr, 1), 0);
}

// --- freeing ---

TEST_F(SoundSystem, FreeingAVoiceIdFreesThatVoiceAloneAndTheSoundStillPlaysItsData) {
    const std::uint32_t id = LoadSamples(4000);
    ASSERT_EQ(kvSound_PlaySound(system, id, 1, 0, 0, 0), id);
    const std::uint32_t voice = kvSound_PlaySound(system, id, 1, 0, 0, 0);
    ASSERT_NE(voice, 0u);
    kvSound_FreeSound(system, voice);
    // The primary buffer and the sound's own are left.
    EXPECT_EQ(pt::LiveSoundBuffers(), 2);
    EXPECT_EQ(kvSound_IsSoundPlaying(system, id), 1);
    EXPECT_EQ(DSound_Find(system->Core, voice), nullptr);

    // The fallback voice is made from the shared wave data, which must still be whole.
    pt::FailSoundCall(pt::SoundCall::DuplicateSoundBuffer, DSERR_OUTOFMEMORY);
    // The sound is still playing, so this play needs another buffer, and with duplication refused
    // it has to be filled from the wave data again.
    const std::uint32_t rebuilt = kvSound_PlaySound(system, id, 1, 0, 0, 0);
    ASSERT_NE(rebuilt, 0u);
    ASSERT_EQ(kvSound_ModifySound(system, id, 0.0f, 0, 0), 1);  // silence the sound itself
    // Frames come as left and right in turn, so 2 * i picks the left side. The sound itself is
    // silenced by now, which leaves the rebuilt voice alone to compare with the samples.
    const std::vector<std::int16_t> frames = pt::PullSoundFrames(4);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(frames[2 * i], kSamples[i], 2) << "frame " << i;
}

TEST_F(SoundSystem, FreeingASoundStopsAndFreesItsVoicesAndUnknownIdsAreIgnored) {
    const std::uint32_t a = LoadSamples(4000);
    const std::uint32_t b = LoadSamples();
    for (int i = 0; i < 3; ++i) ASSERT_NE(kvSound_PlaySound(system, a, 1, 0, 0, 0), 0u);
    // The primary buffer, a with its two extra voices, and b. Freeing a must take three of the
    // five, while the unknown id 777 must take none.
    EXPECT_EQ(pt::LiveSoundBuffers(), 5);
    kvSound_FreeSound(system, 777);
    kvSound_FreeSound(system, a);
    EXPECT_EQ(pt::LiveSoundBuffers(), 2);
    EXPECT_EQ(kvSound_PlaySound(system, a, 1, 0, 0, 0), 0u);
    EXPECT_EQ(kvSound_PlaySound(system, b, 1, 0, 0, 0), b);
}

// --- music without its graph ---

TEST(SoundSystemMusic, WithoutAGraphMusicFailsCleanlyAndEffectsStillWork) {
    pt::ResetSoundTesting();
    pt::UseDummySoundOutput(true, kRate);
    // The filter graph is refused as an unregistered class. Creating the system must not fail for
    // that, only leave MusicReady at 0 and the graph pointers null.
    pt::FailSoundCall(pt::SoundCall::CreateFilterGraph, REGDB_E_CLASSNOTREG);
    kvSoundSystem* system = kvSound_CreateSystem(FakeWindow());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->MusicReady, 0);
    EXPECT_EQ(system->GraphBuilder, nullptr);
    EXPECT_EQ(system->MediaSeeking, nullptr);
    EXPECT_EQ(kvSound_LoadMusic(system, "music\\menu.mp3"), nullptr);
    // Stands in for loaded music, since LoadMusic gave none. Each call below has to notice that
    // there is no graph and return 0.
    kvSoundMusic empty{nullptr};
    EXPECT_EQ(kvSound_PlayMusic(system, &empty), 0);
    EXPECT_EQ(kvSound_StopMusic(system, &empty), 0);
    EXPECT_EQ(kvSound_IsMusicPlaying(system, &empty), 0);
    EXPECT_EQ(kvSound_EnableMusic(system, 0), 0);
    EXPECT_EQ(kvSound_SetMusicVolume(system, 0.5f), 0);
    kvSound_FreeMusic(system, nullptr);
    testfiles::MemoryVFile file(sw::EncodeWav(kMono16, Pcm16(kSamples)));
    const std::uint32_t id = kvSound_LoadSound(system, file.handle);
    EXPECT_EQ(kvSound_PlaySound(system, id, 1, 0, 0, 0), id) << "effects work without music";
    kvSound_DestroySystem(system);
    pt::ResetSoundTesting();
    EXPECT_EQ(pt::LiveSoundBuffers(), 0);
    EXPECT_EQ(pt::LiveMusicObjects(), 0);
}

// --- what reaches the output ---

TEST_F(SoundSystem, AWavWithAnUnderstatedRiffLengthPlaysItsWholeData) {
    // The length covers the headers only, as a writer that fills it in before the
    // samples leaves it.
    std::vector<std::int16_t> samples;
    // 64 frames make 128 bytes, all of them beyond the stated RIFF end at offset 44, right behind
    // the data header.
    for (std::size_t i = 0; i < 64; ++i) samples.push_back(kSamples[i % kSamples.size()]);
    const std::string wav = sw::EncodeRiff({sw::FormatChunk(kMono16), sw::DataChunk(Pcm16(samples))}, 4 + 24 + 8);
    testsupport::EngineErrors errors;
    const std::uint32_t id = Load(wav);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(errors.Count(), 0);
    ASSERT_EQ(kvSound_PlaySound(system, id, 1.0f, 0.0f, 0.0f, 0), id);
    // Two frames more than the sound has, to show that it ends in silence and does not run on into
    // other memory. The mono samples appear on both sides.
    const std::vector<std::int16_t> frames = pt::PullSoundFrames(samples.size() + 2);
    ASSERT_EQ(frames.size(), 2 * (samples.size() + 2));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_NEAR(frames[2 * i], samples[i], 2) << "left " << i;
        EXPECT_NEAR(frames[2 * i + 1], samples[i], 2) << "right " << i;
    }
    for (std::size_t i = 2 * samples.size(); i < frames.size(); ++i) EXPECT_EQ(frames[i], 0) << "after the end";
}

TEST_F(SoundSystem, TwoVoicesOfAWavSumInTheOutputAtTheirMillibelGains) {
    const std::uint32_t id = Load(sw::WavDataBeforeFormat(kMono16, Pcm16(kSamples)));
    ASSERT_NE(id, 0u);
    // 0.9 gives (0.9 - 1) * 10000 = -1000 millibels, and 0.95 gives -500.
    ASSERT_EQ(kvSound_PlaySound(system, id, 0.9f, 0.0f, 0.0f, 0), id);
    const std::uint32_t voice = kvSound_PlaySound(system, id, 0.95f, 0.0f, 0.0f, 0);
    ASSERT_NE(voice, 0u);
    const LONG first = RecordOf(id).volume, second = RecordOf(voice).volume;
    ASSERT_EQ(first, -1000);
    ASSERT_EQ(second, -500);
    // Nothing is pulled between the two plays, so both start on the same output frame and their
    // gains add: 0.316 + 0.562 = 0.879. The largest sample, 30000, then stays near 26360, so the
    // sum is not clipped.
    const double gain = Gain(first) + Gain(second);
    const std::vector<std::int16_t> frames = pt::PullSoundFrames(kSamples.size() + 2);
    ASSERT_EQ(frames.size(), 2 * (kSamples.size() + 2));
    for (std::size_t i = 0; i < kSamples.size(); ++i) {
        EXPECT_NEAR(frames[2 * i], kSamples[i] * gain, 2.0) << "left " << i;
        EXPECT_NEAR(frames[2 * i + 1], kSamples[i] * gain, 2.0) << "right " << i;
    }
    for (std::size_t i = 2 * kSamples.size(); i < frames.size(); ++i) EXPECT_EQ(frames[i], 0) << "after the end";
    EXPECT_EQ(kvSound_IsSoundPlaying(system, id), 0);
    EXPECT_EQ(kvSound_IsSoundPlaying(system, voice), 0);
}

}  // namespace
