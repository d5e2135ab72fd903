/*
 * Exercises the kvVFile functions through handles that hold either a file stream or a folder, over
 * memory blocks, containers and real disk folders. Two test doubles expose what real files would
 * hide: SplitPositionFile moves its read and write positions separately, and SpyDirectory logs its
 * calls in a vector shared with its clones and subfolders. The disk tests use a fixture that
 * points the process's search and base folders at a working folder, so reads try S first and
 * writes land in B. Handle owns what it wraps, and those tests drop it before reading written
 * bytes back from disk.
 */
#include "host/vfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"

namespace fs = std::filesystem;
using testfiles::ReadAll;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

constexpr int kDisk = VFileKind::Disk;
constexpr int kMemory = VFileKind::Memory;
constexpr int kContainer = VFileKind::Container;

using Handle = testfiles::VFileHandle;

// A file with separate read and write positions (unlike disk files) whose stream
// base comes before its buffer base, so it installs the buffer after construction.
class SplitPositionFile : public Kv::VFile, public Kv::VectorStreamBuf {
public:
    SplitPositionFile(const std::string& bytes, std::uint32_t attributes, bool cloneFails = false)
        : Kv::VFile(nullptr), Kv::VectorStreamBuf(bytes.data(), bytes.size()), cloneFails(cloneFails) {
        // A stream built on a null buffer starts with badbit set. Installing the buffer here also
        // clears that state; without this line the reads and seeks would fail.
        rdbuf(this);
        properties.size = bytes.size();
        properties.attributes = attributes;
    }
    std::unique_ptr<Kv::VFile> Clone() const override {
        if (cloneFails) return nullptr;
        // The vector base holds the content, so its range rebuilds the bytes. The clone gets a
        // buffer of its own, so the current read and write positions are not carried over.
        return std::make_unique<SplitPositionFile>(std::string(std::vector<char>::begin(), std::vector<char>::end()), properties.attributes);
    }
    VFileProperties& GetProperties() override { return properties; }
    std::string GetPath() const override { return "split"; }

private:
    VFileProperties properties;
    bool cloneFails;
};

// A folder that records what it is asked to open and answers with memory files
// (or further spies) that name the request.
class SpyDirectory : public Kv::VDirectory {
public:
    // One logged request. Clone has no name or access to report, so it stores an empty name and 0.
    struct Call {
        std::string operation;
        std::string name;
        unsigned access;
    };
    // The log belongs to the test and the spies together, so a test can still read it after a
    // handle has destroyed its spy.
    explicit SpyDirectory(std::shared_ptr<std::vector<Call>> calls) : calls(std::move(calls)) {}

    std::unique_ptr<Kv::VDirectory> Clone() const override {
        calls->push_back({"Clone", "", 0});
        return std::make_unique<SpyDirectory>(calls);
    }
    std::unique_ptr<Kv::VFile> OpenFile(const std::string& name, unsigned access) override {
        // Logged before the name is checked, so a failed open counts as a call too.
        calls->push_back({"OpenFile", name, access});
        if (name == "missing") return nullptr;
        // Subtracting 1 drops the terminating zero: sizeof is 4 for "spy", and the file gets 3
        // bytes.
        return OpenMemoryFile(kContent, sizeof kContent - 1);
    }
    std::unique_ptr<Kv::VDirectory> OpenDirectory(const std::string& name, unsigned access) override {
        calls->push_back({"OpenDirectory", name, access});
        if (name == "missing") return nullptr;
        return std::make_unique<SpyDirectory>(calls);
    }
    // Gives an empty listing and leaves no trace in the log.
    std::unique_ptr<VFileListing> List() override { return std::make_unique<VFileListing>(); }

    static constexpr char kContent[] = "spy";

private:
    std::shared_ptr<std::vector<Call>> calls;
};

// Wraps a block in a read-only memory handle. The descriptor is a local that ends with this call,
// while the data block is declared before the handle in each test and so outlives it. The result
// may be null, so check it before use where that matters.
Handle MemoryHandle(const void* data, std::uint64_t size) {
    VFileMemory memory{data, size};
    return Handle(kvVFile_OpenNewSystem(nullptr, kMemory, nullptr, &memory, VFileOpen::ReadOnly));
}

