// The controller hook's script from its environment setting, as the loop reads it at its
// start: hex bytes, 'text' and [hex] entries whose addresses point at copies kept with
// the script. Every message holds at most 256 bytes, and every address it carries points
// at one of the script's own copies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/winmain.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();  // the error log's folder
    const std::string value = fuzz::Text(fuzz::Bytes(data, size));
    setenv(kControllerMessagesAtFramesVariable, value.c_str(), 1);
    const CONTROLLERHOOKSCRIPT script = ReadControllerMessageScript();
    unsetenv(kControllerMessagesAtFramesVariable);
    std::set<const BYTE*> copies;
    for (const std::vector<BYTE>& copy : script.kept) {
        FUZZ_CHECK(copy.size() <= 257);
        copies.insert(copy.data());
    }
    std::size_t entries = 1;
    for (char c : value) entries += c == ',';
    FUZZ_CHECK(script.messages.size() <= entries);
    if (script.messages.empty()) FUZZ_CHECK(script.kept.empty());
    std::size_t addresses = 0;
    for (const CONTROLLERHOOKMESSAGE& message : script.messages) {
        FUZZ_CHECK(message.bytes.size() <= 256);
        FUZZ_CHECK(message.frame >= 0);
        for (std::size_t at = 0; at + sizeof(void*) <= message.bytes.size(); ++at) {
            const BYTE* address = nullptr;
            std::memcpy(&address, message.bytes.data() + at, sizeof address);
            addresses += copies.count(address);
        }
    }
    // Each copy's address is in some message.
    FUZZ_CHECK(addresses >= copies.size());
    return 0;
}
