// What the sound layer's own files share: the output with its mixer and back ends,
// and the objects behind the interfaces. Not for client code.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/testing_sound.h"

namespace platform::dsound {

class Output;

// Where mixed frames go. The SDL back end calls Output::Mix from SDL's audio thread;
// the dummy back end only when a test pulls frames.
class Backend {
public:
    virtual ~Backend() = default;
    virtual int Rate() const = 0;
    // Frames the device takes in one go: how far ahead of the play cursor writing is unsafe.
    virtual int PeriodFrames() const = 0;
    virtual bool IsDummy() const = 0;
    virtual std::string Driver() const = 0;
    virtual void Start() {}  // the device begins to call the mixer
};
std::unique_ptr<Backend> OpenSdlBackend(Output& output);  // null when SDL gives no device
std::unique_ptr<Backend> OpenDummyBackend(int rate);

// A buffer's format as the mixer reads it.
struct PcmFormat {
    int channels = 0;    // 1 or 2
    int bits = 0;        // 8 or 16
    int blockAlign = 0;  // bytes per frame
    DWORD rate = 0;
};

struct Voice;

// What keeps a streaming voice's data ahead of the mixer: the voice loops over its
// data as a ring, and the feed writes the next frames into it before each mix. Both
// calls come under the output's lock, from whichever thread mixes.
class VoiceFeed {
public:
    // Before the voice mixes up to frames output frames at outputRate: tops the ring up
    // and answers how many of them the voice may mix (fewer where its stream ends).
    virtual std::size_t BeforeMix(Voice& voice, int outputRate, std::size_t frames) = 0;
    // After the mix, with the voice's position moved on; may stop the voice.
    virtual void AfterMix(Voice& voice) = 0;

protected:
    ~VoiceFeed() = default;
};

// Mixer-side state of a secondary buffer. Guarded by the output's lock.
struct Voice {
    std::shared_ptr<std::vector<std::byte>> data;  // shared with duplicates; never resized
    PcmFormat format;
    std::uint64_t frames = 0;    // whole frames in the data
    std::uint64_t position = 0;  // in frames, 32.32 fixed point
    DWORD frequency = 0;
    LONG volume = 0;
    LONG pan = 0;
    std::int32_t gainLeft = 65536;  // 16.16 fixed point, from volume and pan
    std::int32_t gainRight = 65536;
    bool playing = false;
    bool looping = false;
    VoiceFeed* feed = nullptr;  // streams only
};
void UpdateGains(Voice& voice);

// The one output of the process: the playing voices and the back end they feed.
class Output {
public:
    explicit Output(int rate) : rate_(rate) {}
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Sums every playing voice into frames of 16-bit stereo. Takes the lock; runs no
    // client code.
    void Mix(std::int16_t* out, std::size_t frames);

    std::mutex& Lock() { return mutex_; }
    void StartLocked(Voice* voice);  // caller holds the lock
    void StopLocked(Voice* voice);
    int Rate() const { return rate_; }
    const Backend* GetBackend() const { return backend_.get(); }

    void AttachBackend(std::unique_ptr<Backend> backend);
    void StartBackend();

private:
    void MixChunkLocked(std::int32_t* sum, std::size_t frames);

    std::mutex mutex_;
    std::vector<Voice*> playing_;
    int rate_;
    std::unique_ptr<Backend> backend_;
};

// Opens the output on first use (SDL or, for tests, the dummy); null when it cannot open.
std::shared_ptr<Output> AcquireOutput();
// The open output, if any.
std::shared_ptr<Output> CurrentOutput();

// The mixer on its own, for the benchmark and the output: adds count frames of the
// voice into sum (interleaved stereo) at the output rate and advances it; a voice that
// reaches the end of a non-looping buffer stops.
void MixVoice(Voice& voice, int outputRate, std::int32_t* sum, std::size_t count);

// Test seams (platform/testing_sound.cpp drives them).
HRESULT TakeFault(platform::testing::SoundCall call);
void SetFault(platform::testing::SoundCall call, HRESULT result, int times);
void SetDummyOutput(bool on, int rate);
void ClearSoundSeams();
extern std::atomic<int> g_liveDirectSound;
extern std::atomic<int> g_liveBuffers;

// Buffers (dsound_buffer.cpp). desc has been checked to be a secondary buffer's.
HRESULT CreateSecondaryBuffer(std::shared_ptr<Output> output, const DSBUFFERDESC& desc, PcmFormat format,
                              LPDIRECTSOUNDBUFFER* buffer);
// level: the device object's cooperative level, which choosing the format needs.
HRESULT CreatePrimaryBuffer(std::shared_ptr<Output> output, DWORD flags, std::shared_ptr<std::atomic<DWORD>> level,
                            LPDIRECTSOUNDBUFFER* buffer);
HRESULT DuplicateBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate);
// Attaches a feed to a secondary buffer of this layer (null detaches). Takes the
// output's lock, so once it returns the mixer no longer calls the previous feed.
void SetVoiceFeed(LPDIRECTSOUNDBUFFER buffer, VoiceFeed* feed);
// The format a PCM description stands for; false when the mixer cannot play it.
bool ReadPcmFormat(const WAVEFORMATEX& format, PcmFormat* out);

platform::testing::SoundBufferRecord RecordOf(IDirectSoundBuffer* buffer);
platform::testing::DirectSoundRecord RecordOf(IDirectSound* directSound);

}  // namespace platform::dsound
