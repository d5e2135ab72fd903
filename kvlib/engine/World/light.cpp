/*
 * Lights world surfaces: it runs the animated light styles, marks the faces that dynamic lights
 * may touch, and builds a face's lightmap when one is requested. In a frame Light_SetupFrame comes
 * first, stepping the styles and leaving a light mask and frame number on the surfaces in reach.
 * Light_SetupLightmap then reads those marks, sums stored maps and dynamic lights with 8 fraction
 * bits, and hands out a shared output buffer. The fourth style byte of a face carries a rebuild
 * request from one call to a later one. World, BSP record and engine are file-wide state, so the
 * lightmap code works on one world at a time.
 */
#include "engine/World/light.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"

namespace {

// What the light code works on; set by the render pass before lighting.
KBSP_Data* CurrentBSP = nullptr;
// Needed for shadow traces, style intensities and the frame number. While it is null,
// Light_SetupLightmap adds no dynamic light and no style except the pulsing one.
kvWorld* CurrentWorld = nullptr;
kvEngine* CurrentEngine = nullptr;

constexpr const char* SourceName = "kvlib/engine/World/light";

// Truncation toward zero that stays defined for values no int32 holds (bad data must not
// become undefined behaviour): NaN gives 0, the rest saturates.
std::int32_t TruncToInt32(float value) {
    if (std::isnan(value)) return 0;
    // As a float, 2147483647 rounds up to 2147483648, so this comparison catches exactly the
    // values too large for the cast below.
    if (value >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// The fixed-point values are 32-bit and wrap like the machine's; doing that through
// unsigned arithmetic keeps it defined.
std::int32_t WrapMul(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}
std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Shift first (toward minus infinity), then the absolute value: -1 .. -1024 give 1.
std::int32_t AxisDistance(std::int32_t fixed) { return std::abs(fixed >> 10); }

float Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// Adds one light to a face's accumulator, three integers per texel, and returns 1 when at least
// one texel was lit. Traced also walks the world position of each texel and drops those whose
// segment to the light is blocked. The buffer must hold Width x Height x 3 integers; that size is
// not checked here.
template <bool Traced>
int AddDynamicLight(std::int32_t* buffer, const DynamicLight* light, const GFX_Face* face, const FaceLightInfo* info) {
    if (!buffer || !light || !face || !info || !CurrentBSP) return 0;
    const KBSP_Data& bsp = *CurrentBSP;
    if (!bsp.GFXPlanes || face->PlaneNum < 0 || face->PlaneNum >= bsp.NumGFXPlanes) return 0;
    if (!bsp.GFXTexInfo || face->TexInfo < 0 || face->TexInfo >= bsp.NumGFXTexInfo) return 0;
    const GFX_Plane& plane = bsp.GFXPlanes[face->PlaneNum];
    const GFX_TexInfo& tex = bsp.GFXTexInfo[face->TexInfo];

    const float planeDist = Dot(light->Pos, plane.Normal) - plane.Dist;
    // The radius left over in the face's plane. With radius 100 and the light 20 units from the
    // plane, 80 remain. The absolute value makes both sides of the plane count alike.
    const float reach = light->Radius - std::fabs(planeDist);
    // Written as a negated test so that a NaN from bad data is rejected too.
    if (!(reach > 0.0f)) return 0;

    const std::int32_t sL = TruncToInt32(Dot(light->Pos, tex.Vecs[0]));
    const std::int32_t tL = TruncToInt32(Dot(light->Pos, tex.Vecs[1]));
    // Offsets from the light to the lightmap origin along the two texture axes, in fixed point
    // with 10 fraction bits, which AxisDistance drops again. Each column then subtracts SStep and
    // each row TStep, so the loops need no multiplication to find a texel's distance.
    const std::int32_t rowStartV = WrapMul(WrapSub(sL, info->Lightmap.OriginU), info->SScale);
    std::int32_t u = WrapMul(WrapSub(tL, info->Lightmap.OriginV), info->TScale);
    const std::int32_t R = TruncToInt32(reach);

    const std::int32_t width = info->Lightmap.Width;
    const std::int32_t height = info->Lightmap.Height;
    if (height <= 0) return 0;

    kvVector3 rowStart = info->Origin;
    kvVector3 pos = rowStart;
    int lit = 0;
    std::int32_t* texel = buffer;
    for (std::int32_t i = 0; i < height; ++i) {
        std::int32_t v = rowStartV;
        const std::int32_t A = AxisDistance(u);
        for (std::int32_t j = 0; j < width; ++j) {
            const std::int32_t B = AxisDistance(v);
            // Cheap distance without a square root: the longer axis plus half the shorter. Offsets
            // 40 and 30 give 40 + 15 = 55, where the true length is 50.
            const std::int32_t D = (A > B ? A : B) + ((A < B ? A : B) >> 1);
            bool lightIt = D < R;
            if constexpr (Traced) {
                // The trace runs only for texels already in range, since a collision query per
                // texel is by far the most expensive step here.
                if (lightIt) lightIt = !Collision_SegmentHitsSolid(&light->Pos, &pos, 0, CurrentWorld);
            }
            if (lightIt) {
                const std::int32_t w = R - D;
                // Light falls off linearly with distance. With R = 80 and D = 55 the weight is 25;
                // an IntColour of 256 adds 6400, which is 25 once Light_SetupLightmap shifts out
                // the 8 fraction bits.
                for (int c = 0; c < 3; ++c) texel[c] = WrapAdd(texel[c], WrapMul(w, light->IntColour[c]));
                lit = 1;
            }
            // Texel, offset and position must advance for unlit texels as well, or the rest of the
            // row would be lit from the wrong place.
            texel += 3;
            v = WrapSub(v, info->SStep);
            if constexpr (Traced) {
                pos.X += info->ColumnStep.X;
                pos.Y += info->ColumnStep.Y;
                pos.Z += info->ColumnStep.Z;
            }
        }
        u = WrapSub(u, info->TStep);
        if constexpr (Traced) {
            rowStart.X += info->RowStep.X;
            rowStart.Y += info->RowStep.Y;
            rowStart.Z += info->RowStep.Z;
            // Restarting from the row's own origin discards the column steps added along the
            // previous row.
            pos = rowStart;
        }
    }
    return lit;
}

}  // namespace

// The pointer is borrowed: nothing here frees it, and it must stay valid until it is replaced or
// Light_EngineShutdown clears it. With null, Light_SetupLightmap answers requests with the zero
// lightmap.
std::int32_t Light_SetKBSP(KBSP_Data* BSPData) {
    CurrentBSP = BSPData;
    return 1;
}

std::int32_t Light_SetWorld(kvWorld* World) {
    CurrentWorld = World;
    return 1;
}

// Without an engine the statistics are not counted and the pulsing style reads a pulse of 0.
std::int32_t Light_SetEngine(kvEngine* Engine) {
    CurrentEngine = Engine;
    return 1;
}

KBSP_Data* Light_GetKBSP() { return CurrentBSP; }
kvWorld* Light_GetWorld() { return CurrentWorld; }
kvEngine* Light_GetEngine() { return CurrentEngine; }

// Fills in a light without touching its Active flag, so it neither claims nor frees a slot;
// kvWorld_AddLight and kvWorld_RemoveLight do that.
std::int32_t kvWorld_SetLightAttributes(kvWorld* /*World*/, DynamicLight* Light, const kvVector3* Pos,
                                        const float* Colour, float Radius, std::int32_t CastShadow) {
    if (!Light || !Pos || !Colour) {
        kvErrorLog_Record(-1, SourceName, "RELEASE", __LINE__,
                          "kvWorld_SetLightAttributes:  null light, position or colour.", nullptr);
        return 0;
    }
    Light->Pos = *Pos;
    for (int c = 0; c < 4; ++c) Light->Colour[c] = Colour[c];
    Light->Radius = Radius;
    // Precomputes the colour with 8 fraction bits for the texel loop: a component of 195 becomes
    // 256, which stands for 1.0 there. Only three of the four components are needed in this form.
    for (int c = 0; c < 3; ++c) Light->IntColour[c] = TruncToInt32(Colour[c] / 195.0f * 256.0f);
    Light->CastShadow = CastShadow;
    return 1;
}

int Light_AddDynamicLight(std::int32_t* Buffer, const DynamicLight* Light, const GFX_Face* Face,
                          const FaceLightInfo* Info) {
    return AddDynamicLight<false>(Buffer, Light, Face, Info);
}

// Same result as the untraced version except for shadowed texels. The trace uses the world given
// to Light_SetWorld, so that must be the world the face belongs to.
int Light_AddDynamicLightTraced(std::int32_t* Buffer, const DynamicLight* Light, const GFX_Face* Face,
                                const FaceLightInfo* Info) {
    return AddDynamicLight<true>(Buffer, Light, Face, Info);
}

namespace {

constexpr int LightTableRows = 64;
// Highest table row a pulse may select. Row 30 scales by 30 / 62, so a pulsing map stays below
// half of its stored brightness.
constexpr int LightPulseMaxRow = 30;
constexpr int LightMaxTexels = WorldSurface_MaxLightmapSide * WorldSurface_MaxLightmapSide;
// Both markers live in LTypes[3] and lie above 253, so they can't be taken for a style number.
constexpr std::uint8_t LightRebuildMarker = 254;
constexpr std::uint8_t LightBuiltMarker = 255;
constexpr std::uint8_t LightLastStyleByte = 253;  // above: no style
// Faces whose texture info carries this flag take no dynamic light, even when their surface was
// marked.
constexpr std::int32_t LightTexInfoNoDynamic = 0x2;

// Row r, value v: min(255, r / 62 x v). The same for every engine, so one copy serves all.
std::uint8_t LightIntensityTable[LightTableRows][256];

// The brightness bias of all worlds.
std::int8_t LightBias = 0;

// Both hold the largest lightmap and are reused for every face the callback builds.
std::int32_t LightAccumulator[LightMaxTexels * 3];
std::uint8_t LightOutput[LightMaxTexels * 3];
// Handed out for faces without a lightmap; never written.
const std::uint8_t LightZeroLightmap[LightMaxTexels * 3] = {};

// What the main world leaves for the content worlds drawn after it.
struct LightSharedStore {
    std::int32_t NumActive;
    DynamicLight Lights[kvWorld_MaxDynamicLights];
    std::int32_t StyleIntensity[Light_NumStyles];
    std::uint8_t StyleLetter[Light_NumStyles];
    std::int32_t StylePosition[Light_NumStyles];
    std::int32_t StyleChanged[Light_NumStyles];
};
LightSharedStore LightShared{};

// Reused by the surface-marking walk so a frame allocates nothing once it has grown.
std::vector<std::int32_t> LightWalkStack;

void LightLog(int line, const char* message) { kvErrorLog_Record(-1, SourceName, "RELEASE", line, message, nullptr); }

// Only requests the work: each face is rebuilt when Light_SetupLightmap is next called for it. The
// marker is written into the loaded BSP record itself.
void LightMarkAllFaces(kvWorld* world) {
    if (!world || !world->BSPData || !world->BSPData->GFXFaces) return;
    KBSP_Data& bsp = *world->BSPData;
    for (std::int32_t f = 0; f < bsp.NumGFXFaces; ++f) bsp.GFXFaces[f].LTypes[3] = LightRebuildMarker;
}

// The number of the face's maps the light data must hold: one per style byte in use,
// counted up to the last one (their maps follow each other), and at least one.
std::int32_t LightMapsNeeded(const GFX_Face& face) {
    // Style bytes 0, 255, 5 need three maps, because byte 2 reads the third map even though byte 1
    // names no style.
    std::int32_t maps = 1;
    for (int i = 0; i < 3; ++i)
        if (face.LTypes[i] <= LightLastStyleByte) maps = i + 1;
    return maps;
}

// The face's first map when the light data holds all of its maps of Texels texels, else null.
const std::uint8_t* LightFaceMaps(const KBSP_Data& bsp, const GFX_Face& face, std::int32_t texels) {
    if (face.LightOfs < 0 || !bsp.GFXLightData || texels <= 0) return nullptr;
    // The maps start one byte after LightOfs. With LightOfs 100 and two maps of 16 texels the end
    // is 100 + 1 + 96 = 197, which must not exceed the data length. The sum is 64-bit so that
    // large file values can't wrap past the test.
    const std::int64_t end = std::int64_t(face.LightOfs) + 1 + std::int64_t(LightMapsNeeded(face)) * texels * 3;
    if (end > bsp.NumGFXLightData) return nullptr;
    return bsp.GFXLightData + face.LightOfs + 1;
}

// Walks one model's node tree and sets the light's bit on surfaces within the radius. The position
// must already be in the coordinates the model's planes are stored in; Light_SetupFrame converts
// it.
void LightMarkModel(kvWorld* world, const KBSP_Data& bsp, std::int32_t root, const kvVector3& pos, float radius,
                    std::uint32_t bit) {
    std::vector<WorldSurface>& surfaces = world->Surfaces;
    // Every node processed adds at most one entry, so this room is never outgrown below.
    LightWalkStack.clear();
    try {
        LightWalkStack.reserve(static_cast<std::size_t>(std::max(bsp.NumGFXNodes, 0)) + 2);
    } catch (const std::bad_alloc&) {
        LightLog(__LINE__, "Light_SetupFrame:  out of memory.");
        return;
    }
    LightWalkStack.push_back(root);
    // A loaded record reaches no node twice; the limit keeps a hand-made cycle finite.
    std::int32_t visits = bsp.NumGFXNodes;
    while (!LightWalkStack.empty()) {
        const std::int32_t n = LightWalkStack.back();
        LightWalkStack.pop_back();
        if (n < 0 || n >= bsp.NumGFXNodes) continue;  // a leaf, or outside the nodes
        // The budget is one visit per node, which is enough for any tree that reaches each node
        // once.
        if (visits-- <= 0) break;
        const GFX_Node& node = bsp.GFXNodes[n];
        if (node.PlaneNum < 0 || node.PlaneNum >= bsp.NumGFXPlanes) continue;
        const GFX_Plane& plane = bsp.GFXPlanes[node.PlaneNum];
        const float d = Dot(pos, plane.Normal) - plane.Dist;
        // The light's sphere lies wholly in front of the plane, so faces on the plane and
        // everything behind it are out of reach. The next test is the mirror case.
        if (d > radius) {
            LightWalkStack.push_back(node.Children[0]);
            continue;
        }
        if (d < -radius) {
            LightWalkStack.push_back(node.Children[1]);
            continue;
        }
        // Clips the node's face range to both the face array and the surface list, which share one
        // index. The 64-bit sum keeps FirstFace + NumFaces from overflowing.
        const std::int64_t first = std::max<std::int64_t>(node.FirstFace, 0);
        const std::int64_t last = std::min<std::int64_t>(std::int64_t(node.FirstFace) + node.NumFaces,
                                                         std::min<std::int64_t>(bsp.NumGFXFaces, std::int64_t(surfaces.size())));
        for (std::int64_t f = first; f < last; ++f) {
            WorldSurface& surface = surfaces[static_cast<std::size_t>(f)];
            if (!Surf_InLightRange(&surface, &pos, radius)) continue;
            // Masks are cleared lazily: the first light to touch a surface in a frame resets what
            // an earlier frame left. Surfaces that no light reaches keep an old frame number,
            // which tells the builder to ignore their mask.
            if (surface.DLightFrame != world->CurrentFrame) {
                surface.DLightMask = 0;
                surface.DLightFrame = world->CurrentFrame;
            }
            surface.DLightMask |= bit;
        }
        // Popped last-in first-out: the first child is walked first.
        LightWalkStack.push_back(node.Children[1]);
        LightWalkStack.push_back(node.Children[0]);
    }
}

// Returns null without an engine, so callers must test the pointer before counting.
std::int32_t* LightStatistic(int index) { return CurrentEngine ? &CurrentEngine->Statistics[index] : nullptr; }

// Hands the driver a lightmap it must not read from: nothing to upload.
void LightNoLightmap(D3D9_LightmapRecord* request, std::int32_t* changed) {
    request->Luxels = LightZeroLightmap;
    request->Second = nullptr;
    if (changed) *changed = 0;
}

}  // namespace

std::int32_t Light_EngineInit(kvEngine* /*Engine*/) {
    // Row 62 reproduces the input. Row 63 would exceed a byte, as 63 x 255 / 62 = 259, hence the
    // cap. Until this has run the table is zero and pulsing maps come out black.
    for (int r = 0; r < LightTableRows; ++r)
        for (int v = 0; v < 256; ++v) LightIntensityTable[r][v] = static_cast<std::uint8_t>(std::min(255, r * v / 62));
    return 1;
}

void Light_EngineShutdown(kvEngine* /*Engine*/) {
    CurrentEngine = nullptr;
    CurrentWorld = nullptr;
    CurrentBSP = nullptr;
}

std::int32_t Light_WorldInit(kvWorld* World) {
    if (!World) {
        LightLog(__LINE__, "Light_WorldInit:  no world.");
        return 0;
    }
    // The light slots are part of this record, so pointers handed out by kvWorld_AddLight become
    // invalid here and in Light_WorldShutdown.
    delete World->Lights;
    World->Lights = new (std::nothrow) kvWorld_Lights{};
    if (!World->Lights) {
        LightLog(__LINE__, "Light_WorldInit:  out of memory.");
        return 0;
    }
    // Derives the intensities from the starting patterns at once, so the record is consistent
    // before the first frame.
    Light_StyleStep(World);
    return 1;
}

void Light_WorldShutdown(kvWorld* World) {
    if (!World) return;
    delete World->Lights;
    World->Lights = nullptr;
}

// Takes the first free slot, resets it and marks it active. The caller still has to give it a
// position, colour and radius. Returns null when the world has no light record or no slot is free.
DynamicLight* kvWorld_AddLight(kvWorld* World) {
    if (!World || !World->Lights) {
        LightLog(__LINE__, "kvWorld_AddLight:  the world has no lights.");
        return nullptr;
    }
    kvWorld_Lights& lights = *World->Lights;
    for (DynamicLight& light : lights.Lights) {
        if (light.Active) continue;
        light = DynamicLight{};
        light.Active = 1;
        ++lights.NumActive;
        return &light;
    }
    LightLog(__LINE__, "kvWorld_AddLight:  all 256 dynamic lights are in use.");
    return nullptr;
}

void kvWorld_RemoveLight(kvWorld* World, DynamicLight* Light) {
    if (!World || !World->Lights || !Light) return;
    kvWorld_Lights& lights = *World->Lights;
    // Only one of this world's own slots.
    if (Light < lights.Lights || Light >= lights.Lights + kvWorld_MaxDynamicLights) return;
    // Removing the same light twice must not lower NumActive again, since a count of 0 makes the
    // frame setup skip all dynamic lights.
    if (!Light->Active) return;
    Light->Active = 0;
    --lights.NumActive;
}

// Replaces a style's pattern; the new brightness shows from the next Light_StyleStep. The playing
// position is kept, and an empty pattern makes the style dark.
std::int32_t kvWorld_SetLightStyle(kvWorld* World, std::int32_t Style, const char* Pattern) {
    if (Style < 0 || Style >= Light_NumStyles) {
        LightLog(__LINE__, "kvWorld_SetLightStyle:  style out of range.");
        return 0;
    }
    if (!World || !World->Lights || !Pattern) {
        LightLog(__LINE__, "kvWorld_SetLightStyle:  no world, lights or pattern.");
        return 0;
    }
    // The whole slot is rewritten: a position past the new end then finds the terminator.
    char* slot = World->Lights->StylePattern[Style];
    std::memset(slot, 0, Light_PatternSize);
    // A longer pattern is cut to fit, and the last byte stays zero as the terminator.
    for (int i = 0; i < Light_PatternSize - 1 && Pattern[i]; ++i) slot[i] = Pattern[i];
    // The worlds set into a terrain follow the terrain world's styles.
    if (World->UsesTerrain && World->Terrain) kvTerrain_SetLightStyle(World->Terrain, Style, Pattern);
    return 1;
}

// Moves every style on by one letter, wrapping at the end of its pattern. Each call is one step,
// so the rate of calls sets the animation speed. A one-letter pattern stays on that letter and
// causes no further rebuilds.
void Light_StyleStep(kvWorld* World) {
    if (!World || !World->Lights) return;
    kvWorld_Lights& lights = *World->Lights;
    bool anyChanged = false;
    for (int s = 0; s < Light_NumStyles; ++s) {
        const char* pattern = lights.StylePattern[s];
        std::int32_t pos = lights.StylePosition[s] + 1;
        if (pos < 0 || pos >= Light_PatternSize - 1 || pattern[pos] == 0) pos = 0;
        lights.StylePosition[s] = pos;
        const int letter = static_cast<unsigned char>(pattern[pos]);
        // An empty pattern is dark, not a negative light that would eat the other styles.
        const std::uint8_t stored = letter ? static_cast<std::uint8_t>(letter - 96) : 0;
        // Brightness with 8 fraction bits: 'a' counts as 1 and 'z' as 26, so 'm' gives 13 x 256 /
        // 27 = 123 and 'z' gives 246, just under full.
        lights.StyleIntensity[s] = letter ? (letter - 96) * 256 / 27 : 0;
        lights.StyleChanged[s] = stored != lights.StyleLetter[s] ? 1 : 0;
        lights.StyleLetter[s] = stored;
        if (lights.StyleChanged[s]) anyChanged = true;
    }
    if (anyChanged) LightMarkAllFaces(World);
}

// Turns gamma into an offset added to each built texel: 1.0 gives 0 and 1.5 gives 64. The clamp
// keeps it within the signed byte that stores it. An unchanged value returns early, which avoids
// rebuilding every face.
void Light_SetGamma(kvWorld* World, float Gamma) {
    std::int32_t bias = TruncToInt32((Gamma - 1.0f) * 128.0f);
    bias = std::max(-127, std::min(127, bias));
    if (bias == LightBias) return;
    LightBias = static_cast<std::int8_t>(bias);
    LightMarkAllFaces(World);
}

std::int32_t Light_SetupFrame(kvWorld* World) {
    if (!World) return 0;
    // Styles must advance even when no dynamic light is active, so this comes before the early
    // returns.
    Light_StyleStep(World);
    if (!World->Lights || !World->Lights->NumActive || !World->BSP || !World->BSPData) return 1;
    const KBSP_Data& bsp = *World->BSPData;
    if (!bsp.GFXModels || !bsp.GFXNodes || !bsp.GFXPlanes || World->Surfaces.empty()) return 1;
    const std::int32_t models = std::min(bsp.NumGFXModels, kvWorld_MaxModels);
    for (int k = 0; k < kvWorld_MaxDynamicLights; ++k) {
        const DynamicLight& light = World->Lights->Lights[k];
        if (!light.Active) continue;
        // The mask has 32 bits, so slots 3 and 35 share one. A surface marked for either is tried
        // with both, and the distance tests in AddDynamicLight decide what is really lit.
        const std::uint32_t bit = 1u << (k % 32);
        for (std::int32_t m = 0; m < models; ++m) {
            const kvWorld_Model& model = World->BSP->Models[m];
            // Visibility for the current frame must be settled before this call; models not
            // stamped with this frame number are skipped.
            if (model.LastVisibleFrame != World->CurrentFrame) continue;
            // The model's faces stay where the file has them; the light moves the other way.
            kvVector3 pos{light.Pos.X - model.Pivot.X, light.Pos.Y - model.Pivot.Y, light.Pos.Z - model.Pivot.Z};
            // The transform acts about the pivot, so the pivot is taken off before and put back
            // after. With the pivot at X = 100 and the model turned half round about Z, a light at
            // X = 110 is tested at X = 90.
            kvTransform_InverseTransformPoint(&model.Transform, &pos, &pos);
            pos = {pos.X + model.Pivot.X, pos.Y + model.Pivot.Y, pos.Z + model.Pivot.Z};
            LightMarkModel(World, bsp, bsp.GFXModels[m].RootNode, pos, light.Radius, bit);
        }
    }
    return 1;
}

// Answers one lightmap request. Unchanged faces get their stored map directly; others are summed
// in the accumulator and converted to bytes. A built result stays in Luxels only until the next
// build, so the caller must use it before asking for another face.
void Light_SetupLightmap(void* Request, std::int32_t* Changed) {
    if (!Request) return;
    // The request is the face's surface record, which begins with the lightmap record.
    WorldSurface* surface = static_cast<WorldSurface*>(Request);
    D3D9_LightmapRecord* request = &surface->Lightmap;
    KBSP_Data* bspData = CurrentBSP;
    if (!bspData || !bspData->GFXFaces || request->FaceIndex < 0 || request->FaceIndex >= bspData->NumGFXFaces)
        return LightNoLightmap(request, Changed);
    KBSP_Data& bsp = *bspData;
    GFX_Face& face = bsp.GFXFaces[request->FaceIndex];
    const std::int32_t width = request->Width;
    const std::int32_t height = request->Height;
    // Larger than the buffers: world load refuses such faces, and none is read here either.
    if (width < 0 || height < 0 || width > WorldSurface_MaxLightmapSide || height > WorldSurface_MaxLightmapSide)
        return LightNoLightmap(request, Changed);
    const std::int32_t texels = width * height;
    const std::uint8_t* maps = LightFaceMaps(bsp, face, texels);

    const kvWorld_Lights* lights = CurrentWorld ? CurrentWorld->Lights : nullptr;
    // A mask counts only if it was written in this frame; an older one names lights that may have
    // moved or gone.
    bool dynamic = lights && lights->NumActive > 0 && surface->DLightFrame == CurrentWorld->CurrentFrame;
    if (dynamic) {
        const bool texInfoKnown = bsp.GFXTexInfo && face.TexInfo >= 0 && face.TexInfo < bsp.NumGFXTexInfo;
        dynamic = texInfoKnown && !(bsp.GFXTexInfo[face.TexInfo].Flags & LightTexInfoNoDynamic);
    }

    // The stored map can be used as it is only when nothing varies: no dynamic light, no animated
    // style and no pending rebuild.
    if (!dynamic && !(surface->Flags & WorldSurface_HasStyles) && face.LTypes[3] != LightRebuildMarker) {
        request->Luxels = maps ? maps : LightZeroLightmap;
        request->Second = nullptr;
        if (Changed) *Changed = 0;
        return;
    }

    if (std::int32_t* built = LightStatistic(8)) ++*built;
    std::int32_t changed = 0;
    const std::size_t channels = static_cast<std::size_t>(texels) * 3;
    std::memset(LightAccumulator, 0, channels * sizeof(std::int32_t));
    if (maps) {
        if (face.LTypes[3] == LightRebuildMarker) {
            changed = 1;
            face.LTypes[3] = LightBuiltMarker;
        }
        for (int i = 0; i < 3; ++i) {
            const std::uint8_t style = face.LTypes[i];
            if (style > LightLastStyleByte) continue;
            const std::uint8_t* map = maps + static_cast<std::size_t>(i) * channels;
            if (style == Light_PulseStyle) {
                changed = 1;
                int index = 0;
                for (std::int32_t t = 0; t < texels; ++t) {
                    // The first texel uses entry 0 and the rest cycle through entries 1 to 7. A
                    // pulse of 100 selects row 25, so a stored 200 becomes 25 x 200 / 62 = 80; the
                    // factor 256 brings it to the accumulator's scale.
                    const std::int32_t pulse = CurrentEngine ? CurrentEngine->Pulse[1][index] : 0;
                    const int row = std::max(0, std::min(pulse >> 2, LightPulseMaxRow));
                    for (int c = 0; c < 3; ++c) LightAccumulator[t * 3 + c] += LightIntensityTable[row][map[t * 3 + c]] * 256;
                    index = index == 7 ? 1 : index + 1;
                }
                continue;
            }
            // Styles the light record does not hold bring no light.
            if (style >= Light_NumStyles || !lights) continue;
            if (lights->StyleChanged[style]) changed = 1;
            const std::int32_t intensity = lights->StyleIntensity[style];
            if (style == 0) {
                // Assigning relies on style 0 standing in the first style byte, while the
                // accumulator is still zero. The other styles add to what is there.
                for (std::size_t c = 0; c < channels; ++c) LightAccumulator[c] = intensity * map[c];
            } else {
                for (std::size_t c = 0; c < channels; ++c) LightAccumulator[c] += intensity * map[c];
            }
        }
    }
    if (dynamic) {
        // Asks for another rebuild so that the light disappears from the face once it moves away
        // or goes out. This must follow the map loop, which would otherwise clear the marker
        // again.
        face.LTypes[3] = LightRebuildMarker;
        for (int k = 0; k < kvWorld_MaxDynamicLights; ++k) {
            const DynamicLight& light = lights->Lights[k];
            if (!light.Active || !(surface->DLightMask & (1u << (k % 32)))) continue;
            if (std::int32_t* added = LightStatistic(9)) ++*added;
            const int lit = light.CastShadow ? Light_AddDynamicLightTraced(LightAccumulator, &light, &face, surface)
                                             : Light_AddDynamicLight(LightAccumulator, &light, &face, surface);
            if (lit) changed = 1;
        }
    }
    for (std::size_t c = 0; c < channels; ++c) {
        // Drops the 8 fraction bits, then applies the bias: 123 x 200 = 24600 becomes 96, and a
        // bias of 64 makes it 160. The clamp is needed because several maps and lights can add up
        // past a byte.
        const std::int32_t value = (LightAccumulator[c] >> 8) + LightBias;
        LightOutput[c] = static_cast<std::uint8_t>(std::max(0, std::min(255, value)));
    }
    request->Luxels = LightOutput;
    request->Second = nullptr;
    if (Changed) *Changed = changed;
}

// Copies the lights and the current style state but not the patterns. Call it after the main
// world's styles have been stepped, and before Light_LoadShared, which otherwise loads an earlier
// or empty state.
void Light_SaveShared(kvWorld* World) {
    if (!World || !World->Lights) return;
    const kvWorld_Lights& lights = *World->Lights;
    LightShared.NumActive = lights.NumActive;
    std::memcpy(LightShared.Lights, lights.Lights, sizeof LightShared.Lights);
    std::memcpy(LightShared.StyleIntensity, lights.StyleIntensity, sizeof LightShared.StyleIntensity);
    std::memcpy(LightShared.StyleLetter, lights.StyleLetter, sizeof LightShared.StyleLetter);
    std::memcpy(LightShared.StylePosition, lights.StylePosition, sizeof LightShared.StylePosition);
    std::memcpy(LightShared.StyleChanged, lights.StyleChanged, sizeof LightShared.StyleChanged);
}

void Light_LoadShared(kvWorld* World) {
    if (!World || !World->Lights) return;
    kvWorld_Lights& lights = *World->Lights;
    // The count and the slots must be loaded together, since NumActive has to match the Active
    // flags.
    lights.NumActive = LightShared.NumActive;
    std::memcpy(lights.Lights, LightShared.Lights, sizeof lights.Lights);
    std::memcpy(lights.StyleIntensity, LightShared.StyleIntensity, sizeof lights.StyleIntensity);
    std::memcpy(lights.StyleLetter, LightShared.StyleLetter, sizeof lights.StyleLetter);
    std::memcpy(lights.StylePosition, LightShared.StylePosition, sizeof lights.StylePosition);
}

// Lists the lights that affect a point and returns how many entries were filled. Mode bit 0x1
// writes the world's light colour to Ambient; 0x2 or 0x4 puts a directional entry first. With 0x4
// but not 0x1, Ambient is an input and must already hold the caller's values.
std::int32_t kvWorld_GatherLights(kvWorld* World, const kvVector3* Point, float ExtraRadius, std::uint32_t Mode,
                                  float* Ambient, kvWorld_GatheredLights* Out) {
    if (!World || !Point || !Out) return 0;
    std::int32_t count = 0;
    auto clampInt = [](std::int32_t v, std::int32_t hi) { return static_cast<float>(std::max(0, std::min(hi, v))); };
    if ((Mode & 0x1) && Ambient)
        for (int c = 0; c < 3; ++c) Ambient[c] = World->LightColour[c] * 255.0f;
    if (Mode & 0x6) {
        kvWorld_GatheredLight& entry = Out->Entries[0];
        entry = kvWorld_GatheredLight{};
        entry.Kind = 2;
        entry.Position[0] = Point->X;
        entry.Position[1] = Point->Y;
        entry.Position[2] = Point->Z;
        entry.Direction[0] = -World->LightDirection.X;
        entry.Direction[1] = -World->LightDirection.Y;
        entry.Direction[2] = -World->LightDirection.Z;
        for (int c = 0; c < 3; ++c) {
            // Bit 0x4 takes a quarter of the ambient colour, so 255 gives 63. With only 0x2, half
            // the world's light colour is used, so 1.0 gives 127.
            if (Mode & 0x4)
                entry.Colour[c] = clampInt(TruncToInt32(Ambient ? Ambient[c] : 0.0f) >> 2, 63);
            else
                entry.Colour[c] = clampInt(TruncToInt32(World->LightColour[c] * 255.0f * 0.5f), 255);
        }
        count = 1;
    }
    if (!(Mode & 0x7) && Ambient)
        for (int c = 0; c < 3; ++c) Ambient[c] = 0.0f;
    if (!World->Lights) return count;
    for (const DynamicLight& light : World->Lights->Lights) {
        // Lights are taken in slot order, not by distance, so a full list may leave out a nearer
        // light in a later slot.
        if (count >= kvWorld_MaxGatheredLights) break;
        if (!light.Active) continue;
        const float reach = light.Radius + ExtraRadius;
        // Tests a box rather than a sphere. With a reach of 10, a light offset by 9 on both X and
        // Y is accepted although it is about 12.7 away.
        if (std::fabs(light.Pos.X - Point->X) > reach || std::fabs(light.Pos.Y - Point->Y) > reach ||
            std::fabs(light.Pos.Z - Point->Z) > reach)
            continue;
        kvWorld_GatheredLight& entry = Out->Entries[count++];
        entry = kvWorld_GatheredLight{};
        entry.Kind = 1;
        entry.Position[0] = light.Pos.X;
        entry.Position[1] = light.Pos.Y;
        entry.Position[2] = light.Pos.Z;
        for (int c = 0; c < 3; ++c) entry.Colour[c] = clampInt(TruncToInt32(light.Colour[c]) >> 1, 127);
        entry.Radius = light.Radius;
    }
    return count;
}
