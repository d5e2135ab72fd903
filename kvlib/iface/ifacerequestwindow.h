// A question window made for one request and deleted once answered: it asks by kind and
// sends the answer back through the HUD root. The stub asks nothing; only the quit
// question is answered at once, with "yes", so that leaving still works.
#pragma once

#include <cstdint>

#include "iface/ifacestubwindow.h"

class IFACEREQUESTWINDOW : public IFACESTUBWINDOW {
public:
    static constexpr std::int32_t QuitKind = 15;

    IFACEREQUESTWINDOW();
    // The value blocks are the request's: 16 bytes for a flag or a value question, one
    // 32-bit value for the others.
    void AskFlag(std::int32_t id, const void* value) { Take("AskFlag", value, 16, id); }
    void AskFirst(std::int32_t id, const void* value) { Take("AskFirst", value, 4, id); }
    void AskSecond(std::int32_t id, const void* value) { Take("AskSecond", value, 4, id); }
    void AskValue(std::int32_t id, const void* value) { Take("AskValue", value, 16, id); }
    void AskWithData(std::int32_t id, const void* value) { Take("AskWithData", value, 4, id); }
    // The quit question is answered "yes" through the HUD root at once.
    void AskKind(std::int32_t id, std::int32_t kind);
    // Answered already: the root deletes it at the next update.
    bool IsAnswered() const { return answered; }

private:
    bool answered = false;
};

// A game tip shown until closed.
class IFACEGAMETIPWINDOW : public IFACESTUBWINDOW {
public:
    IFACEGAMETIPWINDOW();
    void SetText(const char* text) { Take("SetText", nullptr, 0, 0, text); }
};
