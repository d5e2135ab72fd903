#include "host/vfile_pak.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "host/configmanager.h"
#include "host/vfile.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"
#include "tests/support/threadrun.h"
#include "tools/mkpak/pakwriter.h"

namespace fs = std::filesystem;
using pakwriter::PakRecord;
using testfiles::ReadAll;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// Compressible but not uniform, so a wrong offset shows in the bytes.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>("abcdefgh"[(i * 7 + i / 97) % 8] + i % 3);
    return bytes;
}

// Sixteen letters in an irregular order: compresses to little more than half, so a
// member of some hundred kilobytes spans several steps of compressed input too.
std::string Noisy(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        bytes[i] = static_cast<char>('a' + (state >> 24) % 16);
    }
    return bytes;
}

// The size of the steps and blocks packed members are read in.
constexpr std::size_t kStep = 64 * 1024;

// How many bytes zlib makes of compressed in one go, up to size: all there are
// before the data ends or turns out damaged.
std::size_t Inflatable(const std::string& compressed, std::size_t size) {
    std::string out(size, '\0');
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return 0;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    inflate(&stream, Z_NO_FLUSH);
    const std::size_t made = stream.total_out;
    inflateEnd(&stream);
    return made;
}

// A zlib stream of content whose block starting at byte at has the reserved block
// type: the first at bytes inflate, then the data is damaged.
std::string DeflateDamagedAt(const std::string& content, std::size_t at) {
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK) return "";
    std::string out(deflateBound(&stream, static_cast<uLong>(content.size())) + 64, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(at);
    deflate(&stream, Z_FULL_FLUSH);  // ends on a byte boundary with the next block header to come
    const std::size_t header = stream.total_out;
    stream.avail_in = static_cast<uInt>(content.size() - at);
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    out[header] = '\x06';  // not final, block type 3
    return out;
}

PakRecord Compressed(const std::string& name, const std::string& content) {
    PakRecord record = pakwriter::PackMember(name, content);
    EXPECT_LT(record.data.size(), content.size()) << name << " should compress";
    return record;
}

PakRecord Stored(const std::string& name, const std::string& content) {
    return PakRecord{name, static_cast<std::uint32_t>(content.size()), content};
}

// While it lives, the file layer's information lines are on and go to a game log
// of their own; the module's level is put back to its default afterwards.
class FileMissLog {
public:
    FileMissLog() : level_(GetConfigManager()->Find("loglevel.vfs")) {
        if (level_) level_->SetText("INFO");
    }
    ~FileMissLog() {
        if (level_) level_->SetText("ERROR");
    }
    FileMissLog(const FileMissLog&) = delete;
    FileMissLog& operator=(const FileMissLog&) = delete;

    bool ok() const { return level_ != nullptr; }
    std::vector<std::string> Lines() const { return logs_.LevelMessages(); }

private:
    testfiles::GameLogFolder logs_;
    ConfigImpl* level_;
};

class PackedFiles : public testfiles::SearchFolderTest {
protected:
    static void WriteArchive(const fs::path& path, const std::vector<PakRecord>& records) {
        WriteFile(path, pakwriter::EncodeArchive(records));
    }

    // The whole content through the flat read, or "<failed>".
    static std::string ReadThroughHandle(std::unique_ptr<Kv::VFile> file) {
        if (!file) return "<null>";
        const std::uint64_t size = file->GetProperties().size;
        kvVFile* handle = kvVFile_FromStream(file.release());
        std::string bytes(size, '\0');
        const bool ok = kvVFile_Read(handle, bytes.data(), size);
        kvVFile_Close(handle);
        return ok ? bytes : "<failed>";
    }

    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
        return count;
    }

    // Reads from the file's current position in pieces of piece bytes until a read
    // comes up short; the stream keeps the state that read left.
    static std::string ReadInPieces(Kv::VFile& file, std::size_t piece) {
        std::string got;
        std::string block(piece, '\0');
        while (file.read(block.data(), static_cast<std::streamsize>(piece)))
            got.append(block.data(), static_cast<std::size_t>(file.gcount()));
        got.append(block.data(), static_cast<std::size_t>(file.gcount()));
        return got;
    }
};

// One step of a read script: read amount bytes (in pieces of piece bytes when
// piece is set), or seek by amount from direction.
struct ScriptStep {
    bool seek;
    std::int64_t amount;
    std::ios_base::seekdir direction;
    std::size_t piece;
};
ScriptStep Read(std::int64_t amount, std::size_t piece = 0) { return {false, amount, std::ios_base::beg, piece}; }
ScriptStep Seek(std::int64_t amount, std::ios_base::seekdir direction) { return {true, amount, direction, 0}; }

// Runs the script on the file, checking every read's bytes and every seek's
// position against the content: reads end at the content's end, and a seek
// target before the start or beyond the end lands at the end.
void RunScript(Kv::VFile& file, const std::string& content, const std::vector<ScriptStep>& script,
               const std::string& label) {
    const auto size = static_cast<std::int64_t>(content.size());
    std::int64_t at = 0;
    for (std::size_t n = 0; n < script.size(); ++n) {
        const ScriptStep& step = script[n];
        const std::string where = label + ", step " + std::to_string(n);
        if (step.seek) {
            std::int64_t target = step.amount;
            if (step.direction == std::ios_base::cur) target += at;
            if (step.direction == std::ios_base::end) target += size;
            at = target < 0 || target > size ? size : target;
            file.seekg(step.amount, step.direction);
            ASSERT_EQ(static_cast<std::int64_t>(file.tellg()), at) << where;
            continue;
        }
        for (std::int64_t left = step.amount; left > 0;) {
            const std::int64_t count = step.piece > 0 ? std::min<std::int64_t>(left, step.piece) : left;
            std::string bytes(static_cast<std::size_t>(count), '\0');
            file.read(bytes.data(), count);
            const std::int64_t expected = std::min(count, size - at);
            ASSERT_EQ(file.gcount(), expected) << where << " at " << at;
            bytes.resize(static_cast<std::size_t>(expected));
            ASSERT_TRUE(bytes == content.substr(static_cast<std::size_t>(at), bytes.size())) << where << " at " << at;
            at += expected;
            left -= count;
            if (expected < count) {
                ASSERT_TRUE(file.eof()) << where;
                file.clear();
                break;
            }
        }
    }
    EXPECT_FALSE(file.bad()) << label;
    EXPECT_EQ(static_cast<std::int64_t>(file.tellg()), at) << label;
}

