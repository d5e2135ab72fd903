// The HUD root of a world: the controller's one entry to the in-game interface. It
// takes the controller's per-frame update and draw and the HUD messages the controller
// forwards or sends. This is the least of it: no windows yet, so it draws nothing and
// only keeps what it was given; the HUD's own work fills the insides behind the same
// operations, and the controllers' tests read the record meanwhile.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CTRLACTOR;
struct HOSTCONTEXT;

// A message as the HUD got it. The block is a copy at the given size (the sender's block
// is only valid during the call); for 4012 the text is the line to show.
struct HUDMESSAGE {
    std::uint32_t id = 0;
    std::int32_t size = 0;
    std::vector<std::uint8_t> block;
    std::string text;  // 4012 only
};

class BASEIFACE {
public:
    static constexpr std::uint32_t MsgShowText = 4012;
    // The longest 4012 line kept; a sender's unterminated text stops here.
    static constexpr std::size_t MaxTextLength = 1024;

    BASEIFACE(HOSTCONTEXT* context, CTRLACTOR* controller);
    virtual ~BASEIFACE();
    BASEIFACE(const BASEIFACE&) = delete;
    BASEIFACE& operator=(const BASEIFACE&) = delete;

    static constexpr int EscapeKey = 27;

    virtual void Update(float time);
    // drawFlag: the tuning record's draw-the-HUD byte. False asks the client to leave the
    // world: Escape was typed since the last draw.
    virtual bool Draw(float time, std::uint8_t drawFlag);
    // The keys typed this frame that the HUD acts on; the controller hands them over
    // while the frame's input is read (the host clears it before the screens draw).
    virtual void TakeTypedKeys();
    // Keeps the message; the answer is what SetAnswer gave for the id, false otherwise (no
    // window here takes anything yet). A negative size or null data keeps an empty block.
    virtual bool HandleMessage(std::uint32_t id, std::int32_t size, void* data);

    HOSTCONTEXT* GetContext() const { return context; }
    CTRLACTOR* GetController() const { return controller; }

    // --- what it got, for the controllers' tests
    const std::vector<HUDMESSAGE>& Messages() const { return messages; }
    std::vector<HUDMESSAGE> MessagesOf(std::uint32_t id) const;
    void ClearMessages() { messages.clear(); }
    int UpdateCount() const { return updates; }
    int DrawCount() const { return draws; }
    float LastUpdateTime() const { return lastUpdateTime; }
    float LastDrawTime() const { return lastDrawTime; }
    std::uint8_t LastDrawFlag() const { return lastDrawFlag; }
    // Stands in for the windows' answers until they exist.
    void SetAnswer(std::uint32_t id, bool handled) { answers[id] = handled; }

private:
    HOSTCONTEXT* context;
    CTRLACTOR* controller;
    std::vector<HUDMESSAGE> messages;
    std::map<std::uint32_t, bool> answers;
    int updates = 0;
    int draws = 0;
    float lastUpdateTime = 0.0f;
    float lastDrawTime = 0.0f;
    std::uint8_t lastDrawFlag = 0;
    bool escapeTyped = false;
};
