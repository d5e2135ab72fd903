/*
 * Writes container files through OpenVfsSystem and the kvVFile handles, then checks what a second
 * opening reads back or which bytes land on disk. Images built by hand with Image and
 * ContainerBytes cover what the writer would not produce, such as damaged headers, data outside
 * the data area and very large trees. The fixture gives each disk test its own folders, and a
 * container gets its header and tree when it closes, so the tests close it before they reopen or
 * read the file. ContainerImage tests work from memory alone and need no fixture.
 */
#include "host/vfile_vfs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "host/vfile_dos.h"
#include "host/vfile_vfs_local.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"
#include "tests/support/threadrun.h"

namespace fs = std::filesystem;
using testfiles::ReadAll;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

constexpr unsigned kRead = VFileAccess::Read;
constexpr unsigned kWrite = VFileAccess::Write;
constexpr unsigned kAtEnd = VFileAccess::AtEnd;
constexpr int kContainer = VFileKind::Container;

using Handle = testfiles::VFileHandle;

// Byte i is (31 * i + 7 * seed) mod 256, so seed 1 starts 7, 38, 69. The sequence repeats after
// 256 bytes, and the seeds used here differ in their first byte, which tells one file's content
// from another's.
std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7) & 0xFF);
    return bytes;
}

// Little-endian bytes of a container image, built by hand.
class Image {
public:
    Image& U32(std::uint32_t value) { return Unsigned(value, 4); }
    Image& U64(std::uint64_t value) { return Unsigned(value, 8); }
    Image& Text(const std::string& text) {
        bytes += text;
        return *this;
    }
    // Marker 0 and one node record.
    Image& Node(const std::string& name, std::uint32_t attributes, std::uint32_t size, std::uint32_t offset) {
        // The stored length counts the closing zero byte: "a" is written as length 2 and the
        // root's empty name as length 1. With the marker and the 24 bytes of fields after the
        // name, a record takes 33 bytes plus the name.
        U32(0).U32(static_cast<std::uint32_t>(name.size() + 1)).Text(name).Text(std::string(1, '\0'));
        return U64(0).U32(attributes).U32(size).U32(offset).U32(0);
    }
    // Ends one chain of siblings. The children of a node follow its record directly and its next
    // sibling comes after them, so each node needs its child chain closed and a tree of n nodes
    // holds n + 1 end markers.
    Image& End() { return U32(0xFFFFFFFFu); }
    std::size_t Size() const { return bytes.size(); }
    // Public because ContainerBytes embeds the stream as it is and one test cuts it in the middle
    // of a record.
    std::string bytes;

private:
    Image& Unsigned(std::uint64_t value, int width) {
        // Shifting out the lowest byte first fixes the order whatever the host's own byte order
        // is: 0x31305444 becomes 44 54 30 31, the text "DT01".
        for (int i = 0; i < width; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return *this;
    }
};

// Overwrites four bytes in place and never lengthens the string, so at + 4 must not pass its end.
void PutU32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
std::uint32_t GetU32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // The step through unsigned char matters where char is signed: a byte such as 0x86 would
    // otherwise widen to 0xFFFFFF86 and set all the higher bits of the result.
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

// A whole container around data (starting at 24) and a node stream.
std::string ContainerBytes(const std::string& data, const Image& nodes) {
    // The header is six 32-bit words, 24 bytes, so file data starts at 24 and the tree follows it
    // without a gap. With the 8 bytes of SmallContainer the tree starts at 32, and its 155 bytes
    // of nodes put the end at 32 + 8 + 155 = 195.
    const std::uint32_t tree = static_cast<std::uint32_t>(24 + data.size());
    const std::uint32_t end = static_cast<std::uint32_t>(tree + 8 + nodes.Size());
    Image image;
    // The words at 12, 16 and 20 are the start of the tree, the end of the data and the end of the
    // container. The first two are equal here because nothing lies between data and tree.
    image.U32(0x30304656).U32(0).U32(0).U32(tree).U32(tree).U32(end).Text(data);
    // The length of the tree block includes its own 8 bytes of signature and length, hence end -
    // tree and not the size of the nodes alone.
    image.U32(0x31305444).U32(end - tree).Text(nodes.bytes);
    return image.bytes;
}

// Root folder with "a" (file, "hello") and folder "d" holding "e" ("xyz").
std::string SmallContainer() {
    Image nodes;
    nodes.Node("", 2, 0, 0);
    nodes.Node("a", 0, 5, 24).End();
    nodes.Node("d", 2, 0, 0);
    // "e" starts at 29, right behind the five bytes of "hello" at 24. The first end marker after
    // it says it has no children, the next that no sibling follows it.
    nodes.Node("e", 0, 3, 29).End();
    nodes.End();
    // These close the chain that holds "d" and then the one that holds the root. Four nodes make
    // five end markers in all.
    nodes.End().End();
    return ContainerBytes("helloxyz", nodes);
}

// Keeps the image alive for as long as the container reads it.
struct MemoryContainer {
    // Declared before root so that it is destroyed after it: members go in reverse order, and the
    // container reads from these bytes until it is gone.
    std::string bytes;
    std::unique_ptr<VDirectoryVfs> root;
};
std::unique_ptr<MemoryContainer> OpenInMemory(std::string bytes) {
    auto container = std::make_unique<MemoryContainer>();
    // The string has to reach its final place before its address is taken. A short string can keep
    // its characters inside the object, so moving it afterwards would leave the memory file
    // pointing at the old place.
    container->bytes = std::move(bytes);
    container->root = OpenVfsSystem(OpenMemoryFile(container->bytes.data(), container->bytes.size()), kRead);
    return container;
}

// Opening with kWrite creates the file and the folders missing on its path. The ASSERT leaves only
// this helper, so a test goes on after a failed Put, although it is marked as failed.
void Put(Kv::VDirectory& folder, const std::string& name, const std::string& bytes) {
    auto file = folder.OpenFile(name, kWrite);
    ASSERT_NE(file, nullptr) << name;
    file->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The write alone only fills the stream's buffer. A refusal by the container shows in the
    // stream state after the flush, so good() is asked after it.
    file->flush();
    EXPECT_TRUE(file->good()) << name;
}

std::string Get(Kv::VDirectory& folder, const std::string& name) {
    auto file = folder.OpenFile(name, kRead);
    // A text no test stores, so a missing file cannot pass for an empty one, which reads as "".
    if (!file) return "<missing>";
    return ReadAll(*file);
}


// Lowers the container size limit for one test.
class SizeLimit {
public:
    explicit SizeLimit(std::uint64_t limit) { SetVfsSizeLimit(limit); }
    // Puts back the default limit and not the one set before, so two of these should not be
    // nested. The container has to close inside the scope for the lowered limit to count for its
    // tree as well.
    ~SizeLimit() { SetVfsSizeLimit(kVfsMaxContainerSize); }
};

// A working folder of its own (the error log lands in its "logs") with search
// folder S and base folder B; the process's folders are put back afterwards.
class Container : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(work_ / "S");
        fs::create_directory(work_ / "B");
        ASSERT_TRUE(SetSearchFolders({(work_ / "S").string()}));
        ASSERT_TRUE(SetBaseFolder((work_ / "B").string()));
    }

    // The disk path of a file that the tests open by its bare name, since new files land in the
    // base folder B. It is for looking at the raw bytes or planting them past the container code.
    fs::path Disk(const std::string& name) const { return work_ / "B" / name; }

    std::string ErrorLog() const { return work_.ErrorLog(); }

    // A new container on the disk file name, written by fill and closed.
    void WriteContainer(const std::string& name, const std::function<void(VDirectoryVfs&)>& fill) {
        // The disk file is opened first and handed over to the container. Leaving this function
        // destroys root after fill has dropped its own streams, and that close writes the tree and
        // the header.
        auto root = OpenVfsSystem(OpenDiskFile(name, kWrite), kWrite);
        ASSERT_NE(root, nullptr);
        fill(*root);
    }

    testfiles::LogFolder work_;
    // Declared after work_ and so destroyed before it: the process's search and base folders are
    // put back while the working folder still exists.
    testfiles::SavedFolders savedFolders_;
};

