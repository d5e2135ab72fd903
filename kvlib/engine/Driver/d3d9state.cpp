/*
 * Turns flag words, pass settings, fog and gamma into device state for the draws. Render states,
 * filters and address modes go through the Direct3DDevice wrapper, while shader constants and the
 * gamma ramp go straight to the raw device. The fog range and the pass-state table are module
 * globals that are kept even when there is no device. A stored pass value is sent at once if a
 * device exists, but a stored fog range reaches the shaders only when a draw calls
 * D3D9_SetFogConstant.
 */
#include "engine/Driver/d3d9state.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/Bitmap/kvimage.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "platform/d3d9/d3d9.h"

namespace {

float g_fogStart = 0.0f;
float g_fogEnd = 0.0f;
std::int32_t g_passStates[D3D9_PassCount][D3D9_PassStateCount] = {};

constexpr std::int32_t FilterChoices = 6;

void SetPixelConstant(IDirect3DDevice9* device, UINT reg, const std::array<float, 4>& value) {
    HRESULT hr = device->SetPixelShaderConstantF(reg, value.data(), 1);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetPixelShaderConstantF");
}

// count is in four-float registers, so values must hold count * 4 floats. A failure is only
// reported; the caller is not told and carries on.
void SetVertexConstants(IDirect3DDevice9* device, UINT first, const float* values, UINT count) {
    HRESULT hr = device->SetVertexShaderConstantF(first, values, count);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexShaderConstantF");
}

}  // namespace

// The setting is a pointer that can still be null, and it is read anew on each call. Choices 0 to
// 5 pass through; 6 or -1 becomes 0.
std::int32_t D3D9_TexFilterIndex() {
    if (!D3D9_TexFilter) return 0;
    const std::int32_t choice = *D3D9_TexFilter;
    return choice >= 0 && choice < FilterChoices ? choice : 0;
}

float D3D9_EmissiveFactor() { return D3D9_Emissive ? *D3D9_Emissive : 1.0f; }

void D3D9_SetPolyFilters(Direct3DDevice& device) {
    const std::int32_t choice = D3D9_TexFilterIndex();
    device.SetFilter(0, choice);
    // Lightmaps are never point-filtered.
    device.SetFilter(1, std::max(choice, 1));
}

// Stage 0 is capped at 1 and stage 1 is raised to at least 1: choice 4 gives 4 on stage 1 but 1 on
// stage 0, and choice 0 gives 0 on stage 0 but 1 on stage 1.
void D3D9_SetScreenPolyFilters(Direct3DDevice& device) {
    const std::int32_t choice = D3D9_TexFilterIndex();
    device.SetFilter(0, std::min(choice, 1));
    device.SetFilter(1, std::max(choice, 1));
}

void D3D9_SetMeshFilters(Direct3DDevice& device) {
    const std::int32_t choice = D3D9_TexFilterIndex();
    device.SetFilter(0, choice);
    device.SetFilter(1, choice);
}

void D3D9_ApplyPolyFlags(std::int32_t pass, std::uint32_t flags, bool grey) {
    using namespace D3D9PolyFlag;
    Direct3DDevice* d = Direct3DDevice_Current();
    if (!d || !d->device) return;

    d->SetRenderState(D3DRS_ZENABLE, (flags & NoDepthTest) ? FALSE : TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, (flags & NoDepthWrite) ? FALSE : TRUE);
    d->SetRenderState(D3DRS_ZFUNC, (flags & DepthAlways) ? D3DCMP_ALWAYS : D3DCMP_LESSEQUAL);

    float emissive = grey || pass == 3 ? D3D9_EmissiveFactor() : 1.0f;

    // Blending stays on for every batch here and KeepAlpha is not read, so without Additive a
    // polygon looks opaque only where its source alpha is one.
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    if (flags & Additive) {
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        // Additive takes the emissive setting in any pass, overriding the choice made above, and
        // it turns fog off whether or not NoFog is set.
        emissive = D3D9_EmissiveFactor();
    } else {
        d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_FOGENABLE, (flags & NoFog) ? FALSE : TRUE);
    }

    SetPixelConstant(d->device, 4, {emissive, 0.0f, 0.0f, 0.0f});

    DWORD cull = D3DCULL_NONE;
    // Slot 1 of the pass's table row flips the winding that is culled. A pass outside the table
    // reads as 0 and so culls counter-clockwise.
    if (flags & CullBack) cull = D3D9_PassState(pass, 1) != 0 ? D3DCULL_CW : D3DCULL_CCW;
    d->SetRenderState(D3DRS_CULLMODE, cull);

    d->SetRenderState(D3DRS_ALPHATESTENABLE, (flags & AlphaTest) ? TRUE : FALSE);
    d->SetAddressMode(0, (flags & Clamp) ? 0 : 1);
}

