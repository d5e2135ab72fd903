// The maps' rows as the HUD reads them: the input up to "\n--\n" is the body of
// "Maps.csv" (rows of world id, bitmap id, origin pixel, world origin, scale), the rest
// steps of 20 bytes {i32 world, f32 x, f32 z, i32 north, f32 heading}. For each step the
// host names the world, the map record loads it, the player's map pixel is computed and
// the small map's view cut; the compass steps the heading. Whatever the rows and the
// numbers, the view lies inside the map and the window, the pixel is a number, and the
// tape's step and labels stay in their ranges.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "definitions/csvexception.h"
#include "definitions/definitions.h"
#include "fuzz/fuzzsupport.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "iface/ifacecompass.h"
#include "iface/ifacemap.h"
#include "iface/ifacemapwindow.h"

namespace {

// Answers the current world's id; never deleted, as a host's end ends the process.
class ifacemap_fuzz_Host : public BASEHOST {
public:
    ifacemap_fuzz_Host() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id != HostMessage::ClientWorldId || size != 4 || !data) return false;
        std::memcpy(data, &world, 4);
        return true;
    }
    std::int32_t world = 0;
};

ifacemap_fuzz_Host& ifacemap_fuzz_TheHost() {
    static ifacemap_fuzz_Host* host = [] {
        auto* made = new ifacemap_fuzz_Host();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

template <class T>
T ifacemap_fuzz_Get(std::string_view bytes, std::size_t at) {
    T value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const auto parts = fuzz::Split(fuzz::Bytes(data, size), "\n--\n", 2);
    fuzz::WriteEmptyDefinitionTables();
    fuzz::WriteFile("definitions/Maps.csv",
                    "EntryId,Enabled,WorldId,BitmapId,BitmapRefX,BitmapRefY,WorldRefX,WorldRefZ,Scale,WorldMapRefX,"
                    "WorldMapRefY\n" +
                        std::string(parts[0]));
    try {
        Def::CreateDatabase();
    } catch (const Def::CSV::CSVException&) {
        return 0;
    }
    HOSTCONTEXT context{};
    context.host = &ifacemap_fuzz_TheHost();
    IFACEMAP record(&context);
    const std::string_view steps = parts.size() > 1 ? parts[1] : std::string_view{};
    for (std::size_t at = 0; at + 20 <= steps.size(); at += 20) {
        ifacemap_fuzz_TheHost().world = ifacemap_fuzz_Get<std::int32_t>(steps, at);
        const float x = ifacemap_fuzz_Get<float>(steps, at + 4), z = ifacemap_fuzz_Get<float>(steps, at + 8);
        const std::int32_t north = ifacemap_fuzz_Get<std::int32_t>(steps, at + 12);
        const float heading = ifacemap_fuzz_Get<float>(steps, at + 16);

        record.Reload();
        // No texture manager: no bitmap, so the world never counts as loaded.
        FUZZ_CHECK(!record.HasMap());
        FUZZ_CHECK(record.GetWorldId() == IFACEMAP::NoWorld);
        double h = 0.0, v = 0.0;
        const bool finite = record.WorldToMap(x, z, north, &h, &v);
        FUZZ_CHECK(std::isfinite(h) && std::isfinite(v));
        if (!finite) FUZZ_CHECK(h == record.GetOriginPixelX() && v == record.GetOriginPixelY());
        RECT source{}, destination{};
        if (IFACEMAPWINDOW::ViewOf(h, v, 139, 113, &source, &destination)) {
            FUZZ_CHECK(source.left >= 0 && source.top >= 0 && source.right <= IFACEMAP::MapSide &&
                       source.bottom <= IFACEMAP::MapSide);
            FUZZ_CHECK(source.right > source.left && source.right - source.left <= 2 * IFACEMAPWINDOW::ViewHalf);
            FUZZ_CHECK(source.bottom > source.top && source.bottom - source.top <= 2 * IFACEMAPWINDOW::ViewHalf);
            FUZZ_CHECK(destination.left >= 0 && destination.top >= 0 && destination.right <= 139 &&
                       destination.bottom <= 113);
        } else {
            FUZZ_CHECK(source.right == source.left);
        }

        const std::int32_t step = IFACECOMPASS::HeadingStep(heading, north);
        FUZZ_CHECK(step >= -1 && step < 360);
        if (step >= 0) {
            FUZZ_CHECK(IFACECOMPASS::TapeShift(step) >= 0 && IFACECOMPASS::TapeShift(step) <= 9);
            int inReach = 0;
            for (std::int32_t k = 0; k < 8; ++k) {
                std::int32_t p = 0;
                if (IFACECOMPASS::LabelOffset(step, k, &p)) {
                    FUZZ_CHECK(p >= -45 && p <= 223);
                    ++inReach;
                }
            }
            FUZZ_CHECK(inReach >= 5 && inReach <= 6);
        }
    }
    Def::DestroyDatabase();
    return 0;
}
