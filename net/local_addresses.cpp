// The local-address query: restarts the network library (ending any session) and joins this
// machine's interface addresses with "|".
#include <string>

#include "net/http_download.h"
#include "net/session_commands.h"
#include "platform/hawknl/nl.h"

namespace {

// The loop stops taking addresses once the joined text comes within 32 bytes of this size.
constexpr std::size_t kAddressTextLimit = 4096;

}  // namespace

BasicString ListLocalAddresses(NetworkSession* session) {
    if (session) ResetSession(*session);
    // The library is restarted even without a session to end, so the query always runs on a fresh
    // start.
    nlShutdown();
    if (nlInit()) nlSelectNetwork(NL_IP);
    const NLsocket socket = nlOpen(kDefaultSessionPort, NL_RELIABLE_PACKETS);
    if (socket == NL_INVALID) return BasicString();
    NLint count = 0;
    const NLaddress* addresses = nlGetAllLocalAddr(&count);
    std::string text;
    for (NLint i = 0; addresses && i < count; ++i) {
        char entry[NL_ADDRESS_STRING_LENGTH];
        text += nlAddrToString(&addresses[i], entry);
        if (i != count - 1) text += '|';
        // Checked after each address: with the 4096 limit, a text of 4065 bytes or more ends the
        // loop.
        if (text.size() + 32 > kAddressTextLimit) break;
    }
    // The socket is closed only after the addresses are turned into text.
    nlClose(socket);
    return BasicString(text.c_str());
}

BasicString ListLocalAddresses() { return ListLocalAddresses(gSession); }
