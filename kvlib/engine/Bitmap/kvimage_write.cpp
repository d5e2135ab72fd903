// JPEG and PNG output of Kv::Bitmap through the stb encoders of the system's stb library.
#include <climits>
#include <cstdint>
#include <memory>
#include <new>

#include <stb/stb_image_write.h>

#include "engine/Bitmap/kvimage.h"
#include "host/logrecord.h"
#include "host/vfile.h"

namespace Kv {

namespace {

constexpr int kJpegQuality = 80;

// The function-local static registers the level on the first call and keeps the pointer for later
// ones, so nothing is registered until something has to be logged.
const std::int32_t* BitmapLogLevel() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.engine.bitmap");
    return level;
}

// The stb encoders call this with successive chunks, and context is the VFile whose address was
// passed beside the callback. It cannot report a failed write back to the encoder, which is why
// Finished looks at the stream itself.
void AppendToFile(void* context, void* data, int size) {
    static_cast<VFile*>(context)->write(static_cast<const char*>(data), size);
}

void ReportFailure(VFile& file) { LogRecord(2, BitmapLogLevel()) << "failed writing to " << file.GetProperties().name; }

// A width x height bitmap in format with tightly packed rows of its own, or an
// empty one (null pixels) when the size does not fit or memory runs out.
class Scratch {
public:
    Scratch(std::int32_t width, std::int32_t height, PixelFormat format) {
        const std::int64_t bytes = GetPixelFormatInfo(format)->bytesPerPixel;
        // The pitch is worked out in 64 bits so that it can be compared with INT_MAX before it is
        // narrowed for Bitmap; 1920 pixels of RGB8 give 5760 bytes.
        const std::int64_t pitch = std::int64_t{width} * bytes;
        const std::int64_t size = pitch * height;
        if (width <= 0 || height <= 0 || pitch > INT_MAX || static_cast<std::uint64_t>(size) > SIZE_MAX / 2) return;
        auto* buffer = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
        if (!buffer) return;
        // From here the Bitmap owns the buffer, and its deleter uses delete[] to match the new[]
        // above.
        bitmap = std::make_unique<Bitmap>(buffer, static_cast<std::int32_t>(pitch), height, format,
                                          [](std::uint8_t* p) { delete[] p; });
    }
    std::unique_ptr<Bitmap> bitmap;
};

// The temporary copy of source in format, or null (logged) when it cannot be made.
std::unique_ptr<Bitmap> CopyAs(const Bitmap& source, PixelFormat format) {
    Scratch scratch(source.width, source.height, format);
    if (!scratch.bitmap) {
        LogRecord(2, BitmapLogLevel()) << "no room for a " << source.width << "x" << source.height << " "
                                       << PixelFormatName(format) << " copy of a " << PixelFormatName(source.format)
                                       << " bitmap";
        return nullptr;
    }
    // When the copy is refused, scratch goes out of scope here and frees the pixels along with its
    // Bitmap.
    if (!scratch.bitmap->copy(0, 0, source, 0, 0, source.width, source.height)) return nullptr;
    return std::move(scratch.bitmap);
}

bool IsSrgb(PixelFormat format) { return GetPixelFormatInfo(format)->isSrgb != 0; }

// Flushing first lets an error held back by buffering show up in good(). An encoder result of 0
// counts as failure even when the stream is in order.
bool Finished(VFile& file, int encoded) {
    file.flush();
    return encoded != 0 && file.good();
}

}  // namespace

void Bitmap::WriteJpeg(VFile& file) const {
    if (!IsUsable() || width <= 0 || height <= 0) {
        ReportFailure(file);
        return;
    }
    const bool rgba = format == PixelFormat::RGBA8 || format == PixelFormat::RGBA8_SRGB;
    const bool rgb = format == PixelFormat::RGB8 || format == PixelFormat::RGB8_SRGB;
    int encoded = 0;
    // Width is pitch divided by bytes per pixel, so a pitch can leave spare bytes: an RGB8 pitch
    // of 10 gives width 3, and since 9 is not 10 the rows take the copy route below. With four
    // channels the JPEG encoder ignores alpha.
    if (rgba && pitch == width * 4) {
        encoded = stbi_write_jpg_to_func(&AppendToFile, &file, width, height, 4, pixels, kJpegQuality);
    } else if (rgb && pitch == width * 3) {
        encoded = stbi_write_jpg_to_func(&AppendToFile, &file, width, height, 3, pixels, kJpegQuality);
    } else {
        // The encoder takes no row stride, so anything else goes through packed RGB.
        const std::unique_ptr<Bitmap> packed =
            CopyAs(*this, IsSrgb(format) ? PixelFormat::RGB8_SRGB : PixelFormat::RGB8);
        if (packed) {
            encoded = stbi_write_jpg_to_func(&AppendToFile, &file, width, height, 3, packed->pixels, kJpegQuality);
        }
    }
    if (!Finished(file, encoded)) ReportFailure(file);
}

void Bitmap::WritePng(VFile& file) const {
    if (!IsUsable() || width <= 0 || height <= 0) {
        ReportFailure(file);
        return;
    }
    int encoded = 0;
    if (format == PixelFormat::RGBA8 || format == PixelFormat::RGBA8_SRGB) {
        // Unlike the JPEG call, this one takes a row stride, so padded rows are written straight
        // from the bitmap without a copy.
        encoded = stbi_write_png_to_func(&AppendToFile, &file, width, height, 4, pixels, pitch);
    } else if (format == PixelFormat::RGB8 || format == PixelFormat::RGB8_SRGB) {
        encoded = stbi_write_png_to_func(&AppendToFile, &file, width, height, 3, pixels, pitch);
    } else {
        const bool alpha = GetPixelFormatInfo(format)->hasAlpha != 0;
        const bool srgb = IsSrgb(format);
        // The target keeps the source's transfer encoding and has an alpha channel only if the
        // source does; alpha with sRGB selects RGBA8_SRGB.
        const PixelFormat target = alpha ? (srgb ? PixelFormat::RGBA8_SRGB : PixelFormat::RGBA8)
                                         : (srgb ? PixelFormat::RGB8_SRGB : PixelFormat::RGB8);
        const std::unique_ptr<Bitmap> packed = CopyAs(*this, target);
        if (packed) {
            encoded = stbi_write_png_to_func(&AppendToFile, &file, width, height, alpha ? 4 : 3, packed->pixels,
                                             packed->pitch);
        }
    }
    if (!Finished(file, encoded)) ReportFailure(file);
}

}  // namespace Kv