// ---- The memory kind

TEST(VFileMemory, TenByteFileReadForSixteen) {
    // Listed as single characters so that there is no terminating zero and sizeof gives exactly
    // 10.
    const char block[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    Handle handle = MemoryHandle(block, sizeof block);
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->file, nullptr);
    EXPECT_EQ(handle->directory, nullptr);

    char out[16] = {};
    // Asking for 16 bytes runs into the end after 10, so the call reports false although those 10
    // bytes were delivered. A false result therefore does not mean an empty buffer; gcount tells
    // how much of it is valid.
    EXPECT_FALSE(kvVFile_Read(handle.get(), out, 16));
    EXPECT_EQ(handle->file->gcount(), 10);
    EXPECT_EQ(std::string(out, 10), "0123456789");
    EXPECT_FALSE(handle->file->good());

    EXPECT_EQ(handle->file->GetPath(), "");
    const VFileProperties& properties = handle->file->GetProperties();
    EXPECT_EQ(properties.size, 10u);
    EXPECT_EQ(properties.time, 0u);
    EXPECT_EQ(properties.attributes, VFileAttribute::ReadOnly);
    EXPECT_EQ(properties.folder, "");
    EXPECT_EQ(properties.name, "");
}

TEST(VFileMemory, ReadOfTheWholeBlockStaysGood) {
    const char block[] = "abcdef";
    Handle handle = MemoryHandle(block, 6);
    char out[6];
    // Six of six bytes are read without looking past the end, so the stream stays good. The
    // one-byte request afterwards finds nothing and fails.
    EXPECT_TRUE(kvVFile_Read(handle.get(), out, 6));
    EXPECT_EQ(std::string(out, 6), "abcdef");
    EXPECT_FALSE(kvVFile_Read(handle.get(), out, 1));
}

// A memory file opens when bit 1 is among the flags, whatever else is set: 15 is 8+4+2+1 and
// opens, while 8 lacks the bit, counts as a write and gives null.
TEST(VFileMemory, OpensOnlyForReadAccess) {
    const char block[] = "data";
    struct Case {
        unsigned flags;
        bool opens;
    };
    // Read-only wins over everything; otherwise the access is a write.
    const Case cases[] = {{0, false}, {1, true},  {2, false}, {3, true}, {4, false},
                          {5, true},  {6, false}, {8, false}, {9, true}, {15, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        VFileMemory memory{block, 4};
        Handle handle(kvVFile_OpenNewSystem(nullptr, kMemory, nullptr, &memory, c.flags));
        EXPECT_EQ(handle != nullptr, c.opens);
        if (handle) {
            EXPECT_EQ(ReadAll(*handle->file), "data");
        }
    }
}

TEST(VFileMemory, RefusesMissingDescriptorsAndNullData) {
    EXPECT_EQ(kvVFile_OpenNewSystem(nullptr, kMemory, nullptr, nullptr, VFileOpen::ReadOnly), nullptr);
    // A null pointer with a non-zero size promises bytes that do not exist, so it is refused; with
    // size 0 the same pointer is accepted below.
    VFileMemory nothing{nullptr, 5};
    EXPECT_EQ(kvVFile_OpenNewSystem(nullptr, kMemory, nullptr, &nothing, VFileOpen::ReadOnly), nullptr);
    EXPECT_EQ(OpenMemoryFile(nullptr, 5), nullptr);

    // An empty block is a valid, empty file.
    std::unique_ptr<Kv::VFile> empty = OpenMemoryFile(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->get(), std::char_traits<char>::eof());
    EXPECT_EQ(empty->GetProperties().size, 0u);
}

TEST(VFileMemory, CloneIsIndependentAndOutlivesTheOriginal) {
    const char block[] = "0123456789";
    std::unique_ptr<Kv::VFile> file = OpenMemoryFile(block, 10);
    // Moved off the start first, so that a clone which copied the position would show 6 instead of
    // 0.
    file->seekg(6);
    std::unique_ptr<Kv::VFile> clone = file->Clone();
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->tellg(), std::streampos(0));
    EXPECT_EQ(clone->GetProperties().size, 10u);
    EXPECT_EQ(clone->GetProperties().attributes, VFileAttribute::ReadOnly);
    EXPECT_EQ(clone->GetPath(), "");

    clone->seekg(2);
    // Read after the clone has moved to 2: getting '6' here shows that the clone's seek left this
    // file's position alone.
    EXPECT_EQ(file->get(), '6');
    EXPECT_EQ(clone->get(), '2');
    file.reset();
    // The clone has already given up '2', so it continues at offset 3, with the original
    // destroyed.
    EXPECT_EQ(ReadAll(*clone), "3456789");
}

