// Primary and secondary buffers. A secondary buffer's state lives in its voice, which
// the mixer reads under the output's lock; every call that changes it takes that lock.
#include <algorithm>
#include <functional>
#include <new>

#include "platform/dsound/dsound_local.h"

namespace platform::dsound {

namespace {

using platform::testing::SoundCall;

// One class serves both kinds of buffer. A primary one leaves voice_.data null, so methods must
// test primary_ before they touch the voice. Client calls first note themselves in record_, many
// then give TakeFault the chance to answer in their place, and only after that are arguments
// checked and state changed.
class SoundBuffer final : public IDirectSoundBuffer {
public:
    // A secondary buffer over data (shared with its duplicates).
    SoundBuffer(std::shared_ptr<Output> output, DWORD flags, PcmFormat format,
                std::shared_ptr<std::vector<std::byte>> data)
        : output_(std::move(output)), flags_(flags) {
        voice_.format = format;
        voice_.data = std::move(data);
        // Rounds down, so a trailing part of a frame is never played: 10 bytes at 4 bytes a frame
        // give 2 frames. blockAlign must not be 0, which ReadPcmFormat sees to.
        voice_.frames = voice_.data->size() / static_cast<std::size_t>(format.blockAlign);
        voice_.frequency = format.rate;
        record_.frequency = format.rate;
        ++g_liveBuffers;
    }
    // The primary buffer: no data of its own, only the format the device object chose.
    SoundBuffer(std::shared_ptr<Output> output, DWORD flags, std::shared_ptr<std::atomic<DWORD>> level)
        : output_(std::move(output)), flags_(flags), primary_(true), level_(std::move(level)) {
        ++g_liveBuffers;
    }
    ~SoundBuffer() override {
        if (!primary_) {
            // The output's playing list holds a bare pointer to voice_. Taking it off under the
            // lock keeps the mixer from following that pointer into freed memory.
            std::lock_guard guard(output_->Lock());
            output_->StopLocked(&voice_);
        }
        --g_liveBuffers;
    }

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override {
        ++record_.calls.getCurrentPosition;
        if (primary_) return DSERR_INVALIDCALL;
        std::lock_guard guard(output_->Lock());
        const std::uint64_t frames = voice_.frames;
        // The upper 32 bits are the whole frame, the lower 32 the fraction. The clamp keeps the
        // cursor inside the data, and an empty buffer reports 0.
        const std::uint64_t frame = std::min<std::uint64_t>(voice_.position >> 32, frames == 0 ? 0 : frames - 1);
        std::uint64_t lead = 0;
        // A stopped buffer, or an output without a back end, keeps a lead of 0, so both cursors
        // are equal.
        if (voice_.playing && output_->GetBackend() != nullptr && frames > 0) {
            // What the next mix may take: one device period at this buffer's frequency,
            // and the frame after it that interpolation reads.
            const std::uint64_t period = static_cast<std::uint64_t>(output_->GetBackend()->PeriodFrames());
            if (period > 0) {
                // Rounded up, plus one frame for interpolation. A period of 512 at 22050 Hz into a
                // 44100 Hz output takes 256 frames, so the lead is 257.
                lead = (period * voice_.frequency + static_cast<std::uint64_t>(output_->Rate()) - 1) /
                           static_cast<std::uint64_t>(output_->Rate()) + 1;
                // A lead of a full buffer would wrap round to the play cursor itself; one frame
                // less is the furthest it can go.
                lead = std::min(lead, frames - 1);
            }
        }
        const std::uint64_t block = static_cast<std::uint64_t>(voice_.format.blockAlign);
        if (playCursor != nullptr) *playCursor = static_cast<DWORD>(frame * block);
        // The write cursor wraps: in 1000 frames of 4 bytes, frame 900 with a lead of 257 gives
        // frame 157, byte 628. The test for 0 frames avoids a division by zero.
        if (writeCursor != nullptr)
            *writeCursor = static_cast<DWORD>(frames == 0 ? 0 : (frame + lead) % frames * block);
        return DS_OK;
    }

