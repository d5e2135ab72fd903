// The engine manager's thin services: sounds and music through the sound manager,
// the camera and projection, and screenshots.
#include <cstdio>

#include "engine/Actor/actor.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/sound.h"
#include "engine/Engine/soundmgr.h"
#include "engine/Engine/vecmath.h"
#include "gamebase/genworldmgr.h"
#include "host/basefunc.h"
#include "host/exception.h"
#include "host/logfile.h"
#include "host/vfile.h"

namespace {

// BuildTransform takes its angles in degrees and the kvTransform rotations take radians: 90
// degrees times this is about 1.5708.
constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
// Numbers run from 0 to 9999, so each one fits the four digits of the shot name.
constexpr int kMaxShots = 10000;

}  // namespace

// Loading goes through SoundManager, while freeing, playing and modifying by id go straight to
// SoundSystem. Without a manager the id is 0.
std::uint32_t GENMGR::LoadSound(const char* FileName) {
    return SoundManager ? SoundMgr_LoadSound(SoundManager, FileName) : 0;
}

void GENMGR::FreeSound(std::uint32_t Id) {
    if (SoundSystem) kvSound_FreeSound(SoundSystem, Id);
}

// Loop stands second here but last in the kvSound call, where it becomes 1 or 0. The result is the
// voice id that ModifySound, StopSound and IsSoundPlaying take, not the id of the loaded sound.
std::uint32_t GENMGR::PlaySound(std::uint32_t Id, bool Loop, float Volume, float Pan, float FrequencyFactor) {
    return SoundSystem ? kvSound_PlaySound(SoundSystem, Id, Volume, Pan, FrequencyFactor, Loop ? 1 : 0) : 0;
}

bool GENMGR::ModifySound(std::uint32_t VoiceId, float Volume, float Pan, float FrequencyFactor) {
    return SoundSystem && kvSound_ModifySound(SoundSystem, VoiceId, Volume, Pan, FrequencyFactor) != 0;
}

// 0 and kvSound_Disabled name no voice, so they are turned away before the lookup. An id that the
// lookup does not find is ignored.
void GENMGR::StopSound(std::uint32_t VoiceId) {
    if (!SoundSystem || VoiceId == 0 || VoiceId == kvSound_Disabled) return;
    if (SoundBuffer* voice = DSound_Find(SoundSystem->Core, VoiceId)) SoundBuffer_Stop(voice);
}

bool GENMGR::IsSoundPlaying(std::uint32_t VoiceId) {
    return SoundSystem && VoiceId != 0 && kvSound_IsSoundPlaying(SoundSystem, VoiceId) != 0;
}

kvSoundMusic* GENMGR::LoadMusic(const char* FileName) {
    return SoundSystem ? kvSound_LoadMusic(SoundSystem, FileName) : nullptr;
}

bool GENMGR::PlayMusic(kvSoundMusic* Music) {
    return SoundSystem && Music && kvSound_PlayMusic(SoundSystem, Music) != 0;
}

bool GENMGR::StopMusic(kvSoundMusic* Music) {
    return SoundSystem && Music && kvSound_StopMusic(SoundSystem, Music) != 0;
}

bool GENMGR::IsMusicPlaying(kvSoundMusic* Music) {
    return SoundSystem && Music && kvSound_IsMusicPlaying(SoundSystem, Music) != 0;
}

void GENMGR::FreeMusic(kvSoundMusic* Music) {
    if (SoundSystem && Music) kvSound_FreeMusic(SoundSystem, Music);
}

// Without a sound system the answer is Enable itself and SoundVolume keeps its old value.
// Otherwise the effects are switched first, then the volume is set, and Value is remembered even
// when the set call returns 0.
bool GENMGR::SetSoundVolume(bool Enable, float Value) {
    if (!SoundSystem) return Enable;
    kvSound_EnableEffects(SoundSystem, Enable ? 1 : 0);
    const int result = kvSound_SetEffectsVolume(SoundSystem, Value);
    SoundVolume = Value;
    return result != 0;
}

