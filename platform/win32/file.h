// File facts the client asks for by name. Names are client paths (".\music\menu.mp3"),
// resolved like every other file of the layer: relative to the working folder, each
// component matched without regard to case.
#pragma once

#include "platform/win32/types.h"

#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

// INVALID_FILE_ATTRIBUTES, with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND, for a
// name that does not exist or leaves the working folder.
DWORD GetFileAttributesA(LPCSTR fileName);
