/*
 * Passes test requests on to the sound and music layers and copies back what those layers
 * recorded, keeping no state of its own. A test picks the dummy output first, lets the layer open
 * it, then pulls frames, which is what makes the mixer run here. Call records, live-object counts
 * and faults all live in the layers' own globals.
 */
#include "platform/testing_sound.h"

#include <algorithm>

#include "platform/dshow/dshow_local.h"
#include "platform/dsound/dsound_local.h"

namespace platform::testing {

void UseDummySoundOutput(bool on, int rate) { platform::dsound::SetDummyOutput(on, rate); }

std::vector<std::int16_t> PullSoundFrames(std::size_t frames) {
    auto output = platform::dsound::CurrentOutput();
    if (!output || output->GetBackend() == nullptr || !output->GetBackend()->IsDummy()) return {};
    // Mixed in chunks and appended, rather than zeroing the whole result first.
    constexpr std::size_t kChunk = 4096;
    std::int16_t chunk[kChunk * 2];
    std::vector<std::int16_t> samples;
    samples.reserve(frames * 2);
    for (std::size_t done = 0; done < frames;) {
        // The last chunk is shortened to what is left: 10000 frames are mixed as 4096, 4096 and
        // 1808, giving 20000 samples.
        const std::size_t count = std::min(kChunk, frames - done);
        output->Mix(chunk, count);
        samples.insert(samples.end(), chunk, chunk + count * 2);
        done += count;
    }
    return samples;
}

SoundOutputState SoundOutput() {
    SoundOutputState state;
    auto output = platform::dsound::CurrentOutput();
    // With no output or no backend the defaults go back, so open is false and rate is 0.
    if (!output || output->GetBackend() == nullptr) return state;
    state.open = true;
    state.dummy = output->GetBackend()->IsDummy();
    state.rate = output->Rate();
    state.driver = output->GetBackend()->Driver();
    return state;
}

// A counter added to the struct must be added to this sum too, or Total misses it.
int SoundCallCounts::Total() const {
    return getCurrentPosition + getFrequency + getStatus + lock + play + setCurrentPosition + setFormat + setVolume +
           setPan + setFrequency + stop + unlock;
}

SoundBufferRecord SoundBufferRecordOf(IDirectSoundBuffer* buffer) { return platform::dsound::RecordOf(buffer); }
DirectSoundRecord DirectSoundRecordOf(IDirectSound* directSound) { return platform::dsound::RecordOf(directSound); }

int LiveDirectSoundObjects() { return platform::dsound::g_liveDirectSound.load(); }
int LiveSoundBuffers() { return platform::dsound::g_liveBuffers.load(); }
int LiveMusicObjects() { return platform::dshow::g_liveObjects.load(); }
int LiveMusicDecoders() { return platform::dshow::g_liveDecoders.load(); }

void FailSoundCall(SoundCall call, HRESULT result, int times) { platform::dsound::SetFault(call, result, times); }
void ResetSoundTesting() { platform::dsound::ClearSoundSeams(); }

}  // namespace platform::testing
