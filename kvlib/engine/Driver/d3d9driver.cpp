/*
 * Fills the driver record the engine calls through, and runs the Direct3D 9 start-up and shutdown
 * behind it. DriverHook hands out the one static record; adapters, modes and pixel formats can
 * then be listed, and D3D9_DrvInit builds the device, followed by the caches, textures and buffers
 * that depend on it. A failed start-up is undone by FailDrvInit, while D3D9_Shutdown also frees
 * the shaders, texture cache, adapter enumeration and Direct3D object. Window size, setting
 * pointers, last error and started flag are kept in globals.
 */
#include "engine/Driver/d3d9driver.h"

#include <string>

#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/d3d9mesh.h"
#include "engine/Driver/d3d9polys.h"
#include "engine/Driver/d3d9skinned.h"
#include "engine/Driver/d3d9state.h"
#include "engine/Driver/d3d9texture.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9passes.h"
#include "engine/Driver/dx9shaders.h"
#include "engine/Driver/dx9system.h"
#include "host/configmanager.h"
#include "host/logrecord.h"

namespace DX = Kv::DirectX9;

// 1 once D3D9_DrvInit has run to its end; DriverHook and D3D9_Shutdown put it back to 0.
std::int32_t D3D9_DriverState = 0;
HRESULT D3D9_LastError = D3D_OK;
bool D3D9_Fullscreen = false;
std::int32_t D3D9_ScreenWidth = 0;
std::int32_t D3D9_ScreenHeight = 0;
void* D3D9_Window = nullptr;
// The four setting pointers are null until D3D9_ReadSettings fills them early in D3D9_DrvInit, so
// nothing may read through them before that.
const std::int32_t* D3D9_TexFilter = nullptr;
const bool* D3D9_VSync = nullptr;
const float* D3D9_Emissive = nullptr;
const bool* D3D9_Srgb = nullptr;

const std::int32_t* D3D9_GpuLog() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.engine.gpu");
    return level;
}