// ---- Writing a tree and reading it back

TEST_F(Container, TreeWrittenThroughTheHandlesReadsBackFromDiskAndFromMemory) {
    const std::string big = Pattern(10000, 1);  // spans several 4096-byte blocks
    {
        Handle root(kvVFile_OpenNewSystem(nullptr, kContainer, "cache.vfs", nullptr, VFileOpen::Create));
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->directory, nullptr);
        Put(*root->directory, "a\\b\\big", big);
        Put(*root->directory, "top", "top file");
        Handle empty(kvVFile_Open(root.get(), "empty", VFileOpen::Create | VFileOpen::Directory));
        ASSERT_NE(empty, nullptr);
        // "a" already exists from the path of "big". Create then opens the folder that is there,
        // and the later listing shows neither a second "a" nor a lost "a\\b\\big".
        Handle a(kvVFile_Open(root.get(), "a", VFileOpen::Create | VFileOpen::Directory));
        ASSERT_NE(a, nullptr);
        Put(*a->directory, "small", "0123456789");
        // Closing the root handle first: the files and folders still open keep the container alive.
    }

    // Runs the same checks on the container read from disk and on the one in memory. Only the
    // attribute added to every node and the container's own path in front of "@VFS:" differ
    // between the two.
    auto check = [&](Kv::VDirectory& root, std::uint32_t extraAttributes, const std::string& containerPath) {
        EXPECT_EQ(Get(root, "a\\b\\big"), big);
        EXPECT_EQ(Get(root, "top"), "top file");
        EXPECT_EQ(Get(root, "a/small"), "0123456789");
        auto listing = root.List();
        ASSERT_EQ(listing->entries.size(), 3u);
        // A listing keeps the order of creation, not of the alphabet: "a" came with the first Put,
        // "top" with the second, "empty" last. Folders carry attribute 2 and files 0, before the
        // read-only bit is added.
        const char* names[] = {"a", "top", "empty"};
        const std::uint32_t attributes[] = {2, 0, 2};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(listing->entries[i].name, names[i]);
            EXPECT_EQ(listing->entries[i].folder, "");
            EXPECT_EQ(listing->entries[i].attributes, attributes[i] | extraAttributes);
        }
        EXPECT_EQ(listing->entries[1].size, 8u);
        auto inB = root.OpenFile("a\\b\\big", kRead);
        ASSERT_NE(inB, nullptr);
        EXPECT_EQ(inB->GetProperties().folder, "a\\b");
        EXPECT_EQ(inB->GetProperties().name, "big");
        EXPECT_EQ(inB->GetProperties().size, big.size());
        EXPECT_EQ(inB->GetPath(), containerPath + "@VFS:a\\b\\big");
        auto b = root.OpenDirectory("a\\b", kRead);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(Get(*b, "big"), big);
        // Entries name their folder from the root of the container, even when the listing comes
        // from a directory opened further down.
        EXPECT_EQ(b->List()->entries.at(0).folder, "a\\b");
        // Names match only with the case they were made with, and kinds must match.
        EXPECT_EQ(root.OpenFile("A\\b\\big", kRead), nullptr);
        EXPECT_EQ(root.OpenFile("a", kRead), nullptr);
        EXPECT_EQ(root.OpenDirectory("top", kRead), nullptr);
        EXPECT_EQ(root.OpenFile("a\\b\\missing", kRead), nullptr);
        EXPECT_TRUE(root.OpenDirectory("empty", kRead)->List()->entries.empty());
    };

    Handle fromDisk(kvVFile_OpenNewSystem(nullptr, kContainer, "cache.vfs", nullptr, VFileOpen::ReadOnly));
    ASSERT_NE(fromDisk, nullptr);
    // A file opened for reading is read-only, and so are the nodes on it.
    check(*fromDisk->directory, VFileAttribute::ReadOnly, "@DOS:\\cache.vfs");

    // The same bytes as a memory file: the container is read-only, so are its nodes.
    const std::string bytes = ReadFile(Disk("cache.vfs"));
    // Only a pointer and a size, so bytes must outlive the handles below. It is declared before
    // them and therefore destroyed after them.
    VFileMemory memory{bytes.data(), bytes.size()};
    Handle block(kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, nullptr, &memory, VFileOpen::ReadOnly));
    ASSERT_NE(block, nullptr);
    // With a parent handle and no name, the container is read from the parent's own content, here
    // the memory block.
    Handle fromMemory(kvVFile_OpenNewSystem(block.get(), kContainer, nullptr, nullptr, VFileOpen::ReadOnly));
    ASSERT_NE(fromMemory, nullptr);
    check(*fromMemory->directory, VFileAttribute::ReadOnly, "");
    // Writing needs a writable container file.
    EXPECT_EQ(kvVFile_OpenNewSystem(block.get(), kContainer, nullptr, nullptr, VFileOpen::Update), nullptr);
    EXPECT_EQ(kvVFile_OpenNewSystem(block.get(), kContainer, nullptr, nullptr, VFileOpen::Create), nullptr);
}

