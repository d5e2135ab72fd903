/*
 * Owns the engine object and keeps its textures, worlds and actor definitions in step with the
 * graphics driver. Creation lists the drivers and modes on offer, Engine_InitDriver starts one of
 * them, and later changes merely set flags. kvEngine_Prep acts on those flags: it resets the
 * driver when a reattach is due and then attaches bitmaps, worlds and lightmaps again. Shutting
 * down runs the other way, detaching everything from the driver before the driver itself goes. The
 * driver list and the current fog end are shared by all engines in the process.
 */
#include "engine/Engine/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Actor/puppet.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/containers.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/light.h"
#include "engine/World/sky.h"
#include "engine/World/userpoly.h"
#include "engine/World/texturepool.h"
#include "engine/World/world.h"
#include "host/vfile.h"
#include "platform/win32/kernel.h"

// A macro so that __LINE__ is the line of the caller. It also records progress notes, such as the
// slot number in kvEngine_AddWorld, so an entry does not always mean a failure.
#define ENGINE_ERROR(message) kvBitmap_LogError("engine/Engine/engine", __LINE__, message)

namespace {

// Used during creation, where a message can carry a context string such as the two version
// numbers.
void SystemError(int line, const char* text, const char* context) {
    kvErrorLog_Record(0, text, "engine\\Engine\\System", line, "", context);
}

// Shared by all engines, filled on the first creation.
std::vector<DRV_Driver*>& DriverList() {
    static std::vector<DRV_Driver*> drivers;
    return drivers;
}

constexpr std::int16_t kPulseStart[2][10] = {
    {50, 115, 180, 245, 110, 175, 240, 105, 170, 235},
    {100, 165, 230, 95, 160, 225, 90, 155, 220, 85},
};

// Called by a driver once per sub-driver, with the engine as user. A missing name or one that
// would not fit is skipped, not cut short, and 0 is returned once the table is full. EnumDriver
// must be set beforehand, because the callback is not told which driver is calling.
std::int32_t SubDriverCallback(std::int32_t id, const char* name, void* user) {
    auto* engine = static_cast<kvEngine*>(user);
    if (!name || std::strlen(name) >= sizeof(kvEngine_SubDriver::Name)) return 1;
    if (engine->SubDriverCount >= kvEngine_UsedSubDrivers) return 0;
    kvEngine_SubDriver& entry = engine->SubDrivers[static_cast<std::size_t>(engine->SubDriverCount)];
    entry.Id = id;
    std::snprintf(entry.Name, sizeof(entry.Name), "%s", name);
    entry.Driver = engine->EnumDriver;
    entry.Modes.clear();
    if (entry.Driver && entry.Driver->EnumModes) entry.Driver->EnumModes(id, &entry.Modes);
    // Raised last, when the entry is complete, modes included.
    ++engine->SubDriverCount;
    return 1;
}

// Formats the driver offers, in its order.
std::int32_t CollectFormat(DRV_PixelFormat* format, void* user) {
    if (format) static_cast<std::vector<DRV_PixelFormat>*>(user)->push_back(*format);
    return 1;
}

// Looks for a format with exactly the wanted flags first and accepts one with additional flags
// only in a second pass. Asked for DRV_PF_3D, it takes a plain 3D format even if a 3D format with
// alpha comes earlier in the list. The result points into formats and is valid only while that
// vector is unchanged.
const DRV_PixelFormat* FindFormat(const std::vector<DRV_PixelFormat>& formats, std::uint32_t flag, bool alphaOnly) {
    auto eligible = [&](const DRV_PixelFormat& f) {
        return !alphaOnly || kvPixelFormat_HasAlpha(f.PixelFormat) != 0 || (f.Flags & DRV_PF_ALPHA) != 0;
    };
    for (const DRV_PixelFormat& f : formats)
        if (eligible(f) && f.Flags == flag) return &f;
    for (const DRV_PixelFormat& f : formats)
        if (eligible(f) && (f.Flags & flag) == flag) return &f;
    return nullptr;
}

void ChooseTextureFormats(kvEngine* engine) {
    std::vector<DRV_PixelFormat> formats;
    if (engine->Driver->EnumPixelFormats) engine->Driver->EnumPixelFormats(CollectFormat, &formats);
    // The position in this table is the texture kind that Engine_CreateTHandle takes as Kind, so
    // its order must match the kvEngine_Texture constants.
    constexpr std::uint32_t kRequired[7] = {DRV_PF_KEEPALPHA, DRV_PF_LIGHTMAP, DRV_PF_3D, DRV_PF_3D,
                                            DRV_PF_2D,        DRV_PF_PALETTE,  DRV_PF_ALPHAMAP};
    for (std::size_t kind = 0; kind < 7; ++kind) {
        const DRV_PixelFormat* found = nullptr;
        // Kinds 3 and 2 need the same flag; kind 3 prefers a format with alpha and settles for any
        // 3D format if there is none.
        if (kind == 3) found = FindFormat(formats, kRequired[kind], true);
        if (!found) found = FindFormat(formats, kRequired[kind], false);
        // A kind without a format is stored as unavailable, and Engine_CreateTHandle then returns
        // null for it.
        engine->TextureFormats[kind] = {found ? 1 : 0, found ? *found : DRV_PixelFormat{}};
    }
}

// Reads the noise volume the driver's shaders sample; false on any failure.
bool LoadShaderTextures(kvEngine* engine, kvVFile* fileSystem) {
    kvVFile* file = kvVFile_Open(fileSystem, "gfx\\shader\\noisevolume.dds", VFileOpen::ReadOnly);
    if (!file || !file->file) {
        kvVFile_Close(file);
        return false;
    }
    const std::uint64_t length = file->file->GetProperties().size;
    // The driver takes the length as a signed 32-bit number, so larger files are refused along
    // with empty ones.
    bool ok = length > 0 && length < 0x7FFFFFFF;
    std::vector<std::uint8_t> buffer;
    if (ok) {
        // Rounded up to the next 256 bytes with at least one zero byte to spare: 1000 bytes get
        // 1024, and 1024 bytes get 1280. The driver is still given the true length.
        buffer.assign(static_cast<std::size_t>((length / 256 + 1) * 256), 0);
        ok = kvVFile_Read(file, buffer.data(), length);
    }
    kvVFile_Close(file);
    if (!ok || !engine->Driver->LoadShaderTextures) return false;
    if (engine->Driver->LoadShaderTextures(255, buffer.data(), static_cast<std::int32_t>(length)) == 0) return false;
    // With the shader files loaded, skinned models hand their triangles to the engine.
    engine->Driver->TriangleHook = kvPuppet_QueueAlphaFaces;
    return true;
}

}  // namespace

