// Processor faults to C++ exceptions.
//
// One process-wide handler catches the fault signals and calls the faulting thread's
// translator, which throws. The whole program is built with -fnon-call-exceptions, so the
// exception unwinds from the faulting instruction through the signal frame. SA_NODEFER
// keeps the signal unblocked after such an exit, so the next fault is caught too.
#include <signal.h>

#include <mutex>

#include "platform/crt/crt.h"

namespace crt {

// What the translator learns besides the code.
struct EXCEPTION_POINTERS {
    unsigned int code;
    void* address;
};

namespace {

thread_local _se_translator_function t_translator = nullptr;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

unsigned int CodeFor(int signal, int code) {
    switch (signal) {
        case SIGFPE:
            return code == FPE_INTDIV || code == FPE_INTOVF ? EXCEPTION_INT_DIVIDE_BY_ZERO
                                                            : EXCEPTION_FLT_INVALID_OPERATION;
        case SIGILL:
            return EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGBUS:
            return EXCEPTION_IN_PAGE_ERROR;
        default:
            return EXCEPTION_ACCESS_VIOLATION;
    }
}

void OnFault(int signal, siginfo_t* info, void*) {
    const _se_translator_function translator = t_translator;
    // A signal sent by kill() is no fault at an instruction that could unwind.
    const bool fault = info != nullptr && info->si_code > 0;
    if (translator != nullptr && fault) {
        EXCEPTION_POINTERS pointers{CodeFor(signal, info->si_code), info->si_addr};
        translator(pointers.code, &pointers);
        // A translator that returns leaves the fault unhandled, as if there were none.
    }
    // No translator: let the default action end the process. A fault re-executes and
    // dies on return; a sent signal has to be raised again.
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    if (!fault) raise(signal);
}

void InstallHandler() {
    struct sigaction action{};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals) sigaction(signal, &action, nullptr);
}

}  // namespace

_se_translator_function _set_se_translator(_se_translator_function translator) {
    static std::once_flag installed;
    std::call_once(installed, InstallHandler);
    const _se_translator_function previous = t_translator;
    t_translator = translator;
    return previous;
}

}  // namespace crt
