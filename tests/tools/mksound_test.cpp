/*
 * Checks sound synthesis, WAV and MP3 encoding, recipe parsing and the two command-line tools that
 * turn recipes into installed sound files. Encoded bytes go back through readers kept apart from
 * the writer: WalkRiff splits a RIFF file into chunks, ParseWave turns those into a Wave or a
 * reason for refusal, and DecodeMp3 runs mpg123. Pitch and level measurements then compare the
 * decoded samples with what was asked for. The tool tests run the built mksound and mkinstall as
 * child processes on temporary folders and judge exit code, stderr and the files left behind. The
 * sample installation is made once and shared by its tests, so those tests must leave it
 * unchanged.
 */
#include <gtest/gtest.h>

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/diskpath.h"
#include "platform/win32/profile.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"
#include "tools/mksound/soundrecipes.h"
#include "tools/mksound/soundwriter.h"

namespace fs = std::filesystem;
using soundwriter::PcmFormat;
using testfiles::ReadFile;
using testfiles::RunChild;
using testfiles::TempFolder;
using testfiles::WriteFile;

namespace {

const std::string kMksound = testfiles::BinaryDir() + "/tools/mksound";
const std::string kMkinstall = testfiles::BinaryDir() + "/tools/mkinstall";
const fs::path kSampleData = testfiles::SourceDir() + "/data";

// ---- a reader of our own, so the writer is not checked against itself ------

std::uint32_t U32At(const std::string& bytes, std::size_t at) {
    // Reads little-endian, starting at the highest byte: 2C 00 00 00 gives 44. The cast to
    // unsigned char matters because a byte such as AC may be negative as a plain char and would
    // then set all the higher bits. There is no bounds check, so callers make sure four bytes
    // exist at the offset.
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}
std::uint16_t U16At(const std::string& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

struct ChunkAt {
    std::string id;
    std::uint32_t size = 0;   // as stated
    std::size_t body = 0;     // offset of the body
    bool fits = false;        // the stated body lies inside the file
};

// The chunks as a careful reader walks them: padded to even sizes, never past the end.
struct Layout {
    // Both stay empty when the file is shorter than the 12-byte header, which ParseWave then
    // reports as a missing RIFF/WAVE header.
    std::string tag, form;
    std::uint32_t riffLength = 0;
    std::vector<ChunkAt> chunks;
    bool headerCut = false;  // the file ends inside a chunk header
};

// Records what the file states without judging it, so that tests can examine deliberately broken
// layouts. A chunk whose body runs past the end is still listed, with fits false, and ends the
// walk, because no later chunk position can be derived from its size.
Layout WalkRiff(const std::string& bytes) {
    Layout layout;
    if (bytes.size() < 12) return layout;
    layout.tag = bytes.substr(0, 4);
    layout.riffLength = U32At(bytes, 4);
    layout.form = bytes.substr(8, 4);
    std::size_t at = 12;
    while (at < bytes.size()) {
        // A chunk header takes 8 bytes, four of id and four of size. Fewer than that left over
        // means the file was cut there, and reading the size would run past the end.
        if (bytes.size() - at < 8) {
            layout.headerCut = true;
            break;
        }
        ChunkAt chunk{bytes.substr(at, 4), U32At(bytes, at + 4), at + 8, false};
        // At least 8 bytes were left, so body is at most the file size and the subtraction cannot
        // wrap. Comparing the size with the room left also avoids adding a huge stated size to an
        // offset.
        chunk.fits = chunk.size <= bytes.size() - chunk.body;
        layout.chunks.push_back(chunk);
        if (!chunk.fits) break;
        // The pad byte is not counted in the stated size: a 5-byte body moves the walk on by 6.
        at = chunk.body + chunk.size + (chunk.size % 2);
    }
    return layout;
}

std::vector<std::string> IdsOf(const Layout& layout) {
    std::vector<std::string> ids;
    for (const ChunkAt& chunk : layout.chunks) ids.push_back(chunk.id);
    return ids;
}

// The format fields in the widths the file stores them, plus the raw sample bytes without any pad
// byte.
struct Wave {
    std::uint16_t tag = 0, channels = 0, blockAlign = 0, bits = 0;
    std::uint32_t rate = 0, byteRate = 0;
    std::string data;
};

// A well-formed PCM wave file, or the reason it is not one.
std::optional<Wave> ParseWave(const std::string& bytes, std::string& why) {
    // The checks run from the outside in, and the first one that fails supplies the reason. Each
    // failing return uses the comma operator: it sets why, then yields nullopt. On success why is
    // left as it was.
    const Layout layout = WalkRiff(bytes);
    if (layout.tag != "RIFF" || layout.form != "WAVE") return why = "no RIFF/WAVE header", std::nullopt;
    // The stated length leaves out the 8 bytes of tag and length themselves, so a 54-byte file
    // must say 46. The header check above has already ruled out files under 12 bytes, so the
    // subtraction cannot wrap.
    if (layout.riffLength != bytes.size() - 8) return why = "RIFF length is not the file's", std::nullopt;
    if (layout.headerCut) return why = "cut inside a chunk header", std::nullopt;
    Wave wave;
    bool format = false, data = false;
    // Chunks may come in either order and unknown ids are passed over, which the
    // data-before-format and odd-chunk fixtures rely on. If an id were repeated, the later chunk
    // would win.
    for (const ChunkAt& chunk : layout.chunks) {
        if (!chunk.fits) return why = "chunk '" + chunk.id + "' runs past the end", std::nullopt;
        if (chunk.id == "fmt ") {
            // Just the plain 16-byte PCM format is accepted. This also guarantees that the six
            // fixed-offset reads below stay inside the chunk.
            if (chunk.size != 16) return why = "format chunk of " + std::to_string(chunk.size) + " bytes", std::nullopt;
            wave.tag = U16At(bytes, chunk.body);
            wave.channels = U16At(bytes, chunk.body + 2);
            wave.rate = U32At(bytes, chunk.body + 4);
            wave.byteRate = U32At(bytes, chunk.body + 8);
            wave.blockAlign = U16At(bytes, chunk.body + 12);
            wave.bits = U16At(bytes, chunk.body + 14);
            format = true;
        } else if (chunk.id == "data") {
            wave.data = bytes.substr(chunk.body, chunk.size);
            data = true;
        }
    }
    if (!format || !data) return why = "no format or no data", std::nullopt;
    return wave;
}

// ---- MP3 decoding through the library the client plays music with ---------

struct Decoded {
    // Empty means the decoding succeeded; tests check it before they trust the other fields.
    std::string error;
    long rate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;  // interleaved
    // A frame is one sample for each channel. Zero channels, as after an early failure, gives zero
    // frames instead of a division by zero.
    std::size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// The unique_ptr frees the decoder on every path, including the early returns, which hand back
// whatever was filled in so far together with the error text.
Decoded DecodeMp3(const fs::path& file) {
    Decoded out;
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, void (*)(mpg123_handle*)> handle(mpg123_new(nullptr, &error), mpg123_delete);
    if (!handle) return out.error = "no decoder", out;
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Clears the accepted output formats, then allows signed 16-bit alone at each rate the library
    // supports. Without this the decoder could pick another encoding, and the byte pairs joined
    // below would not be samples. The stream's own rate is kept, so a test can compare it.
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i)
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle.get(), file.c_str()) != MPG123_OK) return out.error = "cannot open", out;
    int encoding = 0;
    // Reads far enough into the stream to learn its rate and channel count, before any samples are
    // fetched.
    if (mpg123_getformat(handle.get(), &out.rate, &out.channels, &encoding) != MPG123_OK)
        return out.error = "no format", out;
    std::vector<unsigned char> buffer(16384);
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(handle.get(), buffer.data(), buffer.size(), &done);
        // Samples are taken before the result is looked at, because a read may deliver its last
        // bytes together with the end-of-stream result.
        for (std::size_t i = 0; i + 1 < done; i += 2)
            out.samples.push_back(static_cast<std::int16_t>(buffer[i] | (buffer[i + 1] << 8)));
        if (result == MPG123_DONE) break;
        // A new-format result is a notice and not a failure, so the loop carries on reading.
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
            return out.error = std::string("decoding failed: ") + mpg123_plain_strerror(result), out;
    }
    mpg123_close(handle.get());
    return out;
}

