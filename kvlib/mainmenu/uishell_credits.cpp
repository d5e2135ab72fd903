// The credits page's text that types and erases itself, and the credits music.
#include "mainmenu/uishell.h"

void CUIShell::ClearCreditsText() {}
