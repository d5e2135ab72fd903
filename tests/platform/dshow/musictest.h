// Shared by the music graph's tests: MP3 files of known tones in a working folder of
// their own, the graph built as the client builds it, and the same file decoded
// straight through libmpg123 to compare against.
#pragma once

#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/testing_sound.h"
#include "tests/support/tempfolder.h"
#include "tools/mksound/soundwriter.h"

namespace musictest {

// A tone of seconds at rate: 440 Hz on the left, 660 Hz on the right (mono: the left).
inline std::string ToneMp3(std::uint32_t rate, std::uint16_t channels, double seconds, std::uint32_t kbps = 128) {
    // The fraction is cut off: 0.5 seconds at 22050 gives 11025 frames.
    const auto frames = static_cast<std::size_t>(rate * seconds);
    std::vector<float> samples;
    samples.reserve(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = static_cast<double>(f) / rate;
        // The two channels differ in pitch and in level, so swapped or merged channels change the
        // samples. Both peaks stay well below full scale.
        samples.push_back(static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t)));
        if (channels == 2) samples.push_back(static_cast<float>(0.4 * std::sin(2 * M_PI * 660 * t)));
    }
    return soundwriter::EncodeMp3({rate, channels, kbps}, samples);
}

// The result of DecodeDirect. Samples stay empty when the file could not be opened or decoded.
struct Decoded {
    long rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
    // Zero channels means nothing was decoded and gives 0 frames instead of a division by zero.
    // With 2 channels, 22050 samples are 11025 frames.
    std::size_t Frames() const { return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0; }
};

// The whole file through libmpg123 alone, as signed 16-bit at its own format.
inline Decoded DecodeDirect(const std::filesystem::path& path) {
    Decoded out;
    mpg123_init();
    int error = 0;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (h == nullptr) return out;
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted formats and then allows every rate again with 16-bit output only, so the
    // file keeps its own rate and channel count.
    mpg123_format_none(h);
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    int encoding = 0;
    // The format is read before the first samples, so rate and channels are filled in even if the
    // loop below yields nothing.
    if (mpg123_open(h, path.c_str()) == MPG123_OK && mpg123_getformat(h, &out.rate, &out.channels, &encoding) == MPG123_OK) {
        std::vector<unsigned char> chunk(16384);
        for (;;) {
            std::size_t done = 0;
            const int result = mpg123_read(h, chunk.data(), chunk.size(), &done);
            // Joins two bytes, low byte first: 0x34 and 0x12 become 0x1234, or 4660. The samples
            // are stored before the result is looked at, because the read that reports the end may
            // still deliver data.
            for (std::size_t i = 0; i + 1 < done; i += 2)
                out.samples.push_back(static_cast<std::int16_t>(chunk[i] | (chunk[i + 1] << 8)));
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
        }
    }
    mpg123_close(h);
    mpg123_delete(h);
    return out;
}

// The client passes names as UTF-16.
inline std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Takes the pointer by reference and clears it, so releasing the same variable twice does nothing
// the second time.
template <class T>
void SafeRelease(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// The graph with its three interfaces and the four filters.
struct Graph {
    // Each non-null pointer here owns one reference. Copying the struct would not add references,
    // and there is no destructor, so the owner must call ReleaseAll.
    IGraphBuilder* builder = nullptr;
    IMediaControl* control = nullptr;
    IMediaSeeking* seeking = nullptr;
    IBasicAudio* audio = nullptr;
    IBaseFilter* reader = nullptr;
    IBaseFilter* splitter = nullptr;
    IBaseFilter* wrapper = nullptr;
    IBaseFilter* renderer = nullptr;

    // Can follow a test that has already released some or all members, since those are null by
    // then. The filters go before the graph's interfaces.
    void ReleaseAll() {
        SafeRelease(reader);
        SafeRelease(splitter);
        SafeRelease(wrapper);
        SafeRelease(renderer);
        SafeRelease(audio);
        SafeRelease(seeking);
        SafeRelease(control);
        SafeRelease(builder);
    }
};

// The caller owns the one reference returned. A failure is recorded but does not stop the test, so
// the result can be null.
inline IBaseFilter* Create(REFCLSID classId) {
    IBaseFilter* filter = nullptr;
    EXPECT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&filter)),
              S_OK);
    return filter;
}