TEST(VFileSystem, UnknownKindsGiveNull) {
    const char block[] = "x";
    // A usable descriptor and a name are both supplied, so the kind alone can cause the null
    // result.
    VFileMemory memory{block, 1};
    for (int kind : {0, 4, -1, 99}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(kvVFile_OpenNewSystem(nullptr, kind, "x", &memory, VFileOpen::ReadOnly), nullptr);
    }
}

// ---- Seeking

TEST(VFileSeek, OriginsOnAReadOnlyFile) {
    struct Case {
        std::int32_t offset;
        int origin;
        std::streamoff position;
    };
    const Case cases[] = {
        {2, 0, 5},   // from the current position (3)
        {-2, 0, 1},  //
        {-4, 1, 6},  // from the end
        {5, 2, 5},   // any other origin is from the beginning
        {5, 7, 5},   //
        {1, -1, 1},  //
    };
    const char block[] = "0123456789";
    for (const Case& c : cases) {
        SCOPED_TRACE("origin " + std::to_string(c.origin) + " offset " + std::to_string(c.offset));
        Handle handle = MemoryHandle(block, 10);
        // Starting at 3 tells the origins apart: offset 2 from the current position lands on 5,
        // while from the beginning it would land on 2. From the end, -4 gives 10 - 4 = 6.
        char skip[3];
        ASSERT_TRUE(kvVFile_Read(handle.get(), skip, 3));
        EXPECT_TRUE(kvVFile_Seek(handle.get(), c.offset, c.origin));
        EXPECT_EQ(handle->file->tellg(), std::streampos(c.position));
        // Each digit equals its own offset, so the character read confirms the position that tellg
        // reports.
        EXPECT_EQ(handle->file->get(), '0' + c.position);
    }
}

// A seek moves one side only. The write side is chosen when the file lacks the read-only attribute
// and its write position is not 0; otherwise the read side moves. With attributes 0 and write
// position 4, seeking to 5 leaves the read position at 0 and puts the write position at 5.
TEST(VFileSeek, ChoosesTheWritePositionOnlyForWritableFilesThatHaveWritten) {
    struct Case {
        const char* what;
        std::uint32_t attributes;
        std::int64_t putBefore;
        std::uint64_t getAfter, putAfter;
    };
    const Case cases[] = {
        {"writable, write position 0: read side", 0, 0, 5, 0},
        {"writable, write position 4: write side", 0, 4, 0, 5},
        {"read-only, write position 4: read side", VFileAttribute::ReadOnly, 4, 5, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The handle takes ownership of this object. The raw pointer is kept only to inspect both
        // positions, and is valid as long as the handle lives.
        auto* file = new SplitPositionFile("0123456789", c.attributes);
        Handle handle(kvVFile_FromStream(file));
        // Moving the write position is enough to stand for earlier writing; no bytes need to be
        // written.
        file->seekp(c.putBefore);
        EXPECT_TRUE(kvVFile_Seek(handle.get(), 5, 2));
        EXPECT_EQ(file->GetPosition(), c.getAfter);
        EXPECT_EQ(file->PutPosition(), c.putAfter);
    }
}

// ---- Handles

TEST(VFileHandle, FromStreamWrapsAFileAndRefusesNull) {
    EXPECT_EQ(kvVFile_FromStream(nullptr), nullptr);
    const char block[] = "abc";
    // release gives the file up to the handle, which must be its only owner from here on.
    Handle handle(kvVFile_FromStream(OpenMemoryFile(block, 3).release()));
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->directory, nullptr);
    EXPECT_EQ(ReadAll(*handle->file), "abc");
}