// ---- the lookup route ----

TEST_F(PackedFiles, LooseFileThenSinglePackedFileThenArchiveMember) {
    struct Case {
        const char* label;
        bool loose, single, member;
        const char* expected;
    };
    const Case cases[] = {
        {"all three", true, true, true, "loose"},
        {"packed forms only", false, true, true, "single"},
        {"archive only", false, false, true, "member"},
        {"loose and archive", true, false, true, "loose"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case its own top folder, so its archive is a fresh one.
        const std::string top = "maps" + std::to_string(n++);
        if (c.loose) WriteFile(A() / top / "sub" / "f.dat", "loose");
        if (c.single) WriteFile(B() / top / "sub" / "pak_f.dat", pakwriter::EncodeSingle("single"));
        if (c.member) WriteArchive(C() / (top + ".pak"), {Compressed("sub\\f.dat", std::string(100, 'm'))});
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak(top + "\\sub\\f.dat");
        ASSERT_TRUE(file) << c.label;
        std::string content = ReadAll(*file);
        if (content == std::string(100, 'm')) content = "member";
        EXPECT_EQ(content, c.expected) << c.label;
    }
}

TEST_F(PackedFiles, NamesAreMatchedWithoutRegardToCase) {
    WriteArchive(A() / "Maps.PAK", {Compressed("sub\\f.dat", Pattern(500)), Stored("Upper.dat", "UP")});
    WriteFile(B() / "Gfx" / "PAK_Logo.bmp", pakwriter::EncodeSingle("logo"));

    std::unique_ptr<Kv::VFile> member = OpenFileOrPak("MAPS\\Sub\\F.DAT");
    ASSERT_TRUE(member);
    EXPECT_EQ(ReadAll(*member), Pattern(500));
    // The folder and name come from the lower-cased request.
    EXPECT_EQ(member->GetPath(), "@DOS:maps\\sub\\f.dat");

    std::unique_ptr<Kv::VFile> single = OpenFileOrPak("gfx\\logo.bmp");
    ASSERT_TRUE(single);
    EXPECT_EQ(ReadAll(*single), "logo");

    // Lookups are lower-cased, so a member stored under capitals is never found.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenFileOrPak("maps\\Upper.dat"));
    EXPECT_FALSE(OpenFileOrPak("maps\\upper.dat"));
    testing::internal::GetCapturedStderr();
}

TEST_F(PackedFiles, TopLevelNamesTrySinglePackedFileButNeverAnArchive) {
    WriteFile(C() / "pak_top.dat", pakwriter::EncodeSingle("top"));
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("top.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(*file), "top");
    EXPECT_EQ(file->GetProperties().folder, "");
    EXPECT_EQ(file->GetProperties().name, "top.dat");
    EXPECT_EQ(file->GetPath(), "@DOS:\\top.dat");

    // "other.dat" would be the archive "other.dat.pak" if a top-level name were split wrongly.
    WriteArchive(A() / "other.dat.pak", {Stored("", "x")});
    WriteArchive(A() / ".pak", {Stored("other.dat", "x")});
    FileMissLog misses;
    ASSERT_TRUE(misses.ok());
    EXPECT_FALSE(OpenFileOrPak("other.dat"));
    EXPECT_EQ(misses.Lines(), std::vector<std::string>{"I did not find file other.dat"});
}

TEST_F(PackedFiles, NothingFoundIsAnInformationLineOfTheGameLogQuietByDefault) {
    {
        // The default level: nothing on either standard stream, nothing in the log.
        testfiles::GameLogFolder logs;
        const ConfigImpl* level = GetConfigManager()->Find("loglevel.vfs");
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(*level->GetValueText(), "ERROR");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_FALSE(OpenFileOrPak("Maps\\none.dat"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(logs.LevelMessages(), std::vector<std::string>{});
    }
    FileMissLog misses;
    ASSERT_TRUE(misses.ok());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenFileOrPak("Maps\\none.dat"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(misses.Lines(), std::vector<std::string>{"I did not find file Maps\\none.dat"});
}

TEST_F(PackedFiles, FirstArchiveFoundIsTheOnlyOneAsked) {
    // A's archive lacks the member; B's has it but is not consulted.
    WriteArchive(A() / "maps.pak", {Stored("a.dat", "from A")});
    WriteArchive(B() / "maps.pak", {Stored("a.dat", "from B"), Stored("b.dat", "from B")});
    std::unique_ptr<Kv::VFile> a = OpenFileOrPak("maps\\a.dat");
    ASSERT_TRUE(a);
    EXPECT_EQ(ReadAll(*a), "from A");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenFileOrPak("maps\\b.dat"));
    testing::internal::GetCapturedStderr();

    // Without an archive in the search folders, the base folder's answers.
    WriteArchive(C() / "items.pak", {Stored("k.dat", "from C")});
    std::unique_ptr<Kv::VFile> k = OpenFileOrPak("items\\k.dat");
    ASSERT_TRUE(k);
    EXPECT_EQ(ReadAll(*k), "from C");
}

TEST_F(PackedFiles, MemberPropertiesComeFromTheIndexAndTheArchive) {
    WriteArchive(A() / "maps.pak", {Compressed("sub\\deep\\f.dat", Pattern(3000)), Stored("s.dat", "stored")});
    fs::last_write_time(A() / "maps.pak",
                        std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1577836800}}));
    constexpr std::uint64_t kNewYear2020Ticks = 132223104000000000;

    std::unique_ptr<Kv::VFile> compressed = OpenFileOrPak("maps\\sub\\deep\\f.dat");
    std::unique_ptr<Kv::VFile> stored = OpenFileOrPak("maps\\s.dat");
    ASSERT_TRUE(compressed);
    ASSERT_TRUE(stored);
    const VFileProperties& c = compressed->GetProperties();
    EXPECT_EQ(c.size, 3000u);
    EXPECT_EQ(c.time, kNewYear2020Ticks);
    EXPECT_EQ(c.folder, "maps\\sub\\deep");
    EXPECT_EQ(c.name, "f.dat");
    EXPECT_EQ(c.attributes, VFileAttribute::ReadOnly);
    EXPECT_EQ(stored->GetProperties().size, 6u);
    EXPECT_EQ(stored->GetPath(), "@DOS:maps\\s.dat");
    // Packed data is read-only.
    compressed->write("x", 1);
    EXPECT_TRUE(compressed->bad());
}

TEST_F(PackedFiles, SinglePackedFileWithWrongHeaderIsPassedOver) {
    const std::string good = pakwriter::EncodeSingle("good");
    struct Case {
        const char* label;
        std::string bytes;
    };
    std::string badSecond = good;
    badSecond[5] ^= 1;
    std::string badThird = good;
    badThird[11] ^= 0x40;
    const Case cases[] = {{"empty", ""}, {"short header", good.substr(0, 15)}, {"second signature", badSecond},
                          {"third signature", badThird}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string top = "d" + std::to_string(n++);
        WriteFile(A() / top / "pak_f.dat", c.bytes);
        WriteArchive(A() / (top + ".pak"), {Stored("f.dat", "member")});
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak(top + "\\f.dat");
        ASSERT_TRUE(file) << c.label;
        EXPECT_EQ(ReadAll(*file), "member") << c.label;
    }
}

// ---- archive index ----

TEST_F(PackedFiles, FirstRecordOfANameWins) {
    WriteArchive(A() / "maps.pak",
                 {Stored("twice.dat", "first"), Compressed("twice.dat", std::string(50, 's')), Stored("z.dat", "z")});
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\twice.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(*file), "first");
}

