// Clipboard text. With a real display SDL's clipboard is used (text crosses as UTF-8);
// headless, or without video, the clipboard is this process's own.
#include <cstring>
#include <set>

#include "platform/win32/codepage.h"
#include "platform/win32/kernel.h"
#include "platform/win32/window_sdl.h"

namespace {

// Memory behind an HGLOBAL. The handle is the address of this object, not of its bytes, so callers
// must go through GlobalLock to reach the data.
struct Block {
    std::vector<char> bytes;
};

// Guards the globals below. The API functions in this file take it on entry, and it is not
// recursive, so they must not call one another while holding it.
std::mutex g_lock;
std::set<Block*> g_blocks;          // every live block, so a stray handle is refused
bool g_open = false;
std::string g_localText;            // Windows-1252
Block* g_handedOut = nullptr;       // GetClipboardData's block, freed on close

// Looks the pointer up without dereferencing it, so a freed or foreign handle gives null. The
// caller must hold g_lock.
Block* Find(HGLOBAL handle) {
    auto* block = reinterpret_cast<Block*>(handle);
    return g_blocks.count(block) != 0 ? block : nullptr;
}

bool UseSdlClipboard() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

// The caller holds g_lock and clears g_handedOut itself when that is the block being freed.
void FreeLocked(Block* block) {
    g_blocks.erase(block);
    delete block;
}

}  // namespace

namespace platform::win32::detail {

// Characters that Windows-1252 lacks are dropped without a substitute, so the result can be
// shorter than the text or even empty.
std::string Utf8ToCp1252(const std::string& utf8) {
    // The 0x80-0x9F row of Windows-1252; 0 marks the five unused bytes.
    static constexpr char16_t high[32] = {
        0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
        0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E,
        0x0178};
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits give the sequence length; 0 means a stray continuation byte or
        // an impossible lead.
        std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > utf8.size()) {
            ++i;  // a broken sequence is skipped byte by byte
            continue;
        }
        // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three, 0x07
        // for four. The bytes E2 82 AC start at 2, become 0x82, then 0x20AC, which is high[0] and
        // so goes out as byte 0x80.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = true;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid) {
            // Only the lead is skipped, so a good character that follows a truncated sequence is
            // still read.
            ++i;
            continue;
        }
        i += length;
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            out.push_back(static_cast<char>(code));
            continue;
        }
        for (int k = 0; k < 32; ++k)
            if (high[k] != 0 && high[k] == code) out.push_back(static_cast<char>(0x80 + k));
    }
    return out;
}

}  // namespace platform::win32::detail

// The flags are ignored, and the memory is zeroed whatever they say.
HGLOBAL GlobalAlloc(UINT, SIZE_T bytes) {
    std::lock_guard guard(g_lock);
    auto* block = new Block();
    block->bytes.assign(bytes, '\0');
    g_blocks.insert(block);
    return reinterpret_cast<HGLOBAL>(block);
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    std::lock_guard guard(g_lock);
    Block* block = Find(handle);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return handle;
    }
    // Forgetting the block here keeps CloseClipboard from freeing it a second time.
    if (block == g_handedOut) g_handedOut = nullptr;
    FreeLocked(block);
    return nullptr;
}

LPVOID GlobalLock(HGLOBAL handle) {
    std::lock_guard guard(g_lock);
    Block* block = Find(handle);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return block->bytes.data();
}

// No lock count is kept: any live handle gives TRUE, and the data stays where it is.
BOOL GlobalUnlock(HGLOBAL handle) {
    std::lock_guard guard(g_lock);
    return Find(handle) != nullptr ? TRUE : FALSE;
}

// One flag covers the whole process and the window is ignored, so a second open fails even on the
// same thread until CloseClipboard runs.
BOOL OpenClipboard(HWND) {
    std::lock_guard guard(g_lock);
    if (g_open) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    g_open = true;
    return TRUE;
}

BOOL CloseClipboard() {
    std::lock_guard guard(g_lock);
    if (!g_open) return FALSE;
    g_open = false;
    if (g_handedOut != nullptr) {
        FreeLocked(g_handedOut);
        g_handedOut = nullptr;
    }
    return TRUE;
}

BOOL EmptyClipboard() {
    std::lock_guard guard(g_lock);
    if (!g_open) return FALSE;
    g_localText.clear();
    // Both stores are emptied, because later reads use SDL's whenever it is available and the
    // local text otherwise.
    if (UseSdlClipboard()) SDL_SetClipboardText("");
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
    std::lock_guard guard(g_lock);
    Block* block = Find(data);
    if (!g_open || format != CF_TEXT || block == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The search for the terminator stops at the block's size, so a block without a zero byte is
    // taken whole.
    const std::size_t length = ::strnlen(block->bytes.data(), block->bytes.size());
    g_localText.assign(block->bytes.data(), length);
    if (UseSdlClipboard()) SDL_SetClipboardText(platform::Cp1252ToUtf8(g_localText).c_str());
    FreeLocked(block);  // the clipboard owns the text now
    // The returned value only signals success. The block is already gone, so the caller must
    // neither lock nor free it.
    return data;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    std::lock_guard guard(g_lock);
    if (format != CF_TEXT) return FALSE;
    if (UseSdlClipboard()) return SDL_HasClipboardText() ? TRUE : FALSE;
    return g_localText.empty() ? FALSE : TRUE;
}

HANDLE GetClipboardData(UINT format) {
    std::lock_guard guard(g_lock);
    if (!g_open || format != CF_TEXT) return nullptr;
    // The local text is only a fallback: with SDL's clipboard in use it is replaced, so text
    // copied in another program is seen.
    std::string text = g_localText;
    if (UseSdlClipboard()) {
        char* utf8 = SDL_GetClipboardText();
        text = platform::win32::detail::Utf8ToCp1252(utf8 != nullptr ? utf8 : "");
        SDL_free(utf8);
    }
    if (text.empty()) return nullptr;
    // Only one block is handed out at a time, so a second call ends the life of the handle the
    // first one returned.
    if (g_handedOut != nullptr) FreeLocked(g_handedOut);
    auto* block = new Block();
    block->bytes.assign(text.begin(), text.end());
    block->bytes.push_back('\0');
    g_blocks.insert(block);
    g_handedOut = block;
    return reinterpret_cast<HANDLE>(block);
}
