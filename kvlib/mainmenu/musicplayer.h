// The music stream player: one filter graph per sound system that plays one compressed
// music file at a time (file source, MPEG-1 splitter, MP3 decoder, sound renderer). A
// stream slot is a music handle; the stream that was started last is the current one.
// Failing calls return the graph's own result.
#pragma once

#include "engine/Engine/sound.h"

// Makes the graph and its audio, control and seeking interfaces; a failure leaves the
// system without music (its graph fields null).
HRESULT MusicPlayer_Create(kvSoundSystem* System);
// Stops and empties the graph and lets go of it; the slots' sources stay their owners'.
void MusicPlayer_Destroy(kvSoundSystem* System);
// Frees what the slot holds, then opens the file as the slot's source. E_FAIL for a
// file that does not exist or a name too long to convert.
HRESULT MusicPlayer_Load(kvSoundSystem* System, kvSoundMusic* Slot, const char* FileName);
void MusicPlayer_Free(kvSoundSystem* System, kvSoundMusic* Slot);
// The current stream only restarts from its beginning; another is built into the graph
// and started.
HRESULT MusicPlayer_Play(kvSoundSystem* System, kvSoundMusic* Slot);
// Only the current stream stops; another gives E_FAIL; an empty slot succeeds.
HRESULT MusicPlayer_Stop(kvSoundSystem* System, kvSoundMusic* Slot);
// Removes and releases every filter of the graph; the current stream is forgotten.
void MusicPlayer_RemoveAllFilters(kvSoundSystem* System);
