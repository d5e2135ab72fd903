/*
 * Tests the read, skip and end-of-file callbacks that let stb_image decode from an open file
 * handle. A fixture opens a handle, and kvVFile_ImageCallbacks fills a source record and the
 * callback table from it. The callbacks then work through that record, whose delivered count
 * tracks the position and is compared with size to find the end. One fixture runs on memory files
 * and the other on disk files, and both finish with the real decoder on good, cut or misleading
 * pictures.
 */
#include "host/vfile_image.h"

#include <gtest/gtest.h>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "base/paths.h"
#include "tests/support/tempfolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A unique_ptr does not call its deleter when it holds null, so a failed open never reaches
// kvVFile_Close through here.
struct HandleDeleter {
    void operator()(kvVFile* handle) const { kvVFile_Close(handle); }
};
using Handle = std::unique_ptr<kvVFile, HandleDeleter>;

Handle MemoryHandle(const std::string& bytes) {
    // The record holds a pointer into the caller's string, not a copy, which is why Open first
    // stores the bytes in the fixture and passes that string.
    VFileMemory memory{bytes.data(), bytes.size()};
    return Handle(kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, nullptr, &memory, VFileOpen::ReadOnly));
}

// Bytes 0, 1, 2, ... (mod 256).
std::string Counting(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i);
    return bytes;
}

class ImageSource : public ::testing::Test {
protected:
    void Open(const std::string& bytes) {
        content = bytes;
        handle = MemoryHandle(content);
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(kvVFile_ImageCallbacks(handle.get(), &source, &callbacks));
    }

    // Declared before the handle, so it is destroyed after it and the bytes outlast the handle
    // that was opened on them.
    std::string content;
    Handle handle;
    VFileImageSource source;
    stbi_io_callbacks callbacks{};
};

TEST_F(ImageSource, FillsTheRecordFromTheHandle) {
    Open(Counting(100));
    EXPECT_EQ(source.handle, handle.get());
    EXPECT_EQ(source.size, 100u);
    EXPECT_EQ(source.delivered, 0u);
    EXPECT_EQ(callbacks.read, &VFileImageRead);
    EXPECT_EQ(callbacks.skip, &VFileImageSkip);
    EXPECT_EQ(callbacks.eof, &VFileImageEof);
}

TEST_F(ImageSource, RefusesAHandleWithoutAFile) {
    VFileImageSource untouched;
    // A value that filling the record would overwrite: finding 7 again proves that a refusal
    // leaves the record alone.
    untouched.delivered = 7;
    stbi_io_callbacks none{};
    EXPECT_FALSE(kvVFile_ImageCallbacks(nullptr, &untouched, &none));
    // This handle exists but no file was opened in it, so the refusal must come from looking
    // inside it and not just from a null check.
    Handle folder(new kvVFile);
    EXPECT_FALSE(kvVFile_ImageCallbacks(folder.get(), &untouched, &none));
    EXPECT_EQ(untouched.delivered, 7u);
    EXPECT_EQ(none.read, nullptr);
}

TEST_F(ImageSource, HundredByteFileAskedForMoreDeliversWhatItHolds) {
    Open(Counting(100));
    EXPECT_EQ(VFileImageEof(&source), 0);

    char buffer[128];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    // Asked for 128 bytes with 100 there, the callback returns the smaller count and does not
    // treat the short read as an error.
    EXPECT_EQ(VFileImageRead(&source, buffer, 128), 100);
    EXPECT_EQ(std::string(buffer, 100), content);
    EXPECT_EQ(buffer[100], '#');  // nothing written past what was delivered
    EXPECT_EQ(source.delivered, 100u);

    EXPECT_EQ(VFileImageRead(&source, buffer, 128), 0);
    EXPECT_EQ(VFileImageEof(&source), 1);
}

TEST_F(ImageSource, ReadsInPiecesAndCountsDelivered) {
    Open(Counting(10));
    char buffer[4];
    EXPECT_EQ(VFileImageRead(&source, buffer, 4), 4);
    EXPECT_EQ(VFileImageRead(&source, buffer, 4), 4);
    EXPECT_EQ(buffer[0], 4);
    EXPECT_EQ(VFileImageEof(&source), 0);
    // Of the 10 bytes 8 are gone, so this read gives 2. It fills buffer[0] and buffer[1] with 8
    // and 9 and leaves the rest of the buffer from the read before.
    EXPECT_EQ(VFileImageRead(&source, buffer, 4), 2);
    EXPECT_EQ(buffer[1], 9);
    EXPECT_EQ(source.delivered, 10u);
    EXPECT_EQ(VFileImageEof(&source), 1);
    EXPECT_EQ(VFileImageRead(&source, buffer, 0), 0);
    // A negative count is answered like zero, before it could turn into a huge unsigned length.
    EXPECT_EQ(VFileImageRead(&source, buffer, -3), 0);
}

