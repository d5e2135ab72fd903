// Datagram scrambling: every UDP datagram of the game protocol travels as one or
// more blocks {seed u16, length u16, payload}, each byte driven through a 16-bit
// shift register by the byte before it. No key: the seed travels in the clear.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/winsock/winsock.h"

// Advances the register by eight steps driven by input; returns the keystream byte.
BYTE NextScrambleByte(WORD& reg, BYTE input);

// Writes the block of payload (seed from the C random generator) into out, which is
// resized to length + 4 and reused; false, with out untouched, for a length that
// does not fit 16 bits or a negative one.
bool ScrambleDatagram(const BYTE* payload, int length, std::vector<BYTE>& out);
// Same, with the seed given (tests and the peers of the tests).
bool ScrambleDatagramWithSeed(const BYTE* payload, int length, WORD seed, std::vector<BYTE>& out);

// Unscrambles a received datagram of received bytes in place: the payloads of its
// blocks joined from the start of the buffer. Below 4 bytes (a socket error too)
// returns received untouched; a first block longer than what follows gives 0; a
// datagram that produced nothing gives received with its raw bytes.
int UnscrambleDatagram(BYTE* buffer, int received);

// sendto of the scrambled payload through the caller's buffer: payload bytes sent
// (sent count − 4), the send call's own result when below 4 (SOCKET_ERROR on a
// socket error), 0 when the payload cannot be scrambled.
int ScrambledSendTo(SOCKET s, const char* payload, int length, int flags, const sockaddr* to, int toLength,
                    std::vector<BYTE>& buffer);
// The socket layer's instance: a buffer kept per thread (1500 bytes at first).
int ScrambledSendTo(SOCKET s, const char* payload, int length, int flags, const sockaddr* to, int toLength);
// recvfrom, then UnscrambleDatagram over what arrived.
int ScrambledRecvFrom(SOCKET s, char* buffer, int capacity, int flags, sockaddr* from, int* fromLength);

// The login and NetHost password scramble. Writes at most room bytes: −1 when
// enabled is 0 or the output would not fit (nothing written then), else the count.
int ScramblePassword(const BYTE* text, int length, const BYTE* key, int enabled, BYTE* out, int room);
// The first key byte decides whether each character takes two bytes. When the wide form
// of a password of that length would not fit room, the key is moved to one of the
// narrow form (the receiver reads the form from the key it is sent), so that every
// password the login takes fits the field the servers accept.
void FitPasswordKey(BYTE* key, int length, int room);