namespace {

constexpr std::int32_t kInfo = 0;
constexpr std::int32_t kError = 2;

std::int32_t g_cacheCounters[5] = {};

// The words that have nothing to do in this driver.
std::int32_t AnswerOne() { return 1; }
std::int32_t AnswerZero() { return 0; }
void DoNothing() {}

std::int32_t GetGamma(float* gamma) {
    if (gamma) *gamma = 1.0f;
    return 1;
}

struct NamedCode {
    HRESULT code;
    const char* name;
};

constexpr NamedCode kNamedCodes[] = {
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING"},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {D3DERR_UNSUPPORTEDCOLORARG, "D3DERR_UNSUPPORTEDCOLORARG"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {D3DERR_UNSUPPORTEDALPHAARG, "D3DERR_UNSUPPORTEDALPHAARG"},
    {D3DERR_TOOMANYOPERATIONS, "D3DERR_TOOMANYOPERATIONS"},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {D3DERR_UNSUPPORTEDFACTORVALUE, "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {D3DERR_CONFLICTINGRENDERSTATE, "D3DERR_CONFLICTINGRENDERSTATE"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR"},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {D3DERR_DRIVERINVALIDCALL, "D3DERR_DRIVERINVALIDCALL"},
    {D3DERR_DEVICEREMOVED, "D3DERR_DEVICEREMOVED"},
    {D3DERR_DEVICEHUNG, "D3DERR_DEVICEHUNG"},
    {D3DERR_UNSUPPORTEDOVERLAY, "D3DERR_UNSUPPORTEDOVERLAY"},
    {D3DERR_UNSUPPORTEDOVERLAYFORMAT, "D3DERR_UNSUPPORTEDOVERLAYFORMAT"},
    {D3DERR_CANNOTPROTECTCONTENT, "D3DERR_CANNOTPROTECTCONTENT"},
    {D3DERR_UNSUPPORTEDCRYPTO, "D3DERR_UNSUPPORTEDCRYPTO"},
    {D3DERR_PRESENT_STATISTICS_DISJOINT, "D3DERR_PRESENT_STATISTICS_DISJOINT"},
};
static_assert(std::size(kNamedCodes) == 29);

// Offered in this order by D3D9_EnumPixelFormats. Only two formats occur, XRGB32 four times and
// ARGB32 twice, so a callback has to tell the rows apart by their flags.
constexpr DRV_PixelFormat kPixelFormats[] = {
    {kvPixelFormat_XRGB32, DRV_PF_COMPRESSED | DRV_PF_3D},
    {kvPixelFormat_ARGB32, DRV_PF_COMPRESSED | DRV_PF_ALPHA | DRV_PF_3D},
    {kvPixelFormat_XRGB32, DRV_PF_3D},
    {kvPixelFormat_ARGB32, DRV_PF_KEEPALPHA | DRV_PF_3D},
    {kvPixelFormat_XRGB32, DRV_PF_COLORKEY | DRV_PF_2D},
    {kvPixelFormat_XRGB32, DRV_PF_LIGHTMAP},
};

// The static water quad: position then normal per vertex, two triangles.
constexpr float kWaterQuadVertices[4 * 6] = {
    -1.0f, -1.0f, 0.0f, 0.0f, 0.0f, 1.0f,  //
    1.0f,  -1.0f, 0.0f, 0.0f, 0.0f, 1.0f,  //
    1.0f,  1.0f,  0.0f, 0.0f, 0.0f, 1.0f,  //
    -1.0f, 1.0f,  0.0f, 0.0f, 0.0f, 1.0f,
};
// Both triangles share the diagonal from vertex 0 at (-1, -1) to vertex 2 at (1, 1) and wind the
// same way, so four vertices cover the square.
constexpr std::uint16_t kWaterQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// Everything DrvInit makes, released in its failure order. The texture cache, the
// adapter enumeration and the Direct3D object stay.
void ReleaseStartUp() {
    // D3D9_DrvInit can fail before any of these exist, so every call here must accept a resource
    // that was never made.
    DX::LightmapPool_Destroy();
    DX::DummyTexture_DestroyWhite();
    DX::DummyTexture_DestroyGrey();
    DX::NoiseVolumeTexture_Release();
    DX::EnvironmentCubeTexture_Release();
    DX::WaterQuad_ReleaseVertexBuffer();
    DX::WaterQuad_ReleaseIndexBuffer();
    DX::WorldPolyCache_Destroy();
    DX::UserPolyBuffer_Destroy();
    DX::ScreenPolyCache_Destroy();
    // The device goes last because the buffers and textures above were made on it.
    Direct3DDevice_Destroy(Direct3DDevice_Current());
}

std::int32_t FailDrvInit() {
    ReleaseStartUp();
    LogRecord(kError, D3D9_GpuLog()) << "Error: DrvInit() failed";
    return 0;
}

}  // namespace