// Root mean square of samples whose full scale is 1. An empty list gives 0 and avoids dividing by
// zero.
double Rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// Dividing by 32768 brings the integers to the same scale as the float version, so decoded and
// synthesised sounds can be compared directly.
double Rms(const std::vector<std::int16_t>& samples) {
    double sum = 0;
    for (std::int16_t s : samples) sum += (s / 32768.0) * (s / 32768.0);
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// Upward zero crossings of one channel over [first, end) frames, per second.
double PitchOf(const std::vector<std::int16_t>& samples, int channels, int channel, std::size_t first, std::size_t end,
               long rate) {
    // Each period crosses zero upwards once. At 440 Hz and 22050 frames per second, a window of
    // 11025 frames holds about 220 crossings, and 220 * 22050 / 11025 = 440. One crossing more or
    // less shifts the result by rate / (end - first), so short windows need wider tolerances. The
    // window must not be empty and must lie within the samples.
    int crossings = 0;
    for (std::size_t f = first + 1; f < end; ++f)
        if (samples[(f - 1) * channels + channel] < 0 && samples[f * channels + channel] >= 0) ++crossings;
    return crossings * static_cast<double>(rate) / static_cast<double>(end - first);
}

// Each channel of a frame gets the same value, interleaved, so a stereo result holds twice as many
// samples as frames.
std::vector<float> Sine(double hz, std::uint32_t rate, int channels, double seconds, float amp) {
    std::vector<float> samples;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(amp * static_cast<float>(std::sin(2 * 3.14159265358979 * hz * f / rate)));
    return samples;
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
    std::vector<std::string> files;
    std::error_code error;
    // A folder that does not exist counts as empty, so tests can say "nothing was written" whether
    // or not the tool created its output folder. The recursive iterator would throw on a missing
    // folder.
    if (!fs::is_directory(folder, error)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(folder).generic_string());
    // Directory order is unspecified, so sorting is what makes the lists comparable.
    std::sort(files.begin(), files.end());
    return files;
}

// ---- the WAV writer -------------------------------------------------------

TEST(WavWriter, WritesTheCanonicalHeader) {
    const PcmFormat format{11025, 16, 2};
    const std::string pcm = soundwriter::EncodePcm(format, {0.0f, 1.0f, -1.0f, 0.5f});
    const std::string file = soundwriter::EncodeWav(format, pcm);
    // The numbers follow from the format. The RIFF length 2C is 44: 36 bytes of form and chunk
    // headers with the format body, plus 8 of samples. The rate 11025 is 2B11, the byte rate 11025
    // * 4 = 44100 is AC44, and a frame takes 4 bytes. In the samples, 1.0 becomes 32767, -1.0
    // becomes -32767 and 0.5 rounds up to 16384.
    const std::string expected = std::string("RIFF") + std::string("\x2C\x00\x00\x00", 4) + "WAVEfmt " +
                                 std::string("\x10\x00\x00\x00\x01\x00\x02\x00", 8) +
                                 std::string("\x11\x2B\x00\x00\x44\xAC\x00\x00\x04\x00\x10\x00", 12) + "data" +
                                 std::string("\x08\x00\x00\x00", 4) +
                                 std::string("\x00\x00\xFF\x7F\x01\x80\x00\x40", 8);
    EXPECT_EQ(file, expected);
}

struct PcmCase {
    const char* name;
    PcmFormat format;
    std::vector<float> samples;
    std::string bytes;
};

class PcmTest : public ::testing::TestWithParam<PcmCase> {};

TEST_P(PcmTest, EncodesSamplesAndTheFileSaysSo) {
    const PcmCase& c = GetParam();
    const std::string pcm = soundwriter::EncodePcm(c.format, c.samples);
    EXPECT_EQ(pcm, c.bytes);

    const std::string file = soundwriter::EncodeWav(c.format, pcm);
    // The header takes 44 bytes. Three 8-bit mono samples therefore make a file of 44 + 3 + 1 = 48
    // bytes, while the data chunk still states 3.
    EXPECT_EQ(file.size(), 44 + pcm.size() + pcm.size() % 2) << "an odd data chunk is padded";
    std::string why;
    const std::optional<Wave> wave = ParseWave(file, why);
    ASSERT_TRUE(wave) << why;
    EXPECT_EQ(wave->tag, 1);
    EXPECT_EQ(wave->rate, c.format.rate);
    EXPECT_EQ(wave->bits, c.format.bits);
    EXPECT_EQ(wave->channels, c.format.channels);
    EXPECT_EQ(wave->blockAlign, c.format.channels * c.format.bits / 8);
    // Derived from the block size read back just above, so the two stored fields must also agree
    // with each other.
    EXPECT_EQ(wave->byteRate, c.format.rate * wave->blockAlign);
    EXPECT_EQ(wave->data, c.bytes);
}

// Full scale is 127 steps for 8 bits and 32767 for 16, in both directions, so the lowest codes 00
// and 8000 do not appear. For 8 bits, 0.5 gives 128 + 64 = 192 (C0) and -0.5 gives 128 - 64 = 64
// (40). For 16 bits, 0.25 gives 8192 (2000). NaN lands on the lower rail, the same bytes as -3.0.
INSTANTIATE_TEST_SUITE_P(
    Formats, PcmTest,
    ::testing::Values(
        // 8-bit samples are unsigned around 128; an odd data chunk gets its pad byte.
        PcmCase{"Mono8", {8000, 8, 1}, {0.0f, 1.0f, -1.0f}, std::string("\x80\xFF\x01", 3)},
        PcmCase{"Stereo8", {22050, 8, 2}, {0.5f, -0.5f}, std::string("\xC0\x40", 2)},
        PcmCase{"Mono16", {44100, 16, 1}, {0.25f, -0.25f}, std::string("\x00\x20\x00\xE0", 4)},
        // Beyond the rails and NaN are clipped, never wrapped.
        PcmCase{"Clipped16", {22050, 16, 1}, {2.0f, -3.0f, std::nanf("")}, std::string("\xFF\x7F\x01\x80\x01\x80", 6)},
        PcmCase{"Clipped8", {11025, 8, 1}, {7.0f, -7.0f}, std::string("\xFF\x01", 2)}),
    [](const ::testing::TestParamInfo<PcmCase>& info) { return std::string(info.param.name); });

TEST(WavWriter, RefusesWhatNoWaveFileHolds) {
    // In turn: a sample width that is neither 8 nor 16, three channels, three samples that do not
    // fill whole stereo frames, and a chunk id of three characters where the file has room for
    // exactly four.
    EXPECT_THROW(soundwriter::EncodePcm({22050, 12, 1}, {0.0f}), soundwriter::SoundError);
    EXPECT_THROW(soundwriter::EncodePcm({22050, 16, 3}, {0.0f, 0.0f, 0.0f}), soundwriter::SoundError);
    EXPECT_THROW(soundwriter::EncodePcm({22050, 16, 2}, {0.0f, 0.0f, 0.0f}), soundwriter::SoundError)
        << "half a stereo frame";
    EXPECT_THROW(soundwriter::EncodeRiff({soundwriter::Chunk{"fmt", "", std::nullopt, true}}), soundwriter::SoundError);
}

// ---- the fixture layouts --------------------------------------------------

class WavFixtures : public ::testing::Test {
protected:
    // Must stay declared ahead of pcm_, whose initialiser uses it: members are initialised in the
    // order they are declared.
    const PcmFormat format_{22050, 16, 1};
    const std::string pcm_ = soundwriter::EncodePcm(format_, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});  // 10 bytes
};