TEST(VFileHandle, BadHandlesAreRefusedWithoutCrashing) {
    char buffer[4];
    EXPECT_FALSE(kvVFile_Read(nullptr, buffer, 4));
    // Seeking on a null handle reports true where reading reports false, so a true result does not
    // prove that a position moved.
    EXPECT_TRUE(kvVFile_Seek(nullptr, 1, 0));
    EXPECT_EQ(kvVFile_Open(nullptr, "x", 0), nullptr);
    EXPECT_EQ(kvVFile_Duplicate(nullptr), nullptr);
    // These two return nothing, so the check is simply that null is accepted.
    kvVFile_Close(nullptr);
    kvVFile_DestroyListing(nullptr);

    // A file handle is no folder, and a folder handle has nothing to read.
    const char block[] = "abc";
    Handle file = MemoryHandle(block, 3);
    EXPECT_EQ(kvVFile_Open(file.get(), "x", 0), nullptr);
    Handle folder(new kvVFile);
    folder->directory = std::make_unique<SpyDirectory>(std::make_shared<std::vector<SpyDirectory::Call>>());
    EXPECT_FALSE(kvVFile_Read(folder.get(), buffer, 1));
    EXPECT_EQ(kvVFile_Open(folder.get(), nullptr, 0), nullptr);

    // A new handle holds neither a file nor a folder, which leaves nothing to clone.
    Handle empty(new kvVFile);
    EXPECT_EQ(kvVFile_Duplicate(empty.get()), nullptr);
}

TEST(VFileHandle, DuplicateOfAFileReadsIndependently) {
    const char block[] = "0123456789";
    Handle original = MemoryHandle(block, 10);
    // The original stands at 7 while the duplicate starts at 0, so each of the reads below shows
    // which position it used.
    original->file->seekg(7);
    Handle duplicate(kvVFile_Duplicate(original.get()));
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->directory, nullptr);
    EXPECT_NE(duplicate->file.get(), original->file.get());

    char two[2];
    ASSERT_TRUE(kvVFile_Read(duplicate.get(), two, 2));
    EXPECT_EQ(std::string(two, 2), "01");
    EXPECT_EQ(original->file->get(), '7');
    original.reset();
    EXPECT_EQ(ReadAll(*duplicate->file), "23456789");
}

TEST(VFileHandle, DuplicateFailsWhenTheCloneFails) {
    // Duplicating passes the failed clone on as a null handle, not as a handle with no file in it.
    Handle handle(kvVFile_FromStream(new SplitPositionFile("abc", 0, /*cloneFails=*/true)));
    EXPECT_EQ(kvVFile_Duplicate(handle.get()), nullptr);
}

