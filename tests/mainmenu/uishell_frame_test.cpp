// The start-menu shell's construction, its per-frame step and its helpers, on the
// headless driver with an installation in a temporary folder.
#include <gtest/gtest.h>

#include "mainmenu/uishell.h"
#include "tests/support/menushell.h"

namespace uishell_frame_test {

using testsupport::MenuShellTest;

class ShellFrame : public MenuShellTest {};

TEST_F(ShellFrame, ConstructionBuildsTheLoginPage) {
    auto shell = MakeShell();
    EXPECT_EQ(shell->currentPage, CUIShell::PageLogin);
    EXPECT_EQ(CUIShell::Current(), shell.get());
    Frames(*shell, 3);
    shell.reset();
    EXPECT_EQ(CUIShell::Current(), nullptr);
}

}  // namespace uishell_frame_test
