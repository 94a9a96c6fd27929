// The HTTP/1.0 download over a blocking stream socket. Only the program's texts shape the
// request, and only the program's file name decides where the body goes. The body goes into a
// ReplacingFile, so the old file is replaced only by a complete body.
#include "net/http_download.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "net/http_request.h"
#include "platform/hawknl/nl.h"
#include "platform/host/integer_convert.h"
#include "runtime/file/replacing_file.h"

namespace {

// Ends the download's use of the network library; blocking I/O goes off again so connections a
// running session makes later stay non-blocking.
int Finish(NLsocket socket, bool initialised, int result, NLint group = NL_INVALID) {
    if (group != NL_INVALID) nlGroupDestroy(group);
    if (socket != NL_INVALID) nlClose(socket);
    if (initialised) nlShutdown();
    nlDisable(NL_BLOCKING_IO);
    return result;
}

// Waits until the socket has something to read (or has closed), at most until `deadline`.
bool AwaitData(NLint group, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        NLsocket ready[1];
        const NLint found = nlPollGroup(group, NL_READ_STATUS, ready, 1, static_cast<NLint>(std::min<long long>(left.count(), 1000)));
        if (found > 0) return true;
        if (found < 0) return false;
    }
}

}  // namespace

int HttpGetToFile(const char* server, const char* path, int32_t port, const char* fileName, int idleLimitMs) {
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

    ReplacingFile out;
    const bool haveFile = out.Open(fileName);
    if (nlWrite(socket, request.data(), static_cast<NLint>(request.size())) != static_cast<NLint>(request.size())) {
        return Finish(socket, initialised, 0);
    }

    // Reads wait in a poll rather than in the blocking read, so a silent server is given up.
    const NLint group = nlGroupCreate();
    if (group == NL_INVALID || !nlGroupAddSocket(group, socket)) return Finish(socket, initialised, 0, group);
    const auto idleLimit = std::chrono::milliseconds(idleLimitMs > 0 ? idleLimitMs : 1);
    HttpHeaderSkipper header;
    int64_t bodyBytes = 0;
    uint8_t buffer[kHttpBufferSize];
    bool silent = false;
    for (;;) {
        if (!AwaitData(group, std::chrono::steady_clock::now() + idleLimit)) {
            silent = true;
            break;
        }
        const NLint got = nlRead(socket, buffer, static_cast<NLint>(kHttpBufferSize - 1));
        if (got < 0) break;
        if (got == 0) continue;
        const std::size_t size = static_cast<std::size_t>(got);
        const std::size_t start = header.BodyStart(buffer, size);
        bodyBytes += static_cast<int64_t>(size - start);
        if (haveFile && start < size && std::fwrite(buffer + start, 1, size - start, out.file()) != size - start) {
            out.MarkFailed();
        }
    }
    // Only an orderly close after the whole announced body is a complete transfer; anything less
    // keeps the old file.
    const bool complete = !silent && nlGetError() == NL_MESSAGE_END &&
                          (header.ContentLength() < 0 || bodyBytes >= header.ContentLength());
    // Without a file nothing was stored, and the program must not take the transfer for a saved file.
    const bool stored = complete && haveFile && out.Commit();
    return Finish(socket, initialised, stored ? 1 : 0, group);
}

double DownloadToFile(const BasicString& server, const BasicString& path, double port, const BasicString& fileName) {
    return HttpGetToFile(server.CStr(), path.CStr(), ToInt32(port), fileName.CStr());
}