// Fixes the format itself and not just that writer and reader agree. The data of f1 fills 24 to
// 124 and that of g 124 to 134, so the tree starts at 134. A change in the layout fails here even
// if files still read back.
TEST_F(Container, TinyContainerIsLaidOutByteForByte) {
    const std::string f1 = Pattern(100, 2);
    WriteContainer("tiny.vfs", [&](VDirectoryVfs& root) {
        auto first = root.OpenFile("a\\b\\f1", kWrite);
        ASSERT_NE(first, nullptr);
        first->write(f1.data(), 100);
        first->flush();
        EXPECT_EQ(first->GetProperties().size, 100u);  // grown by the flush
        Put(root, "g", "0123456789");
    });

    Image nodes;
    nodes.Node("", 2, 0, 0);
    nodes.Node("a", 2, 0, 0);
    nodes.Node("b", 2, 0, 0);
    // The end marker on this line closes the empty chain below f1. The two after it close the
    // chains that hold f1 and b, which leads back to the level of "a", where g follows.
    nodes.Node("f1", 0, 100, 24).End();
    nodes.End();
    nodes.End();
    nodes.Node("g", 0, 10, 124).End();
    nodes.End();
    nodes.End();
    const std::string expected = ContainerBytes(f1 + "0123456789", nodes);
    const std::string actual = ReadFile(Disk("tiny.vfs"));
    // Sizes are compared first and end the test when they differ, so a failure there is not
    // reported as a dump of two binary strings.
    ASSERT_EQ(actual.size(), expected.size());
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(GetU32(actual, 12), 134u);
    EXPECT_EQ(GetU32(actual, 16), 134u);
    EXPECT_EQ(actual.substr(134, 4), "DT01");
    // The tree block begins with 8 bytes of signature and length, then come the 4-byte marker and
    // the name length. That length is 1 for an empty name, its zero byte alone.
    EXPECT_EQ(GetU32(actual, 134 + 12), 1u);  // the root's name length
}

