// Copy-data requests of companion programs as the host's window procedure receives
// them: the first byte picks the request (101-110), the rest is its block.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/basehost.h"
#include "host/hostmessages_local.h"
#include "platform/win32/window.h"
#include "tests/support/recordingconsole.h"

namespace {

// A host without start-up. Its destructor would end the process, so it is never deleted.
class FuzzHost : public BASEHOST {
public:
    FuzzHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
};

class TypingConsole : public testfiles::RecordingConsole {
public:
    void InputText(const char* text) override { typed = text; }
    std::string typed;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    static TypingConsole console;
    static FuzzHost* const host = [] {
        auto* made = new FuzzHost();
        made->context.console = &console;
        return made;
    }();
    if (size == 0) return 0;
    const ULONG_PTR request = HostCopyData::ShowText + data[0] % 10;
    const std::string block(fuzz::Bytes(data + 1, size - 1));
    COPYDATASTRUCT copy{request, static_cast<DWORD>(block.size()),
                        block.empty() ? nullptr : const_cast<char*>(block.data())};
    host->WindowProc(nullptr, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));

    // A text reaches the console cut to what the host takes in.
    FUZZ_CHECK(console.typed.size() <= HostCopyData::MaxTextIn);
    for (float channel : host->colour) FUZZ_CHECK(channel >= 0.0f && channel <= 255.0f);
    host->companionWindows.clear();
    console.typed.clear();
    console.lines.clear();
    return 0;
}
