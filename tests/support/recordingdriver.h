// A render driver for tests: offers a list of pixel formats, makes texture handles that
// hold real pixel memory per mip, and records every word called, in order, with its
// arguments. Handles appear in the record as their creation number (1, 2, ...; 0 = null).
// The words are plain function pointers, so one driver is active at a time: the newest.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bitmap/kvdraw.h"
#include "engine/Driver/drv_driver.h"

namespace testsupport {

struct RecordedCall {
    std::string Word;
    std::vector<std::int64_t> Args;
};

// One call of the screen-polygon words 29 and 31 with the vertices it was given.
struct ScreenPolygon {
    bool Textured;
    int Texture;  // handle id, 0 for the untextured word
    std::uint32_t Flags;
    std::vector<kvDraw_Vertex> Vertices;
};

class RecordingDriver : public DRV_Driver {
public:
    // Words 2, 8, 9, 10, 11, 16 and 19 as the real driver has them, 29 and 31 recording
    // their polygons; 12, 14, 15 are null.
    RecordingDriver();
    ~RecordingDriver() override;
    RecordingDriver(const RecordingDriver&) = delete;
    RecordingDriver& operator=(const RecordingDriver&) = delete;
    void Touch() override {}

    // The six formats of the real driver, in its order.
    static std::vector<DRV_PixelFormat> StandardFormats();
    std::vector<DRV_PixelFormat> Formats;

    // Fills words 12, 14 and 15 (palette and separate alpha handles).
    void OfferPaletteAndAlphaWords();
    // The word answers failure once it has answered AfterCalls times (calls still recorded).
    void Refuse(const std::string& word, int afterCalls = 0);
    void Allow(const std::string& word);

    const std::vector<RecordedCall>& Calls() const { return calls_; }
    std::vector<std::string> CallNames() const;
    int CountOf(const std::string& word) const;
    void ClearCalls() {
        calls_.clear();
        polygons_.clear();
    }
    const std::vector<ScreenPolygon>& ScreenPolygons() const { return polygons_; }

    int LiveHandles() const { return static_cast<int>(handles_.size()); }
    int CreatedHandles() const { return created_; }
    int HandleId(const DRV_THandle* handle) const;
    bool IsLive(const DRV_THandle* handle) const;

    // What a handle holds; null or empty for an unknown handle or mip.
    DRV_PixelFormat FormatOf(const DRV_THandle* handle) const;
    int MipCount(const DRV_THandle* handle) const;
    std::uint8_t* Pixels(const DRV_THandle* handle, int mip);
    // A pixel of the handle's own size, little-endian.
    std::uint32_t Pixel(const DRV_THandle* handle, int mip, int x, int y);
    void SetPixel(const DRV_THandle* handle, int mip, int x, int y, std::uint32_t value);
    const std::vector<std::uint8_t>& Loaded(const DRV_THandle* handle) const;
    bool AnyLocked() const;
    DRV_THandle* PaletteOf(const DRV_THandle* handle) const;
    DRV_THandle* AlphaOf(const DRV_THandle* handle) const;

    struct Handle;

private:
    static RecordingDriver* active_;
    static std::int32_t EnumPixelFormatsWord(DRV_EnumPixelFormatsCallback callback, void* user);
    static DRV_THandle* CreateWord(std::int32_t width, std::int32_t height, std::int32_t mips, DRV_PixelFormat* format);
    static std::int32_t DestroyWord(DRV_THandle* handle);
    static std::int32_t LockWord(DRV_THandle* handle, std::int32_t mip, void** bits);
    static std::int32_t UnLockWord(DRV_THandle* handle, std::int32_t mip);
    static std::int32_t SetPaletteWord(DRV_THandle* handle, DRV_THandle* palette);
    static std::int32_t SetAlphaWord(DRV_THandle* handle, DRV_THandle* alpha);
    static DRV_THandle* GetAlphaWord(DRV_THandle* handle);
    static std::int32_t GetInfoWord(DRV_THandle* handle, std::int32_t mip, DRV_THandleInfo* info);
    static std::int32_t LoadFromMemoryWord(DRV_THandle* handle, const void* bytes, std::int32_t count);
    static std::int32_t RenderScreenPolyWord(const void* vertices, const void* unused, std::int32_t count,
                                             std::uint32_t flags);
    static std::int32_t RenderScreenTexturePolyWord(const void* vertices, const void* unused, std::int32_t count,
                                                    DRV_THandle* texture, std::uint32_t flags);
    bool RecordPolygon(const void* vertices, std::int32_t count, DRV_THandle* texture, bool textured,
                       std::uint32_t flags);

    // Records the call and tells whether the word answers success.
    bool Record(const std::string& word, std::vector<std::int64_t> args);
    Handle* Find(const DRV_THandle* handle) const;

    std::vector<RecordedCall> calls_;
    std::vector<ScreenPolygon> polygons_;
    std::map<std::string, int> refusedAfter_;
    std::map<std::string, int> answered_;
    std::map<const DRV_THandle*, std::unique_ptr<Handle>> handles_;
    int created_ = 0;
};

}  // namespace testsupport
