/*
 * Builds the list of texture entries that a world's metadata records index, and looks entries up
 * by index, name or bitmap. For each record createWBitmaps takes the bitmap from the cached pool,
 * else from its file, else from the fallback file, then fits the texture infos to its real size.
 * On a world change, cache must receive the old pool before create builds the next, because create
 * empties that slot when it ends. Each entry owns one bitmap reference, so a bitmap shared by two
 * pools survives the release of either. The slot is a plain static pointer without a lock, so
 * calls that touch it must not overlap.
 */
#include "engine/World/texturepool.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include <fmt/format.h>

#include "base/textcase.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/World/kbsp.h"
#include "host/logrecord.h"

const char* const WBitmapPool_FallbackName = "graybox_kv";

const std::string& WBitmapPool_FallbackFileName() {
    static const std::string name = fmt::format("gfx/worlds/miscellaneous/{}.dds", WBitmapPool_FallbackName);
    return name;
}

namespace {

constexpr std::uint32_t PlainTextureFlags = 0x2;
constexpr std::uint32_t WorldTextureFlags = 0x40002;

// The world most recently released keeps its pool here until the next pool is built.
WBitmapPool* cachedPool = nullptr;

const std::int32_t* BitmapLogLevel() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.engine.bitmap");
    return level;
}

// The file's text fields need not end in a zero byte.
template <std::size_t N>
std::string_view FieldText(const char (&field)[N]) {
    // The view borrows the record's bytes and may lack a terminator, so callers copy it into a
    // std::string before they need c_str.
    return std::string_view(field, strnlen(field, N));
}

// The first match wins: of several entries with one name, only the earliest can be found.
WBitmapPool_Entry* FindByName(WBitmapPool* pool, std::string_view name) {
    if (!pool) return nullptr;
    for (WBitmapPool_Entry& entry : pool->Entries)
        if (EqualsIgnoreCase(entry.Name, name)) return &entry;
    return nullptr;
}

void DropEntries(WBitmapPool* pool) {
    // The entry holds a raw pointer, so clear alone would leave the references held.
    for (WBitmapPool_Entry& entry : pool->Entries) kvBitmap_Destroy(&entry.Bitmap);
    pool->Entries.clear();
}

// Texture infos were made for the metadata's size; the bitmap may be of another. A size
// of 0 or less on either side gives no ratio, and the infos stay as they are.
void RescaleTexInfos(KBSP_Data* bsp, std::int32_t texture, const GFX_Metadata& meta, kvBitmap* bitmap) {
    const std::int32_t width = kvBitmap_Width(bitmap);
    const std::int32_t height = kvBitmap_Height(bitmap);
    if (meta.Width <= 0 || meta.Height <= 0 || width <= 0 || height <= 0) return;
    // Scale and shift move in opposite directions. With metadata 256 wide and a bitmap 512 wide,
    // rw is 0.5: a DrawScale of 1 becomes 0.5 and a Shift of 16 becomes 32.
    const float rw = static_cast<float>(meta.Width) / static_cast<float>(width);
    const float rh = static_cast<float>(meta.Height) / static_cast<float>(height);
    for (std::int32_t i = 0; i < bsp->NumGFXTexInfo; ++i) {
        GFX_TexInfo& info = bsp->GFXTexInfo[i];
        if (info.Texture != texture) continue;
        info.DrawScale[0] *= rw;
        info.DrawScale[1] *= rh;
        info.Shift[0] /= rw;
        info.Shift[1] /= rh;
    }
}

}  // namespace

WBitmapPool* WBitmapPool::create(KBSP_Data* BSPData, bool Graphics) {
    WBitmapPool* pool = new (std::nothrow) WBitmapPool{};
    // A failed createWBitmaps has already dropped its entries, so a plain delete is enough.
    if (pool && Graphics && !createWBitmaps(pool, BSPData)) {
        delete pool;
        pool = nullptr;
    }
    // Must come after createWBitmaps, which reads the cache; by now the new entries hold
    // references of their own.
    emptyCache();
    return pool;
}

bool WBitmapPool::createWBitmaps(WBitmapPool* Pool, KBSP_Data* BSPData) {
    if (!Pool) return false;
    if (!BSPData || !BSPData->GFXMetadata || BSPData->NumGFXMetadata <= 0) return true;
    for (std::int32_t n = 0; n < BSPData->NumGFXMetadata; ++n) {
        GFX_Metadata& meta = BSPData->GFXMetadata[n];
        std::string name(FieldText(meta.Name));
        kvBitmap* bitmap = nullptr;
        // Only the cached pool is searched, not the one being built.
        if (WBitmapPool_Entry* shared = FindByName(cachedPool, name); shared && shared->Bitmap) {
            bitmap = shared->Bitmap;
            kvBitmap_CreateRef(bitmap);
        } else {
            const std::string fileName(FieldText(meta.FileName));
            bitmap = kvBitmap_CreateFromFileName(nullptr, fileName.c_str(), -1);
            if (!bitmap) {
                LogRecord(1, BitmapLogLevel())
                    << "Warning in WBitmapPool::createWBitmaps(): Could not find texture: " << fileName;
                bitmap = kvBitmap_CreateFromFileName(nullptr, WBitmapPool_FallbackFileName().c_str(), -1);
                if (!bitmap) {
                    LogRecord(2, BitmapLogLevel())
                        << "Error in WBitmapPool::createWBitmaps(): Could not find fallback texture: "
                        << WBitmapPool_FallbackFileName();
                    DropEntries(Pool);
                    return false;
                }
                // Under its own name the fallback image would be taken from the cache for the next
                // world; renamed, the lookup misses and the file is tried again.
                name = WBitmapPool_FallbackName;
            }
        }
        // The entry takes over the reference obtained above, so none is added here, unlike in
        // addEntry.
        Pool->Entries.push_back({std::move(name), bitmap, 0, {}});
        // Reused bitmaps get their flags again too, since this world's record decides them.
        kvBitmap_SetDriverFlags(bitmap, (meta.Flags & 1) ? PlainTextureFlags : WorldTextureFlags);
        RescaleTexInfos(BSPData, n, meta, bitmap);
        // Stored only after the rescale, which needs the old size. A second pass with the same
        // bitmap then finds a ratio of 1 and changes nothing.
        meta.Width = kvBitmap_Width(bitmap);
        meta.Height = kvBitmap_Height(bitmap);
    }
    return true;
}

