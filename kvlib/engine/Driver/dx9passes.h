// Back buffers (the render targets that reach the screen) and render passes (targets,
// depth buffer, clears, fixed states, pipeline, constants and textures pushed to the
// device by beginPass). Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "engine/Driver/driverng.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Driver/dx9system.h"
#include "platform/d3d9/d3d9.h"

namespace Kv::DirectX9 {

// A back buffer over an additional swap chain of the device.
class BackBuffer : public Kv::DriverNG::BackBuffer, public GpuResource, public RenderTarget {
public:
    BackBuffer() = default;
    explicit BackBuffer(const D3DPRESENT_PARAMETERS& params);
    ~BackBuffer() override;

    std::int32_t getWidth() const override { return static_cast<std::int32_t>(presentParams.BackBufferWidth); }
    std::int32_t getHeight() const override { return static_cast<std::int32_t>(presentParams.BackBufferHeight); }
    Kv::PixelFormat getFormat(Kv::PixelFormat* out) const override;
    std::int32_t read(Kv::Bitmap* bitmap) override;

    // True (and the new values stored) when the window's client size or the vsync
    // setting differ from the presentation parameters; stays true until a recreate
    // succeeds, so a change seen by a render pass still reaches the next scene begin.
    bool needsRecreate() override;
    // Rebuilds the additional swap chain.
    bool recreate() override;
    IDirect3DSurface9* getSurface() override { return surface; }
    void present() override;

    void releaseDeviceObjects() override;

    const D3DPRESENT_PARAMETERS& getPresentParams() const { return presentParams; }
    IDirect3DSwapChain9* getSwapChain() const { return swapChain; }
    bool readPending() const { return readSurface != nullptr; }

protected:
    void releaseReadBack();
    void updateFormat();
    // Takes surface from the swap chain; on failure the swap chain is released too.
    bool takeBackBufferSurface();

    Kv::PixelFormat pixelFormat = Kv::PixelFormat::NONE;
    D3DPRESENT_PARAMETERS presentParams{};
    IDirect3DSwapChain9* swapChain = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* readSurface = nullptr;
    IDirect3DQuery9* readQuery = nullptr;
    bool recreatePending = false;
};

// The device's own back buffer. Its constructor creates the Direct3D device into the
// current Direct3DDevice; its recreate resets the device.
class DefaultBackBuffer : public BackBuffer {
public:
    DefaultBackBuffer(HWND window, const DRV_ModeInfo* mode);
    bool recreate() override;
};

class RenderPass : public Kv::DriverNG::RenderPass {
public:
    RenderPass() = default;
    ~RenderPass() override;
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;

    std::uint8_t setRenderTarget(std::uint8_t index, Kv::DriverNG::Texture* texture) override;
    std::uint8_t setRenderTarget(std::uint8_t index, Kv::DriverNG::BackBuffer* backBuffer) override;
    void setDepthBuffer(Kv::DriverNG::DepthBuffer* depthBuffer) override;
    void setClearColor(bool enable, Kv::Pixel8 color) override;
    void setClearDepth(bool enable, float depth) override;
    void setClearStencil(bool enable, std::uint32_t stencil) override;
    void setDepthState(bool test, bool write, std::uint32_t compareFunction) override;
    void setValuesA(bool flag, std::int32_t a, std::int32_t b, std::int32_t c) override;
    void setValuesB(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) override;
    void setBlendState(bool enable, std::uint32_t source, std::uint32_t destination) override;
    void setConstantColor(Kv::Pixel8 color) override;
    void setAlphaTest(bool enable, std::uint8_t reference) override;
    void setValueC(std::uint32_t value) override;
    void setSamplerValues(std::uint8_t sampler, std::uint8_t value1, std::uint8_t value2) override;
    void setPipeline(std::int32_t index) override;
    void setPixelConstant(std::uint16_t reg, const std::array<float, 4>& value) override;
    void setVertexConstant(std::uint16_t reg, const std::array<float, 4>& value) override;
    void setTransforms(const Kv::DriverNG::Matrix4& localToCamera, const Kv::DriverNG::Matrix4& cameraToClip,
                       const Kv::DriverNG::Matrix4& third) override;
    // Back to identity, as before any setTransforms: the half-pixel shift they hold is for
    // the target they were set against.
    void resetTransforms();
    void setTexture(std::uint8_t sampler, Kv::DriverNG::Texture* texture) override;
    void setVertexTexture(std::uint8_t sampler, Kv::DriverNG::Texture* texture) override;
    bool beginPass() override;
    bool endScene() override;
    std::int32_t getTargetWidth() const override;
    std::int32_t getTargetHeight() const override;
    std::uint8_t setRenderTarget(std::uint8_t index, RenderTarget* target);

