/*
 * Checks kvVFile_ReadLine on memory, disk and failing streams. A successful read answers 1, drops
 * one carriage return before the line feed, ends the line with a line feed if there is room, and
 * fills the rest of the buffer with zeros. A line too long for the buffer is cut to size - 1
 * characters and its remainder is consumed, so the next read starts on the next line. ReadAllLines
 * collects whole buffers and Padded builds the expected ones, so the padding is compared along
 * with the text.
 */
#include "engine/Engine/textline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/vfile.h"
#include "tests/support/engineerrors.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace {

using testfiles::VFileHandle;

// The memory kind reads the caller's bytes in place: text must outlive the handle.
VFileHandle MemoryHandle(std::string_view text) {
    VFileMemory memory{text.data(), text.size()};
    return VFileHandle(kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, nullptr, &memory, VFileOpen::ReadOnly));
}

// Each line as the whole buffer (with its zero padding), until the reader answers 0.
std::vector<std::string> ReadAllLines(kvVFile* handle, std::int32_t size) {
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<std::size_t>(size), 'x');
    // The limit of 20 lines stops a reader that never reports the end; the comparison then fails
    // instead of the loop running on.
    while (lines.size() < 20 && kvVFile_ReadLine(handle, buffer.data(), size) == 1) {
        // The length is passed explicitly, because building the string from the pointer alone
        // would stop at the first zero and hide the padding.
        lines.emplace_back(buffer.data(), buffer.size());
        buffer.assign(buffer.size(), 'x');  // so that missing padding shows
    }
    return lines;
}

// The text padded with zero bytes to the buffer size.
std::string Padded(std::string text, std::size_t size) {
    // Would also shorten a text longer than the buffer, so expected lines must already be cut to
    // fit.
    text.resize(size, '\0');
    return text;
}

TEST(TextLine, ReadsLinesIntoTheBuffer) {
    // The lengths sit around a 32-byte buffer. 30 letters, the line feed and a zero fill it
    // exactly; 31 letters leave room only for the zero; of 40 letters 31 are kept and 9 are thrown
    // away.
    const std::string forty(40, 'a');
    const std::string thirtyOne(31, 'b');
    const std::string thirty(30, 'c');
    // A last line without a line feed still comes back with one, and a final line feed does not
    // produce an extra empty line. In a one-byte buffer only the terminating zero fits, yet each
    // read uses up a whole line.
    const struct {
        const char* name;
        std::string content;
        std::int32_t size;
        std::vector<std::string> lines;  // before padding
    } cases[] = {
        {"line feeds", "abc\ndef\n", 32, {"abc\n", "def\n"}},
        {"carriage return dropped", "abc\r\ndef\r\n", 32, {"abc\n", "def\n"}},
        {"only one carriage return dropped", "a\r\r\n", 32, {"a\r\n"}},
        {"inner carriage return kept", "a\rb\n", 32, {"a\rb\n"}},
        {"last line without a line feed", "abc\ndef", 32, {"abc\n", "def\n"}},
        {"empty lines", "\n\r\n\n", 32, {"\n", "\n", "\n"}},
        {"empty file", "", 32, {}},
        {"long line cut, rest consumed", forty + "\nnext\n", 32, {forty.substr(0, 31), "next\n"}},
        {"size - 1 characters lose the line feed", thirtyOne + "\n", 32, {thirtyOne}},
        {"size - 2 characters fit", thirty + "\n", 32, {thirty + "\n"}},
        {"carriage return of a cut line", forty + "\r\n", 32, {forty.substr(0, 31)}},
        {"one-byte buffer", "abc\ndef\n", 1, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VFileHandle handle = MemoryHandle(c.content);
        ASSERT_NE(handle, nullptr);
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) expected.push_back(Padded(line, static_cast<std::size_t>(c.size)));
        EXPECT_EQ(ReadAllLines(handle.get(), c.size), expected);
    }
}

TEST(TextLine, AZeroByteInTheLineEndsTheCopy) {
    // The length of 9 is needed because the literal would otherwise end at its inner zero.
    const std::string content("ab\0cd\nef\n", 9);
    VFileHandle handle = MemoryHandle(content);
    ASSERT_NE(handle, nullptr);
    // Everything after the zero is lost, including the line feed, but it is still consumed: the
    // second read starts at "ef".
    EXPECT_EQ(ReadAllLines(handle.get(), 8), (std::vector<std::string>{Padded("ab", 8), Padded("ef\n", 8)}));
}

