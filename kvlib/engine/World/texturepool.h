// The world's textures: one entry per texture metadata record of the world file, each
// holding one bitmap reference, the render frame in which it was last drawn and an
// optional table of animation frames. The previously released world's pool waits in a
// program-wide slot so that the next world takes the bitmaps both share by name instead
// of reading them again.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

struct kvBitmap;
struct KBSP_Data;

struct WBitmapPool_Entry {
    std::string Name;  // the metadata's texture name, or the fallback's for a missing file
    kvBitmap* Bitmap;  // one reference held
    std::int32_t LastDrawnFrame;  // 0 until drawn
    // Entries of the same pool; empty for a still texture, else a power of two long.
    std::vector<WBitmapPool_Entry*> Frames;
};

// The name a missing texture's entry takes, and the file its bitmap comes from.
extern const char* const WBitmapPool_FallbackName;
const std::string& WBitmapPool_FallbackFileName();

struct WBitmapPool {
    // A deque: frame tables point at entries, and appending moves none of them.
    std::deque<WBitmapPool_Entry> Entries;

    // Without graphics an empty pool; with graphics one entry per metadata record of
    // BSPData (null when even the fallback texture cannot be read). Either way the pool
    // cache is emptied afterwards.
    static WBitmapPool* create(KBSP_Data* BSPData, bool Graphics);
    // Appends one entry per metadata record, rescales the texture infos to the real bitmap
    // sizes and stores those sizes in the metadata. False (and no entry left) when the
    // fallback texture cannot be read.
    static bool createWBitmaps(WBitmapPool* Pool, KBSP_Data* BSPData);
    static void destroy(WBitmapPool* Pool);  // drops every bitmap reference; null is ignored
    // Moves the world's pool into the pool cache (Pool becomes null), destroying the one there.
    static void cache(WBitmapPool*& Pool);
    // Destroys the cached pool, if any.
    static void emptyCache();

    // Appends an entry and takes one reference of the bitmap; false for a null pool or bitmap.
    static bool addEntry(WBitmapPool* Pool, const char* Name, kvBitmap* Bitmap);
    // Null for an index outside the pool.
    static kvBitmap* getBitmap(WBitmapPool* Pool, std::int32_t Index);
    static WBitmapPool_Entry* getEntry(WBitmapPool* Pool, std::int32_t Index);
    // First entry whose name has the same length and matches ignoring case, or null.
    static kvBitmap* findBitmap(WBitmapPool* Pool, const char* Name);
    static WBitmapPool_Entry* findEntryByBitmap(WBitmapPool* Pool, const kvBitmap* Bitmap);
    // The entry's own bitmap without frames, else the one of frame (Frame modulo the count).
    static kvBitmap* getFrameBitmap(const WBitmapPool_Entry* Entry, std::int32_t Frame);
    // Spreads Count frame names over a table of the next power of two; a name that is null
    // or that no entry has stands for the texture itself. Count 0 or less empties the table.
    static void setAnimation(WBitmapPool* Pool, const char* Name, const char* const* FrameNames,
                             std::int32_t Count);
};
