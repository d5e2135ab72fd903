// The start menu's shell: the controls of the page shown, the page number and the pages
// to return to, the cursor, the graphics catalogue, the login worker, the saved player
// settings and the character list. One shell exists at a time; the main-menu component
// owns it.
//
// Split by seam: uishell_frame.cpp (construction, the per-frame step, the control list
// and focus, page-building helpers, text and definition lookups), uishell_pages.cpp
// (the page builder and the hint box), uishell_creation.cpp (the creation pages and
// their rules), uishell_preview.cpp (the appearance page and the 3D previews),
// uishell_credits.cpp (the credits and their music), uishell_actions.cpp (what
// activated controls do, entering a world, the skill points), uishell_options.cpp (the
// option pages, the key list, typed characters, keys, the mouse).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/gameclass.h"
#include "mainmenu/uishell_credits.h"

struct HOSTCONTEXT;
struct kvSoundMusic;
struct kvActor;
struct kvBitmap;
struct kvWorld;
struct kvCamera;
class CUIControl;
class CUIGfxCatalogue;
class CUINameCheck;
class MenuConnectMgr;
class PLAYERCONFIG;
class MAINMENUDEF;

namespace Def {
struct Profession;
struct ProfessionSubSkillStats;
}  // namespace Def

// How a character view places its actors.
struct PreviewView {
    float zScale;
    float sizeFactor;
    float reserved;  // kept at 1
    float scale;
    std::int32_t rect[4];  // left, top, right, bottom
    float margin;
};

// One character: a slot of the character list, or the one being created.
struct CharRecord {
    char name[64];                  // empty: an empty slot
    std::uint8_t characterClass;    // 0-3, 255 none
    std::int32_t profession;        // listed: the Professions id; creating: the offered position
    std::uint8_t female;
    std::int32_t textureIds[3];     // head, torso, legs; -1 none
    std::int32_t modelIds[5];       // head, torso, legs, hair, facial hair; -1 none
    std::int32_t faction;           // position among the selectable factions
    std::int32_t worldId;
    std::int32_t value;
    std::int32_t values[5];
    kvActor* actors[5];             // preview actors, owned
    const void* definitions[5];
    const void* animationDefinitions[5];
    std::int32_t animationIndexes[5];
    kvBitmap* textures[3];          // held texture bitmaps
    std::int32_t modelChoices[5];
    std::int32_t textureChoices[3];
};

class CUIShell : public GAMECLASS {
public:
    // Pages.
    static constexpr int PageLogin = 0;
    static constexpr int PageServers = 1;
    static constexpr int PageYesNo = 2;
    static constexpr int PageSound = 3;
    static constexpr int PageVideo = 4;
    static constexpr int PageControls = 5;
    static constexpr int PageCredits = 6;
    static constexpr int PageLoggingIn = 7;
    static constexpr int PageRequestServers = 8;
    static constexpr int PageConnecting = 9;
    static constexpr int PageWaitServer = 10;
    static constexpr int PageRequestCharacters = 11;
    static constexpr int PageEmpty = 12;
    static constexpr int PageDeleting = 13;
    static constexpr int PageCharacters = 14;
    static constexpr int PageProfession = 15;
    static constexpr int PageName = 16;
    static constexpr int PageAppearance = 17;
    static constexpr int PageSkills = 18;
    static constexpr int PageFaction = 19;
    static constexpr int PageDeleteConfirm = 20;
    static constexpr int PageNameCheck = 21;
    static constexpr int PageNone = 22;  // before the first page is built

    static constexpr float WaitSeconds = 7.0f;        // every waiting page
    static constexpr float DeleteWaitSeconds = 6.0f;
    static constexpr float ActiveSeconds = 45.0f;     // a character that entered stays active
    static constexpr float MaxFrameSeconds = 1.0f;
    static constexpr int TextGroup = 5;
    static constexpr int HintGroup = 9;
    static constexpr int ImageCount = 159;
    static constexpr int LoginMessageSize = 256;
    static constexpr int MaxHistory = 64;  // the history drops its oldest entry beyond this
    static constexpr int MaxControls = 512;  // a page past this is a fault: "list too long"

    // Builds page 0 with the saved login. Throws EXCEPTION when a picture or font is
    // missing. musicSlot and sampleSlot are the owner's; the shell uses what they hold.
    CUIShell(HOSTCONTEXT* context, MAINMENUDEF* owner, kvSoundMusic** musicSlot, std::uint32_t* sampleSlot);
    ~CUIShell() override;
    CUIShell(const CUIShell&) = delete;
    CUIShell& operator=(const CUIShell&) = delete;

