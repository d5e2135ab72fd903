// The engine object: the one place that talks to the render driver for everything drawn.
// It finds the driver and its sub-drivers (display adapters) with their modes, brings the
// chosen one up, keeps the engine's own bitmaps in a bitmap list and re-attaches them to
// the driver before a frame whenever the driver was reset or the list changed.
// Results are 1 (true) for success and 0 (false) for failure; failures go to the engine
// error log and nothing is thrown.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Driver/driverng.h"
#include "engine/Driver/drv_driver.h"
#include "platform/win32/types.h"

struct kvBitmap;
struct BitmapList;
struct kvWorld;
struct kvCamera;
struct kvVFile;
struct kvActor_Def;

// Seven bytes, in this order.
struct kvEngine_Detail {
    std::uint8_t WorldDetail;          // 0
    std::uint8_t Stored[2];            // 1, 32
    std::uint8_t TextureScaleShift;    // 0
    std::uint8_t Reserved;             // 0
    std::uint8_t ObjectTextureDetail;  // 0
    std::uint8_t BitmapLoadDetail;     // 0: halvings of a bitmap read with the default detail
};

constexpr int kvEngine_MaxSubDrivers = 12;
constexpr int kvEngine_UsedSubDrivers = 11;  // the last entry is never filled
constexpr std::uint32_t kvEngine_Version = 0x10003;
constexpr int kvEngine_MaxWorlds = 32;
constexpr int kvEngine_ActorDefStep = 256;  // the actor-definition list starts and grows by this

// The seven kinds of driver texture the engine makes.
enum kvEngine_TextureKind : std::int32_t {
    kvEngine_TextureLit = 0,        // combined with lightmaps
    kvEngine_TextureLightmap = 1,
    kvEngine_Texture3D = 2,
    kvEngine_Texture3DAlpha = 3,
    kvEngine_Texture2D = 4,
    kvEngine_TexturePalette = 5,
    kvEngine_TextureAlphaMap = 6,
};

// What the options window hands over when the detail sliders change.
struct kvEngine_RenderSettings {
    float LodScale;  // clamped to 0.5..2
    std::uint8_t Unused1;
    float Unused2;
    std::int32_t FogOverride;  // non-zero: MaxFogDistance applies
    float Unused3;
    float MaxFogDistance;
    float TerrainDistance;
};

// A world the engine renders, counted by its users; a count of 0 marks a free slot.
struct kvEngine_WorldSlot {
    kvWorld* World;
    std::int32_t RefCount;
};

// One display adapter a driver reported.
struct kvEngine_SubDriver {
    std::int32_t Id;
    char Name[512];
    DRV_Driver* Driver;                // the driver that reported it
    std::vector<DRV_ModeInfo> Modes;   // filled by the driver's EnumModes
};

// A texture format the engine chose for one of its seven kinds of texture.
struct kvEngine_TextureFormat {
    std::int32_t Available;
    DRV_PixelFormat Format;
};

struct kvEngine {
    DRV_Driver* Driver;  // the active driver record, null when none
    std::int32_t DriverActive;
    kvEngine_Detail Detail;
    std::int32_t NeedsReattach;
    std::int32_t BitmapsChanged;
    BitmapList* Bitmaps;  // the engine's own bitmaps
    float BitmapGamma;

    std::array<kvEngine_SubDriver, kvEngine_MaxSubDrivers> SubDrivers;
    std::int32_t SubDriverCount;
    kvEngine_SubDriver* ActiveSubDriver;
    DRV_ModeInfo* ActiveMode;  // the caller's record, kept while the driver runs
    DRV_Driver* EnumDriver;    // the driver whose sub-drivers are being listed

    HWND Window;
    char AppName[200];
    char* DriverDirectory;  // owned copy

    std::int32_t StatisticsEnabled;
    std::int32_t InFrame;
    std::int32_t DeviceLost;
    std::int32_t Statistics[10];  // reset at every frame start

    std::int16_t Pulse[2][10];
    std::int16_t PulseDirection[2][10];  // 1 rising, 0 falling

