// The HTTP/1.0 download over a blocking stream socket. Only the program's texts shape the
// request, and only the program's file name decides where the body goes. The body goes into a
// ReplacingFile, so the old file is replaced only by a complete body; when the download fails,
// the ReplacingFile removes its temporary file.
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

using Clock = std::chrono::steady_clock;

// Waits until the socket has something to read (or has closed), at most until `deadline`.
bool AwaitData(NLint group, Clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        NLsocket ready[1];
        const NLint found = nlPollGroup(group, NL_READ_STATUS, ready, 1, static_cast<NLint>(std::min<long long>(left.count(), 1000)));
        if (found > 0) return true;
        if (found < 0) return false;
    }
}

// The moment a transfer that has received `received` bytes since `start` falls behind the
// limits' minimum rate.
Clock::time_point RateDeadline(Clock::time_point start, int64_t received, const HttpLimits& limits) {
    constexpr int64_t kLongestMs = int64_t{1} << 40;  // far beyond any transfer, far from overflow
    const int64_t rate = std::max<int64_t>(limits.minBytesPerSecond, 1);
    const int64_t earnedMs = std::min<int64_t>(received / rate * 1000 + received % rate * 1000 / rate, kLongestMs);
    return start + std::chrono::milliseconds(std::max(limits.graceMs, 0)) + std::chrono::milliseconds(earnedMs);
}

// Reads the response into the file (or nowhere, without one) until the server closes, something
// fails or the limits run out. True only for a whole body after an orderly close.
bool ReceiveBody(NLsocket socket, NLint group, ReplacingFile* out, const HttpLimits& limits) {
    const Clock::time_point start = Clock::now();
    const auto idle = std::chrono::milliseconds(std::max(limits.idleMs, 1));
    const Clock::time_point end = start + std::chrono::milliseconds(std::clamp<int64_t>(limits.longestMs, 0, int64_t{1} << 40));
    HttpHeaderSkipper header;
    int64_t received = 0;
    int64_t bodyBytes = 0;
    uint8_t buffer[kHttpBufferSize];
    for (;;) {
        if (!AwaitData(group, std::min({Clock::now() + idle, RateDeadline(start, received, limits), end}))) return false;
        const NLint got = nlRead(socket, buffer, static_cast<NLint>(kHttpBufferSize - 1));
        if (got < 0) break;
        if (got == 0) continue;
        const std::size_t size = static_cast<std::size_t>(got);
        received += got;
        if (received > limits.maxBytes) return false;
        const std::size_t bodyStart = header.BodyStart(buffer, size);
        if (header.BadLength() || header.ContentLength() > limits.maxBytes) return false;
        const auto part = static_cast<int64_t>(size - bodyStart);
        // A body longer than announced is not the file asked for.
        if (header.ContentLength() >= 0 && part > header.ContentLength() - bodyBytes) return false;
        bodyBytes += part;
        if (part > 0 && std::fwrite(buffer + bodyStart, 1, size - bodyStart, out->file()) != size - bodyStart) {
            out->MarkFailed();  // a full disk: nothing later can make the file whole
            return false;
        }
    }
    return nlGetError() == NL_MESSAGE_END && (header.ContentLength() < 0 || bodyBytes == header.ContentLength());
}

}  // namespace

int HttpGetToFile(const char* server, const char* path, int32_t port, const char* fileName, const HttpLimits& limits) {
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
    // Without a file nothing can be stored, and the program must not take the transfer for a
    // saved file: the request has gone out, the rest would be read for nothing.
    if (!haveFile) return Finish(socket, initialised, 0);

    // Reads wait in a poll rather than in the blocking read, so a silent server is given up.
    const NLint group = nlGroupCreate();
    if (group == NL_INVALID || !nlGroupAddSocket(group, socket)) return Finish(socket, initialised, 0, group);
    const bool stored = ReceiveBody(socket, group, &out, limits) && out.Commit();
    return Finish(socket, initialised, stored ? 1 : 0, group);
}

double DownloadToFile(const BasicString& server, const BasicString& path, double port, const BasicString& fileName) {
    return HttpGetToFile(server.CStr(), path.CStr(), ToInt32(port), fileName.CStr());
}
