// A driver object layer for engine tests: six render passes, a default back buffer, and
// the textures, passes and queues it creates, each recording what the engine asks of it
// into one shared list of calls, in order. Objects appear as their names ("pass0" ..
// "pass5" for the program's passes, "texture1", "pass7", "queue1", "backbuffer").
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Driver/driverng.h"

namespace testsupport {

// One recorded call. Numbers, indices and flags are all stored as floats, so a test can compare
// argument lists of any method in the same way.
struct LayerCall {
    std::string Object;
    std::string Call;
    std::vector<std::string> Names;  // objects handed over, "null" for none
    std::vector<float> Values;
};

class RecordingLayer;

// Gives each driver object its name and a way to write to the shared list. The layer pointer is
// not owned, and textures, passes and queues still record when they are destroyed, so the layer
// has to outlive them.
class LayerObject {
public:
    LayerObject(RecordingLayer* layer, std::string name) : layer_(layer), name_(std::move(name)) {}
    const std::string& name() const { return name_; }

protected:
    // Only declared here, since its body needs the complete RecordingLayer, which itself needs the
    // classes derived from this one.
    void record(const std::string& call, std::vector<std::string> names = {}, std::vector<float> values = {});
    RecordingLayer* layer_;
    std::string name_;
};

// Declared ahead of the classes because the bodies in LayerPass call both overloads.
std::string NameOf(const Kv::DriverNG::Texture* object);
std::string NameOf(const Kv::DriverNG::BackBuffer* object);

class LayerTexture final : public Kv::DriverNG::Texture, public LayerObject {
public:
    LayerTexture(RecordingLayer* layer, std::string name, std::int32_t width, std::int32_t height)
        : LayerObject(layer, std::move(name)), width_(width), height_(height) {}
    ~LayerTexture() override;
    std::int32_t getWidth() const override { return width_; }
    std::int32_t getHeight() const override { return height_; }
    // Reports success without recording anything, so uploads leave no trace in the list.
    bool write(std::int32_t, std::int32_t, const Kv::Bitmap*, std::int32_t, std::int32_t, std::int32_t,
               std::int32_t) override {
        return true;
    }
    std::int32_t read(Kv::Bitmap*) override { return -1; }

private:
    std::int32_t width_, height_;
};

// Lives inside the layer as a member and records no deletion. Its size is fixed at 640 x 480,
// whatever size the layer was given for its passes.
class LayerBackBuffer final : public Kv::DriverNG::BackBuffer, public LayerObject {
public:
    using LayerObject::LayerObject;
    std::int32_t getWidth() const override { return 640; }
    std::int32_t getHeight() const override { return 480; }
    Kv::PixelFormat getFormat(Kv::PixelFormat* out) const override {
        if (out) *out = Kv::PixelFormat::NONE;
        return Kv::PixelFormat::NONE;
    }
    std::int32_t read(Kv::Bitmap*) override { return -1; }
};

// Records targets, pipeline, pixel constants, transforms, textures, begin, end and deletion. The
// remaining setters are accepted silently, so a test cannot conclude from the list that they were
// not called.
class LayerPass final : public Kv::DriverNG::RenderPass, public LayerObject {
public:
    LayerPass(RecordingLayer* layer, std::string name, std::int32_t width, std::int32_t height)
        : LayerObject(layer, std::move(name)), width_(width), height_(height) {}
    ~LayerPass() override;
    std::uint8_t setRenderTarget(std::uint8_t index, Kv::DriverNG::Texture* texture) override {
        record("setRenderTarget", {NameOf(texture)}, {float(index)});
        // One target is remembered for all indices, so a later call with another index replaces
        // it.
        target_ = texture;
        return index;
    }
    std::uint8_t setRenderTarget(std::uint8_t index, Kv::DriverNG::BackBuffer* backBuffer) override {
        record("setRenderTarget", {NameOf(backBuffer)}, {float(index)});
        target_ = backBuffer;
        return index;
    }
    void setDepthBuffer(Kv::DriverNG::DepthBuffer*) override {}
    void setClearColor(bool, Kv::Pixel8) override {}
    void setClearDepth(bool, float) override {}
    void setClearStencil(bool, std::uint32_t) override {}
    void setDepthState(bool, bool, std::uint32_t) override {}
    void setValuesA(bool, std::int32_t, std::int32_t, std::int32_t) override {}
    void setValuesB(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void setBlendState(bool, std::uint32_t, std::uint32_t) override {}
    void setConstantColor(Kv::Pixel8) override {}
    void setAlphaTest(bool, std::uint8_t) override {}
    void setValueC(std::uint32_t) override {}
    void setSamplerValues(std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void setPipeline(std::int32_t index) override { record("setPipeline", {}, {float(index)}); }
    void setPixelConstant(std::uint16_t reg, const std::array<float, 4>& value) override {
        record("setPixelConstant", {}, {float(reg), value[0], value[1], value[2], value[3]});
    }
    void setVertexConstant(std::uint16_t, const std::array<float, 4>&) override {}
    void setTransforms(const Kv::DriverNG::Matrix4& a, const Kv::DriverNG::Matrix4& b,
                       const Kv::DriverNG::Matrix4& c) override {
        // The matrices are flattened row by row, four floats to a row, with all of a first, then
        // b, then c.
        std::vector<float> values;
        for (const Kv::DriverNG::Matrix4* m : {&a, &b, &c})
            for (const auto& row : m->m) values.insert(values.end(), row, row + 4);
        record("setTransforms", {}, values);
    }
    void setTexture(std::uint8_t sampler, Kv::DriverNG::Texture* texture) override {
        record("setTexture", {NameOf(texture)}, {float(sampler)});
    }
    void setVertexTexture(std::uint8_t, Kv::DriverNG::Texture*) override {}
    bool beginPass() override {
        record("beginPass");
        return true;
    }
    bool endScene() override {
        record("endScene");
        return true;
    }
    // The size comes from the constructor and does not follow the target that was set.
    std::int32_t getTargetWidth() const override { return width_; }
    std::int32_t getTargetHeight() const override { return height_; }
    // Holds the address as a driver Texture or BackBuffer. Compare it with a pointer of that type:
    // the LayerObject part of the same object has a different address.
    const void* target() const { return target_; }

private:
    std::int32_t width_, height_;
    const void* target_ = nullptr;
};

class LayerQueue final : public Kv::DriverNG::RenderQueue, public LayerObject {
public:
    using LayerObject::LayerObject;
    ~LayerQueue() override;
    bool lock(bool reversed) override {
        record("lock", {}, {reversed ? 1.0f : 0.0f});
        return true;
    }
    // Values: the indices, then x, y, z, u, v of each vertex.
    bool add(const std::uint16_t* indices, std::int32_t indexCount, const Kv::DriverNG::Vertex* vertices,
             std::int32_t vertexCount) override {
        // The arguments are copied, so the caller may reuse its arrays after the call. The counts
        // are not stored: 6 indices and 4 vertices give 6 + 4 * 5 = 26 values, with the first
        // vertex at position 6.
        std::vector<float> values;
        for (std::int32_t i = 0; i < indexCount; ++i) values.push_back(float(indices[i]));
        for (std::int32_t i = 0; i < vertexCount; ++i)
            values.insert(values.end(), {vertices[i].x, vertices[i].y, vertices[i].z, vertices[i].u, vertices[i].v});
        record("add", {}, values);
        return true;
    }
    bool flush() override {
        record("flush");
        return true;
    }
};

// Stands in for the driver system. It owns the six program passes and the back buffer, while
// objects from the create methods belong to the caller and are not tracked after creation.
class RecordingLayer final : public Kv::DriverNG::System {
public:
    // Passes whose targets are width x height; the state answers State.
    RecordingLayer(std::int32_t width = 640, std::int32_t height = 480) : backBuffer_(this, "backbuffer") {
        for (int i = 0; i < 6; ++i) passes_[i] = std::make_unique<LayerPass>(this, "pass" + std::to_string(i), width, height);
    }
    std::int32_t State = 1;
    std::int32_t getState() const override { return State; }
    Kv::DriverNG::RenderPass* getRenderPass(std::int32_t index) override {
        return index >= 0 && index < 6 ? passes_[index].get() : nullptr;
    }
    Kv::DriverNG::BackBuffer* getDefaultBackBuffer() override { return &backBuffer_; }
    void flushPolyCache() override { calls.push_back({"layer", "flushPolyCache", {}, {}}); }
    void createRenderPass(Kv::DriverNG::RenderPass** out) override {
        // One counter numbers textures, passes and queues together. The 6 keeps new passes clear
        // of "pass0" to "pass5": the first object created is "pass7" if it is a pass, but after
        // "texture1" the next pass is "pass8". Its target size is 0 x 0.
        auto* pass = new LayerPass(this, "pass" + std::to_string(6 + ++created_), 0, 0);
        calls.push_back({"layer", "createRenderPass", {pass->name()}, {}});
        *out = pass;
    }
    Kv::DriverNG::Texture* createTexture(std::int32_t width, std::int32_t height, Kv::PixelFormat format,
                                         bool renderTarget) override {
        auto* texture = new LayerTexture(this, "texture" + std::to_string(++created_), width, height);
        // Values holds width, height, the format's number and 1 for a render target.
        calls.push_back({"layer", "createTexture", {texture->name()},
                         {float(width), float(height), float(static_cast<std::int32_t>(format)), renderTarget ? 1.0f : 0.0f}});
        return texture;
    }
    Kv::DriverNG::DepthBuffer* createDepthBuffer(std::int32_t, std::int32_t) override { return nullptr; }
    Kv::DriverNG::RenderQueue* createRenderQueue() override {
        auto* queue = new LayerQueue(this, "queue" + std::to_string(++created_));
        calls.push_back({"layer", "createRenderQueue", {queue->name()}, {}});
        return queue;
    }

    // Unlike getRenderPass, this does not check the index, which has to be 0 to 5.
    LayerPass& pass(int index) { return *passes_[index]; }
    // The calls of one object (or "layer") with that call name, in order.
    std::vector<LayerCall> Of(const std::string& object, const std::string& call) const {
        // An empty object name matches all objects, which Count relies on. The result is a copy,
        // so calls recorded later do not appear in it.
        std::vector<LayerCall> out;
        for (const LayerCall& c : calls)
            if ((object.empty() || c.Object == object) && c.Call == call) out.push_back(c);
        return out;
    }
    int Count(const std::string& call) const { return static_cast<int>(Of("", call).size()); }

    // Has to stay declared before passes_: members are destroyed in reverse order, and each pass
    // still adds its "delete" here while the layer is being torn down.
    std::vector<LayerCall> calls;

private:
    int created_ = 0;
    LayerBackBuffer backBuffer_;
    std::array<std::unique_ptr<LayerPass>, 6> passes_;
};

inline void LayerObject::record(const std::string& call, std::vector<std::string> names, std::vector<float> values) {
    layer_->calls.push_back({name_, call, std::move(names), std::move(values)});
}

// Every object the layer hands out is a LayerObject as well.
inline std::string NameOf(const Kv::DriverNG::Texture* object) {
    if (!object) return "null";
    // Texture and LayerObject are unrelated bases of the same object, so only a dynamic cast leads
    // from one to the other. A texture of another kind yields "?".
    const auto* named = dynamic_cast<const LayerObject*>(object);
    return named ? named->name() : "?";
}
inline std::string NameOf(const Kv::DriverNG::BackBuffer* object) {
    if (!object) return "null";
    const auto* named = dynamic_cast<const LayerObject*>(object);
    return named ? named->name() : "?";
}

// A destructor's body runs before its bases are destroyed, so the name and the layer pointer are
// still there to record with.
inline LayerTexture::~LayerTexture() { record("delete"); }
inline LayerPass::~LayerPass() { record("delete"); }
inline LayerQueue::~LayerQueue() { record("delete"); }

}  // namespace testsupport
