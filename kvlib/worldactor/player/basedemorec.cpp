/*
 * Keeps time-stamped events in a linked list behind an empty head node and converts that list to
 * and from a little-endian file. The Add calls append to it, and StopRecording writes the whole
 * list and empties it once the new file is in place. StartPlaying appends a file's events to the
 * same list, shifted by the play time, and GetEvents filters the list into a DEMOEVENTS. That
 * selection borrows its events, so it must not be read after StopPlaying, a successful
 * StopRecording or the recorder's end.
 */
#include "worldactor/player/basedemorec.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/list.h"
#include "host/console.h"
#include "host/diskpath.h"
#include "host/hostcontext.h"

namespace {

// The file's fields, little-endian, back to back.
class basedemorec_Writer {
public:
    // Low byte first whatever the host's byte order: 0x0102 goes out as 02 01.
    void U16(std::uint16_t v) {
        bytes.push_back(static_cast<std::byte>(v & 0xFF));
        bytes.push_back(static_cast<std::byte>(v >> 8));
    }
    void U32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::byte>((v >> shift) & 0xFF));
    }
    void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
    void Vector(const kvVector3& v) {
        F32(v.X);
        F32(v.Y);
        F32(v.Z);
    }
    std::vector<std::byte> bytes;
};

// Reads from the open file; every read says whether all its bytes were there.
class basedemorec_Reader {
public:
    explicit basedemorec_Reader(std::FILE* file) : file(file) {}
    bool Bytes(void* out, std::size_t size) { return std::fread(out, 1, size, file) == size; }
    bool U16(std::uint16_t* v) {
        unsigned char b[2];
        // A short read leaves *v as it was, so callers must go by the result and not by the value.
        if (!Bytes(b, sizeof b)) return false;
        *v = static_cast<std::uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool U32(std::uint32_t* v) {
        unsigned char b[4];
        if (!Bytes(b, sizeof b)) return false;
        *v = static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
             static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
        return true;
    }
    bool F32(float* v) {
        std::uint32_t bits = 0;
        if (!U32(&bits)) return false;
        *v = std::bit_cast<float>(bits);
        return true;
    }
    // Stops at the first component that is missing; the ones before it are already stored, so a
    // false result means the vector is to be thrown away.
    bool Vector(kvVector3* v) { return F32(&v->X) && F32(&v->Y) && F32(&v->Z); }

private:
    std::FILE* file;
};

std::uint32_t basedemorec_U32At(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

// Each record is 8 bytes of type, id and time plus its payload: 24 bytes for a vector pair, 20 for
// a move, 4 for a value. No record length is stored, so basedemorec_ReadEvent must take exactly
// the same fields in the same order, or every later record is read from the wrong place.
void basedemorec_WriteEvent(basedemorec_Writer& out, const DEMOEVENT& event) {
    out.U16(event.type);
    out.U16(event.id);
    out.F32(event.time);
    switch (event.type) {
    case DEMOEVENT::VectorPair:
        out.Vector(event.pair.first);
        out.Vector(event.pair.second);
        break;
    case DEMOEVENT::Move:
        out.F32(event.move.amount);
        out.Vector(event.move.vector);
        out.U16(event.move.state);
        // Two filler bytes round the move payload up to 20; the reader consumes them, so neither
        // side can drop them alone.
        out.U16(0);
        break;
    case DEMOEVENT::Value:
        out.U32(event.value);
        break;
    default:
        break;  // no payload
    }
}

// The next event of the file, or nothing when the file ends within it.
std::optional<DEMOEVENT> basedemorec_ReadEvent(basedemorec_Reader& in) {
    DEMOEVENT event;
    if (!in.U16(&event.type) || !in.U16(&event.id) || !in.F32(&event.time)) return std::nullopt;
    switch (event.type) {
    case DEMOEVENT::VectorPair:
        if (!in.Vector(&event.pair.first) || !in.Vector(&event.pair.second)) return std::nullopt;
        break;
    case DEMOEVENT::Move: {
        std::uint16_t padding = 0;
        if (!in.F32(&event.move.amount) || !in.Vector(&event.move.vector) || !in.U16(&event.move.state) ||
            !in.U16(&padding))
            return std::nullopt;
        break;
    }
    case DEMOEVENT::Value:
        if (!in.U32(&event.value)) return std::nullopt;
        break;
    // An unknown type is taken as a bare 8-byte record, which is what the writer puts out for one.
    default:
        break;
    }
    return event;
}

// unique_ptr calls its deleter only for a non-null pointer, so fclose is not handed a null file.
struct basedemorec_FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using basedemorec_File = std::unique_ptr<std::FILE, basedemorec_FileCloser>;

// Null stands for an empty name, a path that does not resolve and a failed fopen alike; callers
// cannot tell them apart.
basedemorec_File basedemorec_Open(const std::string& name, const char* mode) {
    if (name.empty()) return nullptr;
    const auto path = ResolveDiskPath(".", name);
    if (!path) return nullptr;
    return basedemorec_File(std::fopen(path->c_str(), mode));
}

}  // namespace

// ---- event records

bool DEMOEVENT::GetMove(const DEMOEVENT* event, float* time, float* amount, kvVector3* vector,
                        std::uint16_t* state) {
    // Each output pointer may be null when the caller does not want that field; on false none of
    // them is written.
    if (!event || event->type != Move) return false;
    if (time) *time = event->time;
    if (amount) *amount = event->move.amount;
    if (vector) *vector = event->move.vector;
    if (state) *state = event->move.state;
    return true;
}

bool DEMOEVENT::GetValue(const DEMOEVENT* event, std::uint32_t* time, std::uint16_t* value) {
    if (!event || event->type != Value) return false;
    // The bit pattern, not a conversion: a time of 1.0f arrives as 0x3F800000, and the caller must
    // turn the bits back into a float.
    if (time) *time = std::bit_cast<std::uint32_t>(event->time);
    if (value) *value = static_cast<std::uint16_t>(event->value);
    return true;
}

// ---- a selection

DEMOEVENTS::DEMOEVENTS() : head(new LIST), tail(head) {}

DEMOEVENTS::~DEMOEVENTS() {
    if (head) head->DeleteAll();  // the nodes only: their events are not theirs
}

DEMOEVENTS::DEMOEVENTS(DEMOEVENTS&& other) noexcept : head(other.head), tail(other.tail), count(other.count) {
    // With a null head the moved-from list frees nothing in its destructor and reads as empty. It
    // has no tail either, so Add must not be called on it again.
    other.head = other.tail = nullptr;
    other.count = 0;
}

void DEMOEVENTS::Add(const DEMOEVENT* event) {
    LIST* node = new LIST;
    node->SetData(const_cast<DEMOEVENT*>(event));
    tail->InsertAfter(node);
    tail = node;
    ++count;
}

const LIST* DEMOEVENTS::First() const { return head ? head->next : nullptr; }

const DEMOEVENT* DEMOEVENTS::At(std::uint32_t index) const {
    // The index counts down to the wanted event: At(2) passes two events while it goes 2, 1, 0 and
    // returns the third. An index past the end gives null.
    for (const DEMOEVENT* event : *this) {
        if (index-- == 0) return event;
    }
    return nullptr;
}

const DEMOEVENT* DEMOEVENTS::iterator::operator*() const { return static_cast<const DEMOEVENT*>(node->data); }

DEMOEVENTS::iterator& DEMOEVENTS::iterator::operator++() {
    node = node->next;
    return *this;
}

// ---- the recorder

BASEDEMOREC::BASEDEMOREC(HOSTCONTEXT* context, const char* name)
    : events(new LIST), tail(events), context(context) {
    // strnlen looks at no more than MaxFileName bytes, so a longer name is cut without being
    // scanned to its end.
    if (name) fileName.assign(name, strnlen(name, MaxFileName));
}

BASEDEMOREC::~BASEDEMOREC() {
    // When this write fails the events are still listed, and the DeleteAll below clears them away.
    if (recording) StopRecording();
    events->DeleteAll();
}

void BASEDEMOREC::Print(const char* text) {
    if (context && context->console) context->console->Print(text);
}

void BASEDEMOREC::Printf(const char* format, const char* text) {
    if (context && context->console) context->console->Printf(format, text);
}

void BASEDEMOREC::Append(std::unique_ptr<DEMOEVENT> event) {
    LIST* node = new LIST;
    // The node takes over the event here; release keeps the unique_ptr from deleting it as well.
    node->SetOwnedData(event.release());
    tail->InsertAfter(node);  // LIST::Append would walk the whole list each time
    tail = node;
    ++eventCount;
}

void BASEDEMOREC::DropEvents() {
    while (LIST* node = events->next) {
        node->ReleaseData();
        delete node;  // unlinks itself
    }
    // The old tail was just deleted; the next Append must hang its node on the head again.
    tail = events;
    eventCount = 0;
}

// The list is not emptied, so events kept after a failed write go into the next file too.
bool BASEDEMOREC::StartRecording(float time) {
    baseTime = time;
    recording = 1;
    Printf("\rRecording Started : %s", fileName.c_str());
    return true;
}

bool BASEDEMOREC::AddValueEvent(std::uint16_t id, float time, std::uint16_t value) {
    auto event = std::make_unique<DEMOEVENT>();
    event->type = DEMOEVENT::Value;
    event->id = id;
    // Stored relative to the start: a value at 12.5 in a recording begun at 10 is kept as 2.5, and
    // playing from 100 puts it at 102.5.
    event->time = time - baseTime;
    event->value = value;
    Append(std::move(event));
    return true;
}

bool BASEDEMOREC::AddMoveEvent(std::uint16_t id, float time, float amount, std::uint16_t state, kvVector3 vector) {
    auto event = std::make_unique<DEMOEVENT>();
    event->type = DEMOEVENT::Move;
    event->id = id;
    event->time = time - baseTime;
    event->move.amount = amount;
    event->move.vector = vector;
    event->move.state = state;
    Append(std::move(event));
    return true;
}

bool BASEDEMOREC::AddVectorPairEvent(std::uint16_t id, float time, kvVector3 first, kvVector3 second) {
    auto event = std::make_unique<DEMOEVENT>();
    event->type = DEMOEVENT::VectorPair;
    event->id = id;
    event->time = time;  // kept as given: these carry their own clock
    event->pair.first = first;
    event->pair.second = second;
    Append(std::move(event));
    return true;
}

// Returns true even when the file could not be written; the console message and the kept events
// are the only signs of it.
bool BASEDEMOREC::StopRecording() {
    Print("\rRecording Stopped");
    // Cleared before the write, so after a failure the destructor does not try again.
    recording = 0;

    basedemorec_Writer out;
    // The length counts the 8 bytes after itself: version, reserved word and event count. The
    // first event therefore starts at byte 10.
    out.U16(HeaderLength);
    out.U16(Version);
    out.U16(0);  // reserved
    out.U32(eventCount);
    for (const LIST* node = events->next; node; node = node->next)
        basedemorec_WriteEvent(out, *static_cast<const DEMOEVENT*>(node->data));

    // Written beside the old file and put in its place only once complete, so a failed
    // write leaves the last demo as it was.
    const std::string partName = fileName + ".part";
    // An empty name is caught here because partName would still be ".part" and pass the check in
    // basedemorec_Open.
    basedemorec_File file = fileName.empty() ? nullptr : basedemorec_Open(partName, "wb");
    bool written = file && std::fwrite(out.bytes.data(), 1, out.bytes.size(), file.get()) == out.bytes.size();
    // fclose flushes what is still buffered, so its failure is a failed write as well. release
    // keeps the unique_ptr from closing the file twice, and the file is closed before it is
    // renamed.
    if (file && std::fclose(file.release()) != 0) written = false;
    if (written) {
        const auto from = ResolveDiskPath(".", partName);
        const auto to = ResolveDiskPath(".", fileName);
        written = from && to && std::rename(from->c_str(), to->c_str()) == 0;
    }
    if (!written) {
        if (const auto part = ResolveDiskPath(".", partName)) std::remove(part->c_str());
        Printf("\rDemo file %s cannot be written", fileName.c_str());
        return true;
    }
    DropEvents();
    return true;
}

// Returns true on every path, and events already listed stay in front of the loaded ones.
bool BASEDEMOREC::StartPlaying(float time) {
    Printf("\rPlaying Started : %s", fileName.c_str());
    baseTime = time;

    basedemorec_File file = basedemorec_Open(fileName, "rb");
    if (!file) {
        Printf("\rDemo file %s cannot be opened", fileName.c_str());
        return true;
    }
    basedemorec_Reader in(file.get());
    std::uint16_t headerLength = 0;
    unsigned char header[HeaderLength] = {};  // what a short header leaves unread stays 0
    // The stored length decides where the events begin: a header of 12 has 8 bytes read and 4
    // skipped, while one of 4 leaves the count at 0 and loads nothing.
    if (!in.U16(&headerLength) || !in.Bytes(header, std::min<std::size_t>(headerLength, HeaderLength)) ||
        (headerLength > HeaderLength && std::fseek(file.get(), headerLength - HeaderLength, SEEK_CUR) != 0)) {
        Printf("\rDemo file %s ends within its header", fileName.c_str());
        return true;
    }
    const std::uint32_t count = basedemorec_U32At(header + 4);
    std::uint32_t read = 0;
    // The count is only the file's word for it: the file's end ends the reading too.
    for (; read < count; ++read) {
        std::optional<DEMOEVENT> event = basedemorec_ReadEvent(in);
        if (!event) {
            if (context && context->console)
                context->console->Printf("\rDemo file %s ends after %u of %u events", fileName.c_str(), read, count);
            break;
        }
        event->time += time;
        Append(std::make_unique<DEMOEVENT>(*event));
    }
    return true;
}

bool BASEDEMOREC::StopPlaying() {
    Print("\rPlaying Stopped");
    DropEvents();
    return true;
}

DEMOEVENTS BASEDEMOREC::GetEvents(std::uint16_t type, float from, float length, std::uint16_t id) {
    DEMOEVENTS picked;
    // Widened at both ends against float rounding: from 5 for a length of 1 picks 4.999 to 6.001.
    // Windows that touch overlap, so an event at 6.0 is picked by [5, 6] and again by [6, 7].
    const float low = from - Tolerance;
    const float high = from + length + Tolerance;
    for (const LIST* node = events->next; node; node = node->next) {
        const auto* event = static_cast<const DEMOEVENT*>(node->data);
        // Asked as "within", so a time that is no number is never picked.
        if (event->type != type || !(event->time >= low && event->time <= high)) continue;
        if (id != AnyId && event->id != id) continue;
        picked.Add(event);
    }
    return picked;
}