// Gathers its resources step by step, and each failure gives back what was obtained so far and
// returns null. No driver is started here; the engine only learns which ones exist, and
// Engine_InitDriver does the rest.
kvEngine* kvEngine_Create(HWND Window, const char* AppName, const char* DriverDirectory, std::uint32_t Version) {
    char version[64];
    std::snprintf(version, sizeof(version), "%d - %d", static_cast<int>(Version), static_cast<int>(kvEngine_Version));
    // The upper 16 bits must be 1: 0x00010005 >> 16 is 1 and passes. Together with the two
    // comparisons below, only exactly kvEngine_Version gets through; the separate tests just
    // choose the message.
    if ((Version >> 16) != 1) {
        SystemError(__LINE__, "Kv Engine has wrong major version!", version);
        return nullptr;
    }
    if (Version > kvEngine_Version) {
        SystemError(__LINE__, "Kv Engine is older than application; aborting!", version);
        return nullptr;
    }
    if (Version < kvEngine_Version) {
        SystemError(__LINE__, "Kv Engine does not support the old version!", version);
        return nullptr;
    }

    auto* engine = new (std::nothrow) kvEngine{};
    if (!engine) {
        SystemError(__LINE__, "kvEngine_Create:  out of memory.", "");
        return nullptr;
    }
    // From here on each failure path has to call List_Stop, or the shared node pools would outlive
    // their users.
    if (List_Start() != 1) {
        SystemError(__LINE__, "kvEngine_Create:  List_Start failed.", "");
        delete engine;
        return nullptr;
    }
    const char* directory = DriverDirectory ? DriverDirectory : "";
    // The engine keeps its own copy of the path, one byte longer for the terminator, and frees it
    // with delete[].
    engine->DriverDirectory = new (std::nothrow) char[std::strlen(directory) + 1];
    if (!engine->DriverDirectory) {
        SystemError(__LINE__, "kvEngine_Create:  out of memory.", "");
        List_Stop();
        delete engine;
        return nullptr;
    }
    std::strcpy(engine->DriverDirectory, directory);
    engine->Window = Window;
    std::snprintf(engine->AppName, sizeof(engine->AppName), "%s", AppName ? AppName : "");

    LARGE_INTEGER frequency{};
    // Only success counts here; the frequency itself is not kept.
    if (!QueryPerformanceFrequency(&frequency)) {
        SystemError(__LINE__, "kvEngine_Create:  no performance counter.", "");
        delete[] engine->DriverDirectory;
        List_Stop();
        delete engine;
        return nullptr;
    }

    // A raw copy, so Pulse must have the same layout as the table: two rows of ten 16-bit values,
    // 40 bytes.
    std::memcpy(engine->Pulse, kPulseStart, sizeof(kPulseStart));

    std::vector<DRV_Driver*>& drivers = DriverList();
    // The driver is asked for once per process. If it was absent or had another version, the list
    // is still empty and the next engine created tries again.
    if (drivers.empty()) {
        DRV_Driver* driver = nullptr;
        if (DriverHook(&driver) && driver) {
            if (driver->VersionMajor == 100 && driver->VersionMinor == 5)
                drivers.push_back(driver);
            else
                SystemError(__LINE__, "EnumSubDrivers : found driver of different version; ignoring; non-fatal",
                            "D3D9Drv.dll");
        }
    }
    engine->SubDriverCount = 0;
    // The drivers are shared, but each engine fills its own table of sub-drivers and modes from
    // them.
    for (DRV_Driver* driver : drivers) {
        engine->EnumDriver = driver;
        if (driver->EnumSubDrivers) driver->EnumSubDrivers(SubDriverCallback, engine);
    }
    engine->EnumDriver = nullptr;

    // Shared by the failures from the bitmap list onwards. It returns a null engine so that a
    // failing step can end with a single return statement.
    auto fail = [engine]() -> kvEngine* {
        BitmapList_Destroy(engine->Bitmaps);
        delete[] engine->DriverDirectory;
        List_Stop();
        delete engine;
        return nullptr;
    };
    engine->Bitmaps = BitmapList_Create();
    if (!engine->Bitmaps) {
        SystemError(__LINE__, "kvEngine_BitmapListInit:  BitmapList_Create failed...", "");
        return fail();
    }
    if (!Light_EngineInit(engine)) return fail();
    if (!User_EngineInit(engine)) return fail();
    if (!InitFonts(engine)) return fail();

    // Makes the first kvEngine_Prep do a full reset and attach, even if nothing else has changed
    // by then.
    engine->NeedsReattach = 1;
    engine->StatisticsEnabled = 1;
    engine->DeviceLost = 0;
    engine->Detail = {0, {1, 32}, 0, 0, 0, 0};
    // The vector reports lack of memory by throwing, unlike the nothrow allocations above, so it
    // is caught here and turned into the same null result.
    try {
        engine->ActorDefs.assign(kvEngine_ActorDefStep, nullptr);
    } catch (const std::bad_alloc&) {
        SystemError(__LINE__, "kvEngine_Create:  out of memory.", "");
        return fail();
    }
    return engine;
}

