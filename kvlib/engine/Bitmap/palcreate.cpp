/*
 * Builds 256-colour palettes from bitmaps and refines existing ones against the pixels. The
 * quantiser sorts every pixel into an octree over luma and two chroma values, computes mean
 * colours and errors bottom-up, prunes weak branches, and then either folds the leaves down to 256
 * or repeats them up to 256 before converting back to RGB. Palettised and grey bitmaps bypass the
 * tree. The refiner is separate: it repeatedly maps sampled pixels to their closest entry and
 * moves each entry toward the mean of its pixels. Tree nodes come from one file-wide pool that has
 * no lock here and is reset for each build, so two builds must not overlap.
 */
#include "engine/Bitmap/palcreate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/closestcolor.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/blockpool.h"
#include "engine/Engine/ram.h"

namespace {

using i32 = std::int32_t;
using u32 = std::uint32_t;
using u8 = std::uint8_t;
using i64 = std::int64_t;
using u64 = std::uint64_t;

constexpr i32 kNodesPerBlock = 585;
constexpr i32 kBuckets = 1024;
constexpr i32 kPaletteSize = 256;

// A tree node. Count is the number of pixels that passed through it, and Colour is an exact YUV
// value at the deepest level and a mean above it. Insert reads the children and counts of a new
// node without setting them, so the pool has to hand out zeroed blocks. Prev and Next are used
// only by the bucket lists in Reduce.
struct Node {
    Node* Children[8];
    Node* Parent;
    i32 Count;
    i32 ChildCount;
    i32 Colour[3];
    u32 Error;
    Node* Prev;
    Node* Next;
};

kvBlockPool* nodePool = nullptr;
// Number of PaletteCreate_Start calls not yet matched by a stop; above zero, the pool is kept
// between builds.
i32 useCount = 0;

// A build without Start (standalone use) makes the pool itself and drops it afterwards,
// so the use count and the pool stay in step.
bool NodePoolReady() {
    if (!nodePool) nodePool = kvBlockPool_Create(sizeof(Node), kNodesPerBlock, kNodesPerBlock);
    // The reset discards the nodes of any earlier build at once, so no Node pointer may be kept
    // from one build to the next.
    if (nodePool) kvBlockPool_Reset(nodePool);
    return nodePool != nullptr;
}

void NodePoolRelease() {
    if (useCount > 0)
        kvBlockPool_Reset(nodePool);
    else
        kvBlockPool_Destroy(&nodePool);
}

// For two YUV colours with components in 0..255 the result is at most 3 * 255 * 255 = 195075; the
// 64-bit type leaves room for callers to multiply by pixel counts.
i64 Distance2(const i32* a, const i32* b) {
    const i64 d0 = a[0] - b[0], d1 = a[1] - b[1], d2 = a[2] - b[2];
    return d0 * d0 + d1 * d1 + d2 * d2;
}

// A leaf list that reports memory failure instead of throwing.
struct NodeList {
    Node** Items = nullptr;
    i32 Size = 0;
    i32 Capacity = 0;
    ~NodeList() { std::free(Items); }
    bool Push(Node* node) {
        if (Size == Capacity) {
            // Capacity goes 256, 512, 1024 and so on; the test below keeps the byte count within
            // 31 bits before it is cast for Ram_Realloc.
            const i64 capacity = Capacity ? static_cast<i64>(Capacity) * 2 : 256;
            if (capacity * static_cast<i64>(sizeof(Node*)) > 0x7FFFFFFF) return false;
            auto* items = static_cast<Node**>(Ram_Realloc(Items, static_cast<u32>(capacity * sizeof(Node*))));
            if (!items) return false;
            // Items changes only after the reallocation has succeeded, so on failure the
            // destructor still frees the old array.
            Items = items;
            Capacity = static_cast<i32>(capacity);
        }
        Items[Size++] = node;
        return true;
    }
};

// Reads one pixel as R, G, B the way the quantiser wants each pixel width read.
struct PixelReader {
    kvPixelFormat Format = 0;
    const kvPixelFormat_Operations* Ops = nullptr;

