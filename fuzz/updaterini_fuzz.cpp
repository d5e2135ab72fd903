// The updater's "ini\updater.ini" as start-up reads it, then as it applies it to the
// product INI file; the command line of start-up follows on the input's last line.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/commandline.h"
#include "host/inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const auto parts = fuzz::Split(fuzz::Bytes(data, size), "\n%%\n", 2);
    fuzz::WriteFile("ini/updater.ini", parts[0]);
    fuzz::RemoveFile("KELVARA.INI");

    UPDATERSETTINGS settings;
    FUZZ_CHECK(ReadUpdaterIni(settings));
    FUZZ_CHECK(settings.fileFound);
    FUZZ_CHECK(ApplyUpdaterIni());
    FUZZ_CHECK(g_UpdaterAddress);
    // The base address is the game server's with the fixed port.
    std::string host = settings.gameServerAddress;
    while (!host.empty() && host.back() == ' ') host.pop_back();
    host = host.substr(0, host.find('\0'));  // the address is put together as a C text
    if (host.size() < 80 && host.find('"') == std::string::npos)
        FUZZ_CHECK(GetIniValue("NETBASEIP") == host + ":7000");

    if (parts.size() > 1) {
        std::string line = fuzz::Text(parts[1]);
        ParseCommandLine(line.data());
    }
    return 0;
}