// The order matters. Worlds go first, while the driver can still release their textures. The
// engine's bitmap list goes only after kvEngine_ShutdownDriver, whose reset still detaches the
// bitmaps in it. List_Stop comes near the end because it may destroy the node pools.
void kvEngine_Free(kvEngine* Engine) {
    if (!Engine) return;
    kvEngine_RemoveAllWorlds(Engine);
    // The definitions stay their owners'; only the list goes.
    Engine->ActorDefs.clear();
    Engine->ActorDefs.shrink_to_fit();
    kvActor_FreeCaches();
    Light_EngineShutdown(Engine);
    User_EngineShutdown(Engine);
    kvEngine_ShutdownFonts(Engine);
    kvEngine_ShutdownDriver(Engine);
    // A world the removal above could not detach is still in its slot: free it anyway.
    for (kvEngine_WorldSlot& slot : Engine->Worlds) {
        if (slot.RefCount > 0) kvWorld_Free(slot.World);
        slot = {};
    }
    Engine->AttachedWorldCount = 0;
    // The last world's textures wait in the pool cache for a next world that will not come.
    WBitmapPool::emptyCache();
    Engine_ReleasePostProcess(Engine);
    BitmapList_Destroy(Engine->Bitmaps);
    Engine->Bitmaps = nullptr;
    delete[] Engine->DriverDirectory;
    List_Stop();
    delete Engine;
}

// The driver system is the engine itself under another name, so the result must not be freed
// separately.
kvEngine* kvEngine_GetDriverSystem(kvEngine* Engine) { return Engine; }

// Start with null and pass each result back in to get the next one; null ends the walk. Previous
// must be an entry of this engine's table, since its index is found by pointer subtraction.
kvEngine_SubDriver* kvDriverSystem_GetNextDriver(kvEngine* System, kvEngine_SubDriver* Previous) {
    if (!System || System->SubDriverCount <= 0) return nullptr;
    if (!Previous) return &System->SubDrivers[0];
    // With one sub-driver, passing entry 0 gives next = 1, which equals the count and ends the
    // walk.
    const std::ptrdiff_t next = Previous - System->SubDrivers.data() + 1;
    if (next <= 0 || next >= System->SubDriverCount) return nullptr;
    return &System->SubDrivers[static_cast<std::size_t>(next)];
}

// Walks the modes in the same way. The pointers lead into the vector, so they are good only until
// the modes are listed again.
const DRV_ModeInfo* kvDriver_GetNextMode(kvEngine_SubDriver* Driver, const DRV_ModeInfo* Previous) {
    if (!Driver || Driver->Modes.empty()) return nullptr;
    if (!Previous) return Driver->Modes.data();
    const std::ptrdiff_t next = Previous - Driver->Modes.data() + 1;
    if (next <= 0 || next >= static_cast<std::ptrdiff_t>(Driver->Modes.size())) return nullptr;
    return Driver->Modes.data() + next;
}