TEST_F(PackedFiles, ZeroBytesInNamesAreSkipped) {
    WriteArchive(A() / "maps.pak", {Stored(std::string("a\0b.dat\0", 8), "ab"), Stored("", "nameless")});
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\ab.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(*file), "ab");
}

TEST_F(PackedFiles, DamagedIndexKeepsTheRecordsBeforeTheDamage) {
    const std::string whole = pakwriter::EncodeArchive({Stored("one.dat", "1"), Stored("two.dat", "2")});
    // Header 8, first record 20 + 7: cut inside the second record's fixed part.
    const std::string cutInSecond = whole.substr(0, 8 + 27 + 10);
    std::string hugeName = whole;  // the second record claims a name longer than the file
    hugeName[8 + 27 + 16] = '\xFF';
    hugeName[8 + 27 + 19] = '\x7F';
    std::string countTooHigh = whole;
    countTooHigh[4] = '\xFF';
    countTooHigh[7] = '\xFF';

    struct Case {
        const char* label;
        std::string bytes;
        bool onePresent;
        bool twoPresent;
    };
    const Case cases[] = {
        {"cut in second record", cutInSecond, true, false},
        {"name length beyond the file", hugeName, true, false},
        // The member data after the records is too short to pass for a third record.
        {"count beyond the records", countTooHigh, true, true},
        {"header only", whole.substr(0, 8), false, false},
        {"short header", whole.substr(0, 6), false, false},
        {"empty", "", false, false},
    };
    int n = 0;
    testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        const std::string top = "t" + std::to_string(n++);
        WriteFile(A() / (top + ".pak"), c.bytes);
        std::unique_ptr<Kv::VFile> one = OpenFileOrPak(top + "\\one.dat");
        EXPECT_EQ(one != nullptr, c.onePresent) << c.label;
        if (one) {
            // Offsets point past the cut, so the byte itself cannot be there; only the record is.
            EXPECT_EQ(one->GetProperties().size, 1u) << c.label;
        }
        EXPECT_EQ(OpenFileOrPak(top + "\\two.dat") != nullptr, c.twoPresent) << c.label;
    }
    testing::internal::GetCapturedStderr();
}

TEST_F(PackedFiles, WrongSignatureIsRefusedAndTriedAgainLater) {
    std::string bytes = pakwriter::EncodeArchive({Stored("f.dat", "found")});
    std::string wrong = bytes;
    wrong[0] ^= 1;
    WriteFile(A() / "maps.pak", wrong);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenFileOrPak("maps\\f.dat"));
    EXPECT_FALSE(LoadPakIndex("maps.pak", A() / "maps.pak"));
    testing::internal::GetCapturedStderr();

    // The failure was not remembered: the mended archive is read at the next lookup.
    WriteFile(A() / "maps.pak", bytes);
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\f.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(*file), "found");
}

