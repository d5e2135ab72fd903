#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/crt/crt.h"

namespace {

struct Fault {
    unsigned int code;
};

void ThrowFault(unsigned int code, crt::EXCEPTION_POINTERS*) { throw Fault{code}; }

// Volatile, so the compiler can neither see the null nor drop the access.
volatile int* volatile g_nowhere = nullptr;
volatile int g_zero = 0;

int ReadNull() { return *g_nowhere; }
int DivideByZero() { return 10 / g_zero; }

// Installs a translator for the scope and puts the previous one back.
struct ScopedTranslator {
    explicit ScopedTranslator(crt::_se_translator_function translator)
        : previous(crt::_set_se_translator(translator)) {}
    ~ScopedTranslator() { crt::_set_se_translator(previous); }
    crt::_se_translator_function previous;
};

unsigned int CaughtCode(int (*fault)()) {
    try {
        volatile int value = fault();
        (void)value;
    } catch (const Fault& caught) {
        return caught.code;
    }
    return 0;
}

TEST(Translator, NullReadBecomesAnAccessViolation) {
    ScopedTranslator translator(ThrowFault);
    EXPECT_EQ(CaughtCode(ReadNull), crt::EXCEPTION_ACCESS_VIOLATION);
    // The signal is not left blocked: a second fault is caught the same way.
    EXPECT_EQ(CaughtCode(ReadNull), crt::EXCEPTION_ACCESS_VIOLATION);
}

TEST(Translator, IntegerDivisionByZero) {
#if !defined(__x86_64__) && !defined(__i386__)
    GTEST_SKIP() << "integer division by zero does not trap on this processor";
#endif
    ScopedTranslator translator(ThrowFault);
    EXPECT_EQ(CaughtCode(DivideByZero), crt::EXCEPTION_INT_DIVIDE_BY_ZERO);
}

TEST(Translator, IsPerThreadAndReturnsThePrevious) {
    ScopedTranslator translator(ThrowFault);
    crt::_se_translator_function seenElsewhere = ThrowFault;
    unsigned int caughtElsewhere = 0;
    std::thread([&] {
        seenElsewhere = crt::_set_se_translator(ThrowFault);  // a new thread starts with none
        caughtElsewhere = CaughtCode(ReadNull);
        crt::_set_se_translator(nullptr);
    }).join();
    EXPECT_EQ(seenElsewhere, nullptr);
    EXPECT_EQ(caughtElsewhere, crt::EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(crt::_set_se_translator(ThrowFault), ThrowFault);  // ours is still in place
}

TEST(TranslatorDeathTest, WithoutATranslatorTheFaultKillsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            crt::_set_se_translator(nullptr);  // the handler is installed, this thread has none
            ReadNull();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

TEST(TranslatorDeathTest, ATranslatorThatReturnsLeavesTheFaultFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            crt::_set_se_translator([](unsigned int, crt::EXCEPTION_POINTERS*) {});
            ReadNull();
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