// Runs during static initialisation, as D3D9Driver is a global, so no device exists yet and the
// slots take little more than addresses and constants. The numbers beside them count positions.
// Some slots with nothing to do get a stub that can be called; a null function slot cannot.
D3D9DriverRecord::D3D9DriverRecord() {
    Name = "D3D9 driver. v100.5.";
    VersionMajor = 100;
    VersionMinor = 5;
    MaxBones = 20;

    EnumSubDrivers = D3D9_EnumSubDrivers;  // 0
    EnumModes = D3D9_EnumModes;
    EnumPixelFormats = D3D9_EnumPixelFormats;
    DrvInit = D3D9_DrvInit;
    Shutdown = D3D9_DrvShutdown;
    Reset = AnswerOne;  // 5
    UpdateWindow = AnswerOne;
    Word7 = AnswerOne;
    THandle_Create = D3D9_THandle_Create;
    THandle_Destroy = D3D9_THandle_Destroy;
    THandle_Lock = D3D9_THandle_Lock;  // 10
    THandle_UnLock = D3D9_THandle_UnLock;
    THandle_SetPalette = nullptr;
    // The one slot filled by a call, so DX::GetSystem has to work before the driver is started.
    System = &DX::GetSystem();
    THandle_SetAlpha = nullptr;
    THandle_GetAlpha = nullptr;  // 15
    THandle_GetInfo = D3D9_THandle_GetInfo;
    Word17 = AnswerOne;
    Word18 = AnswerZero;
    THandle_LoadFromMemory = D3D9_THandle_LoadFromMemory;
    Word20 = AnswerOne;  // 20
    BeginScene = Direct3DDevice_BeginScene;
    EndScene = Direct3DDevice_EndScene;
    BeginWorld = D3D9_BeginWorld;
    EndWorld = D3D9_EndWorld;
    BeginActors = D3D9_BeginActors;  // 25
    EndActors = AnswerOne;
    BeginModels = AnswerOne;
    EndModels = AnswerOne;
    RenderScreenPoly = D3D9_RenderScreenPoly;
    RenderWorldPoly = D3D9_RenderWorldPoly;  // 30
    RenderScreenTexturePoly = D3D9_RenderScreenTexturePoly;
    DrawDecal = D3D9_DrawDecal;
    Word33 = nullptr;
    NumRenderedPolys = 0;
    CacheInfo = g_cacheCounters;  // 35
    ScreenShot = Direct3DDevice_ScreenShot;
    SetGamma = D3D9_SetGamma;
    // Inside the constructor the plain name means the record's own member, so :: is needed to
    // reach the function above.
    GetGamma = ::GetGamma;
    SetupLightmap = nullptr;
    SetFog = D3D9_SetFog;  // 40
    EngineInfo = nullptr;
    CreateVertexBuffer = D3D9_CreateVertexBuffer;
    DestroyVertexBuffer = D3D9_DestroyVertexBuffer;
    Word44 = AnswerOne;
    Word45 = AnswerOne;  // 45
    Word46 = AnswerOne;
    SetMatrix = D3D9_SetMatrix;
    GetMatrix = D3D9_GetMatrix;
    SetVector = D3D9_SetVector;
    Word50 = AnswerOne;  // 50
    Word51 = AnswerOne;
    SetLights = D3D9_SetLights;
    FillVertexBuffer = D3D9_FillVertexBuffer;
    DrawVertexBuffer = D3D9_DrawVertexBuffer;
    THandle_GetAtlasRect = D3D9_THandle_GetAtlasRect;  // 55
    Word56 = AnswerOne;
    LoadShaderTextures = D3D9_LoadShaderTextures;
    Word58 = nullptr;
    Word59 = nullptr;
    // The same function as EndWorld, so a flush in the middle of a scene does whatever ending the
    // world does.
    FlushBatch = D3D9_EndWorld;  // 60
    RenderPolyEx = D3D9_RenderPolyEx;
    RenderUserPoly = D3D9_RenderUserPoly;
    SkinnedMesh_Create = D3D9_SkinnedMesh_Create;
    SkinnedMesh_Destroy = D3D9_SkinnedMesh_Destroy;
    SkinnedMesh_Alloc = D3D9_SkinnedMesh_Alloc;  // 65
    SkinnedMesh_SetVertices = D3D9_SkinnedMesh_SetVertices;
    SkinnedMesh_SetIndices = D3D9_SkinnedMesh_SetIndices;
    SkinnedMesh_SetBones = D3D9_SkinnedMesh_SetBones;
    SkinnedMesh_SetParts = D3D9_SkinnedMesh_SetParts;
    SkinnedMesh_Render = D3D9_SkinnedMesh_Render;  // 70
    TriangleHook = nullptr;
    SetPassState = D3D9_SetPassState;
    RenderWater = D3D9_RenderWater;
    RenderEnvironment = D3D9_RenderEnvironment;
    Word75 = DoNothing;  // 75
}

D3D9DriverRecord D3D9Driver;

