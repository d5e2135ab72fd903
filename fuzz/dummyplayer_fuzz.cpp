// What reaches the self-driving player and the camera actor from outside: input byte 0
// picks the role (bit 0 client); the next 16 bytes are a camera record as a world-actor
// update could carry it, and the next 40 the self-driving player's spawn record. Then
// [u8 pick][u8 length][data] records: the pick chooses a local message (169, 201, 134,
// 170 or another id) or, with bit 7, a frame whose length byte is the frame time in
// tenths of a second. The camera never follows a pointer from a record it did not get
// from this context's own set, and after every frame both timers of the player stand at
// zero or above.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "host/hostcontext.h"
#include "worldactor/player/cameraactor.h"
#include "worldactor/player/dummyplayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t cameraAt = 1, playerAt = cameraAt + CAMERAACTOR::RecordSize,
                          recordsAt = playerAt + DUMMYWORLDCTRLPLAYER::SpawnRecordSize;
    if (size < recordsAt) return 0;
    fuzz::Folder();  // the error log's folder
    static const bool registered = [] {
        static constexpr CREATORMAKER makers[] = {&MakeWorldActorCreator};
        if (!GetComponentFactory()) GetComponentFactory() = new COMPONENTFACTORY();
        GetComponentFactory()->RegisterAll(makers);
        return true;
    }();
    (void)registered;
    HOSTCONTEXT context{};
    context.isClient = data[0] & 0x1;

    {
        const std::vector<std::byte> record(reinterpret_cast<const std::byte*>(data + cameraAt),
                                            reinterpret_cast<const std::byte*>(data + playerAt));
        COMPONENT* made = CreateComponent(GetComponentFactory(), &context, 3, 23, 0x0C17,
                                          static_cast<std::int32_t>(record.size()), record.data(), 0.0f);
        auto* camera = dynamic_cast<CAMERAACTOR*>(made);
        FUZZ_CHECK(camera != nullptr);
        FUZZ_CHECK(camera->GetCameraSet() == nullptr);
        const kvVector3& at = camera->GetPosition();
        FUZZ_CHECK(at.X == 0.0f && at.Y == 0.0f && at.Z == 0.0f);
        camera->PreRender(0.0f, 0.1f);
        delete made;
    }

    const std::vector<std::byte> spawn(reinterpret_cast<const std::byte*>(data + playerAt),
                                       reinterpret_cast<const std::byte*>(data + recordsAt));
    COMPONENT* made = CreateComponent(GetComponentFactory(), &context, 3, 44, 0x1407,
                                      static_cast<std::int32_t>(spawn.size()), spawn.data(), 0.0f);
    std::unique_ptr<DUMMYWORLDCTRLPLAYER> player(dynamic_cast<DUMMYWORLDCTRLPLAYER*>(made));
    FUZZ_CHECK(player != nullptr);
    CTRLACTOR* ctrl = static_cast<CTRLACTOR*>(player->QueryInterface(WAINTERFACE_CTRLACTOR));
    FUZZ_CHECK(ctrl != nullptr);

    constexpr std::uint32_t ids[] = {169, 201, 134, 170, 167, 168};
    float time = 0.0f;
    for (std::size_t at = recordsAt; at + 1 < size;) {
        const std::uint8_t pick = data[at];
        const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
        at += 2;
        if (pick & 0x80) {
            const float dt = static_cast<float>(data[at - 1]) / 10.0f;
            player->Control(time, dt);
            time += dt;
            FUZZ_CHECK(player->GetActionTimer() >= 0.0f);
            FUZZ_CHECK(player->GetWorldChangeTimer() >= 0.0f);
            continue;
        }
        auto bytes = std::make_unique<BYTE[]>(length ? length : 1);
        if (length) std::memcpy(bytes.get(), data + at, length);
        at += length;
        const std::uint32_t id = ids[pick % (sizeof ids / sizeof ids[0])];
        const bool taken = ctrl->Receive(id, static_cast<std::int32_t>(length), length ? bytes.get() : nullptr);
        if (id == 201) {
            FUZZ_CHECK(taken == (length == 2));
            if (taken) FUZZ_CHECK(player->GetReadyValue() == bytes[1]);
        }
    }
    return 0;
}
