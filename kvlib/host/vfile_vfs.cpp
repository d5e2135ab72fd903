// The virtual file container: its tree in memory, its files, and the reading and
// writing of the tree block.
#include "host/vfile_vfs.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "host/errorlog.h"
#include "host/vfile_vfs_local.h"

namespace {

constexpr std::uint32_t kContainerSignature = 0x30304656;  // "VF00"
constexpr std::uint32_t kTreeSignature = 0x31305444;       // "DT01"
constexpr std::uint32_t kChainEntry = 0;
constexpr std::uint32_t kChainEnd = 0xFFFFFFFFu;
constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kTreeHeaderSize = 8;
// Every node keeps its folder path as text, so a deep chain costs the square of its
// depth; a tree whose paths add up past this is refused as damaged.
constexpr std::size_t kMaxFolderTextBytes = std::size_t{64} << 20;
constexpr std::uint32_t kMaxNameLength = 256;  // the stored length, its zero included, stays below

std::atomic<std::uint64_t> sizeLimit{kVfsMaxContainerSize};

// The one place the size limit is checked.
bool WithinSizeLimit(std::uint64_t end) { return end <= sizeLimit.load(); }

// Bounds-checked little-endian reads over a block; every read past the end fails
// and is remembered.
class LeReader {
public:
    explicit LeReader(std::span<const std::byte> data) : data(data) {}

    bool U32(std::uint32_t& value) { return Unsigned(value); }
    bool U64(std::uint64_t& value) { return Unsigned(value); }
    bool Bytes(std::size_t count, std::span<const std::byte>& bytes) {
        if (count > data.size() - position) return Fail();
        bytes = data.subspan(position, count);
        position += count;
        return true;
    }
    std::size_t Position() const { return position; }
    bool Failed() const { return failed; }
    void MarkFailed() { failed = true; }

private:
    bool Fail() {
        failed = true;
        return false;
    }

    template <class T>
    bool Unsigned(T& value) {
        if (sizeof(T) > data.size() - position) return Fail();
        T result = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            result |= static_cast<T>(std::to_integer<std::uint8_t>(data[position + i])) << (8 * i);
        value = result;
        position += sizeof(T);
        return true;
    }

    std::span<const std::byte> data;
    std::size_t position = 0;
    bool failed = false;
};

class LeWriter {
public:
    void U32(std::uint32_t value) { Unsigned(value); }
    void U64(std::uint64_t value) { Unsigned(value); }
    void Bytes(const void* bytes, std::size_t count) {
        const auto* begin = static_cast<const char*>(bytes);
        data.insert(data.end(), begin, begin + count);
    }
    void Zeros(std::size_t count) { data.insert(data.end(), count, '\0'); }
    const std::vector<char>& Data() const { return data; }

private:
    template <class T>
    void Unsigned(T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i) data.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }

    std::vector<char> data;
};

}  // namespace

struct VfsNode {
    VFileProperties properties;
    std::uint32_t dataOffset = 0;
    std::unique_ptr<VfsNode> firstChild;
    std::unique_ptr<VfsNode> nextSibling;

    VfsNode() = default;
    VfsNode(const VfsNode&) = delete;
    VfsNode& operator=(const VfsNode&) = delete;
    // Unlinks the subtree and siblings first, so a long chain or a deep tree
    // never destroys itself recursively.
    ~VfsNode() {
        std::vector<std::unique_ptr<VfsNode>> pending;
        if (firstChild) pending.push_back(std::move(firstChild));
        if (nextSibling) pending.push_back(std::move(nextSibling));
        while (!pending.empty()) {
            std::unique_ptr<VfsNode> node = std::move(pending.back());
            pending.pop_back();
            if (node->firstChild) pending.push_back(std::move(node->firstChild));
            if (node->nextSibling) pending.push_back(std::move(node->nextSibling));
        }
    }

    bool IsFolder() const { return (properties.attributes & VFileAttribute::Directory) != 0; }
};

namespace {

std::unique_ptr<VfsNode> MakeRootNode() {
    auto root = std::make_unique<VfsNode>();
    root->properties.attributes = VFileAttribute::Directory;
    return root;
}

}  // namespace

struct VfsRoot {
    std::unique_ptr<Kv::VFile> file;
    std::mutex lock;  // every use of the file by the file objects, every creation of nodes
    unsigned access = 0;
    bool fileReadOnly = false;
    std::unique_ptr<VfsNode> root = MakeRootNode();
    VfsNode* lastFile = nullptr;  // the file whose data lies last, the only one that may grow
    // Set by a load whose tree lists file data outside the data area (in the header,
    // in the tree or past the end); such a container is read but never rewritten.
    bool dataOutside = false;