TEST_F(PackedFiles, ForgottenIndexesAreReadAgain) {
    WriteArchive(A() / "maps.pak", {Stored("old.dat", "OLD!")});
    ASSERT_TRUE(LoadPakIndex("maps.pak", A() / "maps.pak"));
    WriteArchive(A() / "maps.pak", {Stored("new.dat", "NEW!")});
    ForgetPakIndexes();
    const PakIndex* again = LoadPakIndex("maps.pak", A() / "maps.pak");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->entries.count("new.dat"), 1u);
    EXPECT_EQ(again->entries.count("old.dat"), 0u);
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\new.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(ReadAll(*file), "NEW!");
}

TEST_F(PackedFiles, IndexIsReadOnceAndReusedAcrossOpens) {
    WriteArchive(A() / "maps.pak", {Stored("old.dat", "OLD!")});
    const PakIndex* first = LoadPakIndex("maps.pak", A() / "maps.pak");
    ASSERT_TRUE(first);
    std::unique_ptr<Kv::VFile> before = OpenFileOrPak("maps\\old.dat");
    ASSERT_TRUE(before);

    // Same length, other name: an index read again would know "new.dat", not "old.dat".
    WriteArchive(A() / "maps.pak", {Stored("new.dat", "NEW!")});
    EXPECT_EQ(LoadPakIndex("maps.pak", A() / "maps.pak"), first);
    std::unique_ptr<Kv::VFile> again = OpenFileOrPak("maps\\old.dat");
    ASSERT_TRUE(again);
    // Members read through fresh copies of the archive file, so they see its bytes now.
    EXPECT_EQ(ReadAll(*again), "NEW!");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(OpenFileOrPak("maps\\new.dat"));
    testing::internal::GetCapturedStderr();
}

struct ThreadJob {
    std::string name;
    std::string expected;
    int good = 0;
};

DWORD OpenAndReadMembers(void* parameter) {
    auto* job = static_cast<ThreadJob*>(parameter);
    for (int round = 0; round < 20; ++round) {
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak(job->name);
        if (file && ReadAll(*file) == job->expected) ++job->good;
    }
    return 0;
}

TEST_F(PackedFiles, ThreadsOpenMembersOfOneArchiveAtOnce) {
    std::vector<PakRecord> records;
    std::vector<ThreadJob> jobs(4);
    for (int i = 0; i < 4; ++i) {
        const std::string content = Pattern(20000 + 1000 * i) + std::to_string(i);
        records.push_back(i % 2 ? Stored("m" + std::to_string(i), content)
                                : Compressed("m" + std::to_string(i), content));
        jobs[i] = ThreadJob{"shared\\m" + std::to_string(i), content, 0};
    }
    WriteArchive(B() / "shared.pak", records);

    // All threads start before the index exists, so they race for the first load.
    std::vector<HANDLE> threads;
    for (ThreadJob& job : jobs) threads.push_back(testsupport::StartThread(OpenAndReadMembers, &job));
    for (HANDLE thread : threads) EXPECT_EQ(testsupport::FinishThread(thread), 0u);
    for (const ThreadJob& job : jobs) EXPECT_EQ(job.good, 20) << job.name;
}

// ---- compressed members ----

TEST_F(PackedFiles, SeeksInsideACompressedMember) {
    const std::string content = Pattern(20000);
    WriteArchive(A() / "maps.pak", {Compressed("f.dat", content)});

    struct Case {
        const char* label;
        std::size_t readFirst;  // bytes read before the seek
        std::int64_t offset;
        std::ios_base::seekdir direction;
        std::int64_t expected;  // position the seek reports
    };
    const Case cases[] = {
        {"forward inside the buffer", 10, 100, std::ios_base::cur, 110},
        {"forward past the buffer", 10, 9000, std::ios_base::cur, 9010},
        {"back inside the buffer", 4100, -50, std::ios_base::cur, 4050},
        {"back to the start after 10000", 10000, 0, std::ios_base::beg, 0},
        {"back to 5 after 10000", 10000, 5, std::ios_base::beg, 5},
        {"absolute forward", 0, 12345, std::ios_base::beg, 12345},
        {"last byte from the end", 0, -1, std::ios_base::end, 19999},
        {"from the end after reading", 15000, -10000, std::ios_base::end, 10000},
        {"to the end", 300, 0, std::ios_base::end, 20000},
        {"beyond the end", 0, 25000, std::ios_base::beg, 25000},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\f.dat");
        ASSERT_TRUE(file);
        std::string head(c.readFirst, '\0');
        file->read(head.data(), static_cast<std::streamsize>(head.size()));
        ASSERT_EQ(head, content.substr(0, c.readFirst)) << c.label;
        file->seekg(c.offset, c.direction);
        EXPECT_EQ(static_cast<std::int64_t>(file->tellg()), std::min<std::int64_t>(c.expected, 20000)) << c.label;
        // What follows is the content from there on.
        const std::size_t at = static_cast<std::size_t>(std::min<std::int64_t>(c.expected, 20000));
        EXPECT_EQ(ReadAll(*file), content.substr(at)) << c.label;
        EXPECT_FALSE(file->bad()) << c.label;
    }
}

