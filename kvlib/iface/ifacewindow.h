// Windows of the in-game interface: the plain window (children, open flag, state word
// and its section of the layout file) and the popup window the player moves by its
// header bar inside the screen; and the skin texture handles, whose slim variant the
// setting "iface.slimhud" swaps in.
#pragma once

#include <cstdint>
#include <string>

#include "iface/ifaceobject.h"

class IFACEWINDOW;

// What a window asks of the HUD root that keeps it in its window list. The HUD root
// sets the pointer while it exists; null: windows ask nothing of it.
class IFACEWINDOWROOT {
public:
    virtual void BringToFront(IFACEWINDOW* window) = 0;
    virtual void SendToBack(IFACEWINDOW* window) = 0;
    virtual bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) = 0;

protected:
    ~IFACEWINDOWROOT() = default;
};

IFACEWINDOWROOT* GetIFACEWindowRoot();
void SetIFACEWindowRoot(IFACEWINDOWROOT* root);

class IFACEWINDOW : public IFACEOBJECT, public IFACEBUTTONLISTENER, public IFACEBUTTONNOTIFIER {
public:
    // The open state is never restored from a stored state, nor taken from a layout file.
    static constexpr std::uint32_t StateKeepClosed = 0x80000000u;
    static constexpr std::uint32_t StateWasOpen = 1u;
    // A layout position of this value (or none) leaves the window where it is.
    static constexpr std::int32_t NoLayoutPosition = 9999;

    // Without a name the window has no layout. Open from construction on.
    IFACEWINDOW(IFACEOBJECT* parent, const RECT* rect, const char* name);
    ~IFACEWINDOW() override;  // deletes every child

    // Both name forms of the three click operations stay callable on a window.
    using IFACEOBJECT::OnClick;
    using IFACEOBJECT::OnDoubleClick;
    using IFACEOBJECT::OnHover;
    using IFACEBUTTONNOTIFIER::OnClick;
    using IFACEBUTTONNOTIFIER::OnDoubleClick;
    using IFACEBUTTONNOTIFIER::OnHover;

    bool Update(float dt) override;  // the children's, open or not
    // Nothing while hidden or closed; false when the window's own parts failed.
    bool Draw(float time) override;
    bool HandleEvent(std::uint32_t id, std::int32_t size, void* data) override;
    // A top-level window ends the chain at the HUD root.
    void BringChildToFront(IFACEOBJECT* child) override;

    virtual bool OnFrame();
    virtual bool Open();   // tells the children; the flag stays as it is
    virtual bool Close();  // likewise
    virtual bool CanActivate();
    virtual bool OnActivated(bool active);
    virtual bool AcceptsMouse();
    virtual bool IsOpen();
    virtual bool KeepsColors();
    // The first visible child under the screen point; null while hidden or closed.
    virtual IFACEOBJECT* ChildAt(float x, float y);
    // A child that is no control counts as inactive.
    virtual bool AnyChildActive();
    virtual bool TestState(std::uint32_t mask);
    // keep false clears every bit but the top one; an open window then sets bit 0.
    virtual void StoreOpenState(bool keep);
    virtual void ApplyOpenState();
    // State, X and Y into the window's section; nothing without a name.
    virtual void SaveLayoutIni(const char* file, bool keep);
    // False without a name. A section without X or Y changes nothing.
    virtual bool LoadLayoutIni(const char* file);

    // The window takes the child; list order is drawing order. Answers the child's node.
    LIST* AddChild(IFACEOBJECT* child);
    LIST* GetChildren() const { return children; }
    const char* GetName() const { return hasName ? name.c_str() : nullptr; }
    std::uint32_t GetState() const { return state; }
    void SetState(std::uint32_t value) { state = value; }
    void SetMouseTransparent(BYTE on) { mouseTransparent = on; }
    void SetKeepsColors(BYTE on) { keepsColors = on; }
    IFACEOBJECT* GetCloseButton() const { return closeButton; }
    IFACEOBJECT* GetHelpButton() const { return helpButton; }
    void SetCloseButton(IFACEOBJECT* button) { closeButton = button; }
    void SetHelpButton(IFACEOBJECT* button) { helpButton = button; }
    std::uint16_t GetHelpTopic() const { return helpTopic; }

protected:
    void TellChildrenOpened();
    void TellChildrenClosed();

