/*
 * Loads bitmaps from a virtual file and writes them back as a tagged stream. ReadAny looks at the
 * first four bytes, picks a reader, lets it fill a small placeholder record, and then lets
 * ApplyMipSkip cut off the largest mips. The tagged stream holds info, palette, mips and a nested
 * alpha bitmap in that order, and kvBitmap_WriteToFile writes the same order, so both sides must
 * change together. Sizes claimed by a header are compared with the bytes left in the file before
 * pixel buffers are made. The load detail is shared by every load that asks for the default mip
 * skip.
 */
#include "engine/Bitmap/bitmap_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Engine/ram.h"
#include "host/vfile.h"

namespace {

using i32 = std::int32_t;
using i64 = std::int64_t;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

// A macro, so that __LINE__ is the line of the check that failed and not that of a helper.
#define FILE_ERROR(message) kvBitmap_LogError("kvlib/engine/Bitmap/bitmap_file", __LINE__, message)

constexpr i64 kMaxBufferBytes = 0x7FFFFFFF;
// Ends the mip list: its low four bits give mip 15, and ReadMips stops at any index above LastMip.
constexpr u32 kEndTag = 0x0F;
// An alpha bitmap may carry one of its own; a file cannot make the reader recurse without end.
constexpr int kMaxAlphaDepth = 4;

// Number of mips dropped when a load passes a MipSkip of -1; zero or less drops none.
i32 loadDetail = 0;

constexpr std::array<char, 4> kTagKvBm{'K', 'v', 'B', 'm'};
constexpr std::array<char, 4> kTagPGBM{'P', 'G', 'B', 'M'};

// Gives 0 for an invalid format, so callers test for 0 or clamp before they divide by it.
i32 Bpp(kvPixelFormat format) { return kvPixelFormat_IsValid(format) ? kvPixelFormat_BytesPerPixel(format) : 0; }

// Little-endian numbers out of a block read whole; a read past its end leaves the reader failed.
class LeReader {
public:
    // Keeps a view and no copy, so the array behind it must outlive the reader.
    explicit LeReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    // A failure sticks: later reads return 0, so a run of fields can be read first and checked
    // once with Ok(). pos_ never passes the end, which keeps the subtraction from wrapping. Bytes
    // 2C 01 read as two bytes give 0x012C, or 300.
    u32 Uint(std::size_t size) {
        if (!ok_ || size > 4 || bytes_.size() - pos_ < size) {
            ok_ = false;
            return 0;
        }
        u32 value = 0;
        for (std::size_t i = 0; i < size; ++i) value |= std::to_integer<u32>(bytes_[pos_ + i]) << (8 * i);
        pos_ += size;
        return value;
    }
    u32 U8() { return Uint(1); }
    u32 U16() { return Uint(2); }
    u32 U32() { return Uint(4); }
    i32 I32() { return static_cast<i32>(U32()); }
    // Positions count from the start of the block. The end itself is allowed, and the next read
    // then fails; a seek does not clear an earlier failure.
    void Seek(std::size_t position) {
        if (position > bytes_.size()) ok_ = false;
        else pos_ = position;
    }
    bool Ok() const { return ok_; }

private:
    std::span<const std::byte> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// One unsigned field of 1, 2 or 4 bytes, read with exactly its bytes.
bool ReadUint(kvVFile* file, std::size_t size, u32& value) {
    std::array<std::byte, 4> bytes{};
    if (size > bytes.size() || !kvVFile_Read(file, bytes.data(), size)) return false;
    LeReader reader(std::span<const std::byte>(bytes.data(), size));
    value = reader.Uint(size);
    return reader.Ok();
}

// Forward moves only; the stream clamps at its end and the next read then fails.
bool Skip(kvVFile* file, i64 count) {
    if (count < 0 || count > std::numeric_limits<i32>::max()) return false;
    if (count > 0) kvVFile_Seek(file, static_cast<i32>(count), 0);
    return file->file && file->file->good();
}

// Bytes from the read position to the end of the file, so that sizes a header claims are
// checked before anything that large is allocated; 0 when the file cannot tell.
i64 Remaining(kvVFile* file) {
    if (!file || !file->file) return 0;
    const std::streampos position = file->file->tellg();
    if (position == std::streampos(-1)) return 0;
    const std::uint64_t size = file->file->GetProperties().size;
    const auto at = static_cast<std::uint64_t>(static_cast<std::streamoff>(position));
    // A position at or past the end counts as nothing left; the unsigned subtraction below would
    // otherwise wrap to a huge number.
    if (at >= size) return 0;
    return static_cast<i64>(std::min<std::uint64_t>(size - at, static_cast<std::uint64_t>(std::numeric_limits<i64>::max())));
}

// A size of 0 writes nothing but still reports whether the stream is good.
bool WriteRaw(kvVFile* file, const void* data, std::size_t size) {
    if (!file || !file->file) return false;
    if (size > 0) file->file->write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file->file->good();
}

// Writes the lowest byte first, the order LeReader expects; bits above the given size are dropped.
// 300 in two bytes becomes 2C 01.
bool WriteUint(kvVFile* file, u32 value, std::size_t size) {
    std::array<u8, 4> bytes{};
    for (std::size_t i = 0; i < size && i < bytes.size(); ++i) bytes[i] = static_cast<u8>(value >> (8 * i));
    return size <= bytes.size() && WriteRaw(file, bytes.data(), size);
}

// Sizes taken from a file: positive, and the mip 0 buffer (the largest) within 31 bits.
bool SizeFits(const kvBitmap_Info& info) {
    // Stride counts pixels, not bytes, and may not be shorter than a row.
    if (info.Width <= 0 || info.Height <= 0 || info.Stride < info.Width) return false;
    const i64 bpp = std::max(Bpp(info.Format), 1);
    // Divides the limit instead of multiplying by bpp, so the 64-bit product cannot overflow. At 4
    // bytes a pixel the limit is 536870911 pixels, so 32768 x 16384 (536870912) is just refused.
    return static_cast<i64>(info.Stride) * info.Height <= kMaxBufferBytes / bpp;
}

// The buffer of one mip, made (cleared) when missing.
u8* MipBuffer(kvBitmap* bitmap, i32 mip) {
    // The buffer stays in bitmap->Mips and belongs to the bitmap. Its size comes from Info, so
    // format, width, height and stride must be final before the first call.
    if (bitmap->Mips[mip]) return bitmap->Mips[mip];
    u32 bytes = 0;
    if (!kvBitmap_MipBytes(bitmap->Info, mip, bytes)) return nullptr;
    bitmap->Mips[mip] = static_cast<u8*>(Ram_AllocClear(std::max<u32>(bytes, 1)));
    return bitmap->Mips[mip];
}

// The base mip must come with its pixels: a stream without them would otherwise stand for
// a picture of any size made of nothing but zeros.
bool ReadMips(kvBitmap* bitmap, kvVFile* file) {
    const i32 base = bitmap->Info.FirstMip;
    bool baseRead = false;
    for (;;) {
        u32 tag = 0;
        if (!ReadUint(file, 1, tag)) return false;
        // The low four bits of a tag are the mip index, 0x10 means that no pixels follow, and 0x20
        // is refused. Tag 0x12 is therefore mip 2 without pixels.
        const i32 mip = static_cast<i32>(tag & 0x0F);
        if (mip > bitmap->Info.LastMip) {  // the end tag
            if (!baseRead) FILE_ERROR("CreateFromFile : base mip missing");
            return baseRead;
        }
        if (tag & 0x20) {
            FILE_ERROR("Bitmap_CreateFromFile : Paeth Filter not supported in this version!");
            return false;
        }
        const bool stored = !(tag & 0x10);
        if (mip == base && !stored) {
            FILE_ERROR("CreateFromFile : base mip missing");
            return false;
        }
        u32 bytes = 0;
        if (!kvBitmap_MipBytes(bitmap->Info, mip, bytes)) return false;
        // Checked before MipBuffer, so a short file cannot cause a large allocation.
        if (stored && static_cast<i64>(bytes) > Remaining(file)) {
            FILE_ERROR("CreateFromFile : bitmap size bad");
            return false;
        }
        // A mip that appears twice reuses its buffer, and the later pixels replace the earlier
        // ones.
        u8* buffer = MipBuffer(bitmap, mip);
        if (!buffer) return false;
        if (stored && !kvVFile_Read(file, buffer, bytes)) return false;
        if (mip == base && stored) baseRead = true;
        // A mip without stored pixels is marked too; when its buffer was just made, it counts as
        // written and holds zeros.
        bitmap->MipWritten[mip] = 1;
    }
}

// Declared ahead because ReadStream calls it for the alpha bitmap, which is a whole stream of its
// own.
kvBitmap* ReadAny(kvVFile* file, i32 mipSkip, int depth, bool streamOnly);

// The "KvBm" stream after its tag.
bool ReadStream(kvBitmap* bitmap, kvVFile* file, int depth) {
    u32 version = 0;
    if (!ReadUint(file, 1, version)) return false;
    // Only the high four bits must match; the low four are ignored. The writer stores 0x40.
    if ((version >> 4) != 4) {
        FILE_ERROR("CreateFromFile : incompatible KvBm version");
        return false;
    }
    u32 flags = 0;
    if (!kvBitmap_ReadInfo(bitmap, file, &flags)) return false;
    if (flags & kvBitmapFile::PaletteFollows) {
        bitmap->Info.Palette = Bitmap_Palette_CreateFromFile(file);
        if (!bitmap->Info.Palette) return false;
    }
    if (bitmap->Info.Format == kvPixelFormat_Wavelet) {
        FILE_ERROR("Kv 1.0 does not support Wavelet Images");
    } else {
        // The base mip and its tag must still be in the stream, or the header's size is
        // refused before any buffer is made; mips made from it later are never larger.
        u32 baseBytes = 0;
        if (!kvBitmap_MipBytes(bitmap->Info, bitmap->Info.FirstMip, baseBytes)) return false;
        // The extra byte is the mip's tag. A 64 x 64 bitmap at 4 bytes a pixel needs 16384 + 1
        // bytes left.
        if (static_cast<i64>(baseBytes) + 1 > Remaining(file)) {
            FILE_ERROR("CreateFromFile : bitmap size bad");
            return false;
        }
        if (!ReadMips(bitmap, file)) return false;
    }
    if (flags & kvBitmapFile::AlphaFollows) {
        // The outermost bitmap has depth 0, so a chain of up to four alpha bitmaps is read and a
        // fifth is refused.
        if (depth >= kMaxAlphaDepth) {
            FILE_ERROR("CreateFromFile : alpha bitmaps nested too deep");
            return false;
        }
        // Read unreduced: a mip skip of the owner drops its alpha bitmap anyway, and the two
        // must match in size here (locks read the alpha over the owner's rectangle).
        kvBitmap* alpha = ReadAny(file, 0, depth + 1, true);
        if (!alpha) return false;
        if (alpha->Info.Width != bitmap->Info.Width || alpha->Info.Height != bitmap->Info.Height) {
            FILE_ERROR("CreateFromFile : bitmap size bad");
            // Not attached to the owner yet, so it has to be released here; on the other failures
            // ReadAny destroys the record with what was stored in it.
            kvBitmap_Destroy(&alpha);
            return false;
        }
        bitmap->AlphaBitmap = alpha;
    }
    return true;
}

// Drops n mips: the new bitmap's mip j is the source's mip j + n, made first when the
// source held fewer mips. The source is released in every case.
kvBitmap* ApplyMipSkip(kvBitmap* source, i32 mipSkip) {
    i32 n = mipSkip == -1 ? loadDetail : mipSkip;
    // With nothing to drop, the source itself is handed back. So is a bitmap with CompressedSize
    // set, because its Mips[0] holds a file image and not rows of pixels that could be blitted.
    if (n <= 0 || source->CompressedSize) return source;
    n = std::min(n, kvBitmap_MaxMips - 1);  // no mip lies further down

    kvBitmap_Info info = source->Info;
    info.Width = std::max(1, source->Info.Width >> n);
    info.Height = std::max(1, source->Info.Height >> n);
    // Rounds the row up to a multiple of 4 pixels: a width of 50 with n = 1 becomes 25, with a
    // stride of 28.
    info.Stride = (info.Width + 3) & ~3;
    // Keeps j + n below kvBitmap_MaxMips for every mip j of the new bitmap, so the loop never
    // indexes the source past its mip array.
    info.LastMip = std::min(info.LastMip, kvBitmap_MaxMips - 1 - n);
    kvBitmap* scaled = kvBitmap_CreateFromInfo(&info);
    if (!scaled) {
        FILE_ERROR("failed to create bitmap for scaled mip of misc texture");
        kvBitmap_Destroy(&source);
        return nullptr;
    }
    // Not part of kvBitmap_Info, so kvBitmap_CreateFromInfo cannot carry it over.
    scaled->DriverMipCount = source->DriverMipCount;

    const i32 originalLast = source->Info.LastMip;
    bool ok = true;
    // i counts source mips, i - n the new ones. With LastMip 1 and n = 2, i runs over 2 and 3: mip
    // 2 is made from mip 1, its direct neighbour, and mip 3 from mip 3 - 2 = 1, since mip 2 was
    // not an original. i - n never exceeds the original LastMip, so each made mip comes from an
    // original one.
    for (i32 i = info.FirstMip + n; ok && i - n <= info.LastMip; ++i) {
        if (i > originalLast) ok = UpdateMips(source, i - 1 <= originalLast ? i - 1 : i - n, i);
        ok = ok && kvBitmap_BlitMipRect(source, i, 0, 0, scaled, i - n, 0, 0, -1, -1);
    }
    kvBitmap_Destroy(&source);
    // The return below hands this pointer to the caller, so a failure relies on kvBitmap_Destroy
    // setting it to null.
    if (!ok) kvBitmap_Destroy(&scaled);
    return scaled;
}

kvBitmap* ReadAny(kvVFile* file, i32 mipSkip, int depth, bool streamOnly) {
    std::array<char, 4> tag{};
    if (!kvVFile_Read(file, tag.data(), tag.size())) return nullptr;
    // A record to read into; every field that matters is set by the reader.
    kvBitmap* bitmap = kvBitmap_Create(1, 1, 1, kvPixelFormat_XRGB32);
    if (!bitmap) return nullptr;

    bool ok = false;
    if (tag == kTagPGBM) {
        kvBitmap_CreateFromPGBM(bitmap, file);
    } else if (tag == kTagKvBm) {
        ok = ReadStream(bitmap, file, depth);
    } else if (!streamOnly) {
        // Steps back over the four bytes, since the BMP and DDS readers parse their headers from
        // the first byte. Nested alpha bitmaps pass streamOnly and never get here.
        kvVFile_Seek(file, -4, 0);
        if (tag[0] == 'B' && tag[1] == 'M') ok = kvBitmap_ReadBMP(bitmap, file);
        else if (tag[0] == 'D' && tag[1] == 'D' && tag[2] == 'S') ok = kvBitmap_ReadDDS(bitmap, file);
    }
    if (!ok) {
        // A reader may stop halfway, so the record can hold a palette, mips or an alpha bitmap by
        // now; destroying it is the one cleanup for all these cases.
        kvBitmap_Destroy(&bitmap);
        return nullptr;
    }
    return ApplyMipSkip(bitmap, mipSkip);
}

// Mip i of a bitmap without its row gaps: ceil(Width / 2^i) pixels a row.
bool WriteMip(kvBitmap* bitmap, kvVFile* file, i32 mip) {
    const kvBitmap_Info info = kvBitmap_MipInfo(bitmap->Info, mip);
    const i64 bpp = Bpp(info.Format);
    const std::size_t rowBytes = static_cast<std::size_t>(info.Width * bpp);
    const std::size_t rows = static_cast<std::size_t>(info.Height);
    // Without gaps the buffer already has the file's layout and goes out in one write.
    if (info.Stride == info.Width) return WriteRaw(file, bitmap->Mips[mip], rowBytes * rows);

    // Rows are packed because kvBitmap_ReadInfo sets Stride to Width and ReadMips then reads a mip
    // as one block. With width 5, stride 8 and 4 bytes a pixel, 20 of every 32 bytes are kept.
    const i64 packedBytes = static_cast<i64>(rowBytes) * static_cast<i64>(rows);
    u8* packed = packedBytes <= kMaxBufferBytes ? static_cast<u8*>(Ram_Alloc(static_cast<u32>(std::max<i64>(packedBytes, 1))))
                                                : nullptr;
    if (!packed) {
        FILE_ERROR("Bitmap_WriteToFile : Ram_Alloc failed!");
        return false;
    }
    const std::size_t strideBytes = static_cast<std::size_t>(info.Stride * bpp);
    for (std::size_t y = 0; y < rows; ++y)
        std::memcpy(packed + y * rowBytes, bitmap->Mips[mip] + y * strideBytes, rowBytes);
    const bool ok = WriteRaw(file, packed, static_cast<std::size_t>(packedBytes));
    std::free(packed);
    return ok;
}

// Smallest k with 2^k >= value.
i32 CeilLog2(i32 value) {
    // 64 gives 6, 65 gives 7, and values of 1 or less give 0. The shift is done in 64 bits so that
    // 2^31 can still be compared.
    i32 k = 0;
    while (k < 31 && (i64{1} << k) < value) ++k;
    return k;
}

}  // namespace

// Affects later loads that pass -1; bitmaps already loaded keep their size.
void kvBitmap_SetLoadDetail(std::int32_t Detail) { loadDetail = Detail; }

// Reads from the current position and leaves the file open for the caller.
kvBitmap* kvBitmap_CreateFromFile(kvVFile* File, std::int32_t MipSkip) {
    if (!File || !File->file) return nullptr;
    return ReadAny(File, MipSkip, 0, false);
}

kvBitmap* kvBitmap_CreateFromFileName(kvVFile* Directory, const char* Name, std::int32_t MipSkip) {
    if (!Name) return nullptr;
    // Without a directory, Name is opened as a path on disk.
    kvVFile* file = Directory ? kvVFile_Open(Directory, Name, VFileOpen::ReadOnly)
                              : kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, Name, nullptr, VFileOpen::ReadOnly);
    if (!file) return nullptr;
    kvBitmap* bitmap = kvBitmap_CreateFromFile(file, MipSkip);
    kvVFile_Close(file);
    return bitmap;
}

