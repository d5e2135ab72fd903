// A question window made for one request and deleted once answered: it asks by kind,
// names the asker when the question has one, and sends the answer back through the HUD
// root. Several can be open at once.
#pragma once

#include <cstdint>

#include "iface/ifaceplainwindow.h"
#include <string>


class IFACEGFXBUTTON2;
class IFACETEXTBOX;
class IFACETEXTBUFFER;
class IFACETEXTBUTTON;

class IFACEREQUESTWINDOW : public IFACESMALLDIALOGWINDOW {
public:
    static constexpr std::int32_t QuitKind = 15;
    static constexpr std::int32_t ArenaSize = 2048;
    static constexpr const char* Scanning = "<scanning>";

    IFACEREQUESTWINDOW();
    ~IFACEREQUESTWINDOW() override;

    // Each opens the window and waits for an answer. The value blocks are the request's:
    // 16 bytes for a flag or a value question, one 32-bit value for the others; null
    // reads as zeros.
    bool AskWithData(std::int32_t id, const void* value);
    bool AskValue(std::int32_t id, const void* value);
    bool AskSecond(std::int32_t id, const void* value);
    bool AskFirst(std::int32_t id, const void* value);
    bool AskFlag(std::int32_t id, const void* value);
    bool AskKind(std::int32_t id, std::int32_t kind);

    // The question every frame; a closed question that must be answered is answered "no".
    bool Draw(float time) override;
    void OnButtonClick(IFACEOBJECT* button) override;

    std::int32_t GetKind() const { return kind; }
    std::int32_t GetRequestId() const { return requestId; }
    bool IsPending() const { return pending != 0; }
    IFACEGFXBUTTON2* GetYesButton() const { return yesButton; }
    IFACEGFXBUTTON2* GetNoButton() const { return noButton; }
    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    IFACETEXTBOX* GetTextBox() const { return textBox; }

private:
    bool Ask(std::int32_t id, std::int32_t askedKind);
    void Answer(std::uint8_t yes);
    // The subject's name from the client's cache, or empty while it has none.
    std::string SubjectName(std::uint16_t nameKind, std::int32_t subject) const;

    IFACETEXTBUFFER* textBuffer = nullptr;
    IFACETEXTBOX* textBox = nullptr;      // a child
    IFACEGFXBUTTON2* yesButton = nullptr; // a child
    IFACEGFXBUTTON2* noButton = nullptr;  // a child
    std::uint8_t pending = 0;
    std::int32_t kind = 0;
    std::int32_t requestId = 0;
    std::uint8_t flagValue[16] = {};
    std::int32_t firstValue = 0;
    std::int32_t secondValue = 0;
    std::uint8_t valueValue[16] = {};
    std::int32_t dataValue = 0;
    std::uint8_t payload[5] = {};
};

// A tip the game sent, shown once: its OK button or its close button closes it, and
// either has it deleted at the next update, so that tips never pile up closed.
class IFACEGAMETIPWINDOW : public IFACESMALLPLAINWINDOW {
public:
    static constexpr std::int32_t ArenaSize = 4096;
    static constexpr std::uint16_t OkText = 1;

    IFACEGAMETIPWINDOW();
    ~IFACEGAMETIPWINDOW() override;

    // Opens the window on the text (none: empty); the buffer cuts what does not fit.
    bool SetText(const char* text);
    void OnButtonClick(IFACEOBJECT* button) override;

    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    IFACETEXTBUTTON* GetOkButton() const { return okButton; }

private:
    void Dismiss();

    IFACETEXTBUFFER* textBuffer = nullptr;
    IFACETEXTBOX* textBox = nullptr;      // a child
    IFACETEXTBUTTON* okButton = nullptr;  // a child
};
