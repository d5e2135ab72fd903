/*
 * Plays wave effects through DirectSound and hands music requests to the MusicPlayer functions. A
 * loaded wave becomes a record in the core's list of sounds; when it is played while still
 * sounding, an extra voice is chained behind it that borrows its wave data. Sounds and voices take
 * their ids from one counter, so callers address both the same way. The kvSound functions form the
 * outer layer: they check the system, apply the effects switch and the effects volume, and then
 * work on the core. The system has to be created first, and destroying it shuts music down before
 * the core.
 */
#include "engine/Engine/sound.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "host/vfile.h"
#include "mainmenu/musicplayer.h"
#include "platform/win32/kernel.h"

namespace {

constexpr const char* kSoundSource = "kvlib/engine/Engine/sound";
constexpr int kErrorOutOfMemory = 52;
constexpr int kErrorOpen = 9;
constexpr int kErrorCreateBuffer = 10;
constexpr int kErrorBufferCall = 11;
constexpr int kErrorWaveFormat = 12;
// DirectSound refuses SetVolume, SetPan and SetFrequency on a buffer created without the matching
// control flag, and SoundBuffer_Modify uses all three.
constexpr DWORD kSecondaryFlags = DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY |
                                  DSBCAPS_GETCURRENTPOSITION2;  // 0x100E2
// Tried from left to right until the device accepts one. The digits are rate in kHz, channels and
// bits: 22216 is 22050 Hz, 2 channels, 16 bits.
constexpr int kPrimaryFormats[] = {22216, 22116, 22208, 22108, 11216, 11116, 11208, 11108, 8216, 8116, 8208, 8108};
constexpr std::uint64_t kMaxWaveBytes = 0xFFFFFFFFu;

// The log does not keep the number, so the message has to identify the failure. "RELEASE" is
// passed as the path and, having no backslash, appears whole before the line number.
void Fail(int error, int line, const char* message) {
    kvErrorLog_Record(error, kSoundSource, "RELEASE", line, message, nullptr);
}

std::uint32_t ReadU32(const std::uint8_t* at) {
    // Assembled byte by byte because chunk fields may be unaligned. The casts come before the
    // shifts so that a top byte of 0x80 or more does not shift into the sign of an int. Bytes 44
    // AC 00 00 give 44100.
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}
std::uint16_t ReadU16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

// Float to the integer a DirectSound call takes, saturating: a wild argument must be
// refused by the device, not turned into undefined behaviour here.
LONG TruncateLong(double value) {
    // NaN fails both range tests below and would reach the cast, so it has to be caught first.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<LONG>::max();
    if (value <= -2147483648.0) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(value);
}
DWORD TruncateDword(double value) {
    if (std::isnan(value) || value <= 0.0) return 0;
    if (value >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<DWORD>(value);
}

bool IsPlaying(SoundBuffer* record) {
    DWORD status = 0;
    // A buffer whose status cannot be read counts as not playing, so PruneVoices will free it if
    // it is a voice.
    return record->Buffer->GetStatus(&status) == DS_OK && (status & DSBSTATUS_PLAYING) != 0;
}

void ReleaseRecord(SoundBuffer* record) {
    // WaveData is left alone because voices only borrow it; DSound_FreeSound frees it with the
    // sound. The caller must already have unlinked the record.
    if (record->Buffer) record->Buffer->Release();
    Ram_Free(record);
}

// Unlinks and frees the voices after record that no longer play.
void PruneVoices(SoundBuffer* record) {
    // The starting record is never removed, even when silent. After a removal previous stays where
    // it is, so the voice that moved up is tested next.
    SoundBuffer* previous = record;
    while (SoundBuffer* voice = previous->NextVoice) {
        if (IsPlaying(voice)) {
            previous = voice;
            continue;
        }
        previous->NextVoice = voice->NextVoice;
        ReleaseRecord(voice);
    }
}

// The sound whose chain holds id, and the record in it.
SoundBuffer* FindIn(DSoundCore* core, std::uint32_t id, SoundBuffer** sound) {
    // Id 0 is never handed out, as the counter starts at 1, so it can stand for "no sound".
    if (!core || id == 0) return nullptr;
    for (SoundBuffer* s = core->FirstSound; s; s = s->NextSound)
        for (SoundBuffer* r = s; r; r = r->NextVoice)
            if (r->Id == id) {
                if (sound) *sound = s;
                return r;
            }
    return nullptr;
}

bool FillBuffer(SoundBuffer* record, const std::uint8_t* data, std::uint32_t size) {
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    // A DirectSound buffer is circular, so a lock may come back as two pieces; the second
    // continues the data where the first ended.
    if (record->Buffer->Lock(0, size, &part1, &bytes1, &part2, &bytes2, 0) != DS_OK) return false;
    if (part1) {
        // Cleared first so that bytes the data does not cover hold zero instead of old memory.
        std::memset(part1, 0, bytes1);
        std::memcpy(part1, data, bytes1 < size ? bytes1 : size);
    }
    if (part2 && size > bytes1) {
        const std::uint32_t rest = size - bytes1;
        std::memcpy(part2, data + bytes1, bytes2 < rest ? bytes2 : rest);
    }
    record->Buffer->Unlock(part1, bytes1, part2, bytes2);
    return true;
}

// The whole stream as one heap block; null when it cannot be read or is too long.
std::uint8_t* ReadWhole(kvVFile* file, std::uint32_t* size) {
    if (!file || !file->file) return nullptr;
    std::string bytes;
    char chunk[8192];
    while (*file->file) {
        // The last read usually comes up short and sets the stream's fail state, but gcount still
        // reports its bytes. They are appended before the loop condition ends the loop.
        file->file->read(chunk, sizeof chunk);
        const std::streamsize got = file->file->gcount();
        if (got <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        if (bytes.size() > kMaxWaveBytes) return nullptr;
    }
    // An empty stream still asks for one byte, because malloc(0) may return null and would look
    // like a failure. The wave parser then rejects the zero size.
    std::uint8_t* block = static_cast<std::uint8_t*>(Ram_Alloc(static_cast<std::uint32_t>(bytes.size() ? bytes.size() : 1)));
    if (!block) {
        Fail(kErrorOutOfMemory, __LINE__, "out of memory");
        return nullptr;
    }
    std::memcpy(block, bytes.data(), bytes.size());
    *size = static_cast<std::uint32_t>(bytes.size());
    return block;
}

void StopAll(DSoundCore* core) {
    for (SoundBuffer* s = core->FirstSound; s; s = s->NextSound)
        for (SoundBuffer* r = s; r; r = r->NextVoice)
            if (r->Buffer->Stop() != DS_OK) Fail(kErrorBufferCall, __LINE__, "stop refused");
}

}  // namespace

bool kvSound_ParseWave(const std::uint8_t* wave, std::uint64_t size, kvWaveLayout* layout) {
    // Twelve bytes cover "RIFF", the length and "WAVE". When the answer is false, layout may
    // already be partly filled and must not be used.
    if (!wave || !layout || size < 12) return false;
    if (std::memcmp(wave, "RIFF", 4) != 0 || std::memcmp(wave + 8, "WAVE", 4) != 0) return false;
    // The RIFF length only says where chunks may start: writers often understate it,
    // so a chunk that begins inside it is read to its own end as long as the file
    // holds those bytes.
    const std::uint64_t end = static_cast<std::uint64_t>(ReadU32(wave + 4)) + 8;
    bool haveFormat = false, haveData = false;
    std::uint64_t at = 12;
    while (at < end) {
        // The first test guards the second: with at beyond size, the unsigned subtraction would
        // wrap to a huge number.
        if (at > size || size - at < 8) return false;  // a chunk header past the bytes read
        const std::uint8_t* header = wave + at;
        const std::uint64_t chunkSize = ReadU32(header + 4);
        const std::uint64_t body = at + 8;
        // Compared by subtraction, which cannot wrap here because the header check already put
        // body within size.
        if (chunkSize > size - body) return false;  // a body past the bytes read
        if (body + chunkSize > 0xFFFFFFFFu) return false;  // offsets are kept in 32 bits
        if (std::memcmp(header, "fmt ", 4) == 0 && !haveFormat) {
            // Fourteen bytes reach through nBlockAlign. The two later fields are read only if the
            // chunk holds them and otherwise stay 0.
            if (chunkSize < 14) return false;
            WAVEFORMATEX format{};
            const std::uint8_t* f = wave + body;
            format.wFormatTag = ReadU16(f);
            format.nChannels = ReadU16(f + 2);
            format.nSamplesPerSec = ReadU32(f + 4);
            format.nAvgBytesPerSec = ReadU32(f + 8);
            format.nBlockAlign = ReadU16(f + 12);
            if (chunkSize >= 16) format.wBitsPerSample = ReadU16(f + 14);
            if (chunkSize >= 18) format.cbSize = ReadU16(f + 16);
            layout->Format = format;
            layout->FormatSize = static_cast<std::uint32_t>(chunkSize);
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0 && !(haveData && layout->DataSize != 0)) {
            // Until a format is found, a later data chunk may replace an empty one, but not one
            // that has bytes.
            layout->DataOffset = static_cast<std::uint32_t>(body);
            layout->DataSize = static_cast<std::uint32_t>(chunkSize);
            haveData = true;
        }
        // The two chunks may come in either order; whatever follows the second is not looked at.
        if (haveFormat && haveData) return true;
        // Chunks start at even offsets, so an odd size is followed by a pad byte that it does not
        // count. A body at 20 with size 5 puts the next header at 26.
        at = body + chunkSize + (chunkSize & 1);
    }
    return false;
}

SoundBuffer* SoundBuffer_Create(DSoundCore* core, const DSBUFFERDESC* desc) {
    if (!core || !desc) return nullptr;
    // The cleared block matters: links, Id, Pan and FrequencyFactor all start at 0.
    SoundBuffer* record = static_cast<SoundBuffer*>(Ram_AllocClear(sizeof(SoundBuffer)));
    if (!record) {
        Fail(kErrorOutOfMemory, __LINE__, "out of memory");
        return nullptr;
    }
    if (core->DirectSound->CreateSoundBuffer(desc, &record->Buffer, nullptr) != DS_OK || !record->Buffer) {
        Ram_Free(record);
        Fail(kErrorCreateBuffer, __LINE__, "secondary buffer not created");
        return nullptr;
    }
    // Kept as the reference rate, since SoundBuffer_Modify takes a factor and not a frequency.
    record->Buffer->GetFrequency(&record->BaseFrequency);
    // A new DirectSound buffer plays at full volume, so the record has to say so for the
    // comparison in SoundBuffer_Modify to hold.
    record->Volume = 1.0f;
    return record;
}

SoundBuffer* SoundBuffer_CreateFromWave(DSoundCore* core, const std::uint8_t* wave, std::uint32_t size) {
    // The samples are copied into the DirectSound buffer and the wave block stays with the caller,
    // on success as well as on failure.
    kvWaveLayout layout{};
    if (!kvSound_ParseWave(wave, size, &layout)) {
        Fail(kErrorWaveFormat, __LINE__, "not a usable wave file");
        return nullptr;
    }
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = kSecondaryFlags;
    desc.dwBufferBytes = layout.DataSize;
    desc.lpwfxFormat = &layout.Format;
    SoundBuffer* record = SoundBuffer_Create(core, &desc);
    if (!record) return nullptr;
    if (!FillBuffer(record, wave + layout.DataOffset, layout.DataSize)) {
        Fail(kErrorBufferCall, __LINE__, "lock refused");
        ReleaseRecord(record);
        return nullptr;
    }
    return record;
}

// Sends only the settings that differ from the stored ones and stores each after the device
// accepts it. On a refusal the earlier changes remain, and the refused value is sent again next
// time.
int SoundBuffer_Modify(SoundBuffer* record, float volume, float pan, float factor) {
    if (!record) return 0;
    // This may free voices chained behind record, so pointers to them must not be kept across the
    // call.
    PruneVoices(record);
    if (volume != record->Volume) {
        // DirectSound counts attenuation in hundredths of a decibel: volume 1 gives 0, 0.5 gives
        // -5000 and 0 gives -10000, its minimum.
        if (record->Buffer->SetVolume(TruncateLong((1.0 - static_cast<double>(volume)) * -10000.0)) != DS_OK) {
            Fail(kErrorBufferCall, __LINE__, "volume refused");
            return 0;
        }
        record->Volume = volume;
    }
    if (pan != record->Pan) {
        // A pan of -1 is fully left (-10000), 0 is the centre and 1 is fully right (10000).
        if (record->Buffer->SetPan(TruncateLong(static_cast<double>(pan) * 10000.0)) != DS_OK) {
            Fail(kErrorBufferCall, __LINE__, "pan refused");
            return 0;
        }
        record->Pan = pan;
    }
    if (factor != record->FrequencyFactor) {
        // A base of 22050 with factor 1.5 asks for 33075. A new record stores factor 0, so the
        // first ordinary factor, even 1, is sent to the device.
        if (record->Buffer->SetFrequency(TruncateDword(static_cast<double>(record->BaseFrequency) * factor)) != DS_OK) {
            Fail(kErrorBufferCall, __LINE__, "frequency refused");
            return 0;
        }
        record->FrequencyFactor = factor;
    }
    return 1;
}

int SoundBuffer_Stop(SoundBuffer* record) {
    if (!record || !record->Buffer) return 0;
    return record->Buffer->Stop() == DS_OK ? 1 : 0;
}

DSoundCore* DSound_Open(HWND window) {
    // Loaded at run time, so a machine without the library gets a null core instead of a program
    // that fails to start.
    HMODULE library = LoadLibraryA("DSOUND.DLL");
    if (!library) return nullptr;
    auto create = reinterpret_cast<LPDIRECTSOUNDCREATE>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "DirectSoundCreate")));
    IDirectSound* directSound = nullptr;
    if (!create || create(nullptr, &directSound, nullptr) != DS_OK || !directSound) {
        FreeLibrary(library);
        return nullptr;
    }
    DSoundCore* core = static_cast<DSoundCore*>(Ram_AllocClear(sizeof(DSoundCore)));
    // Priority level is what permits SetFormat on the primary buffer further down. A failed
    // allocation leaves ready false and skips both device calls.
    bool ready = core && directSound->SetCooperativeLevel(window, DSSCL_PRIORITY) == DS_OK;
    if (ready) {
        // Size and format stay zero because DirectSound does not accept them in the description of
        // a primary buffer.
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
        ready = directSound->CreateSoundBuffer(&desc, &core->Primary, nullptr) == DS_OK && core->Primary;
    }
    if (!ready) {
        // The object's code lives in the library, so it must be released before the library is
        // unloaded.
        directSound->Release();
        FreeLibrary(library);
        Ram_Free(core);
        return nullptr;
    }
    core->DirectSound = directSound;
    core->Library = library;
    core->NextId = 1;
    for (int code : kPrimaryFormats) {
        WAVEFORMATEX format{};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = static_cast<WORD>(code % 1000 / 100);
        format.wBitsPerSample = static_cast<WORD>(code % 100);
        // 22 / 11 * 11025 gives 22050 and 11 gives 11025. For 8 the integer division would give 0,
        // hence the special case.
        format.nSamplesPerSec = code / 1000 == 8 ? 8000u : static_cast<DWORD>(code / 1000 / 11 * 11025);
        format.nBlockAlign = static_cast<WORD>(format.nChannels * (format.wBitsPerSample / 8));
        format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
        format.cbSize = 18;
        // The first accepted format ends the search. If all are refused, the primary buffer keeps
        // its format and opening still succeeds.
        if (core->Primary->SetFormat(&format) == DS_OK) break;
    }
    return core;
}

