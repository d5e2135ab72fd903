#include "net/scramble.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "host/configmanager.h"
#include "host/errorlog.h"
#include "platform/crt/crt.h"

namespace {

// The register taps and the password threshold are shared with the servers; they are
// read once, the first time a datagram or a password is scrambled.
int scramble_Setting(const char* key) {
    const ConfigImpl* setting = GetConfigManager()->Find(key);
    if (!setting) {
        LogMessage("@ESCRAMBLE : Setting %s is not registered", key);
        return 0;
    }
    return *setting->GetValueInt();
}

// Eight register steps; each feedback bit is the parity of the tapped bits and one bit
// of input, least significant first, and becomes the next keystream bit from the top.
BYTE scramble_Steps(WORD& reg, BYTE input, WORD taps) {
    unsigned r = reg;
    unsigned out = 0;
    for (int k = 0; k < 8; ++k) {
        const unsigned feedback = (static_cast<unsigned>(__builtin_parity(r & taps)) ^ (input >> k)) & 1u;
        r = ((r << 1) | feedback) & 0xFFFFu;
        out = (out << 1) | feedback;
    }
    reg = static_cast<WORD>(r);
    return static_cast<BYTE>(out);
}

// The steps only shift and exclusive-or, so the keystream byte is the exclusive-or of
// what the register's low byte, its high byte and the input give on their own: three
// look-ups per byte in place of eight steps.
struct scramble_Tables {
    BYTE low[256];
    BYTE high[256];
    BYTE input[256];
};

const scramble_Tables& scramble_Keystream() {
    static const scramble_Tables tables = [] {
        const auto taps = static_cast<WORD>(scramble_Setting("net.scrambletaps"));
        scramble_Tables made{};
        for (unsigned b = 0; b < 256; ++b) {
            WORD reg = static_cast<WORD>(b);
            made.low[b] = scramble_Steps(reg, 0, taps);
            reg = static_cast<WORD>(b << 8);
            made.high[b] = scramble_Steps(reg, 0, taps);
            reg = 0;
            made.input[b] = scramble_Steps(reg, static_cast<BYTE>(b), taps);
        }
        return made;
    }();
    return tables;
}

inline BYTE scramble_Step(WORD& reg, BYTE input, const scramble_Tables& t) {
    const auto out = static_cast<BYTE>(t.low[reg & 0xFF] ^ t.high[reg >> 8] ^ t.input[input]);
    reg = static_cast<WORD>(reg << 8 | out);
    return out;
}

// The same holds over eight steps, the register's feedback included: the next eight
// keystream bytes are the exclusive-or of what the register's two bytes and each of the
// eight step inputs give on their own. Byte j of a word is the keystream of step j. The
// chain from one word to the next is then two look-ups long instead of sixteen.
constexpr int kWordBytes = 8;
using scramble_Word = std::uint64_t;

struct scramble_Wide {
    scramble_Word low[256];
    scramble_Word high[256];
    scramble_Word input[kWordBytes][256];
};

// Unscrambling feeds the steps with received bytes, all known beforehand. Scrambling
// feeds step j + 1 with the scrambled byte j, that is plain byte j exclusive-or its
// keystream byte; that keystream part is folded into the tables, so they take the
// scrambled byte before the word and the word's plain bytes but its last.
struct scramble_WideTables {
    scramble_Wide unscramble;
    scramble_Wide scramble;
};

scramble_Word scramble_WordSteps(WORD reg, const BYTE (&inputs)[kWordBytes], bool chained, const scramble_Tables& t) {
    scramble_Word word = 0;
    BYTE input = inputs[0];
    for (int j = 0; j < kWordBytes; ++j) {
        const BYTE k = scramble_Step(reg, input, t);
        word |= static_cast<scramble_Word>(k) << (8 * j);
        if (j + 1 < kWordBytes) input = chained ? static_cast<BYTE>(inputs[j + 1] ^ k) : inputs[j + 1];
    }
    return word;
}

void scramble_MakeWide(scramble_Wide& wide, bool chained, const scramble_Tables& t) {
    for (unsigned b = 0; b < 256; ++b) {
        const BYTE none[kWordBytes] = {};
        wide.low[b] = scramble_WordSteps(static_cast<WORD>(b), none, chained, t);
        wide.high[b] = scramble_WordSteps(static_cast<WORD>(b << 8), none, chained, t);
        for (int j = 0; j < kWordBytes; ++j) {
            BYTE one[kWordBytes] = {};
            one[j] = static_cast<BYTE>(b);
            wide.input[j][b] = scramble_WordSteps(0, one, chained, t);
        }
    }
}

const scramble_WideTables& scramble_WideKeystream() {
    static const scramble_WideTables tables = [] {
        const scramble_Tables& keystream = scramble_Keystream();
        scramble_WideTables made{};
        scramble_MakeWide(made.unscramble, false, keystream);
        scramble_MakeWide(made.scramble, true, keystream);
        return made;
    }();
    return tables;
}

// The keystream of the next word: before is the scrambled byte in front of it, rest the
// word's first seven input bytes.
inline scramble_Word scramble_Keys(WORD reg, BYTE before, const BYTE* rest, const scramble_Wide& w) {
    scramble_Word keys = w.low[reg & 0xFF] ^ w.high[reg >> 8] ^ w.input[0][before];
    for (int j = 1; j < kWordBytes; ++j) keys ^= w.input[j][rest[j - 1]];
    return keys;
}

// After a word the register holds its last two keystream bytes, the older one high.
inline WORD scramble_RegisterAfter(scramble_Word keys) {
    constexpr int last = 8 * (kWordBytes - 1);
    return static_cast<WORD>(((keys >> (last - 16)) & 0xFF00u) | ((keys >> last) & 0xFFu));
}

// Byte j of the buffer is byte j of the word, whatever the machine's byte order.
inline scramble_Word scramble_Load(const BYTE* p) {
    scramble_Word v = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&v, p, sizeof v);
    } else {
        for (int j = 0; j < kWordBytes; ++j) v |= static_cast<scramble_Word>(p[j]) << (8 * j);
    }
    return v;
}

