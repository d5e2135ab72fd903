// Resource index files (textures, models, sounds) and text index files, read into
// the managers start-up hands them to. The first byte picks the kind.
#include <string>

#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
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
            TEXTRSCMGR texts(nullptr);
            FUZZ_CHECK(texts.ParseTextFile(".\\index.ini", ".\\missing.ini", kind));
            // Every lookup answers with a text, the sections past the last one included.
            for (WORD set = 0; set < 12; ++set)
                for (WORD index = 0; index < 8; ++index) FUZZ_CHECK(texts.GetText(index, set) != nullptr);
        } else {
            TEXTURERSCMGR textures(nullptr);
            ACTORRSCMGR models(nullptr);
            SOUNDRSCMGR sounds(nullptr);
            BASERESOURCEMGR* managers[] = {&textures, &models, &sounds};
            FUZZ_CHECK(ReadResourceIndex(nullptr, ".\\index.ini", kind, managers[kind]));
            // Nothing can load without an engine: every lookup answers null or its fallback's null.
            for (WORD set = 0; set < 11; ++set)
                for (WORD index = 0; index < 4; ++index) FUZZ_CHECK(managers[kind]->GetRef(index, set) == nullptr);
        }
    } catch (const EXCEPTION&) {
        // a syntax error: the reader's documented refusal
    }
    return 0;
}
