// Helpers for tests of the file layer: reading a file whole, handles that close
// themselves, and a fixture with search and base folders of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "host/vfile.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"

namespace testfiles {

// Everything from the file's current position to its end.
inline std::string ReadAll(Kv::VFile& file) {
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Closes a handle at scope exit.
struct VFileHandleCloser {
    void operator()(kvVFile* handle) const { kvVFile_Close(handle); }
};
using VFileHandle = std::unique_ptr<kvVFile, VFileHandleCloser>;

// A read-only file handle over its own copy of the bytes, which the stream reads in
// place; closed with it.
struct MemoryVFile {
    explicit MemoryVFile(std::string data)
        : bytes(std::move(data)), handle(kvVFile_FromStream(OpenMemoryFile(bytes.data(), bytes.size()).release())) {}
    template <class Bytes>
        requires requires(const Bytes& b) { b.begin(); }
    explicit MemoryVFile(const Bytes& data) : MemoryVFile(std::string(data.begin(), data.end())) {}
    ~MemoryVFile() { kvVFile_Close(handle); }
    MemoryVFile(const MemoryVFile&) = delete;
    MemoryVFile& operator=(const MemoryVFile&) = delete;
    std::string bytes;
    kvVFile* handle;
};

// Puts the process's search and base folders back on scope exit as they were at its start.
class SavedFolders {
public:
    SavedFolders() : base_(GetBaseFolder()) {
        for (const std::filesystem::path& folder : GetSearchFolders()) search_.push_back(folder.string());
    }
    ~SavedFolders() {
        SetSearchFolders(search_);
        if (!base_.empty()) SetBaseFolder(base_.string());
    }
    SavedFolders(const SavedFolders&) = delete;
    SavedFolders& operator=(const SavedFolders&) = delete;

private:
    std::vector<std::string> search_;
    std::filesystem::path base_;
};

// Makes one folder (an installation) the client's only search folder and its base
// folder while it lives; the previous folders come back afterwards.
class ClientFolder {
public:
    explicit ClientFolder(const std::filesystem::path& folder) {
        ok_ = SetSearchFolders({folder.string()}) && SetBaseFolder(folder.string());
    }
    bool ok() const { return ok_; }

private:
    SavedFolders saved_;
    bool ok_ = false;
};

// A test that works in a fresh folder of its own: a player made without an installation
// keeps its offline character ("Chartest.dat") in the working folder, which parallel
// test runs would otherwise share, a later run reading the last one's character.
class OwnWorkingFolderTest : public ::testing::Test {
protected:
    TempFolder workFiles_;
    WorkingFolder workingFolder_{workFiles_.path()};
};

// Each test runs in a working folder of its own (the error log lands in its
// "logs"), with search folders A and B and base folder C below it. The process's
// folders are put back afterwards.
class SearchFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"A", "B", "C"}) std::filesystem::create_directory(work_ / name);
        ASSERT_TRUE(SetSearchFolders({A().string(), B().string()}));
        ASSERT_TRUE(SetBaseFolder(C().string()));
    }

    std::filesystem::path A() const { return work_ / "A"; }
    std::filesystem::path B() const { return work_ / "B"; }
    std::filesystem::path C() const { return work_ / "C"; }

    // Everything the error log holds so far.
    std::string ErrorLog() const { return work_.ErrorLog(); }

    LogFolder work_;
    SavedFolders savedFolders_;
};

}  // namespace testfiles
