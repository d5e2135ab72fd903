// The page builder and the hint box.
#include "mainmenu/uishell.h"

void CUIShell::BuildPage(int page) { currentPage = page; }
void CUIShell::ClearCreditsText() {}
void CUIShell::DrawHint() {}
std::string CUIShell::ServerLine(const std::string& name, std::int32_t) { return name; }
std::array<std::string, 8> CUIShell::DetailValues(const CharRecord&) { return {}; }
void CUIShell::BuildCreationPage(int) {}
