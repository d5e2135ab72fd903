// The ring between the session layer's receive step and the world: records of
// [i32 length][byte station][message], closed by a 0 length; a length of -1 sends the
// reader back to the start. A record's length is written last, so the reader sees only
// complete records, and no record ever overwrites one the reader has not taken. The
// owner (the client screen) holds its world lock around every call.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/types.h"

// One record as the reader takes it; data points into the ring and stays valid until
// the next append.
struct CLIENTNETRECORD {
    std::int32_t length = 0;
    BYTE station = 0;
    BYTE* data = nullptr;
};

class ClientNetBuffer {
public:
    static constexpr std::int32_t Size = 64000;
    static constexpr std::int32_t HeaderSize = 5;     // length and station
    static constexpr std::int32_t Overhead = 9;       // header and the closing 0
    static constexpr std::int32_t MaxMessage = Size;  // longer ones are refused outright
    static constexpr std::int32_t WrapMarker = -1;

    enum class Append { Stored, NoRoom, Refused };

    ClientNetBuffer();
    ClientNetBuffer(const ClientNetBuffer&) = delete;
    ClientNetBuffer& operator=(const ClientNetBuffer&) = delete;

    // Refused: a length outside 1 ... MaxMessage or no data. NoRoom: the record would
    // reach a record not yet read, or cannot go anywhere (the buffer is as it was).
    // The caller logs both.
    Append Put(BYTE station, const BYTE* data, std::int32_t length);
    // The next record; false when there is none. A corrupt record ("@WCLIENT : Error
    // parsing ClientNetBuffer", logged here) drops everything unread.
    bool Take(CLIENTNETRECORD* out);
    // Forgets everything unread.
    void Clear();

    std::int32_t ReadPosition() const { return readPos; }
    std::int32_t WritePosition() const { return writePos; }

private:
    friend struct ClientNetBuffer_TestAccess;

    // Logs the broken record and drops everything unread; false for Take to return.
    bool Corrupt();

    std::unique_ptr<BYTE[]> bytes;
    std::int32_t readPos = 0;
    std::int32_t writePos = 0;
};
