/*
 * Runs a dialogue window: a heading with the speaker, the speaker's text in a text box, and below
 * it the answers to choose from. BeginDialogue resets the fade, SetNpcText replaces the text and
 * drops the old answers, and AddAnswer wraps answers into a shared line array. SelectAt reduces
 * that array to the chosen answer, which Draw keeps on show until its voice or waiting time ends
 * before moving on to lines added behind it. Draw also drives the fades, the closing and the voice
 * state, and its last time stamp is the clock the other methods use.
 */
#include "iface/ifacedialogwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
#include "engine/World/worldsound.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextbuffer.h"

namespace {

constexpr const char* ifacedialogwindow_NoMemory = "IFACEDIALOGWINDOW : Not enough memory for Text";
constexpr std::int32_t ifacedialogwindow_ArenaSize = 4096;
constexpr std::int32_t ifacedialogwindow_LineChars = 255;
// Beyond this many characters on a line the next word goes to a new one.
constexpr std::int32_t ifacedialogwindow_WordLimit = 254;
constexpr std::uint32_t ifacedialogwindow_MarkerFlags = 0x4a;
// The least time between two scroll steps, so a resting mouse at the edge moves one line at a
// time.
constexpr float ifacedialogwindow_ScrollGap = 0.4f;
constexpr float ifacedialogwindow_ShowTime = 1.0f;
constexpr float ifacedialogwindow_VoiceTail = 0.2f;
constexpr float ifacedialogwindow_VoiceRadius = 500.0f;
constexpr float ifacedialogwindow_VoiceSpeed = 2.0f;

const float ifacedialogwindow_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

const float* ifacedialogwindow_Default() {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->Default) : ifacedialogwindow_White;
}

// The backslash ends a word because it starts a two-character escape, which AddAnswerLines
// resolves.
bool ifacedialogwindow_Separator(char c) { return c == ' ' || c == ',' || c == '.' || c == ';' || c == '\\'; }

// Without a font widths are 0, so lines then break by their number of characters alone.
std::int32_t ifacedialogwindow_CharWidth(IFACEFont* font, char c) {
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    return glyphs ? glyphs->GetCharWidth(c, 1.0f) : 0;
}

std::int32_t ifacedialogwindow_TextWidth(IFACEFont* font, const char* text) {
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    return glyphs ? glyphs->GetTextWidth(text, 1.0f) : 0;
}

void ifacedialogwindow_Text(IFACEFont* font, const char* text, std::int32_t x, std::int32_t y,
                            const float colour[4]) {
    FONTBITMAP* glyphs = font ? font->GetBitmap() : nullptr;
    // Begin and End stay paired because the one early return comes before them.
    if (!glyphs || !glyphs->Attached) return;
    glyphs->Begin(IFACE_DrawFlags, nullptr);
    glyphs->SetColor(PackIFACEColor(colour));
    glyphs->DrawText(text, static_cast<float>(x), static_cast<float>(y), 1.0f, nullptr);
    glyphs->End();
}

float ifacedialogwindow_Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

}  // namespace

IFACEFontManager* GetIFACEFontManager() { return IFACEFontManager::Get(); }