int DSound_FreeSound(DSoundCore* core, SoundBuffer* record) {
    if (!core || !record) return 0;
    // Stopping the voices first makes PruneVoices remove them. They borrow this sound's WaveData,
    // so they have to go before it is freed.
    for (SoundBuffer* voice = record->NextVoice; voice; voice = voice->NextVoice) voice->Buffer->Stop();
    PruneVoices(record);
    // When the stop is refused, the sound stays in the list and remains usable, and 0 tells the
    // caller that it still exists.
    if (record->Buffer->Stop() != DS_OK) {
        Fail(kErrorBufferCall, __LINE__, "stop refused");
        return 0;
    }
    // link points at the pointer that leads to record, so the head and a later record are unlinked
    // the same way.
    SoundBuffer** link = &core->FirstSound;
    while (*link && *link != record) link = &(*link)->NextSound;
    if (*link) *link = record->NextSound;
    Ram_Free(record->WaveData);
    ReleaseRecord(record);
    return 1;
}

void DSound_Close(DSoundCore* core) {
    if (!core) return;
    // A refused stop leaves the same sound at the head, so without the break this loop would never
    // end.
    while (core->FirstSound)
        if (!DSound_FreeSound(core, core->FirstSound)) break;
    // Buffers go before the DirectSound object that made them, and the library goes last.
    if (core->Primary) core->Primary->Release();
    if (core->DirectSound) core->DirectSound->Release();
    if (core->Library) FreeLibrary(core->Library);
    Ram_Free(core);
}

