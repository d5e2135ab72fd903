// User-interface services needed before any window exists: message boxes and the cursor counter.
#pragma once

#include "platform/win32/types.h"

#define MB_OK 0x0u
#define MB_OKCANCEL 0x1u
#define MB_YESNO 0x4u
#define MB_ICONERROR 0x10u
#define MB_ICONWARNING 0x30u
#define MB_ICONINFORMATION 0x40u
#define MB_DEFBUTTON2 0x100u
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Shows a modal box; headless (or with no video) the text goes to standard error
// and the default button is answered. Tests may answer through the seam.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// Display counter as Win32 keeps it: the cursor shows while the counter is >= 0.
int ShowCursor(BOOL show);
