// The host of one ambient sound script: the background sound of one sound zone of the
// world. The world's ambient content sound owns one per zone, starts and stops its loops
// as the listener moves between zones and cross-fades the volumes. A stand-in: the
// script subsystem's own work replaces the insides; this one runs no script and plays
// nothing, but keeps the state its owner sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/object.h"

struct HOSTCONTEXT;

class SOUNDSCRIPT : public ERRORCLASS {
public:
    // The sound-script record of a content sound: the script name is the text that the
    // pointer at byte 16 points to (none when null). Record and text stay their owner's
    // and may be gone once this returns, so the name is copied.
    static constexpr std::size_t RecordNameOffset = 16;
    SOUNDSCRIPT(HOSTCONTEXT* context, const void* record);
    // A script known by name alone (the underwater ambience).
    SOUNDSCRIPT(HOSTCONTEXT* context, const char* name) : context(context), name(name ? name : "") {}
    ~SOUNDSCRIPT() override = default;
    SOUNDSCRIPT(const SOUNDSCRIPT&) = delete;
    SOUNDSCRIPT& operator=(const SOUNDSCRIPT&) = delete;

    void StartLoops();
    void StopLoops();
    // Keeps the volume as given; the loops play at most at full volume.
    void SetVolume(float volume);
    void Update(float time, float step);

    HOSTCONTEXT* GetContext() const { return context; }
    const std::string& GetName() const { return name; }
    bool IsActive() const { return active != 0; }
    float GetVolume() const { return volume; }
    float GetLoopVolume() const;  // the volume the loops play at
    // What the owner has done with the script so far.
    int GetStartCount() const { return starts; }
    int GetStopCount() const { return stops; }
    int GetUpdateCount() const { return updates; }
    float GetLastUpdateTime() const { return lastTime; }
    float GetLastUpdateStep() const { return lastStep; }

private:
    HOSTCONTEXT* context;
    std::string name;
    float volume = 0.0f;  // silent until the owner sets one
    std::uint32_t active = 0;
    int starts = 0;
    int stops = 0;
    int updates = 0;
    float lastTime = 0.0f;
    float lastStep = 0.0f;
};