int DSound_LoadWave(DSoundCore* core, kvVFile* file, std::uint32_t* id) {
    // Cleared up front so that each failure below leaves the caller with id 0.
    if (id) *id = 0;
    if (!core) return 0;
    std::uint32_t size = 0;
    std::uint8_t* wave = ReadWhole(file, &size);
    if (!wave) return 0;
    SoundBuffer* record = SoundBuffer_CreateFromWave(core, wave, size);
    if (!record) {
        Ram_Free(wave);
        return 0;
    }
    // From here on the record owns the block, and DSound_FreeSound releases it. It is kept because
    // DSound_Play may need the wave again to build a voice.
    record->WaveData = wave;
    record->WaveSize = size;
    record->Id = core->NextId++;
    record->NextSound = core->FirstSound;
    core->FirstSound = record;
    ++core->SoundCount;
    if (id) *id = record->Id;
    return 1;
}

SoundBuffer* DSound_Find(DSoundCore* core, std::uint32_t id) { return FindIn(core, id, nullptr); }

std::uint32_t DSound_Play(DSoundCore* core, std::uint32_t id, float volume, float pan, float factor, int loop) {
    SoundBuffer* found = FindIn(core, id, nullptr);
    if (!found) return 0;
    // Voices that have ended are dropped first so that they do not count towards the limit below.
    PruneVoices(found);
    SoundBuffer* played = found;
    if (IsPlaying(found)) {
        int following = 0;
        for (SoundBuffer* v = found->NextVoice; v; v = v->NextVoice) ++following;
        // The sound's own buffer counts as one of the voices, hence the minus 1.
        if (following >= kvSound_MaxVoices - 1) {
            Fail(kErrorBufferCall, __LINE__, "sound already plays eight times");
            return 0;
        }
        SoundBuffer* voice = static_cast<SoundBuffer*>(Ram_AllocClear(sizeof(SoundBuffer)));
        if (!voice) {
            Fail(kErrorOutOfMemory, __LINE__, "out of memory");
            return 0;
        }
        if (core->DirectSound->DuplicateSoundBuffer(found->Buffer, &voice->Buffer) == DS_OK && voice->Buffer) {
            // A duplicate starts with the original's volume, pan and frequency.
            voice->Volume = found->Volume;
            voice->Pan = found->Pan;
            voice->FrequencyFactor = found->FrequencyFactor;
        } else {
            Ram_Free(voice);
            // A fresh buffer keeps its own neutral settings, so the modify below sets
            // whatever the caller's values differ in.
            voice = SoundBuffer_CreateFromWave(core, found->WaveData, found->WaveSize);
            if (!voice) return 0;
        }
        // The voice gets its own id, so it can be changed or freed without touching the sound it
        // came from.
        voice->Id = core->NextId++;
        voice->BaseFrequency = found->BaseFrequency;
        voice->WaveData = found->WaveData;
        voice->WaveSize = found->WaveSize;
        // Linked in directly behind found, ahead of the older voices.
        voice->NextVoice = found->NextVoice;
        found->NextVoice = voice;
        played = voice;
    }
    // Pruning inside this call starts behind played, so a new voice that is not playing yet is not
    // freed by it.
    if (!SoundBuffer_Modify(played, volume, pan, factor)) return 0;
    // Play resumes at the current position, so a buffer stopped halfway has to be rewound first.
    played->Buffer->SetCurrentPosition(0);
    if (played->Buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0) != DS_OK) {
        Fail(kErrorBufferCall, __LINE__, "play refused");
        // A new voice stays chained here although it is silent; the next pruning from its sound
        // frees it.
        return 0;
    }
    // This is the voice's id when one was added, so it can differ from the id passed in.
    return played->Id;
}

