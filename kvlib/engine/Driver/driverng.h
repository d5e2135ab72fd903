// The render driver's object layer as the engine sees it: abstract interfaces only.
// The engine reaches the system object through the driver record's System word; the
// objects it creates through it are its own and are deleted through these interfaces.
#pragma once

#include <array>
#include <cstdint>

#include "engine/Bitmap/kvimage.h"

namespace Kv::DriverNG {

// Rows of four floats; a point is a row vector multiplied from the left.
struct Matrix4 {
    float m[4][4];
};

constexpr Matrix4 IdentityMatrix4() {
    return Matrix4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

// The render queue's vertex: position, then texture coordinates.
struct Vertex {
    float x, y, z;
    float u, v;
};

class Texture {
public:
    virtual ~Texture() = default;
    virtual std::int32_t getWidth() const = 0;
    virtual std::int32_t getHeight() const = 0;
    // Copies a width x height rectangle of bitmap at (srcX, srcY) into the texture at
    // (dstX, dstY), converting formats.
    virtual bool write(std::int32_t dstX, std::int32_t dstY, const Kv::Bitmap* bitmap, std::int32_t srcX,
                       std::int32_t srcY, std::int32_t width, std::int32_t height) = 0;
    // Asynchronous read-back of the whole texture: 1 started or still pending (call
    // again), 0 done (bitmap holds the pixels), -1 failed.
    virtual std::int32_t read(Kv::Bitmap* bitmap) = 0;
};

class DepthBuffer {
public:
    virtual ~DepthBuffer() = default;
};

class BackBuffer {
public:
    virtual ~BackBuffer() = default;
    virtual std::int32_t getWidth() const = 0;
    virtual std::int32_t getHeight() const = 0;
    // Writes the format through out (when not null) and returns it.
    virtual Kv::PixelFormat getFormat(Kv::PixelFormat* out) const = 0;
    // As Texture::read.
    virtual std::int32_t read(Kv::Bitmap* bitmap) = 0;
};

// Lock, any number of adds, flush. Indices are relative to the vertices of the same add.
class RenderQueue {
public:
    virtual ~RenderQueue() = default;
    virtual bool lock(bool reversed) = 0;
    virtual bool add(const std::uint16_t* indices, std::int32_t indexCount, const Vertex* vertices,
                     std::int32_t vertexCount) = 0;
    virtual bool flush() = 0;
};

class RenderPass {
public:
    virtual ~RenderPass() = default;
    // Render target slots 0..3; a null object empties the slot. Answer the index.
    virtual std::uint8_t setRenderTarget(std::uint8_t index, Texture* texture) = 0;
    virtual std::uint8_t setRenderTarget(std::uint8_t index, BackBuffer* backBuffer) = 0;
    virtual void setDepthBuffer(DepthBuffer* depthBuffer) = 0;
    // colour: four 8-bit channels, R in the lowest byte (Kv::Pixel8).
    virtual void setClearColor(bool enable, Kv::Pixel8 color) = 0;
    virtual void setClearDepth(bool enable, float depth) = 0;
    virtual void setClearStencil(bool enable, std::uint32_t stencil) = 0;
    virtual void setDepthState(bool test, bool write, std::uint32_t compareFunction) = 0;
    virtual void setValuesA(bool flag, std::int32_t a, std::int32_t b, std::int32_t c) = 0;
    virtual void setValuesB(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) = 0;
    virtual void setBlendState(bool enable, std::uint32_t source, std::uint32_t destination) = 0;
    virtual void setConstantColor(Kv::Pixel8 color) = 0;
    virtual void setAlphaTest(bool enable, std::uint8_t reference) = 0;
    virtual void setValueC(std::uint32_t value) = 0;
    virtual void setSamplerValues(std::uint8_t sampler, std::uint8_t value1, std::uint8_t value2) = 0;
    virtual void setPipeline(std::int32_t index) = 0;
    virtual void setPixelConstant(std::uint16_t reg, const std::array<float, 4>& value) = 0;
    virtual void setVertexConstant(std::uint16_t reg, const std::array<float, 4>& value) = 0;
    virtual void setTransforms(const Matrix4& localToCamera, const Matrix4& cameraToClip, const Matrix4& third) = 0;
    virtual void setTexture(std::uint8_t sampler, Texture* texture) = 0;
    virtual void setVertexTexture(std::uint8_t sampler, Texture* texture) = 0;
    virtual bool beginPass() = 0;
    virtual bool endScene() = 0;
    virtual std::int32_t getTargetWidth() const = 0;
    virtual std::int32_t getTargetHeight() const = 0;
};

class System {
public:
    virtual ~System() = default;
    // 0 no device, 1 ready, 2 rendering, 3 device lost or reset under way, 4 reset failed.
    virtual std::int32_t getState() const = 0;
    // index 0..5; null for any other index.
    virtual RenderPass* getRenderPass(std::int32_t index) = 0;
    virtual BackBuffer* getDefaultBackBuffer() = 0;
    virtual void flushPolyCache() = 0;
    // The created objects belong to the caller.
    virtual void createRenderPass(RenderPass** out) = 0;
    virtual Texture* createTexture(std::int32_t width, std::int32_t height, Kv::PixelFormat format,
                                   bool renderTarget) = 0;
    virtual DepthBuffer* createDepthBuffer(std::int32_t width, std::int32_t height) = 0;
    virtual RenderQueue* createRenderQueue() = 0;
};

}  // namespace Kv::DriverNG
