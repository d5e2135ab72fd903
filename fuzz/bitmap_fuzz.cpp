// Bitmap files: BMP, DDS and the engine's own stream, read from memory as the engine
// reads a texture file. A stream that loads is written out and must read back to the
// same size, format, mips and pixels. An odd input length reads with one mip dropped.
// What loads is also read through locks in 32 bit ARGB and in 565, which converts it as
// an upload to the device does.
#include <cstring>
#include <string>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace {

struct Handle {
    explicit Handle(kvVFile* handle) : handle(handle) {}
    ~Handle() { kvVFile_Close(handle); }
    kvVFile* handle;
};

bool SamePixels(const kvBitmap& a, const kvBitmap& b) {
    if (a.Info.Width != b.Info.Width || a.Info.Height != b.Info.Height || a.Info.Format != b.Info.Format ||
        a.Info.LastMip != b.Info.LastMip || (a.AlphaBitmap != nullptr) != (b.AlphaBitmap != nullptr))
        return false;
    const std::int32_t bpp = kvPixelFormat_BytesPerPixel(a.Info.Format);
    if (bpp <= 0 || !a.Mips[0] || !b.Mips[0]) return true;
    const std::size_t row = static_cast<std::size_t>(a.Info.Width) * static_cast<std::size_t>(bpp);
    for (std::int32_t y = 0; y < a.Info.Height; ++y) {
        const std::uint8_t* left = a.Mips[0] + static_cast<std::size_t>(y) * a.Info.Stride * bpp;
        const std::uint8_t* right = b.Mips[0] + static_cast<std::size_t>(y) * b.Info.Stride * bpp;
        if (std::memcmp(left, right, row) != 0) return false;
    }
    return true;
}

// The pixel a conversion to format must make of a pixel of the bitmap: the format
// routines' conversion of it, or of its palette entry (an index past the entries gives
// an all-zero pixel).
std::uint32_t Converted(const kvBitmap_Info& info, kvBitmap_Palette* palette, std::uint32_t pixel,
                        kvPixelFormat format) {
    if (!palette) return kvPixelFormat_ConvertPixel(info.Format, pixel, format);
    std::uint32_t entry = 0;
    if (!kvBitmap_Palette_GetEntry(palette, static_cast<std::int32_t>(pixel), &entry)) return 0;
    return kvPixelFormat_ConvertPixel(palette->Format, entry, format);
}

// Read locks in another format convert mip 0 as an upload to the device does. Without
// keys or an alpha plane, each converted pixel must be what the format routines make of
// the pixel read.
void CheckConversions(kvBitmap* bitmap) {
    const kvBitmap_Info info = bitmap->Info;
    if (bitmap->CompressedSize || info.FirstMip != 0 || !bitmap->Mips[0]) return;
    kvBitmap_Palette* palette = kvPixelFormat_HasPalette(info.Format) ? kvBitmap_GetPalette(bitmap) : nullptr;
    const bool exact = !info.HasColorKey && !bitmap->AlphaBitmap &&
                       (palette ? !palette->HasColorKey : kvPixelFormat_IsRaw(info.Format));
    for (kvPixelFormat format : {kvPixelFormat_ARGB32, kvPixelFormat_RGB565}) {
        kvBitmap* lock = nullptr;
        if (!kvBitmap_LockForRead(bitmap, &lock, 0, 0, format, 0, 0)) continue;
        auto* converted = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
        const std::int32_t bpp = kvPixelFormat_BytesPerPixel(info.Format);
        for (std::int32_t y = 0; exact && converted && y < info.Height; ++y) {
            std::uint8_t* in = bitmap->Mips[0] + static_cast<std::size_t>(y) * info.Stride * bpp;
            std::uint8_t* out =
                converted + static_cast<std::size_t>(y) * lock->Info.Stride * kvPixelFormat_BytesPerPixel(format);
            for (std::int32_t x = 0; x < info.Width; ++x) {
                const std::uint32_t want = Converted(info, palette, kvPixelFormat_GetPixel(info.Format, in), format);
                FUZZ_CHECK(kvPixelFormat_GetPixel(format, out) == want);
            }
        }
        FUZZ_CHECK(kvBitmap_UnLock(lock));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::string_view input = fuzz::Bytes(data, size);
    const std::int32_t live = kvBitmap_LiveCount();

    kvBitmap* bitmap = nullptr;
    {
        Handle file(kvVFile_FromStream(OpenMemoryFile(data, size).release()));
        bitmap = kvBitmap_CreateFromFile(file.handle, static_cast<std::int32_t>(size & 1));
    }
    if (bitmap && input.starts_with("KvBm") && bitmap->CompressedSize == 0) {
        bool written = false;
        {
            Handle out(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "again.kvbm", nullptr, VFileOpen::Create));
            FUZZ_CHECK(out.handle != nullptr);
            written = kvBitmap_WriteToFile(bitmap, out.handle);
        }
        if (written) {
            kvBitmap* again = kvBitmap_CreateFromFileName(nullptr, "again.kvbm", 0);
            FUZZ_CHECK(again != nullptr);
            FUZZ_CHECK(SamePixels(*bitmap, *again));
            kvBitmap_Destroy(&again);
        }
    }
    if (bitmap) {
        CheckConversions(bitmap);
        kvBitmap_Destroy(&bitmap);
    }
    FUZZ_CHECK(kvBitmap_LiveCount() == live);  // nothing read leaves a bitmap behind
    return 0;
}
