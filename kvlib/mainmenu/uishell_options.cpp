// The option pages, the key list, typed characters, keys and the mouse.
#include "mainmenu/uishell.h"

void CUIShell::OnTypedChar(unsigned char) {}
void CUIShell::OnKey(int) {}
void CUIShell::PollMouse() {}
std::string CUIShell::KeyListLine(const char* name, const std::string&) { return name ? name : ""; }
std::string CUIShell::QuickMessageLine(const char*, int, const char*) { return {}; }
void CUIShell::BuildOptionsPage(int) {}
