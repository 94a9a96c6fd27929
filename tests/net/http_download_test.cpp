// The HTTP/1.0 download against tiny servers on 127.0.0.1 written here: what the request says,
// which bytes reach the file, when the result is 1, how hostile servers are given up, and the
// local-address query.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <sstream>

#include "net/http_download.h"
#include "net/http_request.h"
#include "net/session_fixture.h"
#include "support/file_size_limit.h"

namespace nettest {
namespace {

// Serves one connection: reads the request up to its empty line, sends each chunk with its
// own send, then closes (or resets) the connection; a server that holds it open instead says
// nothing more until the client goes (or five seconds pass).
class TinyHttpServer {
public:
    // Opens the listener and starts the serving thread in the body, after the members above are
    // set, so a client can connect as soon as the constructor returns and Serve sees a listening
    // socket.
    TinyHttpServer(std::vector<std::string> chunks, bool reset, bool holdOpen = false)
        : chunks_(std::move(chunks)), reset_(reset), holdOpen_(holdOpen) {
        listener_ = BindLoopbackSocket(port_);
        // A queue of one is enough: Serve accepts a single connection and never another.
        listen(listener_, 1);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TinyHttpServer() {
        // Shutting the listener down makes an accept still waiting (no client ever came) fail, so
        // Serve returns early and the join below cannot hang.
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    uint16_t port() const { return port_; }
    // The request as received, once the server is done with the connection.
    const std::string& request() {
        // Joining first means request_ is read only after the serving thread has finished writing
        // it; after the join, joinable() is false, so later calls return at once.
        if (thread_.joinable()) thread_.join();
        return request_;
    }

private:
    void Serve() {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        // With a five-second receive timeout a recv that waits longer fails, which ends the
        // request loop or the hold loop, so a silent client keeps the thread at most five seconds
        // per wait.
        timeval wait{5, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        // Reads one byte at a time so nothing past the request's empty line is taken; stops at
        // that line, when the client closes, or on error or timeout, keeping whatever arrived.
        while (request_.find("\r\n\r\n") == std::string::npos && recv(connection, &byte, 1, 0) == 1) {
            request_ += byte;
        }
        // One send per chunk lets a case split the response at chosen points, such as the empty
        // line across sends; MSG_NOSIGNAL turns a write to a gone client into an error instead of
        // SIGPIPE.
        for (const std::string& chunk : chunks_) send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        // Waits until recv returns 0 (client closed) or fails (the five-second timeout).
        while (holdOpen_ && recv(connection, &byte, 1, 0) > 0) {
        }
        // Lingering on with a zero time makes close reset the connection instead of ending it in
        // order, which is what the "connection reset" case needs the client to see.
        if (reset_) {
            linger hard{1, 0};
            setsockopt(connection, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        close(connection);
    }

    std::vector<std::string> chunks_;
    bool reset_;
    bool holdOpen_;
    int listener_ = -1;
    uint16_t port_ = 0;
    // Written only by the serving thread; read through request(), which joins first.
    std::string request_;
    std::thread thread_;
};

// Each test gets a fresh temporary folder holding only the download target.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the array must be writable and afterwards holds
        // the created folder's name.
        char pattern[] = "/tmp/quorbel-download-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        const NLaddress loopback = nltest::Loopback();
        // Sets the network layer's local address to loopback before any download runs.
        nlSetLocalAddr(&loopback);
    }
    void TearDown() override {
        // Removes only download.bin, then the folder; rmdir fails if anything else was left, which
        // FolderEntries checks within each test.
        std::remove(File().c_str());
        rmdir(folder_.c_str());
    }
    std::string File() const { return folder_ + "/download.bin"; }
    // Reads the whole file as bytes; a missing file reads as an empty string.
    std::string Stored() const {
        std::ifstream in(File(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // "old" marks the previous file, so a failed download is seen to have left it untouched.
    void WriteOldFile() const { std::ofstream(File(), std::ios::binary) << "old"; }
    // Counts the folder's entries: 1 means only download.bin, so no temporary file was left
    // behind.
    long FolderEntries() const {
        return std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator());
    }
    int Download(uint16_t port, const char* path = "/file.bin") {
        return HttpGetToFile("127.0.0.1", path, port, File().c_str());
    }
    std::string folder_;
};

// One scripted response: the chunks the server sends, whether it resets, the expected return of
// HttpGetToFile and the file's bytes afterwards.
struct ResponseCase {
    const char* what;
    std::vector<std::string> chunks;
    bool reset;
    int result;
    std::string body;  // what the file holds afterwards: the old "old" when the download failed
};

// Lets the test framework name a failing case by its description instead of dumping the chunks'
// bytes.
void PrintTo(const ResponseCase& c, std::ostream* os) { *os << c.what; }

class ResponseTest : public DownloadTest, public ::testing::WithParamInterface<ResponseCase> {};

TEST_P(ResponseTest, StoresWhatFollowsTheFirstEmptyLine) {
    const ResponseCase& c = GetParam();
    WriteOldFile();
    TinyHttpServer server(c.chunks, c.reset);
    EXPECT_EQ(Download(server.port()), c.result) << c.what;
    EXPECT_EQ(Stored(), c.body) << c.what;
    // The download must turn the layer's blocking I/O off again, whatever its result.
    EXPECT_FALSE(nlGetBoolean(NL_BLOCKING_IO)) << "blocking I/O is off again";
    EXPECT_EQ(FolderEntries(), 1) << c.what << ": no temporary file stays";
}

// Traced: "no empty line" gives 1 and an empty file, as everything was header; "body longer than
// announced" sends 15 body bytes against a length of 4 and gives 0, keeping "old"; a reset gives 0
// though a body arrived.
INSTANTIATE_TEST_SUITE_P(
    Responses, ResponseTest,
    ::testing::Values(
        ResponseCase{"CR LF header", {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nABCD"}, false, 1, "ABCD"},
        ResponseCase{"bare line feeds", {"HTTP/1.0 200 OK\nContent-Length: 4\n\nABCD"}, false, 1, "ABCD"},
        ResponseCase{"empty line split across sends", {"HTTP/1.0 200 OK\r\n", "\r\nAB", "CD"}, false, 1, "ABCD"},
        ResponseCase{"body keeps its own empty lines", {"HTTP/1.0 200 OK\r\n\r\n\r\n\r\nX\n\n"}, false, 1,
                     "\r\n\r\nX\n\n"},
        ResponseCase{"error page is stored too", {"HTTP/1.0 404 Not Found\r\n\r\nmissing"}, false, 1, "missing"},
        ResponseCase{"no empty line", {"HTTP/1.0 200 OK\r\nServer: tiny\r\n"}, false, 1, ""},
        ResponseCase{"nothing at all", {}, false, 1, ""},
        ResponseCase{"connection reset", {"HTTP/1.0 200 OK\r\n\r\nAB"}, true, 0, "old"},
        ResponseCase{"body cut short", {"HTTP/1.0 200 OK\r\nContent-Length: 4000\r\n\r\n" + std::string(2000, 'b')}, false, 0, "old"},
        ResponseCase{"cut inside the header", {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n"}, false, 0, "old"},
        ResponseCase{"body longer than announced", {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nABCDEFGHIJKLMNO"}, false, 0, "old"}));

// The header's length is one number; a list of equal numbers counts as that number. Anything
// else in a length line, or two lines that disagree, fails the download, whatever the body.
ResponseCase Length(const char* what, const std::string& lines, const std::string& body, int result) {
    // Builds status line, header lines, the "\r\n" that ends the header, then the body; e.g.
    // "zero" yields "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n" and expects an empty file. A
    // failure expects "old".
    return ResponseCase{what, {"HTTP/1.0 200 OK\r\n" + lines + "\r\n" + body}, false, result, result == 1 ? body : "old"};
}

// A 50-byte body matches one of the two lengths in the failing cases, so their 0 comes from the
// header's form, not from a short body.
const std::string kFifty(50, 'f');

// The 256-byte line is 17 bytes of "Content-Length: 4" plus 239 blanks, the 257-byte one 240
// blanks, both before the CR LF; 100000000000000000000 is 10^20, above 2^53 (about 9.007 × 10^15).
INSTANTIATE_TEST_SUITE_P(
    LengthForms, ResponseTest,
    ::testing::Values(
        Length("one number", "Content-Length: 4\r\n", "ABCD", 1),
        Length("any case, blanks around", "content-length:  4 \r\n", "ABCD", 1),
        Length("tabs, no blank", "CONTENT-LENGTH:\t4\t\r\nX:1\r\n", "ABCD", 1),
        Length("no blank, leading zeros", "Content-Length:004\r\n", "ABCD", 1),
        Length("zero", "Content-Length: 0\r\n", "", 1),
        Length("list of equal numbers", "Content-Length: 4,4 ,  4\r\n", "ABCD", 1),
        Length("two equal lines", "Content-Length: 4\r\nServer: x\r\nContent-Length: 4\r\n", "ABCD", 1),
        Length("bare line feeds", "Content-Length: 4\n", "ABCD", 1),
        Length("line of 256 bytes", "Content-Length: 4" + std::string(239, ' ') + "\r\n", "ABCD", 1),
        Length("other names are not lengths", "Content-Lengths: 9\r\nX-Content-Length: 9\r\n", "ABCD", 1),
        Length("equal list, body short of it", "Content-Length: 100, 100\r\n", kFifty, 0),
        Length("blank before the colon", "Content-Length : 50\r\n", kFifty, 0),
        Length("tab before the colon", "Content-Length\t: 50\r\n", kFifty, 0),
        Length("unequal lines, body fits the first", "Content-Length: 50\r\nContent-Length: 100\r\n", kFifty, 0),
        Length("unequal lines, body fits the second", "Content-Length: 100\r\nContent-Length: 50\r\n", kFifty, 0),
        Length("unequal list", "Content-Length: 50, 100\r\n", kFifty, 0),
        ResponseCase{"unequal lines in two sends",
                     {"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n", "Content-Length: 2\r\n\r\nABCD"}, false, 0, "old"},
        Length("digits and more", "Content-Length: 4x\r\n", "ABCD", 0),
        Length("sign", "Content-Length: +4\r\n", "ABCD", 0),
        Length("negative", "Content-Length: -4\r\n", "ABCD", 0),
        Length("fraction", "Content-Length: 4.0\r\n", "ABCD", 0),
        Length("hexadecimal", "Content-Length: 0x4\r\n", "ABCD", 0),
        Length("numbers apart by a blank", "Content-Length: 4 4\r\n", "ABCD", 0),
        Length("empty list item", "Content-Length: 4,\r\n", "ABCD", 0),
        Length("empty value", "Content-Length:\r\n", "ABCD", 0),
        Length("no colon", "Content-Length 4\r\n", "ABCD", 0),
        Length("carriage return inside", "Content-Length: 1\r0\r\n", "ABCDEFGHIJ", 0),
        Length("folded onto the next line", "Content-Length: 4\r\n 4\r\n", "ABCD", 0),
        Length("line of 257 bytes", "Content-Length: 4" + std::string(240, ' ') + "\r\n", "ABCD", 0),
        Length("more than 2^53", "Content-Length: 100000000000000000000\r\n", "ABCD", 0)));

// A server that misbehaves after the request: what it does with the connection, until the
// client goes or five seconds pass. `acceptsNone`: it never accepts, and its one-place queue is
// already taken, so the download's connect gets no answer at all.
class HostileServer {
public:
    using Behaviour = void (*)(int connection);

    // A backlog of 0 gives the one-place queue; with acceptsNone a socket of the server's own
    // connects first and is never accepted, so the queue is taken before the download calls, and
    // no thread runs.
    HostileServer(Behaviour behave, bool acceptsNone) : behave_(behave) {
        listener_ = BindLoopbackSocket(port_);
        listen(listener_, 0);
        if (acceptsNone) {
            queued_ = socket(AF_INET, SOCK_STREAM, 0);
            const sockaddr_in to = LoopbackEnd(INADDR_LOOPBACK, port_);
            connect(queued_, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        } else {
            thread_ = std::thread([this] { Serve(); });
        }
    }
    // The shutdown wakes an accept still waiting; with acceptsNone there is no thread to join, and
    // the queued socket is closed before the listener.
    ~HostileServer() {
        shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (queued_ >= 0) close(queued_);
        close(listener_);
    }
    uint16_t port() const { return port_; }

    // Counts bytes only when the whole buffer went out; a partial send counts nothing and returns
    // false, which ends Stream.
    static bool Sending(int connection, const std::string& bytes) {
        const bool sent = send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
        if (sent) bytesSent_ += bytes.size();
        return sent;
    }
    // What every server of the process has sent so far.
    static std::size_t BytesSent() { return bytesSent_; }
    // Sends `header`, then `chunk` every `pauseMs` until the client goes or five seconds pass.
    static void Stream(int connection, const std::string& header, const std::string& chunk, int pauseMs) {
        // The five-second end is fixed before the header is sent, so header and chunks share it.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        if (!Sending(connection, header)) return;
        while (std::chrono::steady_clock::now() < end && Sending(connection, chunk)) {
            // usleep takes microseconds, hence milliseconds times 1000; a pause of 0 sends back to
            // back.
            if (pauseMs > 0) usleep(static_cast<useconds_t>(pauseMs) * 1000);
        }
    }
    // Holds the connection open without a word until the client goes.
    static void Hold(int connection) {
        // Returns when the client closes (recv gives 0) or when recv fails, at the latest on the
        // five-second receive timeout set in Serve.
        char byte;
        while (recv(connection, &byte, 1, 0) > 0) {
        }
    }

private:
    void Serve() {
        const int connection = accept(listener_, nullptr, nullptr);
        if (connection < 0) return;
        timeval wait{5, 0};
        setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // A send timeout too, so a send blocked by a client that stopped reading also gives up
        // after five seconds.
        setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        std::string request;
        char byte;
        while (request.find("\r\n\r\n") == std::string::npos && recv(connection, &byte, 1, 0) == 1) request += byte;
        // behave_ is null only for acceptsNone, where no thread runs Serve.
        behave_(connection);
        close(connection);
    }

    // Static and atomic because behaviours are plain function pointers without state, and the
    // count spans every server of the process; tests read differences of it.
    static std::atomic<std::size_t> bytesSent_;
    Behaviour behave_;
    int listener_ = -1;
    int queued_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
};

std::atomic<std::size_t> HostileServer::bytesSent_{0};

struct HostileCase {
    const char* name;
    HostileServer::Behaviour behave;
    bool acceptsNone;
    // Paired with FileSizeLimit, which caps the file at 64 KB for this case.
    bool diskFull;  // the file may not grow past 64 KB
};

void PrintTo(const HostileCase& row, std::ostream* out) { *out << row.name; }

class HostileServerTest : public DownloadTest, public ::testing::WithParamInterface<HostileCase> {};

// Whatever the server does, the download ends by itself with 0 (short limits here: 300 ms of
// silence, 300 ms of grace, then 64 KB a second, 1 MiB, 2 s in all), long before the server's five seconds of
// sending are over; the old file stays and no temporary file.
TEST_P(HostileServerTest, DownloadEndsWithZeroAndKeepsTheOldFile) {
    const HostileCase& row = GetParam();
    WriteOldFile();
    nlSetConnectTimeout(300);
    // Bytes sent by earlier tests are subtracted later, so only this server's bytes count.
    const std::size_t sentBefore = HostileServer::BytesSent();
    int result = -1;
    {
        HostileServer server(row.behave, row.acceptsNone);
        const FileSizeLimit full(row.diskFull ? rlim_t{64 * 1024} : RLIM_INFINITY);
        // Where no file size limit can be set, the full-disk case cannot be made, so it is
        // skipped.
        if (row.diskFull && !full.active()) GTEST_SKIP() << "no file size limit here";
        // Limits in the order the comment above gives: 300 ms silence, 300 ms grace, 64 * 1024
        // bytes a second, 1 << 20 = 1,048,576 bytes, 2000 ms in all; LengthBeyondTheLimit
        // announces 2,000,000, beyond 1,048,576.
        result = HttpGetToFile("127.0.0.1", "/", server.port(), File().c_str(), HttpLimits{300, 300, 64 * 1024, 1 << 20, 2000});
    }
    nlSetConnectTimeout(10000);
    EXPECT_EQ(result, 0);
    // 64 << 20 is 67,108,864 bytes; a server sending without pause for its full five seconds would
    // be expected to pass it, so staying below shows the client left early.
    EXPECT_LT(HostileServer::BytesSent() - sentBefore, std::size_t{64} << 20) << "the transfer ended early";
    EXPECT_EQ(Stored(), "old");
    EXPECT_FALSE(nlGetBoolean(NL_BLOCKING_IO));
    EXPECT_EQ(FolderEntries(), 1) << "no temporary file stays";
}

// No length line: the body starts right after the empty line and runs until the connection ends.
const std::string kOk = "HTTP/1.0 200 OK\r\n\r\n";

INSTANTIATE_TEST_SUITE_P(
    Servers, HostileServerTest,
    ::testing::Values(
        HostileCase{"NeverAnswers", HostileServer::Hold, false, false},
        HostileCase{"StopsInTheBody", [](int c) { if (HostileServer::Sending(c, kOk + "AB")) HostileServer::Hold(c); }, false, false},
        HostileCase{"QueueFullDropsTheCall", nullptr, true, false},
        HostileCase{"DripsAByteAtATime", [](int c) { HostileServer::Stream(c, kOk, "d", 20); }, false, false},
        HostileCase{"EndlessBodyPastItsLength",
                    [](int c) { HostileServer::Stream(c, "HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n", std::string(16384, 'e'), 0); },
                    false, false},
        HostileCase{"EndlessBodyWithoutALength", [](int c) { HostileServer::Stream(c, kOk, std::string(16384, 'g'), 0); }, false, false},
        HostileCase{"LengthBeyondTheLimit",
                    [](int c) { HostileServer::Stream(c, "HTTP/1.0 200 OK\r\nContent-Length: 2000000\r\n\r\n", std::string(16384, 'h'), 0); },
                    false, false},
        HostileCase{"SteadyPastTheWholeTime", [](int c) { HostileServer::Stream(c, kOk, std::string(16384, 's'), 100); }, false, false},
        HostileCase{"EndlessBodyOnAFullDisk", [](int c) { HostileServer::Stream(c, kOk, std::string(16384, 'f'), 0); }, false, true}),
    [](const ::testing::TestParamInfo<HostileCase>& param) { return std::string(param.param.name); });

// Pins the exact bytes: request line with the path as given, "Host:" with no blank, then Accept
// and User-Agent, ending in the empty line.
TEST_F(DownloadTest, RequestNamesPathAndServer) {
    TinyHttpServer server({"HTTP/1.0 200 OK\r\n\r\n"}, false);
    ASSERT_EQ(Download(server.port(), "/dir/file.bin?x=1"), 1);
    EXPECT_EQ(server.request(),
              "GET /dir/file.bin?x=1 HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Quorbel game\r\n\r\n");
}

// A path cannot add header lines or split the request line.
TEST_F(DownloadTest, PathCannotBreakOutOfTheRequestLine) {
    TinyHttpServer server({"HTTP/1.0 200 OK\r\n\r\n"}, false);
    // Space becomes %20, CR %0D and LF %0A, so the whole path stays on the request line and no
    // X-Injected header appears; the colon is kept.
    ASSERT_EQ(Download(server.port(), "/a b\r\nX-Injected: 1"), 1);
    EXPECT_EQ(server.request(),
              "GET /a%20b%0D%0AX-Injected:%201 HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\n"
              "User-Agent: Quorbel game\r\n\r\n");
}

TEST_F(DownloadTest, FailedConnectionLeavesTheOldFile) {
    WriteOldFile();
    const UnlistenedPort nobody;
    // Nothing listens on this port, so the download returns 0 and the old file stays.
    EXPECT_EQ(Download(nobody.port()), 0);
    EXPECT_EQ(Stored(), "old");
    // A host name with a blank and CR LF also gives 0 and leaves the file as it was.
    EXPECT_EQ(HttpGetToFile("no such host\r\n", "/", 80, File().c_str()), 0);
    EXPECT_EQ(Stored(), "old");
}

// Without a file the request still goes out; nothing more is read.
TEST_F(DownloadTest, UnwritableFileSendsTheRequestAndGivesZero) {
    TinyHttpServer server({"HTTP/1.0 200 OK\r\n\r\nABCD"}, false);
    const std::string missing = folder_ + "/no/such/folder/file.bin";
    // The target folder does not exist, so the file cannot be opened; the result is 0 though the
    // server answers.
    EXPECT_EQ(HttpGetToFile("127.0.0.1", "/", server.port(), missing.c_str()), 0);
    // rfind at position 0 tests that the request starts with the GET line.
    EXPECT_EQ(server.request().rfind("GET / HTTP/1.0\r\n", 0), 0u);
}

TEST_F(DownloadTest, CommandTakesTextsAndANumberPort) {
    TinyHttpServer server({"HTTP/1.0 200 OK\r\n\r\nok"}, false);
    // The port arrives as a number: port + 0.75 still reaches the server, e.g. 40000.75 connects
    // to 40000, and success is 1.0.
    EXPECT_EQ(DownloadToFile("127.0.0.1", "/", server.port() + 0.75, File().c_str()), 1.0);
    EXPECT_EQ(Stored(), "ok");
}

// A 3900-byte path fits the transfer buffer and a 4100-byte one does not; a host with a blank or
// CR LF is refused whatever the path.
TEST(HttpRequestTest, RequestMustFitTheTransferBuffer) {
    std::string request;
    EXPECT_TRUE(BuildHttpRequest("h", std::string(3900, 'p').c_str(), &request));
    EXPECT_FALSE(BuildHttpRequest("h", std::string(4100, 'p').c_str(), &request));
    EXPECT_FALSE(BuildHttpRequest("a b", "/", &request));
    EXPECT_FALSE(BuildHttpRequest("host\r\nX: 1", "/", &request));
}

struct SkipCase {
    std::vector<std::string> chunks;
    std::string body;
};

// BodyStart keeps its state across calls and gives the offset in this chunk where the body begins;
// while still in the header it gives the chunk's size, so nothing is appended. E.g. {"H\r\n\r",
// "\nbody"} gives 4, then 1.
TEST(HttpHeaderSkipperTest, FindsTheEmptyLineAcrossChunks) {
    const SkipCase cases[] = {
        {{"H\r\n\r\nbody"}, "body"},
        {{"H\r\n", "\r\nbody"}, "body"},
        {{"H\r\n\r", "\nbody"}, "body"},
        {{"H\n", "\n", "bo", "dy"}, "body"},
        {{"H\r\nX\r\n", "Y\r\n\r\n"}, ""},
        {{"\r\n\r\nbody"}, "body"},
        {{"H\r\nX\r\n"}, ""},
        {{"H\n\r\r\n", "body"}, "body"},
    };
    for (const SkipCase& c : cases) {
        HttpHeaderSkipper skipper;
        std::string body;
        for (const std::string& chunk : c.chunks) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(chunk.data());
            const std::size_t start = skipper.BodyStart(bytes, chunk.size());
            body.append(chunk, start, std::string::npos);
        }
        // Names the case by its first chunk on failure.
        EXPECT_EQ(body, c.body) << c.chunks[0];
    }
}

// Asking for the local addresses of a running host ends its session as well: both sockets become
// invalid and running drops to 0.
TEST_F(SessionTest, LocalAddressesEndWithLoopbackAndEndTheSession) {
    port_ = HostOnFreePort(host_);
    ASSERT_NE(port_, 0);
    const std::string addresses = ListLocalAddresses(&host_).CStr();
    ASSERT_GE(addresses.size(), 9u);
    EXPECT_EQ(addresses.substr(addresses.size() - 9), "127.0.0.1");
    EXPECT_EQ(addresses.find(':'), std::string::npos) << "addresses carry no port";
    EXPECT_EQ(host_.listenSocket, NL_INVALID);
    EXPECT_EQ(host_.peerSocket, NL_INVALID);
    EXPECT_EQ(host_.running, 0);
}

}  // namespace
}  // namespace nettest
