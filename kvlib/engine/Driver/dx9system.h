// The Direct3D 9 side of the object layer: the system object, the registry of device
// resources that makes a device reset survivable, render targets, textures and depth
// buffers. Main thread only; nothing here is locked.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/Driver/driverng.h"
#include "platform/d3d9/d3d9.h"

namespace Kv::DirectX9 {

// Every live object that holds Direct3D objects registers here, in construction order.
// A device reset releases what would not survive it; owners re-create lazily.
class GpuResource {
public:
    GpuResource();
    GpuResource(const GpuResource&) = delete;
    GpuResource& operator=(const GpuResource&) = delete;

    // Releases every Direct3D object that would not survive a device reset.
    virtual void releaseDeviceObjects() = 0;
    virtual ~GpuResource();  // deregisters

    // releaseDeviceObjects of every registered object, in list order.
    static void releaseAll();
    static std::size_t registeredCount();
    static bool isRegistered(const GpuResource* resource);
};

// What a render pass can draw into.
class RenderTarget {
public:
    virtual ~RenderTarget() = default;
    virtual std::int32_t getWidth() const = 0;
    virtual std::int32_t getHeight() const = 0;
    virtual Kv::PixelFormat getFormat(Kv::PixelFormat* out) const = 0;
    virtual bool needsRecreate() = 0;
    virtual bool recreate() = 0;
    // The surface to set as a render target, or null.
    virtual IDirect3DSurface9* getSurface() = 0;
    virtual void present() = 0;
    virtual std::int32_t read(Kv::Bitmap* bitmap) = 0;
};

// One mip level; the Direct3D texture is made on first need. Render targets live in the
// default pool (lost on reset), all others in the managed pool.
class Texture : public Kv::DriverNG::Texture, public GpuResource, public RenderTarget {
public:
    Texture(std::int32_t width, std::int32_t height, Kv::PixelFormat format, bool renderTarget);
    ~Texture() override;

    std::int32_t getWidth() const override { return width; }
    std::int32_t getHeight() const override { return height; }
    bool write(std::int32_t dstX, std::int32_t dstY, const Kv::Bitmap* bitmap, std::int32_t srcX,
               std::int32_t srcY, std::int32_t width, std::int32_t height) override;
    std::int32_t read(Kv::Bitmap* bitmap) override;

    Kv::PixelFormat getFormat(Kv::PixelFormat* out) const override;
    bool needsRecreate() override { return false; }
    bool recreate() override { return true; }
    IDirect3DSurface9* getSurface() override;
    void present() override {}

    void releaseDeviceObjects() override;

    // Creates the Direct3D texture anew; false (reported) when it cannot be made.
    bool ensureTexture();
    // Binds to a sampler stage through the device's cached setter; false when the
    // texture has not been created.
    bool bindSampler(DWORD sampler);

    bool isRenderTarget() const { return renderTarget; }
    IDirect3DTexture9* getD3DTexture() const { return texture; }
    bool readPending() const { return readSurface != nullptr; }

private:
    void releaseReadBack();

    std::int32_t width;
    std::int32_t height;
    Kv::PixelFormat format;
    bool renderTarget;
    IDirect3DTexture9* texture = nullptr;
    IDirect3DSurface9* surface = nullptr;      // level 0
    IDirect3DSurface9* readSurface = nullptr;  // system memory, while a read is pending
    IDirect3DQuery9* readQuery = nullptr;
};

// A depth-stencil surface, made when first bound.
class DepthBuffer : public Kv::DriverNG::DepthBuffer, public GpuResource {
public:
    DepthBuffer() = default;
    DepthBuffer(std::int32_t width, std::int32_t height);
    ~DepthBuffer() override;

    void releaseDeviceObjects() override;
    // Sets it as the device's depth-stencil surface (no call when it already is).
    bool bind();
    void setSize(std::int32_t newWidth, std::int32_t newHeight);

    std::int32_t getWidth() const { return width; }
    std::int32_t getHeight() const { return height; }
    IDirect3DSurface9* getD3DSurface() const { return surface; }

    // The depth buffer set on the device, or null.
    static DepthBuffer* current();

private:
    std::int32_t width = 0;
    std::int32_t height = 0;
    IDirect3DSurface9* surface = nullptr;
};

// Shared read-back over a render-target surface (textures and back buffers): the first
// call copies into a system-memory surface and issues an event query (1); later calls
// answer 1 until the query is done, then copy into the bitmap (0). Failures answer -1.
// readSurface and readQuery are the caller's; both are null again when no read is pending.
std::int32_t ReadRenderTarget(IDirect3DSurface9* source, std::int32_t width, std::int32_t height,
                              Kv::PixelFormat format, Kv::Bitmap* bitmap, IDirect3DSurface9*& readSurface,
                              IDirect3DQuery9*& readQuery);

// The one system object; the driver record's System word points to it.
class System : public Kv::DriverNG::System {
public:
    // The driver state, D3D9_DriverState.
    std::int32_t getState() const override;
    Kv::DriverNG::RenderPass* getRenderPass(std::int32_t index) override;
    Kv::DriverNG::BackBuffer* getDefaultBackBuffer() override;
    void flushPolyCache() override;
    void createRenderPass(Kv::DriverNG::RenderPass** out) override;
    Kv::DriverNG::Texture* createTexture(std::int32_t width, std::int32_t height, Kv::PixelFormat format,
                                         bool renderTarget) override;
    Kv::DriverNG::DepthBuffer* createDepthBuffer(std::int32_t width, std::int32_t height) override;
    Kv::DriverNG::RenderQueue* createRenderQueue() override;

    void setState(std::int32_t value);
};

System& GetSystem();

}  // namespace Kv::DirectX9