// Checks the flag mapping for opening through a folder. Bit 8 picks the operation and the rest
// pick the access: 14 is 8+4+2, so it opens a folder, and update (2) beats create (4) to give
// write at end. This differs from kvVFile_OpenNewSystem, where read-only wins: flags 3 write here
// but read there, and flags 0 read here but write there.
TEST(VFileHandle, OpenMapsFlagsToAccess) {
    struct Case {
        unsigned flags;
        const char* operation;
        unsigned access;
    };
    const unsigned R = VFileAccess::Read, W = VFileAccess::Write, E = VFileAccess::AtEnd;
    // Update wins, then create, else read; read-only plays no part here.
    const Case cases[] = {
        {0, "OpenFile", R},           {1, "OpenFile", R},           {2, "OpenFile", W | E},
        {3, "OpenFile", W | E},       {4, "OpenFile", W},           {5, "OpenFile", W},
        {6, "OpenFile", W | E},       {8, "OpenDirectory", R},      {9, "OpenDirectory", R},
        {10, "OpenDirectory", W | E}, {12, "OpenDirectory", W},     {14, "OpenDirectory", W | E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        auto calls = std::make_shared<std::vector<SpyDirectory::Call>>();
        Handle folder(new kvVFile);
        folder->directory = std::make_unique<SpyDirectory>(calls);

        Handle opened(kvVFile_Open(folder.get(), "maps\\f.txt", c.flags));
        ASSERT_NE(opened, nullptr);
        // Exactly one call: the flags alone decide between file and folder, without trying one and
        // then the other.
        ASSERT_EQ(calls->size(), 1u);
        EXPECT_EQ((*calls)[0].operation, c.operation);
        // The name reaches the folder unchanged, backslash included, so separators are the
        // folder's concern.
        EXPECT_EQ((*calls)[0].name, "maps\\f.txt");
        EXPECT_EQ((*calls)[0].access, c.access);
        const bool wantsFolder = (c.flags & VFileOpen::Directory) != 0;
        EXPECT_EQ(opened->directory != nullptr, wantsFolder);
        EXPECT_EQ(opened->file != nullptr, !wantsFolder);
    }
}

TEST(VFileHandle, OpenGivesNullWhenTheFolderFindsNothing) {
    auto calls = std::make_shared<std::vector<SpyDirectory::Call>>();
    Handle folder(new kvVFile);
    folder->directory = std::make_unique<SpyDirectory>(calls);
    EXPECT_EQ(kvVFile_Open(folder.get(), "missing", 0), nullptr);
    EXPECT_EQ(kvVFile_Open(folder.get(), "missing", VFileOpen::Directory), nullptr);
    // Both requests reached the folder, so the null results come from its answer and not from an
    // earlier refusal of the handle.
    EXPECT_EQ(calls->size(), 2u);
}

TEST(VFileHandle, DuplicateOfAFolderClonesIt) {
    auto calls = std::make_shared<std::vector<SpyDirectory::Call>>();
    Handle folder(new kvVFile);
    folder->directory = std::make_unique<SpyDirectory>(calls);
    Handle duplicate(kvVFile_Duplicate(folder.get()));
    ASSERT_NE(duplicate, nullptr);
    EXPECT_EQ(duplicate->file, nullptr);
    ASSERT_NE(duplicate->directory, nullptr);
    // A separate folder object, although both spies write to the same log.
    EXPECT_NE(duplicate->directory.get(), folder->directory.get());
    ASSERT_EQ(calls->size(), 1u);
    EXPECT_EQ((*calls)[0].operation, "Clone");
}

// ---- Containers: the failures that hold whatever the container format

TEST(VFileContainer, FailsWithoutAFileToOpenOn) {
    const char block[] = "x";
    VFileMemory memory{block, 1};

    Handle folder(new kvVFile);
    // A parent that is a folder has no file for a container to be read from.
    folder->directory = std::make_unique<SpyDirectory>(std::make_shared<std::vector<SpyDirectory::Call>>());
    EXPECT_EQ(kvVFile_OpenNewSystem(folder.get(), kContainer, nullptr, nullptr, VFileOpen::ReadOnly), nullptr);

    // Clone gives null here, and the open must then fail rather than take over the parent's own
    // file.
    Handle unclonable(kvVFile_FromStream(new SplitPositionFile("VF00", 0, /*cloneFails=*/true)));
    EXPECT_EQ(kvVFile_OpenNewSystem(unclonable.get(), kContainer, nullptr, &memory, VFileOpen::ReadOnly),
              nullptr);
    // The parent keeps its file whatever happened.
    EXPECT_NE(unclonable->file, nullptr);

    EXPECT_EQ(kvVFile_OpenNewSystem(nullptr, kContainer, nullptr, nullptr, VFileOpen::ReadOnly), nullptr);
}

// ---- The disk kind

// A working folder of its own with search folder S and base folder B below it;
// the process's folders are put back afterwards.
class VFileDisk : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(work_ / "S");
        fs::create_directory(work_ / "B");
        // A fatal failure in SetUp keeps the test body from running, so no test writes to folders
        // that were not set.
        ASSERT_TRUE(SetSearchFolders({S().string()}));
        ASSERT_TRUE(SetBaseFolder(B().string()));
    }

    fs::path S() const { return work_ / "S"; }
    fs::path B() const { return work_ / "B"; }

    // Declared before savedFolders_ and therefore destroyed after it: the process's folders are
    // put back before the working folder object goes away. Keep this order.
    testfiles::LogFolder work_;
    testfiles::SavedFolders savedFolders_;
};

