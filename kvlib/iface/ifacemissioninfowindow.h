// The mission log window: the first mission's two description texts and the lines its
// characters said since it began, kept across a restart in ".\logs\mission.log" (keyed
// by the mission id), and a button that gives the mission up. The HUD root lists it,
// opens it from the menu bar and appends the mission lines of the dialogue to it.
#pragma once

#include <cstdint>
#include <string>

#include "iface/ifaceplainwindow.h"
#include "iface/ifacewindow.h"

class IFACEGFXBUTTON2;
class IFACESCROLLBAR;
class IFACETEXTBOX;
class IFACETEXTBUFFER;
class IFACETEXTBUTTON;

class IFACEMISSIONINFOWINDOW : public IFACEPOPUPWINDOW {
public:
    static constexpr const char* LogFile = ".\\logs\\mission.log";
    // The text buffer's escape for a line break, 62 underscores and another.
    static constexpr const char* Separator =
        "\\n______________________________________________________________\\n";
    static constexpr const char* TextFailed = "<Error: FillDescText Failed!>";
    static constexpr std::uint16_t SkinTexture = 928;
    static constexpr std::uint16_t SkinGroup = 3;
    static constexpr std::uint16_t NoMissionText = 4022;
    static constexpr std::uint16_t NoMissionGroup = 8;
    static constexpr std::uint16_t HelpTopic = 24;
    static constexpr std::uint16_t GiveUpAction = 5;
    static constexpr float CheckGap = 3.0f;

    IFACEMISSIONINFOWINDOW(IFACEOBJECT* parent = nullptr);
    ~IFACEMISSIONINFOWINDOW() override;

    void AppendLog(const char* text);
    // The argument is the current time in seconds.
    bool Update(float now) override;
    bool Open() override;
    bool Close() override;
    void OnButtonClick(IFACEOBJECT* button) override;

    IFACETEXTBUFFER* GetTextBuffer() const { return textBuffer; }
    IFACETEXTBOX* GetTextBox() const { return textBox; }
    IFACEGFXBUTTON2* GetGiveUpButton() const { return giveUp; }
    std::int32_t GetMissionId() const { return missionId; }
    std::int32_t GetMissionCount() const { return missionCount; }
    // The buffer's lines, oldest first, joined with line feeds.
    std::string GetText() const;

private:
    void Rewrap();
    void ClearLog();
    // The mission check: the shown text and the log file follow the first mission.
    void CheckMissions();

    IFACESKINREF skin;
    IFACETEXTBUFFER* textBuffer = nullptr;
    IFACETEXTBOX* textBox = nullptr;
    IFACEGFXBUTTON2* giveUp = nullptr;
    IFACETEXTBUTTON* help = nullptr;
    IFACETEXTBUTTON* close = nullptr;
    IFACESCROLLBAR* scrollBar = nullptr;
    float lastCheck = 0.0f;
    std::int32_t missionCount = 0;
    std::int32_t missionId = -1;
};
