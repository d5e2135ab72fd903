// The demo recorder: a time-stamped list of the local player's events that can be
// written to a demo file and played back into the player controller. The offline client
// makes one for "Demo1.dem"; the controller records and plays through the two demo flags
// of its host context.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
class LIST;

// One recorded event. Only the block of its type means anything.
struct DEMOEVENT {
    enum : std::uint16_t { VectorPair = 1, Move = 2, Value = 3 };

    std::uint16_t type = 0;
    std::uint16_t id = 0;
    float time = 0.0f;
    struct {
        kvVector3 first{0, 0, 0};
        kvVector3 second{0, 0, 0};
    } pair;
    struct {
        float amount = 0.0f;
        kvVector3 vector{0, 0, 0};
        std::uint16_t state = 0;
    } move;
    std::uint32_t value = 0;

    // True only for a move event.
    static bool GetMove(const DEMOEVENT* event, float* time, float* amount, kvVector3* vector, std::uint16_t* state);
    // True only for a value event; the time comes as its 32 bits.
    static bool GetValue(const DEMOEVENT* event, std::uint32_t* time, std::uint16_t* value);
};

// The events GetEvents picked, in recording order. The list and its nodes are the
// caller's; the events stay the recorder's, so they are good until it drops them.
class DEMOEVENTS {
public:
    DEMOEVENTS();
    ~DEMOEVENTS();
    DEMOEVENTS(DEMOEVENTS&& other) noexcept;
    DEMOEVENTS& operator=(DEMOEVENTS&&) = delete;
    DEMOEVENTS(const DEMOEVENTS&) = delete;

    void Add(const DEMOEVENT* event);
    std::uint32_t Count() const { return count; }
    const LIST* First() const;  // null when empty; each node's data is a DEMOEVENT
    const DEMOEVENT* At(std::uint32_t index) const;  // walks; for tests and small lists

    class iterator {
    public:
        explicit iterator(const LIST* node) : node(node) {}
        const DEMOEVENT* operator*() const;
        iterator& operator++();
        bool operator!=(const iterator& other) const { return node != other.node; }

    private:
        const LIST* node;
    };
    iterator begin() const { return iterator(First()); }
    iterator end() const { return iterator(nullptr); }

private:
    LIST* head;
    LIST* tail;
    std::uint32_t count = 0;
};

class DEMOREC {
public:
    virtual ~DEMOREC() = default;
    virtual std::uint32_t GetEventCount() = 0;
    virtual bool StartRecording(float time) = 0;
    virtual bool StopRecording() = 0;
    virtual bool AddValueEvent(std::uint16_t id, float time, std::uint16_t value) = 0;
    virtual bool AddMoveEvent(std::uint16_t id, float time, float amount, std::uint16_t state,
                              kvVector3 vector) = 0;
    virtual bool AddVectorPairEvent(std::uint16_t id, float time, kvVector3 first, kvVector3 second) = 0;
    virtual bool StartPlaying(float time) = 0;
    virtual bool StopPlaying() = 0;
    virtual DEMOEVENTS GetEvents(std::uint16_t type, float from, float length, std::uint16_t id) = 0;
};

class BASEDEMOREC : public DEMOREC {
public:
    static constexpr std::size_t MaxFileName = 200;
    static constexpr std::uint16_t AnyId = 1023;
    static constexpr float Tolerance = 0.001f;
    static constexpr std::uint16_t HeaderLength = 8;
    static constexpr std::uint16_t Version = 1;

    // A null name is kept as an empty one; a longer one is cut to MaxFileName bytes.
    BASEDEMOREC(HOSTCONTEXT* context, const char* fileName);
    // A recording still running is written first.
    ~BASEDEMOREC() override;
    BASEDEMOREC(const BASEDEMOREC&) = delete;
    BASEDEMOREC& operator=(const BASEDEMOREC&) = delete;

    std::uint32_t GetEventCount() override { return eventCount; }
    bool StartRecording(float time) override;
    // Writes the file and drops the events; when the file cannot be made the events are
    // kept, so nothing recorded is lost.
    bool StopRecording() override;
    bool AddValueEvent(std::uint16_t id, float time, std::uint16_t value) override;
    bool AddMoveEvent(std::uint16_t id, float time, float amount, std::uint16_t state, kvVector3 vector) override;
    bool AddVectorPairEvent(std::uint16_t id, float time, kvVector3 first, kvVector3 second) override;
    // Appends the file's events, their times moved on by the given time. A file that ends
    // early keeps the events read before its end.
    bool StartPlaying(float time) override;
    bool StopPlaying() override;
    // Events of the type whose time lies within [from, from + length], give or take
    // Tolerance, of the id or of any id for AnyId.
    DEMOEVENTS GetEvents(std::uint16_t type, float from, float length, std::uint16_t id) override;

    HOSTCONTEXT* GetContext() const { return context; }
    const std::string& GetFileName() const { return fileName; }
    float GetBaseTime() const { return baseTime; }
    bool IsRecording() const { return recording != 0; }

private:
    void Append(std::unique_ptr<DEMOEVENT> event);
    void DropEvents();
    void Print(const char* text);
    void Printf(const char* format, const char* text);

    float baseTime = 0.0f;
    LIST* events;  // the head node; each following node owns its DEMOEVENT
    LIST* tail;    // the last node, so that appending does not walk the list
    std::uint32_t eventCount = 0;
    std::string fileName;
    BYTE recording = 0;  // between StartRecording and StopRecording
    HOSTCONTEXT* context;
};
