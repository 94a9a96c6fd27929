// Request text and header scanning of the HTTP/1.0 download.
#include "net/http_request.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

namespace {

bool IsBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A byte that may stand in a header name.
bool IsNameByte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

// Longer header lines (line end not counted) are kept only in part, enough to tell their name.
constexpr std::size_t kHeaderLineBytes = 256;
// Lengths beyond this cannot be held; reading stops there rather than risk overflow.
constexpr int64_t kLargestLength = int64_t{1} << 53;

enum class LengthLine { kOther, kLength, kBad };

// Reads one header line (its ending carriage return removed) for the body's length. kLength,
// with `length` set, for "Content-Length:" (name in any case) followed by one number or a list
// of equal numbers, blanks allowed around each; kOther for a line of another name; kBad for any
// other line of that name: a blank before the colon, no colon, unequal numbers, an empty list
// item, a sign, a carriage return or any other byte, more than kLargestLength, or a line cut after
// kHeaderLineBytes (`whole` false).
LengthLine ReadLengthLine(const std::string& line, bool whole, int64_t* length) {
    static const char kName[] = "content-length";
    const std::size_t nameLength = sizeof kName - 1;
    if (line.size() < nameLength || strncasecmp(line.c_str(), kName, nameLength) != 0) return LengthLine::kOther;
    std::size_t at = nameLength;
    if (at < line.size() && IsNameByte(line[at])) return LengthLine::kOther;
    if (at == line.size() || line[at] != ':' || !whole) return LengthLine::kBad;
    ++at;
    int64_t value = -1;
    for (;;) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        const std::size_t digits = at;
        int64_t number = 0;
        for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) {
            number = number * 10 + (line[at] - '0');
            if (number > kLargestLength) return LengthLine::kBad;
        }
        if (at == digits || (value >= 0 && number != value)) return LengthLine::kBad;
        value = number;
        while (at < line.size() && IsBlank(line[at])) ++at;
        if (at == line.size()) break;
        if (line[at] != ',') return LengthLine::kBad;
        ++at;
    }
    *length = value;
    return LengthLine::kLength;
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
        } else {
            // A carriage return does not count against the empty line, but stays in the line so
            // one inside a length is seen.
            if (chunk[i] != '\r') lineEnds_ = 0;
            if (line_.size() < kHeaderLineBytes + (chunk[i] == '\r' ? 1 : 0)) {
                line_ += static_cast<char>(chunk[i]);
            } else {
                lineCut_ = true;
            }
        }
    }
    return size;
}

void HttpHeaderSkipper::EndLine() {
    if (!lineCut_ && !line_.empty() && line_.back() == '\r') line_.pop_back();
    if (!line_.empty() && IsBlank(line_[0])) {
        // A folded line continues the one before: a length cannot be read past it.
        if (lastWasLength_) badLength_ = true;
    } else {
        int64_t length = -1;
        const LengthLine read = ReadLengthLine(line_, !lineCut_, &length);
        lastWasLength_ = read == LengthLine::kLength;
        if (read == LengthLine::kBad || (lastWasLength_ && contentLength_ >= 0 && length != contentLength_)) {
            badLength_ = true;
        } else if (lastWasLength_) {
            contentLength_ = length;
        }
    }
    line_.clear();
    lineCut_ = false;
}
