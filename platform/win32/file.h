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

// Renames a file or folder. Unlike a plain rename it never replaces: FALSE with
// ERROR_ALREADY_EXISTS when the new name exists, ERROR_FILE_NOT_FOUND when the old
// one does not, ERROR_PATH_NOT_FOUND for a name outside the working folder or a new
// name whose folder is missing.
BOOL MoveFileA(LPCSTR existingFileName, LPCSTR newFileName);
// Removes a file (not a folder: ERROR_ACCESS_DENIED). FALSE with ERROR_FILE_NOT_FOUND
// when it does not exist.
BOOL DeleteFileA(LPCSTR fileName);

// The one volume the client runs from, whatever the root path names. Its serial number
// comes from the machine id ("/etc/machine-id", else "/var/lib/dbus/machine-id"), its
// four 32-bit words exclusive-or'ed, so it stays the same on the machine and differs
// between machines. The volume has no label and no file-system name (both come back
// empty); any out pointer may be null. FALSE with ERROR_FILE_NOT_FOUND, logged, when
// the machine has no id.
BOOL GetVolumeInformationA(LPCSTR rootPathName, LPSTR volumeNameBuffer, DWORD volumeNameSize,
                           LPDWORD volumeSerialNumber, LPDWORD maximumComponentLength, LPDWORD fileSystemFlags,
                           LPSTR fileSystemNameBuffer, DWORD fileSystemNameSize);
