// The world texture pool over texture metadata and texture infos as a world file gives
// them: names and file names that need not end, sizes of any sign, texture indices
// outside the metadata, and frame lists naming any texture. The pool must hold one
// bitmap per record, leave the infos of a texture without a size alone, build frame
// tables of a power of two out of its own entries, and keep no bitmap once destroyed.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/World/kbsp.h"
#include "engine/World/texturepool.h"
#include "fuzz/fuzzsupport.h"
#include "tests/support/bmpfile.h"

namespace {

// Little-endian fields taken in order; every read past the end fails.
struct Reader {
    std::string_view bytes;
    std::size_t at = 0;

    bool Take(void* out, std::size_t count) {
        if (bytes.size() - at < count) return false;
        std::memcpy(out, bytes.data() + at, count);
        at += count;
        return true;
    }
    bool U32(std::uint32_t& out) {
        unsigned char b[4];
        if (!Take(b, 4)) return false;
        out = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }
    bool I32(std::int32_t& out) {
        std::uint32_t value = 0;
        if (!U32(value)) return false;
        out = static_cast<std::int32_t>(value);
        return true;
    }
    bool F32(float& out) {
        std::uint32_t value = 0;
        if (!U32(value)) return false;
        std::memcpy(&out, &value, 4);
        return true;
    }
};

bool ReadMetadata(Reader& in, GFX_Metadata& meta) {
    unsigned char skipped[3];
    return in.Take(meta.Name, sizeof meta.Name) && in.Take(meta.FileName, sizeof meta.FileName) &&
           in.Take(&meta.Flags, 1) && in.Take(skipped, 3) && in.I32(meta.Width) && in.I32(meta.Height);
}

bool ReadTexInfo(Reader& in, GFX_TexInfo& info) {
    return in.F32(info.DrawScale[0]) && in.F32(info.DrawScale[1]) && in.F32(info.Shift[0]) &&
           in.F32(info.Shift[1]) && in.I32(info.Texture);
}

bool InPool(const WBitmapPool& pool, const WBitmapPool_Entry* entry) {
    return std::any_of(pool.Entries.begin(), pool.Entries.end(),
                       [entry](const WBitmapPool_Entry& e) { return &e == entry; });
}

void CheckPool(const WBitmapPool& pool, const std::vector<GFX_Metadata>& metadata) {
    FUZZ_CHECK(pool.Entries.size() == metadata.size());
    for (std::size_t n = 0; n < metadata.size(); ++n) {
        kvBitmap* bitmap = pool.Entries[n].Bitmap;
        FUZZ_CHECK(bitmap != nullptr);
        FUZZ_CHECK(metadata[n].Width == kvBitmap_Width(bitmap) && metadata[n].Height == kvBitmap_Height(bitmap));
    }
}

}  // namespace

// Input: metadata count, texture-info count, switches (bit 0 graphics, bit 1 the fallback
// file present), then 172-byte metadata records, 20-byte infos (u and v scale, u and v
// shift, texture) and lines "texture frame frame ..." of frame tables.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    static const bool files = [] {
        fuzz::WriteFile("gfx/worlds/a.bmp", testfiles::GreyBmp(16, 8, 0x40));
        fuzz::WriteFile("gfx/worlds/b.bmp", testfiles::GreyBmp(8, 32, 0xC0));
        return true;
    }();
    (void)files;
    Reader in{fuzz::Bytes(data, size)};
    unsigned char head[3];
    if (!in.Take(head, 3)) return 0;
    std::vector<GFX_Metadata> metadata(head[0] % 9);
    std::vector<GFX_TexInfo> texInfo(head[1] % 17);
    const bool graphics = head[2] & 1;
    // The bitmap readers go by the file's tag, so a BMP serves as the fallback.
    if (head[2] & 2)
        fuzz::WriteFile(WBitmapPool_FallbackFileName(), testfiles::GreyBmp(4, 4, 0x80));
    else
        fuzz::RemoveFile(WBitmapPool_FallbackFileName());
    for (GFX_Metadata& meta : metadata)
        if (!ReadMetadata(in, meta)) return 0;
    for (GFX_TexInfo& info : texInfo)
        if (!ReadTexInfo(in, info)) return 0;
    const std::vector<GFX_Metadata> metadataBefore = metadata;
    const std::vector<GFX_TexInfo> infoBefore = texInfo;

    const std::int32_t live = kvBitmap_LiveCount();
    KBSP_Data bsp{};
    bsp.GFXMetadata = metadata.data();
    bsp.NumGFXMetadata = static_cast<std::int32_t>(metadata.size());
    bsp.GFXTexInfo = texInfo.data();
    bsp.NumGFXTexInfo = static_cast<std::int32_t>(texInfo.size());

    WBitmapPool* pool = WBitmapPool::create(&bsp, graphics);
    if (!pool) {
        FUZZ_CHECK(graphics && !(head[2] & 2));
        FUZZ_CHECK(kvBitmap_LiveCount() == live);
        return 0;
    }
    if (!graphics) {
        FUZZ_CHECK(pool->Entries.empty());
        for (std::size_t n = 0; n < metadata.size(); ++n)
            FUZZ_CHECK(metadata[n].Width == metadataBefore[n].Width && metadata[n].Height == metadataBefore[n].Height);
    } else {
        CheckPool(*pool, metadata);
        for (std::size_t i = 0; i < texInfo.size(); ++i) {
            const std::int32_t t = infoBefore[i].Texture;
            const bool sized = t >= 0 && static_cast<std::size_t>(t) < metadata.size() &&
                               metadataBefore[static_cast<std::size_t>(t)].Width > 0 &&
                               metadataBefore[static_cast<std::size_t>(t)].Height > 0;
            if (!sized) FUZZ_CHECK(std::memcmp(&texInfo[i], &infoBefore[i], sizeof(GFX_TexInfo)) == 0);
        }
    }

    // Frame tables from the rest of the input, at most eight lines of eight names.
    std::string_view rest = in.bytes.substr(in.at);
    for (std::string_view line : fuzz::Split(rest, "\n", 8)) {
        std::vector<std::string> words;
        for (std::string_view word : fuzz::Split(line, " ", 9))
            if (!word.empty()) words.emplace_back(word);
        if (words.empty()) continue;
        std::vector<const char*> frames;
        for (std::size_t i = 1; i < words.size(); ++i) frames.push_back(words[i].c_str());
        WBitmapPool::setAnimation(pool, words[0].c_str(), frames.data(), static_cast<std::int32_t>(frames.size()));
    }
    for (const WBitmapPool_Entry& entry : pool->Entries) {
        const std::size_t slots = entry.Frames.size();
        FUZZ_CHECK((slots & (slots - 1)) == 0);
        for (const WBitmapPool_Entry* frame : entry.Frames) FUZZ_CHECK(InPool(*pool, frame));
        for (std::int32_t f : {0, 1, 7, -1}) FUZZ_CHECK(WBitmapPool::getFrameBitmap(&entry, f) != nullptr);
    }

    // The same records again, as the next world: shared names come from the released pool.
    WBitmapPool::cache(pool);
    FUZZ_CHECK(pool == nullptr);
    metadata = metadataBefore;
    texInfo = infoBefore;
    WBitmapPool* next = WBitmapPool::create(&bsp, graphics);
    if (next && graphics) CheckPool(*next, metadata);
    WBitmapPool::destroy(next);
    WBitmapPool::emptyCache();
    FUZZ_CHECK(kvBitmap_LiveCount() == live);
    return 0;
}
