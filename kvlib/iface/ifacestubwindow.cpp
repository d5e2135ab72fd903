/*
 * Keeps a rolling record of the requests made to a window without content: a call's name, bytes,
 * number and text are copied into a queue, so the caller's buffers may go afterwards, and can be
 * read back by name. Opening with data records the request before the popup opens.
 */
#include "iface/ifacestubwindow.h"

#include <cstring>

namespace {
// Small enough to sit inside any screen, so the clamp leaves a layout position as read.
constexpr RECT ifacestubwindow_Place{0, 0, 64, 32};
}  // namespace

IFACESTUBWINDOW::IFACESTUBWINDOW(const char* section) : IFACEPOPUPWINDOW(nullptr, &ifacestubwindow_Place, section) {}

IFACESTUBWINDOW::~IFACESTUBWINDOW() = default;

bool IFACESTUBWINDOW::OpenWithData(const void* data, std::int32_t size) {
    Take("Open", data, size);
    return Open();
}

void IFACESTUBWINDOW::Take(const char* what, const void* data, std::int32_t size, std::int64_t value,
                           const char* text) {
    IFACESTUBCALL call;
    call.what = what ? what : "";
    if (data && size > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        call.data.assign(bytes, bytes + size);
    }
    call.value = value;
    if (text) call.text.assign(text, strnlen(text, MaxCallText));
    // With 64 calls kept, the oldest goes before the new one enters, so the queue stays within
    // MaxCalls.
    if (calls.size() >= MaxCalls) calls.pop_front();
    calls.push_back(std::move(call));
}

std::vector<IFACESTUBCALL> IFACESTUBWINDOW::CallsOf(const char* what) const {
    std::vector<IFACESTUBCALL> out;
    for (const IFACESTUBCALL& call : calls)
        if (call.what == what) out.push_back(call);
    return out;
}
