/*
 * Checks MessageBoxA and ShowCursor without ever opening a real window. Message boxes are answered
 * by an installed handler or, in headless mode, by the default button with the text written to
 * stderr, which the tests capture. The cursor tests share one counter for the whole program, so
 * each has to leave it at 0 for the next.
 */
#include <SDL2/SDL.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/testing.h"
#include "platform/win32/user.h"
#include "tests/support/scoped_env.h"

namespace {

using platformtest::ScopedEnv;

// Records the arguments of the latest call and how many calls there were.
struct Seen {
    std::string text, caption;
    unsigned int type = 0;
    int calls = 0;
};

TEST(MessageBox, TheSeamAnswersAndSeesTheArguments) {
    Seen seen;
    platform::testing::SetMessageBoxHandler([&seen](const std::string& text, const std::string& caption, unsigned int type) {
        // The right side is built before the assignment, so calls goes up by one although the
        // whole structure is replaced.
        seen = {text, caption, type, seen.calls + 1};
        // The default button of MB_YESNO is Yes, so IDNO can only have come from the handler.
        return IDNO;
    });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "Really quit?", "Kelvara", MB_YESNO | MB_ICONWARNING), IDNO);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // the seam replaces the output too
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "Really quit?");
    EXPECT_EQ(seen.caption, "Kelvara");
    EXPECT_EQ(seen.type, MB_YESNO | MB_ICONWARNING);
    // Null texts arrive as the defaults a box shows for them.
    MessageBoxA(nullptr, nullptr, nullptr, MB_OK);
    EXPECT_EQ(seen.text, "");
    EXPECT_EQ(seen.caption, "Error");
    // The handler refers to the local variable seen, so it must be gone before the test returns.
    platform::testing::SetMessageBoxHandler(nullptr);
}

struct AnswerCase {
    unsigned int type;
    int expected;
};

class MessageBoxHeadless : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(MessageBoxHeadless, AnswersTheDefaultButton) {
    // Forces the answer to be given at once, even on a machine with a display.
    ScopedEnv headless("KELVARA_HEADLESS", "1");
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", GetParam().type), GetParam().expected);
    ::testing::internal::GetCapturedStderr();
}

// MB_DEFBUTTON2 picks the second button: Cancel for MB_OKCANCEL, No for MB_YESNO. MB_OK has no
// second button, so the answer stays IDOK. Icon flags must not affect the choice, and a type
// without button flags counts as MB_OK.
INSTANTIATE_TEST_SUITE_P(Cases, MessageBoxHeadless,
                         ::testing::Values(AnswerCase{MB_OK, IDOK}, AnswerCase{MB_OK | MB_DEFBUTTON2, IDOK},
                                           AnswerCase{MB_OKCANCEL, IDOK},
                                           AnswerCase{MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
                                           AnswerCase{MB_YESNO, IDYES}, AnswerCase{MB_YESNO | MB_DEFBUTTON2, IDNO},
                                           AnswerCase{MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2, IDNO},
                                           AnswerCase{MB_ICONINFORMATION, IDOK}));

TEST(MessageBox, HeadlessWritesCaptionAndTextAsUtf8) {
    ScopedEnv headless("KELVARA_HEADLESS", "1");
    ::testing::internal::CaptureStderr();
    // The input bytes are Windows-1252: E9 becomes C3 A9, and 80 is the euro sign, E2 82 AC. In
    // Latin-1 the byte 80 would be a control character, so it tells the two encodings apart.
    MessageBoxA(nullptr, "Caf\xE9 costs 5\x80", "Fatal runtime error.", MB_OK | MB_ICONERROR);
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Fatal runtime error."), std::string::npos) << out;
    EXPECT_NE(out.find("Caf\xC3\xA9 costs 5\xE2\x82\xAC"), std::string::npos) << out;
}

TEST(MessageBox, NoDisplayMeansHeadlessToo) {
    // Unset, so the missing display alone has to bring about headless mode. Both the X11 and the
    // Wayland variable are cleared for that.
    ScopedEnv headless("KELVARA_HEADLESS", nullptr);
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxA(nullptr, "no screen", "caption", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("no screen"), std::string::npos);
}

TEST(Cursor, CounterCountsLikeWin32) {
    const int start = platform::testing::CursorCounter();
    EXPECT_EQ(start, 0);  // nothing else in this program moves it
    // ShowCursor returns the count after the change, so the sequence here is -1, -2, -1, 0, 1.
    EXPECT_EQ(ShowCursor(FALSE), start - 1);
    EXPECT_EQ(ShowCursor(FALSE), start - 2);
    EXPECT_EQ(ShowCursor(TRUE), start - 1);
    EXPECT_EQ(ShowCursor(TRUE), start);
    EXPECT_EQ(ShowCursor(TRUE), start + 1);  // shows beyond zero are counted too
    EXPECT_EQ(platform::testing::CursorCounter(), start + 1);
    // Back to 0, which the next test relies on when it expects -1 from its first hide.
    EXPECT_EQ(ShowCursor(FALSE), start);
}

TEST(Cursor, AppliesTheCounterOnceVideoRuns) {
    ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");  // never a real window here
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
    EXPECT_EQ(ShowCursor(FALSE), -1);
    // SDL_QUERY reads the state without changing it. The cursor is hidden while the counter is
    // below zero.
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_EQ(ShowCursor(FALSE), -2);
    EXPECT_EQ(ShowCursor(TRUE), -1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);  // still below zero
    // Reaching 0 is what shows the cursor again; the step from -2 to -1 was not enough.
    EXPECT_EQ(ShowCursor(TRUE), 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
