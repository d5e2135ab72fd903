/*
 * Loads the map of the world the host names and converts world points to map pixels. The world id
 * works as a latch: while it is set, Load does nothing, and Release clears it so that the next
 * Load reads again. A held bitmap stands for one texture manager reference, counted under
 * bitmapId, so the two change together.
 */
#include "iface/ifacemap.h"

#include <cmath>

#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "host/basehost.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"

namespace {

constexpr double ifacemap_Pi = 3.14159265358979323846;

}  // namespace

IFACEMAP::IFACEMAP(HOSTCONTEXT* context) : context(context) {}

IFACEMAP::~IFACEMAP() { Release(); }

bool IFACEMAP::Load() {
    // A change of world goes unnoticed while one is held; the caller has to use Release or Reload.
    if (worldId != NoWorld || !context || !context->host) return false;
    std::int32_t current = 0;
    if (!context->host->Receive(HostMessage::ClientWorldId, sizeof current, &current) || current <= 0) return false;
    const Def::Map* row = FindMapDef(current);
    if (!row) return false;

    ReleaseBitmap();
    TEXTURERSCMGR* textures = context->textureManager;
    // The range is checked before the cast to 16 bits, where an id of 65541 would turn into 5 and
    // name another picture.
    const bool known = row->BitmapId >= 0 && row->BitmapId < NoBitmap && textures &&
                       textures->HasEntry(static_cast<std::uint16_t>(row->BitmapId), MapGroup);
    bitmapId = known ? static_cast<std::uint16_t>(row->BitmapId) : NoBitmap;
    originPixelX = row->BitmapRefX;
    originPixelY = row->BitmapRefY;
    originX = row->WorldRefX;
    originZ = row->WorldRefZ;
    scale = row->Scale;
    if (bitmapId != NoBitmap) bitmap = static_cast<kvBitmap*>(textures->GetRef(bitmapId, MapGroup));
    // A retry reads the row again: the markers are the row's, not added up over tries.
    markers.clear();
    for (const Def::Detail::MapLegendRow* legend : row->Legends)
        if (legend) markers.push_back({legend->Description, legend->IconId});

    if (!bitmap) {
        // worldId stays unset here, which is what lets the next call try again.
        bitmapId = NoBitmap;
        return true;
    }
    // A file that did not load is served as the section's picture 0: that is no map.
    WORD servedIndex = bitmapId, servedSection = MapGroup;
    if (textures->FindByResource(bitmap, &servedIndex, &servedSection) &&
        (servedIndex != bitmapId || servedSection != MapGroup)) {
        LogMessage("@WIFACEMAP: map bitmap %d of world %d did not load; no map", static_cast<int>(bitmapId),
                   static_cast<int>(current));
        // The reference is counted under the id that was served, so it goes back under that one
        // and not under the id asked for.
        textures->ReleaseRef(servedIndex, servedSection);
        bitmap = nullptr;
        bitmapId = NoBitmap;
        worldId = current;
        return true;
    }
    kvBitmap_Info own{};
    if (!kvBitmap_GetInfo(bitmap, nullptr, &own) || own.Width <= 0) {
        LogMessage("@WIFACEMAP: map bitmap %d of world %d has no width; no map", static_cast<int>(bitmapId),
                   static_cast<int>(current));
        // Must come while bitmapId still names the reference.
        ReleaseBitmap();
        worldId = current;
        return true;
    }
    worldId = current;
    // A 1024-wide bitmap gives 0.25: one bitmap pixel covers a quarter of a map pixel.
    texelScale = static_cast<float>(MapSide) / static_cast<float>(own.Width);
    return true;
}

// Clearing the pointer and id makes a second call do nothing. The placement values stay as last
// read.
void IFACEMAP::ReleaseBitmap() {
    if (bitmap && context && context->textureManager && bitmapId != NoBitmap)
        context->textureManager->ReleaseRef(bitmapId, MapGroup);
    bitmap = nullptr;
    bitmapId = NoBitmap;
    texelScale = 0.0f;
}

void IFACEMAP::Release() {
    ReleaseBitmap();
    worldId = NoWorld;
    markers.clear();
}

void IFACEMAP::Reload() {
    Release();
    Load();
}

bool IFACEMAP::HasMap() const { return worldId != NoWorld && bitmap != nullptr; }

// Turns the point's offset from the world origin by north less 90 degrees, scales it and adds the
// origin's pixel. With north at 90 there is no turn: a point 10 units along x at scale 0.5 moves 5
// pixels, so an origin pixel of 128 gives h = 133.
bool IFACEMAP::WorldToMap(float x, float z, std::int32_t northDegrees, double* h, double* v) const {
    const double a = (static_cast<double>(northDegrees) - 90.0) * ifacemap_Pi / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    const double ox = originX, oz = originZ, k = scale;
    const double dh = (c * x - s * z - (ox * c - oz * s)) * k;
    const double dv = (c * z + s * x - (oz * c + ox * s)) * k;
    const bool finite = std::isfinite(dh) && std::isfinite(dv);
    // Whole map pixels as the placement's integers, truncated toward zero.
    *h = (finite ? std::trunc(dh) : 0.0) + originPixelX;
    *v = (finite ? std::trunc(dv) : 0.0) + originPixelY;
    return finite;
}