TEST_F(WavFixtures, DataBeforeFormatIsOtherwiseWhole) {
    const std::string file = soundwriter::WavDataBeforeFormat(format_, pcm_);
    const Layout layout = WalkRiff(file);
    // The swapped order is the one unusual thing about this file. Lengths and contents must still
    // pass ParseWave, so a reader that fails on it fails because of the order.
    EXPECT_EQ(IdsOf(layout), (std::vector<std::string>{"data", "fmt "}));
    EXPECT_EQ(layout.riffLength, file.size() - 8);
    std::string why;
    const std::optional<Wave> wave = ParseWave(file, why);
    ASSERT_TRUE(wave) << why;
    EXPECT_EQ(wave->data, pcm_);
    EXPECT_EQ(wave->rate, 22050u);
}

TEST_F(WavFixtures, FormatOfAGivenSizeHoldsTheStartOfTheFormat) {
    const std::string file = soundwriter::WavWithFormatSize(format_, pcm_, 12);
    const Layout layout = WalkRiff(file);
    ASSERT_EQ(IdsOf(layout), (std::vector<std::string>{"fmt ", "data"}));
    // Twelve bytes reach through the tag, channels, rate and byte rate (2 + 2 + 4 + 4). The block
    // size and bit depth are what gets cut off.
    EXPECT_EQ(layout.chunks[0].size, 12u);
    EXPECT_EQ(file.substr(layout.chunks[0].body, 12), soundwriter::FormatBody(format_).substr(0, 12));
    // Counts the RIFF header, the format chunk's header, its 12 bytes and the data chunk's header,
    // which puts the samples at offset 40.
    EXPECT_EQ(layout.chunks[1].body, 12u + 8 + 12 + 8) << "data follows the short format directly";
    EXPECT_EQ(layout.riffLength, file.size() - 8);
    std::string why;
    EXPECT_FALSE(ParseWave(file, why));
    EXPECT_EQ(why, "format chunk of 12 bytes");
}

TEST_F(WavFixtures, OddChunkIsFollowedByItsPadByte) {
    const std::string file = soundwriter::WavWithOddChunk(format_, pcm_, "LIST", 5);
    const Layout layout = WalkRiff(file);
    ASSERT_EQ(IdsOf(layout), (std::vector<std::string>{"fmt ", "LIST", "data"}));
    const ChunkAt& odd = layout.chunks[1];
    EXPECT_EQ(odd.size, 5u);
    EXPECT_EQ(file[odd.body + 5], '\0') << "pad byte";
    // Five bytes of body and one of padding come before the next chunk's 8-byte header.
    EXPECT_EQ(layout.chunks[2].body, odd.body + 6 + 8);
    // A walk that forgot the pad would land one byte early, on "\0dat".
    EXPECT_EQ(file.substr(odd.body + 5, 4), std::string("\0dat", 4));
    std::string why;
    const std::optional<Wave> wave = ParseWave(file, why);
    ASSERT_TRUE(wave) << why;
    EXPECT_EQ(wave->data, pcm_);
    // An even size needs no pad byte and would not give the layout this fixture stands for, so it
    // is refused.
    EXPECT_THROW(soundwriter::WavWithOddChunk(format_, pcm_, "LIST", 4), soundwriter::SoundError);
}