// Driver and Mode are kept as pointers and not copied, so both must stay valid while the driver is
// active. With a driver already running, that one is shut down first, and if this fails it stays
// in place.
bool Engine_InitDriver(kvEngine* Engine, kvEngine_SubDriver* Driver, DRV_ModeInfo* Mode, kvVFile* FileSystem) {
    if (!Engine || !Driver || !Driver->Driver || !Mode) {
        ENGINE_ERROR("Engine_InitDriver:  no driver or mode.");
        return false;
    }
    if (Engine->DriverActive && !kvEngine_ShutdownDriver(Engine)) {
        ENGINE_ERROR("Engine_InitDriver:  kvEngine_ShutdownDriver failed.");
        return false;
    }
    Engine->ActiveSubDriver = Driver;
    Engine->ActiveMode = Mode;
    Engine->Driver = Driver->Driver;
    // Both hooks are installed before DrvInit, so the driver finds them set as soon as it starts.
    Engine->Driver->SetupLightmap = Light_SetupLightmap;
    Engine->Driver->EngineInfo = World_GetLightmapFaceRecord();

    DRV_InitInfo info{};
    std::snprintf(info.AppName, sizeof(info.AppName), "%s", Engine->AppName);
    std::snprintf(info.DriverName, sizeof(info.DriverName), "%s", Driver->Name);
    info.Mode = Mode;
    info.Window = Engine->Window;
    if (!Engine->Driver->DrvInit || Engine->Driver->DrvInit(&info) == 0) {
        ENGINE_ERROR("Engine_InitDriver:  DrvInit failed.");
        // Cleared again so that no later call reaches a driver that did not start; DriverActive
        // has not been set yet.
        Engine->Driver = nullptr;
        Engine->ActiveSubDriver = nullptr;
        Engine->ActiveMode = nullptr;
        return false;
    }
    Engine->DriverActive = 1;
    // Asked for only after DrvInit has succeeded, and needed before the first texture handle can
    // be made.
    ChooseTextureFormats(Engine);
    Engine->NeedsReattach = 1;

    // Without a file system the shader textures are skipped and that counts as success. If loading
    // them fails, the result is false but the driver stays active, and the next Engine_InitDriver
    // shuts it down first.
    if (!FileSystem) return true;
    if (!LoadShaderTextures(Engine, FileSystem)) {
        ENGINE_ERROR("ENGINE: Loading shader files failed.");
        return false;
    }
    return true;
}

bool kvEngine_SetDriverAndMode(kvEngine* Engine, kvEngine_SubDriver* Driver, DRV_ModeInfo* Mode,
                               kvVFile* FileSystem) {
    if (!Engine_InitDriver(Engine, Driver, Mode, FileSystem)) return false;
    // Textures made by the previous driver mean nothing to the new one, so each world is marked;
    // kvEngine_UpdateGamma marks the engine itself.
    for (std::int32_t i = 0; i < Engine->AttachedWorldCount; ++i)
        Engine->AttachedWorlds[static_cast<std::size_t>(i)]->NeedsReattach = 1;
    kvEngine_UpdateGamma(Engine);
    return true;
}

// Detaches the engine's bitmaps, then the worlds' textures and lightmaps, and only then resets the
// driver. It attaches nothing again; kvEngine_Prep does that afterwards. Without a driver it still
// detaches and returns true.
bool kvEngine_ResetDriver(kvEngine* Engine) {
    if (!Engine) return false;
    if (!BitmapList_DetachAll(Engine->Bitmaps)) {
        ENGINE_ERROR("kvEngine_DetachAll:  BitmapList_DetachAll failed for engine.");
        ENGINE_ERROR("kvEngine_ResetDriver:  kvEngine_DetachAll failed.");
        return false;
    }
    // A failing world does not end the loop: the others are still detached, and the failure is
    // reported once all have been tried.
    bool worldsDetached = true;
    for (std::int32_t i = 0; i < Engine->AttachedWorldCount; ++i) {
        kvWorld* world = Engine->AttachedWorlds[static_cast<std::size_t>(i)];
        if (!kvWorld_DetachAll(world)) {
            ENGINE_ERROR("kvEngine_DetachAllWorlds:  kvWorld_DetachAll failed.");
            worldsDetached = false;
        }
        if (!kvEngine_DestroyWorldLightmapTHandles(Engine, world)) {
            ENGINE_ERROR("kvEngine_DetachAllWorlds:  kvEngine_DestroyWorldLightmapTHandles failed.");
            worldsDetached = false;
        }
    }
    if (!worldsDetached) {
        ENGINE_ERROR("kvEngine_DetachAll:  kvEngine_DetachAllWorlds failed for engine.");
        ENGINE_ERROR("kvEngine_ResetDriver:  kvEngine_DetachAll failed.");
        return false;
    }
    // Reached only when all textures were given up, and optional: a driver without a Reset
    // function counts as reset.
    if (Engine->Driver && Engine->Driver->Reset && !Engine->Driver->Reset()) {
        ENGINE_ERROR("kvEngine_ResetDriver:  Engine->DriverInfo.RDriver->Reset() failed.");
        return false;
    }
    return true;
}

// True when there is nothing to shut down, so it may be called repeatedly. If the reset fails, the
// driver stays active and its pointers stay set.
bool kvEngine_ShutdownDriver(kvEngine* Engine) {
    if (!Engine || !Engine->DriverActive) return true;
    // These two releases must come while Engine->Driver is still set, as it is cleared further
    // down.
    Sky_ReleaseVertexBuffer(Engine);
    Engine_ReleasePostProcess(Engine);
    if (!kvEngine_ResetDriver(Engine)) {
        ENGINE_ERROR("kvEngine_ShutdownDriver:  kvEngine_ResetDriver failed.");
        return false;
    }
    if (Engine->Driver && Engine->Driver->Shutdown) Engine->Driver->Shutdown();
    Engine->Driver = nullptr;
    Engine->ActiveSubDriver = nullptr;
    Engine->ActiveMode = nullptr;
    Engine->DriverActive = 0;
    Engine->InFrame = 0;
    return true;
}

