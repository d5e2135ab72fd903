// Shell and code-page services: known folders and text conversion.
#pragma once

#include "platform/win32/types.h"

// Known folders map to the XDG folders of the user (Profile is $HOME).
extern const KNOWNFOLDERID FOLDERID_Profile;
extern const KNOWNFOLDERID FOLDERID_LocalAppData;
extern const KNOWNFOLDERID FOLDERID_RoamingAppData;
extern const KNOWNFOLDERID FOLDERID_Documents;
#define KF_FLAG_DEFAULT 0u
// On success *path is a UTF-16 text to be released with CoTaskMemFree.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR* path);
void CoTaskMemFree(void* block);

// Code pages: CP_ACP and 1252 are Windows-1252, CP_UTF8 is UTF-8.
#define CP_ACP 0u
#define CP_UTF8 65001u
// Lengths count WCHARs or bytes; -1 means "up to and including the terminating zero".
// A zero output size asks for the needed size. The result is 0 on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int outSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int outSize,
                        LPCSTR defaultChar, BOOL* usedDefault);
