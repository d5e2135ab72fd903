/*
 * Fills the base effect and the recorded fields; the class name is kept as a pointer, while record
 * bytes are copied, so the caller's buffer may go afterwards.
 */
#include "fx/recordedworldgfx.h"

RECORDEDWORLDGFX::RECORDEDWORLDGFX(const char* className, HOSTCONTEXT* context, float creationTime)
    : BASEWORLDGFX(context, creationTime), className(className), creationTime(creationTime) {}

RECORDEDWORLDGFX::RECORDEDWORLDGFX(const char* className, HOSTCONTEXT* context, std::span<const std::byte> record,
                                   float creationTime)
    : BASEWORLDGFX(context, creationTime),
      className(className),
      creationTime(creationTime),
      record(record.begin(), record.end()) {}