    ~VfsRoot() { CloseVfsRoot(); }

    bool Writable() const { return (access & VFileAccess::Write) != 0; }
    std::uint64_t EndOfData() const {
        return lastFile != nullptr ? lastFile->dataOffset + lastFile->properties.size : kHeaderSize;
    }

    bool LoadVfsDirectory();
    std::unique_ptr<VfsNode> ReadVfsNodes(LeReader& reader, std::uint64_t endOfData, VfsNode*& last,
                                          bool& outside) const;
    VfsNode* FindVfsNode(const std::string& path, bool wantFolder, bool create);
    VfsNode* AddVfsNode(const std::string& folder, const std::string& name, bool isFolder);
    void CloseVfsRoot();
};

namespace {

void WriteNodeRecord(LeWriter& out, const VfsNode& node) {
    const std::string& name = node.properties.name;
    out.U32(static_cast<std::uint32_t>(name.size() + 1));
    out.Bytes(name.data(), name.size());
    out.Zeros(1);
    out.U64(node.properties.time);
    out.U32(node.properties.attributes);
    out.U32(static_cast<std::uint32_t>(node.properties.size));
    out.U32(node.dataOffset);
    out.U32(0);
}

// The node stream of the chain starting at first: each node, then its children's
// chain, then its siblings; every chain closed by its end marker. Walked with a
// stack of open chains rather than by recursion.
void WriteVfsNodes(LeWriter& out, const VfsNode* first) {
    std::vector<const VfsNode*> chains{first};
    while (!chains.empty()) {
        const VfsNode* node = chains.back();
        if (node == nullptr) {
            out.U32(kChainEnd);
            chains.pop_back();
            continue;
        }
        chains.back() = node->nextSibling.get();
        out.U32(kChainEntry);
        WriteNodeRecord(out, *node);
        chains.push_back(node->firstChild.get());
    }
}

bool ReadExactly(Kv::VFile& file, std::uint64_t position, char* buffer, std::size_t count) {
    file.clear();
    file.seekg(static_cast<std::streamoff>(position), std::ios_base::beg);
    if (!file) return false;
    file.read(buffer, static_cast<std::streamsize>(count));
    return static_cast<bool>(file);
}

bool WriteAt(Kv::VFile& file, std::uint64_t position, const char* bytes, std::size_t count) {
    file.clear();
    file.seekp(static_cast<std::streamoff>(position), std::ios_base::beg);
    if (!file) return false;
    file.write(bytes, static_cast<std::streamsize>(count));
    return static_cast<bool>(file);
}

std::string JoinFolder(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "\\" + name;
}

// "." is how the path normaliser names the top; the tree calls it "".
std::string TreePath(const std::string& joined, bool isDirectory) {
    std::string path = NormalizePath(joined, isDirectory);
    return path == "." ? std::string() : path;
}

}  // namespace

// The chain of one root node and everything below it. Each open chain is a
// frame on a stack, so siblings and depth cost heap, not call stack. A node
// whose name length is out of range ends its chain, as a bad marker does.
std::unique_ptr<VfsNode> VfsRoot::ReadVfsNodes(LeReader& reader, std::uint64_t endOfData, VfsNode*& last,
                                               bool& outside) const {
    struct Chain {
        std::unique_ptr<VfsNode>* tail;  // where the chain's next node is linked
        std::string folder;              // the folder its nodes lie in
        bool top;                        // the chain holding the root
    };
    std::unique_ptr<VfsNode> first;
    std::size_t folderTextBytes = 0;
    std::vector<Chain> chains;
    chains.push_back({&first, std::string(), true});
    while (!chains.empty()) {
        Chain& chain = chains.back();
        std::uint32_t marker = 0;
        std::uint32_t nameLength = 0;
        if (!reader.U32(marker) || marker != kChainEntry || !reader.U32(nameLength) ||
            nameLength >= kMaxNameLength) {
            chains.pop_back();
            continue;
        }
        auto node = std::make_unique<VfsNode>();
        std::span<const std::byte> name;
        std::uint32_t attributes = 0;
        std::uint32_t size = 0;
        std::uint32_t reserved = 0;
        if (!reader.Bytes(nameLength, name) || !reader.U64(node->properties.time) || !reader.U32(attributes) ||
            !reader.U32(size) || !reader.U32(node->dataOffset) || !reader.U32(reserved)) {
            chains.pop_back();
            continue;
        }
        const auto* text = reinterpret_cast<const char*>(name.data());
        node->properties.name.assign(text, std::find(text, text + name.size(), '\0'));
        node->properties.attributes = attributes | (fileReadOnly ? VFileAttribute::ReadOnly : 0);
        node->properties.size = size;
        node->properties.folder = chain.folder;
        if (!node->IsFolder()) {
            const std::uint64_t end = std::uint64_t{node->dataOffset} + size;
            if (node->dataOffset < kHeaderSize || end > endOfData) outside = true;
            // The file ending last, so that neither its growth nor a new file lands on
            // another file's data even when a damaged tree lists them out of order.
            const std::uint64_t lastEnd =
                last != nullptr ? std::uint64_t{last->dataOffset} + last->properties.size : 0;
            if (last == nullptr || end > lastEnd || (end == lastEnd && node->dataOffset > last->dataOffset))
                last = node.get();
        }

        std::string childFolder = chain.top ? std::string() : JoinFolder(chain.folder, node->properties.name);
        folderTextBytes += node->properties.folder.size() + childFolder.size();
        if (folderTextBytes > kMaxFolderTextBytes) {
            LogMessage("@EVFS: folder tree of container %s is too deep", file->GetPath().c_str());
            reader.MarkFailed();
            return first;
        }
        VfsNode* linked = node.get();
        *chain.tail = std::move(node);
        chain.tail = &linked->nextSibling;
        chains.push_back({&linked->firstChild, std::move(childFolder), false});
    }
    return first;
}

