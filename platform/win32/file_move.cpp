/*
 * Moves and deletes files by client name, turning POSIX failures into Win32 error codes. Both
 * operations resolve their names inside the working folder, then look at the existing entry with
 * lstat, and only then change the disk. That order lets a move tell a missing source from a
 * missing target folder, since rename reports ENOENT for both.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/win32/file.h"
#include "platform/win32/kernel.h"
#include "platform/win32/profile.h"

namespace {

// Errors not listed, such as ENOTDIR, count as a path fault.
DWORD FileMoveError(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EEXIST:
        case ENOTEMPTY: return ERROR_ALREADY_EXISTS;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EBUSY:
        case EROFS: return ERROR_ACCESS_DENIED;
        default: return ERROR_PATH_NOT_FOUND;
    }
}

std::optional<std::filesystem::path> FileMoveResolve(LPCSTR name) {
    auto path = platform::ResolveClientPath(name);
    if (!path) std::fprintf(stderr, "file: refused the path \"%s\" (not inside the working folder)\n", name);
    return path;
}

// Renames without replacing. Where the file system cannot say "no replace" itself, the
// target is looked at first; the client renames only its own files, so the gap between
// look and rename is harmless.
int FileMoveNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean the file system or the kernel lacks the flag, so these two fall
    // through to the look-then-rename below; any other error, EEXIST included, is the final
    // answer.
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    struct stat info {};
    if (lstat(to, &info) == 0) {
        errno = EEXIST;
        return -1;
    }
    // ENOENT is the wanted result here, as the target name is free. If its folder is missing too,
    // rename fails with ENOENT again and MoveFileA reports the path.
    if (errno != ENOENT) return -1;
    return std::rename(from, to);
}

}  // namespace

BOOL MoveFileA(LPCSTR existingFileName, LPCSTR newFileName) {
    if (existingFileName == nullptr || newFileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto from = FileMoveResolve(existingFileName);
    // Both names are resolved before either result is tested, so two refused names give two log
    // lines.
    const auto to = FileMoveResolve(newFileName);
    if (!from || !to) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat info {};
    if (lstat(from->c_str(), &info) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : FileMoveError(errno));
        return FALSE;
    }
    if (FileMoveNoReplace(from->c_str(), to->c_str()) != 0) {
        // A missing folder on the way to the new name is a path fault, not a missing file.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : FileMoveError(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto path = FileMoveResolve(fileName);
    if (!path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat info {};
    if (lstat(path->c_str(), &info) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : FileMoveError(errno));
        return FALSE;
    }
    if (S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(path->c_str()) != 0) {
        SetLastError(FileMoveError(errno));
        return FALSE;
    }
    return TRUE;
}