kvSoundSystem* kvSound_CreateSystem(HWND window) {
    kvSoundSystem* system = static_cast<kvSoundSystem*>(Ram_AllocClear(sizeof(kvSoundSystem)));
    if (!system) {
        Fail(kErrorOutOfMemory, __LINE__, "out of memory");
        return nullptr;
    }
    system->Core = DSound_Open(window);
    if (!system->Core) {
        Fail(kErrorOpen, __LINE__, "DirectSound could not be opened");
        Ram_Free(system);
        return nullptr;
    }
    system->EffectsVolume = 1.0f;
    system->Window = window;
    system->EffectsEnabled = 1;
    system->MusicEnabled = 1;
    system->MusicVolume = 1.0f;
    // A failure here is not fatal: MusicReady stays 0, and the music functions test it before they
    // do anything else with the player.
    system->MusicReady = SUCCEEDED(MusicPlayer_Create(system)) ? 1 : 0;  // effects work either way
    return system;
}

void kvSound_DestroySystem(kvSoundSystem* system) {
    if (!system) return;
    MusicPlayer_Destroy(system);
    system->MusicReady = 0;
    DSound_Close(system->Core);
    Ram_Free(system);
}

std::uint32_t kvSound_LoadSound(kvSoundSystem* system, kvVFile* file) {
    if (!system) return 0;
    std::uint32_t id = 0;
    DSound_LoadWave(system->Core, file, &id);
    // The id is still 0 if loading failed, so the result of DSound_LoadWave needs no separate
    // check.
    return id;
}