void kvEngine_UpdateGamma(kvEngine* Engine) {
    if (!Engine) return;
    Engine->NeedsReattach = 1;
    // A gamma within 0.1 of 1 is left alone, so 1.05 stays, while 1.5 is replaced by 1 and passed
    // on to all bitmaps and lights. The reattach mark above is set in both cases.
    if (std::fabs(Engine->BitmapGamma - 1.0f) < 0.1f) return;
    Engine->BitmapGamma = 1.0f;
    if (!BitmapList_SetGamma(Engine->Bitmaps, Engine->BitmapGamma))
        ENGINE_ERROR("kvEngine_UpdateGamma:  BitmapList_SetGamma for Engine failed");
    // A failure is only recorded, so one world's bitmaps do not keep the others from getting the
    // new gamma.
    for (std::int32_t i = 0; i < Engine->AttachedWorldCount; ++i) {
        kvWorld* world = Engine->AttachedWorlds[static_cast<std::size_t>(i)];
        if (!BitmapList_SetGamma(world->Bitmaps, Engine->BitmapGamma))
            ENGINE_ERROR("kvEngine_UpdateGamma:  BitmapList_SetGamma for World failed");
        Light_SetGamma(world, Engine->BitmapGamma);
    }
}

// Returns the driver's own answer, or 1 when there is no active driver to ask.
std::int32_t kvEngine_UpdateWindow(kvEngine* Engine) {
    if (Engine && Engine->DriverActive && Engine->Driver && Engine->Driver->UpdateWindow)
        return Engine->Driver->UpdateWindow();
    return 1;
}

// Brings the driver up to date before drawing. A reattach mark on the engine or on a single
// attached world resets everything, because the driver is reset as a whole; a bitmap change alone
// goes straight to attaching. With neither, it returns at once, so calling it often costs little.
bool kvEngine_Prep(kvEngine* Engine) {
    if (!Engine) return false;
    bool reset = Engine->NeedsReattach != 0;
    bool changed = Engine->BitmapsChanged != 0;
    for (std::int32_t i = 0; i < Engine->AttachedWorldCount; ++i) {
        const kvWorld* world = Engine->AttachedWorlds[static_cast<std::size_t>(i)];
        reset = reset || world->NeedsReattach != 0;
        changed = changed || world->BitmapsChanged != 0;
    }
    if (reset && !kvEngine_ResetDriver(Engine)) {
        ENGINE_ERROR("kvEngine_Prep : kvEngine_ResetDriver");
        return false;
    }
    if (!reset && !changed) return true;
    ENGINE_ERROR("kvEngine_AttachAll:  kvEngine_AttachAll started.");
    // Without an active driver nothing is attached, yet the marks are cleared below. Nothing is
    // lost by that, as Engine_InitDriver sets the engine's mark again.
    if (Engine->DriverActive) {
        if (!BitmapList_AttachAll(Engine->Bitmaps, Engine->Driver, Engine->BitmapGamma)) {
            ENGINE_ERROR("kvEngine_AttachAll:  BitmapList_AttachAll for Engine failed...");
            ENGINE_ERROR("kvEngine_Prep : kvEngine_AttachAll failed");
            return false;
        }
        if (!kvEngine_AttachAllWorlds(Engine)) {
            ENGINE_ERROR("kvEngine_AttachAll:  kvEngine_AttachAllWorlds failed.");
            ENGINE_ERROR("kvEngine_Prep : kvEngine_AttachAll failed");
            return false;
        }
    }
    // Reached only if all steps succeeded; after a failure the marks remain and the next call
    // tries again.
    for (std::int32_t i = 0; i < Engine->AttachedWorldCount; ++i) {
        kvWorld* world = Engine->AttachedWorlds[static_cast<std::size_t>(i)];
        world->NeedsReattach = 0;
        world->BitmapsChanged = 0;
    }
    Engine->NeedsReattach = 0;
    Engine->BitmapsChanged = 0;
    return true;
}

// Stops at the first world that fails. Worlds before it stay attached, and kvEngine_Prep keeps its
// marks for another attempt.
bool kvEngine_AttachAllWorlds(kvEngine* Engine) {
    if (!Engine) return false;
    for (std::int32_t i = 0; i < Engine->AttachedWorldCount; ++i) {
        kvWorld* world = Engine->AttachedWorlds[static_cast<std::size_t>(i)];
        if (!kvWorld_AttachAll(world, Engine->Driver, Engine->BitmapGamma)) {
            ENGINE_ERROR("kvEngine_AttachAllWorlds:  kvWorld_AttachAll failed.");
            return false;
        }
        // The render globals are pointed at this world before its lightmaps are handled, and they
        // stay on the last world when the loop ends.
        World_SetRenderEngine(Engine);
        World_SetRenderWorld(world);
        World_SetRenderBSP(world->BSPData);
        if (!kvEngine_CreateWorldLightmapTHandles(Engine, world)) {
            ENGINE_ERROR("kvEngine_AttachAllWorlds:  kvEngine_CreateWorldLightmapTHandles failed.");
            return false;
        }
    }
    return true;
}

