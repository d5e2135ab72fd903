// The graphics dialog's script from its environment setting, as the start reads it: every
// entry has a frame, a click names a control, a screenshot names none, and there are no
// more entries than the list has; a malformed list gives none at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "host/winmain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();  // the error log's folder
    const std::string value = fuzz::Text(fuzz::Bytes(data, size));
    const std::vector<DIALOGHOOKENTRY> entries = ReadDialogScript(value);
    std::size_t commas = 0;
    for (char c : value) commas += c == ',';
    FUZZ_CHECK(entries.size() <= commas + 1);
    for (const DIALOGHOOKENTRY& entry : entries) {
        FUZZ_CHECK(entry.frame >= 0);
        FUZZ_CHECK(entry.action == '*' || entry.action == '!');
        FUZZ_CHECK(entry.action == '*' ? !entry.control.empty() : entry.control.empty());
        FUZZ_CHECK(entry.control.find(',') == std::string::npos);
    }
    return 0;
}
