#include "engine/Engine/engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engine/Actor/mesh.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/containers.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/World/world.h"
#include "host/vfile.h"
#include "platform/win32/kernel.h"

#define ENGINE_ERROR(message) kvBitmap_LogError("engine/Engine/engine", __LINE__, message)

namespace {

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
    ++engine->SubDriverCount;
    return 1;
}

// Formats the driver offers, in its order.
std::int32_t CollectFormat(DRV_PixelFormat* format, void* user) {
    if (format) static_cast<std::vector<DRV_PixelFormat>*>(user)->push_back(*format);
    return 1;
}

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
    constexpr std::uint32_t kRequired[7] = {DRV_PF_KEEPALPHA, DRV_PF_LIGHTMAP, DRV_PF_3D, DRV_PF_3D,
                                            DRV_PF_2D,        DRV_PF_PALETTE,  DRV_PF_ALPHAMAP};
    for (std::size_t kind = 0; kind < 7; ++kind) {
        const DRV_PixelFormat* found = nullptr;
        if (kind == 3) found = FindFormat(formats, kRequired[kind], true);
        if (!found) found = FindFormat(formats, kRequired[kind], false);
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
    bool ok = length > 0 && length < 0x7FFFFFFF;
    std::vector<std::uint8_t> buffer;
    if (ok) {
        buffer.assign(static_cast<std::size_t>((length / 256 + 1) * 256), 0);
        ok = kvVFile_Read(file, buffer.data(), length);
    }
    kvVFile_Close(file);
    if (!ok || !engine->Driver->LoadShaderTextures) return false;
    if (engine->Driver->LoadShaderTextures(255, buffer.data(), static_cast<std::int32_t>(length)) == 0) return false;
    // With the shader files loaded, skinned models hand their triangles to the engine.
    engine->Driver->TriangleHook = kvMesh_TriangleHook;
    return true;
}

}  // namespace

kvEngine* kvEngine_Create(HWND Window, const char* AppName, const char* DriverDirectory, std::uint32_t Version) {
    char version[64];
    std::snprintf(version, sizeof(version), "%d - %d", static_cast<int>(Version), static_cast<int>(kvEngine_Version));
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
    if (List_Start() != 1) {
        SystemError(__LINE__, "kvEngine_Create:  List_Start failed.", "");
        delete engine;
        return nullptr;
    }
    const char* directory = DriverDirectory ? DriverDirectory : "";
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
    if (!QueryPerformanceFrequency(&frequency)) {
        SystemError(__LINE__, "kvEngine_Create:  no performance counter.", "");
        delete[] engine->DriverDirectory;
        List_Stop();
        delete engine;
        return nullptr;
    }

    std::memcpy(engine->Pulse, kPulseStart, sizeof(kPulseStart));

    std::vector<DRV_Driver*>& drivers = DriverList();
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
    for (DRV_Driver* driver : drivers) {
        engine->EnumDriver = driver;
        if (driver->EnumSubDrivers) driver->EnumSubDrivers(SubDriverCallback, engine);
    }
    engine->EnumDriver = nullptr;

    engine->Bitmaps = BitmapList_Create();
    if (!engine->Bitmaps) {
        SystemError(__LINE__, "kvEngine_BitmapListInit:  BitmapList_Create failed...", "");
        delete[] engine->DriverDirectory;
        List_Stop();
        delete engine;
        return nullptr;
    }
    // The light tables and the user-poly state are made here once those modules exist.
    if (!InitFonts(engine)) {
        BitmapList_Destroy(engine->Bitmaps);
        delete[] engine->DriverDirectory;
        List_Stop();
        delete engine;
        return nullptr;
    }

    engine->NeedsReattach = 1;
    engine->StatisticsEnabled = 1;
    engine->DeviceLost = 0;
    engine->Detail = {0, {1, 32}, 0, 0, 0, 0};
    // The actor-definition list (256 slots) comes with the actors.
    return engine;
}

void kvEngine_Free(kvEngine* Engine) {
    if (!Engine) return;
    // Actor definitions and their caches, lights and user polys are released here once
    // they exist.
    kvEngine_ShutdownFonts(Engine);
    kvEngine_ShutdownDriver(Engine);
    for (kvEngine_WorldSlot& slot : Engine->Worlds) {
        if (slot.RefCount > 0) kvWorld_Free(slot.World);
        slot = {};
    }
    Engine->AttachedWorldCount = 0;
    BitmapList_Destroy(Engine->Bitmaps);
    Engine->Bitmaps = nullptr;
    delete[] Engine->DriverDirectory;
    List_Stop();
    delete Engine;
}

kvEngine* kvEngine_GetDriverSystem(kvEngine* Engine) { return Engine; }

kvEngine_SubDriver* kvDriverSystem_GetNextDriver(kvEngine* System, kvEngine_SubDriver* Previous) {
    if (!System || System->SubDriverCount <= 0) return nullptr;
    if (!Previous) return &System->SubDrivers[0];
    const std::ptrdiff_t next = Previous - System->SubDrivers.data() + 1;
    if (next <= 0 || next >= System->SubDriverCount) return nullptr;
    return &System->SubDrivers[static_cast<std::size_t>(next)];
}