// The caller gets a pointer to the static record and must not free it. A null argument is accepted
// and still answers 1.
std::int32_t DriverHook(DRV_Driver** driver) {
    LogRecord(kInfo, D3D9_GpuLog()) << "Processing driver hook";
    if (driver) *driver = &D3D9Driver;
    D3D9_DriverState = 0;
    return 1;
}

// Called by both adapter queries and by D3D9_DrvInit, so it has to be repeatable: the texture
// cache is made only when missing. On failure nothing made so far is released here; that is left
// to D3D9_Shutdown.
bool D3DObject_Init() {
    const std::int32_t* log = D3D9_GpuLog();
    LogRecord(kError, log) << "Init D3D object";
    if (!D3DObject_Create()) {
        LogRecord(kError, log) << "Init D3D object failed!";
        return false;
    }
    LogRecord(kError, log) << "Init D3DEnum object";
    if (!D3DEnum_Ensure()) return false;
    if (!DX::TextureCache_Exists()) DX::TextureCache_Create();
    return true;
}

void D3D9_ReadSettings() {
    ConfigManagerImpl* config = GetConfigManager();
    D3D9_TexFilter = config->FindOrRegisterString("engine.texfil")->GetValueInt();
    D3D9_VSync = config->FindOrRegisterString("engine.vsync")->GetValueBool();
    D3D9_Emissive = config->FindOrRegisterString("engine.emi")->GetValueFloat();
    D3D9_Srgb = config->FindOrRegisterString("engine.srgb")->GetValueBool();
}

// Also run by D3D9_EnumSubDrivers, when no device or render cache may have been made, so each
// release has to accept that. The order runs from dependants to owners: resources, then the
// device, then the enumeration and last the Direct3D object.
void D3D9_Shutdown() {
    LogRecord(kError, D3D9_GpuLog()) << "Shutdown driver";
    DX::LightmapPool_Destroy();
    DX::WorldShader_Release();
    DX::WorldAlphaShader_Release();
    DX::MeshShader_Release();
    DX::MiscShader_Release();
    DX::WaterShader_Release();
    DX::PPShader_Release();
    DX::DummyTexture_DestroyWhite();
    DX::DummyTexture_DestroyGrey();
    DX::NoiseVolumeTexture_Release();
    DX::EnvironmentCubeTexture_Release();
    DX::WaterQuad_ReleaseVertexBuffer();
    DX::WaterQuad_ReleaseIndexBuffer();
    DX::WorldPolyCache_Destroy();
    DX::UserPolyBuffer_Destroy();
    DX::ScreenPolyCache_Destroy();
    DX::TextureCache_Destroy();
    Direct3DDevice_Destroy(Direct3DDevice_Current());
    D3DEnum_Destroy();
    D3DObject_Release();
    D3D9_DriverState = 0;
}

void D3D9_ReportError(HRESULT code, const char* callText) {
    D3D9_LastError = code;
    LogRecord record(kError, D3D9_GpuLog());
    record << (callText ? callText : "(unknown call)") << " failed: HRESULT = ";
    for (const NamedCode& named : kNamedCodes) {
        if (named.code == code) {
            record << named.name;
            return;
        }
    }
    // Unlisted codes come out as signed decimal: E_OUTOFMEMORY, 0x8007000E, is logged as
    // -2147024882.
    record << static_cast<std::int32_t>(code);
}

// Answers 0 only when Direct3D could not be set up. Otherwise it ends with a full D3D9_Shutdown,
// which takes a live device down too, so it belongs before D3D9_DrvInit.
std::int32_t D3D9_EnumSubDrivers(DRV_EnumSubDriversCallback callback, void* user) {
    if (!D3DObject_Init()) return 0;
    const D3DEnum* adapters = D3DEnum_Get();
    for (std::int32_t i = 0; adapters && i < adapters->AdapterCount; ++i) {
        const char* description = adapters->getDescription(i);
        // A nameless adapter is skipped but the others keep their numbers: if only adapter 1 has a
        // description, the callback gets index 1 and a name starting with "(D3D9/1) ".
        if (!description || !*description) continue;
        const std::string name = "(D3D9/" + std::to_string(i) + ") " + description;
        // The name lives only for this call, so a callback that wants to keep it must copy it;
        // returning 0 stops the listing.
        if (callback && callback(i, name.c_str(), user) == 0) break;
    }
    D3D9_Shutdown();
    return 1;
}

