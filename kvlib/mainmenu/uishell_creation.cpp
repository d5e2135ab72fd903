// Character creation: pages 15, 16, 18, 19 and 21 and the rules they apply.
#include "mainmenu/uishell.h"
#include "mainmenu/uishell_builder.h"

void CUIShell::BuildCreationPage(int page) {
    if (page == PageAppearance) BuildAppearancePage();
}