bool VfsRoot::LoadVfsDirectory() {
    std::array<char, kHeaderSize> header{};
    if (!ReadExactly(*file, 0, header.data(), header.size())) return false;
    LeReader fields(std::as_bytes(std::span(header)));
    std::uint32_t signature = 0, versionAndSpare = 0, zero = 0, treeOffset = 0, endOfData = 0, endOfContainer = 0;
    fields.U32(signature);
    fields.U32(versionAndSpare);
    fields.U32(zero);
    fields.U32(treeOffset);
    fields.U32(endOfData);
    fields.U32(endOfContainer);
    // The half-word after the version is not checked.
    if (signature != kContainerSignature || (versionAndSpare & 0xFFFF) != 0 || zero != 0) return false;
    if (endOfData > treeOffset || treeOffset > endOfContainer) return false;
    if (file->GetProperties().size < endOfContainer) return false;

    const std::size_t blockSize = endOfContainer - treeOffset;
    if (blockSize < kTreeHeaderSize) return false;
    std::vector<char> block(blockSize);
    if (!ReadExactly(*file, treeOffset, block.data(), block.size())) return false;
    LeReader reader(std::as_bytes(std::span(block)));
    std::uint32_t treeSignature = 0, treeLength = 0;
    reader.U32(treeSignature);
    reader.U32(treeLength);  // not checked: the end of container says where the block ends
    if (treeSignature != kTreeSignature) return false;

    VfsNode* last = nullptr;
    bool outside = false;
    std::unique_ptr<VfsNode> top = ReadVfsNodes(reader, endOfData, last, outside);
    // A stream that runs past the block's end is as bad as one that stops short of it.
    if (!top || reader.Failed() || reader.Position() != block.size()) return false;
    root = std::move(top);
    lastFile = last;
    dataOutside = outside;
    return true;
}

// Holds the lock for the whole walk when it may create nodes.
VfsNode* VfsRoot::FindVfsNode(const std::string& path, bool wantFolder, bool create) {
    const bool creating = create && Writable();
    std::unique_lock<std::mutex> guard(lock, std::defer_lock);
    if (creating) guard.lock();

    VfsNode* node = root.get();
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t split = std::min(path.find('\\', start), path.size());
        const std::string component = path.substr(start, split - start);
        const bool more = split < path.size();

        std::unique_ptr<VfsNode>* tail = &node->firstChild;
        VfsNode* found = nullptr;
        for (; *tail; tail = &(*tail)->nextSibling) {
            if ((*tail)->properties.name == component) {
                found = tail->get();
                break;
            }
        }
        if (found == nullptr) {
            if (!creating) return nullptr;
            found = AddVfsNode(path.substr(0, start == 0 ? 0 : start - 1), component, more || wantFolder);
            tail->reset(found);
        }
        if (more && !found->IsFolder()) return nullptr;
        node = found;
        start = split + 1;
    }
    return node->IsFolder() == wantFolder ? node : nullptr;
}

// Called with the lock held. A file's data goes after the last file's, which it replaces.
VfsNode* VfsRoot::AddVfsNode(const std::string& folder, const std::string& name, bool isFolder) {
    auto* node = new VfsNode;
    node->properties.folder = folder;
    node->properties.name = name;
    node->properties.attributes = isFolder ? VFileAttribute::Directory : 0;
    if (!isFolder) {
        node->dataOffset = static_cast<std::uint32_t>(EndOfData());
        lastFile = node;
    }
    return node;
}

