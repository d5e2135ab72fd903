// The player settings: the input is "Ini\player.ini", then (after "\n%%\n") the
// registry's saved password text and its user name. What loads is saved and must load
// back the same; a damaged file must be kept as "Ini\player.ini.bad" byte for byte.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "mainmenu/playerconfig.h"
#include "platform/testing.h"
#include "platform/win32/registry.h"

namespace {

constexpr const char* kKey = "Software\\Brindlow\\Kelvara";

// Creates the key if it is not there yet; a failure at either step is reported as a violation, so
// a run never goes on with a stale value.
void SetRegistry(const char* name, const std::string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, kKey, &key) != static_cast<LONG>(ERROR_SUCCESS)) fuzz::Violated("no registry");
    if (RegSetValueA(key, name, REG_SZ, value.c_str(), static_cast<DWORD>(value.size())) !=
        static_cast<LONG>(ERROR_SUCCESS))
        fuzz::Violated("registry value not written");
    RegCloseKey(key);
}

// Returns "<missing>" for a file that can't be opened, which keeps it apart from an empty file,
// read as "".
std::string Read(const std::filesystem::path& relative) {
    std::ifstream in(fuzz::Folder() / relative, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The registry and its secret in the scratch folder, a fixed volume serial and random
// source, and a secret made once, so that saved passwords decipher.
void Prepare() {
    // The static initialiser runs this block once per process. The folder, volume serial and
    // random source are set before the first Save, so that everything it stores depends on the
    // fixed values.
    static const bool ready = [] {
        const std::filesystem::path config = fuzz::Folder() / "config";
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        platform::testing::SetVolumeSerial(0x5EC0A1A1u);
        platform::testing::SetRandomSource([] { return 0x2545F491u; });
        PLAYERCONFIG first;
        first.SetPassword("made once");
        first.saveLogin = 1;
        first.Save();
        return true;
    }();
    (void)ready;
}

// Cuts a setting down to a whole step of 1/255, so values that differ by less than the file can
// hold count as equal: 0.5 and 0.501 both give 127.
int Stored(float value) { return static_cast<int>(value * 255.0f); }

bool SameValues(const PLAYERCONFIG& a, const PLAYERCONFIG& b) {
    return a.configVersion == b.configVersion && a.musicOn == b.musicOn && a.soundOn == b.soundOn &&
           Stored(a.musicVolume) == Stored(b.musicVolume) && Stored(a.soundVolume) == Stored(b.soundVolume) &&
           Stored(a.detail) == Stored(b.detail) && Stored(a.dynamicLights) == Stored(b.dynamicLights) &&
           a.quickMessages == b.quickMessages && a.invertMouse == b.invertMouse &&
           a.interfaceMovement == b.interfaceMovement && Stored(a.mouseSensitivity) == Stored(b.mouseSensitivity) &&
           std::strcmp(a.userName, b.userName) == 0 && std::strcmp(a.password, b.password) == 0 &&
           std::strcmp(a.defaultServer, b.defaultServer) == 0 && a.lastServer == b.lastServer &&
           a.lastCharacter == b.lastCharacter && a.saveLogin == b.saveLogin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    Prepare();
    const auto parts = fuzz::Split(fuzz::Bytes(data, size), "\n%%\n", 3);
    const std::string file(parts[0]);
    // A copy left by an earlier input would break the "<missing>" check below.
    fuzz::RemoveFile("ini/player.ini.bad");
    fuzz::WriteFile("ini/player.ini", file);
    // Parts the input lacks get defaults: an empty password and the name "pilot".
    SetRegistry("Password", parts.size() > 1 ? fuzz::Text(parts[1]) : "");
    SetRegistry("UserName", parts.size() > 2 ? fuzz::Text(parts[2]) : "pilot");
    SetRegistry("SaveLogin", "ON");

    PLAYERCONFIG first;
    first.Load();
    // The cast keeps bytes from 128 up positive, and -1 marks an empty file. The first byte alone
    // decides: 9 (tab) or 127 passes, while 0, 239 or an empty file counts as damaged.
    const auto lead = file.empty() ? -1 : static_cast<unsigned char>(file[0]);
    const bool damaged = lead < 0 || (lead < 32 && lead != '\t' && lead != '\n' && lead != '\r') || lead > 127;
    if (damaged) {
        // Checked before any Save here, so Load itself must have set the old bytes aside and put a
        // fresh file in their place.
        FUZZ_CHECK(Read("ini/player.ini.bad") == file);
        FUZZ_CHECK(Read("ini/player.ini").starts_with("// Kelvara player config\n"));
    } else {
        FUZZ_CHECK(Read("ini/player.ini.bad") == "<missing>");
    }
    // Holds for every input, including one whose text names an older version.
    FUZZ_CHECK(first.configVersion >= PLAYERCONFIG::CurrentVersion);

    first.Save();
    PLAYERCONFIG second;
    second.Load();
    FUZZ_CHECK(SameValues(first, second));
    // The second Load must take the saved file as sound: the kept copy is still the original
    // input, or still absent.
    FUZZ_CHECK(Read("ini/player.ini.bad") == (damaged ? file : std::string("<missing>")));
    return 0;
}
