// The two file kinds of packed data: compressed members (and single packed
// files), inflated as they are read, and stored members, read as they are.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "host/errorlog.h"
#include "host/vfile_pak.h"

// ---- VFilePakReader ----

VFilePakReader::int_type VFilePakReader::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    const std::size_t made = Produce(area, areaSize);
    setg(area, area, area + made);
    if (made == 0) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

std::streamsize VFilePakReader::xsgetn(char_type* buffer, std::streamsize count) {
    std::streamsize copied = 0;
    while (copied < count) {
        const std::streamsize waiting = egptr() - gptr();
        if (waiting > 0) {
            const std::streamsize take = std::min(waiting, count - copied);
            std::memcpy(buffer + copied, gptr(), static_cast<std::size_t>(take));
            gbump(static_cast<int>(take));
            copied += take;
            continue;
        }
        const std::streamsize wanted = count - copied;
        if (wanted < static_cast<std::streamsize>(areaSize)) {
            if (traits_type::eq_int_type(underflow(), traits_type::eof())) break;
            continue;
        }
        // Whole steps go straight to the caller; the get area stays empty at the new position.
        EmptyArea();
        const std::size_t made = Produce(buffer + copied, static_cast<std::size_t>(wanted));
        if (made == 0) break;
        copied += static_cast<std::streamsize>(made);
    }
    ReadDone();
    return copied;
}

// ---- VFilePak ----

VFilePak::VFilePak(std::unique_ptr<Kv::VFile> source, std::uint64_t start, std::uint64_t end,
                   const VFileProperties& properties, std::string origin)
    : source(std::move(source)),
      start(start),
      end(end),
      properties(properties),
      origin(std::move(origin)),
      inflater(std::make_unique<z_stream_s>()),
      inputSize(static_cast<std::size_t>(std::min<std::uint64_t>(kStepSize, end - std::min(start, end)))),
      outputSize(static_cast<std::size_t>(std::min<std::uint64_t>(kStepSize, properties.size))),
      input(std::make_unique_for_overwrite<char[]>(inputSize)),
      output(std::make_unique_for_overwrite<char[]>(outputSize)) {
    SetArea(output.get(), outputSize);
    if (!StartInflater()) this->properties.size = 0;
}

VFilePak::~VFilePak() { EndInflater(); }

bool VFilePak::StartInflater() {
    std::memset(inflater.get(), 0, sizeof(z_stream_s));
    inflater->next_in = reinterpret_cast<Bytef*>(input.get());
    inflater->avail_in = 0;
    inflaterReady = inflateInit(inflater.get()) == Z_OK;
    streamEnded = false;
    failed = false;
    pendingFailure = nullptr;
    EmptyArea();
    return inflaterReady;
}

void VFilePak::EndInflater() {
    if (inflaterReady) inflateEnd(inflater.get());
    inflaterReady = false;
}

void VFilePak::Fail(const char* what) {
    failed = true;
    // Read as far as the data allowed, then say so: a short read must not pass for a whole file.
    setstate(std::ios_base::badbit);
    if (failureLogged) return;
    failureLogged = true;
    LogMessage("@EVFILEPAK : cannot read %s: %s after %lu of %lu bytes", origin.c_str(), what,
               static_cast<unsigned long>(inflater->total_out), static_cast<unsigned long>(properties.size));
}

const char* VFilePak::FillInput() {
    const std::uint64_t consumed = inflater->total_in;
    std::uint32_t left = static_cast<std::uint32_t>(end - start - consumed);
    if (left == 0) return "the compressed data ends early";
    left = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, inputSize));
    const std::uint64_t at = start + consumed;
    source->clear();
    // The source is ours alone, so a seek is needed only after a restart or a failure.
    if (sourceAt != at) source->seekg(static_cast<std::streamoff>(at));
    source->read(input.get(), left);
    const auto got = static_cast<std::uint32_t>(std::max<std::streamsize>(source->gcount(), 0));
    if (got == 0) {
        sourceAt = ~std::uint64_t{0};
        return "the archive file cannot be read";
    }
    // A file that ends inside the step still hands over what it has; the next fill fails.
    sourceAt = got == left ? at + left : ~std::uint64_t{0};
    inflater->next_in = reinterpret_cast<Bytef*>(input.get());
    inflater->avail_in = got;
    return nullptr;
}