TEST_F(WavFixtures, DataPastTheEndStatesMoreThanTheFileHolds) {
    const std::string file = soundwriter::WavWithDataPastEnd(format_, pcm_, 100);
    const Layout layout = WalkRiff(file);
    ASSERT_EQ(IdsOf(layout), (std::vector<std::string>{"fmt ", "data"}));
    // The chunk claims 110 bytes where 10 exist. The RIFF length below still matches the real
    // file, so the data size is the one statement that is wrong.
    EXPECT_EQ(layout.chunks[1].size, pcm_.size() + 100);
    EXPECT_FALSE(layout.chunks[1].fits);
    EXPECT_EQ(file.size(), layout.chunks[1].body + pcm_.size()) << "the file ends with the samples it has";
    EXPECT_EQ(layout.riffLength, file.size() - 8);
}

TEST_F(WavFixtures, RiffLengthPastTheEndLeavesTheChunksWhole) {
    const std::string good = soundwriter::EncodeWav(format_, pcm_);
    const std::string file = soundwriter::WavWithRiffLengthPastEnd(format_, pcm_, 1000);
    ASSERT_EQ(file.size(), good.size());
    // For the 54-byte file this is 46 + 1000 = 1046. Everything from offset 8 on must equal the
    // good file, so just the four length bytes differ.
    EXPECT_EQ(U32At(file, 4), good.size() - 8 + 1000);
    EXPECT_EQ(file.substr(8), good.substr(8));
}

TEST_F(WavFixtures, TruncatedFilesEndWhereAsked) {
    const std::string good = soundwriter::EncodeWav(format_, pcm_);
    // The cut positions below depend on this size: 44 bytes of headers and 10 of samples. The
    // format chunk ends at offset 36 and the samples begin at 44.
    ASSERT_EQ(good.size(), 54u);
    // Inside the data chunk's header, and inside its samples.
    const Layout header = WalkRiff(soundwriter::Truncated(good, 40));
    EXPECT_EQ(IdsOf(header), std::vector<std::string>{"fmt "});
    EXPECT_TRUE(header.headerCut);
    EXPECT_EQ(header.riffLength, 46u) << "the length still tells the whole file";

    // Cutting at 50 keeps the whole data header but 6 of its 10 sample bytes, so the chunk is
    // listed and marked as not fitting.
    const Layout samples = WalkRiff(soundwriter::Truncated(good, 50));
    ASSERT_EQ(IdsOf(samples), (std::vector<std::string>{"fmt ", "data"}));
    EXPECT_FALSE(samples.chunks[1].fits);

    // A limit beyond the file leaves it whole, and a limit of 0 gives an empty file.
    EXPECT_EQ(soundwriter::Truncated(good, 1000), good);
    EXPECT_EQ(soundwriter::Truncated(good, 0), "");
}

// Chunks a test lays out itself: stated sizes and unpadded bodies as given.
TEST_F(WavFixtures, ChunksAreWrittenAsGiven) {
    // The junk chunk holds three bytes, states two and asks for no padding, and the last argument
    // replaces the computed RIFF length with 7. The junk header starts at 12 + 8 + 16 = 36 and its
    // body at 44. "data" then follows "abc" at once, with no pad byte between them.
    const std::string file = soundwriter::EncodeRiff(
        {soundwriter::FormatChunk(format_), soundwriter::Chunk{"junk", "abc", 2, false}, soundwriter::DataChunk(pcm_)},
        7);
    EXPECT_EQ(U32At(file, 4), 7u);
    EXPECT_EQ(file.substr(36, 4), "junk");
    EXPECT_EQ(U32At(file, 40), 2u);
    EXPECT_EQ(file.substr(44, 7), "abcdata");
}

// ---- the MP3 writer -------------------------------------------------------

struct Mp3Case {
    const char* name;
    soundwriter::Mp3Format format;
    double seconds;
};

class Mp3WriterTest : public ::testing::TestWithParam<Mp3Case> {
protected:
    TempFolder dir_;
};

TEST_P(Mp3WriterTest, DecodesToTheRateLengthAndPitchWritten) {
    const Mp3Case& c = GetParam();
    const std::vector<float> samples = Sine(440, c.format.rate, c.format.channels, c.seconds, 0.5f);
    const std::string bytes = soundwriter::EncodeMp3(c.format, samples);
    ASSERT_GT(bytes.size(), 2u);
    // An MPEG frame starts with eleven set bits: the whole first byte and the top three bits of
    // the second. An ID3 tag would start with letters instead.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF) << "starts with a frame, no tag";
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]) & 0xE0, 0xE0);
    // Constant rate: the size follows from the bit rate.
    EXPECT_NEAR(static_cast<double>(bytes.size()), c.format.kbps * 125.0 * c.seconds, c.format.kbps * 125.0 * 0.3);
    // Identical input must give identical bytes, because the installation is compared byte for
    // byte with a separate mksound run further down.
    EXPECT_EQ(soundwriter::EncodeMp3(c.format, samples), bytes) << "the same samples give other bytes";

    WriteFile(dir_ / "track.mp3", bytes);
    const Decoded decoded = DecodeMp3(dir_ / "track.mp3");
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.rate, static_cast<long>(c.format.rate));
    EXPECT_EQ(decoded.channels, c.format.channels);
    const std::size_t frames = samples.size() / c.format.channels;
    // The encoder and decoder add their delays and fill the last frame.
    EXPECT_GE(decoded.Frames(), frames);
    // 1152 is the largest number of samples per channel in a Layer III frame, so at most three
    // such frames may be added.
    EXPECT_LE(decoded.Frames(), frames + 3 * 1152);
    // Pitch is measured over half the track's length around the middle, away from the silence that
    // delay and padding put at the ends. Each channel is measured separately, so a silent one
    // would show as 0 Hz.
    const std::size_t middle = decoded.Frames() / 2;
    for (int channel = 0; channel < c.format.channels; ++channel)
        EXPECT_NEAR(PitchOf(decoded.samples, decoded.channels, channel, middle - frames / 4, middle + frames / 4,
                            decoded.rate),
                    440.0, 10.0);
    EXPECT_NEAR(Rms(decoded.samples), Rms(samples), Rms(samples) * 0.2);
}