    HRESULT GetFrequency(LPDWORD frequency) override {
        ++record_.calls.getFrequency;
        if ((flags_ & DSBCAPS_CTRLFREQUENCY) == 0 || primary_) return DSERR_CONTROLUNAVAIL;
        if (frequency == nullptr) return DSERR_INVALIDPARAM;
        std::lock_guard guard(output_->Lock());
        *frequency = voice_.frequency;
        return DS_OK;
    }

    HRESULT GetStatus(LPDWORD status) override {
        ++record_.calls.getStatus;
        if (status == nullptr) return DSERR_INVALIDPARAM;
        if (const HRESULT fault = TakeFault(SoundCall::GetStatus); FAILED(fault)) return fault;
        if (primary_) {
            *status = 0;
            return DS_OK;
        }
        // The looping bit is given only together with the playing bit, so a stopped buffer reports
        // 0 even if it was last played looping.
        std::lock_guard guard(output_->Lock());
        *status = (voice_.playing ? DSBSTATUS_PLAYING : 0u) | (voice_.playing && voice_.looping ? DSBSTATUS_LOOPING : 0u);
        return DS_OK;
    }

    // Hands out pointers straight into the sample data, so what is written there is heard from
    // duplicates too. The output's mutex is neither taken nor left held.
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2,
                 DWORD flags) override {
        ++record_.calls.lock;
        if (const HRESULT fault = TakeFault(SoundCall::Lock); FAILED(fault)) return fault;
        if (primary_) return DSERR_INVALIDCALL;
        if (part1 == nullptr || bytes1 == nullptr || flags != 0) return DSERR_INVALIDPARAM;
        const std::size_t size = voice_.data->size();
        if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
        // With 1000 bytes of data, 300 bytes from offset 900 split into 100 at the end and 200 at
        // the start. As bytes cannot exceed the size, the second part stops at or before the
        // offset and the two never overlap.
        const std::size_t first = std::min<std::size_t>(bytes, size - offset);
        const std::size_t second = bytes - first;
        if (second > 0 && (part2 == nullptr || bytes2 == nullptr)) return DSERR_INVALIDPARAM;
        *part1 = voice_.data->data() + offset;
        *bytes1 = static_cast<DWORD>(first);
        if (part2 != nullptr) *part2 = second > 0 ? voice_.data->data() : nullptr;
        if (bytes2 != nullptr) *bytes2 = static_cast<DWORD>(second);
        return DS_OK;
    }

    HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override {
        ++record_.calls.unlock;
        if (primary_) return DSERR_INVALIDCALL;
        // There is nothing to copy back, since Lock gave out the data itself; only the ranges are
        // checked. A null second part is accepted, as Lock returns one when the region does not
        // wrap.
        if (!Inside(part1, bytes1) || (part2 != nullptr && !Inside(part2, bytes2))) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) override {
        ++record_.calls.play;
        // Stored ahead of the checks, so the record shows what was asked for even when the call is
        // refused. The setters below do the same.
        record_.playFlags = flags;
        if (const HRESULT fault = TakeFault(SoundCall::Play); FAILED(fault)) return fault;
        if (reserved != 0 || priority != 0 || (flags & ~DSBPLAY_LOOPING) != 0) return DSERR_INVALIDPARAM;
        if (primary_) return DS_OK;  // the output runs anyway
        std::lock_guard guard(output_->Lock());
        // Set under the same lock as the start, so no mix sees one without the other. On a buffer
        // already playing this changes only the looping; the voice is not listed twice and its
        // position stays.
        voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
        output_->StartLocked(&voice_);
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        ++record_.calls.setCurrentPosition;
        record_.position = position;
        if (const HRESULT fault = TakeFault(SoundCall::SetCurrentPosition); FAILED(fault)) return fault;
        if (primary_) return DSERR_INVALIDCALL;
        if (position >= voice_.data->size()) return DSERR_INVALIDPARAM;
        std::lock_guard guard(output_->Lock());
        // Rounds down to a frame boundary: byte 7 at 4 bytes a frame becomes frame 1, byte 4.
        const std::uint64_t frame = position / static_cast<DWORD>(voice_.format.blockAlign);
        // A byte in a trailing partial frame has no frame to play, so it goes to the start: in 10
        // bytes at 4 a frame, byte 9 gives frame 2 of 2 and becomes 0. The shift also clears the
        // fraction.
        voice_.position = frame < voice_.frames ? frame << 32 : 0;
        return DS_OK;
    }

