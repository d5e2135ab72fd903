// The flat operations of the virtual file system over the kinds behind it.
#include "host/vfile.h"

#include <limits>
#include <utility>

#include "host/vfile_dos.h"
#include "host/vfile_pak.h"
#include "host/vfile_vfs.h"

namespace Kv {
VDirectory::~VDirectory() = default;
}  // namespace Kv

namespace {

// ReadOnly wins over every other flag: 3 (ReadOnly and Update) gives Read. No flags at all give
// plain Write, which for a disk file means create or truncate, so a caller who only wants to read
// has to say so.
unsigned AccessForNewSystem(unsigned flags) {
    if (flags & VFileOpen::ReadOnly) return VFileAccess::Read;
    if (flags & VFileOpen::Update) return VFileAccess::Write | VFileAccess::AtEnd;
    return VFileAccess::Write;
}

// Unlike the function above, the default here is reading and the ReadOnly flag is not looked at: 0
// and 1 both give Read, while 3 gives Write with AtEnd.
unsigned AccessForOpen(unsigned flags) {
    if (flags & VFileOpen::Update) return VFileAccess::Write | VFileAccess::AtEnd;
    if (flags & VFileOpen::Create) return VFileAccess::Write;
    return VFileAccess::Read;
}

// Writing never goes to archives; reading falls back to them.
std::unique_ptr<Kv::VFile> OpenDiskFileForAccess(const char* name, unsigned access) {
    // Tests the single bit, so Write alone and Write with AtEnd both take the disk path.
    if (access & VFileAccess::Write) return std::unique_ptr<Kv::VFile>(OpenDiskFile(name, access));
    return std::unique_ptr<Kv::VFile>(OpenFileOrPak(name));
}

// The root folder of a container held in file, which it takes over.
std::unique_ptr<Kv::VDirectory> OpenContainer(std::unique_ptr<Kv::VFile> file, unsigned access) {
    return OpenVfsSystem(std::move(file), access);
}

kvVFile* FileHandle(std::unique_ptr<Kv::VFile> file) {
    // A failed open arrives as null and is passed on as a null handle, so callers need no check of
    // their own.
    if (!file) return nullptr;
    auto* handle = new kvVFile;
    handle->file = std::move(file);
    return handle;
}

kvVFile* DirectoryHandle(std::unique_ptr<Kv::VDirectory> directory) {
    if (!directory) return nullptr;
    auto* handle = new kvVFile;
    handle->directory = std::move(directory);
    return handle;
}

}  // namespace

kvVFile* kvVFile_OpenNewSystem(kvVFile* parent, int kind, const char* name, const VFileMemory* memory,
                               unsigned flags) {
    const unsigned access = AccessForNewSystem(flags);
    switch (kind) {
        case VFileKind::Disk:
            if (name == nullptr) return nullptr;
            if (flags & VFileOpen::Directory)
                return DirectoryHandle(std::unique_ptr<Kv::VDirectory>(OpenDiskDirectory(name, access)));
            return FileHandle(OpenDiskFileForAccess(name, access));
        case VFileKind::Memory:
            // Needs the ReadOnly flag, since flags of 0 already mean Write here. The block is not
            // owned by the handle.
            if (access != VFileAccess::Read || memory == nullptr) return nullptr;
            return FileHandle(OpenMemoryFile(memory->data, memory->size));
        case VFileKind::Container: {
            std::unique_ptr<Kv::VFile> file;
            if (parent != nullptr) {
                // The container reads its own copy; the parent's position stays its own.
                if (!parent->file) return nullptr;
                // With a parent the name is ignored. A clone that fails gives null and is caught
                // by the check below.
                file = parent->file->Clone();
            } else if (name != nullptr) {
                file = OpenDiskFileForAccess(name, access);
            }
            if (!file) return nullptr;
            return DirectoryHandle(OpenContainer(std::move(file), access));
        }
        default:
            return nullptr;
    }
}

kvVFile* kvVFile_Open(kvVFile* handle, const char* name, unsigned flags) {
    if (handle == nullptr || !handle->directory || name == nullptr) return nullptr;
    const unsigned access = AccessForOpen(flags);
    // The Directory flag decides only what is opened; the access is worked out the same way for
    // both.
    if (flags & VFileOpen::Directory) return DirectoryHandle(handle->directory->OpenDirectory(name, access));
    return FileHandle(handle->directory->OpenFile(name, access));
}

kvVFile* kvVFile_FromStream(Kv::VFile* file) { return FileHandle(std::unique_ptr<Kv::VFile>(file)); }

kvVFile* kvVFile_Duplicate(kvVFile* handle) {
    if (handle == nullptr || (!handle->file && !handle->directory)) return nullptr;
    // Held by a unique_ptr until the end, so a clone that fails after another succeeded frees
    // everything already made.
    auto duplicate = std::make_unique<kvVFile>();
    if (handle->file) {
        duplicate->file = handle->file->Clone();
        if (!duplicate->file) return nullptr;
    }
    if (handle->directory) {
        duplicate->directory = handle->directory->Clone();
        if (!duplicate->directory) return nullptr;
    }
    return duplicate.release();
}

void kvVFile_Close(kvVFile* handle) {
    if (handle == nullptr) return;
    // The file goes first, then the directory. Deleting the handle alone would destroy the members
    // in reverse order of declaration, the directory before the file.
    handle->file.reset();
    handle->directory.reset();
    delete handle;
}

bool kvVFile_Read(kvVFile* handle, void* buffer, std::uint64_t count) {
    if (handle == nullptr || !handle->file) return false;
    // Nothing is read for a count of 0, so a null buffer is accepted and the answer is just the
    // present state of the stream.
    if (count == 0) return handle->file->good();
    // The stream takes a signed count, and a larger value would turn negative in the cast.
    if (buffer == nullptr || count > static_cast<std::uint64_t>(std::numeric_limits<std::streamsize>::max()))
        return false;
    handle->file->read(static_cast<char*>(buffer), static_cast<std::streamsize>(count));
    // A short read counts as failure even though some bytes have arrived. In a file of 10 bytes,
    // reading 10 succeeds and reading one more fails.
    return handle->file->good();
}

bool kvVFile_Seek(kvVFile* handle, std::int32_t offset, int origin) {
    if (handle == nullptr || !handle->file) return true;
    Kv::VFile& file = *handle->file;
    std::ios_base::seekdir direction = std::ios_base::beg;
    // The numbers do not follow the usual C order, where 0 is the beginning. An offset of -16 with
    // origin 1 means 16 bytes before the end.
    if (origin == 0) direction = std::ios_base::cur;
    else if (origin == 1) direction = std::ios_base::end;
    const bool readOnly = (file.GetProperties().attributes & VFileAttribute::ReadOnly) != 0;
    // The write position is asked for only when the file is not read-only, because the first test
    // already settles the other case.
    if (readOnly || file.tellp() == std::streampos(0)) file.seekg(offset, direction);
    else file.seekp(offset, direction);
    return true;
}

void kvVFile_DestroyListing(VFileListing* listing) { delete listing; }