    bool Init(kvPixelFormat format) {
        Format = format;
        Ops = kvPixelFormat_GetOperations(format);
        if (!Ops) return false;
        const i32 bpp = Ops->BytesPerPixel;
        // These two formats are read byte by byte in Read, so they pass without the GetPixel and
        // DecomposePixel routines that the other formats must have.
        if (bpp == 3 && (format == kvPixelFormat_RGB24 || format == kvPixelFormat_BGR24)) return true;
        return (bpp == 1 || bpp == 2 || bpp == 3 || bpp == 4) && Ops->GetPixel && Ops->DecomposePixel;
    }
    void Read(u8* cursor, i32& r, i32& g, i32& b) const {
        if (Format == kvPixelFormat_RGB24) {
            r = cursor[0], g = cursor[1], b = cursor[2];
            return;
        }
        if (Format == kvPixelFormat_BGR24) {
            b = cursor[0], g = cursor[1], r = cursor[2];
            return;
        }
        i32 a = 0;
        // Alpha is decoded but dropped, because the tree is keyed on colour alone.
        Ops->DecomposePixel(Ops->GetPixel(cursor), r, g, b, a);
    }
};

// The area's bytes must fit the size bound and its rows must not overlap.
bool AreaUsable(const kvBitmap_Info* Info) {
    u32 bytes = 0;
    if (!kvBitmap_MipBytes(*Info, 0, bytes)) return false;
    // Stride counts pixels here, not bytes: BuildYUV multiplies it by the bytes per pixel to get
    // from row to row.
    if (Info->Width > Info->Stride) {
        KVBITMAP_ERROR("createPalGood : row wider than stride");
        return false;
    }
    return true;
}

// Walks from the root through eight levels, one per bit from the highest down, creating nodes as
// needed. The child index takes its 4 from Y, its 2 from U and its 1 from V: for Y=200, U=127,
// V=127 the first step goes to child 4 and the second to child 7. After eight steps the path fixes
// all bits, so a node at the bottom stands for one exact colour. False means the pool ran out; the
// tree is then incomplete and the build is abandoned.
bool Insert(Node* root, i32 Y, i32 U, i32 V, i32& distinct) {
    Node* node = root;
    ++node->Count;
    for (i32 k = 7; k >= 0; --k) {
        const i32 index = ((Y >> k) & 1) * 4 + ((U >> k) & 1) * 2 + ((V >> k) & 1);
        Node*& child = node->Children[index];
        if (!child) {
            child = static_cast<Node*>(kvBlockPool_Alloc(nodePool));
            if (!child) return false;
            child->Parent = node;
            ++node->ChildCount;
        }
        node = child;
        if (k == 0 && node->Count == 0) ++distinct;
        ++node->Count;
    }
    node->Colour[0] = Y;
    node->Colour[1] = U;
    node->Colour[2] = V;
    return true;
}

// Children are finished before their parent, and each weighs in by its pixel count: 3 pixels at
// Y=10 and 1 at Y=20 give 50 / 4, truncated to 12. The early return keeps a leaf's exact colour
// and also spares the root of an empty image a division by zero.
void Means(Node* node) {
    if (node->ChildCount == 0) return;
    i64 sum[3] = {0, 0, 0};
    for (Node* child : node->Children) {
        if (!child) continue;
        Means(child);
        for (i32 c = 0; c < 3; ++c) sum[c] += static_cast<i64>(child->Count) * child->Colour[c];
    }
    for (i32 c = 0; c < 3; ++c) node->Colour[c] = static_cast<i32>(sum[c] / node->Count);
}

// Errors of huge images would wrap a 32-bit word; saturating instead keeps every parent's
// error at least its children's, which the bucket reduction relies on.
void Errors(Node* node, const Node* parent) {
    // The error is the cost of replacing this node's colour with its parent's, pixel count times
    // squared distance, plus the errors of everything below. Ten pixels at squared distance 9 add
    // 90. The root is passed as its own parent, so its own term is zero.
    u64 error = static_cast<u64>(node->Count) * static_cast<u64>(Distance2(node->Colour, parent->Colour));
    for (Node* child : node->Children) {
        if (!child) continue;
        Errors(child, node);
        error += child->Error;
    }
    node->Error = static_cast<u32>(std::min<u64>(error, 0xFFFFFFFFu));
}

// Drops children that hold a single pixel or have almost no error, then collects the surviving
// leaves. Means and Errors must have run already: a dropped child's pixels still count in the
// parent's mean. Dropped nodes are only unlinked; their memory goes back with the pool.
bool Prune(Node* node, NodeList& leaves) {
    for (Node*& child : node->Children) {
        if (!child) continue;
        if (child->Count < 2 || child->Error < 2) {
            child = nullptr;
            --node->ChildCount;
            continue;
        }
        if (!Prune(child, leaves)) return false;
        // A child left with one child of its own is replaced by that grandchild, so every inner
        // node below the root keeps at least two children. The grandchild takes over the larger
        // error, which now describes folding it into the new parent.
        if (child->ChildCount == 1) {
            Node* grandchild = nullptr;
            for (Node* g : child->Children)
                if (g) grandchild = g;
            grandchild->Error = child->Error;
            grandchild->Parent = node;
            child = grandchild;
        }
    }
    // The root is pushed too when it has no children left, so the list always holds at least one
    // leaf. Choose depends on that, since its loop would never end on an empty list.
    if (node->ChildCount == 0) return leaves.Push(node);
    return true;
}

// Circular doubly linked lists indexed by error, one per value below 1023 and a last one for
// everything from 1023 up. They make the node with the smallest error quick to find.
struct Buckets {
    Node* Heads = nullptr;  // sentinels
    ~Buckets() { std::free(Heads); }

