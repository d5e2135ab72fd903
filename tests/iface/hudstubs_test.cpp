// Which of the HUD root's windows are still empty stand-ins: only those of the item,
// trade, terminal and route windows that are built elsewhere may be. The walk covers the
// window list and the windows the root keeps outside it.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "iface/baseiface.h"
#include "iface/ifacecontextwindow.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifacedialogwindow.h"
#include "iface/ifacedronehud.h"
#include "iface/ifacelargemapwindow.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifacestubwindow.h"
#include "iface/ifacetutorialwindow.h"
#include "tests/support/inifolder.h"

namespace hudstubs {

std::string ClassName(const IFACEWINDOW& window) {
    const char* mangled = typeid(window).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

// The windows whose own work is still to come with the item, trade, terminal and route
// windows.
const std::set<std::string> kMayStayStubs = {
    "IFACESKILLWINDOW",     "IFACEIMPLANTSWINDOW", "IFACEArmorWindow",       "IFACEINVENTORYWINDOW",
    "IFACEOUTFITWINDOW",    "IFACETRADEWINDOW",    "IFACEPLAYERTRADEWINDOW", "IFACECONTAINERWINDOW",
    "IFACECONFIGWINDOW",    "IFACEREPLICATORWINDOW", "IFACECONTEXTWINDOW",   "IFACESPLITMOVEWINDOW",
    "IFACEENTERCODEWINDOW", "IFACEJUKEBOXWINDOW",  "IFACEHOLOARENAWINDOW",   "IFACETERMINALWINDOW",
    "IFACEROUTEWINDOW",
};

TEST(HudStubs, NoWindowButThoseStillToComeIsAStub) {
    testfiles::IniFolder folder;
    const std::int32_t savedWidth = ScreenWidth, savedHeight = ScreenHeight;
    ScreenWidth = 800;
    ScreenHeight = 600;
    {
        BASEIFACE root(nullptr, nullptr);
        std::vector<IFACEWINDOW*> windows = root.Windows();
        for (IFACEWINDOW* window : std::initializer_list<IFACEWINDOW*>{
                 root.mouseCursor, root.dialog, root.crosshair, root.replicator, root.contextMenu,
                 root.playerContextMenu, root.tutorial, root.droneHud})
            if (window) windows.push_back(window);
        ASSERT_GT(windows.size(), 40u);

        std::set<std::string> stubs;
        for (IFACEWINDOW* window : windows) {
            const std::string name = ClassName(*window);
            if (!dynamic_cast<IFACESTUBWINDOW*>(window)) continue;
            stubs.insert(name);
            EXPECT_TRUE(kMayStayStubs.count(name)) << name << " is still a stub";
        }
        EXPECT_FALSE(stubs.empty()) << "the walk sees the stubs that are left";
        EXPECT_EQ(dynamic_cast<IFACESTUBWINDOW*>(static_cast<IFACEWINDOW*>(root.largeMap)), nullptr);
        EXPECT_EQ(ClassName(*root.largeMap), "IFACELARGEMAPWINDOW");
    }
    ScreenWidth = savedWidth;
    ScreenHeight = savedHeight;
}

}  // namespace hudstubs