IFACEDIALOGWINDOW::IFACEDIALOGWINDOW(IFACEOBJECT* parent) : IFACEWINDOW(parent, nullptr, nullptr) {
    state |= StateKeepClosed;
    SetPosition(0, 0);
    SetSize(ScreenWidth, ScreenHeight);
    // Margins are given for an 800 x 600 screen and scaled by integers, multiplying before
    // dividing. At 1024 x 768 they become 128 and 64, and scale becomes 1.28.
    topMargin = ScreenHeight * 100 / 600;
    sideMargin = ScreenWidth * 50 / 800;
    scale = static_cast<float>(ScreenHeight) / 600.0f;
    background = FetchTexture(BackgroundTexture, &backgroundFetched);
    marker = FetchTexture(MarkerTexture, &markerFetched);

    // Without an engine (or a font table) the window shows no text but still runs a dialogue.
    IFACEFontManager* fonts = GetIFACEFontManager();
    if (fonts->GetContext()) {
        // If one font fails all three are dropped, so the window does not start with a partial
        // set.
        try {
            headingFont = fonts->GetScaledFont("TERMINAL", scale);
            textFont = fonts->GetScaledFont("IFACECHAT", scale);
            answerFont = fonts->GetScaledFont("IFACECHAT", scale);
        } catch (const EXCEPTION&) {
            headingFont.reset();
            textFont.reset();
            answerFont.reset();
        }
    }

    // At 800 x 600 this gives the box (57, 105) to (515, 495). Draw moves it later, once the
    // heading's height is known.
    const RECT box{static_cast<std::int32_t>(sideMargin * 1.15), static_cast<std::int32_t>(topMargin * 1.05),
                   static_cast<std::int32_t>(ScreenWidth - sideMargin * 5.1 - 30),
                   static_cast<std::int32_t>(ScreenHeight - topMargin * 1.05)};
    // The box works on this buffer, so the buffer is created first and the destructor deletes it
    // after the box.
    textBuffer = new IFACETEXTBUFFER(GetIFACEContext(), nullptr, ifacedialogwindow_ArenaSize);
    textBox = new IFACETEXTBOX(this, &box, textBuffer, nullptr, 1);
    if (textFont) textBox->SetFont(textFont);
    textBuffer->WrapLines(textFont ? textFont->GetBitmap() : nullptr, textBox->GetWidth());

    lineCapacity = InitialLines;
    try {
        // The array holds real lines up to its capacity, not just up to lineCount: the line being
        // filled sits at index lineCount, before it is counted.
        lines.resize(static_cast<std::size_t>(lineCapacity));
    } catch (const std::bad_alloc&) {
        throw EXCEPTION("%s", ifacedialogwindow_NoMemory);
    }
}

IFACEDIALOGWINDOW::~IFACEDIALOGWINDOW() {
    lines.clear();
    delete textBox;
    delete textBuffer;
    // Sound 0 starts nothing; it stops the voice and gives back the sound reference still held.
    PlayVoice(0);
    ReleaseTexture(background, backgroundFetched);
    ReleaseTexture(marker, markerFetched);
    headingFont.reset();
    textFont.reset();
    answerFont.reset();
}

// Writes the id to release under only when a bitmap came back. ReleaseTexture ignores a null
// bitmap, so an unset id is not used.
kvBitmap* IFACEDIALOGWINDOW::FetchTexture(std::uint16_t id, std::uint16_t* fetched) {
    HOSTCONTEXT* context = GetIFACEContext();
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!textures) return nullptr;
    auto* bitmap = static_cast<kvBitmap*>(textures->GetRef(id, TextureGroup));
    // An id the manager does not know is served, and counted, as id 0 of the group.
    if (bitmap) *fetched = textures->HasEntry(id, TextureGroup) ? id : 0;
    return bitmap;
}

// Clears the caller's pointer, which makes a second call do nothing. Without a texture manager the
// pointer is just dropped.
void IFACEDIALOGWINDOW::ReleaseTexture(kvBitmap*& bitmap, std::uint16_t fetched) {
    if (!bitmap) return;
    HOSTCONTEXT* context = GetIFACEContext();
    if (context && context->textureManager) context->textureManager->ReleaseRef(fetched, TextureGroup);
    bitmap = nullptr;
}

// Without an answer font the step is 5, which PointedLine can still divide by.
std::int32_t IFACEDIALOGWINDOW::GetLineStep() const {
    return (answerFont ? answerFont->GetLineHeight() : 0) + 5;
}

// The answers hang below the speaker's text, so this follows both the position of the box and the
// height of its wrapped text.
std::int32_t IFACEDIALOGWINDOW::GetAnswerTop() {
    std::int32_t x = 0, y = 0;
    textBox->AddScreenOffset(&x, &y);
    return y + textBox->GetTextHeight(nullptr) + 5;
}

// The fade start is left unset for Draw to fill in with its own time. The answer lines and the
// pending count are not touched here; SetNpcText resets those.
void IFACEDIALOGWINDOW::BeginDialogue() {
    fadeStart = FadeUnset;
    firstText = 1;
    closed = 0;
    closing = 0;
    firstLine = 0;
}

