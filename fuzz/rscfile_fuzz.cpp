// Resource index files (textures, models, sounds) and text index files, read into
// the managers start-up hands them to. The first byte picks the kind.
#include <string>

#include "definitions/baseresourcemgr.h"
#include "definitions/textrscmgr.h"
#include "fuzz/fuzzsupport.h"
#include "host/exception.h"
#include "host/rscfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    std::string_view input = fuzz::Bytes(data, size);
    if (input.empty()) return 0;
    const int kind = static_cast<std::uint8_t>(input[0]) % 4;
    input.remove_prefix(1);
    fuzz::WriteFile("index.ini", input);
    try {
        if (kind == RscKind::Texts) {
            TEXTRSCMGR texts;
            FUZZ_CHECK(ReadTextIndex(nullptr, ".\\index.ini", ".\\missing.ini", kind, &texts));
            // Every entry the file made answers with a text.
            for (int set = 0; set < 4; ++set)
                for (int index = 0; index < 8; ++index) FUZZ_CHECK(texts.GetText(index, set) != nullptr);
        } else {
            TEXTURERSCMGR textures(nullptr);
            ACTORRSCMGR models(nullptr);
            SOUNDRSCMGR sounds(nullptr);
            BASERESOURCEMGR* managers[] = {&textures, &models, &sounds};
            FUZZ_CHECK(ReadResourceIndex(nullptr, ".\\index.ini", kind, managers[kind]));
        }
    } catch (const EXCEPTION&) {
        // a syntax error: the reader's documented refusal
    }
    return 0;
}
