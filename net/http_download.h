// The language's HTTP/1.0 download into a file, and the local-address query.
#pragma once

#include <cstdint>

#include "net/network_session.h"
#include "runtime/string/basic_string.h"

// How long a download may take and how much it may bring. Nothing received for `idleMs` ends it;
// so does falling behind `minBytesPerSecond` on average, counted from `graceMs` after the
// connection stood (by then `graceMs` plus one second per `minBytesPerSecond` bytes received must
// not have passed), receiving more than `maxBytes` (header and body together), or running
// longer than `longestMs` in all: neither a silent server, nor one that drips bytes, nor one that
// floods can hold the program or fill its disk.
struct HttpLimits {
    int idleMs = 30000;
    int graceMs = 30000;
    int64_t minBytesPerSecond = 1024;
    int64_t maxBytes = int64_t{256} << 20;  // four times the GP2X's memory
    int64_t longestMs = 15 * 60 * 1000;
};

// GETs `path` from `server` on `port` (modulo 65536) and stores the response body, everything
// after the first empty header line, in `fileName`: into a temporary file beside it, made once
// the connection stands, which replaces the old file only when the server closed the connection
// after the whole body and every byte was stored. When Content-Length lines announced the
// body, it must be exactly that long: reading stops at the first byte past it. 1 then, else 0
// with the old file kept and no temporary file left: also when the file cannot be made (the
// request is still sent, then the transfer ends), when a write fails (the transfer ends there),
// when a Content-Length is not one number (see HttpHeaderSkipper::BadLength) or is beyond
// `limits.maxBytes`, and when the transfer outruns `limits`. The connect waits as nlConnect
// does (10 s). Leaves blocking I/O off.
int HttpGetToFile(const char* server, const char* path, int32_t port, const char* fileName,
                  const HttpLimits& limits = HttpLimits());

// The command: texts as C strings, the port truncated.
double DownloadToFile(const BasicString& server, const BasicString& path, double port, const BasicString& fileName);

// Ends any session of `session` (may be null), restarts the network library and lists this
// machine's addresses joined by "|"; "" when there are none or no socket could be opened.
BasicString ListLocalAddresses(NetworkSession* session);
// The command, on gSession.
BasicString ListLocalAddresses();