void IFACEDIALOGWINDOW::SetNpcText(const char* text, const char* speakerText, std::int32_t soundId, std::int32_t,
                                   std::int32_t, bool clear) {
    textStart = lastDraw;
    scroll = 0;
    // A voice is started just for the first text of a dialogue, and only when no chosen answer is
    // still on show. Both branches discard the old answers, so answers must be added after the
    // text.
    if (pending == 0 && firstText) {
        lineCount = 0;
        firstText = 0;
        PlayVoice(soundId);
    } else {
        lineCount = 0;
        pending = 0;
    }

    speaker = speakerText ? speakerText : "";
    heading.clear();
    // A backslash and the character after it become a dash: "Guard\nNorth Gate" with a literal
    // backslash and n reads "Guard - North Gate".
    for (std::size_t i = 0; i < speaker.size(); ++i) {
        if (speaker[i] != '\\') {
            heading += speaker[i];
            continue;
        }
        // A trailing backslash has nothing after it to take along.
        heading += " - ";
        if (i + 1 < speaker.size()) ++i;
    }

    // Without clear the new text is appended to what the buffer holds, and the whole is wrapped
    // again.
    if (clear) textBuffer->Clear();
    textBuffer->AddText(text ? text : "", 0);
    textBuffer->WrapLines(textFont ? textFont->GetBitmap() : nullptr, textBox->GetWidth());
}

// Splits the text at real line breaks and gives the pieces the same answer id, so they are lit and
// chosen together. "Yes\r\nNo" yields "Yes" without indent, an empty piece that is skipped, and
// "No" with WrapIndent. Null text adds nothing.
void IFACEDIALOGWINDOW::AddAnswer(std::int32_t answerId, const char* text, std::int32_t soundId) {
    if (!text) return;
    std::int32_t breaks = 0;
    const char* start = text;
    for (const char* at = text;; ++at) {
        if (*at == '\n' || *at == '\r' || *at == '\0') {
            const std::int32_t length = static_cast<std::int32_t>(at - start);
            if (length > 0) AddAnswerLines(answerId, start, length, breaks == 0 ? 0 : WrapIndent, soundId);
            if (*at == '\0') break;
            ++breaks;
            start = at + 1;
        }
    }
}

// Keeps lineCount + 1 below the capacity, so the line being filled and the one after it exist.
// With a capacity of 16 it doubles to 32 once lineCount is 15. Swapping moves the lines, so
// pointers into the array must be taken again; if memory runs out, the old array stays as it was.
void IFACEDIALOGWINDOW::GrowLines() {
    if (lineCount + 1 < lineCapacity) return;
    try {
        std::vector<DIALOGLINE> grown(static_cast<std::size_t>(lineCapacity) * 2);
        std::copy(lines.begin(), lines.end(), grown.begin());
        lines.swap(grown);
    } catch (const std::bad_alloc&) {
        throw EXCEPTION("%s", ifacedialogwindow_NoMemory);
    }
    lineCapacity *= 2;
}

