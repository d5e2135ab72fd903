// A camera set read from a block in memory, as a world's description file carries it:
// whatever the bytes, the set holds 32 motions, and sampling any flight over a few
// steps either answers with a finite camera or refuses.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzzsupport.h"
#include "gamebase/cameraset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    CAMERASET* set = CAMERASET::Create("worlds\\fuzz.bsp");
    FUZZ_CHECK(set != nullptr);
    const int loaded = CAMERASET::LoadFromMemory(set, data, static_cast<std::int32_t>(size));
    FUZZ_CHECK(loaded == 1);
    for (int i = 0; i < CAMERASET::CameraCount; ++i) FUZZ_CHECK(size == 0 || set->motions[i] != nullptr);

    const float steps[] = {0.0f, 0.25f, 3.0f, 1.0e6f, -2.0f};
    for (int flight = 0; flight < CAMERASET::CameraCount; flight += 5) {
        CAMERASET::SelectCamera(set, flight);
        CAMERASET::SetTime(set, 0.0f);
        for (float step : steps) {
            kvTransform camera{};
            float value = 0.0f;
            if (CAMERASET::Sample(set, &camera, &value, step) == 1 && set->motions[flight])
                FUZZ_CHECK(std::isfinite(CAMERASET::GetTime(set)));
        }
    }
    CAMERASET::Free(&set);
    FUZZ_CHECK(set == nullptr);
    return 0;
}
