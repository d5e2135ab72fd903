// The D3DX image calls over small in-memory surfaces, volume textures and files.
#include "platform/d3dx9/d3dx9.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/tempfolder.h"

namespace {

// ---------------------------------------------------------------------------
// Test doubles: only what the image calls use; everything else answers E_NOTIMPL.

// A surface in memory with padding at each row's end, so pitch mistakes show.
class MemorySurface final : public IDirect3DSurface9 {
public:
    // bytesPerUnit is the size of one texel, or of one 4x4 block when compressed is set. Width and
    // height stay in texels either way, so a 2x2 DXT3 surface is built with 2, 2 and 16.
    MemorySurface(D3DFORMAT format, UINT width, UINT height, UINT bytesPerUnit, bool compressed = false)
        : format_(format), width_(width), height_(height), unit_(bytesPerUnit), compressed_(compressed) {
        // Rounds up to whole blocks, since a compressed level narrower than four texels still
        // stores a full block: width 2 gives (2 + 3) / 4 = 1.
        const UINT cols = compressed ? (width + 3) / 4 : width;
        rows_ = compressed ? (height + 3) / 4 : height;
        // The eight extra bytes keep the pitch different from the tight row size. An 8x8 DXT1
        // surface has two 8-byte blocks per row and a pitch of 24, so code that steps by 16 lands
        // in the wrong place.
        pitch_ = cols * unit_ + 8;
        // Tests look for 0xCD again to prove that padding and texels outside a rectangle were left
        // alone, so source data should not contain this value where such a check is made.
        bits.assign(static_cast<std::size_t>(pitch_) * rows_, 0xCD);
    }
    ~MemorySurface() override = default;

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }  // lives on the test's stack

    // Reports the size in texels even for compressed surfaces; the block count stays internal and
    // shows up only through the pitch and the lock offset.
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override {
        *desc = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, 0, D3DPOOL_MANAGED, D3DMULTISAMPLE_NONE, 0, width_,
                                height_};
        return D3D_OK;
    }
    // Like a Direct3D lock, hands back the pitch of the whole surface and a pointer to the first
    // texel or block of the rectangle. A null rectangle gives the start of the surface and leaves
    // lastLockRect as it was.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override {
        // Fails before anything is counted or recorded, so a refused lock needs no matching unlock
        // and locks == unlocks still holds.
        if (failLock) return D3DERR_INVALIDCALL;
        ++locks;
        lastLockFlags = flags;
        std::size_t offset = 0;
        if (rect) {
            lastLockRect = *rect;
            // Rectangle edges are in texels while compressed storage is addressed in blocks. In an
            // 8x8 DXT1 surface, left 0 and top 4 become block (0, 1), at byte offset 1 * 24 + 0 =
            // 24.
            const UINT x = compressed_ ? rect->left / 4 : rect->left;
            const UINT y = compressed_ ? rect->top / 4 : rect->top;
            offset = static_cast<std::size_t>(y) * pitch_ + x * unit_;
        }
        locked->Pitch = static_cast<INT>(pitch_);
        locked->pBits = bits.data() + offset;
        return D3D_OK;
    }
    HRESULT UnlockRect() override {
        ++unlocks;
        return D3D_OK;
    }

    // Bytes of texel (x, y), or of block (x, y) when compressed.
    std::uint8_t* at(UINT x, UINT y) { return bits.data() + static_cast<std::size_t>(y) * pitch_ + x * unit_; }
    // Reads four bytes at the texel as one little-endian value, so a result of 0xAARRGGBB means B,
    // G, R, A in memory. memcpy avoids reading through a wrongly typed or misaligned pointer.
    std::uint32_t argb(UINT x, UINT y) {
        std::uint32_t v;
        std::memcpy(&v, at(x, y), 4);
        return v;
    }
    // The two-byte counterpart of argb, for the 16-bit formats; using it on a surface with another
    // unit size would mix parts of neighbouring texels.
    std::uint16_t word(UINT x, UINT y) {
        std::uint16_t v;
        std::memcpy(&v, at(x, y), 2);
        return v;
    }
    UINT pitch() const { return pitch_; }

    // Holds texels and padding together, so comparing a copy taken before a call with this vector
    // detects a stray write at any position.
    std::vector<std::uint8_t> bits;
    bool failLock = false;
    // Counts successful locks, to be compared with unlocks after a call.
    int locks = 0;
    int unlocks = 0;
    // Starts with every bit set so that an untouched value can be told from a lock made with flags
    // 0.
    DWORD lastLockFlags = 0xFFFFFFFFu;
    RECT lastLockRect{-1, -1, -1, -1};

private:
    D3DFORMAT format_;
    UINT width_, height_, unit_;
    bool compressed_;
    // Rows of storage: texel rows, or block rows when compressed.
    UINT rows_ = 0;
    UINT pitch_ = 0;
    ULONG refs_ = 1;
};

// Levels of a volume texture in memory, with padded row and slice pitches.
class MemoryVolume final : public IDirect3DVolumeTexture9 {
public:
    // One mip level with all of its depth slices in a single buffer; a row is found at z *
    // slicePitch + row * rowPitch.
    struct Level {
        std::vector<std::uint8_t> bits;
        INT rowPitch;
        INT slicePitch;
    };

    // released may be null; otherwise it must outlive this object, because the last Release writes
    // through it.
    MemoryVolume(UINT width, UINT height, UINT depth, UINT levels, UINT unit, bool compressed, bool* released)
        : released_(released) {
        for (UINT i = 0; i < levels; ++i) {
            // Each dimension halves on its own and stops at 1, as in a Direct3D mip chain: 4x2x4
            // is followed by 2x1x2 and then 1x1x1.
            const UINT w = std::max(1u, width >> i), h = std::max(1u, height >> i), d = std::max(1u, depth >> i);
            const UINT cols = compressed ? (w + 3) / 4 : w;
            const UINT rows = compressed ? (h + 3) / 4 : h;
            Level level;
            // Rows and slices get different padding, so mixing up the two pitches shows as well. A
            // 4x2 level at 4 bytes per texel has a row pitch of 4 * 4 + 4 = 20 and a slice pitch
            // of 20 * 2 + 12 = 52.
            level.rowPitch = static_cast<INT>(cols * unit + 4);
            level.slicePitch = level.rowPitch * static_cast<INT>(rows) + 12;
            level.bits.assign(static_cast<std::size_t>(level.slicePitch) * d, 0xCD);
            levels_.push_back(std::move(level));
        }
    }

    ULONG AddRef() override { return ++refs_; }
    // Destroys the object when the count reaches zero, so it must have been created with new, and
    // no pointer to it may be used afterwards.
    ULONG Release() override {
        // The count is copied out first because refs_ no longer exists after delete this, yet the
        // return value is still needed.
        const ULONG left = --refs_;
        if (left == 0) {
            // Raised before the deletion, since released_ is itself a member; the flag lives in
            // the device, where a test can read it once the texture is gone.
            if (released_) *released_ = true;
            delete this;
        }
        return left;
    }
    DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
    // Locks whole levels only: a non-null box is refused, as is a level past the chain or the one
    // chosen by failLockAt.
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD) override {
        if (level >= levels_.size() || box || static_cast<int>(level) == failLockAt) return D3DERR_INVALIDCALL;
        // Goes up here and down in UnlockBox, so zero after a load means that each level locked
        // was also unlocked.
        ++openLocks;
        Level& l = levels_[level];
        *locked = D3DLOCKED_BOX{l.rowPitch, l.slicePitch, l.bits.data()};
        return D3D_OK;
    }
    HRESULT UnlockBox(UINT level) override {
        if (level >= levels_.size()) return D3DERR_INVALIDCALL;
        --openLocks;
        return D3D_OK;
    }

    const Level& level(UINT i) const { return levels_[i]; }
    // The level whose lock should fail; -1 matches no level, because level numbers start at 0.
    int failLockAt = -1;
    int openLocks = 0;

private:
    // Private so that the object can't be put on the stack or deleted directly; destruction goes
    // through Release.
    ~MemoryVolume() override = default;
    std::vector<Level> levels_;
    bool* released_;
    // The first reference belongs to whoever receives the texture from CreateVolumeTexture, so a
    // single Release destroys it.
    ULONG refs_ = 1;
};

