// A HUD root on the sample installation, headless on the real device, with a local
// player controller that holds the character record's player lists (lists 0-4) and
// answers their count (message 108, sub-command 167) and entries (149) as the record
// does; every message is recorded. Used by the chat window tests. Header only.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "host/rscfile.h"
#include "iface/baseiface.h"
#include "iface/ifacechatlist.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacefontmanager.h"
#include "iface/sharedhudstate.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/driverscene.h"
#include "tests/support/hudconsole.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/recordingplayercontroller.h"

namespace testsupport {

class ListController : public RecordingPlayerController {
public:
    struct Entry {
        std::int32_t id;
        std::string name;
    };
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        RecordingPlayerController::Receive(id, size, data);
        if (id != 108 || !data || size < 4) return true;
        auto* bytes = static_cast<std::uint8_t*>(data);
        const auto sub = Get<std::uint16_t>(messages.back().bytes, 0);
        const std::uint8_t list = bytes[2];
        if (sub == 167) {
            if (!answerLists || list >= lists.size()) return false;
            bytes[3] = static_cast<std::uint8_t>(lists[list].size());
            return true;
        }
        if (sub == 149 && size >= 24) {
            if (!answerLists || list >= lists.size() || bytes[3] >= lists[list].size()) return false;
            const Entry& entry = lists[list][bytes[3]];
            std::memcpy(bytes + 8, &entry.id, 4);
            const char* name = entry.name.c_str();
            std::memcpy(bytes + 16, &name, sizeof name);
            return true;
        }
        return true;
    }
    // The controller messages of one id, oldest first, with the sub-command of a 108.
    std::vector<std::uint32_t> Ids() const {
        std::vector<std::uint32_t> out;
        for (const Message& m : messages) out.push_back(m.id == 108 ? 108000 + Get<std::uint16_t>(m.bytes, 0) : m.id);
        return out;
    }
    // A 189 or 199 record's list and name (the name lives as long as the sender's call,
    // so the tests send names that outlive it).
    static std::pair<std::int32_t, std::string> ListAndName(const Message& m) {
        const char* name = nullptr;
        if (m.bytes.size() >= 16) std::memcpy(&name, m.bytes.data() + 8, sizeof name);
        return {Get<std::int32_t>(m.bytes, 0), name ? name : ""};
    }

    std::array<std::vector<Entry>, 5> lists;
    bool answerLists = true;
};

inline Rgb ChannelsOf(std::uint32_t pixel) {
    return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)};
}
inline bool NearRgb(Rgb a, Rgb b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
inline Rgb FramePixel(int x, int y) {
    const std::vector<std::uint32_t> pixel = ReadFramePixels(x, y, 1, 1);
    return pixel.size() == 1 ? ChannelsOf(pixel[0]) : Rgb{-1, -1, -1};
}
inline int CountFrameNear(int left, int top, int right, int bottom, Rgb colour, int tolerance = 12) {
    int count = 0;
    for (std::uint32_t p : ReadFramePixels(left, top, right - left, bottom - top))
        count += NearRgb(ChannelsOf(p), colour, tolerance);
    return count;
}
// A texel drawn in a colour at the colour's alpha over what was there.
inline Rgb Tint(std::uint32_t texel, const IFACECOLOR& c, Rgb under = {0, 0, 0}) {
    const Rgb t = ChannelsOf(texel);
    const float a = c.A() / 255.0f;
    return {int(t.r * c.R() / 255.0f * a + under.r * (1 - a)), int(t.g * c.G() / 255.0f * a + under.g * (1 - a)),
            int(t.b * c.B() / 255.0f * a + under.b * (1 - a))};
}

template <int Width = 1024, int Height = 768>
class ChatHudSuite : public testfiles::InstalledSampleSuite<> {
protected:
    static constexpr int kWidth = Width, kHeight = Height;

    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
        texts = std::make_unique<TEXTRSCMGR>(&hud.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        hud.context.texts = texts.get();
        // Each test starts from the default layout, not the one the last HUD saved.
        std::error_code ignored;
        std::filesystem::remove(installation->path() / "install" / "ini" / "iface.ini", ignored);
        root = std::make_unique<BASEIFACE>(&hud.context, &controller);
        SetIFACEController(&controller);
        shared = root->GetSharedState();
        comlink = root->comlink;
        smallCom = root->smallCom;
        for (IFACEWINDOW* window : root->Windows())
            if (auto* list = dynamic_cast<IFACECHATLIST*>(window)) chatList = list;
        ASSERT_NE(comlink, nullptr);
        ASSERT_NE(smallCom, nullptr);
        ASSERT_NE(chatList, nullptr);
        // The console's own lines (the windows' notices) show with echo on.
        root->GetConsole()->SetEcho(1);
        ClearHudConsole();
        controller.messages.clear();
    }
    void TearDown() override {
        SetIFACEController(nullptr);
        root.reset();
        IFACEFontManager::Get()->ClearFontResources();
        hud.context.texts = nullptr;
        texts.reset();
        hud.Stop();
    }
    // Two frames of what draw draws; the second is read back.
    template <class Draw>
    void Twice(Draw&& draw) {
        hud.Frame([&] { return draw(); });
        ASSERT_TRUE(hud.Frame([&] { return draw(); }));
    }
    // A layout file in the installation (the working folder), as the client names it.
    std::string LayoutWith(const std::string& text, const char* name = "chatlayout.ini") {
        std::ofstream(installation->path() / "install" / "ini" / name) << text;
        return std::string(".\\ini\\") + name;
    }
    std::string Text(std::uint16_t id) const {
        const char* text = texts->GetText(id, 3);
        return text ? text : "";
    }

    InstalledHud hud;
    std::unique_ptr<TEXTRSCMGR> texts;
    ListController controller;
    std::unique_ptr<BASEIFACE> root;
    SharedHudState* shared = nullptr;
    IFACECOMLINKWINDOW* comlink = nullptr;
    IFACESMALLCOMWINDOW* smallCom = nullptr;
    IFACECHATLIST* chatList = nullptr;
    float time = 0.0f;
};

}  // namespace testsupport
