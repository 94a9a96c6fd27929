// The HTTP/1.0 download over a blocking stream socket. Only the program's texts shape the
// request, and only the program's file name decides where the body goes.
#include "net/http_download.h"

#include <cstdio>
#include <string>

#include "net/http_request.h"
#include "platform/hawknl/nl.h"
#include "runtime/file/file_names.h"
#include "runtime/lib/integer_convert.h"

namespace {

// Ends the download's use of the network library; blocking I/O goes off again so connections a
// running session makes later stay non-blocking.
int Finish(NLsocket socket, bool initialised, int result) {
    if (socket != NL_INVALID) nlClose(socket);
    if (initialised) nlShutdown();
    nlDisable(NL_BLOCKING_IO);
    return result;
}

}  // namespace

int HttpGetToFile(const char* server, const char* path, int32_t port, const char* fileName) {
    std::string request;
    if (!BuildHttpRequest(server, path, &request)) return 0;

    const bool initialised = nlInit() == NL_TRUE;
    if (!initialised) return Finish(NL_INVALID, false, 0);
    // While a session runs the driver is already selected and this fails without harm.
    nlSelectNetwork(NL_IP);
    nlEnable(NL_SOCKET_STATS);
    nlEnable(NL_BLOCKING_IO);
    NLaddress address;
    NLsocket socket = NL_INVALID;
    if (!nlGetAddrFromName(server, &address) ||
        !nlSetAddrPort(&address, static_cast<NLushort>(static_cast<uint32_t>(port) & 0xFFFFu))) {
        return Finish(socket, initialised, 0);
    }
    socket = nlOpen(0, NL_RELIABLE);
    if (socket == NL_INVALID || !nlConnect(socket, &address)) return Finish(socket, initialised, 0);

    FILE* file = OpenFileForWriting(fileName);
    if (nlWrite(socket, request.data(), static_cast<NLint>(request.size())) != static_cast<NLint>(request.size())) {
        if (file) std::fclose(file);
        return Finish(socket, initialised, 0);
    }

    bool stored = true;
    HttpHeaderSkipper header;
    uint8_t buffer[kHttpBufferSize];
    for (;;) {
        const NLint got = nlRead(socket, buffer, static_cast<NLint>(kHttpBufferSize - 1));
        if (got < 0) break;
        if (got == 0) continue;
        const std::size_t size = static_cast<std::size_t>(got);
        const std::size_t start = header.BodyStart(buffer, size);
        if (file && start < size && std::fwrite(buffer + start, 1, size - start, file) != size - start) {
            stored = false;
        }
    }
    const bool serverClosed = nlGetError() == NL_MESSAGE_END;
    if (file && std::fclose(file) != 0) stored = false;
    return Finish(socket, initialised, serverClosed && stored ? 1 : 0);
}

double DownloadToFile(const BasicString& server, const BasicString& path, double port, const BasicString& fileName) {
    return HttpGetToFile(server.CStr(), path.CStr(), ToInt32(port), fileName.CStr());
}
