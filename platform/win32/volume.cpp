// The volume the client runs from. There is one volume here, and its serial number is
// the machine's: a volume serial ties saved data to the machine that made it, which the
// machine id does on this system.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win32/file.h"
#include "platform/win32/kernel.h"

namespace {

constexpr std::size_t kMachineIdDigits = 32;
constexpr std::size_t kMaxMachineIdFile = 256;  // far above a machine id and its line end
constexpr DWORD kMaxComponentLength = 255;

struct VolumeSeams {
    std::mutex lock;
    std::optional<std::uint32_t> serial;
    std::vector<std::string> files;
};

VolumeSeams& VolumeSeamSlot() {
    static auto* seams = new VolumeSeams();
    return *seams;
}

int VolumeHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The id's 128 bits as four words of 8 hex digits each, exclusive-or'ed into one;
// nullopt unless the text is 32 hex digits, optionally followed by blanks and a line end.
std::optional<std::uint32_t> VolumeFoldMachineId(const std::string& text) {
    if (text.size() < kMachineIdDigits) return std::nullopt;
    std::uint32_t folded = 0;
    for (std::size_t word = 0; word < kMachineIdDigits / 8; ++word) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 8; ++i) {
            const int digit = VolumeHexDigit(text[word * 8 + i]);
            if (digit < 0) return std::nullopt;
            value = (value << 4) | static_cast<std::uint32_t>(digit);
        }
        folded ^= value;
    }
    for (std::size_t i = kMachineIdDigits; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\n' && c != '\r' && c != ' ' && c != '\t') return std::nullopt;
    }
    return folded;
}

// The folded id of the first file that holds one; why each file failed otherwise.
std::optional<std::uint32_t> VolumeReadMachineSerial(const std::vector<std::string>& files, std::string& reasons) {
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        if (!in) {
            reasons += " \"" + name + "\" cannot be read;";
            continue;
        }
        std::string text;
        char block[kMaxMachineIdFile + 1];
        in.read(block, sizeof block);
        text.assign(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxMachineIdFile) {
            reasons += " \"" + name + "\" is too long for a machine id;";
            continue;
        }
        if (const auto serial = VolumeFoldMachineId(text)) return serial;
        reasons += " \"" + name + "\" holds no machine id of 32 hex digits;";
    }
    return std::nullopt;
}

void VolumeClearText(LPSTR buffer, DWORD size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
}

}  // namespace

namespace platform::testing {

void SetVolumeSerial(std::optional<std::uint32_t> serial) {
    std::lock_guard guard(VolumeSeamSlot().lock);
    VolumeSeamSlot().serial = serial;
}

void SetMachineIdFiles(std::vector<std::string> files) {
    std::lock_guard guard(VolumeSeamSlot().lock);
    VolumeSeamSlot().files = std::move(files);
}

}  // namespace platform::testing

BOOL GetVolumeInformationA(LPCSTR /*rootPathName*/, LPSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength, LPDWORD fileSystemFlags,
                           LPSTR fileSystemNameBuffer, DWORD fileSystemNameSize) {
    std::optional<std::uint32_t> serial;
    std::vector<std::string> files;
    {
        std::lock_guard guard(VolumeSeamSlot().lock);
        serial = VolumeSeamSlot().serial;
        files = VolumeSeamSlot().files;
    }
    if (!serial) {
        if (files.empty()) files = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
        std::string reasons;
        serial = VolumeReadMachineSerial(files, reasons);
        if (!serial) {
            std::fprintf(stderr, "volume: no serial number, as the machine has no id:%s\n", reasons.c_str());
            SetLastError(ERROR_FILE_NOT_FOUND);
            return FALSE;
        }
    }
    if (volumeSerialNumber != nullptr) *volumeSerialNumber = *serial;
    // The volume has neither a label nor a file-system name the client could use.
    VolumeClearText(volumeNameBuffer, volumeNameSize);
    VolumeClearText(fileSystemNameBuffer, fileSystemNameSize);
    if (maximumComponentLength != nullptr) *maximumComponentLength = kMaxComponentLength;
    if (fileSystemFlags != nullptr) *fileSystemFlags = 0;
    return TRUE;
}
