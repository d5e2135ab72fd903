// The sound system: effects are whole WAV files in static DirectSound buffers, each
// sounding up to eight times at once through duplicated voices; music is one stream
// at a time. Sounds and voices share one id counter, so an id names one buffer.
#pragma once

#include <cstdint>

#include "platform/dshow/dshow.h"
#include "platform/dsound/dsound.h"
#include "platform/win32/types.h"

struct kvVFile;

// Played while effects are off; modifying it succeeds and does nothing.
constexpr std::uint32_t kvSound_Disabled = 0xFFFFFFFFu;
constexpr int kvSound_MaxVoices = 8;  // a sound and its voices

struct SoundBuffer {
    IDirectSoundBuffer* Buffer;
    std::uint32_t Id;
    DWORD BaseFrequency;  // samples per second when created
    float Volume;         // last set, 0..1
    float Pan;            // last set, -1..1
    float FrequencyFactor;  // last set; 0 on a fresh buffer
    std::uint8_t* WaveData;  // the whole file, owned by the sound, shared by its voices
    std::uint32_t WaveSize;
    SoundBuffer* NextSound;  // sound records only
    SoundBuffer* NextVoice;
};

struct DSoundCore {
    std::uint32_t SoundCount;  // sounds ever loaded
    std::uint32_t NextId;
    IDirectSound* DirectSound;
    HMODULE Library;
    IDirectSoundBuffer* Primary;
    SoundBuffer* FirstSound;
};

struct kvSoundSystem {
    DSoundCore* Core;  // never null in a created system
    float EffectsVolume;
    std::int32_t MusicReady;  // the music graph was set up
    // The music graph (the music player's): null when it could not be made.
    IGraphBuilder* GraphBuilder;
    IBasicAudio* BasicAudio;
    IMediaControl* MediaControl;
    IMediaSeeking* MediaSeeking;
    IBaseFilter* CurrentMusic;  // the source that was last started, with a reference of its own
    std::int32_t ComInitialized;  // CoInitialize succeeded, so destruction undoes it
    HWND Window;
    std::int32_t EffectsEnabled;
    std::int32_t MusicEnabled;
    float MusicVolume;
};

// A music handle: one source reference, null when empty.
struct kvSoundMusic {
    IBaseFilter* Source;
};

// Results are 1 for success and 0 for failure unless said otherwise; failures go to the engine error log.
kvSoundSystem* kvSound_CreateSystem(HWND Window);  // null when DirectSound cannot be opened
void kvSound_DestroySystem(kvSoundSystem* System);
std::uint32_t kvSound_LoadSound(kvSoundSystem* System, kvVFile* File);  // the sound id, 0 on failure
void kvSound_FreeSound(kvSoundSystem* System, std::uint32_t Id);  // a voice id frees that voice alone
std::uint32_t kvSound_PlaySound(kvSoundSystem* System, std::uint32_t Id, float Volume, float Pan, float FrequencyFactor, int Loop);  // voice id, 0 on failure, kvSound_Disabled while effects are off
int kvSound_ModifySound(kvSoundSystem* System, std::uint32_t VoiceId, float Volume, float Pan, float FrequencyFactor);
int kvSound_IsSoundPlaying(kvSoundSystem* System, std::uint32_t VoiceId);
int kvSound_EnableEffects(kvSoundSystem* System, int Enable);  // off stops every buffer
int kvSound_SetEffectsVolume(kvSoundSystem* System, float Value);  // 0..1 maps to 0.65..1
kvSoundMusic* kvSound_LoadMusic(kvSoundSystem* System, const char* FileName);
int kvSound_PlayMusic(kvSoundSystem* System, kvSoundMusic* Music);
int kvSound_StopMusic(kvSoundSystem* System, kvSoundMusic* Music);
void kvSound_FreeMusic(kvSoundSystem* System, kvSoundMusic* Music);
int kvSound_IsMusicPlaying(kvSoundSystem* System, kvSoundMusic* Music);
int kvSound_EnableMusic(kvSoundSystem* System, int Enable);
int kvSound_SetMusicVolume(kvSoundSystem* System, float Value);
// The graph's volume for a music volume: hundredths of a decibel, from ln(value).
LONG kvSound_MusicVolumeOf(float Value);

// Inner operations, also used by the engine manager.
DSoundCore* DSound_Open(HWND Window);  // null on failure
void DSound_Close(DSoundCore* Core);
int DSound_LoadWave(DSoundCore* Core, kvVFile* File, std::uint32_t* Id);
int DSound_FreeSound(DSoundCore* Core, SoundBuffer* Record);
std::uint32_t DSound_Play(DSoundCore* Core, std::uint32_t Id, float Volume, float Pan, float FrequencyFactor, int Loop);
SoundBuffer* DSound_Find(DSoundCore* Core, std::uint32_t Id);  // a sound or voice record, null when none
SoundBuffer* SoundBuffer_Create(DSoundCore* Core, const DSBUFFERDESC* Desc);
SoundBuffer* SoundBuffer_CreateFromWave(DSoundCore* Core, const std::uint8_t* Wave, std::uint32_t Size);
int SoundBuffer_Modify(SoundBuffer* Record, float Volume, float Pan, float FrequencyFactor);
int SoundBuffer_Stop(SoundBuffer* Record);

// The wave reader: where the format and sample bytes lie in a whole file; false when
// the file is not a usable wave. Chunks are walked while they start inside the RIFF
// length; a chunk whose header or body runs past the bytes read fails the file.
struct kvWaveLayout {
    WAVEFORMATEX Format;
    std::uint32_t FormatSize;
    std::uint32_t DataOffset;
    std::uint32_t DataSize;
};
bool kvSound_ParseWave(const std::uint8_t* Wave, std::uint64_t Size, kvWaveLayout* Layout);
