// The chat script runner: a text file of chat lines, run through the chat line parser
// of the console's text buffer as if typed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/diskpath.h"
#include "host/hostcontext.h"
#include "iface/hudfunctions.h"
#include "iface/ifacetextbuffer.h"

namespace {

struct hudfunctions_scripts_FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using hudfunctions_scripts_File = std::unique_ptr<std::FILE, hudfunctions_scripts_FileCloser>;

// The scripts running now, outermost first, by their file on disk: a line's command can
// start a script again ("/pr_action", a short message holding "/exec"), and without
// this a script that starts itself would recurse until the stack runs out.
std::vector<std::string>& hudfunctions_scripts_Running() {
    static std::vector<std::string> running;
    return running;
}

class hudfunctions_scripts_Entered {
public:
    explicit hudfunctions_scripts_Entered(std::string key) { hudfunctions_scripts_Running().push_back(std::move(key)); }
    ~hudfunctions_scripts_Entered() { hudfunctions_scripts_Running().pop_back(); }
    hudfunctions_scripts_Entered(const hudfunctions_scripts_Entered&) = delete;
    hudfunctions_scripts_Entered& operator=(const hudfunctions_scripts_Entered&) = delete;
};

const char* hudfunctions_scripts_Text(HOSTCONTEXT* context, std::uint16_t id) {
    return context && context->texts ? context->texts->GetText(id, 3) : nullptr;
}

void hudfunctions_scripts_Print(HOSTCONTEXT* context, IFACETEXTBUFFER* buffer, std::uint16_t id) {
    if (const char* text = hudfunctions_scripts_Text(context, id)) buffer->AddText(text, 0);
}

void hudfunctions_scripts_PrintMissing(HOSTCONTEXT* context, IFACETEXTBUFFER* buffer, const char* path) {
    const char* text = hudfunctions_scripts_Text(context, HUDTEXT_ScriptMissing);
    if (!text) return;
    char line[IFACETEXTBUFFER::FormatSize];
    FormatDataText(line, sizeof line, text, path);
    buffer->AddText(line, 0);
}

// The one name of a file, whatever spelling or "." and ".." steps reached it.
std::string hudfunctions_scripts_Key(const std::filesystem::path& resolved) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(resolved, error);
    return (error ? resolved.lexically_normal() : canonical).string();
}

// The line as the parser takes it: lower-cased, then cut at the first written "\r\n",
// else "\r", else "\n", and at the real line end.
std::size_t hudfunctions_scripts_Prepare(char* line) {
    for (char* c = line; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
    for (const char* written : {"\\r\\n", "\\r", "\\n"}) {
        if (char* at = std::strstr(line, written)) {
            *at = '\0';
            break;
        }
    }
    const std::size_t length = std::strcspn(line, "\r\n");
    line[length] = '\0';
    return length;
}

}  // namespace

void RunChatScript(const char* path, std::int32_t start, HOSTCONTEXT* context, IFACETEXTBUFFER* buffer) {
    if (!buffer) return;
    if (!context) context = buffer->GetContext();
    const std::optional<std::filesystem::path> resolved = path ? ResolveDiskPath(".", path) : std::nullopt;
    if (!resolved) {
        hudfunctions_scripts_PrintMissing(context, buffer, path ? path : "");
        return;
    }
    std::string key = hudfunctions_scripts_Key(*resolved);
    const std::vector<std::string>& running = hudfunctions_scripts_Running();
    if (running.size() >= static_cast<std::size_t>(ChatScriptMaxDepth) ||
        std::find(running.begin(), running.end(), key) != running.end()) {
        hudfunctions_scripts_Print(context, buffer, HUDTEXT_ScriptRefused);
        return;
    }
    std::error_code error;
    hudfunctions_scripts_File file(std::filesystem::is_regular_file(*resolved, error)
                                       ? std::fopen(resolved->c_str(), "rb")
                                       : nullptr);
    if (!file) {
        hudfunctions_scripts_PrintMissing(context, buffer, path);
        return;
    }
    const hudfunctions_scripts_Entered entered(std::move(key));

    char line[ChatScriptReadSize + 1];
    std::int32_t count = 0;
    while (std::fgets(line, sizeof line, file.get())) {
        const std::size_t length = hudfunctions_scripts_Prepare(line);
        if (line[0] == '/' && line[1] == '/') continue;
        if (std::strstr(line, "/exec")) {
            hudfunctions_scripts_Print(context, buffer, HUDTEXT_ScriptRefused);
            continue;
        }
        // Only a line that would run past the limit makes the script too long.
        if (count >= ChatScriptMaxLines) {
            hudfunctions_scripts_Print(context, buffer, HUDTEXT_ScriptTooLong);
            return;
        }
        const std::int32_t index = count++;
        if (index < start) continue;
        if (std::strstr(line, "/waitforworldchange")) {
            file.reset();
            buffer->SetPendingScript(path, count);
            return;
        }
        buffer->OnLine(line, static_cast<std::int32_t>(length));
    }
}
