// The software mixer: each playing voice resampled to the output rate by its frequency
// (linear interpolation), scaled by its volume and pan, summed and saturated to 16 bits.
// Integer arithmetic throughout, so a mix gives the same samples on every run.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "platform/dsound/dsound_local.h"

namespace platform::dsound {

namespace {

constexpr std::size_t kChunkFrames = 512;

// The compiler's vector types, for the loops that run over every sample.
using Int32x4 = std::int32_t __attribute__((vector_size(16)));
using Int16x4 = std::int16_t __attribute__((vector_size(8)));

// 10^(millibels / 2000) in 16.16; the bottom of the range is silence, not 10^-5.
std::int32_t GainOf(LONG millibels) {
    if (millibels <= DSBVOLUME_MIN) return 0;
    if (millibels >= 0) return 65536;
    return static_cast<std::int32_t>(std::lround(std::pow(10.0, millibels / 2000.0) * 65536.0));
}

// Samples of one frame as signed 16-bit values.
template <int Bits, int Channels>
inline void ReadFrame(const std::byte* data, std::uint64_t frame, std::int32_t& left, std::int32_t& right) {
    constexpr int kBlock = Bits / 8 * Channels;
    const std::byte* at = data + frame * kBlock;
    if constexpr (Bits == 8) {
        left = (static_cast<std::int32_t>(at[0]) - 128) * 256;
        right = Channels == 2 ? (static_cast<std::int32_t>(at[1]) - 128) * 256 : left;
    } else {
        left = static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0]) | static_cast<std::uint16_t>(at[1]) << 8);
        if constexpr (Channels == 2) {
            right = static_cast<std::int16_t>(static_cast<std::uint16_t>(at[2]) |
                                              static_cast<std::uint16_t>(at[3]) << 8);
        } else {
            right = left;
        }
    }
}

template <int Bits, int Channels>
void MixFormat(Voice& voice, std::uint64_t step, std::int32_t* sum, std::size_t count) {
    const std::byte* data = voice.data->data();
    const std::uint64_t frames = voice.frames;
    const std::uint64_t span = frames << 32;
    const std::int32_t gainLeft = voice.gainLeft;
    const std::int32_t gainRight = voice.gainRight;
    std::uint64_t position = voice.position;
    if (position >= span) position = voice.looping ? position % span : 0;
    if (step == (std::uint64_t{1} << 32) && (position & 0xFFFFFFFFu) == 0) {
        // At the output's own rate every frame is read whole: runs without interpolation
        // (music streams mostly play this way). The same samples as the loop below.
        std::size_t i = 0;
        while (i < count) {
            const std::uint64_t frame = position >> 32;
            const std::size_t run = static_cast<std::size_t>(std::min<std::uint64_t>(count - i, frames - frame));
            std::int32_t* out = sum + 2 * i;
            std::size_t k = 0;
            if constexpr (Bits == 16 && Channels == 2 && std::endian::native == std::endian::little) {
                // Two frames at a time.
                const Int32x4 gains = {gainLeft, gainRight, gainLeft, gainRight};
                const std::byte* at = data + frame * 4;
                for (; k + 2 <= run; k += 2) {
                    Int16x4 samples;
                    std::memcpy(&samples, at + k * 4, sizeof samples);
                    Int32x4 mixed;
                    std::memcpy(&mixed, out + 2 * k, sizeof mixed);
                    mixed += (__builtin_convertvector(samples, Int32x4) * gains) >> 16;
                    std::memcpy(out + 2 * k, &mixed, sizeof mixed);
                }
            }
            for (; k < run; ++k) {
                std::int32_t left, right;
                ReadFrame<Bits, Channels>(data, frame + k, left, right);
                out[2 * k] += (left * gainLeft) >> 16;
                out[2 * k + 1] += (right * gainRight) >> 16;
            }
            i += run;
            position += static_cast<std::uint64_t>(run) << 32;
            if (position >= span) {
                if (!voice.looping) {
                    voice.playing = false;
                    position = 0;
                    break;
                }
                position %= span;
            }
        }
        voice.position = position;
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t frame = position >> 32;
        const std::int32_t fraction = static_cast<std::int32_t>((position >> 17) & 0x7FFF);  // 15 bits
        std::int32_t left, right;
        ReadFrame<Bits, Channels>(data, frame, left, right);
        if (fraction != 0) {
            // The frame after the last is the first again when looping; a one-shot holds.
            const std::uint64_t next = frame + 1 < frames ? frame + 1 : (voice.looping ? 0 : frame);
            std::int32_t nextLeft, nextRight;
            ReadFrame<Bits, Channels>(data, next, nextLeft, nextRight);
            left += ((nextLeft - left) * fraction) >> 15;
            right += ((nextRight - right) * fraction) >> 15;
        }
        sum[2 * i] += (left * gainLeft) >> 16;
        sum[2 * i + 1] += (right * gainRight) >> 16;
        position += step;
        // Checked here rather than before the next frame, so the status is right at once.
        if (position >= span) {
            if (!voice.looping) {
                voice.playing = false;
                position = 0;
                break;
            }
            position %= span;
        }
    }
    voice.position = position;
}

