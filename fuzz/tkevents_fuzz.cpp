// Event lists in either form: every event a list hands out lies inside its data, a
// list that loads is written in the binary form and must load again to the same
// events, and insertion and deletion keep it whole.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/Actor/tkevents.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace tkevents_fuzz {

using Events = std::vector<std::pair<std::uint32_t, std::string>>;  // time bits, string

Events All(kvTKEvents* list) {
    Events out;
    kvTKEvents_SetupIterator(list, -3.0e38f, 3.0e38f);
    float time = 0;
    const char* string = nullptr;
    while (kvTKEvents_GetNextEvent(list, &time, &string)) {
        FUZZ_CHECK(string >= list->Data && string < list->Data + list->DataSize);
        FUZZ_CHECK(std::memchr(string, 0, static_cast<std::size_t>(list->Data + list->DataSize - string)) != nullptr);
        std::uint32_t bits;
        std::memcpy(&bits, &time, 4);
        out.emplace_back(bits, string);
        FUZZ_CHECK(out.size() <= static_cast<std::size_t>(kvTKEvents_GetCount(list)));
    }
    return out;
}

kvTKEvents* Load(const void* data, std::size_t size) {
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data, size).release());
    kvTKEvents* list = kvTKEvents_CreateFromFile(file);
    kvVFile_Close(file);
    return list;
}

}  // namespace tkevents_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tkevents_fuzz;
    fuzz::Folder();
    kvTKEvents* list = Load(data, size);
    if (!list) return 0;
    const Events events = All(list);

    std::string bytes;
    const auto write = [list](kvVFile* file) { return kvTKEvents_WriteToBinaryFile(list, file); };
    FUZZ_CHECK(fuzz::WriteToMemory(write, bytes));
    kvTKEvents* back = Load(bytes.data(), bytes.size());
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(All(back) == events);
    kvTKEvents_Destroy(&back);

    // Changes keep every string inside the data.
    kvTKEvents_Insert(list, 0.5f, "fuzz");
    kvTKEvents_Insert(list, 1.0e6f, "");
    All(list);
    if (kvTKEvents_GetCount(list) > 0) {
        float first = 0;
        const char* string = nullptr;
        kvTKEvents_SetupIterator(list, -3.0e38f, 3.0e38f);
        if (kvTKEvents_GetNextEvent(list, &first, &string)) kvTKEvents_Delete(list, first);
        All(list);
    }
    kvTKEvents_Destroy(&list);
    FUZZ_CHECK(list == nullptr);
    return 0;
}