TEST_F(Container, OnlyTheLastFileGrows) {
    WriteContainer("grow.vfs", [&](VDirectoryVfs& root) {
        auto f1 = root.OpenFile("f1", kWrite);
        ASSERT_NE(f1, nullptr);
        // Unflushed bytes do not count: g goes after what f1 has flushed so far.
        f1->write("12345", 5);
        auto g = root.OpenFile("g", kWrite);
        ASSERT_NE(g, nullptr);
        // f1 has flushed nothing when g is opened, so both start at the same offset and only g,
        // the later one, may grow. Storing these five bytes now would run into the place of g, and
        // the flush fails without changing the size.
        f1->flush();
        EXPECT_TRUE(f1->bad());
        EXPECT_EQ(f1->GetProperties().size, 0u);

        f1.reset();
        g->write("gggg", 4);
        g->flush();
        EXPECT_TRUE(g->good());
        auto again = root.OpenFile("f1", kWrite);
        again->write("x", 1);  // past its size of 0, and g follows it
        again->flush();
        EXPECT_TRUE(again->bad());
    });
    auto root = OpenVfsSystem(OpenDiskFile("grow.vfs", kRead), kRead);
    ASSERT_NE(root, nullptr);
    // Get returns "" and not "<missing>": the refused writes leave the file in the tree with size
    // 0.
    EXPECT_EQ(Get(*root, "f1"), "");
    EXPECT_EQ(Get(*root, "g"), "gggg");
}

TEST_F(Container, FilesBehindAnotherOverwriteInPlaceButCannotGrow) {
    WriteContainer("inplace.vfs", [&](VDirectoryVfs& root) {
        Put(root, "f1", Pattern(100, 3));
        Put(root, "g", "0123456789");
        auto f1 = root.OpenFile("f1", kWrite);
        // Ten bytes from 90 end at 100, the size of f1, so they are stored in place. One more byte
        // would land at offset 124, the first byte of g, and is refused.
        f1->seekp(90);
        f1->write("ABCDEFGHIJ", 10);  // ends exactly at its size
        f1->flush();
        EXPECT_TRUE(f1->good());
        f1->write("K", 1);
        f1->flush();
        EXPECT_TRUE(f1->bad());
    });
    auto root = OpenVfsSystem(OpenDiskFile("inplace.vfs", kRead), kRead);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Get(*root, "f1"), Pattern(100, 3).substr(0, 90) + "ABCDEFGHIJ");
    EXPECT_EQ(Get(*root, "g"), "0123456789");
}

TEST_F(Container, WritesIntoAContainerOpenedForReadingFail) {
    WriteContainer("ro.vfs", [&](VDirectoryVfs& root) { Put(root, "f", "abc"); });
    auto root = OpenVfsSystem(OpenDiskFile("ro.vfs", kRead), kRead);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->OpenFile("new", kWrite), nullptr);  // nothing is created
    // Opening an existing file for writing succeeds even here. The missing write access shows only
    // when the flush tries to reach the container.
    auto file = root->OpenFile("f", kWrite);
    ASSERT_NE(file, nullptr);
    file->write("X", 1);
    file->flush();
    EXPECT_TRUE(file->bad());
    file.reset();
    root.reset();
    EXPECT_EQ(OpenInMemory(ReadFile(Disk("ro.vfs")))->root->OpenFile("f", kRead) != nullptr, true);
    EXPECT_EQ(Get(*OpenVfsSystem(OpenDiskFile("ro.vfs", kRead), kRead), "f"), "abc");
}

TEST_F(Container, SeeksMoveTheReadAndWriteSidesInsideTheFile) {
    const std::string data = Pattern(9000, 4);
    WriteContainer("seek.vfs", [&](VDirectoryVfs& root) {
        Put(root, "f", data);
        auto f = root.OpenFile("f", kWrite);
        // Two bytes before the end of 9000 is 8998. The seek to 4100 comes while "YZ" is still
        // unflushed, so it must not lose them, and 4100 lies in the second 4096-byte block while
        // 8998 lies in the third.
        f->seekp(-2, std::ios_base::end);
        f->write("YZ", 2);
        f->seekp(4100);
        f->write("M", 1);
        f->flush();
        EXPECT_TRUE(f->good());
    });
    std::string expected = data;
    expected[8998] = 'Y';
    expected[8999] = 'Z';
    expected[4100] = 'M';

    auto root = OpenVfsSystem(OpenDiskFile("seek.vfs", kRead), kRead);
    ASSERT_NE(root, nullptr);
    auto f = root->OpenFile("f", kRead);
    ASSERT_NE(f, nullptr);
    // get() returns the byte as 0 to 255, while a plain char may be negative. Without the cast,
    // bytes from 0x80 up would not compare equal.
    EXPECT_EQ(f->get(), static_cast<unsigned char>(expected[0]));
    f->seekg(10);  // inside the block already read
    EXPECT_EQ(f->tellg(), 10);
    EXPECT_EQ(f->get(), static_cast<unsigned char>(expected[10]));
    f->seekg(4100);  // in the next block
    EXPECT_EQ(f->get(), 'M');
    f->seekg(-2, std::ios_base::end);
    char tail[3] = {};
    // Asks for three bytes with two left: the two arrive, gcount() says so, and the short read
    // sets the fail bit along with the end bit.
    f->read(tail, 3);
    EXPECT_EQ(f->gcount(), 2);
    EXPECT_EQ(std::string(tail, 2), "YZ");
    EXPECT_TRUE(f->eof());
    // The fail bit from the short read would make each later read fail, and seeking back does not
    // remove it.
    f->clear();
    f->seekg(0);
    EXPECT_EQ(ReadAll(*f), expected);
    // A clone starts at 0 with its own position.
    auto clone = f->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(ReadAll(*clone), expected);
}