void kvSound_FreeSound(kvSoundSystem* system, std::uint32_t id) {
    if (!system) return;
    SoundBuffer* sound = nullptr;
    SoundBuffer* record = FindIn(system->Core, id, &sound);
    if (!record) return;
    // The id of the sound itself takes the whole chain and the wave data with it.
    if (record == sound) {
        DSound_FreeSound(system->Core, record);
        return;
    }
    // A voice shares its sound's wave data: only the voice goes.
    SoundBuffer* previous = sound;
    while (previous->NextVoice != record) previous = previous->NextVoice;
    // The walk above cannot run off the chain, since FindIn found record in it. Stopping comes
    // before unlinking, so a refusal leaves the chain whole.
    if (!SoundBuffer_Stop(record)) {
        Fail(kErrorBufferCall, __LINE__, "stop refused");
        return;
    }
    previous->NextVoice = record->NextVoice;
    ReleaseRecord(record);
}

std::uint32_t kvSound_PlaySound(kvSoundSystem* system, std::uint32_t id, float volume, float pan, float factor, int loop) {
    if (!system) return 0;
    // Not an error code: kvSound_ModifySound accepts this id as a success and
    // kvSound_IsSoundPlaying reports it as silent, so callers need no special case.
    if (!system->EffectsEnabled) return kvSound_Disabled;
    return DSound_Play(system->Core, id, volume * system->EffectsVolume, pan, factor, loop);
}

