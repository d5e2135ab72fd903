// The output on an SDL2 audio device: 16-bit stereo, at the rate SDL gives. SDL's audio
// thread calls the mixer; headless runs use SDL's dummy driver.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dsound/dsound_local.h"
#include "platform/win32/window_sdl.h"

namespace platform::dsound {

namespace {

class SdlBackend final : public Backend {
public:
    SdlBackend(SDL_AudioDeviceID device, int rate, int period) : device_(device), rate_(rate), period_(period) {}
    ~SdlBackend() override {
        // Waits for a callback in progress: after this the mixer is called no more.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    int Rate() const override { return rate_; }
    int PeriodFrames() const override { return period_; }
    bool IsDummy() const override { return false; }
    std::string Driver() const override {
        const char* name = SDL_GetCurrentAudioDriver();
        return name != nullptr ? name : "";
    }
    void Start() override { SDL_PauseAudioDevice(device_, 0); }

private:
    SDL_AudioDeviceID device_;
    int rate_;
    int period_;
};

void SDLCALL MixCallback(void* user, Uint8* stream, int length) {
    const std::size_t frames = static_cast<std::size_t>(length) / 4;
    static_cast<Output*>(user)->Mix(reinterpret_cast<std::int16_t*>(stream), frames);
    // SDL does not clear the stream: a part frame (never expected) would be old bytes.
    std::memset(stream + frames * 4, 0, static_cast<std::size_t>(length) % 4);
}

}  // namespace

std::unique_ptr<Backend> OpenSdlBackend(Output& output) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && platform::win32::HeadlessVideo() && std::getenv("SDL_AUDIODRIVER") == nullptr)
        SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "sound: SDL audio could not start: %s\n", SDL_GetError());
        return nullptr;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = 44100;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = MixCallback;
    wanted.userdata = &output;
    SDL_AudioSpec obtained{};
    // SDL converts to whatever the device takes; only the rate may differ from ours.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
        std::fprintf(stderr, "sound: no audio device: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    return std::make_unique<SdlBackend>(device, obtained.freq, obtained.samples);
}

}  // namespace platform::dsound