// The count can be followed through the test: skip 20 and read 1 gives 21, back 11 gives 10, read
// 1 gives 11, and 39 more gives 50, the size. Each byte equals its offset, so the value read
// confirms the position.
TEST_F(ImageSource, SkipMovesBothWaysAndCountsDelivered) {
    Open(Counting(50));
    char byte = 0;
    VFileImageSkip(&source, 20);
    EXPECT_EQ(source.delivered, 20u);
    ASSERT_EQ(VFileImageRead(&source, &byte, 1), 1);
    EXPECT_EQ(byte, 20);

    VFileImageSkip(&source, -11);
    EXPECT_EQ(source.delivered, 10u);
    ASSERT_EQ(VFileImageRead(&source, &byte, 1), 1);
    EXPECT_EQ(byte, 10);

    // Skipping onto the end answers end-of-file without a read.
    VFileImageSkip(&source, 39);
    EXPECT_EQ(VFileImageEof(&source), 1);
}

TEST_F(ImageSource, ReadAfterSkippingPastTheEndDeliversNothing) {
    Open(Counting(10));
    VFileImageSkip(&source, 15);  // the memory file stops at its end
    char buffer[8];
    EXPECT_EQ(VFileImageRead(&source, buffer, 8), 0);
    EXPECT_EQ(VFileImageEof(&source), 1);
}

// The context is the string that collects the output. Appending keeps the result right however
// many pieces the encoder hands over.
void AppendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

TEST_F(ImageSource, DecoderReadsAPngThroughAMemoryFile) {
    // 3 x 2 RGBA pixels, each channel distinct.
    const int width = 3, height = 2;
    std::vector<unsigned char> pixels(width * height * 4);
    // The 24 bytes run 5, 16, 27 and so on, and the last, 258, wraps to 2. No two are alike, so
    // swapped channels, pixels or rows would show in the comparison.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 11 + 5);
    std::string png;
    ASSERT_NE(stbi_write_png_to_func(AppendTo, &png, width, height, 4, pixels.data(), width * 4), 0);
    Open(png);

    int w = 0, h = 0, channels = 0;
    stbi_uc* decoded = stbi_load_from_callbacks(&callbacks, &source, &w, &h, &channels, 4);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    // The last argument of the load asks for 4 channels in the result, while this variable
    // receives the number the file itself has.
    EXPECT_EQ(channels, 4);
    // PNG is lossless, so the pixels must match exactly.
    EXPECT_EQ(std::vector<unsigned char>(decoded, decoded + pixels.size()), pixels);
    stbi_image_free(decoded);
}

TEST_F(ImageSource, DecoderRefusesBytesThatAreNoImage) {
    Open("this is no image at all, just text");
    int w = 0, h = 0, channels = 0;
    EXPECT_EQ(stbi_load_from_callbacks(&callbacks, &source, &w, &h, &channels, 4), nullptr);
}

// A disk file lets its position run past the end, where it no longer equals the size: the
// callbacks must still find the end from what they handed out, and answer at once there.
class DiskImageSource : public ::testing::Test {
protected:
    void Open(const std::string& bytes) {
        {
            // The block closes the stream, so the bytes are on disk before the handle is opened.
            std::ofstream out(folder / "image.bin", std::ios::binary);
            out << bytes;
        }
        // Disk names resolve under the search and base folders.
        ASSERT_TRUE(SetSearchFolders({folder.path().string()}));
        ASSERT_TRUE(SetBaseFolder(folder.path().string()));
        system.reset(kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr,
                                           VFileOpen::ReadOnly | VFileOpen::Directory));
        ASSERT_NE(system, nullptr);
        handle.reset(kvVFile_Open(system.get(), "image.bin", VFileOpen::ReadOnly));
        ASSERT_NE(handle, nullptr);
        ASSERT_TRUE(kvVFile_ImageCallbacks(handle.get(), &source, &callbacks));
    }

    testfiles::TempFolder folder;
    Handle system;
    // Declared after system and folder, so it is destroyed first: the file closes, then the system
    // it was opened from, and the temporary folder goes last.
    Handle handle;
    VFileImageSource source;
    stbi_io_callbacks callbacks{};
};

