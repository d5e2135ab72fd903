// The byte rules a proxy server shares with the client for the 8-byte session
// token: how the token travels in the validate request and the answer the client
// proves it with. Both read the net.* settings, so client and peers agree.
#pragma once

#include "platform/win32/types.h"

// Token byte index (0..7) as it travels in the validate request.
BYTE MapSessionTokenByte(BYTE tokenByte, int index);
// Inverse of MapSessionTokenByte (what the server does with the request).
BYTE UnmapSessionTokenByte(BYTE mappedByte, int index);
// The 4-byte validation answer from token bytes 0 to 5.
void ComputeValidationAnswer(const BYTE* token, BYTE* answer);
