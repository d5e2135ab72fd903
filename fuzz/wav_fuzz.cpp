// Wave files as the sound system loads its effects: the reader must name format and
// sample bytes inside the input, and a sound that loads must play and free without
// leaving a buffer behind. The output is the dummy one, mixed only when pulled.
#include <cstdint>
#include <cstring>

#include "engine/Engine/sound.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"
#include "platform/testing_sound.h"

namespace {

kvSoundSystem* System() {
    static kvSoundSystem* system = [] {
        platform::testing::UseDummySoundOutput(true, 22050);
        return kvSound_CreateSystem(reinterpret_cast<HWND>(std::uintptr_t{0x2200}));  // never drawn into
    }();
    return system;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    kvSoundSystem* system = System();
    FUZZ_CHECK(system != nullptr);

    kvWaveLayout layout{};
    const bool parsed = kvSound_ParseWave(data, size, &layout);
    if (parsed) {
        FUZZ_CHECK(layout.FormatSize >= 14);
        FUZZ_CHECK(std::uint64_t{layout.DataOffset} + layout.DataSize <= size);
        FUZZ_CHECK(size >= 12 && std::memcmp(data, "RIFF", 4) == 0);
    }

    const int live = platform::testing::LiveSoundBuffers();
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data, size).release());
    const std::uint32_t id = kvSound_LoadSound(system, file);
    kvVFile_Close(file);
    if (id != 0) {
        FUZZ_CHECK(parsed);
        FUZZ_CHECK(live + 1 == platform::testing::LiveSoundBuffers());
        const std::uint32_t first = kvSound_PlaySound(system, id, 1.0f, 0.0f, 1.0f, 0);
        const std::uint32_t second = kvSound_PlaySound(system, id, 0.5f, -0.5f, 0.5f, 0);
        if (first != 0) FUZZ_CHECK(first == id);
        if (second != 0) FUZZ_CHECK(second != id);
        platform::testing::PullSoundFrames(64);
        kvSound_FreeSound(system, id);
    }
    FUZZ_CHECK(platform::testing::LiveSoundBuffers() == live);  // nothing read leaves a buffer behind
    return 0;
}