    BYTE open = 1;
    BYTE mouseTransparent = 0;
    LIST* children;  // the head; each entry owns its IFACEOBJECT
    std::string name;
    bool hasName = false;
    std::uint32_t state = 0;
    BYTE canActivate = 0;
    BYTE keepsColors = 0;
    IFACEOBJECT* closeButton = nullptr;  // also a child
    IFACEOBJECT* helpButton = nullptr;   // also a child
    std::uint16_t helpTopic = 0;
};

class IFACEPOPUPWINDOW : public IFACEWINDOW, public IFACEHEADERBARLISTENER {
public:
    // The HUD request that shows a help page; its two bytes are the topic.
    static constexpr std::uint32_t HelpRequest = 4005;
    static constexpr std::uint16_t NoHelpTopic = 0xFFFF;

    // Starts closed, clamped to the screen size of the moment.
    IFACEPOPUPWINDOW(IFACEOBJECT* parent, const RECT* rect, const char* name);
    ~IFACEPOPUPWINDOW() override;

    void SetRect(const RECT* rect) override;
    // Kept inside the clamp rectangle; a window wider than it ends on its right edge.
    void SetPosition(std::int32_t x, std::int32_t y) override;
    void SetSize(std::int32_t width, std::int32_t height) override;
    bool Open() override;   // raised to the front
    bool Close() override;
    // The help button asks for the help page; any other button opens or closes.
    void OnButtonClick(IFACEOBJECT* button) override;
    using IFACEWINDOW::OnClick;  // the object's click by point stays callable
    void OnClick() override;     // the notifier's: closes
    void OnHeaderBarDrag(std::int32_t dx, std::int32_t dy) override;

    // Kept only when the help texts hold the id and the next one; else 0.
    void SetHelpTopic(std::uint16_t textId);
    const RECT& GetClampRect() const { return clamp; }

protected:
    RECT clamp{};
};

// A skin bitmap a window draws with.
class TexturePtr {
public:
    virtual ~TexturePtr() = default;
    virtual kvBitmap* Get() = 0;
    virtual kvBitmap* Get() const = 0;
};

// A texture of the texture manager whose id moves by step for each unit of a live
// setting's value (the slim HUD: -50). The bitmap is fetched on the first Get and again
// when the value changed, giving the old one back; the handle gives back exactly the
// texture it was counted for, also after a fall back to the base id.
class VariantTexturePtr final : public TexturePtr {
public:
    static constexpr std::int32_t SlimStep = -50;
    static constexpr std::uint16_t SkinGroup = 3;

    // setting: the live value, read on every Get; null counts as 0.
    VariantTexturePtr(HOSTCONTEXT* context, std::uint16_t baseId, std::int32_t step, const std::int32_t* setting,
                      std::uint16_t group);
    ~VariantTexturePtr() override;  // gives the texture back
    VariantTexturePtr(const VariantTexturePtr&) = delete;
    VariantTexturePtr& operator=(const VariantTexturePtr&) = delete;

    // Null when the texture manager has none (resources off, nothing to fall back on).
    kvBitmap* Get() override;
    kvBitmap* Get() const override;

    std::int32_t CachedId() const { return cachedId; }

private:
    void ReleaseCached() const;

    HOSTCONTEXT* context;
    std::uint16_t baseId;
    std::int32_t step;
    const std::int32_t* setting;
    std::uint16_t group;
    // The cache changes under the constant form too.
    mutable kvBitmap* cachedBitmap = nullptr;
    mutable std::int32_t cachedId = -1;
    // The (id, group) the texture manager counted the bitmap for.
    mutable std::int32_t countedId = -1;
};

// The live value of "iface.slimhud" (0 or 1), for the skin handles.
const std::int32_t* SlimHudSetting();