// The file objects have flushed in their destructors already.
void VfsRoot::CloseVfsRoot() {
    if (!Writable() || !file) return;
    const std::uint64_t endOfData = EndOfData();
    LeWriter tree;
    WriteVfsNodes(tree, root.get());
    const std::uint64_t endOfContainer = endOfData + kTreeHeaderSize + tree.Data().size();
    const std::string path = file->GetPath();

    if (!WithinSizeLimit(endOfContainer)) {
        // Its offsets cannot say where the tree ends: leave no header claiming one.
        LogMessage("@EVFS: container %s would end at %llu bytes, beyond its 32-bit offsets; not written",
                   path.c_str(), static_cast<unsigned long long>(endOfContainer));
        const std::array<char, kHeaderSize> blank{};
        WriteAt(*file, 0, blank.data(), blank.size());
        file->flush();
        return;
    }

    LeWriter blockHeader;
    blockHeader.U32(kTreeSignature);
    blockHeader.U32(static_cast<std::uint32_t>(endOfContainer - endOfData));
    LeWriter header;
    header.U32(kContainerSignature);
    header.Zeros(8);
    header.U32(static_cast<std::uint32_t>(endOfData));
    header.U32(static_cast<std::uint32_t>(endOfData));
    header.U32(static_cast<std::uint32_t>(endOfContainer));

    const bool written = WriteAt(*file, endOfData + kTreeHeaderSize, tree.Data().data(), tree.Data().size()) &&
                         WriteAt(*file, endOfData, blockHeader.Data().data(), blockHeader.Data().size()) &&
                         WriteAt(*file, 0, header.Data().data(), header.Data().size()) &&
                         static_cast<bool>(file->flush());
    if (!written) LogMessage("@EVFS: could not write the folder tree of container %s", path.c_str());
}

std::uint64_t GetVfsSizeLimit() { return sizeLimit.load(); }
void SetVfsSizeLimit(std::uint64_t limit) { sizeLimit.store(limit); }

// ---- VDirectoryVfs ----

VDirectoryVfs::VDirectoryVfs(std::shared_ptr<VfsRoot> root, std::string path)
    : root(std::move(root)), path(std::move(path)) {}

std::unique_ptr<Kv::VDirectory> VDirectoryVfs::Clone() const { return std::make_unique<VDirectoryVfs>(root, path); }

std::unique_ptr<Kv::VFile> VDirectoryVfs::OpenFile(const std::string& name, unsigned access) {
    const std::string joined = TreePath(path + "\\" + name, false);
    VfsNode* node = root->FindVfsNode(joined, false, (access & VFileAccess::Write) != 0);
    if (node == nullptr) return nullptr;
    return std::make_unique<VFileVfs>(root, node);
}

std::unique_ptr<Kv::VDirectory> VDirectoryVfs::OpenDirectory(const std::string& name, unsigned access) {
    std::string joined = TreePath(path + "\\" + name, true);
    if (root->FindVfsNode(joined, true, (access & VFileAccess::Write) != 0) == nullptr) return nullptr;
    return std::make_unique<VDirectoryVfs>(root, std::move(joined));
}

std::unique_ptr<VFileListing> VDirectoryVfs::List() {
    auto listing = std::make_unique<VFileListing>();
    if (VfsNode* folder = root->FindVfsNode(path, true, false))
        for (VfsNode* child = folder->firstChild.get(); child != nullptr; child = child->nextSibling.get())
            listing->entries.push_back(child->properties);
    return listing;
}

// ---- VFileVfs ----

VFileVfs::VFileVfs(std::shared_ptr<VfsRoot> root, VfsNode* node)
    : Kv::VFile(static_cast<std::streambuf*>(this)),  // the buffer base is built before the stream
      root(std::move(root)),
      node(node) {
    setg(readBuffer.data(), readBuffer.data(), readBuffer.data());
    setp(writeBuffer.data(), writeBuffer.data());
}

VFileVfs::~VFileVfs() { sync(); }

std::unique_ptr<Kv::VFile> VFileVfs::Clone() const { return std::make_unique<VFileVfs>(root, node); }

VFileProperties& VFileVfs::GetProperties() { return node->properties; }

std::string VFileVfs::GetPath() const {
    return root->file->GetPath() + "@VFS:" + node->properties.folder + "\\" + node->properties.name;
}