TEST_F(DiskImageSource, SkippingPastTheEndStopsAtTheEnd) {
    // A failed ASSERT inside Open leaves only Open itself; this wrapper ends the test too, so it
    // does not go on with an unfilled record.
    ASSERT_NO_FATAL_FAILURE(Open(Counting(10)));
    // The skip is cut to what the file holds: 10 is counted, not 1000. Otherwise the step back by
    // 4 would still be past the end instead of at 6.
    VFileImageSkip(&source, 1000);
    EXPECT_EQ(source.delivered, 10u);
    EXPECT_EQ(VFileImageEof(&source), 1);
    char buffer[8];
    EXPECT_EQ(VFileImageRead(&source, buffer, 8), 0);
    // Back from the end reads the bytes that are there.
    VFileImageSkip(&source, -4);
    EXPECT_EQ(source.delivered, 6u);
    EXPECT_EQ(VFileImageEof(&source), 0);
    // From offset 6 there are four bytes left, 6 to 9, although 8 are asked for.
    ASSERT_EQ(VFileImageRead(&source, buffer, 8), 4);
    EXPECT_EQ(buffer[0], 6);
    // And never before the start.
    VFileImageSkip(&source, -1000);
    // Going back 1000 from 10 stops at 0, so the unsigned count cannot wrap around.
    EXPECT_EQ(source.delivered, 0u);
    ASSERT_EQ(VFileImageRead(&source, buffer, 1), 1);
    EXPECT_EQ(buffer[0], 0);
}

TEST_F(DiskImageSource, ATruncatedPngEndsWithAnError) {
    const int width = 64, height = 64;
    std::vector<unsigned char> pixels(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7919 >> 3);
    std::string png;
    ASSERT_NE(stbi_write_png_to_func(AppendTo, &png, width, height, 3, pixels.data(), width * 3), 0);
    // Half of the file still holds the signature and the header, so the decoder gets as far as the
    // compressed pixels before the bytes run out.
    ASSERT_NO_FATAL_FAILURE(Open(png.substr(0, png.size() / 2)));
    int w = 0, h = 0, channels = 0;
    stbi_uc* decoded = stbi_load_from_callbacks(&callbacks, &source, &w, &h, &channels, 3);
    EXPECT_EQ(decoded, nullptr);
    // Freeing null does nothing, so this line matters when the check above fails and a picture did
    // come back.
    stbi_image_free(decoded);
    EXPECT_EQ(VFileImageEof(&source), 1);
}

// A 104-byte picture whose header claims 5 x 16.7M pixels: the decoder reads zeros past the
// end a byte at a time, and each of those must answer without touching the file.
TEST_F(DiskImageSource, AHugeClaimInATinyBmpEndsAtTheEnd) {
    // The 104 bytes are a header of 54 and 50 bytes of pixels. A row of 5 pixels at 24 bits takes
    // 15 bytes, padded to 16, so there is data for little more than three rows.
    std::string bmp(104, '\0');
    // Stores the value with its lowest byte first, as BMP fields are laid out: 16700000 is FED260
    // in hex and becomes 60 D2 FE 00.
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bmp[at + std::size_t(i)] = static_cast<char>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, 104);
    put32(10, 54);            // pixels start
    put32(14, 40);            // header size
    put32(18, 5);             // width
    put32(22, 16700000);      // height
    bmp[26] = 1;              // planes
    bmp[28] = 24;             // bits per pixel
    ASSERT_NO_FATAL_FAILURE(Open(bmp));
    int w = 0, h = 0, channels = 0;
    // This call reads the header alone, so it succeeds and repeats the claimed size although the
    // pixels are missing.
    ASSERT_EQ(stbi_info_from_callbacks(&callbacks, &source, &w, &h, &channels), 1);
    EXPECT_EQ(w, 5);
    EXPECT_EQ(h, 16700000);
    // Asked past the end many times over, every call answers from the count at once.
    char buffer[16];
    // Reads what the header check left over; the first 0 marks the end from which the loop below
    // starts.
    while (VFileImageRead(&source, buffer, 16) > 0) {
    }
    // A million rounds make any work done per call at the end show up as a slow test, and the
    // skips of 3 would push the position far past the end if they were counted.
    for (int i = 0; i < 1000000; ++i) {
        ASSERT_EQ(VFileImageRead(&source, buffer, 16), 0);
        VFileImageSkip(&source, 3);
        ASSERT_EQ(VFileImageEof(&source), 1);
    }
    EXPECT_EQ(source.delivered, source.size);
}

}  // namespace