void WBitmapPool::destroy(WBitmapPool* Pool) {
    if (!Pool) return;
    DropEntries(Pool);
    delete Pool;
}

void WBitmapPool::cache(WBitmapPool*& Pool) {
    if (!Pool) return;  // a world without textures keeps the cache as it is
    // Without this test emptyCache would destroy the very pool about to be stored.
    if (Pool == cachedPool) {  // already there: only the caller lets go of it
        Pool = nullptr;
        return;
    }
    emptyCache();
    cachedPool = Pool;
    Pool = nullptr;
}

void WBitmapPool::emptyCache() {
    destroy(cachedPool);
    cachedPool = nullptr;
}

bool WBitmapPool::addEntry(WBitmapPool* Pool, const char* Name, kvBitmap* Bitmap) {
    if (!Pool || !Bitmap) return false;
    Pool->Entries.push_back({Name ? Name : "", Bitmap, 0, {}});
    kvBitmap_CreateRef(Bitmap);
    return true;
}

WBitmapPool_Entry* WBitmapPool::getEntry(WBitmapPool* Pool, std::int32_t Index) {
    if (!Pool || Index < 0 || static_cast<std::size_t>(Index) >= Pool->Entries.size()) return nullptr;
    return &Pool->Entries[static_cast<std::size_t>(Index)];
}

// The result is borrowed: no reference is added, so a caller that outlives the pool must take its
// own.
kvBitmap* WBitmapPool::getBitmap(WBitmapPool* Pool, std::int32_t Index) {
    const WBitmapPool_Entry* entry = getEntry(Pool, Index);
    return entry ? entry->Bitmap : nullptr;
}

kvBitmap* WBitmapPool::findBitmap(WBitmapPool* Pool, const char* Name) {
    if (!Name) return nullptr;
    const WBitmapPool_Entry* entry = FindByName(Pool, Name);
    return entry ? entry->Bitmap : nullptr;
}

WBitmapPool_Entry* WBitmapPool::findEntryByBitmap(WBitmapPool* Pool, const kvBitmap* Bitmap) {
    if (!Pool || !Bitmap) return nullptr;
    for (WBitmapPool_Entry& entry : Pool->Entries) {
        if (entry.Bitmap == Bitmap) return &entry;
    }
    return nullptr;
}

kvBitmap* WBitmapPool::getFrameBitmap(const WBitmapPool_Entry* Entry, std::int32_t Frame) {
    if (!Entry) return nullptr;
    if (Entry->Frames.empty()) return Entry->Bitmap;
    const auto count = static_cast<std::int64_t>(Entry->Frames.size());
    // The remainder keeps the sign of Frame, so the count is added and the remainder taken again:
    // with 4 frames, -1 gives 3 and 6 gives 2.
    const std::int64_t slot = ((static_cast<std::int64_t>(Frame) % count) + count) % count;
    const WBitmapPool_Entry* frame = Entry->Frames[static_cast<std::size_t>(slot)];
    return frame ? frame->Bitmap : Entry->Bitmap;
}

// Frame names are resolved now, so the frames' entries must already be in the pool; one appended
// later is not picked up.
void WBitmapPool::setAnimation(WBitmapPool* Pool, const char* Name, const char* const* FrameNames,
                               std::int32_t Count) {
    if (!Name) return;
    WBitmapPool_Entry* entry = FindByName(Pool, Name);
    if (!entry) return;
    if (Count <= 0) {
        entry->Frames.clear();
        return;
    }
    std::int64_t slots = 1;
    while (slots < Count) slots *= 2;
    std::vector<WBitmapPool_Entry*> frames;
    try {
        frames.resize(static_cast<std::size_t>(slots));
    } catch (const std::bad_alloc&) {
        return;  // the table stays as it was
    }
    // Names consumed per slot, in 1/256ths. Three names need 4 slots and a step of 192, which
    // gives name indexes 0, 0, 1, 2; a power-of-two count gives 256, one name per slot.
    const std::int64_t step = static_cast<std::int64_t>(Count) * 256 / slots;
    std::int64_t sum = 0;
    std::int32_t index = 0;
    for (WBitmapPool_Entry*& frame : frames) {
        const char* frameName = FrameNames && index < Count ? FrameNames[index] : nullptr;
        WBitmapPool_Entry* found = frameName ? FindByName(Pool, frameName) : nullptr;
        frame = found ? found : entry;
        sum += step;
        // The step never exceeds 256, so one advance per slot is enough.
        if (sum >= 256) {
            ++index;
            sum -= 256;
        }
    }
    entry->Frames = std::move(frames);
}