// Wraps greedily word by word, by pixel width and by number of characters. The open line is
// written in place at index lineCount and counted only once it is closed.
void IFACEDIALOGWINDOW::AddAnswerLines(std::int32_t answerId, const char* chars, std::int32_t length,
                                       std::int32_t indent, std::int32_t soundId) {
    if (length <= 0) return;
    GrowLines();
    IFACEFont* font = answerFont.get();
    const std::int32_t blanks = std::clamp(indent, 0, ifacedialogwindow_WordLimit);
    DIALOGLINE* line = &lines[static_cast<std::size_t>(lineCount)];
    std::memset(line->text, ' ', static_cast<std::size_t>(blanks));
    line->text[blanks] = '\0';
    std::int32_t count = blanks;
    std::int32_t start = blanks;  // the blanks a line starts with
    double width = ifacedialogwindow_TextWidth(font, line->text);
    // At 800 pixels with a side margin of 50 this leaves 495 pixels.
    const double available = ScreenWidth - 6.1 * sideMargin;

    // Finishes the open line and starts the next one with the given number of blanks. The line
    // pointer is fetched again because GrowLines may have moved the array.
    auto closeLine = [&](std::int32_t next) {
        line->answerId = answerId;
        line->soundId = soundId;
        line->text[std::min(count, ifacedialogwindow_LineChars)] = '\0';
        ++lineCount;
        GrowLines();
        line = &lines[static_cast<std::size_t>(lineCount)];
        std::memset(line->text, ' ', static_cast<std::size_t>(next));
        line->text[next] = '\0';
        count = start = next;
        width = ifacedialogwindow_TextWidth(font, line->text);
    };
    auto append = [&](char c) {
        // Stops at 255 characters, which leaves index 255 for the terminator.
        if (count < ifacedialogwindow_LineChars) line->text[count++] = c;
        line->text[count] = '\0';
    };

    std::int32_t wordStart = 0;
    for (std::int32_t i = 0; i < length; ++i) {
        // The last character ends a word even if it is no separator, otherwise the tail of the
        // text would be lost.
        const bool last = i == length - 1;
        if (!ifacedialogwindow_Separator(chars[i]) && !last) continue;
        // The word runs from wordStart to i, its separator included.
        const std::int32_t wordLength = i - wordStart + 1;
        std::int32_t wordWidth = 0;
        for (std::int32_t k = wordStart; k <= i; ++k) wordWidth += ifacedialogwindow_CharWidth(font, chars[k]);

        bool fits = true;
        while (width + wordWidth >= available || count + wordLength > ifacedialogwindow_WordLimit) {
            // The line holds nothing but the wrap indent. Closing it would produce the same line
            // again and the loop would not end.
            if (count == start && start == WrapIndent) {
                fits = false;  // not even a fresh line holds it: broken below
                break;
            }
            closeLine(WrapIndent);
        }
        if (fits) {
            for (std::int32_t k = wordStart; k <= i; ++k)
                if (chars[k] != '\\') append(chars[k]);
            width += wordWidth;
        } else {
            // A word wider than a line is broken at the width and at the line's length.
            for (std::int32_t k = wordStart; k <= i; ++k) {
                if (chars[k] == '\\') continue;
                const std::int32_t w = ifacedialogwindow_CharWidth(font, chars[k]);
                // A line gets at least one character before it is closed, so even a glyph wider
                // than the line makes progress.
                if (count > start && (width + w >= available || count + 1 > ifacedialogwindow_WordLimit))
                    closeLine(WrapIndent);
                append(chars[k]);
                width += w;
            }
        }
        // The character after a backslash is swallowed. An n leaves a space counted as 8 pixels,
        // so "Yes\nPlease" with a literal backslash reads "Yes Please" and does not break the
        // line. A backslash at the very end has no partner and is dropped.
        if (chars[i] == '\\' && !last) {
            ++i;
            if (chars[i] == 'n') {
                append(' ');
                width += 8;
            }
        }
        wordStart = i + 1;
    }
    // A line with nothing but its starting blanks is not counted; the next answer overwrites it.
    if (count > start) {
        line->answerId = answerId;
        line->soundId = soundId;
        line->text[std::min(count, ifacedialogwindow_LineChars)] = '\0';
        ++lineCount;
    }
}

std::int32_t IFACEDIALOGWINDOW::PointedLine(std::int32_t y) {
    std::int32_t x0 = 0, y0 = 0;
    textBox->AddScreenOffset(&x0, &y0);
    const std::int32_t h0 = textBox->GetTextHeight(nullptr);
    const std::int32_t step = GetLineStep();
    const std::int32_t index = scroll + static_cast<std::int32_t>(y - (y0 + h0 + 5)) / step + firstLine;

    // Both times advance with drawing: after a step lastScroll equals lastDraw, and the next one
    // waits until Draw has moved on by more than the gap.
    if (std::fabs(lastScroll - lastDraw) > ifacedialogwindow_ScrollGap) {
        if (y >= ScreenHeight - step / 2 && scroll + (ScreenHeight - topMargin) / step + firstLine < lineCount) {
            ++scroll;
            lastScroll = lastDraw;
        } else if (y < step / 2 + topMargin && scroll > 0) {
            --scroll;
            lastScroll = lastDraw;
        }
    }
    return index >= 0 && index < lineCount ? index : -1;
}

