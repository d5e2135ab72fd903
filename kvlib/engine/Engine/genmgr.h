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

// The frame states.
constexpr std::int32_t GENMGR_FrameIdle = 0;
constexpr std::int32_t GENMGR_FrameOpen = 1;
constexpr std::int32_t GENMGR_FrameShutdown = 2;
constexpr std::int32_t GENMGR_FrameDeviceLost = 3;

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

    // No music system yet: these accept any handle and do nothing.
    void StopMusic(void* Music);
    void FreeMusic(void* Music);

protected:
    // For tests: a manager over an engine made by its creator, which keeps owning it (and
    // any file system it hands in).
    explicit GENMGR(kvEngine* Engine) : Engine(Engine) {}

    kvEngine* Engine = nullptr;
    kvVFile* FileSystem = nullptr;  // the game's files; null: no bitmap can be loaded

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
    std::int32_t ViewRect[4] = {0, 0, 0, 0};
    float Fov = 1.9191511f;
    std::int32_t FrameState = GENMGR_FrameIdle;
    kvFont* DefaultFont = nullptr;
};
