// The ambient loop of the sound zone the camera is in: bits 18-20 of the contents at
// the camera pick one of eight entries (a sound resource or a sound script), and a zone
// change cross-fades from the playing loop to the new one.
#pragma once

#include <cstdint>
#include <memory>

#include "scripts/soundscript.h"

struct HOSTCONTEXT;
struct kvWorld;

class AMBIENTCONTENTSOUND {
public:
    static constexpr int EntryCount = 9;
    static constexpr std::uint8_t None = 255;
    static constexpr std::uint8_t KindSound = 1;
    static constexpr std::uint8_t KindScript = 2;
    // The content-sound record of message 3 holds at least this many bytes, the sound-script
    // record of message 9 at least 40.
    static constexpr std::size_t SoundRecordBytes = 24;
    static constexpr std::size_t ScriptRecordBytes = 40;

    struct Entry {
        float volume = 0.0f;
        std::uint8_t kind = KindSound;
        std::unique_ptr<SOUNDSCRIPT> script;  // kind 2
        float fade = 1000.0f;                 // seconds
        std::uint32_t handle = 0;             // kind 1: the sound id
        bool held = false;                    // the sound manager counts our reference
        std::uint16_t id = 0;
        std::uint16_t group = 0;
    };
    // The blocks of the control messages.
    struct RecordBlock {  // 3 and 9
        std::uint32_t contents;
        const void* record;
    };
    struct ChangeBlock {  // 4
        float time;
        std::uint32_t contents;
    };
    struct PositionBlock {  // 5
        float time;
        float position[3];
    };
    struct VolumeBlock {  // 6
        std::uint32_t unused;
        float volume;
    };

    AMBIENTCONTENTSOUND(HOSTCONTEXT* context, kvWorld* world);
    ~AMBIENTCONTENTSOUND();
    AMBIENTCONTENTSOUND(const AMBIENTCONTENTSOUND&) = delete;
    AMBIENTCONTENTSOUND& operator=(const AMBIENTCONTENTSOUND&) = delete;

    static std::uint32_t ZoneIndex(std::uint32_t contents) { return (contents >> 18) & 7; }

    bool Control(std::int32_t message, std::int32_t size, void* data);
    void Update(float now);
    // False (and the handle 0, logged) when the sound manager has no such resource.
    bool SetSoundEntry(std::uint16_t id, std::uint16_t group, float fade, float volume, int entry);

    const Entry& GetEntry(int index) const { return entries[index]; }
    std::uint8_t GetPlayingIndex() const { return playing; }
    std::uint8_t GetAnnouncedIndex() const { return announced; }
    std::uint8_t GetPendingIndex() const { return pending; }
    std::uint32_t GetPlayingVoice() const { return playingVoice; }
    std::uint32_t GetPendingVoice() const { return pendingVoice; }
    float GetOldVolume() const { return oldVolume; }
    float GetNewVolume() const { return newVolume; }
    bool IsMuted() const { return muted != 0; }
    std::uint32_t GetDefaultHandle() const { return defaultHandle; }

private:
    bool ChangeZone(float time, std::uint32_t contents);
    void StopSound(int index, std::uint32_t voice);
    void SetVolume(int index, std::uint32_t voice, float volume, float now, float step);
    bool TakeSound(std::uint16_t id, std::uint16_t group, std::uint32_t* handle);
    void DropSound(Entry& entry);

    HOSTCONTEXT* context;
    kvWorld* world;
    Entry entries[EntryCount];
    std::uint32_t defaultHandle = 0;
    bool defaultHeld = false;
    std::uint8_t muted = 0;
    std::uint8_t playing = None;
    std::uint8_t announced = None;
    std::uint8_t pending = None;
    std::uint32_t playingVoice = 0;
    std::uint32_t pendingVoice = 0;
    float oldVolume = 0.0f;
    float newVolume = 0.0f;
    float fadeStart = 0.0f;
    float fadeEnd = 0.0f;
    float fadeDuration = -10.0f;  // -10: none
    float previousUpdate = 0.0f;
};
