#include "host/filetable.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <fstream>

#include "host/configmanager.h"
#include "host/diskpath.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/vfile.h"
#include "platform/win32/user.h"

namespace {

// Bucket number = position. Position 1 is digested from the private DLL folder,
// 3 lists only interface graphics, 10 and 11 only files in data folders.
constexpr const char* kKinds[FILETABLE::kBucketCount] = {
    "exe", "dll", "ini", "dds", "def", "tsc", "dat", "lua", "csv",
    "pak", "txt", "xml", "bmp", "tga", "wav", "mp3", "ttf",
};
constexpr int kPrivateDllKind = 1;
constexpr int kInterfaceGraphicsKind = 3;
constexpr int kDataFolderKinds[] = {10, 11};

// Fixed rows of 32 zero-padded bytes, ended by "END".
constexpr char kLauncherFiles[][32] = {
    "KelvaraLauncher.exe", "KelvaraUpdate.exe", "KelvaraReport.exe", "LauncherRuntime.dll",
    "terrain\\terraingfx.dat", "END",
};

constexpr const char* kTablePath = "ini\\hash.ini";
// Files are digested through a buffer of this size, whatever their size.
constexpr std::size_t kDigestBlock = 64 * 1024;
constexpr const char* kPrivateDllFolder = "client.exe.local\\";

const char* const kStartupExtensions[] = {"exe", "dll", "ini", "def", "tsc", "dat", "csv"};
const char* const kQuietExtensions[] = {"exe", "dll", "ini", "def", "tsc", "dat", "lua", "csv"};

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == Lower(y); });
}

std::uint8_t RegisteredKey(ConfigManagerImpl& settings, const char* key, int defaultValue, const char* name) {
    const Kv::IConfig* config =
        settings.RegisterInt(key, 0, 255, defaultValue, "Scrambling key of the installed-file table", name);
    return static_cast<std::uint8_t>(*config->GetValueInt());
}

// Closes the installation's directory system on every way out.
struct DirectorySystem {
    kvVFile* handle;
    ~DirectorySystem() { kvVFile_Close(handle); }
};

struct CheckResult {
    bool loaded = false;
    int criticalCount = 0;
    std::vector<std::string> critical;
};

template <std::size_t N>
CheckResult RunCheck(const char* const (&extensions)[N]) {
    DirectorySystem system{kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                                 VFileOpen::ReadOnly | VFileOpen::Directory)};
    if (!system.handle) throw EXCEPTION("File System Init failed");

    CheckResult result;
    FILETABLE table(system.handle);
    if (!table.Load(kTablePath) || table.CountFiles(0, FILETABLE::kBucketCount - 1) == 0) return result;
    result.loaded = true;

    table.SelectBuckets(0, FILETABLE::kBucketCount - 1);
    std::string name;
    SHA1DIGEST digest;
    while (table.NextFile(&name, &digest)) {
        const std::string_view tail = std::string_view(name).substr(name.size() < 3 ? 0 : name.size() - 3);
        if (std::none_of(std::begin(extensions), std::end(extensions),
                         [&](const char* extension) { return EqualsNoCase(tail, extension); }))
            continue;
        if (table.CheckFile(name.c_str())) continue;
        if (IsLauncherFile(name.c_str())) {
            LogMessage("File Check: file '%s' is corrupt, missing, or has been modified. (not critical)", name.c_str());
            continue;
        }
        LogMessage("File Check: file '%s' is corrupt, missing, or has been modified. (critical error!)", name.c_str());
        ++result.criticalCount;
        result.critical.push_back(name);
    }
    return result;
}

std::atomic<bool> g_QuietCheckBusy{false};

}  // namespace

FILETABLEKEYS GetFileTableKeys(ConfigManagerImpl& settings) {
    return FILETABLEKEYS{RegisteredKey(settings, "game.hash.key1", 0x5A, "File table length key"),
                         RegisteredKey(settings, "game.hash.key2", 0xA7, "File table name key"),
                         RegisteredKey(settings, "game.hash.key3", 0x3C, "File table digest key")};
}

FILETABLEKEYS GetFileTableKeys() { return GetFileTableKeys(*GetConfigManager()); }

bool EncodeFileTableRecord(std::string& out, std::string_view name, const SHA1DIGEST& digest,
                           const FILETABLEKEYS& keys) {
    if (name.size() > FILETABLE::kMaxName) return false;
    const auto length = static_cast<std::uint16_t>(name.size());
    out.push_back(static_cast<char>((length & 0xFF) ^ keys.length));
    out.push_back(static_cast<char>((length >> 8) ^ keys.length));
    for (char c : name) out.push_back(static_cast<char>(static_cast<std::uint8_t>(c) ^ keys.name));
    for (std::uint8_t b : digest.bytes) out.push_back(static_cast<char>(b ^ keys.digest));
    return true;
}

