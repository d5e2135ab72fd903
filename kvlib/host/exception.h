// The program's exceptions, the crash-report record and the orderly fatal exits.
#pragma once

#include <string>
#include <string_view>

#include "base/object.h"
#include "platform/crt/crt.h"
#include "platform/win32/types.h"

// Start-up and resource failures. Each exception keeps its own copy of its text,
// so one raised while another is still unreported cannot overwrite it.
class EXCEPTION {
public:
    // Formats the text (at most 1023 characters) and logs "Exception created <text>".
    explicit EXCEPTION(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* GetText() const { return text; }

private:
    char text[1024];
};

// A processor fault turned into a C++ exception by the crash translator; only the
// catch-all branches see it.
class FATALEXCEPTION {};

struct CRASHREPORT {
    char path[MAX_PATH];
    BYTE enabled;
    HANDLE process;
};
// The process's one crash-report record.
extern CRASHREPORT g_CrashReport;

// Throws FATALEXCEPTION whatever the fault; install per thread with crt::_set_se_translator.
void CrashTranslator(unsigned int code, crt::EXCEPTION_POINTERS* info);
crt::_se_translator_function GetCrashTranslator();

// The report path for a module path: an extension of more than two characters in the
// final name becomes "RPT"; a name without one (or with a shorter one) stays as it is.
std::string CrashReportPathFor(std::string_view modulePath);
// Fills g_CrashReport from the running module. Runs at static initialisation and again from WinMain.
void InstallCrashHandler();
void SetCrashReportPath(const char* path);  // cut to MAX_PATH - 1 characters

// Objects holding system resources register so that the fatal exits can delete them.
// The newest registration is deleted first; the list does not own its objects otherwise.
void RegisterExitObject(ERRORCLASS* object);
void UnregisterExitObject(ERRORCLASS* object);  // an unlisted object: nothing happens
// Deletes every registered object, ReleaseAll, then exits with code 0.
[[noreturn]] void ShutdownAll();
// Deletes every registered object, shows text under caption, ReleaseAll, exits with code 1.
[[noreturn]] void FatalError(const char* caption, const char* text);
// Drops the exit-object list and shows the cursor again. A later registration starts a new list.
void ReleaseAll();