void IFACEDIALOGWINDOW::UpdateHover(std::int32_t y) {
    const std::int32_t index = PointedLine(y);
    // Stores the answer's id rather than the line, so Draw lights up the wrapped lines of one
    // answer together.
    hoverId = index < 0 ? -1 : lines[static_cast<std::size_t>(index)].answerId;
}

std::int32_t IFACEDIALOGWINDOW::SelectAt(std::int32_t y) {
    // The running voice is cut even if the click hits no answer.
    StopVoice();
    const std::int32_t index = PointedLine(y);
    if (index < 0) {
        hoverId = -1;
        return -1;
    }
    hoverId = lines[static_cast<std::size_t>(index)].answerId;
    if (hoverId == DIALOGLINE::NotChoosable) return -1;

    const std::int32_t chosen = hoverId;
    firstLine = 0;
    scroll = 0;
    std::int32_t moved = 0;
    for (std::int32_t i = 0; i < lineCount; ++i) {
        if (lines[static_cast<std::size_t>(i)].answerId != chosen) continue;
        DIALOGLINE line = lines[static_cast<std::size_t>(i)];
        line.answerId = DIALOGLINE::Chosen;
        lines[static_cast<std::size_t>(moved++)] = line;
        // Starting a voice stops the previous one, so the last moved line's sound is the one that
        // keeps playing.
        PlayVoice(line.soundId);
    }
    lineCount = pending = moved;
    waitUntil = lastDraw + ifacedialogwindow_ShowTime;
    return chosen;
}

// Busy while the voice sounds or while the chosen answer's showing time has not run out.
bool IFACEDIALOGWINDOW::IsBusy(float now) {
    HOSTCONTEXT* context = GetIFACEContext();
    GENMGR* engine = context ? context->engineManager : nullptr;
    if (voicePlaying && engine && engine->IsSoundPlaying(voice)) return true;
    return pending > 0 && now < waitUntil;
}

// Stops the sound but keeps the reference to its resource; the next PlayVoice, at the latest the
// destructor's, gives it back.
void IFACEDIALOGWINDOW::StopVoice() {
    if (!voicePlaying) return;
    HOSTCONTEXT* context = GetIFACEContext();
    if (context && context->engineManager) context->engineManager->StopSound(voice);
    voice = 0;
    voicePlaying = 0;
}

void IFACEDIALOGWINDOW::BeginClose() {
    // A repeated call must not restart a fade-out already running.
    if (closing) return;
    closed = 0;
    fadeStart = FadeUnset;
    closing = 1;
}

void IFACEDIALOGWINDOW::PlayVoice(std::int32_t soundId) {
    HOSTCONTEXT* context = GetIFACEContext();
    GENMGR* engine = context ? context->engineManager : nullptr;
    // The old sound is stopped before its resource is released.
    if (voicePlaying && engine) engine->StopSound(voice);
    if (voiceHeld && context && context->soundManager) context->soundManager->ReleaseRef(voiceIndex, VoiceGroup);
    voice = 0;
    voiceResource = nullptr;
    voiceHeld = false;
    voicePlaying = 0;
    if (soundId == 0 || !context || !context->soundManager || !engine) return;

    // The manager counts a fetch of a known entry even when its file did not open (no
    // resource comes back): that count is given back too.
    SOUNDRSCMGR* sounds = context->soundManager;
    const auto index = static_cast<std::uint16_t>(soundId);
    const RSCENTRY* entry = sounds->FindEntry(index, VoiceGroup);
    const std::int32_t before = entry ? entry->refCount : 0;
    voiceResource = sounds->GetRef(index, VoiceGroup);
    // Judged by the count itself rather than by the returned pointer, so exactly what was taken is
    // given back later.
    voiceHeld = entry && entry->refCount > before;
    voiceIndex = index;
    if (!voiceResource) return;
    voice = engine->PlaySound(SOUNDRSCMGR::SoundId(voiceResource), false, 1.0f, 0.0f, 1.0f);
    if (!voice) return;
    voicePlaying = 1;

    // A voice at the listener: only pan and frequency come from the world.
    float pan = 0.0f, frequency = 1.0f;
    if (context->worldManager && context->worldManager->GetEngineWorld()) {
        kvTransform listener;
        kvTransform_SetIdentity(&listener);
        const kvVector3 at{0.0f, 0.0f, 0.0f};
        kvWorld_GetSoundParams(context->worldManager->GetEngineWorld(), &listener, &at, ifacedialogwindow_VoiceRadius,
                               ifacedialogwindow_VoiceSpeed, nullptr, &pan, &frequency);
    }
    engine->ModifySound(voice, 1.0f, pan, frequency);
}