int kvSound_ModifySound(kvSoundSystem* system, std::uint32_t id, float volume, float pan, float factor) {
    if (id == kvSound_Disabled) return 1;
    if (!system) return 0;
    SoundBuffer* record = DSound_Find(system->Core, id);
    // An id can go stale in normal use, because an ended voice is freed at the next pruning.
    if (!record) return 0;
    return SoundBuffer_Modify(record, volume * system->EffectsVolume, pan, factor);
}

int kvSound_IsSoundPlaying(kvSoundSystem* system, std::uint32_t id) {
    if (!system || id == kvSound_Disabled) return 0;
    SoundBuffer* record = DSound_Find(system->Core, id);
    return record && IsPlaying(record) ? 1 : 0;
}

int kvSound_EnableEffects(kvSoundSystem* system, int enable) {
    if (!system) return 0;
    system->EffectsEnabled = enable;
    // Enabling again does not resume what was stopped here.
    if (!enable) StopAll(system->Core);
    return 1;
}

int kvSound_SetEffectsVolume(kvSoundSystem* system, float value) {
    if (!system) return 0;
    // Maps 0 to 1 onto 0.65 to 1. Volume is linear in decibels here, so 0 means about -35 dB and
    // not silence, and 0.5 gives 0.825, about -17.5 dB. Sounds already playing change only at
    // their next modify.
    system->EffectsVolume = value * 0.35f + 0.65f;
    return 1;
}

