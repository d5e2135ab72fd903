// Render state of the driver's draws: the polygon flag word and the states it stands
// for, texture filtering by engine.texfil, the per-pass constants and state table, fog
// and gamma. Everything goes through the current device's caches. Main thread only.
#pragma once

#include <cstdint>

class Direct3DDevice;

// Bits of the polygon flag word shared by the polygon and buffer draws.
namespace D3D9PolyFlag {
constexpr std::uint32_t KeepAlpha = 0x1;         // else polygons are opaque
constexpr std::uint32_t FlushScreen = 0x2;       // screen polygons: flush the queue first
constexpr std::uint32_t NoDepthTest = 0x4;
constexpr std::uint32_t NoDepthWrite = 0x8;
constexpr std::uint32_t Clamp = 0x10;            // else wrap
constexpr std::uint32_t Additive = 0x20;         // additive blend, no fog, emissive scale
constexpr std::uint32_t AlphaTest = 0x40;
constexpr std::uint32_t DepthAlways = 0x80;      // else LESSEQUAL
constexpr std::uint32_t CullBack = 0x100;        // direction from the pass state
constexpr std::uint32_t NoFog = 0x200;
constexpr std::uint32_t SecondLightSet = 0x400;  // buffer draws: stage 1 takes the second light set
constexpr std::uint32_t ScreenDepth0 = 0x40000;
constexpr std::uint32_t ScreenDepth1 = 0x80000;
}  // namespace D3D9PolyFlag

constexpr std::int32_t D3D9_PassCount = 6;
constexpr std::int32_t D3D9_PassStateCount = 3;

// Sets the depth, blend, fog, cull, alpha-test and stage-0 address states of one
// polygon batch from its flags, and the emissive factor (pixel constant 4). grey: a
// world batch drawn with the grey stand-in for a missing lightmap.
void D3D9_ApplyPolyFlags(std::int32_t pass, std::uint32_t flags, bool grey);

// Depth, blend, fog, alpha-test, cull and stage-0 address states of a mesh or skinned-mesh
// draw from its flags; answers the emissive factor for pixel constant 4.
float D3D9_ApplyMeshFlags(Direct3DDevice& device, std::uint32_t flags, std::uint32_t cullMode);

// The current engine.texfil choice (0 when unknown or out of range) and engine.emi
// (1.0 before the settings are read).
std::int32_t D3D9_TexFilterIndex();
float D3D9_EmissiveFactor();

// Filters of the polygon queues: stage 0 after engine.texfil, the lightmap stage 1
// never point-filtered. The mesh and water draws use the choice on both stages.
void D3D9_SetPolyFilters(Direct3DDevice& device);
// The screen queue's: as the polygon queues', with stage 0 at most trilinear. Screen
// polygons face the viewer, so anisotropic filtering has nothing to add on hardware, and a
// software rasteriser's anisotropic filter blurs even a bitmap drawn 1:1.
void D3D9_SetScreenPolyFilters(Direct3DDevice& device);
void D3D9_SetMeshFilters(Direct3DDevice& device);

// Word 72: 0 for a pass above 5 or an index above 3. Index 3 sets ALPHAREF (low byte);
// 0 to 2 are kept in the pass-state table and resend the pass's constants.
std::int32_t D3D9_SetPassState(std::int32_t pass, std::int32_t index, std::int32_t value);
// A value of the pass-state table (0 outside it).
std::int32_t D3D9_PassState(std::int32_t pass, std::int32_t index);

// Word 40: FOGENABLE off then on, FOGCOLOR (linearised when engine.srgb is on); start
// and end are kept for vertex constant 7 of the draws.
std::int32_t D3D9_SetFog(std::int32_t enable, std::uint32_t colour, float start, float end);
float D3D9_FogStart();
float D3D9_FogEnd();
// Vertex constant 7 = (fog start, fog end, 0, 0). A device fresh from start-up or a
// reset holds nothing useful there, so every fogged batch sends it. False without a device.
bool D3D9_SetFogConstant();
// The fog colour as sent: 0xRRGGBB read as an sRGB pixel and written back linear.
std::uint32_t D3D9_LinearFogColour(std::uint32_t colour);

// Word 37: one ramp for red, green and blue from contrast and brightness, set on swap
// chain 0 with calibration. 1 also without a device.
std::int32_t D3D9_SetGamma(float unused, float contrast, float brightness);
// Entry i of that ramp.
std::uint16_t D3D9_GammaRampEntry(std::int32_t i, float contrast, float brightness);

namespace Kv::DirectX9 {

// Vertex constants set when a pass begins drawing: c0 (0, 1, 0, 0) or (0, -1, 0, 0) in
// pass 3, c3 zero, c4 ones, c5 (26, 26, 1, 1), c16..c19 the identity. False for a pass
// outside 0..5 or without a device.
bool D3D9_SetPassConstants(std::int32_t pass);

}  // namespace Kv::DirectX9
