// Reading a face's static lightmaps at a point: for lighting actors, and for the
// vertex-light buffer of vertex-lighting mode.
#include <cmath>
#include <cstdint>

#include "engine/World/light.h"
#include "engine/World/world.h"

namespace {

// A face of the selected BSP data whose lightmaps can be read.
struct LightSampleFace {
    const GFX_Face* Face;
    const GFX_TexInfo* Tex;
    std::int32_t Width, Height;
};

bool LightSampleResolve(const WorldSurface* surface, LightSampleFace* out) {
    const KBSP_Data* bsp = Light_GetKBSP();
    if (!surface || !(surface->Flags & WorldSurface_HasLightmap) || !bsp || !bsp->GFXFaces || !bsp->GFXTexInfo)
        return false;
    const std::int32_t index = surface->Lightmap.FaceIndex;
    if (index < 0 || index >= bsp->NumGFXFaces) return false;
    const GFX_Face& face = bsp->GFXFaces[index];
    if (face.LightOfs < 0 || !bsp->GFXLightData || bsp->NumGFXLightData <= 0) return false;
    if (surface->TexInfo < 0 || surface->TexInfo >= bsp->NumGFXTexInfo) return false;
    if (face.LWidth <= 0 || face.LHeight <= 0) return false;
    out->Face = &face;
    out->Tex = &bsp->GFXTexInfo[surface->TexInfo];
    out->Width = face.LWidth;
    out->Height = face.LHeight;
    return true;
}

float LightSampleDot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// The map of the face's first style byte naming the style, -1 when the face lacks it.
int LightSampleMap(const GFX_Face& face, std::uint8_t style) {
    for (int i = 0; i < 3; ++i)
        if (face.LTypes[i] == style) return i;
    return -1;
}

// The texel of one map; false when it lies outside the light data.
bool LightSampleTexel(const LightSampleFace& f, int map, std::int32_t column, std::int32_t row, float* rgb) {
    const KBSP_Data* bsp = Light_GetKBSP();
    const std::int64_t texels = static_cast<std::int64_t>(f.Width) * f.Height;
    const std::int64_t at = static_cast<std::int64_t>(f.Face->LightOfs) + 1 + map * texels * 3 +
                            (static_cast<std::int64_t>(row) * f.Width + column) * 3;
    if (at < 0 || at + 3 > bsp->NumGFXLightData) return false;
    for (int c = 0; c < 3; ++c) rgb[c] = bsp->GFXLightData[at + c];
    return true;
}

// A style's texel, or black when the face lacks the style; false outside the light data.
bool LightSampleStyle(const LightSampleFace& f, std::uint8_t style, std::int32_t column, std::int32_t row, float* rgb) {
    const int map = LightSampleMap(*f.Face, style);
    rgb[0] = rgb[1] = rgb[2] = 0.0f;
    return map < 0 || LightSampleTexel(f, map, column, row, rgb);
}

// A texture coordinate relative to the lightmap, limited to 0 .. 16 x size - 1 and then
// taken as a texel.
std::int32_t LightSampleClampedTexel(float coordinate, std::int32_t size) {
    const float last = static_cast<float>(size * 16 - 1);
    if (!(coordinate > 0.0f)) coordinate = 0.0f;
    if (coordinate > last) coordinate = last;
    const std::int32_t texel = static_cast<std::int32_t>(coordinate / 16.0f);
    return texel < size - 1 ? texel : size - 1;
}

}  // namespace

std::int32_t Light_SampleLightmap(const WorldSurface* Surface, const kvVector3* Point, float* Colour) {
    LightSampleFace f{};
    if (!Point || !Colour || !LightSampleResolve(Surface, &f)) return 0;
    const kvWorld* world = Light_GetWorld();
    if (!world || !world->Lights) return 0;
    const float s = LightSampleDot(*Point, f.Tex->Vecs[0]) - static_cast<float>(Surface->Lightmap.OriginU);
    const float t = LightSampleDot(*Point, f.Tex->Vecs[1]) - static_cast<float>(Surface->Lightmap.OriginV);
    if (!(s >= 0.0f) || !(t >= 0.0f) || s > static_cast<float>(16 * f.Width) || t > static_cast<float>(16 * f.Height))
        return 0;
    std::int32_t column = static_cast<std::int32_t>(s / 16.0f);
    std::int32_t row = static_cast<std::int32_t>(t / 16.0f);
    if (column > f.Width - 1) column = f.Width - 1;
    if (row > f.Height - 1) row = f.Height - 1;

    float style0[3], style1[3];
    if (!LightSampleStyle(f, 0, column, row, style0) || !LightSampleStyle(f, 1, column, row, style1)) return 0;
    const float i0 = static_cast<float>(world->Lights->StyleIntensity[0]) / 255.0f;
    const float i1 = static_cast<float>(world->Lights->StyleIntensity[1]) / 255.0f;
    for (int c = 0; c < 3; ++c) Colour[c] = i1 * style1[c] + i0 * style0[c];
    return 1;
}

std::int32_t Light_SampleLightmapStyles(const WorldSurface* Surface, const kvVector3* Point, float* Style0,
                                        float* Style1) {
    LightSampleFace f{};
    if (!Point || !Style0 || !Style1 || !LightSampleResolve(Surface, &f)) return 0;
    const float s =
        LightSampleDot(*Point, f.Tex->Vecs[0]) + f.Tex->Shift[0] - static_cast<float>(Surface->Lightmap.OriginU);
    const float t =
        LightSampleDot(*Point, f.Tex->Vecs[1]) + f.Tex->Shift[1] - static_cast<float>(Surface->Lightmap.OriginV);
    const std::int32_t column = LightSampleClampedTexel(s, f.Width);
    const std::int32_t row = LightSampleClampedTexel(t, f.Height);
    if (!LightSampleStyle(f, 0, column, row, Style0) || !LightSampleStyle(f, 1, column, row, Style1)) return 0;
    return 1;
}
