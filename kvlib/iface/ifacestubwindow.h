// The common ground of the HUD windows that are still empty: a popup with the window's
// layout section, closed at first, that opens and closes and draws nothing. What the HUD
// root asks of a stub is kept (the latest calls) until the window's own work answers it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "iface/ifacewindow.h"

// One operation the HUD root called on a stub, with a copy of what it handed over.
struct IFACESTUBCALL {
    std::string what;
    std::vector<std::uint8_t> data;
    std::int64_t value = 0;
    std::string text;
};

class IFACESTUBWINDOW : public IFACEPOPUPWINDOW {
public:
    static constexpr std::size_t MaxCalls = 64;
    static constexpr std::size_t MaxCallText = 1024;

    // Null: the window keeps no layout section.
    explicit IFACESTUBWINDOW(const char* section);
    ~IFACESTUBWINDOW() override;

    // Opens with the request's data (kept as the call "Open"); the open's answer.
    virtual bool OpenWithData(const void* data, std::int32_t size);
    // Keeps the call; a negative size or null data keeps no bytes, a text at most
    // MaxCallText characters.
    void Take(const char* what, const void* data = nullptr, std::int32_t size = 0, std::int64_t value = 0,
              const char* text = nullptr);
    const std::deque<IFACESTUBCALL>& Calls() const { return calls; }
    std::vector<IFACESTUBCALL> CallsOf(const char* what) const;
    void ClearCalls() { calls.clear(); }

private:
    std::deque<IFACESTUBCALL> calls;
};
