// Private-profile INI files: every section and key the file lists is read back, then
// one key is written and must read back as written, with the sections still there.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "platform/win32/profile.h"

namespace {

constexpr const char* kFile = ".\\ini\\fuzz.ini";

// The zero-separated list the reader hands back, with its length checked.
std::vector<std::string> List(LPCSTR section) {
    std::vector<char> buffer(4096, '\x7f');
    const DWORD length = GetPrivateProfileStringA(section, nullptr, "", buffer.data(), buffer.size(), kFile);
    FUZZ_CHECK(length < buffer.size());
    std::vector<std::string> out;
    for (std::size_t at = 0; at < length;) {
        const std::string name(buffer.data() + at);
        out.push_back(name);
        at += name.size() + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    fuzz::WriteFile("ini/fuzz.ini", fuzz::Bytes(data, size));

    const std::vector<std::string> sections = List(nullptr);
    for (const std::string& section : sections) {
        for (const std::string& key : List(section.c_str())) {
            char value[64];
            std::memset(value, '\x7f', sizeof value);
            const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), "-", value, sizeof value, kFile);
            FUZZ_CHECK(length < sizeof value && value[length] == '\0');
            GetPrivateProfileIntA(section.c_str(), key.c_str(), 7, kFile);
        }
    }

    // A tiny buffer still gets a terminated text.
    char tiny[2] = {'\x7f', '\x7f'};
    const DWORD cut = GetPrivateProfileStringA("fuzz", "written", "default", tiny, sizeof tiny, kFile);
    FUZZ_CHECK(cut <= 1 && tiny[cut] == '\0');

    if (!WritePrivateProfileStringA("fuzz", "written", "42 value", kFile)) return 0;
    char back[64] = {};
    GetPrivateProfileStringA("fuzz", "written", "", back, sizeof back, kFile);
    FUZZ_CHECK(std::strcmp(back, "42 value") == 0);
    FUZZ_CHECK(GetPrivateProfileIntA("fuzz", "written", 7, kFile) == 42);
    // The write kept every other line, so every section is still listed, in order.
    const std::vector<std::string> after = List(nullptr);
    std::size_t at = 0;
    for (const std::string& section : sections) {
        while (at < after.size() && after[at] != section) ++at;
        FUZZ_CHECK(at < after.size());
        ++at;
    }
    return 0;
}
