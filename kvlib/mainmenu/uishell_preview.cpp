// The appearance page, its pickers and the 3D previews of a character record.
#include "mainmenu/uishell.h"
#include "mainmenu/uishell_builder.h"

void CUIShell::BuildAppearancePage() {}