// modeList must really point to a D3D9_ModeList, as the cast cannot check it. Unlike
// D3D9_EnumSubDrivers, this leaves the Direct3D object and the enumeration in place for later
// calls.
void D3D9_EnumModes(std::int32_t adapter, void* modeList) {
    if (!D3DObject_Init() || !modeList) return;
    if (const D3DEnum* adapters = D3DEnum_Get())
        adapters->enumModes(adapter, *static_cast<D3D9_ModeList*>(modeList));
}

std::int32_t D3D9_EnumPixelFormats(DRV_EnumPixelFormatsCallback callback, void* user) {
    if (!callback) return 1;
    for (const DRV_PixelFormat& format : kPixelFormats) {
        DRV_PixelFormat offered = format;  // the callback may not change the table
        if (callback(&offered, user) == 0) break;
    }
    return 1;
}

std::int32_t D3D9_DrvInit(DRV_InitInfo* info) {
    const std::int32_t* log = D3D9_GpuLog();
    LogRecord(kInfo, log) << "DrvInit() started";
    if (!info || !info->Mode) {
        LogRecord(kError, log) << "DrvInit() called without a display mode";
        return FailDrvInit();
    }
    D3D9_ReadSettings();
    if (!D3DObject_Init()) return FailDrvInit();

    const DRV_ModeInfo& mode = *info->Mode;
    D3D9_Fullscreen = mode.Fullscreen != 0;
    LogRecord(kInfo, log) << "Fullscreen: " << (D3D9_Fullscreen ? "Yes" : "No");
    LogRecord(kInfo, log) << "Window size: " << mode.Width << "x" << mode.Height;

    if (!Direct3DDevice::init(static_cast<HWND>(info->Window), &mode)) return FailDrvInit();

    DX::bindStaticPasses();
    D3D9_ScreenWidth = mode.Width;
    D3D9_ScreenHeight = mode.Height;
    D3D9_Window = info->Window;
    LogRecord(kInfo, log) << "Window depth: " << D3D9_ScreenDepth << " bpp";

    if (Direct3DDevice* device = Direct3DDevice_Current()) {
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        // Less-or-equal lets a surface drawn again at the same depth pass the test, which plain
        // less would reject.
        device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    }

    LogRecord(kInfo, log) << "Create render caches";
    // The first failure skips the remaining creations, and FailDrvInit then also destroys the
    // caches that did succeed.
    if (!DX::WorldPolyCache_Create() || !DX::UserPolyBuffer_Create() || !DX::ScreenPolyCache_Create())
        return FailDrvInit();

    // Start-up goes on without a dummy texture that could not be made.
    LogRecord(kInfo, log) << "Create dummy texture";
    DX::DummyTexture_CreateWhite(255);
    LogRecord(kInfo, log) << "Create dummy texture #2";
    DX::DummyTexture_CreateGrey(175);

    LogRecord(kInfo, log) << "Create lightmap pool";
    if (!DX::LightmapPool_Create()) return FailDrvInit();

    LogRecord(kInfo, log) << "Create water FX buffers";
    // The counts are vertices and indices, not bytes: 4 vertices of six floats each and 6 indices
    // for two triangles.
    DX::WaterQuad_Create(kWaterQuadVertices, 4, kWaterQuadIndices, 6);

    LogRecord(kInfo, log) << "DrvInit() done.";
    // Set last, after every step that can end start-up early, so a failed run never raises the
    // flag.
    D3D9_DriverState = 1;
    return 1;
}

// Wraps D3D9_Shutdown, which returns nothing, to give the record's Shutdown slot an answer.
std::int32_t D3D9_DrvShutdown() {
    D3D9_Shutdown();
    return 1;
}
