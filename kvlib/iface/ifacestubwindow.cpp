#include "iface/ifacestubwindow.h"

namespace {
// Small enough to sit inside any screen, so the clamp leaves a layout position as read.
constexpr RECT ifacestubwindow_Place{0, 0, 64, 32};
}  // namespace

IFACESTUBWINDOW::IFACESTUBWINDOW(const char* section) : IFACEPOPUPWINDOW(nullptr, &ifacestubwindow_Place, section) {}

IFACESTUBWINDOW::~IFACESTUBWINDOW() = default;