TEST_F(VFileDisk, OpenNewSystemMapsFlagsToReadOrWrite) {
    struct Case {
        unsigned flags;
        bool write;
    };
    // Read-only wins; without it every combination writes (flags 0 included).
    const Case cases[] = {{0, true}, {1, false}, {2, true}, {3, false},
                          {4, true}, {5, false}, {6, true}, {7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("flags " + std::to_string(c.flags));
        // Both copies are written again for each case, because a writing case leaves "new" in B
        // and the next reading case expects "based" there.
        WriteFile(S() / "f.txt", "searched");
        WriteFile(B() / "f.txt", "based");

        Handle handle(kvVFile_OpenNewSystem(nullptr, kDisk, "f.txt", nullptr, c.flags));
        ASSERT_NE(handle, nullptr);
        ASSERT_NE(handle->file, nullptr);
        EXPECT_EQ(handle->directory, nullptr);
        if (c.write) {
            // Writing goes to the base folder, created or truncated.
            EXPECT_EQ(handle->file->GetProperties().attributes, 0u);
            handle->file->write("new", 3);
            // The handle has to go before the file is read back, as written bytes may still sit in
            // the stream's buffer.
            handle.reset();
            EXPECT_EQ(ReadFile(B() / "f.txt"), "new");
        } else {
            // Reading finds the search folder's copy first.
            EXPECT_EQ(handle->file->GetProperties().attributes, VFileAttribute::ReadOnly);
            EXPECT_EQ(ReadAll(*handle->file), "searched");
            handle.reset();
            EXPECT_EQ(ReadFile(B() / "f.txt"), "based");
        }
        // The search folder's copy stays as it was, even when the write used the same name.
        EXPECT_EQ(ReadFile(S() / "f.txt"), "searched");
    }
}

TEST_F(VFileDisk, FlagsZeroCreatesAMissingFileAndReadingOneGivesNull) {
    // This has to come before the open with flags 0, which creates the file that must be missing
    // here.
    EXPECT_EQ(kvVFile_OpenNewSystem(nullptr, kDisk, "fresh.txt", nullptr, VFileOpen::ReadOnly), nullptr);
    Handle created(kvVFile_OpenNewSystem(nullptr, kDisk, "fresh.txt", nullptr, 0));
    ASSERT_NE(created, nullptr);
    // Nothing was written, so opening alone is what makes the file appear.
    created.reset();
    EXPECT_TRUE(fs::exists(B() / "fresh.txt"));
    EXPECT_EQ(kvVFile_OpenNewSystem(nullptr, kDisk, nullptr, nullptr, 0), nullptr);
}

TEST_F(VFileDisk, DirectoryFlagOpensFolders) {
    fs::create_directory(S() / "maps");
    WriteFile(B() / "plain.txt", "x");

    Handle found(kvVFile_OpenNewSystem(nullptr, kDisk, "maps", nullptr, VFileOpen::ReadOnly | VFileOpen::Directory));
    ASSERT_NE(found, nullptr);
    EXPECT_NE(found->directory, nullptr);
    EXPECT_EQ(found->file, nullptr);

    // Read-only and directory (9): only an existing folder opens.
    EXPECT_EQ(kvVFile_OpenNewSystem(nullptr, kDisk, "nowhere", nullptr, 9), nullptr);
    // The name exists, but as a plain file, and the directory flag does not accept that.
    EXPECT_EQ(kvVFile_OpenNewSystem(nullptr, kDisk, "plain.txt", nullptr, 9), nullptr);

    // Create and directory (12): a folder that does not exist yet still opens,
    // and appears once a file is written below it.
    Handle fresh(kvVFile_OpenNewSystem(nullptr, kDisk, "newdir", nullptr, 12));
    ASSERT_NE(fresh, nullptr);
    ASSERT_NE(fresh->directory, nullptr);
    // Opening the folder for writing has not touched the disk yet; the missing folder is made when
    // the file below it is opened and written.
    EXPECT_FALSE(fs::exists(B() / "newdir"));
    Handle written(kvVFile_Open(fresh.get(), "f.txt", VFileOpen::Create));
    ASSERT_NE(written, nullptr);
    written->file->write("hello", 5);
    written.reset();
    EXPECT_EQ(ReadFile(B() / "newdir" / "f.txt"), "hello");
}

TEST_F(VFileDisk, OpenWithFlagsZeroReadsAndCreateWrites) {
    // The fixture makes only S and B, so the test relies on WriteFile to create the maps folder as
    // well.
    WriteFile(S() / "maps" / "a.txt", "map a");
    Handle maps(kvVFile_OpenNewSystem(nullptr, kDisk, "maps", nullptr, 9));
    ASSERT_NE(maps, nullptr);

    Handle read(kvVFile_Open(maps.get(), "a.txt", 0));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->file->GetProperties().attributes, VFileAttribute::ReadOnly);
    EXPECT_EQ(ReadAll(*read->file), "map a");
    // Asked before b.txt is created below, to show that flags 0 through a folder only read and do
    // not create.
    EXPECT_EQ(kvVFile_Open(maps.get(), "b.txt", 0), nullptr);

    // The maps folder was found in S, yet the new file goes to the same relative place in B,
    // leaving S alone.
    Handle written(kvVFile_Open(maps.get(), "b.txt", VFileOpen::Create));
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->file->GetProperties().attributes, 0u);
    written->file->write("b", 1);
    written.reset();
    EXPECT_EQ(ReadFile(B() / "maps" / "b.txt"), "b");
    EXPECT_EQ(ReadFile(S() / "maps" / "a.txt"), "map a");
}