    void Link(Node* node, Node* after) {
        node->Prev = after;
        node->Next = after->Next;
        after->Next->Prev = node;
        after->Next = node;
    }
    i32 Add(Node* node) {
        // An error of exactly 1023 also comes through here into the last bucket. Linking it at the
        // head keeps that list rising, because nothing else in it is smaller.
        if (node->Error < static_cast<u32>(kBuckets)) {
            Node* sentinel = &Heads[node->Error];
            Link(node, sentinel);
            return static_cast<i32>(node->Error);
        }
        // The last bucket is kept rising from head to tail, so the head is its smallest error
        // and the tail its largest.
        Node* sentinel = &Heads[kBuckets - 1];
        // Stops at the first node that is not smaller and links in front of it: with 1500 and 4000
        // in the list, 2000 goes between them.
        Node* at = sentinel->Next;
        while (at != sentinel && at->Error < node->Error) at = at->Next;
        Link(node, at->Prev);
        return kBuckets - 1;
    }
};

// Reduces the leaves to exactly 256 nodes and writes their colours, largest error first.
bool Reduce(NodeList& leaves, u8* out) {
    Buckets buckets;
    buckets.Heads = static_cast<Node*>(Ram_AllocClear(kBuckets * sizeof(Node)));
    if (!buckets.Heads) return false;
    // An empty list is a sentinel that points to itself, which lets Link and the unlinking below
    // work without null checks.
    for (i32 b = 0; b < kBuckets; ++b) buckets.Heads[b].Prev = buckets.Heads[b].Next = &buckets.Heads[b];

    i32 search = kBuckets - 1;
    // After this loop search is the lowest occupied bucket, where the folding starts.
    for (i32 i = 0; i < leaves.Size; ++i) search = std::min(search, buckets.Add(leaves.Items[i]));
    i32 remaining = leaves.Size;
    while (remaining > kPaletteSize) {
        while (search < kBuckets && buckets.Heads[search].Next == &buckets.Heads[search]) ++search;
        if (search >= kBuckets) return false;  // cannot happen while nodes remain
        Node* node = buckets.Heads[search].Next;
        node->Prev->Next = node->Next;
        node->Next->Prev = node->Prev;
        Node* parent = node->Parent;
        // If siblings remain, the removed leaf's colour is simply given up and the count falls by
        // one. If it was the last child, the parent becomes a leaf in its place with its mean
        // colour, so the count stays the same.
        if (parent && --parent->ChildCount == 0) {
            // A parent's error is never below its children's, so this normally lands at or
            // above the search bucket; taking the minimum keeps it reachable regardless.
            search = std::min(search, buckets.Add(parent));
        } else {
            --remaining;
        }
    }
    i32 written = 0;
    for (i32 b = kBuckets - 1; b >= 0 && written < kPaletteSize; --b) {
        // Walking backwards from the tail gives the largest error first even within the sorted
        // last bucket.
        Node* sentinel = &buckets.Heads[b];
        for (Node* node = sentinel->Prev; node != sentinel && written < kPaletteSize; node = node->Prev, ++written)
            for (i32 c = 0; c < 3; ++c) out[written * 3 + c] = static_cast<u8>(node->Colour[c]);
    }
    return written == kPaletteSize;
}

// Fewer leaves than entries: spread choices first, then repeat leaves to fill.
void Choose(const NodeList& leaves, u8* out) {
    i32 chosen[kPaletteSize][3];
    i32 taken = 0;
    // Each pass takes leaves whose squared distance to all choices so far reaches the threshold,
    // which halves from 256 to 1 and then stays at 0. Leaves 20 apart in Y (400) both enter in the
    // first pass, while leaves 10 apart (100) wait for threshold 64. At 0 every leaf qualifies
    // again, so the list repeats until 256 entries are filled.
    for (i32 threshold = 256; taken < kPaletteSize; threshold /= 2) {
        for (i32 i = 0; i < leaves.Size && taken < kPaletteSize; ++i) {
            const i32* colour = leaves.Items[i]->Colour;
            // Larger than any possible distance, so the first leaf is taken whatever the
            // threshold.
            i64 nearest = 99999999;
            for (i32 t = 0; t < taken; ++t) nearest = std::min(nearest, Distance2(colour, chosen[t]));
            if (nearest >= threshold) {
                std::memcpy(chosen[taken], colour, sizeof(chosen[taken]));
                ++taken;
            }
        }
    }
    for (i32 t = 0; t < kPaletteSize; ++t)
        for (i32 c = 0; c < 3; ++c) out[t * 3 + c] = static_cast<u8>(chosen[t][c]);
}

bool BuildYUV(const kvBitmap_Info* Info, const void* Pixels, u8* out) {
    PixelReader reader;
    if (!reader.Init(Info->Format)) {
        KVBITMAP_ERROR("createPalGood : pixel format cannot be read");
        return false;
    }
    if (!AreaUsable(Info)) return false;
    Node* root = static_cast<Node*>(kvBlockPool_Alloc(nodePool));
    if (!root) return false;

    const i64 bpp = reader.Ops->BytesPerPixel;
    const i64 rowBytes = static_cast<i64>(Info->Stride) * bpp;
    auto* base = static_cast<u8*>(const_cast<void*>(Pixels));
    i32 distinct = 0;
    if (Info->Width > 0 && Info->Height > 0) {
        if (!base) {
            KVBITMAP_ERROR("createPalGood : no pixels");
            return false;
        }
        for (i64 y = 0; y < Info->Height; ++y) {
            u8* row = base + y * rowBytes;
            for (i64 x = 0; x < Info->Width; ++x) {
                i32 r, g, b, Y, U, V;
                reader.Read(row + x * bpp, r, g, b);
                RGB_to_YUV(r, g, b, Y, U, V);
                if (!Insert(root, Y, U, V, distinct)) return false;
            }
        }
    }
    // The order matters: Errors compares each node with its parent's mean, and Prune decides by
    // those errors.
    Means(root);
    Errors(root, root);
    NodeList leaves;
    if (!Prune(root, leaves)) return false;
    // Exactly 256 leaves also go to Reduce, which then folds nothing and only writes them out by
    // falling error.
    if (leaves.Size >= kPaletteSize) return Reduce(leaves, out);
    Choose(leaves, out);
    return true;
}

}  // namespace

