// What activated controls do, entering a world, the skill points.
#include "mainmenu/uishell.h"

void CUIShell::DoAction(const char*) {}
void CUIShell::EnterWorld() {}
int CUIShell::SubSkillCost(int) { return 1; }
void CUIShell::ResetSubSkills() {}