kvSoundMusic* kvSound_LoadMusic(kvSoundSystem* system, const char* fileName) {
    if (!system || !system->MusicReady || !system->MusicEnabled) return nullptr;
    auto* music = static_cast<kvSoundMusic*>(Ram_AllocClear(sizeof(kvSoundMusic)));
    if (!music) {
        Fail(kErrorOutOfMemory, __LINE__, "out of memory");
        return nullptr;
    }
    if (FAILED(MusicPlayer_Load(system, music, fileName))) {
        // The record is freed here because the caller gets null and has nothing to release.
        Ram_Free(music);
        return nullptr;
    }
    return music;
}

int kvSound_PlayMusic(kvSoundSystem* system, kvSoundMusic* music) {
    if (!system || !system->MusicReady || !music || !music->Source || !system->MusicEnabled) return 0;
    if (SUCCEEDED(MusicPlayer_Play(system, music))) return 1;
    // Nothing half-built stays behind, and no stream stays current in an empty graph.
    MusicPlayer_RemoveAllFilters(system);
    return 0;
}

int kvSound_StopMusic(kvSoundSystem* system, kvSoundMusic* music) {
    if (!system || !system->MusicReady || !music || !music->Source) return 0;
    return SUCCEEDED(MusicPlayer_Stop(system, music)) ? 1 : 0;
}

void kvSound_FreeMusic(kvSoundSystem* system, kvSoundMusic* music) {
    if (!system || !system->MusicReady || !music) return;
    // The player has to let go of the record's contents before the record is freed. Both steps
    // need a live system, so music must be freed before kvSound_DestroySystem.
    MusicPlayer_Free(system, music);
    Ram_Free(music);
}

int kvSound_IsMusicPlaying(kvSoundSystem* system, kvSoundMusic* music) {
    if (!system || !system->MusicReady || !music || !music->Source || !system->MusicEnabled) return 0;
    LONGLONG current = 0, stop = 0;
    // A stop position of 0 would divide by zero below. With stop = 2000, position 1989 gives 994
    // and still plays, while 1990 gives 995 and counts as finished.
    if (FAILED(system->MediaSeeking->GetPositions(&current, &stop)) || stop <= 0) return 0;
    // The last half per cent counts as finished.
    return current * 1000 / stop < 995 ? 1 : 0;
}

int kvSound_EnableMusic(kvSoundSystem* system, int enable) {
    if (!system || !system->MusicReady) return 0;
    // Only sets the switch: loading and playing are refused while it is 0, but kvSound_StopMusic
    // still works.
    system->MusicEnabled = enable;
    return 1;
}

// Hundredths of a decibel: 1.0 is 0, 0.5 is -693, and almost nothing is silence.
LONG kvSound_MusicVolumeOf(float value) {
    // Keeps log away from 0, where it has no finite value. At the limit itself the formula gives
    // about -9210, still above the minimum of -10000.
    if (value < 0.0001f) return DSBVOLUME_MIN;
    return static_cast<LONG>(std::log(value) * 1000.0f);
}

int kvSound_SetMusicVolume(kvSoundSystem* system, float value) {
    if (!system || !system->MusicReady) return 0;
    system->MusicVolume = value;
    system->BasicAudio->put_Volume(kvSound_MusicVolumeOf(value));
    return 1;
}
