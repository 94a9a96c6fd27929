// Stand-in for the session record's creation and closing (see session_standin.h).
#include "engine/shell/session_standin.h"

NetworkSession* gSession = nullptr;

NetworkSession* CreateIdleSession() { return new NetworkSession(); }

void CloseNetworkSession() {
    delete gSession;
    gSession = nullptr;
}
