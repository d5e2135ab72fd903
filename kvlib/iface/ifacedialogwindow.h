// The NPC dialogue window: the speaker's heading, the NPC's text in a text box and the
// player's answers wrapped into lines below it, over the whole screen. It fades in when
// a dialogue begins and out when it ends, and plays the voices of the texts and of the
// chosen answer. The HUD root makes it once, keeps it outside its window list and draws
// it in the dialogue mode, whose steps call the pointing, choosing and closing below.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "iface/ifacewindow.h"

class IFACEFont;
class IFACETEXTBOX;
class IFACETEXTBUFFER;
class IFACEFontManager;
struct kvBitmap;

// One line of the answer area.
struct DIALOGLINE {
    static constexpr std::int32_t NotChoosable = -1;
    static constexpr std::int32_t Chosen = -2;
    std::int32_t answerId = 0;
    std::int32_t soundId = 0;
    char text[256] = {};  // at most 255 characters
};

// The process's font manager, made on first use.
IFACEFontManager* GetIFACEFontManager();

class IFACEDIALOGWINDOW : public IFACEWINDOW {
public:
    static constexpr std::uint16_t BackgroundTexture = 70;
    static constexpr std::uint16_t MarkerTexture = 16;
    static constexpr std::uint16_t TextureGroup = 3;
    static constexpr std::uint16_t VoiceGroup = 3;
    static constexpr std::int32_t InitialLines = 15;
    static constexpr std::int32_t WrapIndent = 8;
    static constexpr float FadeUnset = -1110000.0f;

    explicit IFACEDIALOGWINDOW(IFACEOBJECT* parent = nullptr);
    ~IFACEDIALOGWINDOW() override;
    IFACEDIALOGWINDOW(const IFACEDIALOGWINDOW&) = delete;
    IFACEDIALOGWINDOW& operator=(const IFACEDIALOGWINDOW&) = delete;

    bool Update(float) override { return true; }
    bool Draw(float now) override;

    void BeginDialogue();
    // value1 and value2 are the record's and unused; speaker null: none.
    void SetNpcText(const char* text, const char* speaker, std::int32_t soundId, std::int32_t value1,
                    std::int32_t value2, bool clear);
    void AddAnswer(std::int32_t answerId, const char* text, std::int32_t soundId);
    void UpdateHover(std::int32_t y);
    // The chosen answer id (-2 for the answer already chosen), -1 when nothing was chosen.
    std::int32_t SelectAt(std::int32_t y);
    bool IsBusy(float now);
    void StopVoice();
    void BeginClose();
    bool IsClosed() const { return closing && closed; }
    // Sound id 0 only stops and gives the held voice back.
    void PlayVoice(std::int32_t soundId);

    // What the tests and the bench look at.
    const std::string& GetHeading() const { return heading; }
    std::int32_t GetLineCount() const { return lineCount; }
    const DIALOGLINE& GetLine(std::int32_t index) const { return lines[static_cast<std::size_t>(index)]; }
    std::int32_t GetHoverId() const { return hoverId; }
    std::int32_t GetFirstLine() const { return firstLine; }
    std::int32_t GetScroll() const { return scroll; }
    std::int32_t GetPending() const { return pending; }
    bool IsClosing() const { return closing != 0; }
    bool IsVoicePlaying() const { return voicePlaying != 0; }
    std::uint32_t GetVoice() const { return voice; }
    std::int32_t GetTopMargin() const { return topMargin; }
    std::int32_t GetSideMargin() const { return sideMargin; }
    // The pixel step between answer lines: the answer font's height rounded up, plus 5.
    std::int32_t GetLineStep() const;
    // Where the answer area starts, as the last draw placed the text box.
    std::int32_t GetAnswerTop();
    IFACETEXTBOX* GetTextBox() const { return textBox; }
    const std::shared_ptr<IFACEFont>& GetHeadingFont() const { return headingFont; }
    const std::shared_ptr<IFACEFont>& GetAnswerFont() const { return answerFont; }

private:
    void AddAnswerLines(std::int32_t answerId, const char* chars, std::int32_t length, std::int32_t indent,
                        std::int32_t soundId);
    void GrowLines();
    std::int32_t PointedLine(std::int32_t y);
    void FetchFonts(float scale, std::int32_t size);
    kvBitmap* FetchTexture(std::uint16_t id, std::uint16_t* fetched);
    void ReleaseTexture(kvBitmap*& bitmap, std::uint16_t fetched);

    kvBitmap* background = nullptr;
    kvBitmap* marker = nullptr;
    std::uint16_t backgroundFetched = 0;
    std::uint16_t markerFetched = 0;
    std::int32_t topMargin = 0;
    std::int32_t sideMargin = 0;
    std::string speaker;
    std::string heading;
    float scale = 1.0f;
    std::shared_ptr<IFACEFont> headingFont;
    std::shared_ptr<IFACEFont> textFont;
    std::shared_ptr<IFACEFont> answerFont;
    std::int32_t lineCapacity = 0;
    std::int32_t lineCount = 0;
    std::int32_t hoverId = -1;
    std::vector<DIALOGLINE> lines;
    std::int32_t firstLine = 0;
    std::int32_t scroll = 0;
    float waitUntil = 0.0f;
    float lastScroll = 0.0f;
    std::int32_t pending = 0;
    float fadeStart = FadeUnset;
    float textStart = 0.0f;
    float lastDraw = 0.0f;
    std::uint8_t closing = 0;
    std::uint8_t firstText = 0;
    std::uint8_t closed = 0;
    std::uint16_t voiceIndex = 0;
    std::uint8_t voicePlaying = 0;
    void* voiceResource = nullptr;
    bool voiceHeld = false;  // the sound manager counted the fetch
    std::uint32_t voice = 0;
    IFACETEXTBUFFER* textBuffer = nullptr;
    IFACETEXTBOX* textBox = nullptr;
};