// ---- Reopening at the end

TEST_F(Container, AtEndAccessKeepsTheTreeAndExtendsIt) {
    WriteContainer("keep.vfs", [&](VDirectoryVfs& root) {
        Put(root, "old\\x", "xxxxxx");
        Put(root, "y", "yy");
    });
    {
        // Through a parent opened for update in place, so the disk file is not truncated.
        Handle parent(kvVFile_FromStream(OpenDiskFile("keep.vfs", kRead | kWrite | kAtEnd).release()));
        ASSERT_NE(parent, nullptr);
        // Update on the parent keeps the tree it finds. At this point x lies at 24 to 30 and y at
        // 30 to 32.
        Handle root(kvVFile_OpenNewSystem(parent.get(), kContainer, nullptr, nullptr, VFileOpen::Update));
        ASSERT_NE(root, nullptr);
        Kv::VDirectory& folder = *root->directory;
        EXPECT_EQ(Get(folder, "old\\x"), "xxxxxx");

        auto x = folder.OpenFile("old\\x", kWrite);  // keeps its content, overwritten from 0
        x->write("ABC", 3);
        x->flush();
        EXPECT_TRUE(x->good());
        EXPECT_EQ(x->GetProperties().size, 6u);
        // The end of x is offset 30, where y begins, so even one more byte is refused, while the
        // three written over its start were accepted.
        x->seekp(0, std::ios_base::end);
        x->write("!", 1);  // y lies behind it
        x->flush();
        EXPECT_TRUE(x->bad());

        auto y = folder.OpenFile("y", kWrite);  // the last file, so it grows
        y->seekp(0, std::ios_base::end);
        y->write("YYYY", 4);
        // Closing y writes its pending bytes and moves its end to 36 before "new\\z" is given a
        // place. Were they still unflushed, z would be placed at 32 and y could no longer grow.
        y.reset();
        Put(folder, "new\\z", "zzz");
    }
    auto root = OpenVfsSystem(OpenDiskFile("keep.vfs", kRead), kRead);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Get(*root, "old\\x"), "ABCxxx");
    EXPECT_EQ(Get(*root, "y"), "yyYYYY");
    EXPECT_EQ(Get(*root, "new\\z"), "zzz");
    auto listing = root->List();
    ASSERT_EQ(listing->entries.size(), 3u);
    EXPECT_EQ(listing->entries[0].name, "old");
    EXPECT_EQ(listing->entries[1].name, "y");
    EXPECT_EQ(listing->entries[2].name, "new");
}

TEST_F(Container, WriteAccessWithoutAtEndOrOnADamagedContainerStartsEmpty) {
    WriteContainer("fresh.vfs", [&](VDirectoryVfs& root) { Put(root, "old", "old"); });
    {
        // The disk file keeps its readable tree, but kWrite without kAtEnd asks the container for
        // a new one, so "old" is gone from the start.
        auto root = OpenVfsSystem(OpenDiskFile("fresh.vfs", kRead | kWrite), kWrite);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->OpenFile("old", kRead), nullptr);
        Put(*root, "new", "n");
    }
    // A hundred bytes without the container signature. With kAtEnd this counts as no container at
    // all, and an empty one is begun in its place instead of failing the opening.
    WriteFile(Disk("damaged.vfs"), std::string(100, 'q'));
    {
        auto root = OpenVfsSystem(OpenDiskFile("damaged.vfs", kRead | kWrite | kAtEnd), kWrite | kAtEnd);
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->List()->entries.empty());
        Put(*root, "only", "1");
    }
    for (const char* name : {"fresh.vfs", "damaged.vfs"}) {
        auto root = OpenVfsSystem(OpenDiskFile(name, kRead), kRead);
        ASSERT_NE(root, nullptr) << name;
        EXPECT_EQ(root->List()->entries.size(), 1u) << name;
    }
}

TEST_F(Container, AContainerListingDataOutsideItsDataAreaIsNeverRewritten) {
    struct Case {
        const char* what;
        std::uint32_t size;
        std::uint32_t offset;
    };
    // The data area runs from 24 to 32. The first two cases end at 0x100000008, which 32-bit
    // arithmetic would wrap to 8 and so take for a small end. The third starts before 24, and the
    // last ends at 36, inside the tree.
    const Case cases[] = {
        {"a file larger than the container", 0xFFFFFFF0u, 24},
        {"a file placed past four gigabytes", 16, 0xFFFFFFF8u},
        {"a file placed inside the header", 8, 4},
        {"a file running into the tree", 12, 24},
    };
    for (const Case& c : cases) {
        Image nodes;
        nodes.Node("", 2, 0, 0);
        nodes.Node("bad", 0, c.size, c.offset).End();
        nodes.End().End();
        const std::string bytes = ContainerBytes("01234567", nodes);
        WriteFile(Disk("odd.vfs"), bytes);
        // The tree itself is readable, so this is refused outright and not begun anew like a
        // damaged file. The comparison after it shows that the attempt left the disk file as it
        // was.
        EXPECT_EQ(OpenVfsSystem(OpenDiskFile("odd.vfs", kRead | kWrite | kAtEnd), kWrite | kAtEnd), nullptr)
            << c.what;
        EXPECT_EQ(ReadFile(Disk("odd.vfs")), bytes) << c.what;
        // Reading it is still allowed.
        EXPECT_NE(OpenVfsSystem(OpenDiskFile("odd.vfs", kRead), kRead), nullptr) << c.what;
    }
    EXPECT_NE(ErrorLog().find("@EVFS: container "), std::string::npos);
    EXPECT_NE(ErrorLog().find("not opened for update"), std::string::npos);
}

