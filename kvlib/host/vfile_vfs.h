// The container kind of the virtual file system: one file holding a tree of
// folders and files. Its tree lives in memory while it is open; a container
// opened for writing gets its tree and header written back when the last folder
// or file object on it goes away.
//
// Layout (little-endian): "VF00", version 0, 0, 0, tree offset, end of data,
// end of container; the file data from offset 24 in order of creation; at the
// tree offset the block "DT01" with its length and the node stream.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/kvstream.h"
#include "host/vfile.h"

struct VfsNode;
struct VfsRoot;

// A folder of a container by its normalised path below the root ("" for the root).
class VDirectoryVfs : public Kv::VDirectory {
public:
    VDirectoryVfs(std::shared_ptr<VfsRoot> root, std::string path);

    std::unique_ptr<Kv::VDirectory> Clone() const override;
    // With write access missing files (and the folders on the way) are created;
    // an existing file keeps its content and is overwritten from position 0.
    std::unique_ptr<Kv::VFile> OpenFile(const std::string& name, unsigned access) override;
    std::unique_ptr<Kv::VDirectory> OpenDirectory(const std::string& name, unsigned access) override;
    // Copies of the children's properties in order; empty when the folder is missing.
    std::unique_ptr<VFileListing> List() override;

private:
    std::shared_ptr<VfsRoot> root;
    std::string path;
};

// One open file of a container, with positions and buffers of its own. Reads
// and writes move through the container file in blocks of up to 4096 bytes.
// Only the file whose data lies last may grow; writes into a container opened
// for reading, or past the end of any other file, fail and set the bad state.
class VFileVfs : public Kv::SeekPosAsOffset<std::streambuf>, public Kv::VFile {
public:
    // Both bases name these; the buffer's are meant.
    using int_type = std::streambuf::int_type;
    using pos_type = std::streambuf::pos_type;
    using off_type = std::streambuf::off_type;
    using traits_type = std::streambuf::traits_type;

    VFileVfs(std::shared_ptr<VfsRoot> root, VfsNode* node);
    ~VFileVfs() override;

    // Same file, positions 0, buffers empty.
    std::unique_ptr<Kv::VFile> Clone() const override;
    // The node's own record: its size grows as writes are flushed.
    VFileProperties& GetProperties() override;
    // The container file's path + "@VFS:" + folder + "\" + name.
    std::string GetPath() const override;

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    int sync() override;

private:
    static constexpr std::size_t kBufferSize = 4096;

    std::shared_ptr<VfsRoot> root;
    VfsNode* node;
    std::uint64_t readPosition = 0;
    std::uint64_t writePosition = 0;
    std::array<char, kBufferSize> readBuffer{};
    std::array<char, kBufferSize> writeBuffer{};
};

// The root folder of the container held in file, which it takes over (and
// closes on failure). Read access needs a sound container; write access starts
// empty, or with at end keeps the tree found (an unreadable one starts empty).
// Null for a read-only file opened for writing or an unreadable container.
std::unique_ptr<VDirectoryVfs> OpenVfsSystem(std::unique_ptr<Kv::VFile> file, unsigned access);
