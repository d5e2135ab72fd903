// The process's one output, opened by the first device object and closed with the
// last object that holds it, and the seams tests drive it through.
#include <array>
#include <cstdio>

#include "platform/dsound/dsound_local.h"

namespace platform::dsound {

std::atomic<int> g_liveDirectSound{0};
std::atomic<int> g_liveBuffers{0};

namespace {

// Sizes the fault table from the last kind: CreateFilterGraph must keep the highest value in
// SoundCall, or a later kind would index past the array.
constexpr std::size_t kSoundCallKinds = static_cast<std::size_t>(platform::testing::SoundCall::CreateFilterGraph) + 1;

struct Fault {
    HRESULT result = S_OK;
    int times = 0;  // -1: every call
};

// Never destroyed: buffers may be released while statics are torn down.
struct OutputRegistry {
    std::mutex mutex;
    // Weak, so the registry itself never keeps the output open.
    std::weak_ptr<Output> current;
    bool dummyWanted = false;
    int dummyRate = 44100;
    std::array<Fault, kSoundCallKinds> faults{};
};
OutputRegistry& Registry() {
    static OutputRegistry* registry = new OutputRegistry;
    return *registry;
}

}  // namespace

std::shared_ptr<Output> AcquireOutput() {
    OutputRegistry& registry = Registry();
    // Held through the whole opening, so two threads cannot each open an output.
    std::lock_guard guard(registry.mutex);
    // An open output is shared as it is; dummy settings changed meanwhile count only for the next
    // opening.
    if (auto open = registry.current.lock()) return open;
    // Made before the backend because the SDL callback is given its address.
    auto output = std::make_shared<Output>(registry.dummyRate);
    std::unique_ptr<Backend> backend =
        registry.dummyWanted ? OpenDummyBackend(registry.dummyRate) : OpenSdlBackend(*output);
    // current is still unset here, so the next call tries again.
    if (!backend) return nullptr;
    output->AttachBackend(std::move(backend));
    registry.current = output;
    output->StartBackend();
    return output;
}

std::shared_ptr<Output> CurrentOutput() {
    OutputRegistry& registry = Registry();
    std::lock_guard guard(registry.mutex);
    return registry.current.lock();
}

HRESULT TakeFault(platform::testing::SoundCall call) {
    OutputRegistry& registry = Registry();
    std::lock_guard guard(registry.mutex);
    Fault& fault = registry.faults[static_cast<std::size_t>(call)];
    // With times 2, two calls fail and the third gets S_OK; -1 is never counted down and so never
    // ends.
    if (fault.times == 0) return S_OK;
    if (fault.times > 0) --fault.times;
    return fault.result;
}

void SetFault(platform::testing::SoundCall call, HRESULT result, int times) {
    OutputRegistry& registry = Registry();
    std::lock_guard guard(registry.mutex);
    registry.faults[static_cast<std::size_t>(call)] = {result, times};
}

void SetDummyOutput(bool on, int rate) {
    OutputRegistry& registry = Registry();
    std::lock_guard guard(registry.mutex);
    registry.dummyWanted = on;
    registry.dummyRate = rate > 0 ? rate : 44100;
}

void ClearSoundSeams() {
    OutputRegistry& registry = Registry();
    std::lock_guard guard(registry.mutex);
    // Resets only the settings; an output already open stays open.
    registry.faults = {};
    registry.dummyWanted = false;
    registry.dummyRate = 44100;
}

}  // namespace platform::dsound