inline std::int16_t Saturated(std::int32_t value) {
    return static_cast<std::int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}

// Four sums at a time: this runs over every output sample, and the optimiser leaves
// the scalar form unvectorised.
template <std::size_t Count>
void Saturate(const std::int32_t* sum, std::int16_t* out) {
    static_assert(Count % 4 == 0);
    const Int32x4 low = {-32768, -32768, -32768, -32768};
    const Int32x4 high = {32767, 32767, 32767, 32767};
    for (std::size_t i = 0; i < Count; i += 4) {
        Int32x4 value;
        std::memcpy(&value, sum + i, sizeof value);
        value = value < low ? low : value;
        value = value > high ? high : value;
        const Int16x4 narrow = __builtin_convertvector(value, Int16x4);
        std::memcpy(out + i, &narrow, sizeof narrow);
    }
}

}  // namespace

void UpdateGains(Voice& voice) {
    const std::int32_t gain = GainOf(voice.volume);
    // A pan towards one side attenuates the other side only.
    const std::int32_t left = voice.pan > 0 ? GainOf(-voice.pan) : 65536;
    const std::int32_t right = voice.pan < 0 ? GainOf(voice.pan) : 65536;
    voice.gainLeft = static_cast<std::int32_t>((static_cast<std::int64_t>(gain) * left) >> 16);
    voice.gainRight = static_cast<std::int32_t>((static_cast<std::int64_t>(gain) * right) >> 16);
}

void MixVoice(Voice& voice, int outputRate, std::int32_t* sum, std::size_t count) {
    if (!voice.playing || voice.frames == 0 || outputRate <= 0) return;
    const std::uint64_t step = (static_cast<std::uint64_t>(voice.frequency) << 32) / static_cast<std::uint64_t>(outputRate);
    const int kind = voice.format.bits * 10 + voice.format.channels;
    switch (kind) {
        case 81: MixFormat<8, 1>(voice, step, sum, count); break;
        case 82: MixFormat<8, 2>(voice, step, sum, count); break;
        case 161: MixFormat<16, 1>(voice, step, sum, count); break;
        case 162: MixFormat<16, 2>(voice, step, sum, count); break;
        default: voice.playing = false; break;  // formats are checked when the buffer is made
    }
}

Output::~Output() {
    // The device's thread calls Mix until the back end is closed.
    backend_.reset();
}

void Output::AttachBackend(std::unique_ptr<Backend> backend) {
    std::lock_guard guard(mutex_);
    backend_ = std::move(backend);
    if (backend_) rate_ = backend_->Rate();
}

void Output::StartBackend() {
    if (backend_) backend_->Start();
}

void Output::StartLocked(Voice* voice) {
    voice->playing = true;
    if (std::find(playing_.begin(), playing_.end(), voice) == playing_.end()) playing_.push_back(voice);
}

void Output::StopLocked(Voice* voice) {
    voice->playing = false;
    playing_.erase(std::remove(playing_.begin(), playing_.end(), voice), playing_.end());
}

void Output::MixChunkLocked(std::int32_t* sum, std::size_t frames) {
    for (Voice* voice : playing_) {
        if (voice->feed == nullptr) {
            MixVoice(*voice, rate_, sum, frames);
            continue;
        }
        const std::size_t allowed = std::min(frames, voice->feed->BeforeMix(*voice, rate_, frames));
        if (allowed > 0) MixVoice(*voice, rate_, sum, allowed);
        voice->feed->AfterMix(*voice);
    }
    // Voices that reached their end leave the list.
    playing_.erase(std::remove_if(playing_.begin(), playing_.end(), [](const Voice* v) { return !v->playing; }),
                   playing_.end());
}

void Output::Mix(std::int16_t* out, std::size_t frames) {
    std::int32_t sum[kChunkFrames * 2];
    std::lock_guard guard(mutex_);
    while (frames > 0) {
        const std::size_t count = std::min(frames, kChunkFrames);
        std::memset(sum, 0, count * 2 * sizeof(std::int32_t));
        MixChunkLocked(sum, count);
        if (count == kChunkFrames) {
            Saturate<kChunkFrames * 2>(sum, out);
        } else {
            for (std::size_t i = 0; i < count * 2; ++i) out[i] = Saturated(sum[i]);
        }
        out += count * 2;
        frames -= count;
    }
}

}  // namespace platform::dsound
