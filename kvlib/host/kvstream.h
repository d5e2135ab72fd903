// Byte streams: the iostream the file system and message code read and write
// through, and the stream buffers of the system's own beneath it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ios>
#include <istream>
#include <streambuf>
#include <vector>

namespace Kv {

// Every stream buffer of the system seeks to an absolute position as a seek
// from the beginning with that offset and the same sides. Buffers derive from
// this in place of Base (std::streambuf, std::filebuf, ...) to share the rule.
template <class Base = std::streambuf>
class SeekPosAsOffset : public Base {
public:
    using Base::Base;

protected:
    typename Base::pos_type seekpos(typename Base::pos_type position,
                                    std::ios_base::openmode which) override {
        return this->seekoff(typename Base::off_type(position), std::ios_base::beg, which);
    }
};

// A std::iostream over a buffer it does not own: whoever builds the pair
// destroys the stream first and the buffer after it. A null buffer leaves the
// stream bad until rdbuf() installs one (for kinds whose buffer base is built
// after the stream).
class Iostream : public std::iostream {
public:
    explicit Iostream(std::streambuf* buffer);
    virtual ~Iostream();
};

// Growable buffer that owns its bytes (the vector is the content). The standard
// get and put pointers stay empty, so every byte goes through the overrides;
// read and write positions are independent and unchecked. Writing past the end
// zero-fills the gap.
class VectorStreamBuf : public SeekPosAsOffset<std::streambuf>, public std::vector<char> {
public:
    VectorStreamBuf() = default;
    // Empty, with room for capacity bytes reserved.
    explicit VectorStreamBuf(std::size_t capacity);
    // A copy of size bytes at data; both positions still start at 0.
    VectorStreamBuf(const void* data, std::size_t size);

    std::uint64_t GetPosition() const { return getPosition; }
    std::uint64_t PutPosition() const { return putPosition; }

    // Both bases name a swap; the vector's is the one callers mean.
    using std::vector<char>::swap;

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    int_type uflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;

private:
    std::uint64_t getPosition = 0;
    std::uint64_t putPosition = 0;
};

// Read-and-write window on a caller's fixed array of n bytes (kept by the
// caller). Seeks are clamped to n as unsigned numbers, so a negative target
// lands at the end; a write past the end fails and the array is never overrun.
class ArrayStreamBuf : public SeekPosAsOffset<std::streambuf> {
public:
    ArrayStreamBuf(void* data, std::size_t size);

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;

private:
    std::size_t Size() const { return static_cast<std::size_t>(egptr() - eback()); }
};

}  // namespace Kv

// Read-only window on a caller's block, which must outlive the buffer. Seeks of
// either side move the read position, clamped to the block as unsigned numbers.
class MemReadBuffer : public Kv::SeekPosAsOffset<std::streambuf> {
public:
    MemReadBuffer(const void* data, std::uint64_t size);

protected:
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;

private:
    std::uint64_t size;
};

