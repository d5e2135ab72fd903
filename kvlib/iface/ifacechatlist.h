// The contact list beside the chat: placed, listed and laid out by the HUD root; it opens and closes and
// draws nothing until its own work fills it.
#pragma once

#include "iface/ifacestubwindow.h"

class IFACECOMLINKWINDOW;
class IFACESMALLCOMWINDOW;
class IFACETEAMWINDOW;

class IFACECHATLIST : public IFACESTUBWINDOW {
public:
    IFACECHATLIST(IFACECOMLINKWINDOW* comlink, IFACETEAMWINDOW* team, IFACESMALLCOMWINDOW* smallCom);
    IFACECOMLINKWINDOW* GetComlink() const { return comlink; }
    IFACETEAMWINDOW* GetTeam() const { return team; }
    IFACESMALLCOMWINDOW* GetSmallCom() const { return smallCom; }

private:
    IFACECOMLINKWINDOW* comlink = {};
    IFACETEAMWINDOW* team = {};
    IFACESMALLCOMWINDOW* smallCom = {};
};