FILETABLE::FILETABLE(kvVFile* directory, std::string basePath)
    : directory_(directory), basePath_(std::move(basePath)), kinds_(std::begin(kKinds), std::end(kKinds)) {}

bool FILETABLE::Load(const char* path) {
    if (!directory_ || !path) return false;
    kvVFile* handle = kvVFile_Open(directory_, (basePath_ + path).c_str(), VFileOpen::ReadOnly);
    if (!handle || !handle->file) {
        kvVFile_Close(handle);
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(*handle->file)), std::istreambuf_iterator<char>());
    kvVFile_Close(handle);

    const FILETABLEKEYS keys = GetFileTableKeys();
    const auto byteAt = [&](std::size_t offset) { return static_cast<std::uint8_t>(bytes[offset]); };
    std::size_t offset = 0;
    while (bytes.size() - offset >= 2) {
        const std::size_t length = static_cast<std::size_t>(byteAt(offset) ^ keys.length) |
                                   static_cast<std::size_t>(byteAt(offset + 1) ^ keys.length) << 8;
        offset += 2;
        // A name the reader cannot hold means the rest is not a table.
        if (length > kMaxName || bytes.size() - offset < length + 20) break;
        std::string name(length, '\0');
        for (std::size_t i = 0; i < length; ++i) name[i] = static_cast<char>(byteAt(offset + i) ^ keys.name);
        offset += length;
        SHA1DIGEST digest;
        for (std::size_t i = 0; i < 20; ++i) digest.bytes[i] = byteAt(offset + i) ^ keys.digest;
        offset += 20;

        const int bucket = GetBucket(name);
        if (bucket < 0) continue;
        std::vector<Entry>& entries = buckets_[bucket];
        const std::string_view plain = name[0] == '_' ? std::string_view(name).substr(1) : std::string_view(name);
        auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
            return EqualsNoCase(entry.name, name) || (name[0] == '_' && EqualsNoCase(entry.name, plain));
        });
        if (found != entries.end())
            found->digest = digest;
        else
            entries.push_back(Entry{std::move(name), digest});
    }
    return true;
}

int FILETABLE::GetBucket(std::string_view path) const {
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos) return -1;
    const std::string_view extension = path.substr(dot + 1);
    const auto kind = std::find_if(kinds_.begin(), kinds_.end(),
                                   [&](const std::string& entry) { return EqualsNoCase(entry, extension); });
    if (kind == kinds_.end()) return -1;
    const int position = static_cast<int>(kind - kinds_.begin());

    std::string lowered(path.substr(0, std::min(path.size(), kMaxName)));
    for (char& c : lowered) c = c == '/' ? '\\' : Lower(c);
    if (position == kInterfaceGraphicsKind && lowered.rfind("gfx\\", 0) == 0 && lowered.rfind("gfx\\iface", 0) != 0)
        return -1;
    if (std::find(std::begin(kDataFolderKinds), std::end(kDataFolderKinds), position) != std::end(kDataFolderKinds)) {
        if (lowered.find('\\') == std::string::npos) return -1;
        if (path.rfind("ini\\", 0) == 0) return -1;  // as given: the table's own spelling
    }
    return position;
}

bool FILETABLE::CheckFile(const char* path) {
    if (!path) return true;
    const int bucket = GetBucket(path);
    if (bucket < 0) return true;
    const auto& entries = buckets_[bucket];
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return EqualsNoCase(e.name, path); });
    if (entry == entries.end()) return true;

    std::string target = path;
    if (bucket == kPrivateDllKind) {
        const std::string_view whole(path);
        const std::size_t slash = whole.rfind('\\');
        const std::string copy = kPrivateDllFolder + std::string(whole.substr(slash == std::string_view::npos ? 0 : slash + 1));
        if (const auto disk = ResolveDiskPath(".", basePath_ + copy)) {
            std::ifstream probe(*disk, std::ios::binary);
            if (probe) target = copy;
        }
    }
    SHA1DIGEST digest;
    if (!DigestFile(target.c_str(), &digest)) return false;
    return digest == entry->digest;
}

