// The device object: the cooperative level and the buffers made from it.
#include "platform/dsound/dsound_local.h"

namespace platform::dsound {

namespace {

using platform::testing::SoundCall;

// Reference-counted device object that hands its one shared Output to the buffers it creates, and
// gives primary buffers the cooperative level as a shared cell, not as a plain value. Each request
// raises its count in record_ before any check, so refused calls are counted too.
class DirectSound final : public IDirectSound {
public:
    explicit DirectSound(std::shared_ptr<Output> output) : output_(std::move(output)) { ++g_liveDirectSound; }
    ~DirectSound() override { --g_liveDirectSound; }

    ULONG AddRef() override { return ++refs_; }
    // Buffers hold the output themselves, so they outlive this object safely.
    ULONG Release() override {
        // Kept in a local because refs_ no longer exists once the object has deleted itself.
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        ++record_.setCooperativeLevel;
        record_.window = window;
        record_.level = level;
        if (const HRESULT fault = TakeFault(SoundCall::SetCooperativeLevel); FAILED(fault)) return fault;
        if (window == nullptr || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
        // Reached only when no check failed: a refused call leaves the earlier level in force,
        // though record_ already shows the refused one.
        level_->store(level);
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override {
        ++record_.createSoundBuffer;
        if (buffer == nullptr) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer != nullptr) return DSERR_NOAGGREGATION;
        // The pointer and aggregation checks come first and so use up no fault; a bad descriptor
        // does, as it is looked at only afterwards.
        if (const HRESULT fault = TakeFault(SoundCall::CreateSoundBuffer); FAILED(fault)) return fault;
        if (desc == nullptr || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        if ((desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
            // A primary buffer must come without size or format, while a secondary one, below,
            // needs both.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
            return CreatePrimaryBuffer(output_, desc->dwFlags, level_, buffer);
        }
        if (desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
        PcmFormat format;
        if (!ReadPcmFormat(*desc->lpwfxFormat, &format)) return DSERR_BADFORMAT;
        return CreateSecondaryBuffer(output_, *desc, format, buffer);
    }

    HRESULT DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER original, LPDIRECTSOUNDBUFFER* duplicate) override {
        ++record_.duplicateSoundBuffer;
        if (duplicate == nullptr) return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        if (original == nullptr) return DSERR_INVALIDPARAM;
        if (const HRESULT fault = TakeFault(SoundCall::DuplicateSoundBuffer); FAILED(fault)) return fault;
        return DuplicateBuffer(original, duplicate);
    }

    const platform::testing::DirectSoundRecord& Record() const { return record_; }

private:
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<Output> output_;
    // Stays 0 until SetCooperativeLevel succeeds; DSSCL_NORMAL is 1, so 0 is never a level that
    // was set.
    std::shared_ptr<std::atomic<DWORD>> level_ = std::make_shared<std::atomic<DWORD>>(0);
    platform::testing::DirectSoundRecord record_;
};

}  // namespace

platform::testing::DirectSoundRecord RecordOf(IDirectSound* directSound) {
    // The cast is unchecked, so the pointer must come from DirectSoundCreate. The record is copied
    // and may outlive the object.
    return static_cast<DirectSound*>(directSound)->Record();
}

}  // namespace platform::dsound

HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* directSound, LPUNKNOWN outer) {
    using platform::testing::SoundCall;
    if (directSound == nullptr) return DSERR_INVALIDPARAM;
    *directSound = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (device != nullptr) return DSERR_NODRIVER;  // only the default device
    // Asked before AcquireOutput, so an injected failure opens no audio device.
    if (const HRESULT fault = platform::dsound::TakeFault(SoundCall::DirectSoundCreate); FAILED(fault)) return fault;
    auto output = platform::dsound::AcquireOutput();
    if (!output) return DSERR_NODRIVER;
    *directSound = new platform::dsound::DirectSound(std::move(output));
    return DS_OK;
}