namespace Kv::DirectX9 {

bool D3D9_SetPassConstants(std::int32_t pass) {
    if (pass < 0 || pass >= D3D9_PassCount) return false;
    Direct3DDevice* d = Direct3DDevice_Current();
    if (!d || !d->device) return false;
    // Pass n draws with pipeline n, and the constants are the device's, so they go to
    // the device directly; the pipeline bound by the pass reads them.
    const float up[4] = {0.0f, pass == 3 ? -1.0f : 1.0f, 0.0f, 0.0f};
    const float block[12] = {0, 0, 0, 0, 1, 1, 1, 1, 26, 26, 1, 1};  // c3, c4, c5
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetVertexConstants(d->device, 0, up, 1);
    SetVertexConstants(d->device, 3, block, 3);
    // This replaces whatever c16 to c19 held, and the skinned-mesh header places bones in the
    // registers after c15, so a palette has to be uploaded after this call.
    SetVertexConstants(d->device, 16, identity, 4);
    return true;
}

}  // namespace Kv::DirectX9

std::int32_t D3D9_PassState(std::int32_t pass, std::int32_t index) {
    if (pass < 0 || pass >= D3D9_PassCount || index < 0 || index >= D3D9_PassStateCount) return 0;
    return g_passStates[pass][index];
}

std::int32_t D3D9_SetPassState(std::int32_t pass, std::int32_t index, std::int32_t value) {
    if (pass < 0 || pass >= D3D9_PassCount || index < 0 || index > 3) return 0;
    // Index 3 has no slot in the table, whose rows hold 0 to 2, so it must return before the store
    // below. The value is not kept: D3D9_PassState answers 0 for index 3, and without a device it
    // is dropped though the answer is still 1.
    if (index == 3) {
        if (Direct3DDevice* d = Direct3DDevice_Current())
            d->SetRenderState(D3DRS_ALPHAREF, static_cast<DWORD>(value) & 0xFFu);
        return 1;
    }
    g_passStates[pass][index] = value;
    // The result is ignored on purpose of the return value: the table entry is kept and 1 is
    // returned even when no device could take the constants.
    Kv::DirectX9::D3D9_SetPassConstants(pass);
    return 1;
}

std::uint32_t D3D9_LinearFogColour(std::uint32_t colour) {
    // The bytes are unpacked and repacked in the same order, so each channel comes back in the
    // position it had.
    std::uint8_t pixel[4] = {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
                             static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)};
    const Kv::Pixel8 linear = Kv::GetPixel8Decoder(Kv::PixelFormat::RGBA8_SRGB)(pixel);
    Kv::GetPixel8Encoder(Kv::PixelFormat::RGBA8)(linear, pixel);
    return static_cast<std::uint32_t>(pixel[0]) | static_cast<std::uint32_t>(pixel[1]) << 8 |
           static_cast<std::uint32_t>(pixel[2]) << 16 | static_cast<std::uint32_t>(pixel[3]) << 24;
}

