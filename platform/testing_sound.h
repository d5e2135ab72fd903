// Seams through which tests drive the sound layer: the dummy output whose frames a
// test pulls, what each buffer was given, and refused calls. Client code never
// includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"

namespace platform::testing {

// --- the output ---
// Outputs opened from now on (by the first DirectSoundCreate) mix only when a test
// pulls frames, at the given rate; off goes back to the SDL device.
void UseDummySoundOutput(bool on, int rate = 44100);
// Mixes the next frames of the open dummy output: interleaved left, right. Empty when
// no dummy output is open.
std::vector<std::int16_t> PullSoundFrames(std::size_t frames);

struct SoundOutputState {
    bool open = false;
    bool dummy = false;
    int rate = 0;        // frames per second of the output
    std::string driver;  // SDL's audio driver ("dummy" when headless), or "" for the dummy output
};
SoundOutputState SoundOutput();

// --- buffers ---
struct SoundCallCounts {
    int getCurrentPosition = 0;
    int getFrequency = 0;
    int getStatus = 0;
    int lock = 0;
    int play = 0;
    int setCurrentPosition = 0;
    int setFormat = 0;
    int setVolume = 0;
    int setPan = 0;
    int setFrequency = 0;
    int stop = 0;
    int unlock = 0;
    int Total() const;
};

// What a buffer was last given, whether or not the call was accepted (the counts say
// whether there was a call at all), and its calls so far.
struct SoundBufferRecord {
    LONG volume = 0;
    LONG pan = 0;
    DWORD frequency = 0;
    DWORD playFlags = 0;
    DWORD position = 0;  // last SetCurrentPosition
    WAVEFORMATEX format{};  // last SetFormat (primary buffer)
    SoundCallCounts calls;
};
// The buffer must be live (made by the layer and not yet released).
SoundBufferRecord SoundBufferRecordOf(IDirectSoundBuffer* buffer);

struct DirectSoundRecord {
    HWND window = nullptr;  // last SetCooperativeLevel
    DWORD level = 0;
    int setCooperativeLevel = 0;
    int createSoundBuffer = 0;
    int duplicateSoundBuffer = 0;
};
DirectSoundRecord DirectSoundRecordOf(IDirectSound* directSound);

int LiveDirectSoundObjects();
int LiveSoundBuffers();  // the primary buffer included

// --- the music graph ---
int LiveMusicObjects();   // graphs, filters and enumerators not yet freed
int LiveMusicDecoders();  // open MP3 decoders

// --- refused calls ---
enum class SoundCall {
    DirectSoundCreate,
    SetCooperativeLevel,
    CreateSoundBuffer,
    DuplicateSoundBuffer,
    SetFormat,
    Lock,
    Play,
    Stop,
    SetVolume,
    SetPan,
    SetFrequency,
    GetStatus,
    SetCurrentPosition,
    CreateFilterGraph,  // CoCreateInstance of the music graph
};
// The next `times` calls of this kind (every call for -1) answer result and do nothing.
void FailSoundCall(SoundCall call, HRESULT result, int times = 1);
// No refusals, the SDL output for the next open. Live objects are kept.
void ResetSoundTesting();

}  // namespace platform::testing
