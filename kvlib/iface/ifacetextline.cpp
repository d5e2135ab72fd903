/*
 * Turns key codes into edits of a fixed buffer and reports the edits to the receiver. Codes that
 * are no editing key leave the switch in OnKey for one insertion step, which filters them. The
 * history keys read the receiver's stored lines and move the history cursor kept there, so the
 * line itself holds no history state. Between calls 0 <= cursor <= length < TextSize holds and
 * text[length] is the terminator.
 */
#include "iface/ifacetextline.h"

#include <cstring>

#include "iface/ifacetextbuffer.h"

namespace {

// The history state is the receiver's own; the edit line is the one that moves it.
struct ifacetextline_History : IFACETEXTLINERECEIVER {
    // Naming the member through this derived struct is allowed even if it is protected, and the
    // member pointer still has the base's type, so it applies to a receiver of another class.
    static BYTE Enabled(IFACETEXTLINERECEIVER& receiver) {
        return receiver.*(&ifacetextline_History::historyEnabled);
    }
    static IFACETEXTLINEREC*& Cursor(IFACETEXTLINERECEIVER& receiver) {
        return receiver.*(&ifacetextline_History::historyCursor);
    }
};

}  // namespace

IFACETEXTLINE::IFACETEXTLINE(IFACETEXTLINERECEIVER* receiver, BYTE numeric) : receiver(receiver), numeric(numeric) {}

void IFACETEXTLINE::TypeString(const char* typed) {
    if (!typed) return;
    // A byte equal to a key code acts as that key: a 13 inside the string enters the line.
    for (const char* at = typed; *at; ++at) OnKey(static_cast<BYTE>(*at));
}

void IFACETEXTLINE::Clear() {
    text[0] = '\0';
    length = 0;
    cursor = 0;
}

void IFACETEXTLINE::SetCursor(std::int32_t n) { cursor = n < 0 ? 0 : (n > length ? length : n); }

void IFACETEXTLINE::Changed() {
    if (receiver) receiver->OnTextChanged(text, length);
}

void IFACETEXTLINE::TakeText(const char* line) {
    // A stored line may exceed MaxTyped: up to 1023 characters are taken, and typing is then
    // refused until the text is below 767 again. The numeric filter does not apply here.
    const std::size_t n = strnlen(line, TextSize - 1);
    std::memcpy(text, line, n);
    text[n] = '\0';
    length = static_cast<std::int32_t>(n);
    cursor = length;
}

void IFACETEXTLINE::OnKey(BYTE code) {
    switch (code) {
        case KeyDelete:
            if (cursor < length) {
                // The count includes the terminator: in "abcd" with the cursor at 1, three bytes
                // move down and leave "acd".
                std::memmove(text + cursor, text + cursor + 1, static_cast<std::size_t>(length - cursor));
                --length;
                Changed();
            }
            return;
        case KeyEnd:
            cursor = length;
            return;
        case KeyHome:
            cursor = 0;
            return;
        case KeyRight:
            if (cursor < length) ++cursor;
            return;
        case KeyLeft:
            if (cursor > 0) --cursor;
            return;
        case KeyBackspace:
            if (cursor == 0) {
                if (receiver) receiver->OnBackspaceAtStart();
                return;
            }
            // One byte more than for Delete, since the part moved starts at the cursor itself.
            std::memmove(text + cursor - 1, text + cursor, static_cast<std::size_t>(length - cursor + 1));
            --cursor;
            --length;
            Changed();
            return;
        case KeyEnter:
            // The receiver reads the live buffer, so Clear has to wait for its return, and the
            // line must outlive the call.
            if (receiver) receiver->OnLine(text, length);
            Clear();
            return;
        // With "a" and then "b" typed, Back shows "b", then "a", and stays on "a". A null history
        // cursor starts from the last line.
        case KeyHistoryBack: {
            if (!receiver || !ifacetextline_History::Enabled(*receiver)) return;
            IFACETEXTLINEREC*& history = ifacetextline_History::Cursor(*receiver);
            IFACETEXTLINEREC* line = history ? history->GetPrevious() : receiver->GetLastLine();
            while (line && !line->own) line = line->GetPrevious();
            // Without an older typed line the cursor stays where it is.
            if (line) history = line;
            // A kept cursor may sit on a line nobody typed (it became the first when
            // older lines were dropped): its text is not taken.
            if (history && history->own) TakeText(history->GetText());
            Changed();
            return;
        }
        case KeyHistoryForward: {
            if (!receiver || !ifacetextline_History::Enabled(*receiver)) return;
            IFACETEXTLINEREC*& history = ifacetextline_History::Cursor(*receiver);
            if (!history) return;
            IFACETEXTLINEREC* line = history->GetNext();
            while (line && !line->own) line = line->GetNext();
            // Past the newest typed line the cursor becomes null and the text empty, so the next
            // Back starts from the last line again.
            history = line;
            if (line) {
                TakeText(line->GetText());
            } else {
                Clear();
            }
            Changed();
            return;
        }
        default:
            break;
    }
    // Control codes without a case end here, being below 32.
    const bool accepted = numeric ? (code >= '0' && code <= '9') : code >= 32;
    if (!accepted || length >= MaxTyped) return;
    std::memmove(text + cursor + 1, text + cursor, static_cast<std::size_t>(length - cursor + 1));
    text[cursor] = static_cast<char>(code);
    ++cursor;
    ++length;
    Changed();
}