// Starts may be nested, and only the first creates the pool. If that fails, NodePoolReady tries
// again at the next build.
void PaletteCreate_Start() {
    if (useCount++ == 0 && !nodePool)
        nodePool = kvBlockPool_Create(sizeof(Node), kNodesPerBlock, kNodesPerBlock);
}

void PaletteCreate_Stop() {
    if (useCount <= 0) return;  // unbalanced stop
    if (--useCount == 0) kvBlockPool_Destroy(&nodePool);
}

// Fixed point with 14 fraction bits; the added 8192 rounds to nearest. Greys give U = V = 127, and
// for inputs in 0..255 all results stay within 0..255, which the eight levels of Insert require. V
// falls as red rises: pure red (255, 0, 0) becomes (76, 84, 0).
void RGB_to_YUV(std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t& Y, std::int32_t& U, std::int32_t& V) {
    Y = (4898 * R + 9617 * G + 1867 * B + 8192) >> 14;
    U = ((8192 * B - 5427 * G - 2764 * R + 8192) >> 14) + 127;
    V = ((1332 * B + 6859 * G - 8192 * R + 8192) >> 14) + 127;
}

void YUV_to_RGB(std::uint8_t* Triples, std::int32_t Count) {
    if (!Triples) return;
    for (i32 i = 0; i < Count; ++i) {
        u8* t = Triples + static_cast<i64>(i) * 3;
        const i32 Y = t[0], U = t[1], V = t[2];
        // The constants fold the 127 offsets of U and V into one term per channel. Rounding makes
        // the round trip slightly lossy: (76, 84, 0) returns as (254, 0, 0). Means and extreme
        // colours can land outside a byte, hence the clamps below.
        const i32 R = ((Y << 14) - 22970 * V + 2925382) >> 14;
        const i32 G = ((Y << 14) + 11700 * V - 5638 * U - 761682) >> 14;
        const i32 B = ((Y << 14) + 29032 * U - 3678872) >> 14;
        t[0] = static_cast<u8>(std::clamp(R, 0, 255));
        t[1] = static_cast<u8>(std::clamp(G, 0, 255));
        t[2] = static_cast<u8>(std::clamp(B, 0, 255));
    }
}

