/*
 * Resolves a client path to a host path, asks stat about it and folds the mode bits into Windows
 * attribute flags; each failure sets the thread's last error and answers INVALID_FILE_ATTRIBUTES.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/win32/file.h"
#include "platform/win32/kernel.h"
#include "platform/win32/profile.h"

DWORD GetFileAttributesA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    const auto path = platform::ResolveClientPath(fileName);
    if (!path) {
        std::fprintf(stderr, "file: refused the path \"%s\" (not inside the working folder)\n", fileName);
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat info {};
    if (stat(path->c_str(), &info) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND
                     : errno == EACCES ? ERROR_ACCESS_DENIED
                                       : ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0u;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    // NORMAL is only given alone: a writable regular file yields 0x80, a folder without the
    // owner's write bit 0x11.
    return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}