// The first pin of a direction, with a reference.
inline IPin* FirstPin(IBaseFilter* filter, PIN_DIRECTION wanted) {
    IEnumPins* pins = nullptr;
    if (filter->EnumPins(&pins) != S_OK) return nullptr;
    IPin* found = nullptr;
    IPin* pin = nullptr;
    ULONG fetched = 0;
    // Ends at the first match, whose reference passes to the caller; pins of the other direction
    // are released on the way.
    while (found == nullptr && pins->Next(1, &pin, &fetched) == S_OK && fetched == 1) {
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

inline HRESULT Connect(IGraphBuilder* builder, IBaseFilter* from, IBaseFilter* to) {
    IPin* out = FirstPin(from, PINDIR_OUTPUT);
    IPin* in = FirstPin(to, PINDIR_INPUT);
    // Stays the answer when either filter lacks the pin needed, so the builder is never called
    // with null.
    HRESULT result = E_FAIL;
    if (out != nullptr && in != nullptr) result = builder->Connect(out, in);
    SafeRelease(out);
    SafeRelease(in);
    return result;
}

// The graph and its interfaces, as the sound system sets them up.
inline void MakeGraph(Graph& g) {
    // A fatal assertion leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
    // The interface pointers of g are overwritten and must be null or already released.
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&g.builder)),
              S_OK);
    ASSERT_EQ(g.builder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&g.audio)), S_OK);
    ASSERT_EQ(g.builder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&g.control)), S_OK);
    ASSERT_EQ(g.builder->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&g.seeking)), S_OK);
}

// Passes on the result of Load unchanged, so that tests can check refusals. E_FAIL means the
// filter takes no file at all.
inline HRESULT LoadReader(IBaseFilter* reader, const std::string& clientPath) {
    IFileSourceFilter* source = nullptr;
    if (reader->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&source)) != S_OK) return E_FAIL;
    // Wide widens char by char, so the path has to be plain ASCII.
    const std::u16string name = Wide(clientPath);
    const HRESULT result = source->Load(name.c_str(), nullptr);
    source->Release();
    return result;
}

// Reader, splitter, wrapper and renderer, added and connected in the client's order.
inline void Build(Graph& g, const std::string& clientPath) {
    // If a step fails, g keeps what was made so far for its owner to release.
    ASSERT_NO_FATAL_FAILURE(MakeGraph(g));
    g.reader = Create(CLSID_AsyncReader);
    ASSERT_NE(g.reader, nullptr);
    ASSERT_EQ(LoadReader(g.reader, clientPath), S_OK);
    ASSERT_EQ(g.builder->AddFilter(g.reader, u"Source"), S_OK);
    g.splitter = Create(CLSID_MPEG1Splitter);
    ASSERT_EQ(g.builder->AddFilter(g.splitter, u"Splitter"), S_OK);
    IPin* out = nullptr;
    IPin* in = nullptr;
    ASSERT_EQ(g.reader->FindPin(u"Output", &out), S_OK);
    ASSERT_EQ(g.splitter->FindPin(u"Input", &in), S_OK);
    ASSERT_EQ(g.builder->Connect(out, in), S_OK);
    SafeRelease(out);
    SafeRelease(in);
    g.wrapper = Create(CLSID_DMOWrapperFilter);
    IDMOWrapperFilter* dmo = nullptr;
    ASSERT_EQ(g.wrapper->QueryInterface(IID_IDMOWrapperFilter, reinterpret_cast<void**>(&dmo)), S_OK);
    // Must come before the wrapper is connected, because a wrapper without a decoder refuses the
    // link with VFW_E_WRONG_STATE.
    ASSERT_EQ(dmo->Init(CLSID_MP3DecMediaObject, DMOCATEGORY_AUDIO_DECODER), S_OK);
    dmo->Release();
    ASSERT_EQ(g.builder->AddFilter(g.wrapper, u"Decoder"), S_OK);
    ASSERT_EQ(Connect(g.builder, g.splitter, g.wrapper), S_OK);
    g.renderer = Create(CLSID_DSoundRender);
    ASSERT_EQ(g.builder->AddFilter(g.renderer, u"Renderer"), S_OK);
    ASSERT_EQ(Connect(g.builder, g.wrapper, g.renderer), S_OK);
}