// The three rates cover the three variants of the format: 44100 belongs to MPEG-1, 22050 to MPEG-2
// and 8000 to the MPEG-2.5 extension.
INSTANTIATE_TEST_SUITE_P(Formats, Mp3WriterTest,
                         ::testing::Values(Mp3Case{"Mono22050", {22050, 1, 32}, 1.0},
                                           Mp3Case{"Stereo44100", {44100, 2, 64}, 0.5},
                                           Mp3Case{"Mono8000", {8000, 1, 16}, 1.0}),
                         [](const ::testing::TestParamInfo<Mp3Case>& info) { return std::string(info.param.name); });

TEST(Mp3Writer, RefusesStreamsMpegCannotCarry) {
    const std::vector<float> second = Sine(440, 22050, 1, 0.1, 0.5f);
    EXPECT_THROW(soundwriter::EncodeMp3({22050, 1, 33}, second), soundwriter::SoundError) << "no such bit rate";
    EXPECT_THROW(soundwriter::EncodeMp3({12345, 1, 32}, second), soundwriter::SoundError) << "no such rate";
    EXPECT_THROW(soundwriter::EncodeMp3({22050, 3, 32}, {0.0f, 0.0f, 0.0f}), soundwriter::SoundError);
    // One sample cannot fill a stereo frame.
    EXPECT_THROW(soundwriter::EncodeMp3({22050, 2, 32}, {0.0f}), soundwriter::SoundError);
}

// ---- synthesis ------------------------------------------------------------

soundrecipes::Recipe OneRecipe(const std::string& text) {
    const std::vector<soundrecipes::Recipe> recipes = soundrecipes::ParseRecipes(text, "test.txt");
    // Throws because the gtest ASSERT macros return without a value and so cannot be used in a
    // function that returns a recipe. The exception still fails the calling test.
    if (recipes.size() != 1) throw std::runtime_error("expected one recipe");
    return recipes[0];
}

TEST(SoundSynthesis, ToneIsASineOfItsPitchAndLevel) {
    const auto recipe = OneRecipe("wav a.wav rate=8000 bits=16 channels=1 seconds=0.01\ntone hz=1000 amp=0.5\n");
    const std::vector<float> samples = soundrecipes::Synthesise(recipe);
    // 0.01 seconds at 8000 frames per second. A 1000 Hz period spans 8 samples, and the comparison
    // also fixes the phase: the tone starts at zero and rises.
    ASSERT_EQ(samples.size(), 80u);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_NEAR(samples[i], 0.5 * std::sin(2 * 3.14159265358979 * 1000 * i / 8000), 1e-5) << i;
}

TEST(SoundSynthesis, PanStartLengthAndDecayPlaceTheLayer) {
    const auto recipe = OneRecipe(
        "wav a.wav rate=8000 bits=16 channels=2 seconds=0.02\n"
        "tone hz=1000 wave=square amp=0.8 pan=1 start=0.005 length=0.01 decay=0.005\n");
    const std::vector<float> samples = soundrecipes::Synthesise(recipe);
    // 0.02 seconds make 160 stereo frames. The start of 0.005 puts the layer's first frame at 40,
    // and the length of 0.01 ends it before frame 120.
    ASSERT_EQ(samples.size(), 2u * 160);
    for (std::size_t f = 0; f < 160; ++f) {
        EXPECT_EQ(samples[2 * f], 0.0f) << "panned right, yet heard left at " << f;
        if (f < 40 || f >= 120) {
            EXPECT_EQ(samples[2 * f + 1], 0.0f) << "outside the layer at " << f;
        }
    }
    EXPECT_NEAR(samples[2 * 40 + 1], 0.8, 1e-6);
    // The decay of 0.005 seconds is 40 frames, so at frame 80 the level has dropped to 0.8 / e,
    // about 0.294. The sign depends on the half of the square wave, so the size alone is checked.
    EXPECT_NEAR(std::fabs(samples[2 * 80 + 1]), 0.8 / std::exp(1.0), 1e-4) << "one decay time in";
}

TEST(SoundSynthesis, EnvelopeRisesAndFallsAtTheEnds) {
    const auto recipe = OneRecipe(
        "wav a.wav rate=8000 bits=8 channels=1 seconds=0.01\ntone hz=100 wave=square amp=1\n"
        "envelope attack=0.005 release=0.0025\n");
    const std::vector<float> samples = soundrecipes::Synthesise(recipe);
    ASSERT_EQ(samples.size(), 80u);
    // At full level the square wave shows the envelope directly. The attack lasts 40 samples, so
    // sample 20 stands at 20 / 40 = 0.5. The release covers the last 20, so sample 70 stands at 10
    // / 20 and sample 79 at 1 / 20 = 0.05, just short of zero. The wave's period is 80 samples and
    // its second half is negative, hence fabs from sample 50 on.
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_NEAR(samples[20], 0.5, 1e-6);
    EXPECT_NEAR(std::fabs(samples[50]), 1.0, 1e-6);
    EXPECT_NEAR(std::fabs(samples[70]), 0.5, 1e-6);
    EXPECT_NEAR(std::fabs(samples[79]), 0.05, 1e-6);
}

TEST(SoundSynthesis, SweepGlidesFromItsFirstToItsLastPitch) {
    const auto recipe = OneRecipe("wav a.wav rate=8000 bits=16 channels=1 seconds=1\nsweep from=100 to=1000\n");
    const std::vector<float> samples = soundrecipes::Synthesise(recipe);
    std::vector<std::int16_t> pcm;
    for (float s : samples) pcm.push_back(static_cast<std::int16_t>(std::lround(s * 32767)));
    // The pitch rises evenly by 900 Hz over the second, so the average over the first tenth is
    // (100 + 190) / 2 = 145. In a window of 800 frames one crossing counts for 10 Hz, which the
    // tolerance of 15 allows for.
    EXPECT_NEAR(PitchOf(pcm, 1, 0, 0, 800, 8000), 145, 15);      // 100 to 190 Hz
    EXPECT_NEAR(PitchOf(pcm, 1, 0, 7200, 8000, 8000), 955, 15);  // 910 to 1000 Hz
}