// Reads flags, format, mips, sizes and the optional colour key, in the order kvBitmap_WriteInfo
// stores them. Info may be partly overwritten when this returns false, so the caller should
// discard the bitmap then.
bool kvBitmap_ReadInfo(kvBitmap* Bitmap, kvVFile* File, std::uint32_t* HeaderFlags) {
    if (!Bitmap) return false;
    u32 flags = 0, format = 0, mips = 0;
    if (!ReadUint(File, 1, flags) || !ReadUint(File, 1, format) || !ReadUint(File, 1, mips)) return false;
    if (format == kvPixelFormat_Invalid || !kvPixelFormat_IsValid(static_cast<kvPixelFormat>(format))) {
        FILE_ERROR("CreateFromFile : invalid pixel format");
        return false;
    }
    // The high four bits hold LastMip and the low four DriverMipCount: 0x31 means LastMip 3 and
    // one driver mip.
    const i32 lastMip = static_cast<i32>(mips >> 4);
    if (lastMip >= kvBitmap_MaxMips) {
        FILE_ERROR("CreateFromFile : invalid mip");
        return false;
    }

    u32 width = 0, height = 0;
    if (flags & kvBitmapFile::PowerOfTwoSizes) {
        u32 exponents = 0;
        if (!ReadUint(File, 1, exponents)) return false;
        // One byte holds both exponents, width in the high half: 0x86 gives 256 x 64. This flag
        // takes precedence over ByteSizes.
        width = u32{1} << (exponents >> 4);
        height = u32{1} << (exponents & 0x0F);
    } else if (flags & kvBitmapFile::ByteSizes) {
        if (!ReadUint(File, 1, width) || !ReadUint(File, 1, height)) return false;
    } else {
        if (!ReadUint(File, 2, width) || !ReadUint(File, 2, height)) return false;
    }

    kvBitmap_Info& info = Bitmap->Info;
    info.Format = static_cast<kvPixelFormat>(format);
    info.Width = static_cast<i32>(width);
    info.Height = static_cast<i32>(height);
    // Mips are stored without row gaps, so the stride has to equal the width for ReadMips to size
    // them correctly.
    info.Stride = info.Width;
    info.FirstMip = 0;
    info.LastMip = lastMip;
    info.HasColorKey = 0;
    info.ColorKey = 0;
    Bitmap->DriverMipCount = std::max<i32>(1, static_cast<i32>(mips & 0x0F));
    if (!SizeFits(info)) {
        FILE_ERROR("CreateFromFile : bitmap size bad");
        return false;
    }

    const i32 bpp = Bpp(info.Format);
    // The key is stored as one raw pixel of the bitmap's format, so its length is bpp; a format
    // without a byte size has no key to read.
    if ((flags & kvBitmapFile::ColorKeyFollows) && bpp > 0) {
        std::array<u8, 4> key{};
        if (!kvVFile_Read(File, key.data(), static_cast<std::uint64_t>(bpp))) return false;
        u8* cursor = key.data();
        info.HasColorKey = 1;
        info.ColorKey = kvPixelFormat_GetPixel(info.Format, cursor);
    }
    if (HeaderFlags) *HeaderFlags = flags;
    return true;
}

