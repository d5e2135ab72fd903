// The product INI file "KELVARA.INI": the keys start-up and the screens read, then a
// value set through the writer must read back as set.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const auto parts = fuzz::Split(fuzz::Bytes(data, size), "\n%%\n", 2);
    fuzz::WriteFile("KELVARA.INI", parts[0]);
    const std::string extraKey = parts.size() > 1 ? fuzz::Text(parts[1].substr(0, 32)) : "WORLDFILE1";

    for (const char* key : {"NETSESSIONIP", "NETBASEIP", "WORLDFILE1", "STARTTIME"})
        FUZZ_CHECK(GetIniValue(key).size() <= 99);
    FUZZ_CHECK(GetIniValue(extraKey).size() <= 99);

    if (extraKey.empty() || extraKey.find('"') != std::string::npos) return 0;
    SetIniValue(extraKey, "10.0.0.1:7000");
    FUZZ_CHECK(GetIniValue(extraKey) == "10.0.0.1:7000");
    return 0;
}