namespace {

// A face of the world's BSP data with its surface, when it has a lightmap.
WorldSurface* LightmapSurface(kvWorld* world, std::size_t face) {
    if (!world->BSPData || face >= world->Surfaces.size()) return nullptr;
    // A negative face count is raised to 0 before the cast; as an unsigned number it would be huge
    // and let each index through.
    if (face >= static_cast<std::size_t>(std::max(world->BSPData->NumGFXFaces, 0)) || !world->BSPData->GFXFaces)
        return nullptr;
    WorldSurface& surface = world->Surfaces[face];
    // Both must agree: an offset of -1 means the face has no light data, and the flag must say
    // that the surface has a lightmap.
    if (world->BSPData->GFXFaces[face].LightOfs == -1 || !(surface.Flags & WorldSurface_HasLightmap)) return nullptr;
    return &surface;
}

}  // namespace

bool kvEngine_CreateWorldLightmapTHandles(kvEngine* Engine, kvWorld* World) {
    if (!Engine || !World) return false;
    for (std::size_t face = 0; face < World->Surfaces.size(); ++face) {
        WorldSurface* surface = LightmapSurface(World, face);
        // Faces that already have a handle are passed over, so a second call makes only those
        // still lacking, for instance after a failure halfway.
        if (!surface || surface->Lightmap.Handle) continue;
        surface->Lightmap.Handle = Engine_CreateTHandle(Engine, surface->Lightmap.Width, surface->Lightmap.Height, 1,
                                                        kvEngine_TextureLightmap);
        if (!surface->Lightmap.Handle) {
            ENGINE_ERROR("kvEngine_CreateWorldTHandles: Engine_CreateTHandle failed...\n");
            return false;
        }
    }
    return true;
}

bool kvEngine_DestroyWorldLightmapTHandles(kvEngine* Engine, kvWorld* World) {
    if (!Engine || !World) return false;
    // Set for the same reason as when attaching: the driver's lightmap callback works through the
    // globals of the current world.
    World_SetRenderEngine(Engine);
    World_SetRenderWorld(World);
    World_SetRenderBSP(World->BSPData);
    bool ok = true;
    for (std::size_t face = 0; face < World->Surfaces.size(); ++face) {
        WorldSurface* surface = LightmapSurface(World, face);
        if (!surface || !surface->Lightmap.Handle) continue;
        // With no active driver there is nobody to give the handle back to, and it is just
        // forgotten.
        if (Engine->DriverActive && Engine->Driver && Engine->Driver->THandle_Destroy &&
            !Engine->Driver->THandle_Destroy(surface->Lightmap.Handle))
            ok = false;
        // Cleared even if the driver refused, so the same handle is not destroyed a second time;
        // the refusal shows only in the result.
        surface->Lightmap.Handle = nullptr;
    }
    return ok;
}

// Creates a texture in the format chosen for Kind and adds the palette or alpha texture that this
// format calls for. The result is complete or null: if a part cannot be made or attached, the main
// handle is destroyed again.
DRV_THandle* Engine_CreateTHandle(kvEngine* Engine, std::int32_t Width, std::int32_t Height, std::int32_t MipCount,
                                  std::int32_t Kind) {
    if (!Engine || !Engine->Driver || Kind < 0 || Kind >= static_cast<std::int32_t>(Engine->TextureFormats.size()))
        return nullptr;
    DRV_Driver* driver = Engine->Driver;
    kvEngine_TextureFormat& format = Engine->TextureFormats[static_cast<std::size_t>(Kind)];
    if (!format.Available || !driver->THandle_Create) return nullptr;
    DRV_THandle* handle = driver->THandle_Create(Width, Height, MipCount, &format.Format);
    if (!handle) return nullptr;

    auto destroy = [driver, handle]() -> DRV_THandle* {
        if (driver->THandle_Destroy) driver->THandle_Destroy(handle);
        return nullptr;
    };
    // The extra handles are made in their own kinds' formats and handed over to the main one.
    auto attach = [&](std::int32_t kind, std::int32_t width, std::int32_t height, std::int32_t mips,
                      std::int32_t (*set)(DRV_THandle*, DRV_THandle*)) {
        kvEngine_TextureFormat& extra = Engine->TextureFormats[static_cast<std::size_t>(kind)];
        if (!extra.Available || !set) return false;
        DRV_THandle* part = driver->THandle_Create(width, height, mips, &extra.Format);
        if (!part) return false;
        // Until the driver accepts the part it belongs to this function, so a refused one is
        // destroyed here; the main handle is left to the caller of the lambda.
        if (!set(handle, part)) {
            if (driver->THandle_Destroy) driver->THandle_Destroy(part);
            return false;
        }
        return true;
    };
    // Tested on the main format: a palettised one gets a separate palette texture of 256 by 1.
    if (kvPixelFormat_HasPalette(format.Format.PixelFormat) &&
        !attach(kvEngine_TexturePalette, 256, 1, 1, driver->THandle_SetPalette))
        return destroy();
    // The alpha texture has the same size and number of mip levels as the main one, so each level
    // has its counterpart.
    if ((format.Format.Flags & DRV_PF_ALPHA) &&
        !attach(kvEngine_TextureAlphaMap, Width, Height, MipCount, driver->THandle_SetAlpha))
        return destroy();
    return handle;
}

