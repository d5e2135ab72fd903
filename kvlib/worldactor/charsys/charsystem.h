// The character system's base classes: the message, frame and net entries every
// character record answers, and the observer list that watches it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/hashlist.h"
#include "base/object.h"
#include "host/basehost.h"

class CS_BASEITEMDATA;
class OBJECTLOG;
struct HOSTCONTEXT;

// The observers of a record: a listener list guarded by its own mutex.
class COBSERVEABLE {
public:
    COBSERVEABLE() = default;
    virtual ~COBSERVEABLE() = default;
    COBSERVEABLE(const COBSERVEABLE&) = delete;
    COBSERVEABLE& operator=(const COBSERVEABLE&) = delete;

    bool AddObserver(MUTEXLISTENER* observer);
    bool RemoveObserver(MUTEXLISTENER* observer);
    void NotifyObservers(std::uint32_t a, std::uint32_t b, void* data) { observers.Notify(a, b, data); }
    std::int32_t ObserverCount() const { return static_cast<std::int32_t>(observed.size()); }

protected:
    // Takes every observer off the list, so the list's end tells nobody.
    void RemoveAllObservers();

    MUTEXLIST observers;
    std::vector<MUTEXLISTENER*> observed;  // the same listeners, to take them off one by one
};

class CHARSYSTEM : public LOCALRECEIVER, public COBSERVEABLE {
public:
    CHARSYSTEM();
    // Virtual operations, in slot order.
    virtual bool ReceiveLocalMessage(std::int32_t id, std::int32_t size, void* data) = 0;  // answered
    ~CHARSYSTEM() override;
    virtual void Update(float dt) = 0;
    virtual void ReceiveNetData(const void* data, std::int32_t size) = 0;

    // The local-message form every receiver has.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override;

    // A skill-derived factor in [0.001, 2] (0 when the modifier does not exist).
    virtual float CalcSkillFactor(std::int32_t modifierId, CS_BASEITEMDATA* item, float requirement) = 0;
    // The profession's factor for a damage kind; 1 when the profession gives none.
    virtual float GetProfessionFactor(std::int32_t index) = 0;
    virtual void SetObjectLog(std::shared_ptr<OBJECTLOG> log) = 0;
};

// The record's data base.
class BASECHARSYSTEM : public CHARSYSTEM, public MEMOBJECT {
public:
    explicit BASECHARSYSTEM(HOSTCONTEXT* context) : context(context) {}
    ~BASECHARSYSTEM() override = default;

    HOSTCONTEXT* GetContext() const { return context; }

protected:
    HOSTCONTEXT* context;  // roles, console, texts, calendar, world manager
};