TEST_F(PackedFiles, SeekReportsTheTargetAndFlatSeekUsesTheReadSide) {
    const std::string content = Pattern(9000);
    WriteArchive(A() / "maps.pak", {Compressed("f.dat", content)});
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\f.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->rdbuf()->pubseekoff(9500, std::ios_base::beg, std::ios_base::in), std::streampos(9500));
    // A seek of the write side alone moves nothing.
    EXPECT_EQ(file->rdbuf()->pubseekoff(10, std::ios_base::beg, std::ios_base::out), std::streampos(9000));
    kvVFile* handle = kvVFile_FromStream(file.release());
    struct Case {
        std::int32_t offset;
        int origin;
        std::size_t at;
    };
    for (const Case& c : {Case{7000, 2, 7000}, Case{-3000, 0, 4000}, Case{-1, 1, 8999}, Case{5, 7, 5}}) {
        ASSERT_TRUE(kvVFile_Seek(handle, c.offset, c.origin));
        char byte = 0;
        ASSERT_TRUE(kvVFile_Read(handle, &byte, 1)) << c.offset << " " << c.origin;
        EXPECT_EQ(byte, content[c.at]) << c.offset << " " << c.origin;
        handle->file->seekg(-1, std::ios_base::cur);
    }
    kvVFile_Close(handle);
}

TEST_F(PackedFiles, ReadsOfEverySizeDeliverTheContent) {
    const std::string content = Pattern(300000);
    WriteArchive(A() / "maps.pak", {Compressed("f.dat", content)});
    // Small reads go through the get area, large ones straight to the caller; mixed, they must agree.
    for (std::size_t chunk : {1u, 1000u, 4095u, 4096u, 4097u, 65536u, 1000000u}) {
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\f.dat");
        ASSERT_TRUE(file);
        std::string got;
        std::string block(chunk, '\0');
        std::size_t step = 0;
        while (file->read(block.data(), static_cast<std::streamsize>(std::min(chunk, 1 + step * 3000)))) {
            got.append(block.data(), static_cast<std::size_t>(file->gcount()));
            ++step;
        }
        got.append(block.data(), static_cast<std::size_t>(file->gcount()));
        EXPECT_TRUE(file->eof()) << chunk;
        EXPECT_FALSE(file->bad()) << chunk;
        EXPECT_TRUE(got == content) << chunk << ": " << got.size() << " bytes";
    }
}

TEST_F(PackedFiles, CloneStartsAtTheBeginningAndReadsOnItsOwn) {
    const std::string content = Pattern(10000);
    WriteArchive(A() / "maps.pak", {Compressed("c.dat", content), Stored("s.dat", content)});
    for (const char* name : {"maps\\c.dat", "maps\\s.dat"}) {
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak(name);
        ASSERT_TRUE(file);
        file->seekg(6000);
        std::unique_ptr<Kv::VFile> clone = file->Clone();
        ASSERT_TRUE(clone);
        EXPECT_EQ(ReadAll(*clone), content) << name;
        EXPECT_EQ(ReadAll(*file), content.substr(6000)) << name;
        EXPECT_EQ(clone->GetPath(), file->GetPath());
    }
}

// A member whose data is damaged must not read as a short, healthy file.
TEST_F(PackedFiles, DamagedCompressedMemberReportsTheReadFailure) {
    const std::string content = Pattern(50000);
    PakRecord flipped = Compressed("flipped.dat", content);
    for (std::size_t i = flipped.data.size() / 2; i < flipped.data.size() / 2 + 16; ++i) flipped.data[i] ^= 0x5A;
    PakRecord truncated = Compressed("truncated.dat", content);
    truncated.data.resize(truncated.data.size() / 2);
    PakRecord overpromised = Compressed("overpromised.dat", content);
    overpromised.size += 100;  // the stream ends cleanly before the size the index gives
    WriteArchive(A() / "maps.pak", {flipped, truncated, overpromised, Compressed("fine.dat", content)});

    for (const char* member : {"flipped.dat", "truncated.dat", "overpromised.dat"}) {
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak(std::string("maps\\") + member);
        ASSERT_TRUE(file) << member;
        Kv::VFile* stream = file.get();
        kvVFile* handle = kvVFile_FromStream(file.release());
        std::string bytes(stream->GetProperties().size, '\0');
        EXPECT_FALSE(kvVFile_Read(handle, bytes.data(), bytes.size())) << member;
        EXPECT_TRUE(stream->bad()) << member;
        // Reading on changes nothing and logs nothing more.
        stream->clear();
        char more[100];
        stream->read(more, sizeof more);
        kvVFile_Close(handle);

        const std::string log = ErrorLog();
        const std::size_t lineStart = log.rfind('\n', log.find(member));
        const std::string line = log.substr(lineStart + 1, log.find('\n', log.find(member)) - lineStart - 1);
        EXPECT_EQ(Count(log, member), 1u) << member << "\n" << log;
        EXPECT_NE(line.find("@E"), std::string::npos) << line;
        EXPECT_NE(line.find((A() / "maps.pak").string()), std::string::npos) << line;
    }
    EXPECT_EQ(ReadThroughHandle(OpenFileOrPak("maps\\fine.dat")), content);
    EXPECT_EQ(Count(ErrorLog(), "fine.dat"), 0u);
}

TEST_F(PackedFiles, DamagedSinglePackedFileReportsTheReadFailure) {
    std::string bytes = pakwriter::EncodeSingle(Pattern(40000));
    bytes.resize(bytes.size() - 200);
    WriteFile(A() / "maps" / "pak_cut.dat", bytes);
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\cut.dat");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetProperties().size, 40000u);
    const std::string got = ReadAll(*file);
    EXPECT_LT(got.size(), 40000u);
    EXPECT_TRUE(file->bad());
    const std::string log = ErrorLog();
    EXPECT_EQ(Count(log, "pak_cut.dat"), 1u) << log;
    EXPECT_NE(log.find("@E"), std::string::npos) << log;
}

