// Bitmap files: BMP, DDS and the engine's own stream, read from memory as the engine
// reads a texture file. A stream that loads is written out and must read back to the
// same size, format, mips and pixels. An odd input length reads with one mip dropped.
#include <cstring>
#include <string>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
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
    if (bitmap) kvBitmap_Destroy(&bitmap);
    FUZZ_CHECK(kvBitmap_LiveCount() == live);  // nothing read leaves a bitmap behind
    return 0;
}
