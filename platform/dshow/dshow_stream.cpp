// The decoder of one MPEG audio file: libmpg123 on the host path, 16-bit output at the
// file's own rate and channel count, the length from a full scan so that positions
// and seeks are exact.
#include <mpg123.h>

#include <bit>
#include <fstream>
#include <mutex>

#include "platform/dshow/dshow_local.h"

namespace platform::dshow {

namespace {

constexpr std::size_t kHeadBytes = 16;

// Bounds-checked look at the first bytes: an ID3v2 tag may come first, then the
// stream must start with an MPEG audio frame header. libmpg123 alone would search
// past junk for something that looks like a frame, and take a WAV file's samples.
bool StartsLikeMpegAudio(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    unsigned char head[kHeadBytes] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    std::streamsize got = in.gcount();
    std::uint64_t offset = 0;
    if (got >= 10 && head[0] == 'I' && head[1] == 'D' && head[2] == '3') {
        // Sizes are 7 bits to a byte; a set top bit means this is no tag.
        if (((head[6] | head[7] | head[8] | head[9]) & 0x80) != 0) return false;
        const std::uint64_t size = (std::uint64_t{head[6]} << 21) | (std::uint64_t{head[7]} << 14) |
                                   (std::uint64_t{head[8]} << 7) | std::uint64_t{head[9]};
        offset = 10 + size + ((head[5] & 0x10) != 0 ? 10 : 0);
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in) return false;
        in.read(reinterpret_cast<char*>(head), 4);
        got = in.gcount();
    }
    if (got < 4) return false;
    const bool sync = head[0] == 0xFF && (head[1] & 0xE0) == 0xE0;
    const int version = (head[1] >> 3) & 3;  // 1 is reserved
    const int layer = (head[1] >> 1) & 3;    // 0 is reserved
    const int bitrate = head[2] >> 4;        // 15 is invalid
    const int rate = (head[2] >> 2) & 3;     // 3 is reserved
    return sync && version != 1 && layer != 0 && bitrate != 15 && rate != 3;
}

// libmpg123 wants one set-up per process before any handle.
bool InitialiseLibrary() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        const int result = mpg123_init();
        ready = result == MPG123_OK;
        if (!ready) Log("the MP3 decoder library did not start: %s", mpg123_plain_strerror(result));
    });
    return ready;
}

}  // namespace

Mp3Stream::Mp3Stream(mpg123_handle_struct* handle) : handle_(handle) { ++g_liveDecoders; }

Mp3Stream::~Mp3Stream() {
    mpg123_close(handle_);
    mpg123_delete(handle_);
    --g_liveDecoders;
}

HRESULT Mp3Stream::Open(const std::filesystem::path& path, std::shared_ptr<Mp3Stream>* stream) {
    stream->reset();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        Log("cannot read \"%s\"", path.c_str());
        return E_FAIL;
    }
    if (!StartsLikeMpegAudio(path)) {
        Log("\"%s\" is not an MPEG audio stream", path.c_str());
        return VFW_E_UNSUPPORTED_STREAM;
    }
    if (!InitialiseLibrary()) return E_FAIL;
    int result = MPG123_OK;
    mpg123_handle* handle = mpg123_new(nullptr, &result);
    if (handle == nullptr) {
        Log("no MP3 decoder: %s", mpg123_plain_strerror(result));
        return E_OUTOFMEMORY;
    }
    std::shared_ptr<Mp3Stream> opened(new Mp3Stream(handle));
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Signed 16-bit at whatever rate and channel count the file has.
    mpg123_format_none(handle);
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i)
        mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open(handle, path.c_str()) != MPG123_OK) {
        Log("cannot open \"%s\": %s", path.c_str(), mpg123_strerror(handle));
        return E_FAIL;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle, &rate, &channels, &encoding) != MPG123_OK || encoding != MPG123_ENC_SIGNED_16 ||
        (channels != 1 && channels != 2) || rate <= 0) {
        Log("\"%s\" has no MPEG audio the decoder takes: %s", path.c_str(), mpg123_strerror(handle));
        return VFW_E_UNSUPPORTED_STREAM;
    }
    // The format stays as it is for the whole stream.
    mpg123_format_none(handle);
    mpg123_format(handle, rate, channels, encoding);
    mpg123_frameinfo info{};
    if (mpg123_info(handle, &info) != MPG123_OK) return VFW_E_UNSUPPORTED_STREAM;
    if (mpg123_scan(handle) != MPG123_OK) {
        Log("cannot scan \"%s\": %s", path.c_str(), mpg123_strerror(handle));
        return VFW_E_UNSUPPORTED_STREAM;
    }
    const off_t length = mpg123_length(handle);
    if (length < 0) return VFW_E_UNSUPPORTED_STREAM;
    if (mpg123_seek(handle, 0, SEEK_SET) < 0) return VFW_E_UNSUPPORTED_STREAM;
    opened->rate_ = static_cast<int>(rate);
    opened->channels_ = channels;
    opened->layer_ = info.layer;
    opened->frames_ = static_cast<std::uint64_t>(length);
    *stream = std::move(opened);
    return S_OK;
}

bool Mp3Stream::Seek(std::uint64_t frame) {
    const off_t at = mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET);
    if (at < 0) {
        Log("cannot seek to frame %llu: %s", static_cast<unsigned long long>(frame), mpg123_strerror(handle_));
        return false;
    }
    return true;
}

std::size_t Mp3Stream::Read(std::byte* out, std::size_t bytes, bool* ended) {
    *ended = false;
    std::size_t total = 0;
    // A format notice comes with no samples; the next read goes on.
    for (int attempt = 0; attempt < 4 && total == 0 && bytes > 0; ++attempt) {
        std::size_t done = 0;
        const int result = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out), bytes, &done);
        total = done;
        if (result == MPG123_OK || result == MPG123_NEW_FORMAT) continue;
        if (result != MPG123_DONE) Log("decoding stopped: %s", mpg123_strerror(handle_));
        *ended = true;
        break;
    }
    if (total == 0) *ended = true;
    total -= total % static_cast<std::size_t>(BlockAlign());
    if constexpr (std::endian::native == std::endian::big) {
        for (std::size_t i = 0; i + 1 < total; i += 2) std::swap(out[i], out[i + 1]);
    }
    return total;
}

}  // namespace platform::dshow
