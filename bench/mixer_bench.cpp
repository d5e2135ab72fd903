// The sound layer's mixer against SDL's own mixing of the same buffers: 32 looping
// voices of 22,050 Hz 16-bit stereo, each a second long, for 10 s of output. At an
// output rate of 22,050 Hz both sum the samples as they are; at 44,100 Hz the layer
// resamples each voice while SDL is given buffers already at the output rate (made
// outside the timing). The layer also applies each voice's volume and pan; SDL mixes
// at full volume, its quickest case. Before timing, the layer's mix is checked to carry
// the voices.
//
// Then the music graph: 10 s of 44,100 Hz stereo music at 128 kbit/s played from the
// start to its end through the graph on the dummy output (decoding, the stream ring and
// the mix), against libmpg123 decoding the same file into memory on its own.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/dsound/dsound.h"
#include "platform/testing_sound.h"
#include "tests/support/tempfolder.h"
#include "tools/mksound/soundwriter.h"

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
    // The voices play: a mix of 32 noises is silent in no more than a few samples.
    const std::vector<std::int16_t> first = pt::PullSoundFrames(4096);
    if (buffers.size() == std::size_t(kVoices) &&
        std::count(first.begin(), first.end(), std::int16_t{0}) > std::ptrdiff_t(first.size() / 16))
        state.SkipWithError("the voices are not heard in the mix");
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

// --- the music graph ---

constexpr std::uint32_t kMusicRate = 44100;
constexpr int kMusicSeconds = 10;

// A few seconds of chords with a beat: enough going on that the encoder spends its bits.
std::string MusicTrack() {
    const std::size_t frames = static_cast<std::size_t>(kMusicRate) * kMusicSeconds;
    const double notes[4][3] = {{220.0, 277.2, 329.6}, {196.0, 246.9, 293.7}, {174.6, 220.0, 261.6}, {196.0, 246.9, 311.1}};
    std::vector<float> samples;
    samples.reserve(frames * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / kMusicRate;
        const auto& chord = notes[static_cast<std::size_t>(t / 2.5) % 4];
        const double beat = std::exp(-8.0 * std::fmod(t, 0.5));
        double left = 0, right = 0;
        for (int n = 0; n < 3; ++n) {
            const double v = std::sin(2 * M_PI * chord[n] * t) + 0.3 * std::sin(4 * M_PI * chord[n] * t);
            left += v * (n == 2 ? 0.6 : 1.0);
            right += v * (n == 0 ? 0.6 : 1.0);
        }
        const double drum = beat * std::sin(2 * M_PI * 60 * t);
        samples.push_back(static_cast<float>(0.12 * left + 0.3 * drum));
        samples.push_back(static_cast<float>(0.12 * right + 0.3 * drum));
    }
    return soundwriter::EncodeMp3({kMusicRate, 2, 128}, samples);
}

// The track written once into a folder of its own, which is the working folder while
// the graph benchmark runs.
const testfiles::TempFolder& MusicFolder() {
    static testfiles::TempFolder* folder = [] {
        auto* made = new testfiles::TempFolder;
        testfiles::WriteFile(*made / "music" / "track.mp3", MusicTrack());
        return made;
    }();
    return *folder;
}

IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
    IEnumPins* pins = nullptr;
    if (filter->EnumPins(&pins) != S_OK) return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (pin->QueryDirection(&direction) == S_OK && direction == wanted) {
            found = pin;
        } else {
            pin->Release();
        }
    }
    pins->Release();
    return found;
}

bool Join(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
    IPin* out = FirstPin(from, PINDIR_OUTPUT);
    IPin* in = FirstPin(to, PINDIR_INPUT);
    const bool joined = out != nullptr && in != nullptr && graph->Connect(out, in) == S_OK;
    if (out != nullptr) out->Release();
    if (in != nullptr) in->Release();
    return joined;
}

IBaseFilter* Make(REFCLSID id) {
    IBaseFilter* filter = nullptr;
    CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
}

void BM_MusicGraph(benchmark::State& state) {
    const auto folder = MusicFolder().path();
    testfiles::WorkingFolder cwd(folder);
    pt::UseDummySoundOutput(true, static_cast<int>(kMusicRate));
    CoInitialize(nullptr);
    IGraphBuilder* graph = nullptr;
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking));
    IBaseFilter* filters[4] = {Make(CLSID_AsyncReader), Make(CLSID_MPEG1Splitter), Make(CLSID_DMOWrapperFilter),
                               Make(CLSID_DSoundRender)};
    IFileSourceFilter* source = nullptr;
    IDMOWrapperFilter* dmo = nullptr;
    filters[0]->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source));
    filters[2]->QueryInterface(IID_IDMOWrapperFilter, reinterpret_cast<void**>(&dmo));
    bool built = source->Load(u"music\\track.mp3", nullptr) == S_OK &&
                 dmo->Init(CLSID_MP3DecMediaObject, DMOCATEGORY_AUDIO_DECODER) == S_OK;
    source->Release();
    dmo->Release();
    for (IBaseFilter* filter : filters) built = built && graph->AddFilter(filter, nullptr) == S_OK;
    for (int i = 0; i < 3; ++i) built = built && Join(graph, filters[i], filters[i + 1]);
    built = built && control->Run() == S_OK;
    LONGLONG stop = 0;
    seeking->GetStopPosition(&stop);
    const std::size_t frames = static_cast<std::size_t>(stop / 10'000'000 * kMusicRate + 4096);
    if (!built || stop <= 0) state.SkipWithError("the music graph did not build");
    for (auto _ : state) {
        if (!built) break;
        LONGLONG start = 0;
        seeking->SetPositions(&start, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
        auto out = pt::PullSoundFrames(frames);  // to the end and a little past it
        benchmark::DoNotOptimize(out.data());
    }
    LONGLONG current = 0;
    seeking->GetCurrentPosition(&current);
    if (built && current != stop) state.SkipWithError("the music did not play to its end");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * stop * kMusicRate / 10'000'000);
    control->Stop();
    for (IBaseFilter* filter : filters) filter->Release();
    seeking->Release();
    control->Release();
    graph->Release();
    CoUninitialize();
    pt::ResetSoundTesting();
}
BENCHMARK(BM_MusicGraph)->Unit(benchmark::kMillisecond);

void BM_Mpg123Alone(benchmark::State& state) {
    const std::string path = (MusicFolder().path() / "music" / "track.mp3").string();
    mpg123_init();
    std::vector<unsigned char> decoded(static_cast<std::size_t>(kMusicRate) * (kMusicSeconds + 1) * 4);
    std::int64_t frames = 0;
    for (auto _ : state) {
        mpg123_handle* handle = mpg123_new(nullptr, nullptr);
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
        mpg123_format_none(handle);
        mpg123_format(handle, kMusicRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
        std::size_t total = 0;
        if (mpg123_open(handle, path.c_str()) == MPG123_OK) {
            for (;;) {
                std::size_t done = 0;
                const int result = mpg123_read(handle, decoded.data() + total, std::min<std::size_t>(16384, decoded.size() - total), &done);
                total += done;
                if ((result != MPG123_OK && result != MPG123_NEW_FORMAT) || total == decoded.size()) break;
            }
        }
        mpg123_close(handle);
        mpg123_delete(handle);
        frames = static_cast<std::int64_t>(total / 4);
        benchmark::DoNotOptimize(decoded.data());
    }
    if (frames == 0) state.SkipWithError("nothing decoded");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * frames);
}
BENCHMARK(BM_Mpg123Alone)->Unit(benchmark::kMillisecond);

}  // namespace