// Same rules as SetSoundVolume, applied to the music channel and MusicVolume.
bool GENMGR::SetMusicVolume(bool Enable, float Value) {
    if (!SoundSystem) return Enable;
    kvSound_EnableMusic(SoundSystem, Enable ? 1 : 0);
    const int result = kvSound_SetMusicVolume(SoundSystem, Value);
    MusicVolume = Value;
    return result != 0;
}

// The new value is stored even without a camera. The level-of-detail factor is the ratio of
// GENMGR_CameraFov to the new field of view, so half that field gives a factor of 2; zero is left
// out because it would divide by zero.
void GENMGR::SetFov(float NewFov) {
    Fov = NewFov;
    const kvRect view{ViewRect[0], ViewRect[1], ViewRect[2], ViewRect[3]};
    if (Camera) kvCamera_SetAttributes(Camera, Fov, &view);
    if (NewFov != 0.0f) kvActor_SetLodFactor(GENMGR_CameraFov / NewFov);
}

// Out stays untouched when there is no camera or the camera has no transform, so a caller should
// fill it beforehand if it reads it regardless.
void GENMGR::GetCameraTransform(kvTransform* Out) const {
    if (!Out || !Camera) return;
    if (const kvTransform* transform = kvCamera_GetTransform(Camera)) kvTransform_Copy(transform, Out);
}

void GENMGR::SetCameraTransform(const kvTransform* Transform) {
    if (Camera && Transform) kvCamera_SetTransform(Camera, Transform);
}

bool GENMGR::ProjectPoint(const kvVector3* World, kvVector3* Screen) const {
    return Camera && kvCamera_TransformAndProject(Camera, World, Screen);
}

// Rotations do not commute, so the order Z, X, Y is part of the result and must stay. Either
// pointer may be null, which leaves out that part; with both null Out is the identity.
void GENMGR::BuildTransform(kvTransform* Out, const kvVector3* Position, const kvVector3* Angles) {
    kvTransform_SetIdentity(Out);
    if (Angles) {
        if (Angles->Z != 0.0f) kvTransform_RotateZ(Out, Angles->Z * kDegreesToRadians);
        if (Angles->X != 0.0f) kvTransform_RotateX(Out, Angles->X * kDegreesToRadians);
        if (Angles->Y != 0.0f) kvTransform_RotateY(Out, Angles->Y * kDegreesToRadians);
    }
    // Added straight to the translation after the rotations, so the position itself is not
    // rotated.
    if (Position) {
        Out->Translation.X += Position->X;
        Out->Translation.Y += Position->Y;
        Out->Translation.Z += Position->Z;
    }
}

// A given path is used as it stands, replacing the search for a free name.
bool GENMGR::TakeScreenshot(const char* Path) {
    if (Path) {
        kvEngine_SaveScreenshot(Engine, Path);
        return true;
    }
    char name[32];
    // Takes the first number whose file cannot be opened: with shot0000.jpg and shot0001.jpg
    // present the picture becomes shot0002.jpg. Without a file system no name counts as taken, so
    // number 0 is used.
    for (int i = 0; i < kMaxShots; ++i) {
        std::snprintf(name, sizeof(name), ".\\shots\\shot%04d.jpg", i);
        kvVFile* existing = FileSystem ? kvVFile_Open(FileSystem, name, VFileOpen::ReadOnly) : nullptr;
        if (existing) {
            // The file was opened only to learn that it exists, so the handle is given back before
            // the next number is tried.
            kvVFile_Close(existing);
            continue;
        }
        CreateDirectoryPath(".\\shots");
        kvEngine_SaveScreenshot(Engine, name);
        return true;
    }
    return true;  // all names taken: no screenshot
}

// Only the low byte of Attach counts: 0x100 means no, 0x101 means yes.
kvWorld* GENMGR::LoadWorld(const char* FileName, std::uint32_t Attach) {
    kvWorld* world = WorldList ? WorldList->GetWorld(FileName, (Attach & 0xFF) != 0) : nullptr;
    // A missing world list ends here just like a failed load, so a caller gets either a world or
    // an exception, not null.
    if (!world) {
        WriteLogFile("Init.Log", " EXCEPTION: Loading world failed!\n");
        throw EXCEPTION("World Load failed");
    }
    return world;
}

void GENMGR::RemoveWorld(kvWorld* World) {
    if (WorldList) WorldList->FreeWorld(World);
}