std::size_t VFilePak::Inflate(char* out, std::size_t capacity) {
    if (pendingFailure != nullptr) {
        Fail(std::exchange(pendingFailure, nullptr));
        return 0;
    }
    if (failed || !inflaterReady) return 0;
    for (;;) {
        const std::uint64_t produced = inflater->total_out;
        if (produced >= properties.size) return 0;
        if (streamEnded) {
            Fail("the compressed data ends early");
            return 0;
        }
        // Out of input, zlib may still hold output; only when it has none does the reading fail.
        const char* starved = inflater->avail_in == 0 ? FillInput() : nullptr;
        const std::uint64_t room = std::min<std::uint64_t>(
            {capacity, properties.size - produced, std::numeric_limits<uInt>::max()});
        inflater->next_out = reinterpret_cast<Bytef*>(out);
        inflater->avail_out = static_cast<uInt>(room);
        const int result = inflate(inflater.get(), Z_NO_FLUSH);
        const std::size_t made = static_cast<std::size_t>(room - inflater->avail_out);
        if (result == Z_STREAM_END) {
            streamEnded = true;
        } else if (result == Z_OK && inflater->total_out >= properties.size) {
            // Bytes that decode but fail the data's checksum are damage too; the read that
            // takes the last bytes learns it.
            if (const char* what = CheckEnd()) {
                failed = true;
                pendingFailure = what;
            }
            return made;
        } else if (result == Z_BUF_ERROR && starved != nullptr) {
            Fail(starved);
            return 0;
        } else if (result != Z_OK) {
            const char* what = inflater->msg != nullptr ? inflater->msg : zError(result);
            // The bytes before the damage are the reader's first, whatever the size of its reads.
            if (made == 0) {
                Fail(what);
            } else {
                failed = true;
                pendingFailure = what;
            }
            return made;
        }
        if (made > 0) return made;
    }
}

const char* VFilePak::CheckEnd() {
    Bytef none = 0;
    for (;;) {
        const char* starved = inflater->avail_in == 0 ? FillInput() : nullptr;
        // No room for output: zlib takes the end of the last block and the checksum only.
        inflater->next_out = &none;
        inflater->avail_out = 0;
        const int result = inflate(inflater.get(), Z_NO_FLUSH);
        if (result == Z_STREAM_END) {
            streamEnded = true;
            return nullptr;
        }
        if (result == Z_DATA_ERROR) return inflater->msg != nullptr ? inflater->msg : zError(result);
        if (result == Z_BUF_ERROR && starved != nullptr) return "the compressed data ends early";
        if (result == Z_BUF_ERROR && inflater->avail_in > 0) return nullptr;  // more output than the index holds
        if (result != Z_OK && result != Z_BUF_ERROR) return zError(result);
    }
}

void VFilePak::ReadDone() {
    if (pendingFailure != nullptr && gptr() == egptr() && inflater->total_out >= properties.size) {
        Fail(std::exchange(pendingFailure, nullptr));
    }
}

std::uint32_t VFilePak::Position() const {
    return static_cast<std::uint32_t>(inflater->total_out - static_cast<std::uint64_t>(egptr() - gptr()));
}

void VFilePak::Skip(std::uint64_t count) {
    while (count > 0) {
        std::uint64_t waiting = static_cast<std::uint64_t>(egptr() - gptr());
        if (waiting == 0) {
            if (traits_type::eq_int_type(underflow(), traits_type::eof())) return;
            continue;
        }
        const std::uint64_t take = std::min(waiting, count);
        gbump(static_cast<int>(take));
        count -= take;
    }
}

