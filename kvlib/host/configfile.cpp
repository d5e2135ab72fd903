#include "host/configfile.h"

#include <sstream>
#include <string>

#include "host/configmanager.h"
#include "host/errorlog.h"
#include "host/logrecord.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"

namespace {

constexpr char kFileName[] = "kelvara.yaml";
constexpr char kTempName[] = "kelvara.yaml.tmp";
constexpr char kBadName[] = "kelvara.yaml.bad";

bool g_loaded = false;

// The registry's own module logger.
const std::int32_t* ConfigLogLevel() {
    const ConfigImpl* setting = GetConfigManager()->Find("loglevel.config");
    return setting ? setting->GetValueInt() : nullptr;
}

void ReportFailure(const std::string& text) {
    LogMessage("@E%s", text.c_str());
    LogRecord(2, ConfigLogLevel()) << text;
}

// Creates or truncates name under the base folder and writes bytes into it; true
// only when every byte reached the disk and the file closed cleanly.
bool WriteWholeFile(const char* name, const std::string& bytes) {
    std::unique_ptr<Kv::VFileDos> file = OpenDiskFile(name, VFileAccess::Write);
    if (!file) return false;
    file->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file->flush();
    const bool written = file->good();
    const bool closed = file->close() != nullptr;
    return written && closed;
}

}  // namespace

void LoadConfigFile() {
    if (g_loaded) return;
    g_loaded = true;

    std::string bytes;
    {
        std::unique_ptr<Kv::VFileDos> file = OpenDiskFile(kFileName, VFileAccess::Read);
        if (!file) return;  // a first run has none: the defaults stand
        std::ostringstream content;
        content << file->rdbuf();
        if (file->bad()) {
            ReportFailure("LoadConfigFile: cannot read kelvara.yaml; the settings keep their defaults");
            return;
        }
        bytes = content.str();
    }

    std::istringstream in(bytes);
    if (GetConfigManager()->LoadStream(in)) return;

    // The next save would drop whatever followed the error: keep the user's file first.
    if (WriteWholeFile(kBadName, bytes))
        LogMessage("@WLoadConfigFile: kelvara.yaml stopped loading at an error; kept it as kelvara.yaml.bad");
    else
        ReportFailure("LoadConfigFile: kelvara.yaml stopped loading at an error and could not be kept as "
                      "kelvara.yaml.bad");
}

void SaveConfigFile() {
    std::ostringstream document;
    if (!GetConfigManager()->SaveStream(document)) {
        ReportFailure("SaveConfigFile: the settings could not be saved; kelvara.yaml is left as it was");
        return;
    }
    if (!WriteWholeFile(kTempName, document.str())) {
        ReportFailure("SaveConfigFile: cannot write kelvara.yaml.tmp; kelvara.yaml is left as it was");
        return;
    }
    if (!ReplaceDiskFile(kTempName, kFileName))
        ReportFailure("SaveConfigFile: cannot rename kelvara.yaml.tmp to kelvara.yaml; kelvara.yaml is left as it was");
}

void ResetConfigFile() { g_loaded = false; }