TEST_F(PackedFiles, ReadingPastTheEndOfAHealthyMemberIsNoFailure) {
    WriteArchive(A() / "maps.pak", {Compressed("f.dat", Pattern(5000))});
    std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\f.dat");
    ASSERT_TRUE(file);
    std::string bytes(6000, '\0');
    file->read(bytes.data(), 6000);
    EXPECT_EQ(file->gcount(), 5000);
    EXPECT_TRUE(file->eof());
    EXPECT_FALSE(file->bad());
    EXPECT_EQ(ErrorLog().find("VFILEPAK"), std::string::npos);
}

// ---- stored members ----

TEST_F(PackedFiles, StoredMembersAreNeverInflated) {
    // Both a valid zlib stream and bytes that are none read back exactly as stored.
    const std::string zlibBytes = pakwriter::Deflate("hidden text that must not come out");
    const std::string raw = std::string("\x78\x9C\x00\xFF junk", 9);
    WriteArchive(A() / "maps.pak", {Stored("zlib.dat", zlibBytes), Stored("raw.dat", raw), Stored("empty.dat", "")});
    EXPECT_EQ(ReadThroughHandle(OpenFileOrPak("maps\\zlib.dat")), zlibBytes);
    EXPECT_EQ(ReadThroughHandle(OpenFileOrPak("maps\\raw.dat")), raw);
    std::unique_ptr<Kv::VFile> empty = OpenFileOrPak("maps\\empty.dat");
    ASSERT_TRUE(empty);
    EXPECT_EQ(ReadAll(*empty), "");
}

TEST_F(PackedFiles, SeeksInsideAStoredMember) {
    const std::string content = "0123456789abcdefghij";
    WriteArchive(A() / "maps.pak", {Stored("a.dat", "before"), Stored("f.dat", content), Stored("z.dat", "after")});
    struct Case {
        const char* label;
        std::size_t readFirst;
        std::int64_t offset;
        std::ios_base::seekdir direction;
        std::size_t expected;
    };
    const Case cases[] = {
        {"from the beginning", 3, 12, std::ios_base::beg, 12},
        {"forward", 3, 4, std::ios_base::cur, 7},
        {"back", 10, -8, std::ios_base::cur, 2},
        {"from the end", 0, -3, std::ios_base::end, 17},
        {"before the beginning lands at the end", 4, -5, std::ios_base::beg, 20},
        {"beyond the end lands at the end", 0, 5, std::ios_base::end, 20},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\f.dat");
        ASSERT_TRUE(file);
        std::string head(c.readFirst, '\0');
        file->read(head.data(), static_cast<std::streamsize>(head.size()));
        file->seekg(c.offset, c.direction);
        EXPECT_EQ(static_cast<std::size_t>(file->tellg()), c.expected) << c.label;
        EXPECT_EQ(ReadAll(*file), content.substr(c.expected)) << c.label;
    }
}

TEST_F(PackedFiles, StoredMemberBeyondTheArchiveEndReportsTheReadFailure) {
    std::string bytes = pakwriter::EncodeArchive({Stored("f.dat", Pattern(1000))});
    bytes.resize(bytes.size() - 10);
    WriteFile(A() / "maps.pak", bytes);
    EXPECT_EQ(ReadThroughHandle(OpenFileOrPak("maps\\f.dat")), "<failed>");
    const std::string log = ErrorLog();
    EXPECT_EQ(Count(log, "f.dat"), 1u) << log;
    EXPECT_NE(log.find("@E"), std::string::npos) << log;
}

// ---- reads across steps and blocks ----

// The same reads and seeks on the three kinds of packed file, each bigger than
// four steps: a compressed member (whose compressed bytes span several steps
// too), a stored member with another member's bytes right after it, and a single
// packed file.
class PackedSteps : public PackedFiles {
protected:
    void SetUp() override {
        PackedFiles::SetUp();
        content = Noisy(300007);
        PakRecord compressed = Compressed("c.dat", content);
        ASSERT_GT(compressed.data.size(), 2 * kStep);
        WriteArchive(A() / "maps.pak", {compressed, Stored("s.dat", content), Stored("next.dat", Pattern(kStep))});
        WriteFile(A() / "gfx" / "pak_single.dat", pakwriter::EncodeSingle(content));
    }

    std::string content;
    const char* const names[3] = {"maps\\c.dat", "maps\\s.dat", "gfx\\single.dat"};
};

TEST_F(PackedSteps, ReadsAndSeeksAcrossStepBoundaries) {
    const auto S = static_cast<std::int64_t>(kStep);
    const auto N = static_cast<std::int64_t>(content.size());
    const auto beg = std::ios_base::beg, cur = std::ios_base::cur, end = std::ios_base::end;
    struct Case {
        const char* label;
        std::vector<ScriptStep> script;
    };
    const Case cases[] = {
        {"odd reads straddling each step", {Read(S - 1), Read(3), Read(S + 1), Read(1), Read(70001), Read(N)}},
        {"single bytes over a step", {Seek(S - 2, beg), Read(4, 1), Read(2 * S + 5), Read(N, 4099)}},
        {"back into the current step", {Read(70000, 1000), Seek(66000, beg), Read(10000), Read(N, 777)}},
        {"back before the current step",
         {Read(140000, 999), Seek(60000, beg), Read(20000, 333), Seek(-50000, cur), Read(1000), Read(N)}},
        {"back by one across a step", {Read(S, 100), Seek(-1, cur), Read(2), Seek(S - 1, beg), Read(3, 1)}},
        {"forward past several steps", {Read(100), Seek(280000, beg), Read(30000)}},
        {"forward from the middle of a step", {Read(70000, 7000), Seek(3 * S + 7, cur), Read(5000, 1001), Read(N)}},
        {"from the end across a step", {Seek(-(S + 3), end), Read(S + 3, 4097), Read(1)}},
        {"past the end and back", {Seek(N + 5000, beg), Read(10), Seek(S - 1, beg), Read(2), Seek(0, end), Read(1)}},
        {"before the start lands at the end", {Read(70000, 500), Seek(-5, beg), Read(1), Seek(5, beg), Read(S)}},
        {"small read, then one large", {Read(10), Read(1 << 20)}},
        {"whole step, then a step back", {Read(2 * S), Seek(-10, cur), Read(20), Read(S - 1), Seek(-S, cur), Read(N)}},
        {"a step in pieces, whole steps, back a little", {Read(S, 100), Read(2 * S), Seek(-10, cur), Read(20)}},
    };
    for (const char* name : names) {
        for (const Case& c : cases) {
            std::unique_ptr<Kv::VFile> file = OpenFileOrPak(name);
            ASSERT_TRUE(file) << name;
            RunScript(*file, content, c.script, std::string(name) + ": " + c.label);
        }
    }
    EXPECT_EQ(ErrorLog().find("VFILEPAK"), std::string::npos);
}