// Media time units in one second, each 100 nanoseconds. A file of 11025 frames at 22050 lasts
// 11025 * kUnits / 22050 = 5000000 units, half a second.
constexpr LONGLONG kUnits = 10'000'000;

// COM set up on this thread, the dummy output at outputRate, a working folder holding
// music\tone.mp3 (and whatever else a test writes), and every object gone afterwards.
class MusicTest : public ::testing::Test {
protected:
    // A derived fixture can pass another rate to run the same graph against a different output.
    explicit MusicTest(int outputRate = 44100) : outputRate_(outputRate) {}
    void SetUp() override {
        platform::testing::ResetSoundTesting();
        // Chosen before any graph exists, so a test's Run plays into the dummy output. A fixture
        // that overrides SetUp has to call this one first.
        platform::testing::UseDummySoundOutput(true, outputRate_);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override {
        // The graph goes while COM is still set up on this thread. The counts are checked last, so
        // a reference that a test forgot to release fails here.
        g.ReleaseAll();
        CoUninitialize();
        platform::testing::ResetSoundTesting();
        EXPECT_EQ(platform::testing::LiveMusicObjects(), 0);
        EXPECT_EQ(platform::testing::LiveMusicDecoders(), 0);
        EXPECT_EQ(platform::testing::LiveSoundBuffers(), 0);
        EXPECT_EQ(platform::testing::LiveDirectSoundObjects(), 0);
        EXPECT_FALSE(platform::testing::SoundOutput().open);
    }

    std::filesystem::path Write(const std::string& clientRelative, const std::string& bytes) {
        const auto path = folder_ / clientRelative;
        testfiles::WriteFile(path, bytes);
        return path;
    }

    LONGLONG Current() {
        // Remains -1 if the call fails, which is never a valid position.
        LONGLONG value = -1;
        EXPECT_EQ(g.seeking->GetCurrentPosition(&value), S_OK);
        return value;
    }
    LONGLONG Stop() {
        LONGLONG value = -1;
        EXPECT_EQ(g.seeking->GetStopPosition(&value), S_OK);
        return value;
    }
    // Returns the result unchecked, because some tests expect a refusal. The stop position is left
    // as it is.
    HRESULT SeekTo(LONGLONG time) {
        return g.seeking->SetPositions(&time, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
    }

    // The order matters: cwd_ is built from folder_'s path, and members are destroyed in reverse,
    // so cwd_ goes before the folder does.
    testfiles::TempFolder folder_;
    testfiles::WorkingFolder cwd_{folder_.path()};
    Graph g;

private:
    int outputRate_;
};

// Frames a..b of a decode as the stereo the output gives (mono doubled).
inline std::vector<std::int16_t> AsStereo(const Decoded& d, std::size_t from, std::size_t count) {
    std::vector<std::int16_t> out;
    // Stops at the end of the decode, so the result can be shorter than asked. Two mono frames 5
    // and 7 become 5, 5, 7, 7.
    for (std::size_t f = from; f < from + count && f < d.Frames(); ++f) {
        const std::int16_t left = d.samples[f * d.channels];
        out.push_back(left);
        out.push_back(d.channels == 2 ? d.samples[f * d.channels + 1] : left);
    }
    return out;
}

// The largest difference between two runs of samples of the same length.
inline int MaxDifference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    // Different lengths give 1048576, more than the 65535 that two 16-bit samples can differ by,
    // so any sensible tolerance fails.
    if (a.size() != b.size()) return 1 << 20;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

inline bool Silent(const std::vector<std::int16_t>& samples) {
    // An empty run counts as silent, so a test that expects sound also fails when no frames came.
    for (std::int16_t s : samples)
        if (s != 0) return false;
    return true;
}

}  // namespace musictest
