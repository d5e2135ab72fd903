// A world's description file, and the same bytes as a world-actor load stream. The
// first byte picks which; the rest is the file. Content records come from the real
// content factory; world actors from a creator that reads the whole creation record it
// is given, so a record longer than what the stream held reads out of bounds under the
// sanitizers. Whatever the bytes, the walk ends, the checksum is set, and the world
// stays whole.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tools/mkworld/kbspwriter.h"

namespace worlddesc_fuzz {

volatile unsigned sink = 0;

COMPONENT* Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t, std::uint32_t, std::int32_t size,
                  const std::byte* data, float) {
    if (category != 3) return nullptr;
    for (std::int32_t i = 0; data && i < size; ++i) sink = sink + static_cast<unsigned>(data[i]);
    return new BASEWORLDACTOR(context);
}

bool List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    count = 3;
    ids.reset(new std::int32_t[3]{1, 2, 25});
    return true;
}

CREATORRECORD* Maker() { return new CREATORRECORD{Create, List}; }

}  // namespace worlddesc_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    static const bool registered = [] {
        const CREATORMAKER makers[] = {MakeContentCreator, worlddesc_fuzz::Maker};
        GetComponentFactory()->RegisterAll(makers);
        kbspwriter::World world;
        world.Header().End();
        fuzz::WriteFile("fuzz.bsp", world.Bytes());
        return true;
    }();
    (void)registered;
    if (size == 0) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    HOSTCONTEXT context{};
    try {
        WORLDMGR world(&context, "fuzz.bsp", nullptr, WORLDMGR::OptionNoDescription, nullptr, nullptr);
        if (data[0] & 1) {
            std::stringstream stream(bytes, std::ios::in | std::ios::out | std::ios::binary);
            WAINFOSTREAM record{static_cast<std::iostream*>(&stream), 1, static_cast<std::uint32_t>(bytes.size())};
            FUZZ_CHECK(world.ProcessMessage(99, sizeof record, &record) == 1);
            world.ForEachActor([](BASEWORLDACTOR* actor) { worlddesc_fuzz::sink = worlddesc_fuzz::sink + actor->GetId(); });
        } else {
            fuzz::WriteFile("fuzz.dat", bytes);
            world.LoadWorldDesc("fuzz.dat");
            BYTE checksum[8];
            std::uint16_t sum = 0;
            world.GetWorldDescChecksum(checksum, &sum);
            worlddesc_fuzz::sink = worlddesc_fuzz::sink + sum + checksum[0];
            for (int i = 0; i < 32; ++i) worlddesc_fuzz::sink = worlddesc_fuzz::sink + (world.GetCameraPath(i) != nullptr);
            FUZZ_CHECK(world.GetCameraPath(32) == nullptr);
        }
    } catch (const EXCEPTION&) {
        FUZZ_CHECK(false);  // the world file itself is sound
    }
    FUZZ_CHECK(context.worldManager == nullptr);
    return 0;
}
