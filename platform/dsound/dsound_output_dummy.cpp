// The output tests pull frames from: no device and no thread, so a mix happens only
// when a test asks for frames and time never runs by itself.
#include "platform/dsound/dsound_local.h"

namespace platform::dsound {

namespace {

class DummyBackend final : public Backend {
public:
    explicit DummyBackend(int rate) : rate_(rate) {}
    int Rate() const override { return rate_; }
    int PeriodFrames() const override { return 0; }
    bool IsDummy() const override { return true; }
    std::string Driver() const override { return {}; }

private:
    int rate_;
};

}  // namespace

std::unique_ptr<Backend> OpenDummyBackend(int rate) { return std::make_unique<DummyBackend>(rate); }

}  // namespace platform::dsound