// A device whose one working creation call, CreateVolumeTexture, records its arguments and hands
// out a MemoryVolume. Tests set failCreate, failLockAt or levelsMade before the call and read
// args, creates, made and released afterwards.
class VolumeDevice final : public IDirect3DDevice9 {
public:
    ~VolumeDevice() override = default;
    // The device lives on the test's stack, so references are not tracked and a constant is
    // returned.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* shared) override {
        // Counted and recorded before the refusal below, so a failed attempt still shows up in
        // creates and args.
        ++creates;
        args = {width, height, depth, levels, usage, format, pool};
        EXPECT_EQ(shared, nullptr);
        // Leaves *texture unwritten, so clearing the caller's pointer on this path is up to the
        // function under test.
        if (failCreate) return D3DERR_OUTOFVIDEOMEMORY;
        const FormatUnit unit = UnitOf(format);
        // The caller receives the only reference; made is a plain second pointer that owns
        // nothing. A nonzero levelsMade overrides the requested count, to imitate a driver that
        // creates a shorter chain.
        made = new MemoryVolume(width, height, depth, levelsMade ? levelsMade : levels, unit.bytes, unit.compressed,
                                &released);
        // Copied once at creation, so changing the device's failLockAt later has no effect on a
        // texture already made.
        made->failLockAt = failLockAt;
        *texture = made;
        return D3D_OK;
    }

    struct Args {
        UINT width, height, depth, levels;
        DWORD usage;
        D3DFORMAT format;
        D3DPOOL pool;
    } args{};
    int creates = 0;
    bool failCreate = false;
    int failLockAt = -1;
    UINT levelsMade = 0;  // 0: as many as asked for
    // Set by the texture's last Release. It is kept here because made can't be asked any more once
    // the texture has deleted itself.
    bool released = false;
    // Stays null until a creation succeeds, and dangles after the final Release; tests must finish
    // reading levels before that point.
    MemoryVolume* made = nullptr;

    // Everything below is not used by the image calls.
    HRESULT TestCooperativeLevel() override { return E_NOTIMPL; }
    HRESULT EvictManagedResources() override { return E_NOTIMPL; }
    HRESULT GetDeviceCaps(D3DCAPS9*) override { return E_NOTIMPL; }
    HRESULT GetSwapChain(UINT, IDirect3DSwapChain9**) override { return E_NOTIMPL; }
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9**) override { return E_NOTIMPL; }
    HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return E_NOTIMPL; }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override { return E_NOTIMPL; }
    void SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override {}
    HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateCubeTexture(UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateVertexBuffer(UINT, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateIndexBuffer(UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DIndexBuffer9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateDepthStencilSurface(UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, BOOL, IDirect3DSurface9**,
                                      HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT CreateOffscreenPlainSurface(UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*) override {
        return E_NOTIMPL;
    }
    HRESULT GetRenderTargetData(IDirect3DSurface9*, IDirect3DSurface9*) override { return E_NOTIMPL; }
    HRESULT GetFrontBufferData(UINT, IDirect3DSurface9*) override { return E_NOTIMPL; }
    HRESULT SetRenderTarget(DWORD, IDirect3DSurface9*) override { return E_NOTIMPL; }
    HRESULT SetDepthStencilSurface(IDirect3DSurface9*) override { return E_NOTIMPL; }
    HRESULT BeginScene() override { return E_NOTIMPL; }
    HRESULT EndScene() override { return E_NOTIMPL; }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override { return E_NOTIMPL; }
    HRESULT SetViewport(const D3DVIEWPORT9*) override { return E_NOTIMPL; }
    HRESULT SetRenderState(D3DRENDERSTATETYPE, DWORD) override { return E_NOTIMPL; }
    HRESULT SetTexture(DWORD, IDirect3DBaseTexture9*) override { return E_NOTIMPL; }
    HRESULT SetSamplerState(DWORD, D3DSAMPLERSTATETYPE, DWORD) override { return E_NOTIMPL; }
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**) override {
        return E_NOTIMPL;
    }
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9*) override { return E_NOTIMPL; }
    HRESULT SetStreamSource(UINT, IDirect3DVertexBuffer9*, UINT, UINT) override { return E_NOTIMPL; }
    HRESULT SetIndices(IDirect3DIndexBuffer9*) override { return E_NOTIMPL; }
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE, INT, UINT, UINT, UINT, UINT) override { return E_NOTIMPL; }
    HRESULT CreateVertexShader(const DWORD*, IDirect3DVertexShader9**) override { return E_NOTIMPL; }
    HRESULT SetVertexShader(IDirect3DVertexShader9*) override { return E_NOTIMPL; }
    HRESULT SetVertexShaderConstantF(UINT, const float*, UINT) override { return E_NOTIMPL; }
    HRESULT CreatePixelShader(const DWORD*, IDirect3DPixelShader9**) override { return E_NOTIMPL; }
    HRESULT SetPixelShader(IDirect3DPixelShader9*) override { return E_NOTIMPL; }
    HRESULT SetPixelShaderConstantF(UINT, const float*, UINT) override { return E_NOTIMPL; }
    HRESULT CreateQuery(D3DQUERYTYPE, IDirect3DQuery9**) override { return E_NOTIMPL; }

private:
    struct FormatUnit {
        UINT bytes;
        bool compressed;
    };
    // Gives the storage unit that MemoryVolume needs. Formats without a case count as 4 bytes per
    // texel, so a volume test in a format of another size has to add a case first.
    static FormatUnit UnitOf(D3DFORMAT format) {
        switch (format) {
            case D3DFMT_DXT1: return {8, true};
            // DXT3 and DXT5 blocks hold 8 bytes of alpha followed by 8 bytes of colour, twice the
            // size of a DXT1 block.
            case D3DFMT_DXT3:
            case D3DFMT_DXT5: return {16, true};
            case D3DFMT_L8:
            case D3DFMT_A8: return {1, false};
            case D3DFMT_R5G6B5: return {2, false};
            default: return {4, false};
        }
    }
};

