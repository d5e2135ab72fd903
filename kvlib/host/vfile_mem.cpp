// The memory kind: a read-only file over a block the caller keeps.
#include <memory>

#include "host/vfile.h"

namespace {

class VFileMemRead final : public MemReadBuffer, public Kv::VFile {
public:
    // The buffer base is complete before the stream base, so the stream can take it now.
    VFileMemRead(const void* data, const VFileProperties& properties)
        : MemReadBuffer(data, properties.size),
          Kv::VFile(static_cast<MemReadBuffer*>(this)),
          data(data),
          properties(properties) {}

    std::unique_ptr<Kv::VFile> Clone() const override {
        return std::make_unique<VFileMemRead>(data, properties);
    }
    VFileProperties& GetProperties() override { return properties; }
    std::string GetPath() const override { return std::string(); }

private:
    const void* data;  // kept for Clone
    VFileProperties properties;
};

}  // namespace

std::unique_ptr<Kv::VFile> OpenMemoryFile(const void* data, std::uint64_t size) {
    if (data == nullptr && size != 0) return nullptr;
    VFileProperties properties;
    properties.size = size;
    properties.attributes = VFileAttribute::ReadOnly;
    return std::make_unique<VFileMemRead>(data, properties);
}
