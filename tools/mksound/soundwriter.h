// Writers of the sound files the client plays: RIFF/WAVE with PCM samples and
// MP3 through libmp3lame. The WAV side is built from chunks, so a test can lay
// out a file the client must take (chunks in any order, odd sizes with their pad
// byte) or refuse (a short format, sizes that run past the end).
// Byte strings hold the file's bytes, as the other tools' writers do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace soundwriter {

class SoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PcmFormat {
    std::uint32_t rate = 22050;   // frames per second
    std::uint16_t bits = 16;      // 8 (unsigned) or 16 (signed)
    std::uint16_t channels = 1;   // 1 or 2, interleaved
    std::uint16_t BlockAlign() const { return static_cast<std::uint16_t>(channels * (bits / 8)); }
};

// Samples in [-1, 1] (clipped beyond), interleaved by channel, as PCM bytes.
std::string EncodePcm(const PcmFormat& format, const std::vector<float>& samples);

// One chunk as it goes into the file. statedSize is the size written in its
// header (the body's size when not given); pad adds the byte that follows a
// body of odd size.
struct Chunk {
    std::string id;  // four characters
    std::string body;
    std::optional<std::uint32_t> statedSize;
    bool pad = true;
};

// The 16-byte PCM "fmt " body: format tag 1, channels, rate, bytes per second,
// block align, bits.
std::string FormatBody(const PcmFormat& format);
Chunk FormatChunk(const PcmFormat& format);
Chunk DataChunk(std::string pcm);

// "RIFF", the length (the bytes after it when not given), "WAVE", the chunks.
std::string EncodeRiff(const std::vector<Chunk>& chunks, std::optional<std::uint32_t> riffLength = std::nullopt);

// The usual file: "fmt " then "data".
std::string EncodeWav(const PcmFormat& format, const std::string& pcm);

// Test layouts of a wave file, good and bad.
// "data" first, then "fmt ".
std::string WavDataBeforeFormat(const PcmFormat& format, const std::string& pcm);
// A "fmt " chunk of formatSize bytes (the first bytes of the 16-byte body,
// zeros past them), e.g. 12: too short for a format.
std::string WavWithFormatSize(const PcmFormat& format, const std::string& pcm, std::uint32_t formatSize);
// An extra chunk of oddSize bytes (odd) between "fmt " and "data", with its pad byte.
std::string WavWithOddChunk(const PcmFormat& format, const std::string& pcm, const std::string& id,
                            std::uint32_t oddSize);
// A "data" chunk whose header states extra bytes more than the file holds.
std::string WavWithDataPastEnd(const PcmFormat& format, const std::string& pcm, std::uint32_t extra);
// A RIFF length extra bytes past the end of the file.
std::string WavWithRiffLengthPastEnd(const PcmFormat& format, const std::string& pcm, std::uint32_t extra);
// The first keep bytes of a file, e.g. cut inside a chunk header or a body.
std::string Truncated(const std::string& file, std::size_t keep);

struct Mp3Format {
    std::uint32_t rate = 22050;   // one of the MPEG rates, 8000 to 48000
    std::uint16_t channels = 1;   // 1 or 2
    std::uint32_t kbps = 32;      // constant bit rate
};

// A constant-rate MP3 stream of the samples (interleaved, in [-1, 1]), frames
// only: no tags. The same samples give the same bytes.
std::string EncodeMp3(const Mp3Format& format, const std::vector<float>& samples);

}  // namespace soundwriter