kvBitmap_Palette* createPalGood(const kvBitmap_Info* Info, const void* Pixels) {
    if (!Info) return nullptr;
    if (!NodePoolReady()) return nullptr;
    u8 colours[kPaletteSize * 3];
    const bool built = BuildYUV(Info, Pixels, colours);
    // The colours are already copied to the stack, so the pool can be given up here whether or not
    // the build succeeded.
    NodePoolRelease();
    if (!built) return nullptr;
    YUV_to_RGB(colours, kPaletteSize);
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_RGB24, kPaletteSize);
    if (!palette) return nullptr;
    if (!kvBitmap_Palette_SetData(palette, colours, kvPixelFormat_RGB24, kPaletteSize)) {
        kvBitmap_Palette_Destroy(&palette);
        return nullptr;
    }
    return palette;
}

// Ownership depends on the format: for Pal8 the result is the very palette Info points to, while
// the other routes return one created for the caller. A null return means failure, or a Pal8
// bitmap without a palette.
kvBitmap_Palette* createPalette(const kvBitmap_Info* Info, const void* Pixels) {
    if (!Info) return nullptr;
    if (Info->Format == kvPixelFormat_Pal8) return Info->Palette;
    if (Info->Format == kvPixelFormat_Gray8) {
        kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_Gray8, kPaletteSize);
        if (!palette) return nullptr;
        u8 ramp[kPaletteSize];
        for (i32 i = 0; i < kPaletteSize; ++i) ramp[i] = static_cast<u8>(i);
        if (!kvBitmap_Palette_SetData(palette, ramp, kvPixelFormat_Gray8, kPaletteSize)) {
            kvBitmap_Palette_Destroy(&palette);
            return nullptr;
        }
        return palette;
    }
    return createPalGood(Info, Pixels);
}