TEST_F(PackedSteps, EveryReadSizeEndsExactlyAtTheMemberEnd) {
    // The stored member's neighbour follows it in the archive: none of its bytes may come along.
    for (const char* name : names) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{4096}, kStep - 1, kStep, kStep + 1, std::size_t{1} << 20}) {
            std::unique_ptr<Kv::VFile> file = OpenFileOrPak(name);
            ASSERT_TRUE(file) << name;
            const std::string got = ReadInPieces(*file, piece);
            EXPECT_TRUE(file->eof()) << name << " " << piece;
            EXPECT_FALSE(file->bad()) << name << " " << piece;
            EXPECT_EQ(got.size(), content.size()) << name << " " << piece;
            EXPECT_TRUE(got == content) << name << " " << piece;
        }
    }
}

TEST_F(PackedSteps, CloneInTheMiddleOfAStepReadsOnItsOwn) {
    for (const char* name : names) {
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak(name);
        ASSERT_TRUE(file) << name;
        // Small reads leave the rest of the second step waiting in the file.
        std::string head(70001, '\0');
        for (std::size_t at = 0; at < head.size(); at += 1000)
            file->read(head.data() + at, static_cast<std::streamsize>(std::min<std::size_t>(1000, head.size() - at)));
        ASSERT_TRUE(head == content.substr(0, head.size())) << name;
        std::unique_ptr<Kv::VFile> clone = file->Clone();
        ASSERT_TRUE(clone) << name;
        EXPECT_EQ(clone->GetProperties().size, content.size()) << name;

        // Turn about, so that neither one's reading moves the other.
        std::string a(100, '\0'), b(100, '\0');
        clone->read(a.data(), 100);
        file->read(b.data(), 100);
        EXPECT_EQ(a, content.substr(0, 100)) << name;
        EXPECT_EQ(b, content.substr(70001, 100)) << name;
        clone->seekg(200000);
        EXPECT_EQ(static_cast<std::size_t>(file->tellg()), 70101u) << name;
        EXPECT_TRUE(ReadAll(*file) == content.substr(70101)) << name;
        EXPECT_TRUE(ReadAll(*clone) == content.substr(200000)) << name;
        EXPECT_FALSE(file->bad()) << name;
        EXPECT_FALSE(clone->bad()) << name;
    }
}

// An archive cut in the middle of a step: each read size delivers every byte the
// file still holds and no more, then fails with one log line that gives the count.
TEST_F(PackedFiles, ArchiveCutInTheMiddleOfAStepFailsAfterTheBytesItHolds) {
    const std::string content = Noisy(300007);
    const std::size_t cut = kStep + 30000;  // bytes of the member left in the file
    struct Kind {
        const char* member;
        PakRecord record;
    };
    const Kind kinds[] = {{"c.dat", Compressed("c.dat", content)}, {"s.dat", Stored("s.dat", content)}};
    for (const Kind& kind : kinds) {
        // What the bytes left in the file give: all of them inflated at once, or as they are.
        std::size_t held = cut;
        if (kind.record.data.size() != content.size()) {
            held = Inflatable(kind.record.data.substr(0, cut), content.size());
            ASSERT_GT(held, kStep);
            ASSERT_LT(held, content.size());
        }
        const std::string top = std::string("cut_") + kind.member[0];
        std::string bytes = pakwriter::EncodeArchive({kind.record});
        bytes.resize(bytes.size() - kind.record.data.size() + cut);
        WriteFile(A() / (top + ".pak"), bytes);
        const std::string name = top + "\\" + kind.member;
        const std::string count = "after " + std::to_string(held) + " of " + std::to_string(content.size()) + " bytes";

        for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, kStep - 1, kStep, std::size_t{70001},
                                  std::size_t{1} << 20}) {
            const std::string label = name + " in pieces of " + std::to_string(piece);
            const std::size_t linesBefore = Count(ErrorLog(), kind.member);
            std::unique_ptr<Kv::VFile> file = OpenFileOrPak(name);
            ASSERT_TRUE(file) << label;
            const std::string got = ReadInPieces(*file, piece);
            EXPECT_TRUE(file->bad()) << label;
            EXPECT_EQ(got.size(), held) << label;
            EXPECT_TRUE(got == content.substr(0, got.size())) << label;

            // From the start again: the same bytes, the same failure, no second line.
            file->clear();
            file->seekg(0);
            const std::string again = ReadInPieces(*file, piece);
            EXPECT_TRUE(file->bad()) << label;
            EXPECT_TRUE(again == got) << label;

            const std::string log = ErrorLog();
            EXPECT_EQ(Count(log, kind.member), linesBefore + 1) << label << "\n" << log;
            const std::size_t line = log.rfind(kind.member);
            ASSERT_NE(line, std::string::npos) << label;
            const std::string last = log.substr(line, log.find('\n', line) - line);
            EXPECT_NE(last.find(count), std::string::npos) << label << ": " << last;
            EXPECT_NE(last.find((A() / (top + ".pak")).string()), std::string::npos) << last;
        }
    }
}

