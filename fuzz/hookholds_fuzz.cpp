// The hook holds' list from its environment setting, as the loop reads it: every hold has
// a frame of at most nine digits and either a file or a time of at most seven digits, no
// more holds than entries, and asking about any frame at any time ends.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/hookholds.h"

namespace {

bool hookholds_fuzz_Exists(const std::string& file) { return file.size() % 2 == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();  // the error log's folder
    const std::string list = fuzz::Text(fuzz::Bytes(data, size));
    std::vector<HOOKHOLD> holds = ReadHookHolds(list);
    std::size_t entries = 1;
    for (char c : list) entries += c == ',';
    FUZZ_CHECK(holds.size() <= entries);
    for (const HOOKHOLD& hold : holds) {
        FUZZ_CHECK(hold.frame >= 0 && hold.frame <= 999999999L);
        FUZZ_CHECK(hold.ms <= 9999999u);
        FUZZ_CHECK(hold.file.empty() || hold.ms == 0);
        FUZZ_CHECK(hold.file.find(',') == std::string::npos);
        FUZZ_CHECK(hold.file.empty() || hold.file[0] != '+');
        FUZZ_CHECK(!hold.started);
    }
    // Each question starts at most one time hold of the frame, so after one question more
    // than there are holds, each far later than the one before, only the missing files hold.
    for (std::size_t i = 0; i < holds.size() && i < 8; ++i) {
        std::vector<HOOKHOLD> asked = holds;
        const long frame = holds[i].frame;
        std::uint32_t ofFrame = 0;
        for (const HOOKHOLD& h : asked) ofFrame += h.frame == frame;
        if (ofFrame > 400) continue;  // the clock's wrap would bring old starts back into their time
        bool held = false;
        for (std::uint32_t k = 0; k <= ofFrame; ++k)
            held = HookHoldsHeld(asked, frame, 1000u + k * 10000000u, hookholds_fuzz_Exists);
        bool fileWaits = false;
        for (const HOOKHOLD& h : asked)
            fileWaits = fileWaits || (h.frame == frame && !h.file.empty() && !hookholds_fuzz_Exists(h.file));
        FUZZ_CHECK(held == fileWaits);
    }
    return 0;
}
