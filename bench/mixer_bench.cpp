// The sound layer's mixer against SDL's own mixing of the same buffers: 32 looping
// voices of 22,050 Hz 16-bit stereo, each a second long, for 10 s of output. At an
// output rate of 22,050 Hz both sum the samples as they are; at 44,100 Hz the layer
// resamples each voice while SDL is given buffers already at the output rate (made
// outside the timing). The layer also applies each voice's volume and pan; SDL mixes
// at full volume, its quickest case.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/testing_sound.h"

namespace pt = platform::testing;

namespace {

constexpr int kVoices = 32;
constexpr int kSourceRate = 22050;
constexpr int kSeconds = 10;

// One second of quiet noise per voice, so that the sum rarely reaches the rails.
std::vector<std::vector<std::int16_t>> Sources() {
    std::vector<std::vector<std::int16_t>> sources(kVoices);
    std::uint32_t x = 0x2545F491u;
    for (auto& samples : sources) {
        samples.resize(kSourceRate * 2);
        for (auto& s : samples) {
            x = x * 1664525u + 1013904223u;
            s = static_cast<std::int16_t>(static_cast<std::int32_t>(x >> 16) / 64 - 512);
        }
    }
    return sources;
}

std::vector<Uint8> AsBytes(const std::vector<std::int16_t>& samples) {
    std::vector<Uint8> bytes(samples.size() * 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto u = static_cast<std::uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<Uint8>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<Uint8>(u >> 8);
    }
    return bytes;
}

void BM_LayerMixer(benchmark::State& state) {
    const int outputRate = static_cast<int>(state.range(0));
    pt::UseDummySoundOutput(true, outputRate);
    LPDIRECTSOUND ds = nullptr;
    if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) {
        state.SkipWithError("no sound object");
        return;
    }
    std::vector<LPDIRECTSOUNDBUFFER> buffers;
    const auto sources = Sources();
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, kSourceRate, kSourceRate * 4, 4, 16, 0};
    for (int v = 0; v < kVoices; ++v) {
        const std::vector<Uint8> bytes = AsBytes(sources[v]);
        DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_STATIC | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                                                    DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2,
                          static_cast<DWORD>(bytes.size()), 0, &format, {}};
        LPDIRECTSOUNDBUFFER buffer = nullptr;
        if (ds->CreateSoundBuffer(&desc, &buffer, nullptr) != DS_OK) {
            state.SkipWithError("no buffer");
            break;
        }
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        buffer->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0);
        std::memcpy(p1, bytes.data(), n1);
        buffer->Unlock(p1, n1, p2, n2);
        buffer->SetVolume(-100 * (v % 8));
        buffer->SetPan(500 * (v % 5) - 1000);
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    const std::size_t frames = static_cast<std::size_t>(outputRate) * kSeconds;
    for (auto _ : state) {
        auto out = pt::PullSoundFrames(frames);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frames) * kVoices);
    for (auto* buffer : buffers) buffer->Release();
    ds->Release();
    pt::ResetSoundTesting();
}
BENCHMARK(BM_LayerMixer)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

void BM_SdlMixAudioFormat(benchmark::State& state) {
    const int outputRate = static_cast<int>(state.range(0));
    const int repeat = outputRate / kSourceRate;
    std::vector<std::vector<Uint8>> buffers;
    for (const auto& samples : Sources()) {
        // At twice the rate each frame comes twice: SDL has no per-voice rate.
        std::vector<std::int16_t> atRate;
        for (std::size_t f = 0; f < samples.size() / 2; ++f)
            for (int r = 0; r < repeat; ++r) atRate.insert(atRate.end(), {samples[2 * f], samples[2 * f + 1]});
        buffers.push_back(AsBytes(atRate));
    }
    const std::size_t frames = static_cast<std::size_t>(outputRate) * kSeconds;
    for (auto _ : state) {
        std::vector<Uint8> out(frames * 4, 0);
        for (const auto& buffer : buffers) {
            for (int second = 0; second < kSeconds; ++second)
                SDL_MixAudioFormat(out.data() + static_cast<std::size_t>(second) * buffer.size(), buffer.data(),
                                   AUDIO_S16LSB, static_cast<Uint32>(buffer.size()), SDL_MIX_MAXVOLUME);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(frames) * kVoices);
}
BENCHMARK(BM_SdlMixAudioFormat)->Arg(22050)->Arg(44100)->Unit(benchmark::kMillisecond);

}  // namespace
