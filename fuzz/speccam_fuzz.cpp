// Surveillance cameras made from world-file records and the controller that watches
// through them. Input byte 0 picks the length of the controller's record, 40 + (byte % 7):
// the factory makes the controller from exactly 43 bytes, whatever they hold, and from
// no other length. Then [op][operand] steps:
//   0 k   a camera from the next k bytes (k = 28 through the factory, others directly)
//   1 i   stop camera i            2 i   delete camera i
//   3 t   the controller's frame at time t / 8 (update, pre-frame, eye)
//   4     a new controller (the old one goes)
// After every step the camera list is whole, the controller looks through a listed
// camera or none, and the eye it gives is made of finite numbers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "gamebase/worldactorfactory.h"
#include "host/hostcontext.h"
#include "worldactor/player/speccam.h"

namespace {

bool speccam_fuzz_Listed(const SPECCAM* camera) {
    for (SPECCAM* c = SPECCAM::First(); c; c = c->Next())
        if (c == camera) return true;
    return false;
}

void speccam_fuzz_CheckList() {
    const SPECCAM* previous = nullptr;
    std::size_t count = 0;
    for (SPECCAM* c = SPECCAM::First(); c; c = c->Next()) {
        FUZZ_CHECK(c->Previous() == previous);
        FUZZ_CHECK(c->IsListed() && !c->IsRemoved());
        previous = c;
        FUZZ_CHECK(++count < 100000);
    }
    FUZZ_CHECK(SPECCAM::Last() == previous);
}

std::unique_ptr<CTRLSPECCAM> speccam_fuzz_Controller(HOSTCONTEXT* context, std::size_t length) {
    std::vector<std::byte> record(length, std::byte{0x5A});
    COMPONENT* made = CreateWorldActor(context, 3, 24, 1, static_cast<std::int32_t>(record.size()),
                                       record.empty() ? nullptr : record.data(), 0.0f);
    if (length != 43) {
        FUZZ_CHECK(made == nullptr);
        return std::make_unique<CTRLSPECCAM>(context);
    }
    auto* controller = dynamic_cast<CTRLSPECCAM*>(made);
    FUZZ_CHECK(controller != nullptr);
    return std::unique_ptr<CTRLSPECCAM>(controller);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzz::Folder();  // the error log's folder
    HOSTCONTEXT context{};
    std::vector<std::unique_ptr<SPECCAM>> cameras;
    std::unique_ptr<CTRLSPECCAM> controller = speccam_fuzz_Controller(&context, 40 + data[0] % 7);

    for (std::size_t at = 1; at < size;) {
        const std::uint8_t op = data[at++] % 5;
        const std::uint8_t operand = at < size ? data[at++] : 0;
        switch (op) {
        case 0: {
            const std::size_t length = std::min<std::size_t>(operand % 40, size - at);
            // In a block of exactly its length, so a read past it is a read past the allocation.
            auto bytes = std::make_unique<std::byte[]>(length ? length : 1);
            if (length) std::memcpy(bytes.get(), data + at, length);
            at += length;
            const STANDINRECORD record(bytes.get(), length);
            if (length == SPECCAM::RecordSize) {
                COMPONENT* made = CreateWorldActor(&context, 7, 65551, 0, static_cast<std::int32_t>(length),
                                                   bytes.get(), 0.0f);
                auto* camera = dynamic_cast<SPECCAM*>(made);
                FUZZ_CHECK(camera != nullptr);
                cameras.emplace_back(camera);
            } else {
                cameras.push_back(std::make_unique<SPECCAM>(&context, record));
            }
            bytes.reset();  // the camera keeps its own copy
            SPECCAM* made = cameras.back().get();
            FUZZ_CHECK(SPECCAM::Last() == made);
            FUZZ_CHECK(made->Update(nullptr, static_cast<float>(operand)));
            FUZZ_CHECK(std::isfinite(made->GetSwing()));
            break;
        }
        case 1:
            if (!cameras.empty()) {
                SPECCAM* camera = cameras[operand % cameras.size()].get();
                camera->Stop();
                FUZZ_CHECK(!camera->Update(nullptr, 1.0f));
                FUZZ_CHECK(!speccam_fuzz_Listed(camera));
            }
            break;
        case 2:
            if (!cameras.empty()) cameras.erase(cameras.begin() + operand % cameras.size());
            break;
        case 3: {
            const float time = static_cast<float>(operand) / 8.0f;
            controller->Update(time, 0.02f);
            controller->PreFrame(time, 0.02f);
            kvTransform eye{};
            const bool seen = controller->GetPlacement(&eye);
            FUZZ_CHECK(seen == (controller->GetCamera() != nullptr));
            const float* numbers = reinterpret_cast<const float*>(&eye);
            for (std::size_t i = 0; i < sizeof eye / sizeof(float); ++i) FUZZ_CHECK(std::isfinite(numbers[i]));
            break;
        }
        case 4:
            controller.reset();
            controller = speccam_fuzz_Controller(&context, 43);
            break;
        }
        speccam_fuzz_CheckList();
        SPECCAM* viewed = controller->GetCamera();
        FUZZ_CHECK(viewed == nullptr || speccam_fuzz_Listed(viewed));
    }
    controller.reset();
    cameras.clear();
    FUZZ_CHECK(SPECCAM::First() == nullptr && SPECCAM::Last() == nullptr);
    return 0;
}
