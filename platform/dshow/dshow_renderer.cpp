// The sound renderer: plays its chain's decoder through a looping stream buffer of the
// sound layer. The buffer's voice is fed from the decoder under the output's lock just
// before each mix, so the frames played are counted where they are mixed and a dummy
// output moves only when a test pulls frames.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/dshow/dshow_local.h"
#include "platform/dsound/dsound_local.h"

namespace platform::dshow {

namespace {

// Ring of about 0.75 s at 44.1 kHz: far more than one mix chunk takes at any rate.
constexpr std::uint64_t kRingFrames = 32768;

class Renderer final : public Filter, public RendererControl, private platform::dsound::VoiceFeed {
public:
    Renderer() : Filter(FilterKind::Renderer) { AddPin(u"Input", PINDIR_INPUT); }
    ~Renderer() override { Detach(); }

    HRESULT Receive(Pin&, Pin& output) override {
        if (output.Owner().Kind() != FilterKind::Wrapper) return VFW_E_NO_ACCEPTABLE_TYPES;
        Pin* upstream = output.Owner().FirstPin(PINDIR_INPUT);
        if (upstream == nullptr || upstream->Peer() == nullptr) return VFW_E_NOT_CONNECTED;
        return S_OK;
    }
    void Disconnected(Pin&) override { Detach(); }

    // --- control ---

    void Attach(std::shared_ptr<Mp3Stream> stream) override {
        if (stream == stream_) return;
        Detach();
        std::lock_guard guard(feedMutex_);
        stream_ = std::move(stream);
        start_ = 0;
        stop_ = stream_->Frames();
        restart_ = true;
        finished_ = false;
    }

    void Detach() override {
        CloseBuffer();
        std::lock_guard guard(feedMutex_);
        stream_.reset();
        start_ = stop_ = 0;
        finished_ = false;
    }

    HRESULT Run() override {
        if (!stream_) return VFW_E_NOT_CONNECTED;
        if (buffer_ == nullptr) {
            if (const HRESULT opened = OpenBuffer(); FAILED(opened)) return opened;
        }
        const HRESULT played = buffer_->Play(0, 0, DSBPLAY_LOOPING);
        if (FAILED(played)) {
            Log("the stream buffer does not play (0x%08X)", static_cast<unsigned>(played));
            return played;
        }
        running_ = true;
        return S_OK;
    }

    HRESULT Pause() override {
        if (!stream_) return VFW_E_NOT_CONNECTED;
        Stop();
        return S_OK;
    }

    void Stop() override {
        running_ = false;
        if (buffer_ != nullptr) buffer_->Stop();  // keeps the position for the next run
    }

    std::uint64_t CurrentFrame() override {
        std::lock_guard guard(feedMutex_);
        if (!stream_) return 0;
        if (finished_) return stop_;
        if (restart_) return std::min(start_, stop_);
        const std::uint64_t played = consumed_ >> 32;
        return std::min(start_ + played, std::max(start_, stop_));
    }

    std::uint64_t StopFrame() override {
        std::lock_guard guard(feedMutex_);
        return stop_;
    }

    HRESULT SetPositions(const std::uint64_t* current, const std::uint64_t* stop) override {
        {
            std::lock_guard guard(feedMutex_);
            if (!stream_) return E_UNEXPECTED;
            const std::uint64_t length = stream_->Frames();
            if (stop != nullptr) stop_ = std::min(*stop, length);
            if (current != nullptr) {
                start_ = std::min(*current, length);
                restart_ = true;  // the next mix starts the ring again from here
                finished_ = false;
            } else if (stop != nullptr && finished_ && CurrentLocked() < stop_) {
                finished_ = false;  // a later stop lets the rest play
            }
        }
        // A stream that had ended plays again from the new position.
        if (running_ && buffer_ != nullptr) buffer_->Play(0, 0, DSBPLAY_LOOPING);
        return S_OK;
    }

    HRESULT SetVolume(LONG volume) override {
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
        if (buffer_ != nullptr) {
            const HRESULT set = buffer_->SetVolume(volume);
            if (FAILED(set)) return set;
        }
        volume_ = volume;
        return S_OK;
    }

    LONG Volume() const override { return volume_; }

private:
    HRESULT OpenBuffer() {
        LPDIRECTSOUND device = nullptr;
        if (FAILED(DirectSoundCreate(nullptr, &device, nullptr))) {
            Log("no sound output for music");
            return VFW_E_NO_AUDIO_HARDWARE;
        }
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = static_cast<WORD>(stream_->Channels());
        format.nSamplesPerSec = static_cast<DWORD>(stream_->Rate());
        format.wBitsPerSample = 16;
        format.nBlockAlign = static_cast<WORD>(stream_->BlockAlign());
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
        desc.dwBufferBytes = static_cast<DWORD>(kRingFrames * format.nBlockAlign);
        desc.lpwfxFormat = &format;
        LPDIRECTSOUNDBUFFER buffer = nullptr;
        const HRESULT created = device->CreateSoundBuffer(&desc, &buffer, nullptr);
        if (FAILED(created)) {
            Log("no stream buffer for music (0x%08X)", static_cast<unsigned>(created));
            device->Release();
            return created;
        }
        if (volume_ != 0) buffer->SetVolume(volume_);
        {
            std::lock_guard guard(feedMutex_);
            restart_ = true;
        }
        device_ = device;
        buffer_ = buffer;
        platform::dsound::SetVoiceFeed(buffer_, this);
        return S_OK;
    }