    std::array<kvEngine_TextureFormat, 7> TextureFormats;

    // Registered actor definitions; null entries are free. Starts with 256 slots.
    std::vector<kvActor_Def*> ActorDefs;

    // The frame's post-processing: every pass draws into the scene texture, which the
    // post-process pass draws onto the back buffer. Made by the frame, released with the driver.
    std::unique_ptr<Kv::DriverNG::Texture> SceneTexture;
    std::unique_ptr<Kv::DriverNG::RenderPass> PostProcessPass;
    std::unique_ptr<Kv::DriverNG::RenderQueue> PostProcessQueue;
    // engine.gamma, engine.srgb and engine.hdr, looked up once with the pass.
    const float* DisplayGamma;
    const bool* DisplaySrgb;
    const float* DisplayHdr;

    std::array<kvEngine_WorldSlot, kvEngine_MaxWorlds> Worlds;
    // Every slot with a world and a count above 0, in slot order.
    std::array<kvWorld*, kvEngine_MaxWorlds> AttachedWorlds;
    std::int32_t AttachedWorldCount;

    // The built-in font sheet and the on-screen text queue (enginetext.cpp).
    static constexpr std::int32_t MaxTextLines = 20;
    static constexpr std::int32_t MaxTextLength = 80;
    struct TextLine {
        std::int32_t X, Y;
        char Text[MaxTextLength + 1];
    };
    kvBitmap* FontSheet;  // owned; null until InitFonts
    std::int32_t FontCells[256];  // (x << 16) | y of each code's glyph on the sheet
    std::array<TextLine, MaxTextLines> TextLines;
    std::int32_t TextLineCount;
};

// Null on a version mismatch or when any part cannot be made.
kvEngine* kvEngine_Create(HWND Window, const char* AppName, const char* DriverDirectory, std::uint32_t Version);
void kvEngine_Free(kvEngine* Engine);  // null is ignored

kvEngine* kvEngine_GetDriverSystem(kvEngine* Engine);  // the engine is its own driver system
// Walks the sub-driver table in order: the first for a null previous, null past the last.
kvEngine_SubDriver* kvDriverSystem_GetNextDriver(kvEngine* System, kvEngine_SubDriver* Previous);
const DRV_ModeInfo* kvDriver_GetNextMode(kvEngine_SubDriver* Driver, const DRV_ModeInfo* Previous);

// The mode record stays the caller's and must live while the driver runs. A null file
// system skips the shader textures (the settings dialog runs that way).
bool kvEngine_SetDriverAndMode(kvEngine* Engine, kvEngine_SubDriver* Driver, DRV_ModeInfo* Mode, kvVFile* FileSystem);
bool Engine_InitDriver(kvEngine* Engine, kvEngine_SubDriver* Driver, DRV_ModeInfo* Mode, kvVFile* FileSystem);
bool kvEngine_ShutdownDriver(kvEngine* Engine);  // success at once without an active driver
bool kvEngine_ResetDriver(kvEngine* Engine);     // detaches everything and resets the driver
void kvEngine_UpdateGamma(kvEngine* Engine);
// The driver's window update when a driver is active and offers one, else 1.
std::int32_t kvEngine_UpdateWindow(kvEngine* Engine);
// Re-attaches before a frame when the driver was reset or the bitmap list changed.
bool kvEngine_Prep(kvEngine* Engine);

bool kvEngine_AddBitmap(kvEngine* Engine, kvBitmap* Bitmap, std::uint32_t Flags);
bool kvEngine_RemoveBitmap(kvEngine* Engine, kvBitmap* Bitmap);
void kvEngine_SetDetailSettings(kvEngine* Engine, const kvEngine_Detail* Detail);
void kvEngine_SetRenderSettings(kvEngine* Engine, const kvEngine_RenderSettings* Settings);
// The device gamma ramp; the first value is not used. Always 1.
std::int32_t kvEngine_SetGammaRamp(kvEngine* Engine, float Unused, float Contrast, float Brightness);
// A driver texture of one of the seven kinds, with its palette and alpha handles where the
// format needs them; null when the kind is unavailable or a handle cannot be made.
DRV_THandle* Engine_CreateTHandle(kvEngine* Engine, std::int32_t Width, std::int32_t Height, std::int32_t MipCount,
                                  std::int32_t Kind);

