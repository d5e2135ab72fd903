#include "scripts/soundscript.h"

#include <algorithm>

void SOUNDSCRIPT::StartLoops() { active = 1; }

void SOUNDSCRIPT::StopLoops() { active = 0; }

void SOUNDSCRIPT::SetVolume(float value) { volume = value; }

float SOUNDSCRIPT::GetLoopVolume() const { return std::min(volume, 1.0f); }

void SOUNDSCRIPT::Update(float, float) {}
