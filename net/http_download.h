// The language's HTTP/1.0 download into a file, and the local-address query.
#pragma once

#include <cstdint>

#include "net/network_session.h"
#include "runtime/string/basic_string.h"

// GETs `path` from `server` on `port` (modulo 65536) and stores the response body, everything
// after the first empty header line, in `fileName`: into a temporary file beside it, made once
// the connection stands, which replaces the old file only when the server closed the connection
// after the whole body (as long as a Content-Length line announced, when there was one) and every
// byte was stored. 1 then (also when no file could be made, as the write-open rule reports),
// else 0 with the old file kept. Blocks until the transfer ends, but a transfer that receives
// nothing for `idleLimitMs` milliseconds ends there with 0 (a server that accepts and stays
// silent cannot hold the program); leaves blocking I/O off.
constexpr int kHttpIdleLimitMs = 30000;
int HttpGetToFile(const char* server, const char* path, int32_t port, const char* fileName,
                  int idleLimitMs = kHttpIdleLimitMs);

// The command: texts as C strings, the port truncated.
double DownloadToFile(const BasicString& server, const BasicString& path, double port, const BasicString& fileName);

// Ends any session of `session` (may be null), restarts the network library and lists this
// machine's addresses joined by "|"; "" when there are none or no socket could be opened.
BasicString ListLocalAddresses(NetworkSession* session);
// The command, on gSession.
BasicString ListLocalAddresses();