TEST(SoundSynthesis, NoiseFollowsItsSeedAndItsFilter) {
    auto make = [](const std::string& fields) {
        return soundrecipes::Synthesise(OneRecipe("wav a.wav rate=8000 bits=16 channels=1 seconds=0.5\nnoise amp=1 " +
                                                  fields + "\n"));
    };
    const std::vector<float> white = make("seed=5");
    EXPECT_EQ(make("seed=5"), white);
    EXPECT_NE(make("seed=6"), white);
    EXPECT_NEAR(Rms(white), 1 / std::sqrt(3.0), 0.03) << "uniform in [-1, 1]";
    // A low-pass leaves neighbouring samples close together (one pole at 200 Hz:
    // about a seventh of white noise's steps).
    auto roughness = [](const std::vector<float>& s) {
        // The sum of squared steps between neighbours, divided by the mean square level. That
        // division matters because the filter also makes the noise quieter, which would shrink the
        // steps by itself. The sums are not averaged, so only sounds of equal length may be
        // compared.
        double sum = 0;
        for (std::size_t i = 1; i < s.size(); ++i) sum += (s[i] - s[i - 1]) * (s[i] - s[i - 1]);
        return sum / Rms(s) / Rms(s);
    };
    EXPECT_LT(roughness(make("seed=5 lowpass=200")), roughness(white) / 5);
}

// ---- mksound on recipes ---------------------------------------------------

struct BadSoundRecipe {
    const char* name;
    const char* recipes;  // null: no sounds.txt
    const char* music;    // bgmusic.ini, or null
    const char* message;  // part of what stderr must say
};

// The entry sits on the second line, which is why the messages expected below say Sound.ini:2.
const char* const kOneSound = "SFX\nset 1 \".\\sound\\SFX\\a.wav\" ;\n";
#define GOOD_WAV "wav .\\sound\\SFX\\a.wav rate=8000 bits=8 channels=1 seconds=0.1\n"

class BadSoundRecipeTest : public ::testing::TestWithParam<BadSoundRecipe> {};

TEST_P(BadSoundRecipeTest, FailsNamingTheLineAndWritesNothing) {
    const BadSoundRecipe& c = GetParam();
    TempFolder dir;
    WriteFile(dir / "data/sound/Sound.ini", kOneSound);
    if (c.recipes) WriteFile(dir / "data/sound/sounds.txt", c.recipes);
    if (c.music) WriteFile(dir / "data/ini/bgmusic.ini", c.music);
    const auto run = RunChild({kMksound, (dir / "data").string(), (dir / "out").string()}, dir.path());
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // stderr begins with the tool's name.
    EXPECT_EQ(run.err.rfind("mksound: ", 0), 0u) << run.err;
    // Holds even when the bad line follows a complete recipe: the tool must not leave the earlier
    // sounds behind.
    EXPECT_EQ(FilesBelow(dir / "out"), std::vector<std::string>{});
}

// Some limits follow from the recipe itself. At rate=8000 a tone may reach half of that, 4000 Hz,
// and an envelope of 0.08 + 0.08 seconds does not fit into 0.1. Names are compared without regard
// to case, so NameTwice is caught in another spelling. NoLayers is reported at the wav line that
// opened the sound, not at the end of the file where the lack becomes certain.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadSoundRecipeTest,
    ::testing::Values(
        BadSoundRecipe{"UnknownKind", GOOD_WAV "beep hz=300\n", nullptr, "sounds.txt:2: unknown kind 'beep'"},
        BadSoundRecipe{"MissingSoundField", "wav .\\sound\\SFX\\a.wav rate=8000 bits=8 channels=1\ntone hz=300\n", nullptr,
                  "sounds.txt:1: wav needs seconds="},
        BadSoundRecipe{"MissingLayerField", GOOD_WAV "sweep from=300\n", nullptr, "sounds.txt:2: sweep needs to="},
        BadSoundRecipe{"EntryWithoutRecipe", "wav .\\sound\\SFX\\b.wav rate=8000 bits=8 channels=1 seconds=0.1\ntone hz=3\n",
                  nullptr, "Sound.ini:2: no recipe for '.\\sound\\SFX\\a.wav' in"},
        BadSoundRecipe{"NoRecipeFile", nullptr, nullptr, "Sound.ini:2: no recipe for '.\\sound\\SFX\\a.wav' in"},
        BadSoundRecipe{"MusicWithoutRecipe", GOOD_WAV "tone hz=300\n", "[MENU]\r\nTrack=.\\sound\\music\\m.mp3\r\n",
                  "bgmusic.ini:2: no recipe for '.\\sound\\music\\m.mp3'"},
        BadSoundRecipe{"EntryGivenMusic", "mp3 .\\sound\\SFX\\a.wav rate=22050 channels=1 seconds=1 kbps=32\ntone hz=300\n",
                  nullptr, "Sound.ini:2: '.\\sound\\SFX\\a.wav' is played as a wave file"},
        BadSoundRecipe{"UnknownField", GOOD_WAV "tone hz=300 volume=1\n", nullptr, "sounds.txt:2: tone has no field 'volume'"},
        BadSoundRecipe{"NotAField", GOOD_WAV "tone 300\n", nullptr, "sounds.txt:2: '300' is no field"},
        BadSoundRecipe{"FieldTwice", GOOD_WAV "tone hz=300 hz=400\n", nullptr, "sounds.txt:2: field 'hz' given twice"},
        BadSoundRecipe{"BadBits", "wav .\\sound\\SFX\\a.wav rate=8000 bits=12 channels=1 seconds=0.1\ntone hz=3\n", nullptr,
                  "sounds.txt:1: bits=12 is not 8 or 16"},
        BadSoundRecipe{"NotANumber", GOOD_WAV "tone hz=loud\n", nullptr, "sounds.txt:2: hz=loud is not a number"},
        BadSoundRecipe{"AboveHalfTheRate", GOOD_WAV "tone hz=5000\n", nullptr, "sounds.txt:2: hz=5000 lies outside 1 to 4000"},
        BadSoundRecipe{"UnknownWave", GOOD_WAV "tone hz=300 wave=pulse\n", nullptr, "sounds.txt:2: unknown wave 'pulse'"},
        BadSoundRecipe{"LayerFirst", "tone hz=300\n" GOOD_WAV, nullptr, "sounds.txt:1: tone before any wav or mp3 line"},
        BadSoundRecipe{"NoLayers", GOOD_WAV "\n# nothing\n", nullptr, "sounds.txt:1: .\\sound\\SFX\\a.wav has no tone"},
        BadSoundRecipe{"NameTwice", GOOD_WAV "tone hz=300\nwav .\\SOUND\\sfx\\A.WAV rate=8000 bits=8 channels=1 seconds=1\n",
                  nullptr, "sounds.txt:3: '.\\SOUND\\sfx\\A.WAV' has a recipe already at"},
        BadSoundRecipe{"NoMpegRate", GOOD_WAV "tone hz=300\nmp3 m.mp3 rate=22000 channels=1 seconds=1 kbps=32\n", nullptr,
                  "sounds.txt:3: rate=22000 is no MPEG rate"},
        BadSoundRecipe{"OutsideTheInstallation", GOOD_WAV "tone hz=3\nwav ..\\x.wav rate=8000 bits=8 channels=1 seconds=1\n",
                  nullptr, "sounds.txt:3: '..\\x.wav' is no file name below the installation"},
        BadSoundRecipe{"EnvelopeTooLong", GOOD_WAV "tone hz=300\nenvelope attack=0.08 release=0.08\n", nullptr,
                  "sounds.txt:3: attack and release are longer than the sound"},
        BadSoundRecipe{"TwoEnvelopes", GOOD_WAV "tone hz=3\nenvelope attack=0 release=0\nenvelope attack=0 release=0\n",
                  nullptr, "sounds.txt:4: the sound has an envelope already"}),
    [](const ::testing::TestParamInfo<BadSoundRecipe>& info) { return std::string(info.param.name); });