TEST(TextLine, AFailedOrMissingStreamLeavesTheBufferUntouched) {
    VFileHandle failed = MemoryHandle("abc\n");
    ASSERT_NE(failed, nullptr);
    // Fails the stream before anything is read, so the text in it must not be delivered.
    failed->file->setstate(std::ios::failbit);

    kvVFile noFile;  // a handle with neither file nor folder
    for (kvVFile* handle : {failed.get(), &noFile, static_cast<kvVFile*>(nullptr)}) {
        char buffer[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
        EXPECT_EQ(kvVFile_ReadLine(handle, buffer, sizeof buffer), 0);
        EXPECT_EQ(std::string(buffer, sizeof buffer), "xxxxxxxx");
    }
}

TEST(TextLine, TheEndOfTheFileAnswersZeroWithTheBufferUntouched) {
    VFileHandle handle = MemoryHandle("last\n");
    ASSERT_NE(handle, nullptr);
    char buffer[8];
    ASSERT_EQ(kvVFile_ReadLine(handle.get(), buffer, sizeof buffer), 1);
    // Overwrites the first line, so that any write by the next call, even of zeros only, would
    // show.
    std::string(7, 'x').copy(buffer, 7);
    EXPECT_EQ(kvVFile_ReadLine(handle.get(), buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer, 7), "xxxxxxx");
    // The end is a lasting state: asking again gives the same answer.
    EXPECT_EQ(kvVFile_ReadLine(handle.get(), buffer, sizeof buffer), 0);
}

// Hands out its text, then fails the way a broken device read does.
class FailingFile : public Kv::VFile {
public:
    // The buffer is attached in the body because members are built after the base class, so it
    // does not exist yet when the base is constructed.
    explicit FailingFile(std::string text) : buffer_(std::move(text)) { rdbuf(&buffer_); }
    std::unique_ptr<Kv::VFile> Clone() const override { return nullptr; }
    VFileProperties& GetProperties() override { return properties_; }
    std::string GetPath() const override { return ""; }

private:
    class Buffer : public std::streambuf {
    public:
        // The read pointers must refer to the member, not to the parameter, which is moved from
        // and gone after construction. The whole text is available at once.
        explicit Buffer(std::string text) : text_(std::move(text)) { setg(text_.data(), text_.data(), text_.data() + text_.size()); }

    protected:
        // Called only when the text is used up. Standard stream reads catch such an exception and
        // set badbit, unless the stream is told to rethrow it.
        int_type underflow() override { throw std::runtime_error("device read failed"); }

    private:
        std::string text_;
    };

    Buffer buffer_;
    VFileProperties properties_;
};

TEST(TextLine, AReadFailureAnswersZero) {
    VFileHandle handle(kvVFile_FromStream(new FailingFile("whole\nrest")));
    ASSERT_NE(handle, nullptr);
    char buffer[16];
    ASSERT_EQ(kvVFile_ReadLine(handle.get(), buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "whole\n");
    // The letters of "rest" arrive before the failure, but are not handed out as a line; at a
    // normal end of file they would be.
    EXPECT_EQ(kvVFile_ReadLine(handle.get(), buffer, sizeof buffer), 0);
    EXPECT_EQ(kvVFile_ReadLine(handle.get(), buffer, sizeof buffer), 0);
}

TEST(TextLine, NoBufferAnswersZeroAndLogs) {
    VFileHandle handle = MemoryHandle("abc\n");
    ASSERT_NE(handle, nullptr);
    testsupport::EngineErrors errors;
    char buffer[4];
    // A size of zero and a null buffer are refused separately, each with its own log entry, hence
    // the count of 2.
    EXPECT_EQ(kvVFile_ReadLine(handle.get(), buffer, 0), 0);
    EXPECT_EQ(kvVFile_ReadLine(handle.get(), nullptr, 4), 0);
    EXPECT_EQ(errors.Count(), 2);
    EXPECT_TRUE(errors.Has("kvVFile_ReadLine: no buffer"));
    // Nothing was consumed.
    EXPECT_EQ(kvVFile_ReadLine(handle.get(), buffer, sizeof buffer), 1);
    // Four bytes hold three letters and the zero, so the line feed is dropped.
    EXPECT_STREQ(buffer, "abc");
}

// The disk kind reads through its own buffering; lines must come out the same.
class TextLineDisk : public testfiles::SearchFolderTest {};

TEST_F(TextLineDisk, ReadsADiskFile) {
    testfiles::WriteFile(A() / "lines.txt", "first\r\nsecond\n\nthird");
    VFileHandle handle(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "lines.txt", nullptr, VFileOpen::ReadOnly));
    ASSERT_NE(handle, nullptr);
    // One file covers a carriage return, an empty line and an unterminated last line, which gets
    // its line feed added here too.
    EXPECT_EQ(ReadAllLines(handle.get(), 16),
              (std::vector<std::string>{Padded("first\n", 16), Padded("second\n", 16), Padded("\n", 16),
                                        Padded("third\n", 16)}));
}

}  // namespace
