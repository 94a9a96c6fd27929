// Request text and header scanning of the HTTP/1.0 download.
#include "net/http_request.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

bool IsBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

// Longer header lines are not read for the length; only one byte past this is kept of them.
constexpr std::size_t kHeaderLineBytes = 256;
// Lengths beyond this cannot be held; reading stops there rather than risk overflow.
constexpr int64_t kLargestLength = int64_t{1} << 53;
constexpr int64_t kLengthTooLarge = -2;

// The digits of "Content-Length: 1234" with blanks around them; kLengthTooLarge for more than
// kLargestLength, -1 for any other line.
int64_t LengthFromLine(const std::string& line) {
    static const char kName[] = "content-length:";
    const std::size_t nameLength = sizeof kName - 1;
    if (line.size() < nameLength || strncasecmp(line.c_str(), kName, nameLength) != 0) return -1;
    std::size_t at = nameLength;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    int64_t length = 0;
    const std::size_t digits = at;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
        length = length * 10 + (line[at] - '0');
        if (length > kLargestLength) return kLengthTooLarge;
    }
    if (at == digits) return -1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return at == line.size() ? length : -1;
}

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
            EndLine();
            if (++lineEnds_ == 2) return i + 1;
        } else if (chunk[i] != '\r') {
            lineEnds_ = 0;
            if (line_.size() <= kHeaderLineBytes) line_ += static_cast<char>(chunk[i]);
        }
    }
    return size;
}

void HttpHeaderSkipper::EndLine() {
    if (contentLength_ < 0 && !lengthTooLarge_ && line_.size() <= kHeaderLineBytes) {
        contentLength_ = LengthFromLine(line_);
        lengthTooLarge_ = contentLength_ == kLengthTooLarge;
        if (lengthTooLarge_) contentLength_ = -1;
    }
    line_.clear();
}
