/*
 * Keeps the loop state, volume and call counts that the owner of an ambient sound sets, and plays
 * nothing.
 */
#include "scripts/soundscript.h"

#include <algorithm>
#include <cstring>

SOUNDSCRIPT::SOUNDSCRIPT(HOSTCONTEXT* context, const void* record) : context(context) {
    if (!record) return;
    const char* text = nullptr;
    // The record is raw bytes, so the pointer is copied out rather than read through a cast.
    std::memcpy(&text, static_cast<const std::byte*>(record) + RecordNameOffset, sizeof text);
    if (text) name = text;
}

void SOUNDSCRIPT::StartLoops() {
    active = 1;
    ++starts;
}

void SOUNDSCRIPT::StopLoops() {
    active = 0;
    ++stops;
}

void SOUNDSCRIPT::SetVolume(float value) { volume = value; }

// A volume of 1.5 plays at 1.0, while GetVolume still returns 1.5.
float SOUNDSCRIPT::GetLoopVolume() const { return std::min(volume, 1.0f); }

void SOUNDSCRIPT::Update(float time, float step) {
    ++updates;
    lastTime = time;
    lastStep = step;
}