bool kvBitmap_WriteInfo(kvBitmap* Bitmap, kvVFile* File) {
    if (!Bitmap) return false;
    const kvBitmap_Info& info = Bitmap->Info;
    if (info.Width <= 0 || info.Height <= 0 || !kvPixelFormat_IsValid(info.Format)) return false;
    // LastMip shares a byte with DriverMipCount, so a value out of range must not reach the shift
    // below.
    if (info.LastMip < 0 || info.LastMip >= kvBitmap_MaxMips) return false;

    u32 flags = 0;
    if (info.Palette) flags |= kvBitmapFile::PaletteFollows;
    if (Bitmap->AlphaBitmap) flags |= kvBitmapFile::AlphaFollows;

    const i32 kw = CeilLog2(info.Width), kh = CeilLog2(info.Height);
    std::array<u8, 4> sizes{};
    std::size_t sizeBytes = 0;
    // Picks the shortest size form that fits. Each exponent has four bits, so 32768 is the largest
    // side here: 256 x 64 is stored as 8 * 16 + 6 = 0x86.
    if ((i64{1} << kw) == info.Width && (i64{1} << kh) == info.Height && kw <= 15 && kh <= 15) {
        flags |= kvBitmapFile::PowerOfTwoSizes;
        sizes[0] = static_cast<u8>(kw * 16 + kh);
        sizeBytes = 1;
    } else if (info.Width < 256 && info.Height < 256) {
        flags |= kvBitmapFile::ByteSizes;
        sizes = {static_cast<u8>(info.Width), static_cast<u8>(info.Height), 0, 0};
        sizeBytes = 2;
    } else if (info.Width <= 0xFFFF && info.Height <= 0xFFFF) {
        // Two bytes a side, low byte first: 300 x 200 becomes 2C 01 C8 00.
        sizes = {static_cast<u8>(info.Width), static_cast<u8>(info.Width >> 8), static_cast<u8>(info.Height),
                 static_cast<u8>(info.Height >> 8)};
        sizeBytes = 4;
    } else {
        return false;  // the stream holds no larger size
    }

    const i32 bpp = Bpp(info.Format);
    std::array<u8, 4> key{};
    if (info.HasColorKey && bpp > 0) {
        flags |= kvBitmapFile::ColorKeyFollows;
        u8* cursor = key.data();
        kvPixelFormat_PutPixel(info.Format, cursor, info.ColorKey);
    }
    // The clamp keeps a large DriverMipCount from spilling into the bits of LastMip.
    const u32 mips = static_cast<u32>(info.LastMip) << 4 | static_cast<u32>(std::clamp(Bitmap->DriverMipCount, 0, 15));
    // The && chain fixes the field order and stops at the first failed write.
    return WriteUint(File, flags, 1) && WriteUint(File, static_cast<u32>(info.Format), 1) && WriteUint(File, mips, 1) &&
           WriteRaw(File, sizes.data(), sizeBytes) &&
           (!(flags & kvBitmapFile::ColorKeyFollows) || WriteRaw(File, key.data(), static_cast<std::size_t>(bpp)));
}