TEST(Mksound, WrongCommandLineIsAUsageError) {
    TempFolder dir;
    // The output folder is left out. Exit code 2 keeps a wrong call apart from a bad recipe, which
    // gives 1.
    const auto run = RunChild({kMksound, (dir / "data").string()}, dir.path());
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("usage: mksound"), std::string::npos) << run.err;
}

TEST(Mksound, IndexCommentsNameNoSounds) {
    const auto wanted = soundrecipes::ParseSoundIndex(
        "// set 9 \"commented.wav\" ;\n/* set 8 \"block.wav\" ;\n*/ SFX\nset 1 \"a b.wav\" ;\nset 2 bare.wav ;\n",
        "Sound.ini");
    ASSERT_EQ(wanted.size(), 2u);
    EXPECT_EQ(wanted[0].name, "a b.wav");
    EXPECT_EQ(wanted[0].source, "Sound.ini:4");
    EXPECT_EQ(wanted[1].name, "bare.wav");
    // A set line without a name and a comment that is never closed are errors, not silently
    // skipped entries.
    EXPECT_THROW(soundrecipes::ParseSoundIndex("set 1 ;\n", "Sound.ini"), soundrecipes::RecipeError);
    EXPECT_THROW(soundrecipes::ParseSoundIndex("/* open\n", "Sound.ini"), soundrecipes::RecipeError);
}

// ---- the sample installation ----------------------------------------------

// Made once: mkinstall over the shipped data, as `make sample` does.
class SampleSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to exist first, because Out() and the child's arguments are built from
        // it.
        dir_ = new TempFolder;
        WriteFile(*dir_ / "game.bin", "exe");
        run_ = new testfiles::ChildResult(RunChild({kMkinstall, "--data", kSampleData.string(), "--exe",
                                                    (*dir_ / "game.bin").string(), "--out", Out().string()},
                                                   dir_->path()));
    }
    static void TearDownTestSuite() {
        delete run_;
        delete dir_;
    }
    // A fatal failure here keeps the test body from running, so a failed installation shows
    // mkinstall's own stderr in place of a string of missing files.
    void SetUp() override { ASSERT_EQ(run_->exitCode, 0) << run_->err; }

    static fs::path Out() { return *dir_ / "install"; }

    // Keyed by the name exactly as sounds.txt spells it. The lookups below therefore also require
    // Sound.ini and bgmusic.ini to use that same spelling, case and backslashes included.
    static std::map<std::string, soundrecipes::Recipe> Recipes() {
        std::map<std::string, soundrecipes::Recipe> byName;
        for (auto& recipe : soundrecipes::ParseRecipes(ReadFile(kSampleData / "sound/sounds.txt"), "sounds.txt"))
            byName.emplace(recipe.name, recipe);
        return byName;
    }

    static TempFolder* dir_;
    static testfiles::ChildResult* run_;
};

TempFolder* SampleSounds::dir_ = nullptr;
testfiles::ChildResult* SampleSounds::run_ = nullptr;

TEST_F(SampleSounds, EverySoundIniEntryIsAWaveOfItsRecipe) {
    const auto entries = soundrecipes::ParseSoundIndex(ReadFile(Out() / "sound/Sound.ini"), "Sound.ini");
    // Fixed to the shipped index: adding or dropping an entry in Sound.ini means changing this
    // number too.
    ASSERT_EQ(entries.size(), 86u);
    const auto recipes = Recipes();
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.name);
        const auto recipe = recipes.find(entry.name);
        ASSERT_NE(recipe, recipes.end());
        // Found the way the client finds it.
        const auto path = ResolveDiskPath(Out(), entry.name);
        ASSERT_TRUE(path && fs::is_regular_file(*path));
        const std::string bytes = ReadFile(*path);
        std::string why;
        const std::optional<Wave> wave = ParseWave(bytes, why);
        ASSERT_TRUE(wave) << why;
        EXPECT_EQ(wave->tag, 1);
        EXPECT_EQ(wave->rate, recipe->second.rate);
        EXPECT_EQ(wave->bits, recipe->second.bits);
        EXPECT_EQ(wave->channels, recipe->second.channels);
        // Compares against the recipe's own frame count, so rounding of seconds times rate is the
        // same on both sides. The pad byte is not part of the data size.
        EXPECT_EQ(wave->data.size(), recipe->second.Frames() * wave->blockAlign);
        EXPECT_NEAR(static_cast<double>(wave->data.size()) / wave->byteRate, recipe->second.seconds, 1e-3);
        EXPECT_LE(recipe->second.seconds, 1.0) << "sample sounds stay short";
        // Not silence: the samples move away from their middle value.
        const int middle = wave->bits == 8 ? 128 : 0;
        int loudest = 0;
        // Steps through single samples, taking both channels of a stereo sound together. 8-bit
        // samples are unsigned with silence at 128, 16-bit ones signed around 0. The loudest must
        // exceed about a tenth of full scale: 12 or 3276.
        for (std::size_t i = 0; i + wave->bits / 8 <= wave->data.size(); i += wave->bits / 8) {
            const int value = wave->bits == 8 ? static_cast<unsigned char>(wave->data[i])
                                              : static_cast<std::int16_t>(U16At(wave->data, i));
            loudest = std::max(loudest, std::abs(value - middle));
        }
        EXPECT_GT(loudest, (wave->bits == 8 ? 127 : 32767) / 10);
    }
}