    void CloseBuffer() {
        running_ = false;
        if (buffer_ == nullptr) return;
        platform::dsound::SetVoiceFeed(buffer_, nullptr);  // the mixer is done with this feed
        buffer_->Stop();
        buffer_->Release();
        device_->Release();
        buffer_ = nullptr;
        device_ = nullptr;
    }

    std::uint64_t CurrentLocked() const {
        if (restart_) return start_;
        return start_ + (consumed_ >> 32);
    }

    // --- the feed, under the output's lock ---

    std::size_t BeforeMix(platform::dsound::Voice& voice, int outputRate, std::size_t frames) override {
        std::lock_guard guard(feedMutex_);
        if (!stream_ || outputRate <= 0 || voice.frequency == 0) return 0;
        const std::uint64_t block = static_cast<std::uint64_t>(stream_->BlockAlign());
        const std::uint64_t ringBytes = voice.data->size();
        std::byte* ring = voice.data->data();
        if (restart_) {
            voice.position = 0;
            last_ = 0;
            consumed_ = 0;
            written_ = 0;
            restart_ = false;
            // The decoder may stand anywhere: an earlier run read ahead. A stream that
            // cannot seek ends here.
            decoderDone_ = !stream_->Seek(start_);
        }
        const std::uint64_t limit = stop_ > start_ ? (stop_ - start_) * block : 0;  // bytes of this run
        const std::uint64_t readAt = (consumed_ >> 32) * block;
        const std::uint64_t step = (static_cast<std::uint64_t>(voice.frequency) << 32) /
                                   static_cast<std::uint64_t>(outputRate);
        // What this mix reads, with the frame after it for interpolation. The ring is
        // topped up in large chunks: only once it is half empty or short of that.
        const std::uint64_t needed = (((consumed_ + frames * step) >> 32) + 2) * block;
        const bool refill = written_ < needed || written_ < readAt + ringBytes / 2;
        while (refill && !decoderDone_ && written_ < limit && written_ < readAt + ringBytes) {
            const std::uint64_t offset = written_ % ringBytes;
            const std::uint64_t room =
                std::min({ringBytes - offset, readAt + ringBytes - written_, limit - written_});
            bool ended = false;
            const std::size_t got = stream_->Read(ring + offset, static_cast<std::size_t>(room), &ended);
            written_ += got;
            if (ended) decoderDone_ = true;
        }
        const bool ends = decoderDone_ || written_ >= limit;
        if (!ends) return frames;
        const std::uint64_t end = std::min(written_, limit) / block;
        // Silence after the last frame, which interpolation may read.
        if (end * block < readAt + ringBytes) std::memset(ring + (end * block) % ringBytes, 0, block);
        const std::uint64_t endFixed = end << 32;
        if (consumed_ >= endFixed) return 0;
        if (step == 0) return 0;
        const std::uint64_t left = (endFixed - consumed_ + step - 1) / step;
        return static_cast<std::size_t>(std::min<std::uint64_t>(left, frames));
    }

    void AfterMix(platform::dsound::Voice& voice) override {
        std::lock_guard guard(feedMutex_);
        if (!stream_ || restart_) return;  // a seek came in between: the next mix starts over
        const std::uint64_t span = kRingFrames << 32;
        const std::uint64_t moved = (voice.position + span - last_) % span;
        consumed_ += moved;
        last_ = voice.position;
        const std::uint64_t block = static_cast<std::uint64_t>(stream_->BlockAlign());
        const std::uint64_t limit = stop_ > start_ ? (stop_ - start_) * block : 0;
        if (decoderDone_ || written_ >= limit) {
            const std::uint64_t end = std::min(written_, limit) / block;
            if (consumed_ >= end << 32) {
                finished_ = true;
                voice.playing = false;  // the mixer lets it go
            }
        }
    }

    LONG volume_ = 0;
    bool running_ = false;
    LPDIRECTSOUND device_ = nullptr;
    LPDIRECTSOUNDBUFFER buffer_ = nullptr;

    // Shared with the mixing thread.
    std::mutex feedMutex_;
    std::shared_ptr<Mp3Stream> stream_;
    std::uint64_t start_ = 0;     // stream frame the ring started at
    std::uint64_t stop_ = 0;      // stream frame to end at
    bool restart_ = true;         // the ring starts again at start_ on the next mix
    bool finished_ = false;       // everything up to stop_ was played
    bool decoderDone_ = false;
    std::uint64_t written_ = 0;   // bytes decoded into the ring since start_
    std::uint64_t consumed_ = 0;  // frames mixed since start_, 32.32 fixed point
    std::uint64_t last_ = 0;      // the voice's position after the last mix
};

}  // namespace

Filter* NewRenderer() { return new Renderer; }

RendererControl& ControlOf(Filter& renderer) { return static_cast<Renderer&>(renderer); }

}  // namespace platform::dshow
