#include "mainmenu/playerconfig.h"

#include <string.h>  // explicit_bzero

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "base/paths.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "host/basehost.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/vfile_dos.h"
#include "platform/testing.h"
#include "platform/win32/file.h"
#include "platform/win32/registry.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* playerconfig_RegistryKey = "Software\\Brindlow\\Kelvara";
constexpr const char* playerconfig_FileName = "Ini\\player.ini";
constexpr const char* playerconfig_TempName = "Ini\\player.ini.tmp";
constexpr const char* playerconfig_BadName = "Ini\\player.ini.bad";
constexpr const char* playerconfig_SecretName = "login.key";
constexpr std::size_t playerconfig_RegistryText = 100;  // at most 99 characters read
constexpr std::size_t playerconfig_LineSize = 256;      // lines of at most 255 characters
constexpr int playerconfig_KeyCodes = KeyCode::Count;

// ---- the password's cipher

// The secret beside the registry: 12 random key bytes, then the volume serial they were
// made on, so that a password saved on another volume is known as such.
constexpr std::size_t playerconfig_SecretKeyBytes = 12;
constexpr std::size_t playerconfig_SecretBytes = playerconfig_SecretKeyBytes + 4;
constexpr std::size_t playerconfig_BlockBytes = 8;
constexpr std::size_t playerconfig_BlockDigits = 2 * playerconfig_BlockBytes;

constexpr std::uint32_t playerconfig_TeaDelta = 0x9E3779B9u;
constexpr int playerconfig_TeaCycles = 32;

