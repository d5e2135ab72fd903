#include "host/winmain.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/paths.h"
#include "host/commandline.h"
#include "host/configfile.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/filetable.h"
#include "host/logfile.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

namespace {

namespace fs = std::filesystem;

// Every relative path from here on means the installation folder.
void EnterInstallationFolder() {
    const std::string folder = GetExecutableFolder();
    SetSearchFolders({folder});
    SetBaseFolder(folder);
    std::error_code error;
    fs::current_path(fs::path(folder), error);
    if (error) LogMessage("@EWinMain: cannot enter %s: %s", folder.c_str(), error.message().c_str());
}

std::optional<fs::path> DiskPath(const char* designPath) { return ResolveDiskPath(".", designPath); }

// Missing files are no error here: a first run has none of them.
void RemoveIfPresent(const char* designPath) {
    if (const auto path = DiskPath(designPath)) {
        std::error_code ignored;
        fs::remove(*path, ignored);
    }
}

void RenameIfPresent(const char* fromDesignPath, const char* toDesignPath) {
    const auto from = DiskPath(fromDesignPath);
    const auto to = DiskPath(toDesignPath);
    if (!from || !to) return;
    std::error_code error;
    if (!fs::exists(*from, error)) return;
    fs::rename(*from, *to, error);
}

void PrepareLogFolder() {
    if (const auto logs = DiskPath(".\\logs")) {
        std::error_code ignored;  // an existing folder is fine
        fs::create_directory(*logs, ignored);
    }
    RemoveIfPresent(".\\logs\\D3D9Drv.log");

    // The newest crash report becomes the first of four numbered copies.
    RemoveIfPresent(".\\logs\\Callstack4.log");
    RenameIfPresent(".\\logs\\Callstack3.log", ".\\logs\\Callstack4.log");
    RenameIfPresent(".\\logs\\Callstack2.log", ".\\logs\\Callstack3.log");
    RenameIfPresent(".\\logs\\Callstack1.log", ".\\logs\\Callstack2.log");
    RenameIfPresent(".\\logs\\Callstack.log", ".\\logs\\Callstack1.log");
}

void ArmCrashHandling() {
    InstallCrashHandler();
    SetCrashReportPath(".\\logs\\Callstack.log");
    crt::_set_se_translator(GetCrashTranslator());
}

// The part of start-up whose failures end the process in order.
int StartClient([[maybe_unused]] HINSTANCE instance, LPSTR commandLine, [[maybe_unused]] int showMode) {
    // Loaded first so that settings the command line and the check read (the
    // launcher token, the digest-table keys) come from the player's file.
    LoadConfigFile();
    ApplyUpdaterIni();
    ParseCommandLine(commandLine);
    // Refuses to start on a damaged installation; the settings dialog must still
    // open on one.
    if (!g_SettingsDialog) CheckInstalledFiles();
    SaveConfigFile();
    return 0;
}

}  // namespace

int WinMain(HINSTANCE instance, [[maybe_unused]] HINSTANCE previous, LPSTR commandLine, int showMode) {
    EnterInstallationFolder();
    PrepareLogFolder();
    ArmCrashHandling();
    CreateLogFile("Init.Log");
    WriteLogFile("Init.Log", "WinMain: Creating window . . .\n\n");

    try {
        return StartClient(instance, commandLine, showMode);
    } catch (const EXCEPTION& exception) {
        WriteLogFile("Init.Log", "WinMain: Window creation failed!\r\n");
        WriteLogFile("Init.Log", exception.GetText());
        LogMessage("Error: %s", exception.GetText());
        ShutdownAll();
    } catch (...) {
        MessageBoxA(nullptr, "A fatal run-time error occured.\nFatal: You don't exist. Go away!\n",
                    "Fatal runtime error.", MB_OK);
        ExitProcess(static_cast<UINT>(-1));
    }
}