kvBitmap_Palette* Bitmap_Palette_CreateFromFile(kvVFile* File) {
    u32 head = 0;
    // The low five bits of the first byte are the format, 0x20 means 256 entries, and 0x40 is
    // refused.
    if (!ReadUint(File, 1, head)) return nullptr;
    if (head & 0x40) {
        FILE_ERROR("Bitmap_Palette_CreateFromFile : codePal failed!");
        return nullptr;
    }
    // 256 does not fit into the count byte, so it has a flag of its own and no count byte follows.
    u32 count = 256;
    if (!(head & 0x20) && !ReadUint(File, 1, count)) return nullptr;
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(static_cast<kvPixelFormat>(head & 0x1F), static_cast<i32>(count));
    if (!palette) return nullptr;
    u8* bits = nullptr;
    kvPixelFormat format = kvPixelFormat_Invalid;
    i32 entries = 0;
    bool ok = kvBitmap_Palette_Lock(palette, &bits, &format, &entries) && bits;
    // Entry count and format are taken from the lock and not from the header, so the read matches
    // the buffer that was really made.
    ok = ok && kvVFile_Read(File, bits, static_cast<std::uint64_t>(entries) * static_cast<std::uint64_t>(Bpp(format)));
    // Unlocks even after a failed read, and before the palette is destroyed; LockCount is 0 when
    // the lock itself failed.
    if (palette->LockCount) ok = kvBitmap_Palette_UnLock(palette) && ok;
    if (!ok) kvBitmap_Palette_Destroy(&palette);
    return palette;
}