inline void scramble_Store(BYTE* p, scramble_Word v) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, sizeof v);
    } else {
        for (int j = 0; j < kWordBytes; ++j) p[j] = static_cast<BYTE>(v >> (8 * j));
    }
}

inline BYTE scramble_LastByte(scramble_Word v) { return static_cast<BYTE>(v >> (8 * (kWordBytes - 1))); }

int scramble_PasswordThreshold() {
    static const int threshold = scramble_Setting("net.passwordthreshold");
    return threshold;
}

}  // namespace

BYTE NextScrambleByte(WORD& reg, BYTE input) { return scramble_Step(reg, input, scramble_Keystream()); }

bool ScrambleDatagramWithSeed(const BYTE* payload, int length, WORD seed, std::vector<BYTE>& out) {
    if (length < 0 || length > 0xFFFF || (length > 0 && !payload)) return false;
    const scramble_Tables& keystream = scramble_Keystream();
    out.resize(static_cast<std::size_t>(length) + 4);  // no allocation once grown to this size
    BYTE* block = out.data();
    WORD reg = seed;
    block[0] = LOBYTE(seed);
    block[1] = HIBYTE(seed);
    block[2] = static_cast<BYTE>(length & 0xFF) ^ scramble_Step(reg, block[1], keystream);
    block[3] = static_cast<BYTE>(length >> 8) ^ scramble_Step(reg, block[2], keystream);
    BYTE previous = block[3];
    const scramble_Wide& wide = scramble_WideKeystream().scramble;
    int i = 0;
    for (; i + kWordBytes <= length; i += kWordBytes) {
        const scramble_Word keys = scramble_Keys(reg, previous, payload + i, wide);
        const scramble_Word scrambled = scramble_Load(payload + i) ^ keys;
        scramble_Store(block + 4 + i, scrambled);
        reg = scramble_RegisterAfter(keys);
        previous = scramble_LastByte(scrambled);
    }
    for (; i < length; ++i) {
        previous = payload[i] ^ scramble_Step(reg, previous, keystream);
        block[4 + i] = previous;
    }
    return true;
}

bool ScrambleDatagram(const BYTE* payload, int length, std::vector<BYTE>& out) {
    if (length < 0 || length > 0xFFFF) return false;
    return ScrambleDatagramWithSeed(payload, length, static_cast<WORD>(crt::rand()), out);
}

int UnscrambleDatagram(BYTE* buffer, int received) {
    if (received < 4 || !buffer) return received;
    const scramble_Tables& keystream = scramble_Keystream();
    int block = 0;
    int produced = 0;
    for (;;) {
        WORD reg = static_cast<WORD>(buffer[block + 1] << 8 | buffer[block]);
        const BYTE low = buffer[block + 2] ^ scramble_Step(reg, buffer[block + 1], keystream);
        const BYTE high = buffer[block + 3] ^ scramble_Step(reg, buffer[block + 2], keystream);
        const int length = high << 8 | low;
        if (length > received - block - 4) return produced;
        // Output runs from the start of the buffer and never overtakes the input, but
        // the chain needs the scrambled byte, so it is kept before being overwritten.
        BYTE previous = buffer[block + 3];
        const BYTE* in = buffer + block + 4;
        const scramble_Wide& wide = scramble_WideKeystream().unscramble;
        int i = 0;
        // Each word is read whole before its output is written over it or before it.
        for (; i + kWordBytes <= length; i += kWordBytes) {
            const scramble_Word keys = scramble_Keys(reg, previous, in + i, wide);
            const scramble_Word scrambled = scramble_Load(in + i);
            previous = scramble_LastByte(scrambled);
            scramble_Store(buffer + produced + i, scrambled ^ keys);
            reg = scramble_RegisterAfter(keys);
        }
        for (; i < length; ++i) {
            const BYTE scrambled = in[i];
            buffer[produced + i] = scrambled ^ scramble_Step(reg, previous, keystream);
            previous = scrambled;
        }
        produced += length;
        block += 4 + length;
        if (received - block < 4) return produced > 0 ? produced : received;
    }
}

void FitPasswordKey(BYTE* key, int length, int room) {
    if (!key || length < 0 || 2LL * length <= room) return;
    const int threshold = scramble_PasswordThreshold();
    if (static_cast<int>(key[0]) <= threshold || threshold < 0) return;  // narrow already, or no narrow key
    key[0] = static_cast<BYTE>(key[0] % (std::min(threshold, 255) + 1));
}

int ScramblePassword(const BYTE* text, int length, const BYTE* key, int enabled, BYTE* out, int room) {
    if (enabled == 0 || length < 0 || !key || (length > 0 && (!text || !out))) return -1;
    const unsigned first = key[0];
    const bool wide = static_cast<int>(first) > scramble_PasswordThreshold();
    const long long needed = wide ? 2LL * length : length;
    if (needed > room) return -1;
    int written = 0;
    for (int i = 0; i < length; ++i) {
        const unsigned v = (first + text[i]) & 0xFFu;
        if (wide) {
            out[written++] = static_cast<BYTE>(((v << 4) | (static_cast<unsigned>(crt::rand()) & 0x0Fu)) & 0xFFu);
            out[written++] = static_cast<BYTE>((static_cast<unsigned>(crt::rand()) & 0xF0u) | (v >> 4));
        } else {
            out[written++] = static_cast<BYTE>(v);
        }
    }
    return written;
}
