// The base of every element of the in-game interface: a rectangle relative to a parent,
// a visible flag, the bitmap pieces it draws (draw parts) and the operations through
// which the HUD root updates it, draws it and hands it input events. Beside it, the
// small interfaces through which controls report to their owners, and the few HUD-wide
// pointers the toolkit reads (set by the HUD root; tests set them meanwhile). Draws take
// their colours from the interface's colour set (GetIFACEColorSet).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/list.h"
#include "platform/win32/types.h"

class CTRLACTOR;
class ConfigImpl;
class IFACEFont;
class IFACEOBJECT;
struct HOSTCONTEXT;
struct HUDDRAGDATA;
struct IFACETEXTLINEREC;
struct kvBitmap;

// The draw flags of every ordinary GUI draw.
constexpr std::uint32_t IFACE_DrawFlags = 0x20042;

// --- what the toolkit reaches of the HUD
HOSTCONTEXT* GetIFACEContext();
void SetIFACEContext(HOSTCONTEXT* context);
// The local player controller, asked by QueryPlayer; null: none.
CTRLACTOR* GetIFACEController();
void SetIFACEController(CTRLACTOR* controller);
// The current GUI font: what captions and text fields without a font of their own use.
const std::shared_ptr<IFACEFont>& GetIFACEDefaultFont();
void SetIFACEDefaultFont(std::shared_ptr<IFACEFont> font);

// A bitmap piece of an object, placed relative to it.
struct IFACEDRAWPART {
    std::int32_t x = 0, y = 0;
    std::int32_t width = 0, height = 0;
    kvBitmap* bitmap = nullptr;  // not owned
    BYTE hasSourceRect = 0;
    RECT sourceRect{};  // bitmap pixels; read only with hasSourceRect
};

// Stores the values; the source rectangle is copied only when given.
IFACEDRAWPART* InitIFACEDrawPart(IFACEDRAWPART* part, std::int32_t x, std::int32_t y, std::int32_t width,
                                 std::int32_t height, kvBitmap* bitmap, const RECT* source);

class IFACEOBJECT {
public:
    // Without a rectangle the object is hidden at (0, 0) with size -1 x -1.
    IFACEOBJECT(IFACEOBJECT* parent, const RECT* rect);
    virtual ~IFACEOBJECT();  // deletes the draw parts and the list
    IFACEOBJECT(const IFACEOBJECT&) = delete;
    IFACEOBJECT& operator=(const IFACEOBJECT&) = delete;

    virtual bool Update(float dt);
    // False when a blit failed; the parts after it are not drawn.
    virtual bool Draw(float time);
    virtual bool HandleEvent(std::uint32_t id, std::int32_t size, void* data);
    // Null: hidden, position and size kept.
    virtual void SetRect(const RECT* rect);
    virtual void SetPosition(std::int32_t x, std::int32_t y);
    // Shown exactly when both are positive.
    virtual void SetSize(std::int32_t width, std::int32_t height);
    virtual void SetVisible(BYTE visible);
    virtual void BringChildToFront(IFACEOBJECT* child);
    virtual BYTE GetStackFlag();
    virtual bool OnDragMove(std::int32_t x, std::int32_t y);
    virtual bool OnPress(std::int32_t x, std::int32_t y);
    virtual bool OnRightClick(std::int32_t x, std::int32_t y);
    virtual bool OnRelease(std::int32_t x, std::int32_t y);
    virtual bool OnHover(std::int32_t x, std::int32_t y, BYTE leftDown);
    virtual bool OnClick(std::int32_t x, std::int32_t y);
    virtual bool OnDoubleClick(std::int32_t x, std::int32_t y);  // handled; false: a click follows
    virtual bool OnEnter(std::int32_t x, std::int32_t y);
    virtual bool OnWheelUp(std::int32_t x, std::int32_t y);    // handled
    virtual bool OnWheelDown(std::int32_t x, std::int32_t y);  // handled
    virtual bool BeginDrag(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag);  // started
    virtual bool Drop(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag);
    virtual bool AcceptsDrop(std::int32_t x, std::int32_t y, HUDDRAGDATA* drag);
    virtual bool OnKey(std::int32_t key);  // handled
    virtual bool OnOwnerOpened();
    virtual bool OnOwnerClosed();
    virtual void SetContextMask(std::uint32_t mask);
    // The local player's gamemaster level; 0 without a controller or an answer.
    virtual BYTE QueryPlayer();
    virtual std::uint32_t GetContextMask(std::int32_t x, std::int32_t y);
    virtual bool OnContextCommand(std::int32_t x, std::int32_t y, std::uint32_t entry);  // close the menu
    virtual bool GetTooltip(std::int32_t x, std::int32_t y, std::int32_t size, char* buffer);

    // Adds this object's offset and its ancestors' up to the first hidden one; 0 and
    // nothing added when this one is hidden.
    BYTE AddScreenOffset(std::int32_t* x, std::int32_t* y);
    // Writes the size only when visible; answers the visible flag.
    BYTE GetSize(std::int32_t* width, std::int32_t* height);
    // Deletes every part and node behind the head; the head stays.
    void ClearDrawParts();
    // The object takes the part; parts draw in the order they were appended.
    void AppendDrawPart(IFACEDRAWPART* part);
    // Appends the bitmap's source rectangle as a part at (x, y), drawn at the source's size
    // or at the one given; nothing without a bitmap.
    void AppendBitmapPart(kvBitmap* bitmap, const RECT& source, std::int32_t x, std::int32_t y);
    void AppendBitmapPart(kvBitmap* bitmap, const RECT& source, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height);