TEST_F(Container, UpdateOfATreeListedOutOfOrderPlacesNewDataAfterEveryFile) {
    // "long" holds all ten bytes; "short" lies later but ends inside it.
    Image nodes;
    nodes.Node("", 2, 0, 0);
    // "long" ends at 34 and "short", listed last, at 30. New data has to start at the highest end
    // found. Behind the last listed file it would overwrite "6789".
    nodes.Node("long", 0, 10, 24).End();
    nodes.Node("short", 0, 2, 28).End();
    nodes.End().End();
    WriteFile(Disk("order.vfs"), ContainerBytes("0123456789", nodes));
    {
        auto root = OpenVfsSystem(OpenDiskFile("order.vfs", kRead | kWrite | kAtEnd), kWrite | kAtEnd);
        ASSERT_NE(root, nullptr);
        Put(*root, "new", "NEW");
    }
    auto root = OpenVfsSystem(OpenDiskFile("order.vfs", kRead), kRead);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(Get(*root, "long"), "0123456789");
    EXPECT_EQ(Get(*root, "short"), "45");
    EXPECT_EQ(Get(*root, "new"), "NEW");
}

// ---- Refusing bad containers

TEST(ContainerImage, SoundImageOpens) {
    // The undamaged image has to open, or the refusals in the next test would prove nothing about
    // the damage each case does.
    auto container = OpenInMemory(SmallContainer());
    ASSERT_NE(container->root, nullptr);
    EXPECT_EQ(Get(*container->root, "a"), "hello");
    EXPECT_EQ(Get(*container->root, "d\\e"), "xyz");
}

TEST(ContainerImage, DamagedImagesAreRefused) {
    const std::string sound = SmallContainer();
    const std::uint32_t tree = GetU32(sound, 12);
    const std::uint32_t end = GetU32(sound, 20);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
    };
    // In the sound image the tree starts at 32 and the end is 195. Most cases move one boundary
    // just past what is allowed: an end of 191 cuts off the last end marker, 199 leaves four bytes
    // behind it, and 36 leaves half of the tree's 8-byte header.
    const Case cases[] = {
        {"empty file", [](std::string& b) { b.clear(); }},
        {"shorter than the header", [](std::string& b) { b.resize(23); }},
        {"bad signature", [](std::string& b) { b[0] = 'X'; }},
        {"version 1", [](std::string& b) { b[4] = 1; }},
        {"word at 8 not zero", [](std::string& b) { b[8] = 1; }},
        {"end of data beyond the tree", [&](std::string& b) { PutU32(b, 16, tree + 1); }},
        {"tree beyond the end", [&](std::string& b) { PutU32(b, 12, end + 1); PutU32(b, 16, end + 1); }},
        {"end one byte past the file", [&](std::string& b) { PutU32(b, 20, end + 1); }},
        {"file truncated inside its tree", [&](std::string& b) { b.resize(end - 6); }},
        {"bad tree signature", [&](std::string& b) { b[tree] = 'X'; }},
        {"tree block shorter than its header", [&](std::string& b) { PutU32(b, 20, tree + 4); }},
        {"end before the node stream ends", [&](std::string& b) { PutU32(b, 20, end - 4); }},
        {"end after the node stream ends", [&](std::string& b) { b += std::string(4, '\0'); PutU32(b, 20, end + 4); }},
        {"root name length 256", [&](std::string& b) { PutU32(b, tree + 12, 256); }},
        {"first marker not zero", [&](std::string& b) { PutU32(b, tree + 8, 1); }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the damage of one cannot hide or cause the refusal of
        // the next.
        std::string bytes = sound;
        c.damage(bytes);
        EXPECT_EQ(OpenInMemory(bytes)->root, nullptr) << c.what;
    }
    // The half-word after the version is not checked.
    std::string spare = sound;
    spare[6] = 7;
    EXPECT_NE(OpenInMemory(spare)->root, nullptr);
}

TEST(ContainerImage, TreeBlockCutShortIsRefusedWhateverTheHeaderSays) {
    // The header agrees with the file, but the node stream stops in the middle of
    // a record and its chains are never closed.
    Image nodes;
    nodes.Node("", 2, 0, 0);
    nodes.Node("a", 0, 5, 24);
    Image cut;
    // The last ten bytes belong to the record of "a", so this stream stops within its fields,
    // while the uncut one stops right after the record with no end marker at all.
    cut.bytes = nodes.bytes.substr(0, nodes.bytes.size() - 10);
    for (const Image* stream : {&nodes, &cut})
        EXPECT_EQ(OpenInMemory(ContainerBytes("hello", *stream))->root, nullptr);
}