void playerconfig_TeaEncipher(std::uint32_t block[2], const std::uint32_t key[4]) {
    std::uint32_t v0 = block[0], v1 = block[1], sum = 0;
    for (int cycle = 0; cycle < playerconfig_TeaCycles; ++cycle) {
        sum += playerconfig_TeaDelta;
        v0 += ((v1 << 4) + key[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key[1]);
        v1 += ((v0 << 4) + key[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key[3]);
    }
    block[0] = v0;
    block[1] = v1;
}

void playerconfig_TeaDecipher(std::uint32_t block[2], const std::uint32_t key[4]) {
    std::uint32_t v0 = block[0], v1 = block[1];
    std::uint32_t sum = playerconfig_TeaDelta * static_cast<std::uint32_t>(playerconfig_TeaCycles);
    for (int cycle = 0; cycle < playerconfig_TeaCycles; ++cycle) {
        v1 -= ((v0 << 4) + key[2]) ^ (v0 + sum) ^ ((v0 >> 5) + key[3]);
        v0 -= ((v1 << 4) + key[0]) ^ (v1 + sum) ^ ((v1 >> 5) + key[1]);
        sum -= playerconfig_TeaDelta;
    }
    block[0] = v0;
    block[1] = v1;
}

std::uint32_t playerconfig_Word(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void playerconfig_PutWord(std::uint8_t* bytes, std::uint32_t word) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// The key of the saved password; wiped when it goes.
struct playerconfig_Key {
    std::uint32_t words[4] = {};
    ~playerconfig_Key() { explicit_bzero(words, sizeof words); }
};

// The secret file's bytes; wiped when they go.
struct playerconfig_Secret {
    std::uint8_t bytes[playerconfig_SecretBytes] = {};
    ~playerconfig_Secret() { explicit_bzero(bytes, sizeof bytes); }
    std::uint32_t Serial() const { return playerconfig_Word(bytes + playerconfig_SecretKeyBytes); }
};

std::optional<std::uint32_t> playerconfig_VolumeSerial() {
    DWORD serial = 0;
    if (!GetVolumeInformationA(nullptr, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) return std::nullopt;
    return serial;
}

void playerconfig_MakeKey(std::uint32_t serial, const playerconfig_Secret& secret, playerconfig_Key& key) {
    key.words[0] = serial;
    for (std::size_t i = 0; i < 3; ++i) key.words[i + 1] = playerconfig_Word(secret.bytes + 4 * i);
}

// The key a saved password is read with; false, logged, when there is none for this volume.
bool playerconfig_ReadKey(playerconfig_Key& key) {
    const auto serial = playerconfig_VolumeSerial();
    if (!serial) {
        LogMessage("@WPLAYERCONFIG : the volume has no serial number; the saved password reads as empty");
        return false;
    }
    playerconfig_Secret secret;
    switch (platform::ReadUserFile(playerconfig_SecretName, secret.bytes)) {
        case platform::UserFileRead::Read: break;
        case platform::UserFileRead::Missing:
            LogMessage("@WPLAYERCONFIG : no %s beside the registry; the saved password reads as empty",
                       playerconfig_SecretName);
            return false;
        case platform::UserFileRead::Unusable:
            LogMessage("@WPLAYERCONFIG : %s beside the registry is unusable; the saved password reads as empty",
                       playerconfig_SecretName);
            return false;
    }
    if (secret.Serial() != *serial) {
        LogMessage("@WPLAYERCONFIG : the saved password was saved on another volume; it reads as empty");
        return false;
    }
    playerconfig_MakeKey(*serial, secret, key);
    return true;
}

// The key a password is saved with, making the secret on the first save (or anew when
// the one there is unusable or belongs to another volume); false, logged, when none.
bool playerconfig_SaveKey(playerconfig_Key& key) {
    const auto serial = playerconfig_VolumeSerial();
    if (!serial) {
        LogMessage("@EPLAYERCONFIG : the volume has no serial number; the password is not saved");
        return false;
    }
    playerconfig_Secret secret;
    platform::UserFileRead read = platform::ReadUserFile(playerconfig_SecretName, secret.bytes);
    if (read == platform::UserFileRead::Read && secret.Serial() == *serial) {
        playerconfig_MakeKey(*serial, secret, key);
        return true;
    }
    for (std::size_t i = 0; i < playerconfig_SecretKeyBytes; i += 4)
        playerconfig_PutWord(secret.bytes + i, platform::RandomU32());
    playerconfig_PutWord(secret.bytes + playerconfig_SecretKeyBytes, *serial);
    const bool replace = read != platform::UserFileRead::Missing;
    if (replace)
        LogMessage("@WPLAYERCONFIG : %s beside the registry is replaced by a new one", playerconfig_SecretName);
    switch (platform::WriteUserFile(playerconfig_SecretName, secret.bytes, replace)) {
        case platform::UserFileWrite::Written:
            playerconfig_MakeKey(*serial, secret, key);
            return true;
        case platform::UserFileWrite::Exists:
            // Another client made it at the same moment: take that one.
            if (platform::ReadUserFile(playerconfig_SecretName, secret.bytes) == platform::UserFileRead::Read &&
                secret.Serial() == *serial) {
                playerconfig_MakeKey(*serial, secret, key);
                return true;
            }
            break;
        case platform::UserFileWrite::Failed: break;
    }
    LogMessage("@EPLAYERCONFIG : %s cannot be kept beside the registry; the password is not saved",
               playerconfig_SecretName);
    return false;
}

// The password in blocks of 8 (the last one padded with zeros), each enciphered and
// written in memory order as 16 lower-case hex digits; empty for an empty password.
std::string playerconfig_Encipher(std::string_view password, const playerconfig_Key& key) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve((password.size() + playerconfig_BlockBytes - 1) / playerconfig_BlockBytes * playerconfig_BlockDigits);
    for (std::size_t at = 0; at < password.size(); at += playerconfig_BlockBytes) {
        std::uint8_t bytes[playerconfig_BlockBytes] = {};
        std::memcpy(bytes, password.data() + at, std::min(playerconfig_BlockBytes, password.size() - at));
        std::uint32_t block[2] = {playerconfig_Word(bytes), playerconfig_Word(bytes + 4)};
        playerconfig_TeaEncipher(block, key.words);
        playerconfig_PutWord(bytes, block[0]);
        playerconfig_PutWord(bytes + 4, block[1]);
        for (const std::uint8_t byte : bytes) {
            hex += kDigits[byte >> 4];
            hex += kDigits[byte & 0xF];
        }
        explicit_bzero(bytes, sizeof bytes);
        explicit_bzero(block, sizeof block);
    }
    return hex;
}

int playerconfig_HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Groups of 16 hex digits (an incomplete last group ignored), each deciphered into 8
// bytes of out; the first zero byte ends the password. False when a group holds
// anything but hex digits; out is then empty.
bool playerconfig_Decipher(std::string_view hex, const playerconfig_Key& key, char* out, std::size_t size) {
    std::size_t length = 0;
    bool ok = true;
    for (std::size_t at = 0; ok && at + playerconfig_BlockDigits <= hex.size(); at += playerconfig_BlockDigits) {
        std::uint8_t bytes[playerconfig_BlockBytes] = {};
        for (std::size_t i = 0; ok && i < playerconfig_BlockBytes; ++i) {
            const int high = playerconfig_HexDigit(hex[at + 2 * i]);
            const int low = playerconfig_HexDigit(hex[at + 2 * i + 1]);
            ok = high >= 0 && low >= 0;
            if (ok) bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
        }
        std::uint32_t block[2] = {playerconfig_Word(bytes), playerconfig_Word(bytes + 4)};
        playerconfig_TeaDecipher(block, key.words);
        playerconfig_PutWord(bytes, block[0]);
        playerconfig_PutWord(bytes + 4, block[1]);
        for (std::size_t i = 0; ok && i < playerconfig_BlockBytes && length + 1 < size; ++i)
            out[length++] = static_cast<char>(bytes[i]);
        explicit_bzero(bytes, sizeof bytes);
        explicit_bzero(block, sizeof block);
    }
    if (!ok) length = 0;
    out[length] = '\0';
    // Bytes after the end the zero padding makes are no part of the password.
    const std::size_t used = std::strlen(out);
    explicit_bzero(out + used, size - used);
    return ok;
}

// ---- texts and values of the file

// A field's text up to its terminator, never past the field.
std::string_view playerconfig_Field(const char* field, std::size_t size) {
    return std::string_view(field, strnlen(field, size - 1));
}

// Copies text into a field, cut to max characters and to the field.
void playerconfig_Copy(char* field, std::size_t size, const char* text, std::size_t max) {
    std::size_t length = text ? strnlen(text, std::min(max, size - 1)) : 0;
    if (length) std::memcpy(field, text, length);
    explicit_bzero(field + length, size - length);
}

// Up to the first carriage return or line feed.
std::string_view playerconfig_LineText(std::string_view text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// "%i": decimal, hex after 0x, octal after a leading 0; nullopt when no number starts
// the text or it leaves the int range.
std::optional<std::int32_t> playerconfig_Number(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 0);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

// A 0-1 value stored as 0-255.
std::optional<float> playerconfig_Fraction(const char* text) {
    const auto number = playerconfig_Number(text);
    if (!number) return std::nullopt;
    return std::clamp(static_cast<float>(*number) / 255.0f, 0.0f, 1.0f);
}

int playerconfig_Stored(float value) {
    if (!(value > 0.0f)) return 0;  // NaN too
    if (value >= 1.0f) return 255;
    return static_cast<int>(value * 255.0f);
}

const char* playerconfig_Switch(BYTE on) { return on ? "ON" : "OFF"; }

// ---- files of the working folder

std::optional<fs::path> playerconfig_Path(const char* name) { return ResolveDiskPath(GetBaseFolder(), name); }

// One line as the C runtime's fgets gives it into a 256-byte buffer: at most 255
// characters, the line feed included when it fits; false at the end of the file.
bool playerconfig_ReadLine(std::istream& in, std::string& line) {
    line.clear();
    while (line.size() + 1 < playerconfig_LineSize) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) break;
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    // A zero byte ends the text of the line, as it would in the C buffer.
    line.resize(std::strlen(line.c_str()));
    return !line.empty() || in.good();
}

// A file that only the owner's reading is allowed on is the player's to keep as it is.
bool playerconfig_IsReadOnly(const fs::path& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    return !error && fs::exists(status) && (status.permissions() & fs::perms::owner_write) == fs::perms::none;
}

INPUTMGR* playerconfig_InputManager(HOSTCONTEXT* context) {
    if (!context || !context->host) return nullptr;
    INPUTMGR* manager = nullptr;
    context->host->Receive(HostMessage::GetInputManager, sizeof manager, &manager);
    return manager;
}

// The manager's bindings from its file or its defaults; a defaults file it cannot read
// leaves it without bindings, which is logged.
void playerconfig_LoadBindings(INPUTMGR& manager, bool defaultsOnly) {
    try {
        manager.LoadBindings(defaultsOnly);
    } catch (const EXCEPTION& error) {
        LogMessage("@EPLAYERCONFIG : the key bindings could not be loaded: %s", error.GetText());
    }
}

bool playerconfig_SetRegistryText(HKEY key, const char* name, const char* text) {
    const LONG result = RegSetValueA(key, name, REG_SZ, text, static_cast<DWORD>(std::strlen(text)));
    if (result == static_cast<LONG>(ERROR_SUCCESS)) return true;
    LogMessage("@EPLAYERCONFIG : the registry value %s\\%s could not be written (error %d)", playerconfig_RegistryKey,
               name, static_cast<int>(result));
    return false;
}

// The default value of key\name, at most 99 characters; empty when missing or longer.
void playerconfig_QueryRegistryText(HKEY key, const char* name, char (&text)[playerconfig_RegistryText]) {
    LONG size = static_cast<LONG>(sizeof text);
    const LONG result = RegQueryValueA(key, name, text, &size);
    if (result == static_cast<LONG>(ERROR_SUCCESS)) return;
    if (result == static_cast<LONG>(ERROR_MORE_DATA))
        LogMessage("@WPLAYERCONFIG : the registry value %s\\%s is longer than %d characters; it reads as empty",
                   playerconfig_RegistryKey, name, static_cast<int>(playerconfig_RegistryText - 1));
    explicit_bzero(text, sizeof text);
}

}  // namespace

PLAYERCONFIG::PLAYERCONFIG() {
    context = nullptr;
    keyTable.fill({-1, -1});
    ResetAll();
    ResetControlValues();
}

PLAYERCONFIG::~PLAYERCONFIG() { explicit_bzero(password, sizeof password); }

void PLAYERCONFIG::ResetAll() {
    configVersion = 0;
    musicOn = 1;
    soundOn = 1;
    musicVolume = 1.0f;
    soundVolume = 1.0f;
    detail = 0.33f;
    dynamicLights = 1.0f;
    explicit_bzero(userName, sizeof userName);
    explicit_bzero(password, sizeof password);
    explicit_bzero(defaultServer, sizeof defaultServer);
    lastServer = -1;
    lastCharacter = 0;
    saveLogin = 0;
}

void PLAYERCONFIG::ResetAudio() {
    musicOn = 1;
    soundOn = 1;
    musicVolume = 1.0f;
    soundVolume = 1.0f;
}

void PLAYERCONFIG::ResetVideo() {
    detail = 0.33f;
    dynamicLights = 1.0f;
}

void PLAYERCONFIG::ResetControlValues() {
    invertMouse = 0;
    interfaceMovement = 0;
    mouseSensitivity = 0.4f;
    for (auto& message : quickMessages) message.fill('\0');
}

void PLAYERCONFIG::ResetControls() {
    ResetControlValues();
    if (!context) return;
    INPUTMGR* manager = playerconfig_InputManager(context);
    if (!manager) return;
    // The defaults carry version 2: nothing is written until the next Save.
    playerconfig_LoadBindings(*manager, true);
    ReadBindings();
}

void PLAYERCONFIG::SetUserName(const char* text) {
    playerconfig_Copy(userName, sizeof userName, text, MaxUserNameSet);
}

void PLAYERCONFIG::SetPassword(const char* text) {
    playerconfig_Copy(password, sizeof password, text, MaxPasswordSet);
}

void PLAYERCONFIG::SetQuickMessage(int index, const char* text) {
    if (index < 0 || index >= QuickMessageCount) {
        LogMessage("@WPLAYERCONFIG : no quick message %d", index);
        return;
    }
    auto& message = quickMessages[static_cast<std::size_t>(index)];
    playerconfig_Copy(message.data(), message.size(), text, message.size() - 1);
}

// ---- Load

void PLAYERCONFIG::LoadRegistry() {
    HKEY key = nullptr;
    if (RegOpenKeyA(HKEY_CURRENT_USER, playerconfig_RegistryKey, &key) != static_cast<LONG>(ERROR_SUCCESS)) return;
    char text[playerconfig_RegistryText] = {};
    playerconfig_QueryRegistryText(key, "UserName", text);
    playerconfig_Copy(userName, sizeof userName, text, sizeof userName - 1);

    playerconfig_QueryRegistryText(key, "Password", text);
    const std::string_view hex(text);
    if (!hex.empty()) {
        playerconfig_Key cipherKey;
        if (playerconfig_ReadKey(cipherKey) && !playerconfig_Decipher(hex, cipherKey, password, sizeof password))
            LogMessage("@WPLAYERCONFIG : the saved password is no hex text; it reads as empty");
    }
    explicit_bzero(text, sizeof text);

    playerconfig_QueryRegistryText(key, "SaveLogin", text);
    saveLogin = std::strcmp(text, "ON") == 0 ? 1 : 0;
    RegCloseKey(key);
}

// One line of the file; lines that start with none of the keys are ignored.
void PLAYERCONFIG::ApplyLine(const std::string& line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) return;
    const std::string_view name(line.data(), equals + 1);
    const char* value = line.c_str() + equals + 1;
    const auto number = [&](std::int32_t& field) {
        if (const auto read = playerconfig_Number(value)) field = *read;
    };
    const auto fraction = [&](float& field) {
        if (const auto read = playerconfig_Fraction(value)) field = *read;
    };
    const auto on = [&](BYTE& field) { field = playerconfig_LineText(value) == "ON" ? 1 : 0; };
    // Keys match the start of the line, so the one before the first '=' is the key.
    if (name == "LastServer=") number(lastServer);
    else if (name == "LastChar=") number(lastCharacter);
    else if (name == "CfgVersion=") number(configVersion);
    else if (name == "SoundFX=") on(soundOn);
    else if (name == "SoundFX_Vol=") fraction(soundVolume);
    else if (name == "Music=") on(musicOn);
    else if (name == "Music_Vol=") fraction(musicVolume);
    else if (name == "Detail=") fraction(detail);
    else if (name == "DynLights=") fraction(dynamicLights);
    else if (name == "InvertMouse=") on(invertMouse);
    else if (name == "IFACEMovement=") on(interfaceMovement);
    else if (name == "MouseSensitivity=") fraction(mouseSensitivity);
    else if (name == "DefaultServer=") {
        const std::string text(playerconfig_LineText(value));
        playerconfig_Copy(defaultServer, sizeof defaultServer, text.c_str(), sizeof defaultServer - 1);
    } else if (name.size() == 6 && name.starts_with("sms-") && name[4] >= 'A' && name[4] <= 'Z') {
        auto& message = quickMessages[static_cast<std::size_t>(name[4] - 'A')];
        const std::string text(playerconfig_LineText(value));
        playerconfig_Copy(message.data(), message.size(), text.c_str(), message.size() - 1);
    }
}

void PLAYERCONFIG::Load() {
    ResetAll();
    LoadRegistry();

    const auto path = playerconfig_Path(playerconfig_FileName);
    std::error_code error;
    if (!path || !fs::exists(*path, error)) {
        if (path && error) {
            LogMessage("@EPLAYERCONFIG : %s cannot be looked at (%s); it is left as it is", playerconfig_FileName,
                       error.message().c_str());
        } else {
            Save();
        }
    } else if (auto file = OpenDiskFileAt(playerconfig_FileName, VFileAccess::Read, *path); !file) {
        LogMessage("@EPLAYERCONFIG : %s cannot be read; it is left as it is", playerconfig_FileName);
    } else {
        const int first = file->peek();
        const bool damaged = first == std::char_traits<char>::eof() ||
                             (first < 32 && first != '\t' && first != '\n' && first != '\r') || first > 127;
        if (damaged) {
            file.reset();
            // Rewritten from the values in memory, once the player's bytes are safe.
            if (ReplaceDiskFile(playerconfig_FileName, playerconfig_BadName)) {
                LogMessage("@WPLAYERCONFIG : %s is damaged; kept as %s and written anew", playerconfig_FileName,
                           playerconfig_BadName);
                Save();
            } else {
                LogMessage("@EPLAYERCONFIG : %s is damaged and could not be kept as %s; it is left as it is",
                           playerconfig_FileName, playerconfig_BadName);
            }
        } else {
            for (std::string line; playerconfig_ReadLine(*file, line);) ApplyLine(line);
            file.reset();
            // Older files kept the password in a form this client no longer reads.
            if (configVersion <= 3) {
                explicit_bzero(password, sizeof password);
                configVersion = CurrentVersion;
                Save();
            }
        }
    }

    if (context && playerconfig_InputManager(context)) BuildKeyTable(context, false);
}

// ---- Save

void PLAYERCONFIG::SaveRegistry() {
    HKEY key = nullptr;
    const LONG opened = RegCreateKeyA(HKEY_CURRENT_USER, playerconfig_RegistryKey, &key);
    if (opened != static_cast<LONG>(ERROR_SUCCESS)) {
        LogMessage("@EPLAYERCONFIG : the registry key %s could not be opened (error %d); the login is not saved",
                   playerconfig_RegistryKey, static_cast<int>(opened));
        return;
    }
    if (saveLogin) {
        const std::string_view clear = playerconfig_Field(password, sizeof password);
        std::string hex;
        if (!clear.empty()) {
            playerconfig_Key cipherKey;
            if (playerconfig_SaveKey(cipherKey)) hex = playerconfig_Encipher(clear, cipherKey);
        }
        const std::string name(playerconfig_Field(userName, sizeof userName));
        playerconfig_SetRegistryText(key, "UserName", name.c_str());
        playerconfig_SetRegistryText(key, "Password", hex.c_str());
        playerconfig_SetRegistryText(key, "SaveLogin", "ON");
        explicit_bzero(hex.data(), hex.size());
    } else {
        playerconfig_SetRegistryText(key, "UserName", "");
        playerconfig_SetRegistryText(key, "Password", "");
        playerconfig_SetRegistryText(key, "SaveLogin", "OFF");
    }
    RegCloseKey(key);
}

void PLAYERCONFIG::WriteSettingsFile() {
    configVersion = CurrentVersion;
    std::string text = "// Kelvara player config\n\n[PLAYER]\n\n";
    const auto add = [&text](std::string_view key, std::string_view value) {
        text += key;
        text += '=';
        // A line end inside a text would start a line of its own when read.
        text += playerconfig_LineText(value);
        text += '\n';
    };
    add("CfgVersion", std::to_string(configVersion));
    text += '\n';
    add("LastServer", std::to_string(lastServer));
    add("LastChar", std::to_string(lastCharacter));
    add("SoundFX", playerconfig_Switch(soundOn));
    add("SoundFX_Vol", std::to_string(playerconfig_Stored(soundVolume)));
    add("Music", playerconfig_Switch(musicOn));
    add("Music_Vol", std::to_string(playerconfig_Stored(musicVolume)));
    text += '\n';
    add("Detail", std::to_string(playerconfig_Stored(detail)));
    add("DynLights", std::to_string(playerconfig_Stored(dynamicLights)));
    text += '\n';
    add("InvertMouse", playerconfig_Switch(invertMouse));
    add("IFACEMovement", playerconfig_Switch(interfaceMovement));
    add("MouseSensitivity", std::to_string(playerconfig_Stored(mouseSensitivity)));
    text += '\n';
    if (const auto server = playerconfig_Field(defaultServer, sizeof defaultServer); !server.empty()) {
        add("DefaultServer", server);
        text += '\n';
    }
    for (int letter = 0; letter < QuickMessageCount; ++letter) {
        const auto& message = quickMessages[static_cast<std::size_t>(letter)];
        const auto value = playerconfig_Field(message.data(), message.size());
        if (value.empty()) continue;
        add(std::string("sms-") + static_cast<char>('A' + letter), value);
    }

    const auto target = playerconfig_Path(playerconfig_FileName);
    const auto temporary = playerconfig_Path(playerconfig_TempName);
    if (!target || !temporary) {
        LogMessage("@EPLAYERCONFIG : %s cannot be written here", playerconfig_FileName);
        return;
    }
    if (playerconfig_IsReadOnly(*target)) {
        LogMessage("@EPLAYERCONFIG : %s is read-only; the settings are not saved", playerconfig_FileName);
        return;
    }
    bool written = false;
    if (auto file = OpenDiskFileAt(playerconfig_TempName, VFileAccess::Write, *temporary)) {
        file->write(text.data(), static_cast<std::streamsize>(text.size()));
        file->flush();
        written = file->good();
        written = file->close() != nullptr && written;
    }
    if (written && ReplaceDiskFile(playerconfig_TempName, playerconfig_FileName)) return;
    std::error_code error;
    if (fs::is_regular_file(*temporary, error)) fs::remove(*temporary, error);
    LogMessage("@EPLAYERCONFIG : %s could not be written; the old file is left as it was", playerconfig_FileName);
}

void PLAYERCONFIG::Save() {
    SaveRegistry();
    WriteSettingsFile();
    if (!context) return;
    if (INPUTMGR* manager = playerconfig_InputManager(context); manager && !manager->SaveBindings())
        LogMessage("@EPLAYERCONFIG : ini\\keys.ini could not be written");
}

// ---- key table

void PLAYERCONFIG::ReadBindings() {
    INPUTMGR* manager = playerconfig_InputManager(context);
    keyTable.fill({-1, -1});
    if (!manager) return;
    for (int code = 1; code < playerconfig_KeyCodes; ++code) {
        const int action = *manager->GetBinding(code);
        if (action <= 0 || action >= KeyTableSize) continue;
        KEYS& keys = keyTable[static_cast<std::size_t>(action)];
        if (keys.primary == -1) keys.primary = code;
        else if (keys.secondary == -1) keys.secondary = code;
    }
}

void PLAYERCONFIG::BuildKeyTable(HOSTCONTEXT* newContext, bool useDefaults) {
    if (!newContext) return;
    context = newContext;
    INPUTMGR* manager = playerconfig_InputManager(context);
    if (!manager) return;
    playerconfig_LoadBindings(*manager, useDefaults);
    if (manager->GetFileVersion() != 2) {
        playerconfig_LoadBindings(*manager, true);
        if (!manager->SaveBindings()) LogMessage("@EPLAYERCONFIG : ini\\keys.ini could not be written");
    }
    ReadBindings();
}

void PLAYERCONFIG::WriteBindings() {
    INPUTMGR* manager = playerconfig_InputManager(context);
    if (!manager) return;
    for (int code = 0; code < playerconfig_KeyCodes; ++code) *manager->GetBinding(code) = 0;
    for (int action = 0; action < KeyTableSize; ++action) {
        const KEYS& keys = keyTable[static_cast<std::size_t>(action)];
        for (const std::int32_t code : {keys.primary, keys.secondary})
            if (code >= 0 && code < playerconfig_KeyCodes)
                *manager->GetBinding(code) = static_cast<std::int16_t>(action);
    }
    if (!manager->SaveBindings()) LogMessage("@EPLAYERCONFIG : ini\\keys.ini could not be written");
}

void PLAYERCONFIG::AssignKey(int action, int key) {
    if (action < 0 || action >= KeyTableSize || key < 1 || key >= playerconfig_KeyCodes) {
        LogMessage("@WPLAYERCONFIG : key %d cannot be bound to action %d", key, action);
        return;
    }
    for (int other = 0; other < KeyTableSize; ++other) {
        if (other == action) continue;
        KEYS& keys = keyTable[static_cast<std::size_t>(other)];
        if (keys.secondary == key) keys.secondary = -1;
        if (keys.primary == key) {
            keys.primary = keys.secondary;
            keys.secondary = -1;
        }
    }
    KEYS& keys = keyTable[static_cast<std::size_t>(action)];
    if (keys.primary == key || keys.secondary == key) keys.secondary = -1;
    else keys.secondary = keys.primary;
    keys.primary = key;
    WriteBindings();
}

void PLAYERCONFIG::ClearKeys(int action) {
    if (action < 0 || action >= KeyTableSize) {
        LogMessage("@WPLAYERCONFIG : no action %d to clear", action);
        return;
    }
    keyTable[static_cast<std::size_t>(action)] = {-1, -1};
    WriteBindings();
}
