#include "iface/ifacechatlist.h"

IFACECHATLIST::IFACECHATLIST(IFACECOMLINKWINDOW* comlink, IFACETEAMWINDOW* team, IFACESMALLCOMWINDOW* smallCom) : IFACESTUBWINDOW("chatlist"), comlink(comlink), team(team), smallCom(smallCom) {}
