/*
 * Builds WAV files as byte strings, and MP3 streams through libmp3lame. On the WAV side, float
 * samples go through EncodePcm to PCM bytes, FormatChunk and DataChunk wrap the format and those
 * bytes, and EncodeRiff lays the chunks out behind a RIFF header. The test layouts feed EncodeRiff
 * reordered, resized or misstated chunks on purpose. EncodeMp3 stands apart: it takes the same
 * interleaved floats but shares only Clip and SoundError with the rest. Nothing is written to disk
 * here, and no state is kept between calls.
 */
#include "tools/mksound/soundwriter.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace soundwriter {

namespace {

// Low byte first whatever the machine's own byte order, as RIFF needs: 0x1234 is appended as 34
// 12.
void PutU16(std::string& out, std::uint16_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// RIFF sizes are 32-bit fields, so a larger size throws here instead of losing its high bits.
std::uint32_t CheckedU32(std::size_t size, const char* what) {
    if (size > std::numeric_limits<std::uint32_t>::max()) throw SoundError(std::string(what) + " is too large for a wave file");
    return static_cast<std::uint32_t>(size);
}

void CheckFormat(const PcmFormat& format) {
    if (format.bits != 8 && format.bits != 16) throw SoundError("wave samples are 8 or 16 bits");
    if (format.channels != 1 && format.channels != 2) throw SoundError("wave files here are mono or stereo");
    if (format.rate == 0) throw SoundError("a wave file needs a sample rate");
}

float Clip(float value) {
    // The negated test is what catches NaN, which fails every ordered comparison; it would
    // otherwise reach std::lround, whose result is then unspecified.
    if (!(value >= -1.0f)) return -1.0f;  // NaN goes to a rail too
    return std::min(value, 1.0f);
}

// Lets unique_ptr close the encoder on every way out of EncodeMp3, the throws included.
struct LameCloser {
    void operator()(lame_global_flags* flags) const { lame_close(flags); }
};

}  // namespace

std::string EncodePcm(const PcmFormat& format, const std::vector<float>& samples) {
    // Must come first: with no channels the remainder below would divide by zero.
    CheckFormat(format);
    if (samples.size() % format.channels != 0) throw SoundError("samples do not fill whole frames");
    std::string out;
    out.reserve(samples.size() * (format.bits / 8));
    for (float sample : samples) {
        const float value = Clip(sample);
        if (format.bits == 16) {
            // Scaling by 32767 keeps both rails in range: 1 gives 32767 and -1 gives -32767, so
            // -32768 is never written.
            PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(value * 32767.0f))));
        } else {
            // Eight-bit samples are unsigned around 128: -1 gives 1, 0 gives 128 and 1 gives 255.
            out += static_cast<char>(static_cast<std::uint8_t>(128 + std::lround(value * 127.0f)));
        }
    }
    return out;
}

std::string FormatBody(const PcmFormat& format) {
    CheckFormat(format);
    std::string body;
    PutU16(body, 1);  // PCM
    PutU16(body, format.channels);
    PutU32(body, format.rate);
    // At 22050 Hz, 16 bits, mono, a block is 2 bytes and this is 44100.
    PutU32(body, format.rate * format.BlockAlign());
    PutU16(body, format.BlockAlign());
    PutU16(body, format.bits);
    return body;
}

Chunk FormatChunk(const PcmFormat& format) { return Chunk{"fmt ", FormatBody(format), std::nullopt, true}; }

Chunk DataChunk(std::string pcm) { return Chunk{"data", std::move(pcm), std::nullopt, true}; }

std::string EncodeRiff(const std::vector<Chunk>& chunks, std::optional<std::uint32_t> riffLength) {
    std::string body = "WAVE";
    for (const Chunk& chunk : chunks) {
        if (chunk.id.size() != 4) throw SoundError("chunk id '" + chunk.id + "' is not four characters");
        body += chunk.id;
        PutU32(body, chunk.statedSize ? *chunk.statedSize : CheckedU32(chunk.body.size(), "a chunk"));
        body += chunk.body;
        // The pad byte depends on the real body, not on statedSize, and is not counted in the
        // chunk's own size. It does count in the RIFF length: a 16-byte format and 3 data bytes
        // give 4 + 24 + 12 = 40, in a file of 48 bytes.
        if (chunk.pad && chunk.body.size() % 2 != 0) body += '\0';
    }
    std::string out = "RIFF";
    PutU32(out, riffLength ? *riffLength : CheckedU32(body.size(), "the file"));
    return out + body;
}

std::string EncodeWav(const PcmFormat& format, const std::string& pcm) {
    return EncodeRiff({FormatChunk(format), DataChunk(pcm)});
}

std::string WavDataBeforeFormat(const PcmFormat& format, const std::string& pcm) {
    return EncodeRiff({DataChunk(pcm), FormatChunk(format)});
}

std::string WavWithFormatSize(const PcmFormat& format, const std::string& pcm, std::uint32_t formatSize) {
    std::string body = FormatBody(format);
    // Cuts or extends the 16 bytes; 12 drops the block align and the bits, 18 adds two zeros.
    body.resize(formatSize, '\0');
    return EncodeRiff({Chunk{"fmt ", body, std::nullopt, true}, DataChunk(pcm)});
}

