// A HUD root whose construction fails part-way (an allocation refused in any of its
// windows, its console or its records) leaves nothing behind: the world's record has its
// own console again, and no global points at the half-made root. The allocations are
// refused from the n-th on while a test asks, on the thread that asks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/chatparser.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacewindow.h"
#include "iface/sharedhudstate.h"
#include "tests/support/inifolder.h"
#include "tests/support/recordingconsole.h"

// The replaced allocation functions pair malloc with free themselves; the compiler sees
// only the new and the free and warns of a mismatch that is not one.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local long baseiface_failure_test_Left = -1;  // -1: never refuse
}  // namespace

void* operator new(std::size_t n) {
    if (baseiface_failure_test_Left >= 0 && baseiface_failure_test_Left-- == 0) throw std::bad_alloc();
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (baseiface_failure_test_Left >= 0 && baseiface_failure_test_Left-- == 0) return nullptr;
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t& tag) noexcept { return operator new(n, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// Refused allocations at points spread over the whole construction, until one is made
// whole: every failure hands the console back and clears the globals.
TEST(BaseIfaceFailure, AConstructionThatThrowsHandsTheConsoleBackAndLeavesNoGlobal) {
    testfiles::IniFolder folder;
    testfiles::RecordingConsole own;
    HOSTCONTEXT world{};
    world.console = &own;
    int failed = 0;
    bool made = false;
    for (long refuse = 0; refuse < 200000 && !made; refuse += 37) {
        SCOPED_TRACE(refuse);
        std::unique_ptr<BASEIFACE> hud;
        baseiface_failure_test_Left = refuse;
        try {
            hud = std::make_unique<BASEIFACE>(&world, nullptr);
        } catch (...) {  // bad_alloc, or the text a part throws when it gets no memory
            baseiface_failure_test_Left = -1;
            ++failed;
            ASSERT_EQ(world.console, &own) << "the record keeps a freed console";
            EXPECT_EQ(GetBASEIFACE(), nullptr);
            EXPECT_EQ(GetIFACEWindowRoot(), nullptr);
            EXPECT_EQ(GetIFACEChatHud(), nullptr);
            EXPECT_EQ(g_SharedHudState, nullptr);
            continue;
        }
        baseiface_failure_test_Left = -1;
        made = true;
        EXPECT_EQ(world.console, hud->GetConsole());
        hud.reset();
        EXPECT_EQ(world.console, &own);
    }
    EXPECT_TRUE(made);
    EXPECT_GT(failed, 20) << "failures at many points of the construction";
    // The record's console is a live one: a line printed now reaches it.
    own.lines.clear();
    world.console->Print("after");
    EXPECT_EQ(own.lines, std::vector<std::string>{"after"});
}

}  // namespace
