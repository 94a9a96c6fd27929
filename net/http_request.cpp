// Request text and header scanning of the HTTP/1.0 download.
#include "net/http_request.h"

#include <cstdio>

namespace {

bool IsBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

}  // namespace

bool BuildHttpRequest(const char* server, const char* path, std::string* request) {
    for (const char* p = server; *p; ++p) {
        if (IsBlankOrControl(static_cast<unsigned char>(*p))) return false;
    }
    std::string target;
    for (const char* p = path; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (IsBlankOrControl(c)) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            target += escaped;
        } else {
            target += static_cast<char>(c);
        }
    }
    std::string text = "GET " + target + " HTTP/1.0\r\nHost:" + server +
                       "\r\nAccept: */*\r\nUser-Agent: Quorbel game\r\n\r\n";
    if (text.size() >= kHttpBufferSize) return false;
    *request = std::move(text);
    return true;
}

std::size_t HttpHeaderSkipper::BodyStart(const uint8_t* chunk, std::size_t size) {
    if (lineEnds_ >= 2) return 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (chunk[i] == '\n') {
            if (++lineEnds_ == 2) return i + 1;
        } else if (chunk[i] != '\r') {
            lineEnds_ = 0;
        }
    }
    return size;
}