TEST(ContainerImage, AFileWhoseDataLiesOutsideTheContainerReadsAsEnded) {
    Image nodes;
    nodes.Node("", 2, 0, 0);
    // The whole image is 113 bytes long, far short of offset 100000. The tree still loads and the
    // file opens, and only the read fails.
    nodes.Node("far", 0, 5, 100000).End();
    nodes.End().End();
    auto container = OpenInMemory(ContainerBytes("", nodes));
    ASSERT_NE(container->root, nullptr);
    auto far = container->root->OpenFile("far", kRead);
    ASSERT_NE(far, nullptr);
    char byte = 0;
    EXPECT_FALSE(far->read(&byte, 1));
}

// ---- Large trees

TEST(ContainerImage, TwoHundredThousandSiblingsLoadWithoutRecursion) {
    // A loader that called itself for each next sibling would need a stack 200000 calls deep here.
    constexpr int kCount = 200000;
    std::string data(kCount, '\0');
    Image nodes;
    nodes.Node("", 2, 0, 0);
    for (int i = 0; i < kCount; ++i) {
        data[i] = static_cast<char>('a' + i % 26);
        // Offset 24 + i gives each file its own byte of data, and the end marker its empty child
        // chain, so the next record is read as a sibling and not as a child.
        nodes.Node("f" + std::to_string(i), 0, 1, static_cast<std::uint32_t>(24 + i)).End();
    }
    nodes.End().End();
    auto container = OpenInMemory(ContainerBytes(data, nodes));
    ASSERT_NE(container->root, nullptr);
    auto listing = container->root->List();
    ASSERT_EQ(listing->entries.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(listing->entries[kCount - 1].name, "f199999");
    EXPECT_EQ(Get(*container->root, "f199999"), std::string(1, static_cast<char>('a' + 199999 % 26)));
    EXPECT_EQ(Get(*container->root, "f0"), "a");
}

TEST(ContainerImage, DeepFolderChainLoads) {
    constexpr int kDepth = 3000;
    Image nodes;
    nodes.Node("", 2, 0, 0);
    for (int i = 0; i < kDepth; ++i) nodes.Node("d", 2, 0, 0);
    nodes.Node("leaf", 0, 4, 24).End();
    for (int i = 0; i < kDepth; ++i) nodes.End();
    nodes.End().End();
    auto container = OpenInMemory(ContainerBytes("deep", nodes));
    ASSERT_NE(container->root, nullptr);
    std::string path;
    for (int i = 0; i < kDepth; ++i) path += "d\\";
    auto leaf = container->root->OpenFile(path + "leaf", kRead);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(ReadAll(*leaf), "deep");
    // Folder properties carry no closing backslash, so the one the loop leaves at the end is
    // dropped before comparing.
    path.pop_back();
    EXPECT_EQ(leaf->GetProperties().folder, path);
}

TEST(ContainerImage, TreeWhosePathsGrowTooLongIsRefused) {
    // Each node keeps its whole folder path: a deep chain of long names would cost the
    // square of its depth in memory, so such a tree reads as damaged.
    constexpr int kDepth = 800;
    const std::string longName(250, 'n');
    Image nodes;
    nodes.Node("", 2, 0, 0);
    // The folder path grows by 251 characters a level, to about 200000 at the leaf, and the paths
    // of all nodes together reach some 80 million. The chain of 3000 one-letter folders, which
    // does load, needs about 9 million.
    for (int i = 0; i < kDepth; ++i) nodes.Node(longName, 2, 0, 0);
    nodes.Node("leaf", 0, 4, 24).End();
    for (int i = 0; i < kDepth; ++i) nodes.End();
    nodes.End().End();
    EXPECT_EQ(OpenInMemory(ContainerBytes("deep", nodes))->root, nullptr);
}

TEST_F(Container, LargeTreesAreWrittenBackWhole) {
    constexpr int kCount = 200000;
    constexpr int kDepth = 2000;
    Image nodes;
    nodes.Node("", 2, 0, 0);
    nodes.Node("wide", 2, 0, 0);
    // Both shapes are in one tree, 200000 siblings and then 2000 nested folders, because closing
    // the container has to walk it all again to write the tree.
    for (int i = 0; i < kCount; ++i) nodes.Node("e" + std::to_string(i), 2, 0, 0).End();
    nodes.End();
    for (int i = 0; i < kDepth; ++i) nodes.Node("d", 2, 0, 0);
    for (int i = 0; i <= kDepth; ++i) nodes.End();  // the chains below each d, and the root's
    nodes.End();
    WriteFile(Disk("large.vfs"), ContainerBytes("", nodes));
    {
        auto root = OpenVfsSystem(OpenDiskFile("large.vfs", kRead | kWrite | kAtEnd), kWrite | kAtEnd);
        ASSERT_NE(root, nullptr);
        // The new file makes sure there is something to save; the tree written at the close must
        // hold it next to everything loaded before.
        Put(*root, "added", "+");
    }
    auto root = OpenVfsSystem(OpenDiskFile("large.vfs", kRead), kRead);
    ASSERT_NE(root, nullptr);
    auto wide = root->OpenDirectory("wide", kRead);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->List()->entries.size(), static_cast<std::size_t>(kCount));
    std::string path;
    for (int i = 0; i < kDepth; ++i) path += "d\\";
    EXPECT_NE(root->OpenDirectory(path, kRead), nullptr);
    EXPECT_EQ(Get(*root, "added"), "+");
}

