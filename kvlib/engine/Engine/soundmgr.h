// The engine manager's sound manager: owns the sound system and loads sounds by name
// from the host's file system. Without a sound device the game runs silent.
#pragma once

#include <cstdint>

#include "engine/Engine/sound.h"

class LIST;
struct kvVFile;

// What a loaded-sound entry of the list holds: the sound id in its second word.
struct GENSOUNDENTRY {
    std::uint32_t Reserved;
    std::uint32_t Id;
};

struct GENSOUNDMGR {
    std::uint16_t Flags;
    kvSoundSystem* SoundSystem;  // null when DirectSound could not be opened
    kvVFile* FileSystem;         // a directory handle; not owned
    LIST* SoundList;             // entries own a GENSOUNDENTRY
};

// Fills the caller's record; the two words are not used.
GENSOUNDMGR* SoundMgr_Create(GENSOUNDMGR* Manager, HWND Window, std::uint32_t Unused1, std::uint32_t Unused2,
                             kvVFile* FileSystem);
// Frees the listed sounds and the sound system; the record stays the caller's.
void SoundMgr_Destroy(GENSOUNDMGR* Manager);
// The sound id, 0 when there is no sound system or the file does not load.
std::uint32_t SoundMgr_LoadSound(GENSOUNDMGR* Manager, const char* FileName);
kvSoundSystem* SoundMgr_GetSoundSystem(GENSOUNDMGR* Manager);