    // Read access for the drawing code.
    RenderTarget* getRenderTarget(std::uint8_t index) const { return index < 4 ? targets[index] : nullptr; }
    DepthBuffer* getDepthBuffer() const { return depthBuffer; }
    std::int32_t getPipeline() const { return pipeline; }
    std::uint32_t getClearColor() const { return clearColor; }
    std::uint32_t getConstantColor() const { return constantColor; }
    const Kv::DriverNG::Matrix4& getLocalToCamera() const { return localToCamera; }
    const Kv::DriverNG::Matrix4& getCameraToScreen() const { return cameraToScreen; }
    void setDeviceStateFlag(bool flag) { deviceState = flag; }
    bool getDeviceStateFlag() const { return deviceState; }

    // The pass begun last and not yet ended, or null.
    static RenderPass* current();

private:
    std::array<RenderTarget*, 4> targets{};
    DepthBuffer* depthBuffer = nullptr;
    bool clearColorFlag = false;
    std::uint32_t clearColor = 0;  // BGRA8, as D3DCOLOR
    bool clearDepthFlag = false;
    float clearDepth = 0.0f;
    bool clearStencilFlag = false;
    std::uint32_t clearStencil = 0;
    bool depthTest = false;
    bool depthWrite = false;
    std::uint32_t depthFunc = 1;
    bool valuesAFlag = false;
    std::int32_t valuesA[3] = {1, 0, 0};
    std::int32_t valuesB[4] = {1, 1, 1, 0};
    bool blendEnable = false;
    std::uint32_t srcBlend = 1;
    std::uint32_t dstBlend = 1;
    std::uint32_t constantColor = 0;
    bool alphaTest = false;
    std::uint8_t alphaRef = 64;
    std::uint32_t valueC = 1;
    std::uint8_t samplerValues1[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::uint8_t samplerValues2[8] = {5, 5, 5, 5, 5, 5, 5, 5};
    std::int32_t pipeline = 0;
    Kv::DriverNG::Matrix4 localToCamera = Kv::DriverNG::IdentityMatrix4();
    Kv::DriverNG::Matrix4 cameraToScreen = Kv::DriverNG::IdentityMatrix4();
    Kv::DriverNG::Matrix4 thirdMatrix = Kv::DriverNG::IdentityMatrix4();
    std::array<Texture*, 8> textures{};
    std::array<Texture*, 4> vertexTextures{};
    bool deviceState = false;
    std::map<std::uint16_t, std::array<float, 4>> pixelConstants;
    std::map<std::uint16_t, std::array<float, 4>> vertexConstants;
};

// The six passes of the program; roles by pipeline: 0 world, 1 world with alpha,
// 2 meshes, 3 miscellaneous, 4 water; 5 is the engine's.
constexpr int StaticPassCount = 6;
RenderPass& StaticPass(int index);

// Passes 0..4: target 0 the default back buffer, the device's depth buffer, pipeline
// = pass number, device-state flag on, identity transforms. Pass 5 stays as it is.
void bindStaticPasses();
// A device going away: empties every static-pass slot that names one of these and
// leaves no pass active.
void forgetInStaticPasses(const RenderTarget* target, const DepthBuffer* depthBuffer);

}  // namespace Kv::DirectX9
