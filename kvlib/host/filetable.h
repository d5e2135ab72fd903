// The installed-file digest table "ini\hash.ini" and the check of the installed
// files against it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha1.h"

struct kvVFile;

class ConfigManagerImpl;

// One-byte keys that scramble the stored lengths, names and digests. They live in
// the settings ("game.hash.key1".."key3"); the defaults read every shipped table.
struct FILETABLEKEYS {
    std::uint8_t length;
    std::uint8_t name;
    std::uint8_t digest;
};
// The keys of the process's settings, which must hold kelvara.yaml by then.
FILETABLEKEYS GetFileTableKeys();
// The same settings in another registry (a writer reading an installation's kelvara.yaml).
FILETABLEKEYS GetFileTableKeys(ConfigManagerImpl& settings);

// Appends one stored record (scrambled length, name, digest) to out. Names longer
// than the reader holds (511 bytes) are refused with false.
bool EncodeFileTableRecord(std::string& out, std::string_view name, const SHA1DIGEST& digest,
                           const FILETABLEKEYS& keys);

class FILETABLE {
public:
    static constexpr int kBucketCount = 17;
    static constexpr std::size_t kMaxName = 511;

    // directory: the open directory system of the installation (not owned; may be
    // null for a table that only classifies names).
    explicit FILETABLE(kvVFile* directory, std::string basePath = "");
    FILETABLE(const FILETABLE&) = delete;
    FILETABLE& operator=(const FILETABLE&) = delete;

    // False when the file cannot be opened; a table that ends early keeps what it read.
    bool Load(const char* path);
    // 0..16, or -1 when the file does not belong to the table.
    int GetBucket(std::string_view path) const;
    // True when the file is not listed or its digest matches.
    bool CheckFile(const char* path);
    bool DigestFile(const char* path, SHA1DIGEST* digest);
    bool DigestDiskFile(const char* path, SHA1DIGEST* digest);
    // Both bounds clamped to 0..16, in either order.
    int CountFiles(int first, int last) const;
    void SelectBuckets(int first, int last);
    // False at the end; bucket by bucket, each in load order.
    bool NextFile(std::string* name, SHA1DIGEST* digest);

private:
    struct Entry {
        std::string name;
        SHA1DIGEST digest;
    };

    kvVFile* directory_;
    std::string basePath_;
    std::vector<Entry> buckets_[kBucketCount];
    std::vector<std::string> kinds_;
    int currentBucket_ = 0;
    int lastBucket_ = -1;
    std::size_t currentEntry_ = 0;
};

// True for the launcher's own files, whose mismatch is never critical.
bool IsLauncherFile(const char* name);

// The start-up check: on failure shows the message box and throws EXCEPTION
// "File System Check failed."; throws "File System Init failed" when the
// installation folder cannot be opened.
void CheckInstalledFiles();
// The quiet check: true when no critical file was found; otherwise badFiles gets
// their names joined by "\n" (left alone when the table could not be loaded).
// A request made while a check runs succeeds at once.
bool CheckInstalledFilesQuiet(std::string& badFiles);
