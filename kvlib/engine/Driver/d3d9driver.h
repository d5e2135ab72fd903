// The Direct3D 9 render driver's record of operations, its entry, start-up and
// shutdown, and the values the whole driver shares.
#pragma once

#include <cstdint>

#include "engine/Driver/drv_driver.h"
#include "platform/d3d9/d3d9.h"

struct D3D9DriverRecord final : DRV_Driver {
    D3D9DriverRecord();
    void Touch() override {}
};

// The one record the entry hands out; every word is set at build time.
extern D3D9DriverRecord D3D9Driver;

// 0 not initialised, 1 ready outside a scene, 2 inside a scene, 3 device lost,
// 4 device reset failed. The system object's state query answers it.
extern std::int32_t D3D9_DriverState;

// The code of the last D3D9_ReportError call (the reset path reads it).
extern HRESULT D3D9_LastError;

// Recorded by DrvInit for the screen-space words and the screenshot.
extern bool D3D9_Fullscreen;
extern std::int32_t D3D9_ScreenWidth;
extern std::int32_t D3D9_ScreenHeight;
extern void* D3D9_Window;
constexpr std::int32_t D3D9_ScreenDepth = 4;  // bytes per pixel

// Live values of the driver's settings, valid after D3D9_ReadSettings.
extern const std::int32_t* D3D9_TexFilter;  // engine.texfil, choice index
extern const bool* D3D9_VSync;             // engine.vsync
extern const float* D3D9_Emissive;         // engine.emi
extern const bool* D3D9_Srgb;              // engine.srgb

// The driver's module logger ("loglevel.engine.gpu").
const std::int32_t* D3D9_GpuLog();

// The entry: stores the record's address, resets the state, answers 1.
std::int32_t DriverHook(DRV_Driver** driver);

// Makes sure the Direct3D object, the adapter enumeration and the texture cache exist.
bool D3DObject_Init();
void D3D9_ReadSettings();
// Releases everything the driver owns; harmless at any time, also twice.
void D3D9_Shutdown();
// Logs "<call> failed: HRESULT = <name or signed decimal>" and keeps the code.
void D3D9_ReportError(HRESULT code, const char* callText);

// Words 0 to 4, exposed for the tests and the engine's hook.
std::int32_t D3D9_EnumSubDrivers(DRV_EnumSubDriversCallback callback, void* user);
void D3D9_EnumModes(std::int32_t adapter, void* modeList);
std::int32_t D3D9_EnumPixelFormats(DRV_EnumPixelFormatsCallback callback, void* user);
std::int32_t D3D9_DrvInit(DRV_InitInfo* info);
std::int32_t D3D9_DrvShutdown();
