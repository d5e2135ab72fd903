// The engine manager: the host's one way to the engine. It brings up the engine, the
// display and the driver, brackets every frame and offers bitmaps, fonts and the 2D state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/object.h"
#include "engine/Driver/drv_driver.h"
#include "platform/win32/types.h"

struct kvEngine;
struct kvEngine_SubDriver;
struct kvBitmap;
struct kvFont;
struct kvVFile;
struct kvWorld;
struct HOSTCONTEXT;
struct Display;
struct DialogConfigValues;
enum DriverDialogResult : std::int32_t;
struct kvCamera;
struct kvSoundMusic;
struct kvSoundSystem;
struct kvTransform;
struct kvVector3;
struct GENSOUNDMGR;
class GENWORLDMGR;

// The frame states.
constexpr std::int32_t GENMGR_FrameIdle = 0;
constexpr std::int32_t GENMGR_FrameOpen = 1;
constexpr std::int32_t GENMGR_FrameShutdown = 2;
constexpr std::int32_t GENMGR_FrameDeviceLost = 3;
// The camera is made with this field of view; the actor detail factor is 1 at it.
constexpr float GENMGR_CameraFov = 1.9194652f;

class GENMGR : public ERRORCLASS {
public:
    // Brings up engine, settings, display, driver and mode; throws EXCEPTION on failure.
    // On return *ConfigureOnly tells the host to end at once (set) or to go on. Without a
    // usable stored display, or with *ConfigureOnly set, the graphics settings dialog runs
    // first; closing the window during it ends the start as "Cancel & Close" does.
    GENMGR(HWND Window, HOSTCONTEXT* Context, BYTE* ConfigureOnly);
    ~GENMGR() override;
    GENMGR(const GENMGR&) = delete;
    GENMGR& operator=(const GENMGR&) = delete;

    kvEngine* GetEngine() { return Engine; }
    kvVFile* GetFileSystem() { return FileSystem; }
    float GetFov() const { return Fov; }
    std::int32_t GetFrameState() const { return FrameState; }

    // Only in the idle or device-lost state; a lost device marks the frame lost, any other
    // failure throws "Begin Frame Failed".
    void BeginFrame(kvWorld* World, std::uint32_t TimeMs);
    // Only with a frame open; throws "End Frame Failed" unless the device was lost.
    void EndFrame();
    bool CanBeginFrame() const { return FrameState == GENMGR_FrameIdle || FrameState == GENMGR_FrameDeviceLost; }
    bool IsDeviceLost() const { return FrameState == GENMGR_FrameDeviceLost; }

    void SetViewRect(std::int32_t Left, std::int32_t Right, std::int32_t Top, std::int32_t Bottom);
    // Left, right, top, bottom.
    const std::int32_t* GetViewRect() const { return ViewRect; }
    void FillViewRect(std::uint32_t Rgba);

    // The 2D draw state for following screen polygons; always true.
    bool SetPolyRenderState(std::uint32_t Flags, std::int32_t Left, std::int32_t Top, std::int32_t Right,
                            std::int32_t Bottom);
    // Drops one reference; the caller clears its own pointer.
    bool DestroyBitmap(kvBitmap* Bitmap);
    // A bitmap already added to the engine, or null when the file cannot be opened. A file that
    // opens but cannot be read or added throws EXCEPTION.
    kvBitmap* LoadBitmap(const char* FileName);
    // Throws EXCEPTION when the engine has no bitmap list.
    void RemoveBitmap(kvBitmap* Bitmap);

    // A font file (or null) is registered for this process first. Falls back to "arial bold";
    // throws EXCEPTION when that fails too.
    kvFont* CreateFont(const char* FontFile, const char* FaceName, std::int32_t Height, BYTE Weight);
    kvFont* CreateSystemFont(const char* Label, const char* FaceName, std::int32_t Height, BYTE Weight);
    // Releases the font (clearing *Font) and the font file's registration; always true.
    bool DestroyFont(const char* FontFile, kvFont** Font);

