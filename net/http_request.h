// The two halves of the HTTP/1.0 download that do not touch the network: the request text and
// the scanner that finds where the response body starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The transfer buffer the request must fit, terminator included.
constexpr std::size_t kHttpBufferSize = 4096;

// "GET <path> HTTP/1.0\r\nHost:<server>\r\nAccept: */*\r\nUser-Agent: Quorbel game\r\n\r\n".
// Blanks and control bytes in the path are percent-encoded so the path stays one token of the
// request line; a server text with a blank or control byte is refused, as is a request that
// does not fit the buffer. False, with `request` untouched, when refused.
bool BuildHttpRequest(const char* server, const char* path, std::string* request);

// Finds the end of the response header across chunks: line feeds count, carriage returns are
// passed over, any other byte starts the count again; the second line feed in a row ends it.
// On the way it reads the body's announced length from the "Content-Length" lines.
class HttpHeaderSkipper {
public:
    // Where the body starts in this chunk: `size` when the header has not ended in it, 0 for
    // every chunk after the header.
    std::size_t BodyStart(const uint8_t* chunk, std::size_t size);
    // The length the "Content-Length" lines gave, or -1 when there were none.
    int64_t ContentLength() const { return contentLength_; }
    // Whether a "Content-Length" line was not one number (a list of equal numbers counts as
    // that number) of at most 2^53, or two lines disagreed: no length the body can be checked
    // against, so the response is not the file asked for.
    bool BadLength() const { return badLength_; }

private:
    void EndLine();

    int lineEnds_ = 0;
    std::string line_;  // the header line being read; bounded
    bool lineCut_ = false;  // bytes of the line were dropped beyond the bound
    int64_t contentLength_ = -1;
    bool badLength_ = false;
    bool lastWasLength_ = false;  // the line before was a "Content-Length" one
};