bool kvBitmap_Palette_WriteToFile(kvBitmap_Palette* Palette, kvVFile* File) {
    if (!Palette || !File) return false;
    u8* bits = nullptr;
    kvPixelFormat format = kvPixelFormat_Invalid;
    i32 count = 0;
    if (!kvBitmap_Palette_Lock(Palette, &bits, &format, &count)) return false;
    const i32 bpp = Bpp(format);
    // The format must fit the five bits of the first byte, and the count must be one the count
    // byte or the 256 flag can express.
    bool ok = bits && bpp > 0 && count > 0 && count <= 256 && format <= 0x1F;
    if (ok) {
        ok = WriteUint(File, static_cast<u32>(format) | (count == 256 ? 0x20u : 0u), 1) &&
             (count == 256 || WriteUint(File, static_cast<u32>(count), 1)) &&
             WriteRaw(File, bits, static_cast<std::size_t>(count) * static_cast<std::size_t>(bpp));
    }
    // The unlock stands first so that a failed write cannot skip it.
    return kvBitmap_Palette_UnLock(Palette) && ok;
}

// Expects the file at the "BM" bytes. Fills Info, the palette and mip 0; on failure the record may
// be partly filled and the caller destroys it.
bool kvBitmap_ReadBMP(kvBitmap* Bitmap, kvVFile* File) {
    if (!Bitmap) return false;
    std::array<std::byte, 14> fileHeader{};
    std::array<std::byte, 40> infoHeader{};
    if (!kvVFile_Read(File, fileHeader.data(), fileHeader.size()) ||
        !kvVFile_Read(File, infoHeader.data(), infoHeader.size()))
        return false;
    LeReader head(fileHeader);
    head.Seek(10);
    const u32 pixelOffset = head.U32();
    LeReader bmih(infoHeader);
    const u32 headerSize = bmih.U32();
    const i32 width = bmih.I32();
    const i32 height = bmih.I32();
    bmih.U16();  // planes
    const u32 bitCount = bmih.U16();
    const u32 compression = bmih.U32();
    bmih.Seek(32);
    const u32 colorsUsed = bmih.U32();
    if (!head.Ok() || !bmih.Ok()) return false;

    // Longer headers are accepted and their extra bytes skipped, 68 for a 108-byte header. The
    // test against 40 comes first because the unsigned subtraction would wrap.
    if (headerSize < 40 || static_cast<i64>(headerSize - 40) > Remaining(File)) {
        FILE_ERROR("CreateFromFile : bmih size bad");
        return false;
    }
    if (!Skip(File, headerSize - 40)) return false;
    if (compression != 0) {
        FILE_ERROR("CreateFromFile : only BI_RGB BMP compression supported");
        return false;
    }
    kvBitmap_Info& info = Bitmap->Info;
    switch (bitCount) {
        case 8: info.Format = kvPixelFormat_Pal8; break;
        case 16: info.Format = kvPixelFormat_RGB555; break;
        case 24: info.Format = kvPixelFormat_BGR24; break;
        case 32: info.Format = kvPixelFormat_XRGB32; break;
        default: return false;
    }

    i64 tableBytes = 0;
    if (bitCount == 8) {
        // Zero colours used means the full table of 256.
        const u32 count = colorsUsed ? colorsUsed : 256;
        if (count > 256) {  // an 8-bit index reaches no further
            FILE_ERROR("CreateFromFile : bitmap size bad");
            return false;
        }
        kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, static_cast<i32>(count));
        if (!palette) return false;
        info.Palette = palette;  // released with the record on failure
        u8* bits = nullptr;
        if (!kvBitmap_Palette_Lock(palette, &bits, nullptr, nullptr)) return false;
        // The table's blue, green, red, reserved bytes are the format's own layout.
        const bool read = bits && kvVFile_Read(File, bits, std::uint64_t{count} * 4);
        // The unlock is evaluated first so that a failed read still releases the lock.
        if (!kvBitmap_Palette_UnLock(palette) || !read) return false;
        tableBytes = i64{count} * 4;
    }

    // Bytes between the colour table and the pixels. An offset of 1078 with a 40-byte header and
    // 256 colours leaves 1078 - 14 - 40 - 1024 = 0; a negative gap would put the pixels inside the
    // headers.
    const i64 gap = static_cast<i64>(pixelOffset) - 14 - static_cast<i64>(headerSize) - tableBytes;
    if (gap < 0 || gap > std::numeric_limits<i32>::max()) {
        FILE_ERROR("CreateFromFile : bPad bad");
        return false;
    }
    if (!Skip(File, gap)) return false;

    const i64 w = width <= 0 ? 1 : width;
    // Negated in 64 bits, because the smallest 32-bit height has no positive 32-bit counterpart.
    const i64 h = height == 0 ? 1 : (height < 0 ? -static_cast<i64>(height) : height);
    const i64 stride = (w + 3) & ~i64{3};
    if (h > std::numeric_limits<i32>::max() || stride > std::numeric_limits<i32>::max()) {
        FILE_ERROR("CreateFromFile : bitmap size bad");
        return false;
    }
    const i64 bpp = Bpp(info.Format);
    // File rows are padded to 4 bytes, buffer rows to 4 pixels. Width 5 at 24 bits takes 16 bytes
    // in the file and 8 * 3 = 24 in the buffer, so rows are copied one at a time.
    const i64 fileRow = (bpp * w + 3) & ~i64{3};
    // Every row the header announces must be in the file before the buffer for them is made.
    if (h > Remaining(File) / fileRow) {  // a row is at least 4 bytes
        FILE_ERROR("CreateFromFile : bitmap size bad");
        return false;
    }
    info.Width = static_cast<i32>(w);
    info.Height = static_cast<i32>(h);
    info.Stride = static_cast<i32>(stride);
    info.FirstMip = info.LastMip = 0;
    info.HasColorKey = 0;
    info.ColorKey = 0;
    if (!SizeFits(info)) {
        FILE_ERROR("CreateFromFile : bitmap size bad");
        return false;
    }
    u8* pixels = MipBuffer(Bitmap, 0);
    if (!pixels) return false;

    const i64 bufferRow = stride * bpp;  // never shorter: both are whole pixels rounded up to 4 bytes
    for (i64 row = 0; row < h; ++row) {
        // A positive height stores the bottom row first: with h = 3, file row 0 goes to buffer row
        // 2. A negative height is already top-down.
        const i64 target = height > 0 ? h - 1 - row : row;
        if (!kvVFile_Read(File, pixels + target * bufferRow, static_cast<std::uint64_t>(std::min(fileRow, bufferRow))))
            return false;
    }
    Bitmap->MipWritten[0] = 1;
    return true;
}