    HRESULT SetFormat(LPCWAVEFORMATEX format) override {
        ++record_.calls.setFormat;
        if (format != nullptr) record_.format = *format;
        if (const HRESULT fault = TakeFault(SoundCall::SetFormat); FAILED(fault)) return fault;
        if (!primary_) return DSERR_INVALIDCALL;
        if (format == nullptr) return DSERR_INVALIDPARAM;
        // The level is shared with the device object and read at each call, so a change made after
        // this buffer was created counts.
        if (level_->load() < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
        PcmFormat pcm;
        // ReadPcmFormat does not look at the byte rate, so it is checked here: 22050 Hz with
        // 4-byte frames must say 88200.
        if (!ReadPcmFormat(*format, &pcm) || format->nAvgBytesPerSec != format->nSamplesPerSec * format->nBlockAlign)
            return DSERR_BADFORMAT;
        // The mixer's output format stays whatever the device took.
        return DS_OK;
    }

    HRESULT SetVolume(LONG volume) override {
        ++record_.calls.setVolume;
        record_.volume = volume;
        if (const HRESULT fault = TakeFault(SoundCall::SetVolume); FAILED(fault)) return fault;
        if ((flags_ & DSBCAPS_CTRLVOLUME) == 0 || primary_) return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard guard(output_->Lock());
        voice_.volume = volume;
        // The mixer reads only the gains, so they must be worked out again before the lock goes. A
        // volume of -2000 is a factor of 0.1, stored as 6554 of 65536.
        UpdateGains(voice_);
        return DS_OK;
    }

    HRESULT SetPan(LONG pan) override {
        ++record_.calls.setPan;
        record_.pan = pan;
        if (const HRESULT fault = TakeFault(SoundCall::SetPan); FAILED(fault)) return fault;
        if ((flags_ & DSBCAPS_CTRLPAN) == 0 || primary_) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        std::lock_guard guard(output_->Lock());
        voice_.pan = pan;
        // A pan of 2000 at full volume leaves the right gain at 65536 and brings the left down to
        // 6554.
        UpdateGains(voice_);
        return DS_OK;
    }

    HRESULT SetFrequency(DWORD frequency) override {
        ++record_.calls.setFrequency;
        record_.frequency = frequency;
        if (const HRESULT fault = TakeFault(SoundCall::SetFrequency); FAILED(fault)) return fault;
        if ((flags_ & DSBCAPS_CTRLFREQUENCY) == 0 || primary_) return DSERR_CONTROLUNAVAIL;
        // Replaced before the range check, which would refuse 0.
        if (frequency == DSBFREQUENCY_ORIGINAL) frequency = voice_.format.rate;
        if (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
        std::lock_guard guard(output_->Lock());
        // The mixer derives its step from this at each mix, so the new rate applies from the next
        // one and the position does not jump.
        voice_.frequency = frequency;
        return DS_OK;
    }

    HRESULT Stop() override {
        ++record_.calls.stop;
        if (const HRESULT fault = TakeFault(SoundCall::Stop); FAILED(fault)) return fault;
        if (primary_) return DS_OK;
        std::lock_guard guard(output_->Lock());
        output_->StopLocked(&voice_);
        return DS_OK;
    }

    // A duplicate: the same data and format, this buffer's volume, pan and frequency.
    SoundBuffer* Duplicate() {
        // Made before the lock is taken, so the mixer does not wait for the allocation; format and
        // data pointer are fixed after construction. The copy holds one reference for the caller
        // and starts without a feed.
        auto* copy = new SoundBuffer(output_, flags_, voice_.format, voice_.data);
        std::lock_guard guard(output_->Lock());
        copy->voice_.volume = voice_.volume;
        copy->voice_.pan = voice_.pan;
        copy->voice_.frequency = voice_.frequency;
        // The copy was built with full gains, so they must be derived from the volume and pan just
        // set.
        UpdateGains(copy->voice_);
        return copy;
    }

    // The feed is not owned and must outlive its attachment. The mixer calls feeds with this same
    // non-recursive mutex held, so a feed must not call this from its own callbacks.
    void SetFeed(VoiceFeed* feed) {
        std::lock_guard guard(output_->Lock());
        voice_.feed = feed;
    }

    bool IsPrimary() const { return primary_; }
    const platform::testing::SoundBufferRecord& Record() const { return record_; }

private:
    bool Inside(const void* at, DWORD bytes) const {
        const auto* begin = voice_.data->data();
        const auto* end = begin + voice_.data->size();
        const auto* p = static_cast<const std::byte*>(at);
        // std::less orders even pointers into unrelated memory, which a plain comparison does not
        // promise. The subtraction comes last, when p is known to lie before the end, so it cannot
        // go negative.
        return p != nullptr && std::less_equal<>()(begin, p) && std::less<>()(p, end) &&
               bytes <= static_cast<std::size_t>(end - p);
    }

    // Starts at 1: the creator's reference passes to the caller, who must release it.
    std::atomic<ULONG> refs_{1};
    // Keeps the output, and with it the mutex, alive for as long as any buffer exists.
    std::shared_ptr<Output> output_;
    const DWORD flags_;
    const bool primary_ = false;
    // Null in a secondary buffer; SetFormat turns those away before reading it.
    std::shared_ptr<std::atomic<DWORD>> level_;
    // Its address goes into the output's playing list, so the buffer must stay where it was
    // allocated.
    Voice voice_;
    platform::testing::SoundBufferRecord record_;
};

}  // namespace

// Lets through just the four layouts the mixer has loops for, 8 or 16 bits in mono or stereo. out
// is written only on success.
bool ReadPcmFormat(const WAVEFORMATEX& format, PcmFormat* out) {
    if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (format.nChannels != 1 && format.nChannels != 2) return false;
    if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
    if (format.nSamplesPerSec < DSBFREQUENCY_MIN || format.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
    // For 16-bit stereo this is 2 * 16 / 8 = 4. The mixer steps through the data by that size, so
    // another value would put frame counts and cursors out of step with it.
    if (format.nBlockAlign != format.nChannels * format.wBitsPerSample / 8) return false;
    out->channels = format.nChannels;
    out->bits = format.wBitsPerSample;
    out->blockAlign = format.nBlockAlign;
    out->rate = format.nSamplesPerSec;
    return true;
}

HRESULT CreateSecondaryBuffer(std::shared_ptr<Output> output, const DSBUFFERDESC& desc, PcmFormat format,
                              LPDIRECTSOUNDBUFFER* buffer) {
    std::shared_ptr<std::vector<std::byte>> data;
    // The size comes from the caller, so running out of memory here becomes an error code and
    // *buffer is left alone. The mixer reads 0x80 as (128 - 128) * 256 = 0.
    try {
        // Silence to start with: 8-bit samples are unsigned.
        data = std::make_shared<std::vector<std::byte>>(desc.dwBufferBytes,
                                                        format.bits == 8 ? std::byte{0x80} : std::byte{0});
    } catch (const std::bad_alloc&) {
        return DSERR_OUTOFMEMORY;
    }
    *buffer = new SoundBuffer(std::move(output), desc.dwFlags, format, std::move(data));
    return DS_OK;
}

HRESULT CreatePrimaryBuffer(std::shared_ptr<Output> output, DWORD flags, std::shared_ptr<std::atomic<DWORD>> level,
                            LPDIRECTSOUNDBUFFER* buffer) {
    *buffer = new SoundBuffer(std::move(output), flags, std::move(level));
    return DS_OK;
}

HRESULT DuplicateBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) {
    // An unchecked downcast: the pointer must be a buffer made by this layer.
    auto* source = static_cast<SoundBuffer*>(original);
    // A primary buffer has no data, and building a copy would dereference the null pointer.
    if (source->IsPrimary()) return DSERR_INVALIDCALL;
    *duplicate = source->Duplicate();
    return DS_OK;
}

void SetVoiceFeed(LPDIRECTSOUNDBUFFER buffer, VoiceFeed* feed) {
    auto* target = static_cast<SoundBuffer*>(buffer);
    // On a primary buffer the call does nothing, and the caller is not told.
    if (!target->IsPrimary()) target->SetFeed(feed);
}

platform::testing::SoundBufferRecord RecordOf(IDirectSoundBuffer* buffer) {
    return static_cast<SoundBuffer*>(buffer)->Record();
}

}  // namespace platform::dsound
