// The virtual file system: one handle type and a few flat operations over files
// and folders of every kind (disk, memory, container).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/kvstream.h"

// Access values the kinds take.
namespace VFileAccess {
constexpr unsigned Read = 1;
constexpr unsigned Write = 2;  // disk files: create or truncate
constexpr unsigned AtEnd = 4;  // disk files: position at the end; containers: keep the tree
}  // namespace VFileAccess

// Open flags of the flat operations.
namespace VFileOpen {
constexpr unsigned ReadOnly = 1;
constexpr unsigned Update = 2;
constexpr unsigned Create = 4;
constexpr unsigned Directory = 8;  // open a folder instead of a file
}  // namespace VFileOpen

// Kinds of file system for kvVFile_OpenNewSystem.
namespace VFileKind {
constexpr int Disk = 1;
constexpr int Memory = 2;
constexpr int Container = 3;
}  // namespace VFileKind

namespace VFileAttribute {
constexpr std::uint32_t ReadOnly = 1;
constexpr std::uint32_t Directory = 2;
}  // namespace VFileAttribute

// One per open file (owned by the file), and the element of a listing.
struct VFileProperties {
    std::uint64_t size = 0;
    std::uint64_t time = 0;  // platform file time (100 ns ticks since 1601); 0 when the kind has none
    std::string folder;      // folder part of the name opened under, relative, '\' separators
    std::string name;        // last component of that name
    std::uint32_t attributes = 0;
};

// A folder's entries in order, owned by the caller.
struct VFileListing {
    std::vector<VFileProperties> entries;
};

namespace Kv {

// An open file is an iostream. Each concrete kind also derives from a stream
// buffer and hands itself to the stream, so a file is one allocation. A kind
// whose buffer base comes after this one passes null here and calls
// rdbuf(this) in its constructor body.
class VFile : public Iostream {
public:
    explicit VFile(std::streambuf* buffer = nullptr) : Iostream(buffer) {}

    // A new, independent file on the same content with the same access; null on failure.
    virtual std::unique_ptr<VFile> Clone() const = 0;
    virtual VFileProperties& GetProperties() = 0;
    // "@DOS:folder\name" for disk and archive files, "<container path>@VFS:folder\name"
    // for container files, "" for memory files.
    virtual std::string GetPath() const = 0;
};

class VDirectory {
public:
    virtual std::unique_ptr<VDirectory> Clone() const = 0;
    virtual ~VDirectory();
    // Names are relative to this folder; null when nothing opens.
    virtual std::unique_ptr<VFile> OpenFile(const std::string& name, unsigned access) = 0;
    virtual std::unique_ptr<VDirectory> OpenDirectory(const std::string& name, unsigned access) = 0;
    virtual std::unique_ptr<VFileListing> List() = 0;
};

}  // namespace Kv

// A file handle has only the file set, a directory handle only the directory.
struct kvVFile {
    std::unique_ptr<Kv::VFile> file;
    std::unique_ptr<Kv::VDirectory> directory;
};

// Memory block for the memory kind; the block must outlive every file on it.
struct VFileMemory {
    const void* data = nullptr;
    std::uint64_t size = 0;
};

// Kind 1 disk, 2 memory (read access only), 3 container (on parent's file clone
// when a parent is given, else on the named disk file). Flags: read-only → read,
// else update → write at end, else write. Null on any failure or unknown kind.
kvVFile* kvVFile_OpenNewSystem(kvVFile* parent, int kind, const char* name,
                               const VFileMemory* memory, unsigned flags);
// Opens name inside a directory handle. Flags: update → write at end, else
// create → write, else read. Null on failure or when handle holds no directory.
kvVFile* kvVFile_Open(kvVFile* handle, const char* name, unsigned flags);
// Takes ownership of file; null for a null file.
kvVFile* kvVFile_FromStream(Kv::VFile* file);
// Clones whichever of file and directory are set; null when a clone fails.
kvVFile* kvVFile_Duplicate(kvVFile* handle);
// Destroys the file and directory, then the handle; null does nothing.
void kvVFile_Close(kvVFile* handle);
// True when the stream is still good after reading count bytes.
bool kvVFile_Read(kvVFile* handle, void* buffer, std::uint64_t count);
// Origin 0 from the current position, 1 from the end, any other from the
// beginning. Moves the read position when the file is read-only or its write
// position is 0, else the write position. Always true.
bool kvVFile_Seek(kvVFile* handle, std::int32_t offset, int origin);
// Frees every entry and the listing; null does nothing.
void kvVFile_DestroyListing(VFileListing* listing);

// The memory kind: a read-only file over (data, size), positioned at 0.
std::unique_ptr<Kv::VFile> OpenMemoryFile(const void* data, std::uint64_t size);