std::string WavWithOddChunk(const PcmFormat& format, const std::string& pcm, const std::string& id,
                            std::uint32_t oddSize) {
    // Only an odd body gets a pad byte. With 3 the body is followed by one zero, and a reader that
    // skips just 3 bytes starts the next id on that zero instead of on "data".
    if (oddSize % 2 == 0) throw SoundError("the odd chunk needs an odd size");
    // Bytes a reader that forgets the pad byte would take for the next chunk's id.
    std::string body(oddSize, 'x');
    return EncodeRiff({FormatChunk(format), Chunk{id, body, std::nullopt, true}, DataChunk(pcm)});
}

std::string WavWithDataPastEnd(const PcmFormat& format, const std::string& pcm, std::uint32_t extra) {
    Chunk data = DataChunk(pcm);
    data.statedSize = CheckedU32(pcm.size() + extra, "the data chunk");
    // A pad byte after odd PCM would supply one of the bytes that are meant to be missing.
    data.pad = false;
    return EncodeRiff({FormatChunk(format), data});
}

std::string WavWithRiffLengthPastEnd(const PcmFormat& format, const std::string& pcm, std::uint32_t extra) {
    const std::string file = EncodeWav(format, pcm);
    // The 8 bytes are "RIFF" and the length field, which the length does not count.
    return EncodeRiff({FormatChunk(format), DataChunk(pcm)}, CheckedU32(file.size() - 8 + extra, "the file"));
}

std::string Truncated(const std::string& file, std::size_t keep) { return file.substr(0, std::min(keep, file.size())); }

std::string EncodeMp3(const Mp3Format& format, const std::vector<float>& samples) {
    if (format.channels != 1 && format.channels != 2) throw SoundError("MP3 tracks here are mono or stereo");
    if (samples.size() % format.channels != 0) throw SoundError("samples do not fill whole frames");
    const std::size_t frames = samples.size() / format.channels;
    // Keeps the buffer size below within int, which LAME takes: 1.25 times this limit plus 7200 is
    // about 1.34 billion.
    if (frames > static_cast<std::size_t>(std::numeric_limits<int>::max() / 2))
        throw SoundError("the track is too long");

    std::unique_ptr<lame_global_flags, LameCloser> lame(lame_init());
    if (!lame) throw SoundError("the MP3 encoder could not be started");
    lame_set_in_samplerate(lame.get(), static_cast<int>(format.rate));
    lame_set_out_samplerate(lame.get(), static_cast<int>(format.rate));
    lame_set_num_channels(lame.get(), format.channels);
    lame_set_mode(lame.get(), format.channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), static_cast<int>(format.kbps));
    lame_set_quality(lame.get(), 5);
    lame_set_bWriteVbrTag(lame.get(), 0);  // a plain stream: its length follows from its size
    lame_set_write_id3tag_automatic(lame.get(), 0);
    if (lame_init_params(lame.get()) < 0)
        throw SoundError("the MP3 encoder refuses " + std::to_string(format.rate) + " Hz at " +
                         std::to_string(format.kbps) + " kbit/s");
    // LAME may settle on a nearby bit rate instead of failing, so the values it chose are read
    // back. MPEG-2 rates such as 22050 Hz stop at 160 kbit/s, for example.
    if (lame_get_out_samplerate(lame.get()) != static_cast<int>(format.rate) ||
        lame_get_brate(lame.get()) != static_cast<int>(format.kbps))
        throw SoundError("MPEG has no stream of " + std::to_string(format.rate) + " Hz at " +
                         std::to_string(format.kbps) + " kbit/s");

    std::vector<float> left(frames), right(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        left[i] = Clip(samples[i * format.channels]);
        // The last channel of the frame: the same sample as left in mono, the second one in
        // stereo.
        right[i] = Clip(samples[i * format.channels + format.channels - 1]);
    }

    // Worst case the encoder documents: 1.25 bytes a frame and 7200 more.
    std::vector<unsigned char> buffer(frames + frames / 4 + 7200);
    const int encoded = lame_encode_buffer_ieee_float(lame.get(), left.data(), right.data(), static_cast<int>(frames),
                                                      buffer.data(), static_cast<int>(buffer.size()));
    if (encoded < 0) throw SoundError("the MP3 encoder failed (" + std::to_string(encoded) + ")");
    std::string out(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(encoded));

    std::vector<unsigned char> tail(7200);
    // The encoder holds back samples until a frame is full; without the flush the end of the sound
    // would be lost.
    const int flushed = lame_encode_flush(lame.get(), tail.data(), static_cast<int>(tail.size()));
    if (flushed < 0) throw SoundError("the MP3 encoder failed at the end (" + std::to_string(flushed) + ")");
    out.append(reinterpret_cast<const char*>(tail.data()), static_cast<std::size_t>(flushed));

    return out;
}

}  // namespace soundwriter