kvBitmap_Palette* createPaletteFromBitmap(kvBitmap* Bitmap, bool Optimize) {
    if (!Bitmap) return nullptr;
    kvBitmap* lock = nullptr;
    // The lock asks for RGB24, so the colours are gathered from that view and not from the
    // bitmap's own format.
    if (!kvBitmap_LockForRead(Bitmap, &lock, 0, 0, kvPixelFormat_RGB24, 0, 0) || !lock) return nullptr;
    kvBitmap_Info info{};
    kvBitmap_Palette* palette = nullptr;
    if (kvBitmap_GetInfo(lock, &info, nullptr)) {
        const void* pixels = kvBitmap_GetBits(lock);
        palette = createPalette(&info, pixels);
        if (palette && Optimize) {
            u8 entries[kPaletteSize * 3];
            // If the entries cannot be read back, refinement is skipped and the unrefined palette
            // is still returned.
            if (kvBitmap_Palette_GetData(palette, entries, kvPixelFormat_RGB24, kPaletteSize)) {
                palOptimize(&info, pixels, entries, kPaletteSize, 0);
                kvBitmap_Palette_SetData(palette, entries, kvPixelFormat_RGB24, kPaletteSize);
            }
        }
    }
    // The pixels belong to the lock, so it is released only after the last pass over them.
    kvBitmap_UnLock(lock);
    return palette;
}