// Damage found while inflating ahead of the reader: the reader first gets every
// byte before it, whatever the size of its reads, then the failure.
TEST_F(PackedFiles, DamagedMemberGivesEveryByteBeforeTheDamageWhateverTheReadSize) {
    const std::string content = Noisy(300007);
    // Inside the fourth step of inflated bytes and the second of compressed ones.
    const std::size_t good = 3 * kStep + 4321;
    const PakRecord record{"f.dat", static_cast<std::uint32_t>(content.size()), DeflateDamagedAt(content, good)};
    ASSERT_EQ(Inflatable(record.data, content.size()), good);
    ASSERT_GT(record.data.size() / 2, kStep);
    WriteArchive(A() / "maps.pak", {record});
    const std::string count = "after " + std::to_string(good) + " of " + std::to_string(content.size()) + " bytes";

    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, kStep - 1, kStep, std::size_t{70001},
                              std::size_t{1} << 20}) {
        const std::size_t linesBefore = Count(ErrorLog(), "f.dat");
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\f.dat");
        ASSERT_TRUE(file) << piece;
        const std::string got = ReadInPieces(*file, piece);
        EXPECT_TRUE(file->bad()) << piece;
        EXPECT_EQ(got.size(), good) << piece;
        EXPECT_TRUE(got == content.substr(0, got.size())) << piece;
        const std::string log = ErrorLog();
        EXPECT_EQ(Count(log, "f.dat"), linesBefore + 1) << piece << "\n" << log;
        const std::size_t line = log.rfind("f.dat");
        ASSERT_NE(line, std::string::npos) << piece;
        EXPECT_NE(log.substr(line, log.find('\n', line) - line).find(count), std::string::npos) << piece;
    }
}

// Compressed data cut short, at each of the last bytes before its checksum: when
// the input runs out zlib may still hold a match to copy out, and every read size
// gets those bytes too before the failure.
TEST_F(PackedFiles, CompressedDataCutShortGivesAllItHoldsAtEveryReadSize) {
    // A run of one letter across the end of the first step, coded as long matches,
    // and all the compressed bytes in one step.
    const std::string content = Noisy(kStep - 300) + std::string(5000, 'a');
    const std::string whole = pakwriter::Deflate(content);
    std::vector<PakRecord> records;
    std::vector<std::size_t> held;
    for (std::size_t cut = whole.size() - 48; cut < whole.size() - 4; ++cut) {
        records.push_back({"cut" + std::to_string(cut), static_cast<std::uint32_t>(content.size()), whole.substr(0, cut)});
        held.push_back(Inflatable(records.back().data, content.size()));
    }
    WriteArchive(A() / "maps.pak", records);
    testing::internal::CaptureStderr();
    for (std::size_t i = 0; i < records.size(); ++i) {
        for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, kStep, std::size_t{1} << 20}) {
            const std::string label = records[i].name + " in pieces of " + std::to_string(piece);
            std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\" + records[i].name);
            ASSERT_TRUE(file) << label;
            const std::string got = ReadInPieces(*file, piece);
            EXPECT_EQ(got.size(), held[i]) << label;
            EXPECT_TRUE(got == content.substr(0, got.size())) << label;
            // Cut before its checksum, a member is not whole even when every byte decodes.
            EXPECT_TRUE(file->bad()) << label;
        }
    }
    testing::internal::GetCapturedStderr();
}

// Damage that still decodes (a byte changed inside a stored block) hands out wrong bytes;
// the data's checksum shows it, and the read that takes the last bytes fails.
TEST_F(PackedFiles, DamageThatDecodesFailsTheChecksum) {
    const std::string content = Noisy(3 * kStep);  // noise: deflate keeps it in stored blocks
    std::string data = pakwriter::Deflate(content);
    data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0x20);
    WriteArchive(A() / "maps.pak", {{"flip.dat", static_cast<std::uint32_t>(content.size()), data},
                                    {"good.dat", static_cast<std::uint32_t>(content.size()), pakwriter::Deflate(content)}});
    testing::internal::CaptureStderr();
    for (std::size_t piece : {std::size_t{1}, std::size_t{1000}, kStep, std::size_t{1} << 20}) {
        const std::size_t linesBefore = Count(ErrorLog(), "flip.dat");
        std::unique_ptr<Kv::VFile> file = OpenFileOrPak("maps\\flip.dat");
        ASSERT_TRUE(file) << piece;
        const std::string got = ReadInPieces(*file, piece);
        EXPECT_EQ(got.size(), content.size()) << piece;
        EXPECT_NE(got, content) << piece;
        EXPECT_TRUE(file->bad()) << piece;
        const std::string log = ErrorLog();
        EXPECT_EQ(Count(log, "flip.dat"), linesBefore + 1) << piece << "\n" << log;
        EXPECT_NE(log.find("incorrect data check"), std::string::npos) << log;

        std::unique_ptr<Kv::VFile> good = OpenFileOrPak("maps\\good.dat");
        ASSERT_TRUE(good) << piece;
        EXPECT_EQ(ReadInPieces(*good, piece), content) << piece;
        EXPECT_FALSE(good->bad()) << piece;
    }
    testing::internal::GetCapturedStderr();
}

}  // namespace