bool IFACEDIALOGWINDOW::Draw(float now) {
    if (!visible) return true;
    if (!IFACEWINDOW::Draw(now)) return true;

    const float s = static_cast<float>(ScreenHeight) / 600.0f;
    // After a change of resolution the fonts are fetched again, with one size derived from the
    // heading font for all three.
    if (s != scale) {
        IFACEFontManager* fonts = GetIFACEFontManager();
        if (headingFont && fonts->GetContext()) {
            const auto size = static_cast<std::int32_t>(static_cast<float>(headingFont->GetNominalSize()) * s);
            if (size != headingFont->GetSize()) {
                try {
                    headingFont = GetIFACEFont(fonts, headingFont->GetSection().c_str(), size);
                    textFont = GetIFACEFont(fonts, textFont ? textFont->GetSection().c_str() : "IFACECHAT", size);
                    answerFont =
                        GetIFACEFont(fonts, answerFont ? answerFont->GetSection().c_str() : "IFACECHAT", size);
                    textBox->SetFont(textFont);
                } catch (const EXCEPTION&) {
                    // The fonts held stay.
                }
            }
        }
        // Set even if a font could not be fetched, so a failure is not repeated at each frame.
        scale = s;
    }

    HOSTCONTEXT* context = GetIFACEContext();
    GENMGR* engine = context ? context->engineManager : nullptr;
    // Must come before the pending logic below, which reads voicePlaying to decide whether the
    // chosen answer may go.
    if (voicePlaying && (!voice || !engine || !engine->IsSoundPlaying(voice))) {
        voicePlaying = 0;
        voice = 0;
    }

    // The first frame after BeginDialogue or BeginClose sets the start of the fade, which then
    // takes 0.5 time units.
    if (fadeStart < -1000.0f) fadeStart = textStart = now;
    float a = (now - fadeStart) * 2.0f;
    if (!closing) {
        if (a > 1.0f) a = 1.0f;
        if (a < 0.0f) {
            a = 0.0f;
            fadeStart = now;
        }
    } else {
        a = 1.0f - a;
        if (a > 1.0f) a = 1.0f;
        if (a < 0.0f) {
            a = 0.0f;
            fadeStart = now;
        }
        // Reached 0.45 after the closing fade began. Emptying the lines here means the answer loop
        // below draws nothing in this frame.
        if (a < 0.1f) {
            closed = 1;
            for (DIALOGLINE& line : lines) {
                line.answerId = 0;
                line.text[0] = '\0';
            }
            lineCount = firstLine = scroll = pending = 0;
        }
    }

    const float* base = ifacedialogwindow_Default();
    GFXUTIL gfx(engine);
    if (background) {
        const RECT dest{sideMargin, topMargin, ScreenWidth - 5 * sideMargin, ScreenHeight - topMargin};
        gfx.DrawBitmapRect(background, nullptr, &dest, 1.0f, base, IFACE_DrawFlags);
    }

    const float headingColour[4] = {base[0], base[1], base[2], 128.0f};
    ifacedialogwindow_Text(headingFont.get(), heading.c_str(),
                           static_cast<std::int32_t>(ScreenWidth * 71 / 800 + 1.1 * sideMargin),
                           static_cast<std::int32_t>(ScreenHeight * 6 / 600 + 1.05 * topMargin), headingColour);

    const std::int32_t headingHeight = headingFont ? headingFont->GetLineHeight() : 0;
    const auto boxX = static_cast<std::int32_t>(ScreenWidth * 12 / 800 + 1.1 * sideMargin);
    const auto boxY = static_cast<std::int32_t>(ScreenHeight * 39 / 600 + 1.05 * topMargin + headingHeight + 5);
    textBox->SetPosition(boxX, boxY);
    textBox->Draw(now);
    const std::int32_t h0 = textBox->GetTextHeight(nullptr);

    // Asked after the box was placed and drawn, since the answers' top depends on its position.
    const std::int32_t areaTop = GetAnswerTop();
    (void)h0;
    float markerColour[4] = {base[0], base[1], base[2], 255.0f * a};
    // The scroll markers are dimmed to half for 0.2 after a scroll step.
    if (std::fabs(lastScroll - lastDraw) < 0.2f) markerColour[3] *= 0.5f;
    const std::int32_t right = ScreenWidth - 5 * sideMargin;
    const std::int32_t bottom = ScreenHeight - topMargin;
    if (marker) {
        const RECT source{0, 0, 8, 8};
        if (scroll > 0) {
            const RECT dest{right - 16, areaTop, right - 8, areaTop + 8};
            gfx.DrawBitmapRect(marker, &source, &dest, 1.0f, markerColour, ifacedialogwindow_MarkerFlags);
        }
        if (scroll + firstLine + 4 < lineCount) {
            const RECT dest{right - 16, bottom - 16, right - 8, bottom - 8};
            gfx.DrawBitmapRect(marker, &source, &dest, 1.0f, markerColour, ifacedialogwindow_MarkerFlags);
        }
    }

    // Choosable answers stay hidden for 0.2 after the text starts and are fully visible at 0.7.
    float f = ifacedialogwindow_Clamp01((now - (textStart + 0.2f)) * 2.0f);

    // While the voice plays the deadline moves along, so the chosen answer stays 0.2 beyond its
    // end. Without a voice the time set by SelectAt counts.
    if (pending > 0 && voicePlaying) waitUntil = now + ifacedialogwindow_VoiceTail;
    if (pending > 0 && !voicePlaying && now > waitUntil) {
        const std::int32_t next = pending;
        firstLine = pending;
        pending = 0;
        textStart = now;
        if (next < lineCount) PlayVoice(lines[static_cast<std::size_t>(next)].soundId);
        f = 0.0f;
    }

    const std::int32_t step = GetLineStep();
    std::int32_t y = areaTop;
    // Room for the 3-character prefix, 255 characters and the terminator: 259 bytes.
    char shown[260];
    for (std::int32_t i = scroll + firstLine; i >= 0 && i < lineCount; ++i) {
        // Until the chosen answer has had its time, the lines behind it stay hidden.
        if (pending > 0 && i >= pending) break;
        if (bottom < y + step) break;
        const DIALOGLINE& line = lines[static_cast<std::size_t>(i)];
        float colour[4];
        // Fixed and chosen lines follow the window's fade alone; the others also use f and so
        // appear later.
        if (line.answerId == DIALOGLINE::NotChoosable) {
            colour[0] = base[0], colour[1] = base[1], colour[2] = base[2], colour[3] = 255.0f * a;
        } else if (line.answerId == DIALOGLINE::Chosen) {
            colour[0] = colour[1] = colour[2] = 200.0f, colour[3] = 255.0f * a;
        } else if (line.answerId == hoverId) {
            colour[0] = colour[1] = colour[2] = 200.0f, colour[3] = 255.0f * a * f;
        } else {
            colour[0] = colour[1] = colour[2] = 100.0f, colour[3] = 255.0f * a * f;
        }
        std::snprintf(shown, sizeof shown, " > %s", line.text);
        ifacedialogwindow_Text(answerFont.get(), shown, boxX, y, colour);
        y += step;
    }

    // Set last, because the scroll tests above compare against the previous frame's time.
    lastDraw = now;
    return true;
}
