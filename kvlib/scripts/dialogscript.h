// The dialogs a player holds with a scripted character: a plain dialog, and a mission
// dialog that also carries the mission it belongs to. The controller makes one, starts it
// once and hands it the player's answers; the scripting runtime's own work replaces the
// insides behind the same operations. Until then a dialog keeps what it was given, so the
// controller's side can be read back, and the one dialog "missiongiver" offers the sample
// mission offline: its text and two answers, and the mission taken on "accept".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class BASEWORLDACTOR;
class CS_BASEMISSION;
class CTRLACTOR;
class FULLCHARSYSTEM;
struct HOSTCONTEXT;

class DIALOGSCRIPT {
public:
    // The name is copied; the NPC is the world's and may go while the dialog runs.
    DIALOGSCRIPT(HOSTCONTEXT* context, CTRLACTOR* player, BASEWORLDACTOR* npc, const char* name, std::int32_t first,
                 std::int32_t second);
    virtual ~DIALOGSCRIPT() = default;
    DIALOGSCRIPT(const DIALOGSCRIPT&) = delete;
    DIALOGSCRIPT& operator=(const DIALOGSCRIPT&) = delete;

    // The mission giver's dialog: its name, the MissionBases row it offers, its texts
    // (group 1) and answer ids.
    static constexpr const char* MissionGiverName = "missiongiver";
    static constexpr std::uint32_t MissionGiverRow = 1;
    static constexpr std::int32_t MissionGiverNpc = 1;  // the giver's Npcs row
    static constexpr std::uint16_t OfferText = 20;
    static constexpr std::uint16_t AcceptText = 21;
    static constexpr std::uint16_t DeclineText = 22;
    static constexpr std::uint16_t SpeakerText = 23;
    static constexpr std::int32_t AcceptAnswer = 1;
    static constexpr std::int32_t DeclineAnswer = 2;

    // Once, right after the controller has made it.
    virtual bool Start();
    // The player's answers: 114 with the chosen id (2 bytes), and again once the HUD is
    // done with it (4 bytes); true when taken. The mission giver ends the dialog at the
    // second, which deletes this script.
    virtual bool Receive(std::uint32_t id, std::int32_t size, void* data);
    // Each frame while the player is in the dialog.
    virtual void Update(float time, float dt);
    virtual CS_BASEMISSION* GetMission() const { return nullptr; }

    HOSTCONTEXT* GetContext() const { return context; }
    CTRLACTOR* GetPlayer() const { return player; }
    BASEWORLDACTOR* GetNpc() const { return npc; }
    // The NPC's id when the dialog began: what the end of the dialog names.
    std::uint32_t GetNpcId() const { return npcId; }
    const std::string& GetName() const { return name; }
    std::int32_t GetFirstValue() const { return first; }
    std::int32_t GetSecondValue() const { return second; }

    // What it was given, for the controllers' tests.
    struct ANSWER {
        std::uint32_t id;
        std::vector<std::uint8_t> data;
    };
    int StartCount() const { return starts; }
    const std::vector<ANSWER>& Answers() const { return answers; }
    int UpdateCount() const { return updates; }

    // The record of the player's character: the controller's.
    virtual FULLCHARSYSTEM* GetCharSystem() const;

    // The longest dialog name kept; a sender's unterminated name stops here.
    static constexpr std::size_t MaxNameLength = 255;
    // The longest answer block kept.
    static constexpr std::int32_t MaxAnswerSize = 256;

private:
    bool IsMissionGiver() const { return name == MissionGiverName; }
    void Offer();
    void Accept();
    const char* Text(std::uint16_t id) const;

    HOSTCONTEXT* context;
    CTRLACTOR* player;
    BASEWORLDACTOR* npc;
    std::uint32_t npcId;
    std::string name;
    std::int32_t first;
    std::int32_t second;
    int starts = 0;
    int updates = 0;
    std::vector<ANSWER> answers;
    std::int32_t chosen = -1;
};

class MISSIONDIALOGSCRIPT : public DIALOGSCRIPT {
public:
    MISSIONDIALOGSCRIPT(HOSTCONTEXT* context, CTRLACTOR* player, BASEWORLDACTOR* npc, const char* name,
                        CS_BASEMISSION* mission, std::int32_t first, std::int32_t second);
    CS_BASEMISSION* GetMission() const override { return mission; }

private:
    CS_BASEMISSION* mission;  // the character system's
};