bool FILETABLE::DigestFile(const char* path, SHA1DIGEST* digest) {
    if (!directory_ || !path || !digest) return false;
    kvVFile* handle = kvVFile_Open(directory_, (basePath_ + path).c_str(), VFileOpen::ReadOnly);
    if (!handle || !handle->file) {
        kvVFile_Close(handle);
        return false;
    }
    // A packed file's header may claim any size: only the bytes that really come
    // out are digested, block by block, and the claim is merely compared with them.
    Kv::VFile& file = *handle->file;
    const std::uint64_t claimed = file.GetProperties().size;
    std::vector<char> block(kDigestBlock);
    SHA1CONTEXT context;
    Sha1Init(&context);
    std::uint64_t total = 0;
    while (file) {
        file.read(block.data(), static_cast<std::streamsize>(block.size()));
        const std::streamsize count = file.gcount();
        if (count <= 0) break;
        Sha1Update(&context, block.data(), static_cast<std::uint32_t>(count));
        total += static_cast<std::uint64_t>(count);
    }
    const bool failed = file.bad();
    kvVFile_Close(handle);
    if (failed || total != claimed) {
        Sha1Reset(&context);
        LogMessage("@EFile Check: file '%s' gave %llu of the %llu bytes it claims", path,
                   static_cast<unsigned long long>(total), static_cast<unsigned long long>(claimed));
        return false;
    }
    Sha1Final(&context);
    const bool ok = Sha1GetDigest(&context, digest);
    Sha1Reset(&context);
    return ok;
}

bool FILETABLE::DigestDiskFile(const char* path, SHA1DIGEST* digest) {
    if (!path || !digest) return false;
    const auto disk = ResolveDiskPath(".", basePath_ + path);
    if (!disk) return false;
    SHA1CONTEXT context;
    Sha1Init(&context);
    if (!Sha1HashFile(&context, disk->c_str())) return false;
    Sha1Final(&context);
    const bool ok = Sha1GetDigest(&context, digest);
    Sha1Reset(&context);
    return ok;
}

int FILETABLE::CountFiles(int first, int last) const {
    first = std::clamp(first, 0, kBucketCount - 1);
    last = std::clamp(last, 0, kBucketCount - 1);
    if (first > last) std::swap(first, last);
    int count = 0;
    for (int bucket = first; bucket <= last; ++bucket) count += static_cast<int>(buckets_[bucket].size());
    return count;
}

void FILETABLE::SelectBuckets(int first, int last) {
    first = std::clamp(first, 0, kBucketCount - 1);
    last = std::clamp(last, 0, kBucketCount - 1);
    if (first > last) std::swap(first, last);
    currentBucket_ = first;
    lastBucket_ = last;
    currentEntry_ = 0;
}

bool FILETABLE::NextFile(std::string* name, SHA1DIGEST* digest) {
    while (currentBucket_ <= lastBucket_) {
        const auto& entries = buckets_[currentBucket_];
        if (currentEntry_ < entries.size()) {
            const Entry& entry = entries[currentEntry_++];
            if (name) *name = entry.name;
            if (digest) *digest = entry.digest;
            return true;
        }
        ++currentBucket_;
        currentEntry_ = 0;
    }
    return false;
}

bool IsLauncherFile(const char* name) {
    if (!name) return false;
    for (const auto& row : kLauncherFiles) {
        const std::string_view entry(row, strnlen(row, sizeof row));
        if (entry == "END") break;
        if (EqualsNoCase(entry, name)) return true;
    }
    return false;
}

void CheckInstalledFiles() {
    const CheckResult result = RunCheck(kStartupExtensions);
    if (result.loaded && result.criticalCount == 0) return;

    std::string text;
    if (!result.loaded) {
        text = "File System Check failed: could not load file table";
    } else {
        constexpr std::size_t kListLimit = 8192;
        std::string list;
        int added = 0;
        for (const std::string& name : result.critical) {
            if (added < 10) {
                if (list.size() + name.size() + 2 < kListLimit) {
                    list += name + "\n";
                    ++added;
                }
            } else if (added == 10) {
                list += "...\n";
                ++added;
            }
        }
        text = "File System Check failed: " + std::to_string(result.criticalCount) +
               " file(s) corrupt or missing:\n\n" + list +
               "\nThe application will now shutdown. You may use the\nKelvaraLauncher's \"Check Files...\" option to "
               "scan and\nrepair the broken files.";
    }
    MessageBoxA(nullptr, text.c_str(), "File Error!", MB_OK | MB_ICONERROR);
    throw EXCEPTION("File System Check failed.");
}

bool CheckInstalledFilesQuiet(std::string& badFiles) {
    if (g_QuietCheckBusy.exchange(true)) return true;
    struct Release {
        ~Release() { g_QuietCheckBusy = false; }
    } release;

    const CheckResult result = RunCheck(kQuietExtensions);
    if (!result.loaded) return false;
    if (result.criticalCount == 0) return true;
    std::string joined;
    for (const std::string& name : result.critical) {
        if (!joined.empty()) joined += '\n';
        joined += name;
    }
    if (joined.size() > 8191) joined.resize(8191);
    badFiles = joined;
    return false;
}