void palOptimize(const kvBitmap_Info* Info, const void* Pixels, std::uint8_t* Entries, std::int32_t Count,
                 std::int32_t MaxSamples) {
    if (!Info || !Entries) return;
    if (Count < 1 || Count > kPaletteSize) {
        KVBITMAP_ERROR("palOptimize : entry count out of range");
        return;
    }
    const kvPixelFormat_Operations* ops = kvPixelFormat_GetOperations(Info->Format);
    if (!ops || !ops->GetColor || ops->BytesPerPixel < 1) {
        KVBITMAP_ERROR("palOptimize : pixel format cannot be read");
        return;
    }
    // An area without pixels has nothing to refine the entries toward.
    const i64 area = static_cast<i64>(Info->Stride) * Info->Height;
    if (Info->Stride <= 0 || Info->Height <= 0 || !Pixels) return;
    u32 bytes = 0;
    if (!kvBitmap_MipBytes(*Info, 0, bytes)) return;

    // The lookup is built over 256 entries, so Entries must have room for 256 triples whatever
    // Count is. The unused tail repeats the last real entry.
    for (i32 i = Count; i < kPaletteSize; ++i) std::memcpy(Entries + i * 3, Entries + (Count - 1) * 3, 3);
    const i64 limit = MaxSamples > 0 ? MaxSamples : 0x0FFFFFFF;
    // Sampling goes from coarse to complete: for 1,000,000 pixels the first pass reads 992 of
    // them, and from the last step on every pass reads all. Early passes move the entries roughly
    // into place at little cost.
    static constexpr i32 kSteps[] = {1009, 757, 499, 401, 307, 239, 197, 157, 131, 103, 67, 41, 29, 17, 13, 7, 4, 1};
    constexpr i32 kStepCount = static_cast<i32>(sizeof(kSteps) / sizeof(kSteps[0]));

    struct Accumulator {
        i64 Sum[3];
        i64 Samples;
    };
    Accumulator acc[kPaletteSize];
    u8 best[kPaletteSize * 3];
    std::memcpy(best, Entries, sizeof(best));
    u32 previous = 0xFFFFFFFFu;
    i64 total = 0;
    const i64 bpp = ops->BytesPerPixel;
    auto* base = static_cast<u8*>(const_cast<void*>(Pixels));

    for (i32 pass = 0;; ++pass) {
        const i32 step = kSteps[std::min(pass, kStepCount - 1)];
        // Entries change after each pass, so the lookup has to be rebuilt from them every time.
        ClosestColor* lookup = ClosestColor_Create(Entries);
        if (!lookup) return;
        std::memset(acc, 0, sizeof(acc));
        // The pass error is kept in 64 bits: a 32-bit sum wraps on large images and would make
        // a worse palette look better.
        u64 error = 0;
        i64 samples = 0;
        for (i64 p = 0; p < area; p += step) {
            u8* cursor = base + p * bpp;
            i32 r, g, b, a;
            ops->GetColor(cursor, r, g, b, a);
            i32 index = ClosestColor_Find(r, g, b, lookup);
            // A hit in the repeated tail is credited to the last real entry, which keeps the
            // accumulators beyond Count unused.
            if (index >= Count) index = Count - 1;
            Accumulator& slot = acc[index];
            slot.Sum[0] += r;
            slot.Sum[1] += g;
            slot.Sum[2] += b;
            ++slot.Samples;
            const u8* e = Entries + index * 3;
            const i64 dr = r - e[0], dg = g - e[1], db = b - e[2];
            error += static_cast<u64>(dr * dr + dg * dg + db * db);
            ++samples;
        }
        ClosestColor_Destroy(lookup);
        total += samples;
        // Mean squared error in units of 1/256, so an average of 2.5 is stored as 640. The area
        // holds at least one pixel and sampling starts at 0, so samples is never zero.
        const u32 mean = static_cast<u32>(std::min<u64>(error * 256 / static_cast<u64>(samples), 0xFFFFFFFFu));

        // Once every pixel is read, a pass that brings no gain ends the search and puts back the
        // last saved entries. At coarser steps a worse mean is tolerated, because the next pass
        // looks at different samples.
        if (mean >= previous && step == 1) {
            std::memcpy(Entries, best, sizeof(best));
            return;
        }
        if (!(mean > previous)) std::memcpy(best, Entries, sizeof(best));
        // The limit counts samples over all passes and is tested only between them, so a pass is
        // always completed and may overshoot it.
        if (total >= limit) return;

        for (i32 i = 0; i < Count; ++i) {
            // An entry that no sample chose keeps its colour; there is no mean to move it toward.
            if (acc[i].Samples == 0) continue;
            for (i32 c = 0; c < 3; ++c) {
                u8& value = Entries[i * 3 + c];
                const i32 d = static_cast<i32>(acc[i].Sum[c] / acc[i].Samples) - value;
                // Half the distance to the mean, rounded away from zero: a difference of 10 moves
                // the value by 5, -5 moves it by -3 and 1 moves it by 1, so an entry never stalls
                // one short of its mean.
                const i32 half = d > 0 ? (d + 1) >> 1 : (d < 0 ? -((1 - d) >> 1) : 0);
                value = static_cast<u8>(std::clamp(value + half, 0, 255));
            }
        }
        const i64 change = static_cast<i64>(mean) - static_cast<i64>(previous);
        // Fewer than 50 units is a change of about 0.2 in mean squared error. With all pixels
        // read, that counts as settled, and the adjustment just made is kept.
        if ((change < 50 && change > -50) && step == 1) return;
        previous = mean;
    }
}