bool kvEngine_AddBitmap(kvEngine* Engine, kvBitmap* Bitmap, std::uint32_t Flags) {
    if (!Engine || !Engine->Bitmaps) {
        ENGINE_ERROR("kvEngine_AddBitmap:  AttachedBitmaps is NULL.");
        return false;
    }
    if (!Bitmap) {
        ENGINE_ERROR("kvEngine_AddBitmap:  Bitmap is NULL.");
        return false;
    }
    // A refused use is stored as 0 by the bitmap; attaching then falls back to a 3D texture.
    kvBitmap_SetDriverFlags(Bitmap, Flags);
    // The list's answer only decides whether the next kvEngine_Prep has to attach again; the
    // function returns true either way.
    if (BitmapList_Add(Engine->Bitmaps, Bitmap)) Engine->BitmapsChanged = 1;
    return true;
}

// Removing a bitmap that is not in the list is no error: it returns true and leaves the change
// mark alone.
bool kvEngine_RemoveBitmap(kvEngine* Engine, kvBitmap* Bitmap) {
    if (!Engine || !Engine->Bitmaps) {
        ENGINE_ERROR("kvEngine_RemoveBitmap:  AttachedBitmaps is NULL.");
        return false;
    }
    if (BitmapList_Remove(Engine->Bitmaps, Bitmap)) Engine->BitmapsChanged = 1;
    return true;
}

// The settings go to the worlds attached now and are kept in the engine. The last two calls take
// no engine, so with several engines the latest settings apply there.
void kvEngine_SetDetailSettings(kvEngine* Engine, const kvEngine_Detail* Detail) {
    if (!Engine || !Detail) return;
    for (std::int32_t i = 0; i < Engine->AttachedWorldCount; ++i)
        kvWorld_SetVertexLighting(Engine->AttachedWorlds[static_cast<std::size_t>(i)], Detail);
    Engine->Detail = *Detail;
    World_SetDetail(Detail->WorldDetail, Detail->TextureScaleShift);
    kvBitmap_SetLoadDetail(Detail->BitmapLoadDetail);
}

void kvEngine_SetRenderSettings(kvEngine* Engine, const kvEngine_RenderSettings* Settings) {
    if (!Engine || !Settings) return;
    // Without the override the maximum fog distance set earlier stays in force.
    if (Settings->FogOverride) kvWorld_SetMaxFogDistance(Settings->MaxFogDistance);
    // A NaN scale would pass both comparisons; it takes the lower bound.
    const float scale = Settings->LodScale;
    // Keeps the scale within 0.5..2: 3 becomes 2, 0.1 becomes 0.5, and 1.5 passes unchanged.
    kvActor_SetDetailScale(scale >= 0.5f ? std::min(scale, 2.0f) : 0.5f);
    kvTerrain_SetDistances(Settings->TerrainDistance);
}

// The unnamed second parameter is ignored: the driver is always given 1 there, and only contrast
// and brightness take effect. The result is 1 even without a driver.
std::int32_t kvEngine_SetGammaRamp(kvEngine* Engine, float, float Contrast, float Brightness) {
    if (Engine && Engine->DriverActive && Engine->Driver && Engine->Driver->SetGamma)
        Engine->Driver->SetGamma(1.0f, Contrast, Brightness);
    return 1;
}

bool kvEngine_AddActorDef(kvEngine* Engine, kvActor_Def* Def) {
    if (!Engine || !Def) {
        ENGINE_ERROR("kvEngine_AddActorDef:  no engine or definition.");
        return false;
    }
    std::vector<kvActor_Def*>& defs = Engine->ActorDefs;
    // Adding a definition again succeeds without preparing it a second time, and it is not
    // counted, so one removal is enough.
    if (std::find(defs.begin(), defs.end(), Def) != defs.end()) return true;
    // Slots emptied by kvEngine_RemoveActorDef are reused first, so the order of the list is not
    // the order of adding.
    auto slot = std::find(defs.begin(), defs.end(), nullptr);
    if (slot == defs.end()) {
        // The old size is the index of the first new slot. The iterator is made afresh from it
        // because resizing may move the elements.
        const std::size_t first = defs.size();
        try {
            defs.resize(first + kvEngine_ActorDefStep, nullptr);
        } catch (const std::bad_alloc&) {
            ENGINE_ERROR("Failed to resize engine actor def list");
            return false;
        }
        slot = defs.begin() + static_cast<std::ptrdiff_t>(first);
    }
    *slot = Def;
    if (!kvActorDef_RenderPrep(Def, Engine)) {
        ENGINE_ERROR("ActorDef_AddToEngine Failed");
        return false;
    }
    return true;
}

bool kvEngine_RemoveActorDef(kvEngine* Engine, kvActor_Def* Def) {
    // For a null engine or definition this gives an empty iterator that must not be compared; the
    // test below checks both pointers first and so does not reach the comparison.
    auto slot = Engine && Def ? std::find(Engine->ActorDefs.begin(), Engine->ActorDefs.end(), Def)
                              : std::vector<kvActor_Def*>::iterator{};
    if (!Engine || !Def || slot == Engine->ActorDefs.end()) {
        ENGINE_ERROR("Engine does not know this actor def");
        return false;
    }
    // The definition keeps its slot if this fails, so removing it can be tried again. On success
    // the slot is emptied, not erased, and the others stay where they are.
    if (!kvActorDef_RenderUnPrep(Def, Engine)) {
        ENGINE_ERROR("ActorDef_RemoveFromEngine Failed");
        return false;
    }
    *slot = nullptr;
    return true;
}