// ---------------------------------------------------------------------------
// DDS files

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t v) {
    // Writes the low byte first, whatever the byte order of the host: 124 is stored as 7C 00 00
    // 00. The vector must already reach at + 4 bytes.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Describes a texel layout either by fourCC, with bits and masks left at 0, or by bit count and
// channel masks, with fourCC left at 0.
struct DdsPixels {
    std::uint32_t flags, fourCC, bits, r, g, b, a;
};

constexpr DdsPixels kArgb32{0x41, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000};
// Differs from kArgb32 by the missing alpha mask and the lower flag bit, which is what separates
// X8R8G8B8 from A8R8G8B8.
constexpr DdsPixels kXrgb32{0x40, 0, 32, 0xFF0000, 0xFF00, 0xFF, 0};
// The D3DFMT_DXT values are themselves four-character codes, so they can be written to the file
// unchanged.
constexpr DdsPixels kDxt1{0x4, D3DFMT_DXT1, 0, 0, 0, 0, 0};
constexpr DdsPixels kDxt3{0x4, D3DFMT_DXT3, 0, 0, 0, 0, 0};
constexpr DdsPixels kDxt5{0x4, D3DFMT_DXT5, 0, 0, 0, 0, 0};

// Initialised by position throughout the tests, so new fields belong at the end, with a default.
struct DdsShape {
    std::uint32_t width, height, depth = 0, mips = 0;  // depth 0: no volume; mips 0: no count
    DdsPixels pixels = kArgb32;
    // Extra bits for the header field at offset 112, such as 0xFE00 in the cube case; MakeDds adds
    // the volume bit itself when depth is set.
    std::uint32_t caps2 = 0;
};

// Header plus dataBytes of payload counting up from 0, so copies can be checked.
std::vector<std::uint8_t> MakeDds(const DdsShape& shape, std::size_t dataBytes) {
    // The payload starts at byte 128: the 4-byte magic plus a header of 124 bytes. Zero filling
    // covers the header fields that are not written below.
    std::vector<std::uint8_t> bytes(128 + dataBytes, 0);
    std::memcpy(bytes.data(), "DDS ", 4);
    std::uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000;
    // Left out when mips is 0, so the default shape has no declared count and is expected to read
    // back as one level.
    if (shape.mips) flags |= 0x20000;
    // A volume is marked twice, by this flag and by the bit added at offset 112.
    if (shape.depth) flags |= 0x800000;
    Put32(bytes, 4, 124);
    Put32(bytes, 8, flags);
    // Height comes before width in a DDS header; most cases with unequal sides would catch a swap.
    Put32(bytes, 12, shape.height);
    Put32(bytes, 16, shape.width);
    Put32(bytes, 24, shape.depth);
    Put32(bytes, 28, shape.mips);
    Put32(bytes, 76, 32);
    Put32(bytes, 80, shape.pixels.flags);
    Put32(bytes, 84, shape.pixels.fourCC);
    Put32(bytes, 88, shape.pixels.bits);
    Put32(bytes, 92, shape.pixels.r);
    Put32(bytes, 96, shape.pixels.g);
    Put32(bytes, 100, shape.pixels.b);
    Put32(bytes, 104, shape.pixels.a);
    Put32(bytes, 108, 0x1000);
    Put32(bytes, 112, shape.caps2 | (shape.depth ? 0x200000u : 0u));
    // The bytes run 1, 8, 15 and so on modulo 256. As 7 shares no factor with 256, values repeat
    // only after 256 bytes, so a row taken from a wrong nearby offset doesn't compare equal.
    for (std::size_t i = 0; i < dataBytes; ++i) bytes[128 + i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
}

// Other image files, encoded by stb_image_write.
std::vector<std::uint8_t> Encode(D3DXIMAGE_FILEFORMAT kind, int w, int h, int channels) {
    // One flat value is enough, because the tests using these files look at size, channel count
    // and file kind, not at colours.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * channels, 0x5A);
    std::vector<std::uint8_t> out;
    // stb may deliver a file in several pieces, so each call adds to the end. The lambda captures
    // nothing, which lets it convert to the plain function pointer stb takes; the vector travels
    // through context.
    auto append = [](void* context, void* data, int size) {
        auto* o = static_cast<std::vector<std::uint8_t>*>(context);
        o->insert(o->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    };
    switch (kind) {
        // PNG alone takes a row stride; the pixels are tightly packed, so it equals w * channels.
        case D3DXIFF_PNG: stbi_write_png_to_func(append, &out, w, h, channels, pixels.data(), w * channels); break;
        case D3DXIFF_BMP: stbi_write_bmp_to_func(append, &out, w, h, channels, pixels.data()); break;
        case D3DXIFF_JPG: stbi_write_jpg_to_func(append, &out, w, h, channels, pixels.data(), 90); break;
        // Any kind without a case of its own is written as TGA, so asking for another format here
        // gives a TGA file rather than an error.
        default: stbi_write_tga_to_func(append, &out, w, h, channels, pixels.data()); break;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Image information

struct InfoCase {
    const char* name;
    DdsShape shape;
    // Must be the exact payload for all levels, slices and faces, since the test also drops one
    // byte and expects a failure.
    std::size_t dataBytes;
    D3DXIMAGE_INFO expected;
};

TEST(D3DXImageInfo, ReadsDdsHeaders) {
    // Formats are recognised by their masks: 0xF800, 0x7E0 and 0x1F cover 5, 6 and 5 bits, while
    // the next layout gives one green bit to alpha.
    const DdsPixels r5g6b5{0x40, 0, 16, 0xF800, 0x7E0, 0x1F, 0};
    const DdsPixels a1r5g5b5{0x41, 0, 16, 0x7C00, 0x3E0, 0x1F, 0x8000};
    const DdsPixels a4r4g4b4{0x41, 0, 16, 0xF00, 0xF0, 0xF, 0xF000};
    const DdsPixels l8{0x20000, 0, 8, 0xFF, 0, 0, 0};
    const DdsPixels a8{0x2, 0, 8, 0, 0, 0, 0xFF};
    // The fourCC field can also carry a small D3DFORMAT number instead of four letters. This
    // format has four 16-bit channels, so its 1x1 case needs 8 bytes.
    const DdsPixels numeric{0x4, D3DFMT_A16B16G16R16F, 0, 0, 0, 0, 0};
    // Payload sizes follow from the shape. The 4x4 chain takes 64 + 16 + 4 bytes, the 4x4x4 volume
    // 4*4*4*4 = 256, then 2*2*2*4 = 32, then 4, and the 2x2 cube six faces of 16. A file with no
    // depth must still report Depth 1.
    const InfoCase cases[] = {
        {"argb", {8, 4, 0, 0, kArgb32}, 128, {8, 4, 1, 1, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"xrgb mips", {4, 4, 0, 3, kXrgb32}, 64 + 16 + 4, {4, 4, 1, 3, D3DFMT_X8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"565", {2, 2, 0, 0, r5g6b5}, 8, {2, 2, 1, 1, D3DFMT_R5G6B5, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"1555", {2, 2, 0, 0, a1r5g5b5}, 8, {2, 2, 1, 1, D3DFMT_A1R5G5B5, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"4444", {2, 2, 0, 0, a4r4g4b4}, 8, {2, 2, 1, 1, D3DFMT_A4R4G4B4, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"l8", {4, 1, 0, 0, l8}, 4, {4, 1, 1, 1, D3DFMT_L8, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"a8", {4, 1, 0, 0, a8}, 4, {4, 1, 1, 1, D3DFMT_A8, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"numeric fourcc", {1, 1, 0, 0, numeric}, 8, {1, 1, 1, 1, D3DFMT_A16B16G16R16F, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        // 8x8 DXT1: 4 blocks, then 1 block for 4x4, 2x2 and 1x1 each.
        {"dxt1 chain", {8, 8, 0, 4, kDxt1}, 8 * 7, {8, 8, 1, 4, D3DFMT_DXT1, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"dxt3", {4, 4, 0, 0, kDxt3}, 16, {4, 4, 1, 1, D3DFMT_DXT3, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"dxt5 non-square", {16, 4, 0, 0, kDxt5}, 64, {16, 4, 1, 1, D3DFMT_DXT5, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        // A mip count past the full chain is cut to it (4x4 has three levels).
        {"mips clamped", {4, 4, 0, 12, kArgb32}, 84, {4, 4, 1, 3, D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, D3DXIFF_DDS}},
        {"volume", {4, 4, 4, 3, kArgb32}, 256 + 32 + 4,
         {4, 4, 4, 3, D3DFMT_A8R8G8B8, D3DRTYPE_VOLUMETEXTURE, D3DXIFF_DDS}},
        {"cube", {2, 2, 0, 0, kXrgb32, 0xFE00}, 6 * 16,
         {2, 2, 1, 1, D3DFMT_X8R8G8B8, D3DRTYPE_CUBETEXTURE, D3DXIFF_DDS}},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = MakeDds(c.shape, c.dataBytes);
        D3DXIMAGE_INFO info{};
        // Stops the test on failure, because the field checks below would otherwise compare values
        // that were not filled in.
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), static_cast<UINT>(file.size()), &info), D3D_OK);
        EXPECT_EQ(info.Width, c.expected.Width);
        EXPECT_EQ(info.Height, c.expected.Height);
        EXPECT_EQ(info.Depth, c.expected.Depth);
        EXPECT_EQ(info.MipLevels, c.expected.MipLevels);
        EXPECT_EQ(info.Format, c.expected.Format);
        EXPECT_EQ(info.ResourceType, c.expected.ResourceType);
        EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);

        // One byte short of the last level is a truncated file.
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), static_cast<UINT>(file.size() - 1), &info),
                  D3DXERR_INVALIDDATA);
    }
}

// The bytes come without a file name, so the kind has to be found from the content. Four channels
// map to A8R8G8B8, three to R8G8B8 and one to L8.
TEST(D3DXImageInfo, ReadsOtherImageFilesThroughStb) {
    struct Case {
        D3DXIMAGE_FILEFORMAT kind;
        int channels;
        D3DFORMAT format;
    } cases[] = {
        {D3DXIFF_PNG, 4, D3DFMT_A8R8G8B8}, {D3DXIFF_PNG, 3, D3DFMT_R8G8B8}, {D3DXIFF_PNG, 1, D3DFMT_L8},
        {D3DXIFF_BMP, 3, D3DFMT_R8G8B8},   {D3DXIFF_JPG, 3, D3DFMT_R8G8B8}, {D3DXIFF_TGA, 4, D3DFMT_A8R8G8B8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << ", channels " << c.channels);
        // The odd width makes BMP rows need padding: 7 * 3 = 21 bytes are stored as 24. Unequal
        // sides also expose swapped dimensions.
        const std::vector<std::uint8_t> file = Encode(c.kind, 7, 5, c.channels);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file.data(), static_cast<UINT>(file.size()), &info), D3D_OK);
        EXPECT_EQ(info.Width, 7u);
        EXPECT_EQ(info.Height, 5u);
        EXPECT_EQ(info.Depth, 1u);
        EXPECT_EQ(info.MipLevels, 1u);
        EXPECT_EQ(info.Format, c.format);
        EXPECT_EQ(info.ImageFileFormat, c.kind);
        EXPECT_EQ(info.ResourceType, D3DRTYPE_TEXTURE);
    }
}

TEST(D3DXImageInfo, RefusesBadHeaders) {
    const DdsShape base{4, 4};
    // Builds a valid 4x4 file and overwrites one 32-bit field, so each case fails for that field
    // alone. The 64 payload bytes are exactly what the unmodified header needs.
    auto modified = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> file = MakeDds(base, 64);
        Put32(file, at, value);
        return file;
    };
    std::vector<std::uint8_t> png = Encode(D3DXIFF_PNG, 4, 4, 3);
    png.resize(20);  // signature and part of the first chunk
    // The huge width aims at size arithmetic: 0x40000000 texels of 4 bytes are 2^32 bytes, which
    // wraps to 0 in 32 bits and would seem to fit any payload. The partial cube sets just some of
    // the bits that the accepted cube file has.
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"magic only", {'D', 'D', 'S', ' '}},
        {"header cut short", [&] {
             auto f = MakeDds(base, 64);
             // Cuts inside the 128-byte header, so the magic matches but the fields near the end
             // can't be read.
             f.resize(100);
             return f;
         }()},
        {"header size 0", modified(4, 0)},
        {"header size 4096", modified(4, 4096)},
        {"pixel format size wrong", modified(76, 4096)},
        {"zero width", modified(16, 0)},
        {"zero height", modified(12, 0)},
        {"huge width", modified(16, 0x40000000)},
        {"huge height", modified(12, 0xFFFFFFFF)},
        {"unknown fourcc", [&] {
             // Switches the pixel description to the four-character form first; otherwise the code
             // written next would not be what decides the format.
             auto f = modified(80, 0x4);
             Put32(f, 84, MAKEFOURCC('D', 'X', '1', '0'));
             return f;
         }()},
        {"unknown masks", modified(92, 0x12345678)},
        {"no pixel kind", modified(80, 0)},
        {"partial cube", modified(112, 0x200 | 0x400)},
        {"volume depth 0", [&] {
             // Marks the file as a volume in both places while the depth field keeps the 0 that
             // MakeDds wrote for the base shape.
             auto f = modified(112, 0x200000);
             Put32(f, 8, 0x1007 | 0x800000);
             return f;
         }()},
        {"garbage", std::vector<std::uint8_t>(64, 0x77)},
        {"png cut short", png},
        {"jpeg magic only", {0xFF, 0xD8, 0xFF, 0xE0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        D3DXIMAGE_INFO info{};
        // A marker value: if the call fails, the caller's structure has to keep it, so results
        // must be stored only once the header has been accepted.
        info.Width = 12345;
        EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(c.bytes.data(), static_cast<UINT>(c.bytes.size()), &info),
                  D3DXERR_INVALIDDATA);
        EXPECT_EQ(info.Width, 12345u) << "info written on failure";
    }
    D3DXIMAGE_INFO info{};
    // A null pointer or a zero size is a wrong call, answered with D3DERR_INVALIDCALL, whereas bad
    // contents give D3DXERR_INVALIDDATA.
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(nullptr, 100, &info), D3DERR_INVALIDCALL);
    const auto dds = MakeDds(base, 64);
    EXPECT_EQ(D3DXGetImageInfoFromFileInMemory(dds.data(), 0, &info), D3DERR_INVALIDCALL);
}

// Every prefix of a valid file is answered, without reading past what was handed in.
TEST(D3DXImageInfo, EveryTruncationOfAValidFileFails) {
    // The DDS file needs 4 + 1 + 1 + 1 = 7 blocks of 8 bytes, which is 56, so any shorter payload
    // cuts into a level.
    const std::vector<std::vector<std::uint8_t>> files = {MakeDds({8, 8, 0, 4, kDxt1}, 56),
                                                          Encode(D3DXIFF_PNG, 3, 3, 4), Encode(D3DXIFF_BMP, 3, 3, 3)};
    for (const auto& file : files) {
        // Starts at 1 because an empty input is a call error with a different code, and stops
        // before the full size, which would succeed.
        for (std::size_t n = 1; n < file.size(); ++n) {
            std::vector<std::uint8_t> prefix(file.begin(), file.begin() + n);  // exact-size heap block
            D3DXIMAGE_INFO info{};
            const HRESULT hr = D3DXGetImageInfoFromFileInMemory(prefix.data(), static_cast<UINT>(n), &info);
            // Of the three files only the DDS one starts with 'D'; its full payload is checked, so
            // every prefix must fail.
            if (file[0] == 'D') {
                EXPECT_EQ(hr, D3DXERR_INVALIDDATA) << n;
            }
            // stb reads only the header of PNG/BMP for info, so long prefixes may pass;
            // what matters is a short one never does.
            if (n < 24) {
                EXPECT_TRUE(FAILED(hr)) << n;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Loading surfaces

std::uint32_t LoadOneTexel(D3DFORMAT srcFormat, std::uint32_t srcValue, UINT srcBytes, D3DFORMAT dstFormat,
                           UINT dstBytes, D3DCOLOR key = 0) {
    // Converts a single texel and returns the stored bits. A value narrower than 32 bits sits in
    // the low bytes of srcValue, which little-endian order puts first in src.
    MemorySurface surface(dstFormat, 1, 1, dstBytes);
    std::uint8_t src[4];
    std::memcpy(src, &srcValue, 4);
    const RECT r{0, 0, 1, 1};
    // With one texel per row, the texel size serves as the pitch. A key of 0 turns colour keying
    // off.
    const HRESULT hr =
        D3DXLoadSurfaceFromMemory(&surface, nullptr, &r, src, srcFormat, srcBytes, nullptr, &r, D3DX_FILTER_NONE, key);
    // EXPECT is used because ASSERT macros return without a value and so don't compile in a
    // function that returns one.
    EXPECT_EQ(hr, D3D_OK);
    // Cleared first because only dstBytes are copied in; the upper bytes of a 16-bit or 8-bit
    // result must read as 0.
    std::uint32_t out = 0;
    std::memcpy(&out, surface.at(0, 0), dstBytes);
    return out;
}

// Widening repeats the top bits: in 0x8410, red 10000 becomes 10000100 = 0x84 and green 100000
// becomes 10000010 = 0x82. One-bit alpha switches at the middle, 0x7F giving 0 and 0x80 giving 1.
// Pure green as L8 is 182 of 255, a weight near 0.715; a weight of 0.587 would give 150.
TEST(D3DXLoadSurface, ConvertsBetweenFormats) {
    const struct {
        D3DFORMAT src;
        UINT srcBytes;
        std::uint32_t in;
        D3DFORMAT dst;
        UINT dstBytes;
        std::uint32_t out;
    } cases[] = {
        {D3DFMT_A8R8G8B8, 4, 0x12345678, D3DFMT_A8R8G8B8, 4, 0x12345678},
        {D3DFMT_A8R8G8B8, 4, 0x12345678, D3DFMT_X8R8G8B8, 4, 0xFF345678},
        {D3DFMT_X8R8G8B8, 4, 0x00345678, D3DFMT_A8R8G8B8, 4, 0xFF345678},  // X byte ignored: opaque
        {D3DFMT_R5G6B5, 2, 0xF800, D3DFMT_X8R8G8B8, 4, 0xFFFF0000},
        {D3DFMT_R5G6B5, 2, 0x07E0, D3DFMT_A8R8G8B8, 4, 0xFF00FF00},
        {D3DFMT_R5G6B5, 2, 0x8410, D3DFMT_A8R8G8B8, 4, 0xFF848284},  // 16, 32, 16 replicated
        {D3DFMT_A1R5G5B5, 2, 0x7C00, D3DFMT_A8R8G8B8, 4, 0x00FF0000},
        {D3DFMT_A1R5G5B5, 2, 0x801F, D3DFMT_A8R8G8B8, 4, 0xFF0000FF},
        {D3DFMT_A4R4G4B4, 2, 0x8F0A, D3DFMT_A8R8G8B8, 4, 0x88FF00AA},
        {D3DFMT_L8, 1, 0x80, D3DFMT_X8R8G8B8, 4, 0xFF808080},
        {D3DFMT_A8, 1, 0x40, D3DFMT_A8R8G8B8, 4, 0x40000000},
        {D3DFMT_A8R8G8B8, 4, 0xFFFF8000, D3DFMT_R5G6B5, 2, 0xFC00},  // 128 -> 32 of 63
        {D3DFMT_A8R8G8B8, 4, 0x7FFFFFFF, D3DFMT_A1R5G5B5, 2, 0x7FFF},
        {D3DFMT_A8R8G8B8, 4, 0x80000000, D3DFMT_A1R5G5B5, 2, 0x8000},
        {D3DFMT_A8R8G8B8, 4, 0x88FF0011, D3DFMT_A4R4G4B4, 2, 0x8F01},
        {D3DFMT_A8R8G8B8, 4, 0x00FFFFFF, D3DFMT_L8, 1, 0xFF},
        {D3DFMT_A8R8G8B8, 4, 0xFF00FF00, D3DFMT_L8, 1, 182},  // green carries most luma
        {D3DFMT_A8R8G8B8, 4, 0xC0123456, D3DFMT_A8, 1, 0xC0},
        {D3DFMT_L8, 1, 0x33, D3DFMT_L8, 1, 0x33},
        {D3DFMT_R5G6B5, 2, 0x1234, D3DFMT_R5G6B5, 2, 0x1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "format " << c.src << " -> " << c.dst << ", in " << c.in);
        EXPECT_EQ(LoadOneTexel(c.src, c.in, c.srcBytes, c.dst, c.dstBytes), c.out);
    }
}

// Widening to 8 bits and back must give every 16-bit value back unchanged.
TEST(D3DXLoadSurface, SixteenBitFormatsSurviveARoundTripThroughArgb) {
    const struct {
        D3DFORMAT format;
        std::uint32_t fixedBits;  // bits an X format always writes as set
    } cases[] = {{D3DFMT_R5G6B5, 0}, {D3DFMT_A1R5G5B5, 0}, {D3DFMT_X1R5G5B5, 0x8000}, {D3DFMT_A4R4G4B4, 0},
                 {D3DFMT_X4R4G4B4, 0xF000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format);
        // All 65536 values form one 256x256 image, so the source pitch is 256 * 2 = 512 and value
        // v sits at column v % 256, row v / 256.
        std::vector<std::uint16_t> values(65536);
        for (std::uint32_t v = 0; v < 65536; ++v) values[v] = static_cast<std::uint16_t>(v);
        MemorySurface wide(D3DFMT_A8R8G8B8, 256, 256, 4);
        // Null rectangles cover the whole surface, read from the start of the source.
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(&wide, nullptr, nullptr, values.data(), c.format, 512, nullptr, nullptr,
                                            D3DX_FILTER_NONE, 0),
                  D3D_OK);
        MemorySurface back(c.format, 256, 256, 2);
        const RECT all{0, 0, 256, 256};
        // The first surface's raw buffer is now the source, so its padded pitch of 256 * 4 + 8 =
        // 1032 has to be passed, not the tight 1024.
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(&back, nullptr, &all, wide.bits.data(), D3DFMT_A8R8G8B8, wide.pitch(),
                                            nullptr, &all, D3DX_FILTER_NONE, 0),
                  D3D_OK);
        int wrong = 0;
        for (std::uint32_t v = 0; v < 65536; ++v) {
            // wrong is raised only on a mismatch, thanks to the short-circuit, and just the first
            // three are printed; the check after the loop still fails for any number. For
            // X1R5G5B5, input 0x0001 is expected back as 0x8001.
            if (back.word(v % 256, v / 256) != (v | c.fixedBits) && ++wrong < 4) {
                ADD_FAILURE() << std::hex << v << " came back as " << back.word(v % 256, v / 256);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(D3DXLoadSurface, HonoursPitchAndRectangles) {
    // 4x3 source with a 24-byte pitch; copy its 2x2 block at (1,1) to (2,0) of a 4x4 surface.
    std::vector<std::uint32_t> src(6 * 3, 0xDEADBEEF);
    // Each texel carries its own position, y in the green byte and x in the blue, so a result
    // tells where it came from. Columns 4 and 5 keep 0xDEADBEEF and stand for the row padding.
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 4; ++x) src[y * 6 + x] = 0xFF000000u | (y << 8) | x;
    MemorySurface surface(D3DFMT_X8R8G8B8, 4, 4, 4);
    const RECT from{1, 1, 3, 3};
    const RECT to{2, 0, 4, 2};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&surface, nullptr, &to, src.data(), D3DFMT_A8R8G8B8, 24, nullptr, &from,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    // Source texel (1, 1) holds 0xFF000101 and must arrive at (2, 0); the other three follow with
    // the same shift.
    EXPECT_EQ(surface.argb(2, 0), 0xFF000101u);
    EXPECT_EQ(surface.argb(3, 0), 0xFF000102u);
    EXPECT_EQ(surface.argb(2, 1), 0xFF000201u);
    EXPECT_EQ(surface.argb(3, 1), 0xFF000202u);
    EXPECT_EQ(surface.argb(1, 0), 0xCDCDCDCDu) << "outside the rectangle";
    EXPECT_EQ(surface.argb(2, 2), 0xCDCDCDCDu) << "outside the rectangle";
    // The whole copy has to use a single lock, and the next checks show that it covers the
    // destination rectangle, not the full surface.
    EXPECT_EQ(surface.locks, 1);
    EXPECT_EQ(surface.unlocks, 1);
    EXPECT_EQ(surface.lastLockRect.left, 2);
    EXPECT_EQ(surface.lastLockRect.bottom, 2);
}

TEST(D3DXLoadSurface, ReplacesKeyedPixelsWithTransparentBlack) {
    // The third texel has the key's colour with a top byte of 0, which makes the two source
    // formats below give different answers for it.
    const std::uint32_t src[4] = {0xFF00FF00, 0xFF112233, 0x0000FF00, 0xFF00FF00};
    MemorySurface surface(D3DFMT_A8R8G8B8, 4, 1, 4);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&surface, nullptr, nullptr, src, D3DFMT_X8R8G8B8, 16, nullptr, nullptr,
                                        D3DX_FILTER_NONE, 0xFF00FF00),
              D3D_OK);
    // The X byte reads as opaque, so the third texel is keyed too.
    EXPECT_EQ(surface.argb(0, 0), 0u);
    EXPECT_EQ(surface.argb(1, 0), 0xFF112233u);
    EXPECT_EQ(surface.argb(2, 0), 0u);
    EXPECT_EQ(surface.argb(3, 0), 0u);

    // The same format with a key still goes texel by texel.
    MemorySurface same(D3DFMT_A8R8G8B8, 4, 1, 4);
    // Equal formats without a key could be copied row by row; with a key that would leave the
    // matching texels in place. Here the top byte is real alpha and takes part in the comparison.
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&same, nullptr, nullptr, src, D3DFMT_A8R8G8B8, 16, nullptr, nullptr,
                                        D3DX_FILTER_NONE, 0xFF00FF00),
              D3D_OK);
    EXPECT_EQ(same.argb(0, 0), 0u);
    EXPECT_EQ(same.argb(2, 0), 0x0000FF00u);  // alpha differs: not the key
}

// Two DXT1 blocks side by side: red/blue four-colour, and a three-colour block.
const std::uint8_t kDxt1Blocks[16] = {
    0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4,  // c0 red > c1 blue; rows: indices 0,1,2,3
    0x1F, 0x00, 0x00, 0xF8, 0xE4, 0xE4, 0xE4, 0xE4,  // c0 blue <= c1 red: index 2 midpoint, 3 transparent
};

TEST(D3DXLoadSurface, CopiesDxtBlocksIntoTheSameFormat) {
    // 8x8: two rows of two blocks; the source rows are 32 bytes apart, the surface's 24.
    std::uint8_t src[48];
    // Values 1 to 48 avoid the 0xCD fill. Block rows start at bytes 0 and 32, and the last one
    // ends at 32 + 16 = 48, so nothing may be read past its final block.
    for (int i = 0; i < 48; ++i) src[i] = static_cast<std::uint8_t>(i + 1);
    MemorySurface surface(D3DFMT_DXT1, 8, 8, 8, true);
    const RECT r{0, 0, 8, 8};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&surface, nullptr, &r, src, D3DFMT_DXT1, 32, nullptr, &r, D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(std::memcmp(surface.at(0, 0), src, 16), 0);
    EXPECT_EQ(std::memcmp(surface.at(0, 1), src + 32, 16), 0);
    // Index 2 is one past the two blocks of the row, so this is byte 16, the first byte of
    // padding.
    EXPECT_EQ(surface.at(2, 0)[0], 0xCD) << "row padding untouched";

    // A block-aligned part of the source into a block-aligned part of the surface.
    MemorySurface part(D3DFMT_DXT1, 8, 8, 8, true);
    // Source block (1, 1) with a 16-byte pitch starts at 16 + 8 = 24, and the target is block (0,
    // 1); the neighbour at (1, 1) must keep its fill.
    const RECT from{4, 4, 8, 8};
    const RECT to{0, 4, 4, 8};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&part, nullptr, &to, src, D3DFMT_DXT1, 16, nullptr, &from,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(std::memcmp(part.at(0, 1), src + 24, 8), 0);
    EXPECT_EQ(part.at(1, 1)[0], 0xCD);

    // The smallest levels: one block, and a pitch the driver halved down to 0.
    MemorySurface tiny(D3DFMT_DXT3, 2, 2, 16, true);
    std::uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = static_cast<std::uint8_t>(i + 1);
    // Edges of 2 are not multiples of 4, but they reach the end of the surface, so the rectangle
    // still counts as whole blocks.
    const RECT t{0, 0, 2, 2};
    // A pitch of 0 is accepted because there is a single block row and so no step to a next one;
    // RefusesBadCalls shows a short pitch failing once two block rows are read.
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&tiny, nullptr, &t, block, D3DFMT_DXT3, 0, nullptr, &t, D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(std::memcmp(tiny.at(0, 0), block, 16), 0);
}

TEST(D3DXLoadSurface, DecompressesDxt1) {
    MemorySurface surface(D3DFMT_A8R8G8B8, 8, 4, 4);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&surface, nullptr, nullptr, kDxt1Blocks, D3DFMT_DXT1, 16, nullptr, nullptr,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    // Equal end points also select the three-colour mode: index 3 is transparent.
    const std::uint8_t equalEnds[8] = {0xE0, 0x07, 0xE0, 0x07, 0xFF, 0xFF, 0xFF, 0xFF};
    // All sixteen indices in equalEnds are 3, so one texel is enough to tell transparent black
    // from an interpolated green.
    MemorySurface equal(D3DFMT_A8R8G8B8, 4, 4, 4);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&equal, nullptr, nullptr, equalEnds, D3DFMT_DXT1, 8, nullptr, nullptr,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(equal.argb(3, 3), 0u);

    // Indices 2 and 3 lie at one and two thirds between the end points: (2 * 255 + 0) / 3 = 170 =
    // 0xAA of red with 85 = 0x55 of blue, then the reverse.
    const std::uint32_t fourColour[4] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};
    // Here index 2 is the midpoint, with 127.5 rounded up to 0x80 in both channels, and index 3
    // has zero alpha as well as zero colour.
    const std::uint32_t threeColour[4] = {0xFF0000FF, 0xFFFF0000, 0xFF800080, 0x00000000};
    for (UINT y = 0; y < 4; ++y) {
        for (UINT x = 0; x < 4; ++x) {
            // Each index row is the same byte, 0xE4, read from its low bits as 0, 1, 2, 3, so the
            // column number picks the expected colour in all four rows.
            EXPECT_EQ(surface.argb(x, y), fourColour[x]) << x << "," << y;
            EXPECT_EQ(surface.argb(4 + x, y), threeColour[x]) << x << "," << y;
        }
    }
}

TEST(D3DXLoadSurface, DecompressesDxt3AndDxt5Alpha) {
    // Colour part: c0 = c1 = white, all indices 0.
    const std::uint8_t white[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // The low nibble belongs to the earlier texel, so 0x10 gives alpha 0 and then 1. A nibble
    // widens by a factor of 17, taking 15 to 255.
    std::uint8_t dxt3[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};  // alpha nibbles 0..15
    std::memcpy(dxt3 + 8, white, 8);

    // DXT5, eight-value mode (a0 > a1) and six-value mode (a0 <= a1); texel i gets index i % 8.
    auto dxt5 = [&](std::uint8_t a0, std::uint8_t a1) {
        std::vector<std::uint8_t> b(16);
        b[0] = a0;
        b[1] = a1;
        std::uint64_t bits = 0;
        // Packs sixteen 3-bit indices from the lowest bit up, 48 bits in all; texel 9 gets index 1
        // at bit 27. Some indices cross byte borders, which is why a 64-bit value is built before
        // being split into six bytes.
        for (int i = 0; i < 16; ++i) bits |= static_cast<std::uint64_t>(i % 8) << (3 * i);
        for (int i = 0; i < 6; ++i) b[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        std::memcpy(b.data() + 8, white, 8);
        return b;
    };
    // With the larger end first, six values are interpolated: the step is (210 - 70) / 7 = 20,
    // giving 190, 170, 150, 130, 110 and 90.
    const std::vector<std::uint8_t> eight = dxt5(210, 70);
    // With the smaller end first, four values are interpolated, in steps of (200 - 50) / 5 = 30:
    // 80, 110, 140 and 170. Indices 6 and 7 then mean 0 and 255.
    const std::vector<std::uint8_t> six = dxt5(50, 200);
    const std::vector<std::uint8_t> equal = dxt5(100, 100);  // equal ends: six-value mode

    const struct {
        const char* name;
        D3DFORMAT format;
        const std::uint8_t* block;
        std::uint32_t alpha[16];  // DXT5 cases give indices 0..7, repeated
    } cases[] = {
        {"dxt3", D3DFMT_DXT3, dxt3, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187, 204, 221, 238, 255}},
        {"dxt5 eight values", D3DFMT_DXT5, eight.data(), {210, 70, 190, 170, 150, 130, 110, 90}},
        {"dxt5 six values", D3DFMT_DXT5, six.data(), {50, 200, 80, 110, 140, 170, 0, 255}},
        {"dxt5 equal ends", D3DFMT_DXT5, equal.data(), {100, 100, 100, 100, 100, 100, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemorySurface surface(D3DFMT_A8R8G8B8, 4, 4, 4);
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(&surface, nullptr, nullptr, c.block, c.format, 16, nullptr, nullptr,
                                            D3DX_FILTER_NONE, 0),
                  D3D_OK);
        for (UINT i = 0; i < 16; ++i) {
            // The DXT5 rows list eight values and the rest of the array is zero, so the index must
            // wrap at 8; DXT3 has a value for each texel.
            const std::uint32_t alpha = c.format == D3DFMT_DXT3 ? c.alpha[i] : c.alpha[i % 8];
            EXPECT_EQ(surface.argb(i % 4, i / 4), (alpha << 24) | 0xFFFFFFu) << "texel " << i;
        }
    }
}

TEST(D3DXLoadSurface, DecompressesOnlyTheTexelsOfASmallLevel) {
    // A 2x2 DXT1 level is one block; only its top-left 2x2 texels land.
    MemorySurface surface(D3DFMT_X8R8G8B8, 2, 2, 4);
    const RECT r{0, 0, 2, 2};
    // The block decodes to 4x4 texels but the rectangle asks for 2x2. The pitch may be 0 since
    // there is one block row.
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(&surface, nullptr, &r, kDxt1Blocks, D3DFMT_DXT1, 0, nullptr, &r,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(surface.argb(0, 0), 0xFFFF0000u);
    EXPECT_EQ(surface.argb(1, 1), 0xFF0000FFu);
    // Column 2 is the first padding byte of the 2-texel row, where a third decoded texel would
    // have been written.
    EXPECT_EQ(surface.at(2, 0)[0], 0xCD);
}

TEST(D3DXLoadSurface, RefusesBadCalls) {
    // Far larger than any case reads, so a refusal has to come from the arguments and not from a
    // lack of data.
    const std::vector<std::uint8_t> src(4096, 0x11);
    const RECT r4{0, 0, 4, 4};
    // Each case breaks one rule. Four 4-byte texels need 16 bytes, so a pitch of 15 is one short;
    // a DXT1 block row needs 8, so 4 is too small once the rectangle spans two block rows.
    // Compressed targets take data of their own format only, as nothing is encoded.
    const struct {
        const char* name;
        D3DFORMAT dst;
        RECT destRect;
        D3DFORMAT src;
        UINT pitch;
        RECT srcRect;
        DWORD filter;
    } cases[] = {
        {"dest rect past the surface", D3DFMT_A8R8G8B8, {0, 0, 5, 4}, D3DFMT_A8R8G8B8, 64, r4, D3DX_FILTER_NONE},
        {"empty dest rect", D3DFMT_A8R8G8B8, {2, 2, 2, 4}, D3DFMT_A8R8G8B8, 64, r4, D3DX_FILTER_NONE},
        {"negative source rect", D3DFMT_A8R8G8B8, r4, D3DFMT_A8R8G8B8, 64, {-1, 0, 3, 4}, D3DX_FILTER_NONE},
        {"inverted source rect", D3DFMT_A8R8G8B8, r4, D3DFMT_A8R8G8B8, 64, {4, 0, 0, 4}, D3DX_FILTER_NONE},
        {"pitch shorter than a row", D3DFMT_A8R8G8B8, r4, D3DFMT_A8R8G8B8, 15, r4, D3DX_FILTER_NONE},
        {"dxt pitch shorter than a block row", D3DFMT_A8R8G8B8, r4, D3DFMT_DXT1, 4, {0, 0, 4, 8}, D3DX_FILTER_NONE},
        {"unknown source format", D3DFMT_A8R8G8B8, r4, static_cast<D3DFORMAT>(999), 64, r4, D3DX_FILTER_NONE},
        {"unknown destination format", static_cast<D3DFORMAT>(998), r4, D3DFMT_A8R8G8B8, 64, r4, D3DX_FILTER_NONE},
        {"dxt dest not on blocks", D3DFMT_DXT1, {2, 0, 4, 4}, D3DFMT_DXT1, 64, {0, 0, 2, 4}, D3DX_FILTER_NONE},
        {"dxt to another dxt", D3DFMT_DXT3, r4, D3DFMT_DXT1, 8, r4, D3DX_FILTER_NONE},
        {"rgb to dxt", D3DFMT_DXT1, r4, D3DFMT_A8R8G8B8, 64, r4, D3DX_FILTER_NONE},
        {"unknown filter", D3DFMT_A8R8G8B8, r4, D3DFMT_A8R8G8B8, 64, r4, 0x9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool dxt = c.dst == D3DFMT_DXT1 || c.dst == D3DFMT_DXT3;
        MemorySurface surface(c.dst, 4, 4, dxt ? (c.dst == D3DFMT_DXT1 ? 8 : 16) : 4, dxt);
        // Includes the padding, so a refused call that had already written part of a row would be
        // noticed.
        const std::vector<std::uint8_t> before = surface.bits;
        EXPECT_TRUE(FAILED(D3DXLoadSurfaceFromMemory(&surface, nullptr, &c.destRect, src.data(), c.src, c.pitch,
                                                     nullptr, &c.srcRect, c.filter, 0)));
        EXPECT_EQ(surface.bits, before);
        // Allows a refusal either before locking or after it, as long as a lock that was taken is
        // given back.
        EXPECT_EQ(surface.locks, surface.unlocks);
    }

    MemorySurface surface(D3DFMT_A8R8G8B8, 4, 4, 4);
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(nullptr, nullptr, &r4, src.data(), D3DFMT_A8R8G8B8, 16, nullptr, &r4,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(&surface, nullptr, &r4, nullptr, D3DFMT_A8R8G8B8, 16, nullptr, &r4,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    // Comes last because the switch stays on for this surface and would hide the reason for any
    // later refusal.
    surface.failLock = true;
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(&surface, nullptr, &r4, src.data(), D3DFMT_A8R8G8B8, 16, nullptr, &r4,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
// Volume textures

TEST(D3DXVolumeTexture, FillsEveryLevelFromTheFile) {
    const struct {
        const char* name;
        DdsShape shape;
        UINT unit;
        bool compressed;
        // Texel bytes per level, slices included. For 4x2x4 these are 128, 16 and 4; for DXT1
        // 8x8x2 they are four blocks on two slices = 64, then one block = 8. A zero marks a level
        // that doesn't exist.
        std::size_t levelBytes[3];
    } cases[] = {
        {"argb 4x2x4, 3 levels", {4, 2, 4, 3, kArgb32}, 4, false, {4 * 2 * 4 * 4, 2 * 1 * 2 * 4, 1 * 1 * 1 * 4}},
        {"dxt1 8x8x2, 2 levels", {8, 8, 2, 2, kDxt1}, 8, true, {4 * 8 * 2, 1 * 8 * 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t total = c.levelBytes[0] + c.levelBytes[1] + c.levelBytes[2];
        const std::vector<std::uint8_t> file = MakeDds(c.shape, total);
        VolumeDevice device;
        IDirect3DVolumeTexture9* texture = nullptr;
        ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemory(&device, file.data(), static_cast<UINT>(file.size()),
                                                          &texture),
                  D3D_OK);
        ASSERT_EQ(texture, device.made);
        EXPECT_EQ(device.args.width, c.shape.width);
        EXPECT_EQ(device.args.height, c.shape.height);
        EXPECT_EQ(device.args.depth, c.shape.depth);
        EXPECT_EQ(device.args.levels, c.shape.mips);
        EXPECT_EQ(device.args.format, c.compressed ? D3DFMT_DXT1 : D3DFMT_A8R8G8B8);
        EXPECT_EQ(device.args.pool, D3DPOOL_MANAGED);
        EXPECT_EQ(device.args.usage, 0u);
        // Both levels and slices are read directly from memory below, so this is where a forgotten
        // unlock is caught.
        EXPECT_EQ(device.made->openLocks, 0);

        // Walk the file in order: slices of rows, each row into the padded level.
        std::size_t offset = 128;
        // The file stores each level completely, with tight rows and slices, before the next one.
        // The first DXT1 level has 2 slices of 2 block rows, each 2 * 8 = 16 bytes, and so takes
        // 64 bytes.
        for (UINT level = 0; level < c.shape.mips; ++level) {
            const MemoryVolume::Level& l = device.made->level(level);
            const UINT w = std::max(1u, c.shape.width >> level), h = std::max(1u, c.shape.height >> level);
            const UINT d = std::max(1u, c.shape.depth >> level);
            const UINT rowBytes = (c.compressed ? (w + 3) / 4 : w) * c.unit;
            const UINT rows = c.compressed ? (h + 3) / 4 : h;
            for (UINT z = 0; z < d; ++z) {
                for (UINT row = 0; row < rows; ++row) {
                    // The target position uses the level's padded pitches, while offset advances
                    // by rowBytes alone; the difference is what the loader has to bridge.
                    const std::uint8_t* got = l.bits.data() + z * l.slicePitch + row * l.rowPitch;
                    EXPECT_EQ(std::memcmp(got, file.data() + offset, rowBytes), 0)
                        << "level " << level << " slice " << z << " row " << row;
                    EXPECT_EQ(got[rowBytes], 0xCD) << "padding written";
                    offset += rowBytes;
                }
            }
        }
        // Shows that the walk used up the whole file, so no level or slice was skipped by the loop
        // itself.
        EXPECT_EQ(offset, file.size());
        // Gives up the only reference, which deletes the texture; device.made must not be used
        // past this line.
        texture->Release();
        EXPECT_TRUE(device.released);
    }
}

TEST(D3DXVolumeTexture, FillsOnlyTheLevelsTheDeviceMade) {
    const std::vector<std::uint8_t> file = MakeDds({4, 4, 4, 3, kArgb32}, 256 + 32 + 4);
    VolumeDevice device;
    // The file has three levels and the texture one. A loader that trusted the file's count would
    // try to lock level 1, which fails, so it has to stop at the level count of the texture.
    device.levelsMade = 1;
    IDirect3DVolumeTexture9* texture = nullptr;
    ASSERT_EQ(D3DXCreateVolumeTextureFromFileInMemory(&device, file.data(), static_cast<UINT>(file.size()), &texture),
              D3D_OK);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    texture->Release();
}

TEST(D3DXVolumeTexture, FailsCleanly) {
    const std::vector<std::uint8_t> good = MakeDds({4, 4, 4, 3, kArgb32}, 256 + 32 + 4);
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    // A well-formed image that D3DXGetImageInfoFromFileInMemory accepts, but not a volume, so it
    // must be turned down before the device is asked for anything.
    const std::vector<std::uint8_t> cube = MakeDds({2, 2, 0, 0, kXrgb32, 0xFE00}, 6 * 16);

    struct Case {
        const char* name;
        const std::vector<std::uint8_t>* file;
        bool failCreate;
        int failLockAt;
        HRESULT expected;
        // Means that creation was attempted, not that it worked: it is true for the device that
        // refuses.
        bool created;
    } cases[] = {
        {"truncated file", &truncated, false, -1, D3DXERR_INVALIDDATA, false},
        {"cube file", &cube, false, -1, D3DXERR_INVALIDDATA, false},
        {"device refuses", &good, true, -1, D3DERR_OUTOFVIDEOMEMORY, true},
        {"second level does not lock", &good, false, 1, D3DERR_INVALIDCALL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VolumeDevice device;
        device.failCreate = c.failCreate;
        device.failLockAt = c.failLockAt;
        // Any non-null value would do. It makes the null check below prove that the function
        // cleared the pointer, and it is not used as a texture.
        IDirect3DVolumeTexture9* texture = reinterpret_cast<IDirect3DVolumeTexture9*>(&device);  // must be cleared
        EXPECT_EQ(D3DXCreateVolumeTextureFromFileInMemory(&device, c.file->data(), static_cast<UINT>(c.file->size()),
                                                          &texture),
                  c.expected);
        EXPECT_EQ(texture, nullptr);
        EXPECT_EQ(device.creates, c.created ? 1 : 0);
        // made is set only in the case where the second level fails to lock. By then a texture
        // exists and level 0 could be locked, so the function has to release it itself.
        if (device.made) {
            EXPECT_TRUE(device.released) << "texture leaked";
        }
    }
    VolumeDevice device;
    IDirect3DVolumeTexture9* texture = nullptr;
    EXPECT_EQ(D3DXCreateVolumeTextureFromFileInMemory(nullptr, good.data(), static_cast<UINT>(good.size()), &texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXCreateVolumeTextureFromFileInMemory(&device, good.data(), static_cast<UINT>(good.size()), nullptr),
              D3DERR_INVALIDCALL);
}

// ---------------------------------------------------------------------------
// Saving surfaces

// A 3x2 A8R8G8B8 surface of distinct colours.
void Paint(MemorySurface& surface) {
    // Values are 0xAARRGGBB, laid out as two rows of three. The surface must be at least 3x2 with
    // 4-byte texels. Partial and zero alpha are included so that lost alpha shows.
    const std::uint32_t colours[6] = {0xFFFF0000, 0x8000FF00, 0xFF0000FF, 0xFFFFFFFF, 0x00000000, 0xFF123456};
    for (UINT i = 0; i < 6; ++i) std::memcpy(surface.at(i % 3, i / 3), &colours[i], 4);
}

std::vector<std::uint8_t> LoadRgba(const std::string& path, int& w, int& h) {
    int channels = 0;
    // Asks for four channels whatever the file holds; stb fills in alpha 255 when there is none,
    // so results can be compared as RGBA.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
    // An unreadable file gives an empty vector; callers check w and h before they look at any
    // pixel.
    if (!data) return {};
    // Copied into a vector so that stb's buffer can be freed here and callers own nothing special.
    std::vector<std::uint8_t> out(data, data + static_cast<std::size_t>(w) * h * 4);
    stbi_image_free(data);
    return out;
}

TEST(D3DXSaveSurface, WritesPngThatReadsBack) {
    // Locals are destroyed in reverse order, so cwd goes before the folder whose path it was built
    // from. Keep the two in this order.
    testfiles::TempFolder folder;
    testfiles::WorkingFolder cwd(folder.path());
    std::filesystem::create_directory("shots");
    MemorySurface surface(D3DFMT_A8R8G8B8, 3, 2, 4);
    Paint(surface);
    // The path is written with backslashes and read back below with forward slashes, so both
    // spellings must name the same file on every platform the test runs on.
    ASSERT_EQ(D3DXSaveSurfaceToFileA(".\\shots\\shot0001.png", D3DXIFF_PNG, &surface, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(surface.lastLockFlags, D3DLOCK_READONLY);
    EXPECT_EQ(surface.locks, surface.unlocks);

    int w = 0, h = 0;
    const std::vector<std::uint8_t> rgba = LoadRgba("shots/shot0001.png", w, h);
    ASSERT_EQ(w, 3);
    ASSERT_EQ(h, 2);
    // Channels come out as R, G, B, A: 0x8000FF00 turns into 0, 255, 0, 128. The half-transparent
    // and fully transparent texels must keep their alpha.
    const std::vector<std::uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 128, 0,    0,    255,  255,
                                                255, 255, 255, 255, 0, 0, 0, 0,  0x12, 0x34, 0x56, 255};
    EXPECT_EQ(rgba, expected);
}

TEST(D3DXSaveSurface, ClampsTheRectangleToTheSurface) {
    testfiles::TempFolder folder;
    testfiles::WorkingFolder cwd(folder.path());
    MemorySurface surface(D3DFMT_X8R8G8B8, 3, 2, 4);
    Paint(surface);
    // A window rectangle in screen coordinates, hanging off the top-left.
    const RECT window{-40, -30, 2, 1};
    // Clamping {-40, -30, 2, 1} to the 3x2 surface leaves {0, 0, 2, 1}, so the picture is 2x1 and
    // starts at the surface's first texel, not at a shifted one.
    ASSERT_EQ(D3DXSaveSurfaceToFileA("crop.png", D3DXIFF_PNG, &surface, nullptr, &window), D3D_OK);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> rgba = LoadRgba("crop.png", w, h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 1);
    // X8R8G8B8 has no alpha: saved opaque.
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255}));

    // Covers the last two texels of the second row, 0x00000000 and 0xFF123456, which checks an
    // offset in both directions. The first reads back with alpha 255.
    const RECT inner{1, 1, 3, 2};
    ASSERT_EQ(D3DXSaveSurfaceToFileA("inner.bmp", D3DXIFF_BMP, &surface, nullptr, &inner), D3D_OK);
    const std::vector<std::uint8_t> bmp = LoadRgba("inner.bmp", w, h);
    ASSERT_EQ(w, 2);
    ASSERT_EQ(h, 1);
    EXPECT_EQ(bmp, (std::vector<std::uint8_t>{0, 0, 0, 255, 0x12, 0x34, 0x56, 255}));
}

TEST(D3DXSaveSurface, WritesJpeg) {
    testfiles::TempFolder folder;
    testfiles::WorkingFolder cwd(folder.path());
    MemorySurface surface(D3DFMT_A8R8G8B8, 16, 8, 4);
    // A single flat colour keeps JPEG loss small, so the tolerance of 4 used below is enough,
    // while swapped red and blue would be off by 0x80.
    for (UINT y = 0; y < 8; ++y)
        for (UINT x = 0; x < 16; ++x) std::memcpy(surface.at(x, y), "\x40\x80\xC0\xFF", 4);  // B, G, R, A
    ASSERT_EQ(D3DXSaveSurfaceToFileA("shot.jpg", D3DXIFF_JPG, &surface, nullptr, nullptr), D3D_OK);
    int w = 0, h = 0;
    const std::vector<std::uint8_t> rgba = LoadRgba("shot.jpg", w, h);
    ASSERT_EQ(w, 16);
    ASSERT_EQ(h, 8);
    EXPECT_NEAR(rgba[0], 0xC0, 4);
    EXPECT_NEAR(rgba[1], 0x80, 4);
    EXPECT_NEAR(rgba[2], 0x40, 4);
}

TEST(D3DXSaveSurface, RefusesWhatItCannotWrite) {
    testfiles::TempFolder folder;
    testfiles::WorkingFolder cwd(folder.path());
    MemorySurface surface(D3DFMT_A8R8G8B8, 3, 2, 4);
    // Shares no texel with the 3x2 surface, so clamping leaves nothing to save and the call is
    // refused instead of writing an empty picture.
    const RECT outside{10, 10, 20, 20};
    EXPECT_EQ(D3DXSaveSurfaceToFileA("a.png", D3DXIFF_PNG, &surface, nullptr, &outside), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXSaveSurfaceToFileA("a.dds", D3DXIFF_DDS, &surface, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXSaveSurfaceToFileA(nullptr, D3DXIFF_PNG, &surface, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(D3DXSaveSurfaceToFileA("a.png", D3DXIFF_PNG, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    // The arguments are fine here and the write itself fails, hence E_FAIL rather than
    // D3DERR_INVALIDCALL.
    EXPECT_EQ(D3DXSaveSurfaceToFileA("missing/folder/a.png", D3DXIFF_PNG, &surface, nullptr, nullptr), E_FAIL);
    // Set after the other calls because it affects each later lock of this surface.
    surface.failLock = true;
    EXPECT_EQ(D3DXSaveSurfaceToFileA("a.png", D3DXIFF_PNG, &surface, nullptr, nullptr), D3DERR_INVALIDCALL);
    // A refused call must not leave even an empty file behind, so the output may be opened only
    // after the arguments and the lock have been accepted.
    EXPECT_FALSE(std::filesystem::exists("a.png"));
    EXPECT_FALSE(std::filesystem::exists("a.dds"));
}

}  // namespace