// A world already attached only gains a reference. False when all 32 slots are taken.
bool kvEngine_AddWorld(kvEngine* Engine, kvWorld* World);
// Drops one reference; the last one frees the world. False for a world the engine lacks.
bool kvEngine_RemoveWorld(kvEngine* Engine, kvWorld* World);
// Detaches (with a driver) and frees every world; false when a detach failed.
bool kvEngine_RemoveAllWorlds(kvEngine* Engine);
bool kvEngine_AttachAllWorlds(kvEngine* Engine);
// Lightmap handles for every face of the world that has a lightmap and no handle yet.
bool kvEngine_CreateWorldLightmapTHandles(kvEngine* Engine, kvWorld* World);
// Destroys (with a driver) and forgets them; false when a destruction failed.
bool kvEngine_DestroyWorldLightmapTHandles(kvEngine* Engine, kvWorld* World);

// A registered definition only once; false when its preparation failed (it stays listed).
bool kvEngine_AddActorDef(kvEngine* Engine, kvActor_Def* Def);
// False for an unknown definition or a failed unpreparation (it then stays listed).
bool kvEngine_RemoveActorDef(kvEngine* Engine, kvActor_Def* Def);

// The fog end distance of the world last rendered with fog, -1 while fog is off; the
// world render pass sets it, the frustum, the sky and the fill rectangle read it.
float kvEngine_GetCurrentFogEnd();
void kvEngine_SetCurrentFogEnd(float End);

// The frame (engineframe.cpp).
namespace Engine {
// False when the frame cannot start; a lost device then sets the device-lost flag.
bool beginFrame(kvEngine* Engine, kvWorld* World, kvCamera* Camera, float Seconds);
}  // namespace Engine
// False when ending failed; a lost device then sets the device-lost flag.
bool kvEngine_EndFrame(kvEngine* Engine);
// Draws the world through the camera: sky, body, then the sorted user polygons.
bool Engine_RenderWorld(kvEngine* Engine, kvWorld* World, kvCamera* Camera, float Seconds);
// The driver's projection vector and view matrix (transform 2) for the camera; its z scale 1.
void Engine_SetDriverView(DRV_Driver* Driver, kvCamera* Camera);
// Vertices: ten floats each (x, y, z, u, v, r, g, b, a, unused); Unused is passed on.
void kvEngine_DrawPoly(kvEngine* Engine, const void* Vertices, const void* Unused, std::int32_t Count,
                       kvBitmap* Bitmap, std::uint32_t Flags);
// The engine's polygon flags as the driver's screen words take them.
std::uint32_t kvEngine_DriverPolyFlags(std::uint32_t Flags);
std::int32_t kvEngine_SaveScreenshot(kvEngine* Engine, const char* Path);  // the driver's result
// Lets go of the scene texture, the post-process pass and its queue.
void Engine_ReleasePostProcess(kvEngine* Engine);

std::int32_t kvEngine_IsDeviceLost(kvEngine* Engine);
void kvEngine_EnableStatistics(kvEngine* Engine, std::int32_t On);
void kvEngine_AdvancePulseTable(kvEngine* Engine);

// The built-in font sheet and the on-screen text (enginetext.cpp).
bool InitFonts(kvEngine* Engine);  // at creation, after the bitmap list exists
bool kvEngine_ShutdownFonts(kvEngine* Engine);  // success at once without a sheet
// Refused (false) for a text longer than 80 characters and while 20 lines wait.
bool kvEngine_QueueText(kvEngine* Engine, std::int32_t X, std::int32_t Y, const char* Format, ...)
    __attribute__((format(printf, 4, 5)));
void DrawFontBuffer(kvEngine* Engine);  // draws and empties the text queue
// Queues the statistics lines when they are switched on and resets the world and query
// counters they show; called after the text was drawn, so they show in the next frame.
void Engine_QueueStatisticsLines(kvEngine* Engine);