VFilePak::pos_type VFilePak::seekoff(off_type offset, std::ios_base::seekdir direction,
                                     std::ios_base::openmode which) {
    const std::uint32_t current = Position();
    if (!(which & std::ios_base::in)) return pos_type(off_type(current));
    std::int64_t distance;
    if (direction == std::ios_base::beg)
        distance = offset - static_cast<std::int64_t>(current);
    else if (direction == std::ios_base::cur)
        distance = offset;
    else
        distance = static_cast<std::int64_t>(properties.size) - current + offset;
    // Positions are unsigned 32-bit: a target before the start wraps to far beyond the end.
    const std::uint32_t target = static_cast<std::uint32_t>(static_cast<std::int64_t>(current) + distance);
    distance = static_cast<std::int64_t>(target) - current;

    if (distance >= -(gptr() - eback()) && distance <= egptr() - gptr()) {
        gbump(static_cast<int>(distance));
    } else if (distance < 0) {
        // Decoding cannot run backwards: start again from the first byte.
        EndInflater();
        if (!StartInflater()) {
            properties.size = 0;
            return pos_type(off_type(0));
        }
        Skip(target);
    } else {
        Skip(static_cast<std::uint64_t>(distance));
    }
    return pos_type(off_type(target));
}

std::unique_ptr<Kv::VFile> VFilePak::Clone() const {
    std::unique_ptr<Kv::VFile> copy = source->Clone();
    if (!copy) return nullptr;
    return std::make_unique<VFilePak>(std::move(copy), start, end, properties, origin);
}

// ---- VFilePakUncompressed ----

VFilePakUncompressed::VFilePakUncompressed(std::unique_ptr<Kv::VFile> source, std::uint64_t start,
                                           const VFileProperties& properties, std::string origin)
    : source(std::move(source)),
      start(start),
      properties(properties),
      origin(std::move(origin)),
      blockSize(static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, properties.size))),
      block(std::make_unique_for_overwrite<char[]>(blockSize)) {
    SetArea(block.get(), blockSize);
    this->source->seekg(static_cast<std::streamoff>(start));
}

std::size_t VFilePakUncompressed::Fetch(char* out, std::size_t count) {
    if (position >= properties.size) return 0;
    const auto wanted = static_cast<std::streamsize>(std::min<std::uint64_t>(count, properties.size - position));
    source->read(out, wanted);
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(source->gcount(), 0));
    position += got;
    // A file that ends inside the block hands over what it has; the next fetch fails.
    if (got > 0) return got;
    setstate(std::ios_base::badbit);
    if (!failureLogged) {
        failureLogged = true;
        LogMessage("@EVFILEPAK : cannot read %s: the archive file ends after %lu of %lu bytes", origin.c_str(),
                   static_cast<unsigned long>(position), static_cast<unsigned long>(properties.size));
    }
    return 0;
}

VFilePakUncompressed::pos_type VFilePakUncompressed::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                             std::ios_base::openmode which) {
    const std::uint64_t current = Current();
    if (!(which & std::ios_base::in)) return pos_type(off_type(current));
    std::uint64_t target;
    if (direction == std::ios_base::beg)
        target = static_cast<std::uint64_t>(offset);
    else if (direction == std::ios_base::cur)
        target = current + static_cast<std::uint64_t>(offset);
    else
        target = properties.size + static_cast<std::uint64_t>(offset);
    target = std::min(target, properties.size);  // unsigned: a target before the start lands at the end
    // The get area holds the bytes just before position; a target among them needs no fetch.
    const auto held = static_cast<std::uint64_t>(egptr() - eback());
    if (target <= position && position - target <= held) {
        setg(eback(), egptr() - static_cast<std::ptrdiff_t>(position - target), egptr());
        return pos_type(off_type(target));
    }
    EmptyArea();
    position = target;
    source->clear();
    source->seekg(static_cast<std::streamoff>(start + target));
    return pos_type(off_type(target));
}

std::unique_ptr<Kv::VFile> VFilePakUncompressed::Clone() const {
    std::unique_ptr<Kv::VFile> copy = source->Clone();
    if (!copy) return nullptr;
    return std::make_unique<VFilePakUncompressed>(std::move(copy), start, properties, origin);
}
