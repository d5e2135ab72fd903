// Motions in either form, with their nested event lists, name blocks and paths in
// either form: a motion that loads is sampled on every path, its events and names are
// walked, and it is written in the binary form, which must load again to the same
// paths, name and events.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Actor/strblock.h"
#include "engine/Actor/tkevents.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace motion_fuzz {

using Events = std::vector<std::pair<std::uint32_t, std::string>>;

// Collects the events as (time bits, string) pairs in iterator order, so two motions can be
// compared with ==. Times are kept as bits because a NaN would never equal itself as a float,
// while 0 and -0 would pass as equal.
Events All(kvMotion* motion) {
    Events out;
    kvMotion_SetupEventIterator(motion, -3.0e38f, 3.0e38f);
    float time = 0;
    const char* string = nullptr;
    while (kvMotion_GetNextEvent(motion, &time, &string)) {
        FUZZ_CHECK(string != nullptr);
        std::uint32_t bits;
        std::memcpy(&bits, &time, 4);
        out.emplace_back(bits, string);
        // Also ends the loop if the iterator never finishes: one event more than the list's count
        // fails here.
        FUZZ_CHECK(out.size() <= static_cast<std::size_t>(kvTKEvents_GetCount(motion->Events)));
    }
    return out;
}

// The stream's ownership passes to the kvVFile, which is closed before the motion is returned, so
// a motion has to work without its file. Null means the bytes did not load; otherwise the caller
// destroys the motion.
kvMotion* Load(const void* data, std::size_t size) {
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data, size).release());
    kvMotion* motion = kvMotion_CreateFromFile(file);
    kvVFile_Close(file);
    return motion;
}

void Walk(kvMotion* motion) {
    const std::int32_t count = kvMotion_GetPathCount(motion);
    FUZZ_CHECK(count >= 0);
    for (std::int32_t i = 0; i < count; ++i) {
        FUZZ_CHECK(kvMotion_GetPath(motion, i) != nullptr);
        // Times before the start, inside and far past any usual end; the transforms are not
        // judged, the sampling only has to return.
        for (float time : {-1.0f, 0.0f, 0.37f, 1.0f, 2.5f, 1.0e6f}) {
            kvTransform transform;
            kvMotion_GetTransform(motion, i, time, &transform);
        }
    }
    // One past the last index must give null; for a motion without paths that is index 0.
    FUZZ_CHECK(kvMotion_GetPath(motion, count) == nullptr);
    if (motion->Names) {
        FUZZ_CHECK(motion->Names->Count <= kvMotion_MaxNames);
        for (std::int32_t i = 0; i < motion->Names->Count; ++i) {
            kvQuat q;
            kvVector3 t;
            kvMotion_SampleNamed(motion, kvStrBlock_GetString(motion->Names, i), 0.5f, &q, &t);
        }
    }
    float start = 0, end = 0;
    kvMotion_GetTimeExtents(motion, &start, &end);
}

}  // namespace motion_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace motion_fuzz;
    fuzz::Folder();
    kvMotion* motion = Load(data, size);
    if (!motion) return 0;
    Walk(motion);
    // Taken before the motion is written, as the reference for the copy read back.
    const Events events = All(motion);

    std::string bytes;
    const auto write = [motion](kvVFile* file) { return kvMotion_WriteToBinaryFile(motion, file); };
    FUZZ_CHECK(fuzz::WriteToMemory(write, bytes));
    kvMotion* back = Load(bytes.data(), bytes.size());
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(kvMotion_GetPathCount(back) == kvMotion_GetPathCount(motion));
    FUZZ_CHECK(back->Kind == motion->Kind);
    // Compared as truth values, since the flag may come back as a different nonzero number.
    FUZZ_CHECK((back->MaintainNames != 0) == (motion->MaintainNames != 0));
    const char* name = kvMotion_GetName(motion);
    const char* backName = kvMotion_GetName(back);
    // A missing name and an empty one count as the same, so either may come back as the other; any
    // other name must match exactly.
    FUZZ_CHECK((name == nullptr || !*name) ? (backName == nullptr || !*backName)
                                           : (backName && std::strcmp(name, backName) == 0));
    FUZZ_CHECK(All(back) == events);
    Walk(back);
    kvMotion_Destroy(&back);

    // Changes after loading.
    kvPath* path = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
    // The path is destroyed right after it is added, and the Walk below samples the motion again,
    // so the motion must not depend on the caller's pointer.
    if (path) {
        kvMotion_AddPath(motion, path, "fuzz", nullptr);
        kvPath_Destroy(&path);
    }
    kvMotion_InsertEvent(motion, 0.25f, "fuzz");
    kvMotion_DeleteEvent(motion, 0.25f);
    Walk(motion);
    kvMotion_Destroy(&motion);
    // Destroy takes the pointer's address and has to leave it null.
    FUZZ_CHECK(motion == nullptr);
    return 0;
}