// Keeps the DDS file whole, header included, in Mips[0] and records its length in CompressedSize;
// the header is parsed just to fill Info and to check sizes.
bool kvBitmap_ReadDDS(kvBitmap* Bitmap, kvVFile* File) {
    if (!Bitmap || !File || !File->file) return false;
    // This is the size of the whole file, and as many bytes are read further down, so the DDS data
    // has to begin at the start of the file.
    const std::uint64_t size = File->file->GetProperties().size;
    if (size == 0) return false;
    if (size > static_cast<std::uint64_t>(kMaxBufferBytes)) {
        FILE_ERROR("CreateFromFile : bitmap size bad");
        return false;
    }
    std::array<std::byte, 128> header{};
    if (!kvVFile_Read(File, header.data(), header.size())) return false;
    // Goes back so that the read of the whole file below includes the header.
    kvVFile_Seek(File, -128, 0);

    LeReader reader(header);
    reader.Seek(8);
    const u32 flags = reader.U32();
    // DDS stores the height before the width.
    const u32 height = reader.U32();
    const u32 width = reader.U32();
    reader.Seek(28);
    const u32 mipCount = reader.U32();
    reader.Seek(80);
    const u32 pixelFlags = reader.U32();
    std::array<char, 4> fourCC{};
    for (char& c : fourCC) c = static_cast<char>(reader.U8());
    const u32 bitCount = reader.U32();
    if (!reader.Ok()) return false;

    kvBitmap_Info& info = Bitmap->Info;
    // The upper bound leaves room for the + 3 in the stride, which would otherwise overflow 32
    // bits.
    if (width == 0 || height == 0 || width > 0x7FFFFFF0u || height > 0x7FFFFFF0u) {
        FILE_ERROR("CreateFromFile : bitmap size bad");
        return false;
    }
    info.Width = static_cast<i32>(width);
    info.Height = static_cast<i32>(height);
    info.Stride = (info.Width + 3) & ~3;
    info.HasColorKey = 0;
    info.ColorKey = 0;
    info.FirstMip = info.LastMip = 0;
    // The count includes the base level: 4 gives LastMip 3, 0 gives 0, and 10 is cut to 7.
    if (flags & 0x20000) info.LastMip = static_cast<i32>(std::clamp<i64>(i64{mipCount} - 1, 0, 7));

    info.Format = kvPixelFormat_Invalid;
    if (flags & 0x1000) {
        const bool opaque = fourCC == std::array<char, 4>{'D', 'X', 'T', '1'};
        const bool alpha = fourCC[0] == 'D' && fourCC[1] == 'X' && fourCC[2] == 'T' && fourCC[3] >= '2' &&
                           fourCC[3] <= '5';
        // For block-compressed files Format names the matching 32-bit layout, with or without
        // alpha, while the stored bytes stay compressed.
        if (pixelFlags & 0x40) info.Format = (pixelFlags & 0x1) ? kvPixelFormat_ARGB32 : kvPixelFormat_XRGB32;
        else if ((pixelFlags & 0x4) && opaque) info.Format = kvPixelFormat_XRGB32;
        else if ((pixelFlags & 0x4) && alpha) info.Format = kvPixelFormat_ARGB32;
    }
    if (info.Format == kvPixelFormat_Invalid) return false;
    Bitmap->DriverFlags = info.Format == kvPixelFormat_ARGB32 ? 0x90002u : 0x80002u;
    if (!SizeFits(info)) {
        FILE_ERROR("CreateFromFile : bitmap size bad");
        return false;
    }

    // Every level the bitmap claims must be in the file after the header: rows of the
    // header's bit count, or 4 x 4 blocks of 8 bytes (DXT1) or 16 (DXT2 to DXT5).
    const bool rows = (pixelFlags & 0x40) != 0;
    const i64 blockBytes = fourCC[3] == '1' ? 8 : 16;
    if (rows && (bitCount == 0 || bitCount > 32 || bitCount % 8 != 0)) {
        FILE_ERROR("CreateFromFile : bitmap size bad");
        return false;
    }
    i64 levelBytes = 0;
    for (i32 i = info.FirstMip; i <= info.LastMip; ++i) {
        const i64 w = std::max<i64>(1, i64{width} >> i), h = std::max<i64>(1, i64{height} >> i);
        // Sides round up to whole blocks, so small levels still cost one block. A DXT1 image of 8
        // x 8 with LastMip 3 needs 32 + 8 + 8 + 8 = 56 bytes.
        levelBytes += rows ? w * (bitCount / 8) * h : ((w + 3) / 4) * ((h + 3) / 4) * blockBytes;
    }
    // The file stands at the header again, so its 128 bytes are part of Remaining and are taken
    // off.
    if (levelBytes > Remaining(File) - static_cast<i64>(header.size())) {
        FILE_ERROR("CreateFromFile : bitmap size bad");
        return false;
    }

    auto* bytes = static_cast<u8*>(Ram_Alloc(static_cast<u32>(size)));
    if (!bytes) return false;
    if (!kvVFile_Read(File, bytes, size)) {
        std::free(bytes);
        return false;
    }
    // Releases a buffer the record may already have before its pointer is replaced.
    std::free(Bitmap->Mips[0]);
    Bitmap->Mips[0] = bytes;
    Bitmap->MipWritten[0] = 1;
    // A nonzero value marks Mips[0] as a file image: ApplyMipSkip then leaves the bitmap alone and
    // kvBitmap_WriteToFile copies the bytes out unchanged.
    Bitmap->CompressedSize = static_cast<u32>(size);
    return true;
}