namespace {

// Packs the occupied slots into the gapless list that the loops over AttachedWorlds use: slots A,
// empty, B become A, B with a count of 2. It must run after each change to which slots are
// occupied, or those loops would miss a world or use a removed one.
void RebuildAttachedWorlds(kvEngine* engine) {
    engine->AttachedWorldCount = 0;
    engine->AttachedWorlds.fill(nullptr);
    for (const kvEngine_WorldSlot& slot : engine->Worlds)
        if (slot.World && slot.RefCount > 0)
            engine->AttachedWorlds[static_cast<std::size_t>(engine->AttachedWorldCount++)] = slot.World;
}

// A slot counts as taken only while its RefCount is above 0.
kvEngine_WorldSlot* FindWorldSlot(kvEngine* engine, const kvWorld* world) {
    for (kvEngine_WorldSlot& slot : engine->Worlds)
        if (slot.RefCount > 0 && slot.World == world) return &slot;
    return nullptr;
}

}  // namespace

bool kvEngine_AddWorld(kvEngine* Engine, kvWorld* World) {
    if (!Engine || !World) {
        ENGINE_ERROR("kvEngine_AddWorld:  no engine or world.");
        return false;
    }
    // A world added again only raises the slot's count. The world's own reference is taken once,
    // for the slot, and so kvEngine_RemoveWorld gives it back once.
    if (kvEngine_WorldSlot* slot = FindWorldSlot(Engine, World)) {
        ++slot->RefCount;
        return true;
    }
    for (std::size_t i = 0; i < Engine->Worlds.size(); ++i) {
        kvEngine_WorldSlot& slot = Engine->Worlds[i];
        if (slot.RefCount != 0) continue;
        char text[64];
        std::snprintf(text, sizeof(text), "kvEngine_AddWorld:  Worldnum %i", static_cast<int>(i));
        ENGINE_ERROR(text);
        slot = {World, 1};
        RebuildAttachedWorlds(Engine);
        // Enough for the next kvEngine_Prep to attach this world without requiring a driver reset.
        World->BitmapsChanged = 1;
        if (!kvWorld_CreateRef(World)) {
            ENGINE_ERROR("kvEngine_AddWorld:  kvWorld_CreateRef failed...");
            return false;
        }
        return true;
    }
    ENGINE_ERROR("kvEngine_AddWorld:  Out of slots.");
    return false;
}

bool kvEngine_RemoveWorld(kvEngine* Engine, kvWorld* World) {
    kvEngine_WorldSlot* slot = Engine && World ? FindWorldSlot(Engine, World) : nullptr;
    if (!slot) {
        ENGINE_ERROR("kvEngine_RemoveWorld:  World not found.");
        return false;
    }
    // Only the last removal goes further: a world added twice stays attached after the first call.
    if (--slot->RefCount > 0) return true;
    // The driver's textures are given up before the world is released. Failures are recorded but
    // do not stop the removal.
    if (Engine->DriverActive) {
        if (!kvWorld_DetachAll(World)) ENGINE_ERROR("kvEngine_RemoveWorld:  kvWorld_DetachAll failed.");
        if (!kvEngine_DestroyWorldLightmapTHandles(Engine, World))
            ENGINE_ERROR("kvEngine_RemoveWorld:  kvEngine_DestroyWorldLightmapTHandles failed.");
    }
    *slot = {};
    // Rebuilt before the world is released, so the list does not hold a pointer to a world that
    // may be gone.
    RebuildAttachedWorlds(Engine);
    kvWorld_Free(World);
    return true;
}

// Empties each slot in one go, however often its world was added, and gives back the single
// reference the slot holds.
bool kvEngine_RemoveAllWorlds(kvEngine* Engine) {
    if (!Engine) return false;
    for (kvEngine_WorldSlot& slot : Engine->Worlds) {
        if (slot.RefCount <= 0 || !slot.World) {
            slot = {};
            continue;
        }
        if (Engine->DriverActive && !kvWorld_DetachAll(slot.World)) {
            ENGINE_ERROR("kvEngine_RemoveWorld:  kvWorld_DetachAll failed.");
            // This world and those after it keep their slots, so the list is rebuilt to match what
            // is left. kvEngine_Free releases such worlds later, once it has tried to shut down
            // the driver.
            RebuildAttachedWorlds(Engine);
            return false;
        }
        kvEngine_DestroyWorldLightmapTHandles(Engine, slot.World);
        kvWorld_Free(slot.World);
        slot = {};
    }
    RebuildAttachedWorlds(Engine);
    return true;
}

namespace {
// Negative stands for no fog, which is also the state at the start; kvCamera_GetFrustumBounds then
// uses its fixed distance. There is one value for the whole process, so it has to be set before
// that function is called for a view.
float g_currentFogEnd = -1.0f;
}  // namespace

float kvEngine_GetCurrentFogEnd() { return g_currentFogEnd; }
void kvEngine_SetCurrentFogEnd(float End) { g_currentFogEnd = End; }
