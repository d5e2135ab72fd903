/*
 * Builds a stub window without a section and stores both numbers.
 */
#include "iface/ifacecontextwindow.h"

IFACECONTEXTWINDOW::IFACECONTEXTWINDOW(std::int32_t entryKind, std::int32_t entries) : IFACESTUBWINDOW(nullptr), entryKind(entryKind), entries(entries) {}