bool kvBitmap_CreateFromPGBM(kvBitmap* Bitmap, kvVFile* File) {
    (void)Bitmap;
    u32 word = 0;
    for (int i = 0; i < 7; ++i)
        if (!ReadUint(File, 4, word)) break;
    return false;
}

bool kvBitmap_WriteToFile(kvBitmap* Bitmap, kvVFile* File) {
    if (!Bitmap || !File || !File->file || Bitmap->LockOwner) return false;
    if (Bitmap->CompressedSize) return Bitmap->Mips[0] && WriteRaw(File, Bitmap->Mips[0], Bitmap->CompressedSize);
    // Fetches the driver copy first, since the mips below are written from system memory.
    if (Bitmap->THandle && !Update_DriverToSystem(Bitmap)) {
        FILE_ERROR("WriteToFile : Update_DriverToSystem");
        return false;
    }
    const kvBitmap_Info& info = Bitmap->Info;
    if (!WriteRaw(File, kTagKvBm.data(), kTagKvBm.size()) || !WriteUint(File, 0x40, 1) ||
        !kvBitmap_WriteInfo(Bitmap, File))
        return false;
    if (info.Palette && !kvBitmap_Palette_WriteToFile(info.Palette, File)) return false;

    if (info.Format == kvPixelFormat_Wavelet) {
        FILE_ERROR("Kv 1.0 does not support Wavelet Images");
    } else {
        for (i32 i = std::max(info.FirstMip, 0); i <= info.LastMip && i < kvBitmap_MaxMips; ++i) {
            // Mips not marked as written are left out, tag included, while the base mip needs just
            // its buffer. With mips 0 and 2 written out of 0 to 3, the tags are 00, 02 and 0F.
            if ((i != info.FirstMip && !Bitmap->MipWritten[i]) || !Bitmap->Mips[i]) continue;
            // The bare index leaves 0x10 and 0x20 clear, which tells ReadMips that unfiltered
            // pixels follow.
            if (!WriteUint(File, static_cast<u32>(i), 1) || !WriteMip(Bitmap, File, i)) return false;
        }
        if (!WriteUint(File, kEndTag, 1)) return false;
    }
    // The alpha bitmap follows as a complete stream with its own tag, which is how ReadStream
    // reads it back.
    return !Bitmap->AlphaBitmap || kvBitmap_WriteToFile(Bitmap->AlphaBitmap, File);
}