VFileVfs::int_type VFileVfs::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::uint64_t size = node->properties.size;
    if (readPosition >= size) return traits_type::eof();
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size - readPosition, kBufferSize));
    bool read = false;
    {
        std::lock_guard<std::mutex> guard(root->lock);
        read = ReadExactly(*root->file, node->dataOffset + readPosition, readBuffer.data(), count);
    }
    if (!read) {
        setg(readBuffer.data(), readBuffer.data(), readBuffer.data());
        return traits_type::eof();
    }
    readPosition += count;
    setg(readBuffer.data(), readBuffer.data(), readBuffer.data() + count);
    return traits_type::to_int_type(*gptr());
}

int VFileVfs::sync() {
    char* const begin = writeBuffer.data();
    if (!root->Writable()) {
        setp(begin, begin);
        return -1;
    }
    const std::size_t waiting = static_cast<std::size_t>(pptr() - pbase());
    if (waiting > 0) {
        std::lock_guard<std::mutex> guard(root->lock);
        const std::uint64_t end = writePosition + waiting;
        const bool grows = end > node->properties.size;
        bool ok = true;
        if (grows && node != root->lastFile) {
            ok = false;  // its data is followed by another file's
        } else if (grows && !WithinSizeLimit(node->dataOffset + end)) {
            LogMessage("@EVFS: %s would grow the container past its 32-bit offsets; write refused",
                       GetPath().c_str());
            ok = false;
        } else {
            ok = WriteAt(*root->file, node->dataOffset + writePosition, pbase(), waiting);
        }
        if (!ok) {
            setp(begin, begin);
            return -1;
        }
        if (grows) node->properties.size = end;
        writePosition = end;
    }
    setp(begin, begin + kBufferSize);
    return 0;
}

VFileVfs::int_type VFileVfs::overflow(int_type c) {
    sync();
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::eof();
    if (pptr() == epptr()) return traits_type::eof();
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

VFileVfs::pos_type VFileVfs::seekoff(off_type offset, std::ios_base::seekdir direction,
                                     std::ios_base::openmode which) {
    sync();
    const std::uint64_t buffered = static_cast<std::uint64_t>(egptr() - gptr());
    const std::uint64_t current = readPosition - buffered;
    std::uint64_t result = current;
    if (which & std::ios_base::in) {
        std::uint64_t distance = 0;
        if (direction == std::ios_base::beg) distance = static_cast<std::uint64_t>(offset) - current;
        else if (direction == std::ios_base::cur) distance = static_cast<std::uint64_t>(offset);
        else distance = node->properties.size - current + static_cast<std::uint64_t>(offset);
        const std::uint64_t target = current + distance;
        const std::uint64_t areaStart = readPosition - static_cast<std::uint64_t>(egptr() - eback());
        if (target >= areaStart && target <= readPosition) {
            setg(eback(), eback() + (target - areaStart), egptr());
        } else {
            readPosition = target;
            setg(readBuffer.data(), readBuffer.data(), readBuffer.data());
        }
        result = target;
    }
    if (which & std::ios_base::out) {
        if (direction == std::ios_base::beg) writePosition = static_cast<std::uint64_t>(offset);
        else if (direction == std::ios_base::cur) writePosition += static_cast<std::uint64_t>(offset);
        else if (direction == std::ios_base::end) writePosition = node->properties.size + static_cast<std::uint64_t>(offset);
        result = writePosition;
    }
    return pos_type(static_cast<off_type>(result));
}

// ---- Opening ----

std::unique_ptr<VDirectoryVfs> OpenVfsSystem(std::unique_ptr<Kv::VFile> file, unsigned access) {
    if (!file) return nullptr;
    const bool readOnly = (file->GetProperties().attributes & VFileAttribute::ReadOnly) != 0;
    if ((access & VFileAccess::Write) && readOnly) return nullptr;

    auto root = std::make_shared<VfsRoot>();
    root->file = std::move(file);
    root->access = access;
    root->fileReadOnly = readOnly;
    if (access & VFileAccess::Write) {
        // A container that cannot be loaded starts empty.
        if ((access & VFileAccess::AtEnd) && root->LoadVfsDirectory() && root->dataOutside) {
            // Writing it back would place new data and the tree over what its offsets
            // claim, or past what they can say; leave the file as it is.
            LogMessage("@EVFS: container %s lists file data outside its data area; not opened for update",
                       root->file->GetPath().c_str());
            root->access = 0;  // nothing to write back when the root goes
            return nullptr;
        }
    } else if (!root->LoadVfsDirectory()) {
        return nullptr;
    }
    return std::make_unique<VDirectoryVfs>(std::move(root), std::string());
}
