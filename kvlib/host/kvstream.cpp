/*
 * Supplies stream buffers over three kinds of memory: a growing vector, a caller's writable array
 * and a caller's read-only block. Their seeks share one unsigned target calculation. The two fixed
 * windows clamp its result and move the standard pointers, while the vector buffer stores it
 * unclamped and checks it when a byte is read or written.
 */
#include "host/kvstream.h"

#include <stdexcept>

namespace {

using traits = std::streambuf::traits_type;

// Targets are computed as unsigned numbers: a negative result wraps above any
// real size, which is what the clamping buffers rely on.
std::uint64_t SeekTarget(std::uint64_t current, std::uint64_t size, std::streamoff offset,
                         std::ios_base::seekdir direction) {
    // Modular addition still handles backward seeks: current 10 with offset -3 gives 7. Offset -1
    // from the beginning gives the largest 64-bit number, which Clamp turns into the size.
    const auto delta = static_cast<std::uint64_t>(offset);
    if (direction == std::ios_base::beg) return delta;
    if (direction == std::ios_base::cur) return current + delta;
    if (direction == std::ios_base::end) return size + delta;
    return current;
}

std::uint64_t Clamp(std::uint64_t target, std::uint64_t size) { return target > size ? size : target; }

}  // namespace

namespace Kv {

Iostream::Iostream(std::streambuf* buffer) : std::iostream(buffer) {}

Iostream::~Iostream() = default;

// ---- VectorStreamBuf

VectorStreamBuf::VectorStreamBuf(std::size_t capacity) { reserve(capacity); }

VectorStreamBuf::VectorStreamBuf(const void* data, std::size_t size) {
    if (data != nullptr && size != 0) {
        const auto* bytes = static_cast<const char*>(data);
        assign(bytes, bytes + size);
    }
}

// Called for each byte written, as there is no put area. Inside the content the byte is
// overwritten; at or past the end the vector first grows to just hold it, so position 5 in a
// 2-byte buffer makes 6 bytes, with 2 to 4 zero.
VectorStreamBuf::int_type VectorStreamBuf::overflow(int_type c) {
    if (traits::eq_int_type(c, traits::eof())) return traits::eof();
    if (putPosition >= std::vector<char>::size()) {
        // put + 1 would wrap for the largest positions; refuse them as the vector would.
        if (putPosition >= max_size()) throw std::length_error("VectorStreamBuf: position out of reach");
        resize(static_cast<std::size_t>(putPosition) + 1);
    }
    const char byte = traits::to_char_type(c);
    (*this)[static_cast<std::size_t>(putPosition)] = byte;
    ++putPosition;
    return traits::to_int_type(byte);
}

VectorStreamBuf::int_type VectorStreamBuf::underflow() {
    // Covers positions sought beyond the end and wrapped negative ones alike; both read as the
    // end.
    if (getPosition >= std::vector<char>::size()) return traits::eof();
    return traits::to_int_type((*this)[static_cast<std::size_t>(getPosition)]);
}

// Must be overridden with underflow, which only peeks: the inherited version advances the standard
// get pointer, which is not used here.
VectorStreamBuf::int_type VectorStreamBuf::uflow() {
    const int_type c = underflow();
    if (!traits::eq_int_type(c, traits::eof())) ++getPosition;
    return c;
}

VectorStreamBuf::pos_type VectorStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                   std::ios_base::openmode which) {
    const std::uint64_t size = std::vector<char>::size();
    // With both sides selected, a seek relative to the current position moves each from its own
    // place, and the put position is the one returned.
    if (which & std::ios_base::in) getPosition = SeekTarget(getPosition, size, offset, direction);
    if (which & std::ios_base::out) putPosition = SeekTarget(putPosition, size, offset, direction);
    const std::uint64_t result = (which & std::ios_base::out) ? putPosition : getPosition;
    return pos_type(static_cast<off_type>(result));
}

// ---- ArrayStreamBuf

ArrayStreamBuf::ArrayStreamBuf(void* data, std::size_t size) {
    char* first = static_cast<char*>(data);
    // A null array becomes an empty window, so reads and writes fail at once.
    if (first == nullptr) size = 0;
    setg(first, first, first + size);
    setp(first, first + size);
}

ArrayStreamBuf::pos_type ArrayStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                 std::ios_base::openmode which) {
    // The get area always spans the whole array, so eback() is its first byte.
    char* const first = eback();
    const std::uint64_t n = Size();
    std::uint64_t readOffset = static_cast<std::uint64_t>(gptr() - first);
    if (which & std::ios_base::in) {
        readOffset = Clamp(SeekTarget(readOffset, n, offset, direction), n);
        setg(first, first + readOffset, first + n);
    }
    if (which & std::ios_base::out) {
        // Measured from the array's start and not from pbase(), because the setp below moves
        // pbase() to the target of each seek.
        const auto current = static_cast<std::uint64_t>(pptr() - first);
        const std::uint64_t target = Clamp(SeekTarget(current, n, offset, direction), n);
        setp(first + target, first + n);
        return pos_type(static_cast<off_type>(target));
    }
    return pos_type(static_cast<off_type>(readOffset));
}

}  // namespace Kv

// ---- MemReadBuffer

MemReadBuffer::MemReadBuffer(const void* data, std::uint64_t size) : size(data != nullptr ? size : 0) {
    // The get area never writes; the standard interface just wants a char*.
    char* first = const_cast<char*>(static_cast<const char*>(data));
    // The member is needed here, not the parameter of the same name: for null data the member is 0
    // and the range stays empty.
    setg(first, first, first + this->size);
}

MemReadBuffer::int_type MemReadBuffer::underflow() {
    if (gptr() < egptr()) return traits::to_int_type(*gptr());
    return traits::eof();
}

MemReadBuffer::pos_type MemReadBuffer::seekoff(off_type offset, std::ios_base::seekdir direction,
                                               std::ios_base::openmode) {
    char* const first = eback();
    const auto current = static_cast<std::uint64_t>(gptr() - first);
    const std::uint64_t target = Clamp(SeekTarget(current, size, offset, direction), size);
    // The end pointer stays as it is, so seeking back from the end makes the bytes readable again.
    setg(first, first + target, egptr());
    return pos_type(static_cast<off_type>(target));
}