TEST_F(SampleSounds, MenuTrackIsTheMusicOfItsRecipe) {
    char track[256] = {};
    {
        // The ini path below is relative, so the call has to be made from inside the installation.
        // The braces end this object's life right after the call.
        testfiles::WorkingFolder work(Out());
        GetPrivateProfileStringA("MENU", "Track", "", track, sizeof track, ".\\ini\\bgmusic.ini");
    }
    // The default passed above is empty, so a missing file, section or key would show up here.
    ASSERT_STRNE(track, "");
    const auto recipes = Recipes();
    const auto recipe = recipes.find(track);
    ASSERT_NE(recipe, recipes.end());
    ASSERT_EQ(recipe->second.kind, soundrecipes::Kind::Mp3);
    const auto path = ResolveDiskPath(Out(), track);
    ASSERT_TRUE(path && fs::is_regular_file(*path));
    EXPECT_LT(fs::file_size(*path), 64u * 1024) << "the menu track stays small";

    const Decoded decoded = DecodeMp3(*path);
    ASSERT_EQ(decoded.error, "");
    EXPECT_EQ(decoded.rate, static_cast<long>(recipe->second.rate));
    EXPECT_EQ(decoded.channels, recipe->second.channels);
    // The tolerance takes in the delay and padding that MP3 coding adds to the track.
    EXPECT_NEAR(static_cast<double>(decoded.Frames()) / decoded.rate, recipe->second.seconds, 0.15);
    // Synthesising the recipe again gives the level the track had before compression, so no
    // loudness needs to be written into the test.
    const double expected = Rms(soundrecipes::Synthesise(recipe->second));
    EXPECT_NEAR(Rms(decoded.samples), expected, expected * 0.25);
}

TEST_F(SampleSounds, RecipesAreNotInstalledAndTheSoundsAreListed) {
    EXPECT_FALSE(fs::exists(Out() / "sound/sounds.txt"));
    const auto recipes = Recipes();
    const std::string manifest = ReadFile(Out() / ".mkinstall-files");
    for (const auto& [name, recipe] : recipes) {
        SCOPED_TRACE(name);
        // The newline is part of the search, so a path must end its manifest line and cannot match
        // as the beginning of a longer one.
        EXPECT_NE(manifest.find(soundrecipes::InstalledPath(name).generic_string() + "\n"), std::string::npos)
            << "a sound left out of the digest table";
    }
    EXPECT_EQ(manifest.find("sounds.txt"), std::string::npos);
}

// mksound alone makes the same files, byte for byte, every time.
TEST_F(SampleSounds, MksoundMakesTheSameFilesAsTheInstallation) {
    TempFolder out;
    const auto run = RunChild({kMksound, kSampleData.string(), out.path().string()}, out.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::vector<std::string> made = FilesBelow(out.path());
    // One file for each recipe and nothing else. The output folder is also the child's working
    // folder, so a stray file would be counted as well.
    EXPECT_EQ(made.size(), Recipes().size());
    for (const std::string& file : made) {
        SCOPED_TRACE(file);
        EXPECT_EQ(ReadFile(out / file), ReadFile(Out() / file));
    }
}

// ---- mkinstall with sounds of its own -------------------------------------

class MkinstallSounds : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(dir_ / "data/sound/Sound.ini", kOneSound);
        WriteFile(dir_ / "game.bin", "exe");
    }
    // May be called repeatedly in one test. The output folder stays the same, so a later call
    // updates the earlier installation.
    testfiles::ChildResult Install() {
        return RunChild({kMkinstall, "--data", (dir_ / "data").string(), "--exe", (dir_ / "game.bin").string(), "--out",
                         (dir_ / "out").string()},
                        dir_.path());
    }
    TempFolder dir_;
};

TEST_F(MkinstallSounds, BadRecipeStopsTheRunBeforeAnythingIsInstalled) {
    WriteFile(dir_ / "data/sound/sounds.txt", GOOD_WAV "tone hz=300\nchirp hz=1\n");
    const auto run = Install();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("sounds.txt:3: unknown kind 'chirp'"), std::string::npos) << run.err;
    // The recipe before the bad line is complete, yet not even the output folder may exist.
    EXPECT_FALSE(fs::exists(dir_ / "out"));

    WriteFile(dir_ / "data/sound/sounds.txt", GOOD_WAV "tone hz=300\n");
    // Now the recipes are good, but the data folder holds a file at the very path the generated
    // sound would take. The run must refuse instead of letting one of them win.
    WriteFile(dir_ / "data/sound/SFX/a.wav", "shipped");
    const auto shadowed = Install();
    EXPECT_EQ(shadowed.exitCode, 1);
    EXPECT_NE(shadowed.err.find("would be replaced by sound"), std::string::npos) << shadowed.err;
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(MkinstallSounds, NextRunReplacesChangedSoundsAndRemovesDroppedOnes) {
    WriteFile(dir_ / "data/sound/sounds.txt",
              GOOD_WAV "tone hz=300\nwav .\\sound\\extra.wav rate=8000 bits=8 channels=1 seconds=0.1\nnoise\n");
    ASSERT_EQ(Install().exitCode, 0);
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out/sound/extra.wav"));
    // 0.1 seconds at 8000 one-byte samples per second make 800 bytes after the 44-byte header.
    EXPECT_EQ(fs::file_size(dir_ / "out/sound/SFX/a.wav"), 44u + 800);

    // Changes the format of a.wav and no longer mentions extra.wav, so the second run has one file
    // to replace and one to remove.
    WriteFile(dir_ / "data/sound/sounds.txt",
              "wav .\\sound\\SFX\\a.wav rate=11025 bits=16 channels=2 seconds=0.1\ntone hz=300\n");
    const auto run = Install();
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out/sound/extra.wav"));
    std::string why;
    const std::optional<Wave> wave = ParseWave(ReadFile(dir_ / "out/sound/SFX/a.wav"), why);
    ASSERT_TRUE(wave) << why;
    EXPECT_EQ(wave->rate, 11025u);
    EXPECT_EQ(wave->channels, 2);
    // The full listing also shows that sounds.txt was not copied along with Sound.ini.
    EXPECT_EQ(FilesBelow(dir_ / "out/sound"), (std::vector<std::string>{"SFX/a.wav", "Sound.ini"}));
}

}  // namespace

#undef GOOD_WAV