    // The shell that exists, or null.
    static CUIShell* Current();

    bool Update(void*) override { return true; }

    // --- the frame, controls and helpers (uishell_frame.cpp)
    // One menu frame; t is the frame time in seconds (capped at 1 s).
    void Frame(float t);
    // Adopts it; throws std::length_error "list too long" (the control deleted) past
    // MaxControls.
    CUIControl* AddControl(CUIControl* control);
    void ClearControls();
    CUIControl* FindControl(const char* name);
    CUIControl* GetFocused();
    void FocusNext();
    void FocusPrevious();
    void AddNavButtons(bool backEnabled, bool nextEnabled, bool exitEnabled);
    void AddCloseFrame(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    CUIControl* AddDarkBox(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    CUIControl* AddDefaultButton(std::int32_t x, std::int32_t y);
    void PushPage(int page);
    // The newest entry, removed; -1 when the history is empty.
    int PopPage();
    // Removes entries while the newest is not page.
    void UnwindTo(int page);
    // The cursor and buttons as the controls read them (bit 0 primary, bit 1 secondary;
    // 0 while a key is being bound).
    void GetMouseState(float* x, float* y, std::int32_t* buttons);
    // Text id of group 5 as an owned copy; null when missing or empty.
    char* GetText(int id);
    // Frees *target and copies text (null for an empty text).
    static void SetText(char** target, const char* text);
    static void AppendText(char** target, const char* text);
    std::string GetWorldName(std::int32_t worldId);
    std::string GetProfessionDescription(std::int32_t position);
    int FactionCount();
    std::int32_t FactionAt(int n);  // -1 out of range
    static const Def::ProfessionSubSkillStats* FindProfessionSubSkillStats(std::int32_t professionId);
    static std::vector<const Def::Profession*> CollectOfferedProfessions(int n);
    // The Professions row of a class and offered position, or null.
    static const Def::Profession* IsClassAllowed(int characterClass, std::int32_t position);
    static void ClearCharRecord(CharRecord& record);
    void ReleasePart(CharRecord& record, int part);
    void ReleasePreview(CharRecord& record);
    void ReleaseSlotPreviews();
    // Reads the four slots of the character list from the worker.
    void ReadCharacterSlots();
    // The login message, cut to fit; null empties it.
    void SetLoginMessage(const char* text);
    // The typed user id and password wiped and freed.
    void WipeLogin();
    // The depth cleared behind the character views.
    void PrepareDepth();
    // The hint box's colour, size, font and rectangle from ".\ini\iface.ini" and
    // ".\ini\font.ini" [HINTOFTHEDAY].
    void ReadHintSettings();
    // Where each sub-skill id below 60 sits among the five main skills.
    void BuildSubSkillMap();
    // The status line's text for the cursor at (x, y); also sets the hint under the cursor.
    const char* StatusText(std::int32_t x, std::int32_t y);
    // The factions the creation offers (ids, in table order).
    std::vector<std::int32_t> SelectableFactions();
    static constexpr float StatusDepth = 1000.0f;
    static constexpr std::uint32_t FontMode = 2;  // as the controls draw their text

    // --- the page builder (uishell_pages.cpp)
    void BuildPage(int page);

    // --- character creation (uishell_creation.cpp): pages 15, 16, 18, 19 and 21
    void BuildCreationPage(int page);
    // Gameplay setting 255, truncated, is 2: the faction page is passed over.
    static bool SkipFactionPage();
    // The faction list's selection callback: on page 19 the record takes the list's
    // selection; the page is built again next frame in any case.
    static void OnFactionSelected();
    // Head, body and legs of the record being created at the first model and texture of
    // their choice lists, hair and facial hair none; the appearance page loads them
    // (newAppearance).
    void SetAppearanceDefaults();
    // From the name check back to the name page with this message code (its history
    // entry taken, so "back" there leaves it).
    void ReturnToNamePage(int code);
    // The login message when the name could not be asked of the server.
    static constexpr const char* NameUncheckedText = "The name could not be checked; please try again.";

    // --- the appearance page and the previews (uishell_preview.cpp)
    void BuildAppearancePage();
    // The part's model from its choice list (none for -1, a missing row or an index
    // outside the list), loaded again.
    void SelectPartModel(CharRecord& record, int part, std::int32_t choice);
    // The texture from the chosen model's texture list (0 for -1 or no model, -1 for a
    // missing row or entry), applied to the part; the head's also to the body.
    void SelectPartTexture(CharRecord& record, int texture, std::int32_t choice);
    // The choice indexes of the record's model and texture ids (-1 where a list lacks it).
    void FindChoices(CharRecord& record);
    // Every part and texture again from the record's choice indexes.
    void RefreshPreview(CharRecord& record);
    // The part's actor in the menu world; false when there is no model to load.
    bool LoadPartModel(CharRecord& record, int part);
    void ApplyPartTexture(CharRecord& record, int texture, int actorPart, std::int32_t material);
    void ApplyHeadTextureToBody(CharRecord& record);
    // Scale, pose and bounds of a preview actor; the preview camera made on first use.
    void PlacePreviewActor(kvActor* actor, const PreviewView& view);
    // Page 17's turning preview of the record being created; t is the frame time.
    void DrawPreview(float t);
    void DrawPreviewPart(std::int32_t x, std::int32_t y, kvActor* actor, const void* animation, float t);
    // The thumbnail of a character slot at (x, y), with the active slot's countdown.
    void DrawSlotPreview(std::int32_t x, std::int32_t y, int slot);
    // The character views' screen quads: the view's rectangle opened at the far depth,
    // and the queued quads sent on so the actors meet the depth they leave.
    void OpenPreviewDepth(float x0, float y0, float x1, float y1);
    void FlushPreviewDepth();

    // Preview state.
    float zoomSlider = 50.0f;   // the "zoomactor" position, 0-80
    float zoom = 0.0f;          // from the slider, 0-1
    float motionTime = 0.0f;    // the idle motion's playback
    float motionLength = 1000.0f;
    std::uint8_t lengthKnown = 0;
    std::uint8_t partChanged[5] = {};
    std::int32_t previewViewport[4] = {};  // the camera's view rectangle

    // --- credits (uishell_credits.cpp)
    // Empties the display copy: every line, its state and the counters behind them.
    void ClearCreditsText();
    // The eleven categories from the credits file.
    void ReadCredits();
    // The credits state machine, run by the frame on page 6; its end goes back to the
    // page below the credits and puts the menu track back.
    void CreditsStep(float dt);
    // The display copy in the credits rectangle, with the caret blinking on odd seconds
    // of the sample timer.
    void DrawCredits();
    // A playing stream in the owner's slot replaced by the track, at the settings'
    // volume; nothing happens while no music plays.
    void SwapMusic(const char* track);
    // The credits page left by another way than the credits' own end (Escape): the
    // credits start over next time, and the menu track is back.
    void LeaveCredits();

    // --- more of the page builder (uishell_pages.cpp)
    void DrawHint();
    // The server-list line of one server.
    static std::string ServerLine(const std::string& name, std::int32_t players);
    // The eight details-panel values of a character.
    std::array<std::string, 8> DetailValues(const CharRecord& record);

    // --- actions (uishell_actions.cpp)
    virtual void DoAction(const char* name);
    void EnterWorld();
    static int SubSkillCost(int value);
    void ResetSubSkills();

    // --- options, characters, keys and the mouse (uishell_options.cpp)
    // Pages 3, 4 and 5, after the common start of every page.
    void BuildOptionsPage(int page);
    void OnTypedChar(unsigned char c);
    // A key code (virtual key, +256 with Alt) pressed while the menu is shown.
    void OnKey(int key);
    void PollMouse();
    // The key-list line of one action, 28 columns.
    static std::string KeyListLine(const char* name, const std::string& binding);
    static std::string QuickMessageLine(const char* label, int letter, const char* message);

    // --- state (read and written across the parts above; tests read it too)
    // Pages.
    std::int32_t slotCount = 0;
    std::uint8_t samePage = 0;
    std::uint8_t rebuildNextFrame = 0;
    kvSoundMusic** musicSlot;
    MAINMENUDEF* owner;
    HOSTCONTEXT* context;
    std::unique_ptr<PLAYERCONFIG> settings;
    std::vector<std::unique_ptr<CUIControl>> controls;
    std::unique_ptr<CUIGfxCatalogue> catalogue;
    std::string focusKey;  // a control's name or a literal ("keylist", "sms", "credits", "invalid")
    int currentPage = PageNone;
    int optionsPage = PageVideo;
    std::vector<int> history;
    std::uint8_t quit = 0;
    std::unique_ptr<MenuConnectMgr> worker;
    std::int32_t selectedServer = 0;
    int inputMode = 0;  // 0 normal, 1 waiting for a key to bind, 2 editing a quick message
    float requestTimer = 0.0f;
    float fade = 1.0f;

    // Character creation.
    std::int32_t selectedSlot = 0;
    int factionTab = 0;
    int attributeTab = 4;
    std::int32_t slotToDelete = -1;
    std::int32_t freePoints[5];
    std::int32_t subSkillFloor[5][10];
    std::int32_t subSkillValue[5][10];
    char subSkillLabels[50][32];
    // Set whenever the creation starts over (ClearCharRecord of the record being created,
    // "back", new appearance defaults): the appearance page then resets its preview.
    std::uint8_t newAppearance = 1;

    // Cursor and timing.
    float cursorX = 0, cursorY = 0;
    float buttonA = 0, buttonB = 0;  // 128 down
    std::int32_t lastButtons = 0;
    float deleteTimer = 0.0f;
    float turnAngle = 0.0f, smoothedTurn = 0.0f;
    float idleTime = 0.0f;
    int messageCode = 0;
    char loginMessage[LoginMessageSize] = {};
    int keyBindingRows = 0;  // action lines of the key list

    // World entry.
    std::int32_t activeSlot = -1;
    float activeTime = 0.0f;
    std::uint8_t suspended = 0;
    std::uint8_t rebuildAtFrameEnd = 0;
    const char* hoverHint = nullptr;
    std::uint8_t soundPresent = 0;
    std::uint32_t* sampleSlot;
    float sampleTimer = 0.0f;
    float lastFrameTime = 0.0f;
    char* caption = nullptr;  // owned
    std::uint8_t saveLogin = 0;
    char* userId = nullptr;    // owned
    char* password = nullptr;  // owned; wiped when freed
    std::uint8_t buttonsSwapped = 0;
    std::uint8_t inGame = 0;
    std::uint8_t quickEnter = 0;
    std::uint8_t autoEnter = 0;
    std::uint8_t bindingPending = 0;
    std::uint8_t altArmed = 0;       // key capture: Alt pressed once
    std::uint8_t captureStarted = 0; // key capture: the Enter that began it swallowed

    // Credits.
    float creditsTimer = 0.0f;
    int creditsState = 0;
    float creditsSpeed = 1.0f;
    std::int32_t creditsRect[4] = {};
    int creditsCategory = 0;
    CreditsCategory creditsCategories[CreditsCategoryCount] = {};
    CreditsCategory creditsDisplay = {};

    // Characters.
    std::array<CharRecord, 4> slots;
    std::unique_ptr<CharRecord> creating;
    // The highest choice index of each list (0 for an empty or missing one): models of
    // parts 0-4, textures of parts 0-2; set when the appearance page is first reached.
    std::int32_t choiceCounts[8];
    PreviewView previewViews[2];
    std::unique_ptr<CUINameCheck> nameCheck;
    std::int32_t nameCheckResult = 0;

    // Hints and the sub-skill map.
    std::uint8_t preview = 0;
    std::uint16_t hintIndex = 0;
    std::uint8_t newHint = 1;
    float hintColour[4] = {180, 240, 200, 255};
    std::int32_t hintSize = 14;
    std::uint8_t hintFixedBox = 1;
    std::string hintFontFile = ".\\Fonts\\ARIBLK.ttf";
    std::int32_t hintLeft = 0, hintTop = 0, hintRight = 0, hintBottom = 0;
    std::uint8_t subSkillMain[60];
    std::uint8_t subSkillPosition[60];
    kvWorld* world = nullptr;
    kvCamera* previewCamera = nullptr;

    // Key list (uishell_options.cpp): the binding text of one action as its line shows
    // it: unboundText when the first key is -1, else "[modifier+]first[,second]" with
    // the input manager's key names. Apart from the page so every form can be checked,
    // as no action of the input manager's table carries the modifier flag today.
    static std::string KeyBindingText(std::int32_t first, std::int32_t second, bool modifierFlag,
                                      std::int32_t modifierKey, const char* unboundText);

    // The hint font's sheet for this shell, over the engine font made once per process
    // (uishell_pages.cpp); it draws through the engine manager, not the catalogue.
    struct HintFont;
    struct HintFontDeleter {
        void operator()(HintFont* font) const;
    };
    std::unique_ptr<HintFont, HintFontDeleter> hintFont;

private:
    void Teardown();
    void CreateWorld();
    bool WorkerConnected();
    // Builds the page with the request timer back at 0.
    void SwitchPage(int page);
    void StepWaits(float dt);
    void StepNameCheck();
    void SetChoiceCounts();
    void DrawStatusLine(std::int32_t x, std::int32_t y);
    void DrawKeyDescription();
    void MoveFocus(int direction);

protected:
    // A shell with nothing built (no catalogue, worker, settings or page): controls'
    // tests drive the cursor and read the actions through it.
    struct BareTag {};
    explicit CUIShell(BareTag);
};