    IFACEOBJECT* GetParent() const { return parent; }
    BYTE IsVisible() const { return visible; }
    std::int32_t GetX() const { return x; }
    std::int32_t GetY() const { return y; }
    std::int32_t GetWidth() const { return width; }
    std::int32_t GetHeight() const { return height; }
    LIST* GetDrawParts() const { return drawParts; }

protected:
    IFACEOBJECT* parent;  // not owned
    BYTE visible;
    std::int32_t x, y;
    std::int32_t width, height;
    LIST* drawParts;  // the head; entries own their IFACEDRAWPART
    std::uint32_t contextMask = 0;
    BYTE stackFlag = 0;
};

// --- what controls report to their owners

class IFACEBUTTONLISTENER {
public:
    virtual ~IFACEBUTTONLISTENER() = default;
    virtual void OnButtonClick(IFACEOBJECT* /*button*/) {}
    virtual void OnButtonDoubleClick(IFACEOBJECT* /*button*/) {}
    virtual void OnButtonHover(IFACEOBJECT* /*button*/) {}
    // Accepted: the reporter takes the point as its new start.
    virtual bool OnButtonDrag(IFACEOBJECT* /*button*/, std::int32_t /*dx*/, std::int32_t /*dy*/) { return false; }
};

// Told after the listener.
class IFACEBUTTONNOTIFIER {
public:
    virtual ~IFACEBUTTONNOTIFIER() = default;
    virtual void OnClick() {}
    virtual void OnDoubleClick() {}
    virtual void OnHover() {}
};

class IFACEHEADERBARLISTENER {
public:
    virtual ~IFACEHEADERBARLISTENER() = default;
    // The movement since the last reported point.
    virtual void OnHeaderBarDrag(std::int32_t dx, std::int32_t dy) = 0;
};

class IFACEMOUSENOTIFIER {
public:
    virtual ~IFACEMOUSENOTIFIER() = default;
    virtual void OnSlotDragMove(IFACEOBJECT* /*slot*/, std::int32_t /*x*/, std::int32_t /*y*/) {}
    virtual void OnSlotHover(IFACEOBJECT* /*slot*/, BYTE /*leftDown*/) {}
    virtual void OnSlotClick(IFACEOBJECT* /*slot*/, std::int32_t /*x*/, std::int32_t /*y*/) {}
    virtual void OnSlotDoubleClick(IFACEOBJECT* /*slot*/, std::int32_t /*x*/, std::int32_t /*y*/) {}
    virtual void OnSlotContextCommand(IFACEOBJECT* /*slot*/, std::uint32_t /*entry*/) {}
};

// The scroll model of a scrolled control: both values in 0..1.
class IFACESCROLLBARLISTENER {
public:
    virtual ~IFACESCROLLBARLISTENER() = default;
    virtual void SetPosition(float position);  // clamped
    virtual float GetPosition();
    virtual void SetVisibleFraction(float fraction);  // clamped
    virtual float GetVisibleFraction();

protected:
    float position = 0.0f;
    float visibleFraction = 1.0f;
};

// A scroll model whose position is one setting of the settings manager, mapped onto
// the setting's range.
class IFACESCROLLBARLISTENER2 : public IFACESCROLLBARLISTENER {
public:
    // The setting is registered as an empty text setting when it is missing.
    explicit IFACESCROLLBARLISTENER2(const char* key);
    void SetPosition(float position) override;
    // 0 for a setting without a range.
    float GetPosition() override;
    ConfigImpl* GetSetting() const { return setting; }

private:
    ConfigImpl* setting;
};

class IFACETEXTFIELDLISTENER {
public:
    virtual ~IFACETEXTFIELDLISTENER() = default;
    virtual void OnTextEntered(IFACEOBJECT* /*field*/, const char* /*text*/, std::int32_t /*length*/) {}
    virtual void OnTextChanged(IFACEOBJECT* /*field*/, const char* /*text*/, std::int32_t /*length*/) {}

    // Length 0 (or less) drops the copy; at most length characters are taken, and none
    // past the text's end.
    void SetText(const char* text, std::int32_t length);
    // Null when no copy is held.
    const char* GetText() const { return hasText ? text.c_str() : nullptr; }

private:
    std::string text;
    bool hasText = false;
};

// The receiver of an edit line; the text buffer gives it a history.
class IFACETEXTLINERECEIVER {
public:
    virtual ~IFACETEXTLINERECEIVER() = default;
    virtual void OnLine(const char* /*text*/, std::int32_t /*length*/) {}         // Enter was pressed
    virtual void OnTextChanged(const char* /*text*/, std::int32_t /*length*/) {}  // the edit text changed
    virtual void OnBackspaceAtStart() {}
    // Null unless history is enabled.
    virtual IFACETEXTLINEREC* GetHistoryCursor() { return historyEnabled ? historyCursor : nullptr; }
    virtual IFACETEXTLINEREC* GetFirstLine() { return nullptr; }
    virtual IFACETEXTLINEREC* GetLastLine() { return nullptr; }

protected:
    std::string text;
    BYTE historyEnabled = 0;
    IFACETEXTLINEREC* historyCursor = nullptr;
};