const DRV_ModeInfo* kvDriver_GetNextMode(kvEngine_SubDriver* Driver, const DRV_ModeInfo* Previous) {
    if (!Driver || Driver->Modes.empty()) return nullptr;
    if (!Previous) return Driver->Modes.data();
    const std::ptrdiff_t next = Previous - Driver->Modes.data() + 1;
    if (next <= 0 || next >= static_cast<std::ptrdiff_t>(Driver->Modes.size())) return nullptr;
    return Driver->Modes.data() + next;
}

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
    // The lightmap builder and the shared per-face lightmap record go into words 39 and 41
    // once the world renderer exists.

    DRV_InitInfo info{};
    std::snprintf(info.AppName, sizeof(info.AppName), "%s", Engine->AppName);
    std::snprintf(info.DriverName, sizeof(info.DriverName), "%s", Driver->Name);
    info.Mode = Mode;
    info.Window = Engine->Window;
    if (!Engine->Driver->DrvInit || Engine->Driver->DrvInit(&info) == 0) {
        ENGINE_ERROR("Engine_InitDriver:  DrvInit failed.");
        Engine->Driver = nullptr;
        Engine->ActiveSubDriver = nullptr;
        Engine->ActiveMode = nullptr;
        return false;
    }
    Engine->DriverActive = 1;
    ChooseTextureFormats(Engine);
    Engine->NeedsReattach = 1;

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
    // Attached worlds are marked for re-attach here once worlds exist.
    kvEngine_UpdateGamma(Engine);
    return true;
}

bool kvEngine_ResetDriver(kvEngine* Engine) {
    if (!Engine) return false;
    if (!BitmapList_DetachAll(Engine->Bitmaps)) {
        ENGINE_ERROR("kvEngine_DetachAll:  BitmapList_DetachAll failed for engine.");
        ENGINE_ERROR("kvEngine_ResetDriver:  kvEngine_DetachAll failed.");
        return false;
    }
    // Every attached world is detached here once worlds exist.
    if (Engine->Driver && Engine->Driver->Reset && !Engine->Driver->Reset()) {
        ENGINE_ERROR("kvEngine_ResetDriver:  Engine->DriverInfo.RDriver->Reset() failed.");
        return false;
    }
    return true;
}

bool kvEngine_ShutdownDriver(kvEngine* Engine) {
    if (!Engine || !Engine->DriverActive) return true;
    // The sky vertex buffer and the post-processing objects are released here once they exist.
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
    if (std::fabs(Engine->BitmapGamma - 1.0f) < 0.1f) return;
    Engine->BitmapGamma = 1.0f;
    if (!BitmapList_SetGamma(Engine->Bitmaps, Engine->BitmapGamma))
        ENGINE_ERROR("kvEngine_UpdateGamma:  BitmapList_SetGamma for Engine failed");
    // The worlds' bitmap lists and lights follow here once worlds exist.
}

std::int32_t kvEngine_UpdateWindow(kvEngine* Engine) {
    if (Engine && Engine->DriverActive && Engine->Driver && Engine->Driver->UpdateWindow)
        return Engine->Driver->UpdateWindow();
    return 1;
}

bool kvEngine_Prep(kvEngine* Engine) {
    if (!Engine) return false;
    const bool reset = Engine->NeedsReattach != 0;
    if (reset && !kvEngine_ResetDriver(Engine)) {
        ENGINE_ERROR("kvEngine_Prep : kvEngine_ResetDriver");
        return false;
    }
    if (!reset && !Engine->BitmapsChanged) return true;
    ENGINE_ERROR("kvEngine_AttachAll:  kvEngine_AttachAll started.");
    if (Engine->DriverActive) {
        if (!BitmapList_AttachAll(Engine->Bitmaps, Engine->Driver, Engine->BitmapGamma)) {
            ENGINE_ERROR("kvEngine_AttachAll:  BitmapList_AttachAll for Engine failed...");
            ENGINE_ERROR("kvEngine_Prep : kvEngine_AttachAll failed");
            return false;
        }
        // The attached worlds follow here once worlds exist.
    }
    Engine->NeedsReattach = 0;
    Engine->BitmapsChanged = 0;
    return true;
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
    if (BitmapList_Add(Engine->Bitmaps, Bitmap)) Engine->BitmapsChanged = 1;
    return true;
}

bool kvEngine_RemoveBitmap(kvEngine* Engine, kvBitmap* Bitmap) {
    if (!Engine || !Engine->Bitmaps) {
        ENGINE_ERROR("kvEngine_RemoveBitmap:  AttachedBitmaps is NULL.");
        return false;
    }
    if (BitmapList_Remove(Engine->Bitmaps, Bitmap)) Engine->BitmapsChanged = 1;
    return true;
}

void kvEngine_SetDetailSettings(kvEngine* Engine, const kvEngine_Detail* Detail) {
    if (!Engine || !Detail) return;
    // The attached worlds take the world detail switch and the texture scale shift once worlds exist.
    Engine->Detail = *Detail;
    kvBitmap_SetLoadDetail(Detail->BitmapLoadDetail);
}

namespace {

void RebuildAttachedWorlds(kvEngine* engine) {
    engine->AttachedWorldCount = 0;
    engine->AttachedWorlds.fill(nullptr);
    for (const kvEngine_WorldSlot& slot : engine->Worlds)
        if (slot.World && slot.RefCount > 0)
            engine->AttachedWorlds[static_cast<std::size_t>(engine->AttachedWorldCount++)] = slot.World;
}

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
        World->BitmapsChanged = 1;
        // The world's render references are prepared here once the world renderer exists.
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
    if (--slot->RefCount > 0) return true;
    // With a driver active the world's bitmaps and lightmap handles are detached here
    // once worlds hold any.
    *slot = {};
    RebuildAttachedWorlds(Engine);
    kvWorld_Free(World);
    return true;
}

namespace {
float g_currentFogEnd = -1.0f;
}  // namespace

float kvEngine_GetCurrentFogEnd() { return g_currentFogEnd; }
void kvEngine_SetCurrentFogEnd(float End) { g_currentFogEnd = End; }