std::int32_t D3D9_SetFog(std::int32_t, std::uint32_t colour, float start, float end) {
    // Each draw sets FOGENABLE again from its flags; the pair only wakes the fog up.
    if (Direct3DDevice* d = Direct3DDevice_Current()) {
        d->SetRenderState(D3DRS_FOGENABLE, FALSE);
        d->SetRenderState(D3DRS_FOGENABLE, TRUE);
        if (D3D9_Srgb && *D3D9_Srgb) colour = D3D9_LinearFogColour(colour);
        d->SetRenderState(D3DRS_FOGCOLOR, colour);
    }
    // Kept outside the device check, so a range set before the device exists is there for the
    // first fogged draw.
    g_fogStart = start;
    g_fogEnd = end;
    return 1;
}

float D3D9_FogStart() { return g_fogStart; }
float D3D9_FogEnd() { return g_fogEnd; }

bool D3D9_SetFogConstant() {
    Direct3DDevice* d = Direct3DDevice_Current();
    if (!d || !d->device) return false;
    const float range[4] = {g_fogStart, g_fogEnd, 0.0f, 0.0f};
    SetVertexConstants(d->device, 7, range, 1);
    return true;
}

std::uint16_t D3D9_GammaRampEntry(std::int32_t i, float contrast, float brightness) {
    // ((i / 255 - 0.5) * contrast + 0.5 + (brightness - 1)) * 65535, multiplied out by
    // 255 (65535 = 255 * 257) so that no division rounds an even ramp down a step.
    const double level =
        ((static_cast<double>(i) - 127.5) * contrast + 127.5 + (static_cast<double>(brightness) - 1.0) * 255.0) *
        257.0;
    // Both clamps must precede the cast, since converting an out-of-range double to an integer is
    // undefined. With contrast and brightness 1, entry 128 is 128 * 257 = 32896. With contrast 2,
    // entry 64 gives 0.5 * 257 = 128.5, stored as 128, while entry 63 falls to -1.5 * 257 and
    // becomes 0.
    if (!(level > 0.0)) return 0;  // also NaN
    if (level >= 65535.0) return 65535;
    return static_cast<std::uint16_t>(level);
}

std::int32_t D3D9_SetGamma(float, float contrast, float brightness) {
    Direct3DDevice* d = Direct3DDevice_Current();
    if (!d || !d->device) return 1;
    D3DGAMMARAMP ramp{};
    for (std::int32_t i = 0; i < 256; ++i) {
        const WORD v = D3D9_GammaRampEntry(i, contrast, brightness);
        ramp.red[i] = v;
        ramp.green[i] = v;
        ramp.blue[i] = v;
    }
    d->device->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
    return 1;
}

// Differs from D3D9_ApplyPolyFlags in four ways: the alpha test is always on, the caller picks the
// cull mode, blending without Additive depends on KeepAlpha, and the emissive factor is returned
// instead of sent. The caller must upload that factor itself, or the shader keeps the one from an
// earlier draw.
float D3D9_ApplyMeshFlags(Direct3DDevice& device, std::uint32_t flags, std::uint32_t cullMode) {
    using namespace D3D9PolyFlag;
    device.SetRenderState(D3DRS_ZENABLE, (flags & NoDepthTest) ? FALSE : TRUE);
    device.SetRenderState(D3DRS_ZWRITEENABLE, (flags & NoDepthWrite) ? FALSE : TRUE);
    device.SetRenderState(D3DRS_ZFUNC, (flags & DepthAlways) ? D3DCMP_ALWAYS : D3DCMP_LESSEQUAL);
    float emissive = 1.0f;
    if (flags & Additive) {
        device.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        device.SetRenderState(D3DRS_FOGENABLE, FALSE);
        emissive = D3D9_EmissiveFactor();
    } else {
        if (flags & KeepAlpha) {
            device.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
            device.SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
            device.SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        } else {
            device.SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        }
        device.SetRenderState(D3DRS_FOGENABLE, (flags & NoFog) ? FALSE : TRUE);
    }
    device.SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    device.SetRenderState(D3DRS_CULLMODE, cullMode);
    device.SetAddressMode(0, (flags & Clamp) ? 0 : 1);
    return emissive;
}