    // Formats into 500 characters and queues the result as it stands for this frame.
    void PrintText(std::int32_t X, std::int32_t Y, const char* Format, ...) __attribute__((format(printf, 4, 5)));

    // Sounds and music; without a sound system they do nothing and give 0, false or null,
    // and a null music handle is ignored.
    std::uint32_t LoadSound(const char* FileName);  // the sound id
    void FreeSound(std::uint32_t Id);               // with its voices
    // The voice id; kvSound_Disabled while effects are off.
    std::uint32_t PlaySound(std::uint32_t Id, bool Loop, float Volume, float Pan, float FrequencyFactor);
    bool ModifySound(std::uint32_t VoiceId, float Volume, float Pan, float FrequencyFactor);
    void StopSound(std::uint32_t VoiceId);  // 0 and kvSound_Disabled are ignored
    bool IsSoundPlaying(std::uint32_t VoiceId);
    kvSoundMusic* LoadMusic(const char* FileName);
    bool PlayMusic(kvSoundMusic* Music);
    bool StopMusic(kvSoundMusic* Music);
    bool IsMusicPlaying(kvSoundMusic* Music);  // below 99.5 % of its length
    void FreeMusic(kvSoundMusic* Music);
    // Effects: off stops every voice; the value scales them to 0.65 + 0.35 x value.
    bool SetSoundVolume(bool Enable, float Value);
    bool SetMusicVolume(bool Enable, float Value);
    float GetSoundVolume() const { return SoundVolume; }
    float GetMusicVolume() const { return MusicVolume; }
    bool HasSoundSystem() const { return SoundSystem != nullptr; }

    // The camera; the actor detail follows the field of view.
    void SetFov(float Fov);
    void GetCameraTransform(kvTransform* Out) const;
    void SetCameraTransform(const kvTransform* Transform);
    bool ProjectPoint(const kvVector3* World, kvVector3* Screen) const;
    // Rotations about Z, X and Y in degrees (each only when not 0), then the position.
    static void BuildTransform(kvTransform* Out, const kvVector3* Position, const kvVector3* Angles);
    // Into the path, or the first free ".\shots\shot%04d.jpg"; always true.
    bool TakeScreenshot(const char* Path);

    // The shared world of that file; a set low byte of Attach also puts it in the engine's
    // render list. Throws EXCEPTION "World Load failed" when no world comes of it.
    kvWorld* LoadWorld(const char* FileName, std::uint32_t Attach);
    void RemoveWorld(kvWorld* World);  // drops this user of the world

protected:
    // For tests: a manager over an engine made by its creator, which keeps owning it (and
    // any file system it hands in).
    explicit GENMGR(kvEngine* Engine) : Engine(Engine) {}

    kvEngine* Engine = nullptr;
    kvVFile* FileSystem = nullptr;  // the game's files; null: no bitmap can be loaded
    kvCamera* Camera = nullptr;
    GENSOUNDMGR* SoundManager = nullptr;
    kvSoundSystem* SoundSystem = nullptr;  // the sound manager's, null without a device
    GENWORLDMGR* WorldList = nullptr;
    std::int32_t ViewRect[4] = {0, 0, 0, 0};  // left, right, top, bottom
    float Fov = 1.9191511f;
    float SoundVolume = 0.0f;
    float MusicVolume = 0.0f;

private:
    void ReleaseAll();  // what the full constructor made, in reverse order
    // The dialog on the first display, or its answer where nobody can see it.
    DriverDialogResult RunDriverDialog(const std::vector<Display>& Displays, DialogConfigValues& Values,
                                       bool Configure);

    bool OwnsParts = false;  // made by the full constructor
    HOSTCONTEXT* Context = nullptr;
    HWND Window = nullptr;
    kvEngine_SubDriver* CurrentDriver = nullptr;
    std::unique_ptr<DRV_ModeInfo> Mode;
    std::unique_ptr<DRV_ModeInfo> DialogMode;  // the driver's mode while the dialog runs
    std::int32_t FrameState = GENMGR_FrameIdle;
    kvFont* DefaultFont = nullptr;
};