// ---- The 32-bit size limit

TEST_F(Container, DataThatWouldPassTheSizeLimitIsRefused) {
    SizeLimit limit(200);
    WriteContainer("big.vfs", [&](VDirectoryVfs& root) {
        auto f = root.OpenFile("f", kWrite);
        f->write(Pattern(150, 5).data(), 150);  // ends at 174
        f->flush();
        EXPECT_TRUE(f->good());
        f->write(Pattern(30, 6).data(), 30);  // would end at 204
        f->flush();
        EXPECT_TRUE(f->bad());
        // The refused flush leaves size and earlier data alone: the file still ends at 174, and
        // none of the 30 bytes is counted.
        EXPECT_EQ(f->GetProperties().size, 150u);
    });
    EXPECT_NE(ErrorLog().find("@EVFS: "), std::string::npos);
    // 174 bytes of data and a tree do not fit in 200 either: no header claims a size.
    const std::string bytes = ReadFile(Disk("big.vfs"));
    // The tree would bring the container to 261 bytes, so the close fails too and the header area
    // stays zero. Without its signature the file is refused on the next opening.
    EXPECT_EQ(bytes.substr(0, 24), std::string(24, '\0'));
    EXPECT_EQ(OpenVfsSystem(OpenDiskFile("big.vfs", kRead), kRead), nullptr);
}

TEST_F(Container, CloseThatWouldPassTheSizeLimitWritesNoContainer) {
    auto fill = [](VDirectoryVfs& root) { Put(root, "f", "0123456789"); };
    WriteContainer("measure.vfs", fill);
    // 24 of header, 10 of data and 87 of tree make 121 bytes. The limit is inclusive: 121 passes
    // and 120 fails, though the same data would still fit.
    const std::uint64_t size = ReadFile(Disk("measure.vfs")).size();

    {
        SizeLimit limit(size);  // exactly fits
        WriteContainer("fits.vfs", fill);
    }
    // Has to be asked before the next block, whose failed close writes this very text to the log.
    EXPECT_EQ(ErrorLog().find("@EVFS: "), std::string::npos);
    auto fits = OpenVfsSystem(OpenDiskFile("fits.vfs", kRead), kRead);
    ASSERT_NE(fits, nullptr);
    EXPECT_EQ(Get(*fits, "f"), "0123456789");

    {
        SizeLimit limit(size - 1);  // the data fits, the tree does not
        WriteContainer("over.vfs", fill);
    }
    EXPECT_NE(ErrorLog().find("@EVFS: "), std::string::npos);
    EXPECT_EQ(OpenVfsSystem(OpenDiskFile("over.vfs", kRead), kRead), nullptr);

    // An old container extended past the limit loses its header too, rather than
    // keep one that points at a tree overwritten by the new data.
    {
        SizeLimit limit(size + 40);
        auto root = OpenVfsSystem(OpenDiskFile("measure.vfs", kRead | kWrite | kAtEnd), kWrite | kAtEnd);
        ASSERT_NE(root, nullptr);
        // "g" fills 34 to 74, over the start of the old tree at 34. That is within the limit of
        // 161, so Put succeeds, but the new tree would end at 199 and the close gives up.
        Put(*root, "g", Pattern(40, 7));
    }
    EXPECT_EQ(ReadFile(Disk("measure.vfs")).substr(0, 4), std::string(4, '\0'));
    EXPECT_EQ(OpenVfsSystem(OpenDiskFile("measure.vfs", kRead), kRead), nullptr);
}

// ---- Threads

struct Reader {
    Kv::VDirectory* root;
    std::string name;
    std::string expected;
};

// Reports through the exit code, 1 at the first missing or differing read and 0 after 20 rounds,
// so the checks themselves stay on the test's thread. Opening the file anew each round covers the
// lookup as well as the reading.
DWORD ReadRepeatedly(LPVOID parameter) {
    auto* reader = static_cast<Reader*>(parameter);
    for (int round = 0; round < 20; ++round) {
        auto file = reader->root->OpenFile(reader->name, kRead);
        if (!file || ReadAll(*file) != reader->expected) return 1;
    }
    return 0;
}

TEST_F(Container, FilesOfOneContainerReadOnTwoThreads) {
    const std::string one = Pattern(50000, 8), two = Pattern(50000, 9);
    WriteContainer("threads.vfs", [&](VDirectoryVfs& root) {
        Put(root, "one", one);
        Put(root, "two", two);
    });
    auto root = OpenVfsSystem(OpenDiskFile("threads.vfs", kRead), kRead);
    ASSERT_NE(root, nullptr);
    // Each thread works through a directory object of its own, while both read from the same
    // opened container.
    auto second = root->Clone();
    // Both records live on the test's stack and the threads use them by address, so the test must
    // wait for both threads before it returns.
    Reader a{root.get(), "one", one}, b{second.get(), "two", two};
    HANDLE first = testsupport::StartThread(ReadRepeatedly, &a);
    HANDLE other = testsupport::StartThread(ReadRepeatedly, &b);
    EXPECT_EQ(testsupport::FinishThread(first), 0u);
    EXPECT_EQ(testsupport::FinishThread(other), 0u);
}

}  // namespace