TEST_F(VFileDisk, DuplicateOfAFolderOpensTheSameFilesIndependently) {
    WriteFile(S() / "maps" / "a.txt", "0123456789");
    Handle maps(kvVFile_OpenNewSystem(nullptr, kDisk, "maps", nullptr, 9));
    ASSERT_NE(maps, nullptr);
    Handle duplicate(kvVFile_Duplicate(maps.get()));
    ASSERT_NE(duplicate, nullptr);
    ASSERT_NE(duplicate->directory, nullptr);
    EXPECT_EQ(duplicate->file, nullptr);

    // Opened before the folder handle is dropped and used after it, so an open file must not
    // depend on the folder it came from.
    Handle first(kvVFile_Open(maps.get(), "a.txt", 0));
    maps.reset();  // the duplicate does not depend on the original
    Handle second(kvVFile_Open(duplicate.get(), "a.txt", 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->file->GetPath(), second->file->GetPath());

    // Moving the first stream to 6 must not affect the second, which still reads '0' although both
    // have the same path.
    ASSERT_TRUE(kvVFile_Seek(first.get(), 6, 2));
    char one = 0;
    ASSERT_TRUE(kvVFile_Read(second.get(), &one, 1));
    EXPECT_EQ(one, '0');
    ASSERT_TRUE(kvVFile_Read(first.get(), &one, 1));
    EXPECT_EQ(one, '6');
}

TEST_F(VFileDisk, ListingIsFreedWithItsEntries) {
    WriteFile(B() / "maps" / "a.txt", "a");
    WriteFile(B() / "maps" / "b.txt", "bb");
    Handle maps(kvVFile_OpenNewSystem(nullptr, kDisk, "maps", nullptr, 9));
    ASSERT_NE(maps, nullptr);
    // release turns the listing into a raw pointer that kvVFile_DestroyListing then frees together
    // with its entries. It must be passed there exactly once and not used afterwards.
    VFileListing* listing = maps->directory->List().release();
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(listing->entries.size(), 2u);
    kvVFile_DestroyListing(listing);
}

}  // namespace
