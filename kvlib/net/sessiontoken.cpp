#include "net/sessiontoken.h"

#include "host/configmanager.h"

namespace {

// Read once: the rules must not change under a session that is running.
BYTE SessionTokenSetting(const char* key) {
    return static_cast<BYTE>(*GetConfigManager()->Find(key)->GetValueInt());
}

BYTE SessionTokenMask() {
    static const BYTE mask = SessionTokenSetting("net.tokenmask");
    return mask;
}

BYTE SessionAnswerKey() {
    static const BYTE key = SessionTokenSetting("net.answerkey");
    return key;
}

}  // namespace

// Masked, then shifted by the byte's index, so equal token bytes travel differently.
BYTE MapSessionTokenByte(BYTE tokenByte, int index) {
    return static_cast<BYTE>((tokenByte ^ SessionTokenMask()) + index);
}

BYTE UnmapSessionTokenByte(BYTE mappedByte, int index) {
    return static_cast<BYTE>(static_cast<BYTE>(mappedByte - index) ^ SessionTokenMask());
}

// Each answer byte mixes two token bytes with the key, so all six count.
void ComputeValidationAnswer(const BYTE* token, BYTE* answer) {
    const BYTE key = SessionAnswerKey();
    answer[0] = static_cast<BYTE>((token[0] + token[4]) ^ key);
    answer[1] = static_cast<BYTE>((token[1] + token[5]) ^ key);
    answer[2] = static_cast<BYTE>((token[2] ^ token[0]) + key);
    answer[3] = static_cast<BYTE>((token[3] ^ token[1]) + key);
}
