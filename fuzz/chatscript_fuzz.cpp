// Chat script files as a player writes them, through the script reader into a text
// buffer whose parser keeps the lines. Input: the start line (first byte), then the
// file's bytes, cut at "\0\0SECOND\0\0" into "ini\a.txt" and "ini\b.txt" ("/pr_action 1"
// and "/pr_action 2" run them as the chat parser would). Every line handed on must be
// lower-case, without a line end, at most 255 characters, never "/exec" or
// "/waitforworldchange"; no more than 256 lines per script; scripts nest at most four
// deep and never twice; a pending script waits to resume at a line 1..256.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "iface/hudfunctions.h"
#include "iface/ifacetextbuffer.h"

namespace {

class chatscript_fuzz_Buffer : public IFACETEXTBUFFER {
public:
    chatscript_fuzz_Buffer() : IFACETEXTBUFFER(nullptr, nullptr, 0x4000) {}

    void OnLine(const char* text, std::int32_t length) override {
        FUZZ_CHECK(length >= 0 && length <= ChatScriptReadSize);
        FUZZ_CHECK(std::strlen(text) == static_cast<std::size_t>(length));
        const std::string_view line(text, static_cast<std::size_t>(length));
        for (char c : line) FUZZ_CHECK(c != '\r' && c != '\n' && !(c >= 'A' && c <= 'Z'));
        FUZZ_CHECK(line.find("/exec") == std::string_view::npos);
        FUZZ_CHECK(line.find("/waitforworldchange") == std::string_view::npos);
        FUZZ_CHECK(line.substr(0, 2) != "//");
        // Five runs at most (the first and four resumes), each of a script whose lines
        // may each start the other once.
        FUZZ_CHECK(++lines <= 5 * ChatScriptMaxLines * (ChatScriptMaxLines + 1));
        if (line.substr(0, 11) == "/pr_action ") {
            const char* path = line.substr(11, 1) == "1" ? "ini\\a.txt" : "ini\\b.txt";
            FUZZ_CHECK(++depth <= ChatScriptMaxDepth);
            RunChatScript(path, 0, nullptr, this);
            --depth;
        }
    }

    int lines = 0;
    int depth = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::Folder();
    const std::int32_t start = data[0] % 8;
    const std::vector<std::string_view> files =
        fuzz::Split(fuzz::Bytes(data + 1, size - 1), std::string_view("\0\0SECOND\0\0", 10), 2);
    fuzz::WriteFile("ini/a.txt", files[0]);
    if (files.size() > 1) fuzz::WriteFile("ini/b.txt", files[1]);
    else fuzz::RemoveFile("ini/b.txt");

    chatscript_fuzz_Buffer buffer;
    RunChatScript("ini\\a.txt", start, nullptr, &buffer);
    for (int resumed = 0; resumed < 4 && buffer.GetPendingScriptLine() >= 0; ++resumed) {
        const std::int32_t pending = buffer.GetPendingScriptLine();
        FUZZ_CHECK(pending >= 1 && pending <= ChatScriptMaxLines);
        std::string path = buffer.GetPendingScriptPath();
        buffer.SetPendingScript(nullptr, -1);
        RunChatScript(path.c_str(), pending, nullptr, &buffer);
    }
    return 0;
}
