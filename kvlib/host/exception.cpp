#include "host/exception.h"

#include <cstdarg>
#include <cstring>

#include "base/list.h"
#include "host/errorlog.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

CRASHREPORT g_CrashReport = {};

EXCEPTION::EXCEPTION(const char* format, ...) {
    text[0] = '\0';
    if (format) {
        std::va_list args;
        va_start(args, format);
        FormatStringV(text, static_cast<int>(sizeof text), format, args);
        va_end(args);
    }
    text[sizeof text - 1] = '\0';
    LogMessage("Exception created %s", text);
}

void CrashTranslator(unsigned int, crt::EXCEPTION_POINTERS*) { throw FATALEXCEPTION(); }

crt::_se_translator_function GetCrashTranslator() { return &CrashTranslator; }

std::string CrashReportPathFor(std::string_view modulePath) {
    // Only a dot in the final name counts; one in a folder name is not an extension.
    const std::size_t nameStart = modulePath.find_last_of("/\\");
    const std::size_t dot = modulePath.rfind('.');
    if (dot == std::string_view::npos || (nameStart != std::string_view::npos && dot < nameStart))
        return std::string(modulePath);
    if (modulePath.size() - dot - 1 <= 2) return std::string(modulePath);
    std::string report(modulePath.substr(0, dot + 1));
    report += "RPT";
    return report;
}

namespace {

void CopyReportPath(std::string_view path) {
    const std::size_t n = path.size() < sizeof g_CrashReport.path ? path.size() : sizeof g_CrashReport.path - 1;
    std::memcpy(g_CrashReport.path, path.data(), n);
    g_CrashReport.path[n] = '\0';
}

}  // namespace

void InstallCrashHandler() {
    char module[MAX_PATH] = {};
    if (GetModuleFileNameA(nullptr, module, MAX_PATH) == 0) module[0] = '\0';
    module[MAX_PATH - 1] = '\0';
    CopyReportPath(CrashReportPathFor(module));
    g_CrashReport.enabled = 1;
    g_CrashReport.process = GetCurrentProcess();
}

void SetCrashReportPath(const char* path) { CopyReportPath(path ? path : ""); }

namespace {

// The list head. It is made during static initialisation, so objects constructed
// before WinMain can already register; ReleaseAll drops it and Register remakes it.
LIST*& ExitListHead() {
    static LIST* head = new LIST();
    return head;
}

[[maybe_unused]] const bool exitListReady = (ExitListHead(), true);
[[maybe_unused]] const bool crashHandlerReady = (InstallCrashHandler(), true);

// Deletes each registered object. The first node is read afresh every round: a
// destructor may unregister other objects, so a node remembered from the previous
// round may no longer exist.
void DeleteExitObjects() {
    while (LIST* head = ExitListHead()) {
        LIST* node = head->next;
        if (!node) break;
        auto* object = static_cast<ERRORCLASS*>(node->data);
        delete node;  // unlinks it, so the object's own Unregister finds nothing
        delete object;
    }
}

}  // namespace

void RegisterExitObject(ERRORCLASS* object) {
    if (!object) return;
    LIST*& head = ExitListHead();
    if (!head) head = new LIST();
    head->InsertAfter(new LIST(object));
}

void UnregisterExitObject(ERRORCLASS* object) {
    LIST* head = ExitListHead();
    if (!head || !object) return;
    for (LIST* node = head->next; node; node = node->next) {
        if (node->data == object) {
            delete node;
            return;
        }
    }
}

void ReleaseAll() {
    LIST*& head = ExitListHead();
    if (head) {
        // Nodes left behind hold no ownership of their objects; only the nodes go.
        head->DeleteAll();
        head = nullptr;
    }
    ShowCursor(TRUE);
}

void ShutdownAll() {
    DeleteExitObjects();
    ReleaseAll();
    ExitProcess(0);
}

void FatalError(const char* caption, const char* text) {
    DeleteExitObjects();
    MessageBoxA(nullptr, text ? text : "", caption ? caption : "", MB_OK);
    ReleaseAll();
    ExitProcess(1);
}
