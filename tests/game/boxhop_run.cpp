// Running boxhop headless with a script and comparing its snapshots (see boxhop_run.h).
#include "boxhop_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Declared here so that DeviceSettingsUnset can walk every variable in this process's environment.
extern char** environ;

namespace {

// TextMismatch finds the glyph for code c at column c % 16 and row c / 16 of these cells. For
// example, 'A' (65) is at column 1, row 4, so its cell's top-left corner is (7, 40).
constexpr int kGlyphWidth = 7;  // font.bmp: 112 x 80, 16 x 8 glyphs
constexpr int kGlyphHeight = 10;
constexpr int32_t kSpriteKey = 0x8000FF;

// Keeps the top 5 bits of red, 6 of green and 5 of blue, with red in the high bits. For example,
// (255, 128, 0) gives (31 << 11) | (32 << 5) | 0 = 0xFC00.
uint16_t To565(const uint8_t* p) {
    return static_cast<uint16_t>(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
}

// Compares the opaque pixels of a region of image, placed at (x, y), with the shot.
std::string RegionMismatch(const DecodedImage& shot, const DecodedImage& image, int left, int top, int width,
                           int height, int x, int y) {
    // Reports only the first differing pixel in row order, or "" when all match. Pixels with alpha
    // 0 are skipped, and so are pixels that would land outside the shot, so a region partly off
    // screen is judged on its visible part.
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const uint8_t* p = image.PixelAt(left + i, top + j);
            const int sx = x + i, sy = y + j;
            if (p[3] == 0 || sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) continue;
            // ShotPixel cannot throw here, because sx and sy were range-checked just above.
            if (ShotPixel(shot, sx, sy) != To565(p)) {
                std::ostringstream why;
                why << "pixel (" << sx << ", " << sy << ") is 0x" << std::hex << ShotPixel(shot, sx, sy)
                    << ", not 0x" << To565(p);
                return why.str();
            }
        }
    }
    return "";
}

}  // namespace

// The two rfind('/') steps strip the executable's name and then its folder, so "/b/tests/x"
// becomes "/b". readlink adds no terminator, so only the n bytes it returned are used, and a
// failure falls back to ".".
std::string BuildFolder() {
    if (const char* dir = std::getenv("QUORBEL_BINARY_DIR")) return dir;
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    const std::string path(self, static_cast<size_t>(n));
    const std::string tests = path.substr(0, path.rfind('/'));
    return tests.substr(0, tests.rfind('/'));
}

// All output is read to the end before pclose, so the command never stalls on a full pipe. A
// command ended by a signal yields -1.
int RunCommand(const std::string& command, std::string& out) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DeviceSettingsUnset() {
    std::string options;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string setting(*entry);
        const std::string name = setting.substr(0, setting.find('='));
        if (name.rfind("VGP2X_", 0) != 0) continue;
        std::string quoted;
        // Each quote in the name becomes '\'' so the name stays a single single-quoted shell word.
        // Only the part before '=' is used.
        for (const char c : name) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        options += "-u '" + quoted + "' ";
    }
    return options;
}

std::string WindowRunCommand(const std::string& folder, const std::string& program, const std::string& display,
                             const std::string& settings, const std::string& redirections) {
    // exec makes env, and then the program, take over the shell's process rather than run as its
    // child. The caller's settings come after the fixed assignments, so env applies them later and
    // they can override VGP2X_LOG.
    return "cd '" + folder + "' && exec env " + DeviceSettingsUnset() +
           "-u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy VGP2X_MODE=window VGP2X_LOG=device.log " + settings + "DISPLAY='" +
           display + "' '" + program + "' " + redirections + " </dev/null";
}

bool BoxhopRun::Snapshot(const std::string& name, DecodedImage& image) const {
    // Only a decodable PNG of exactly 320 x 240 counts.
    return image.DecodePngFile((folder + "/" + name).c_str(), kNoColourKey) == 1 && image.width == 320 &&
           image.height == 240;
}

BoxhopProgram::BoxhopProgram() {
    gameFolder_ = BuildFolder() + "/game";
    char pattern[] = "/tmp/boxhop-run-XXXXXX";
    // When mkdtemp fails, workFolder_ stays empty: Present then returns false and the destructor
    // removes nothing.
    if (mkdtemp(pattern) != nullptr) workFolder_ = pattern;
}

BoxhopProgram::~BoxhopProgram() {
    // BOXHOP_KEEP_RUNS keeps the scripts, logs and snapshots for a look after a failure.
    if (!workFolder_.empty() && std::getenv("BOXHOP_KEEP_RUNS") == nullptr) {
        std::system(("rm -rf '" + workFolder_ + "'").c_str());
    }
}

bool BoxhopProgram::Present() const {
    return !workFolder_.empty() && access((gameFolder_ + "/boxhop").c_str(), X_OK) == 0 &&
           access((gameFolder_ + "/font.bmp").c_str(), R_OK) == 0;
}

BoxhopRun BoxhopProgram::Run(const std::string& script, const std::string& model, const std::string& settings) const {
    // The counter is shared by every BoxhopProgram in the test binary, so each run gets a new
    // folder: run1, run2, and so on.
    static int runs = 0;
    BoxhopRun run;
    run.folder = workFolder_ + "/run" + std::to_string(++runs);
    std::system(("mkdir -p '" + run.folder + "'").c_str());
    const std::string scriptPath = run.folder + "/input.script";
    // The temporary stream is destroyed at the end of this statement, which flushes the script to
    // disk before the program starts.
    std::ofstream(scriptPath) << script;
    // Standard output is captured into run.out and standard error goes to stderr.txt in the run's
    // folder. As in WindowRunCommand, the caller's settings follow the fixed ones.
    const std::string command = "env " + DeviceSettingsUnset() + "VGP2X_MODE=headless VGP2X_MODEL=" + model +
                                " VGP2X_LOG='" + run.folder + "/device.log' VGP2X_SNAPSHOT_DIR='" + run.folder +
                                "' VGP2X_SCRIPT='" + scriptPath +
                                "' " + settings + "SDL_AUDIODRIVER=dummy '" + gameFolder_ + "/boxhop' 2>'" + run.folder + "/stderr.txt'";
    run.status = RunCommand(command, run.out);
    return run;
}

uint16_t ShotPixel(const DecodedImage& shot, int x, int y) {
    if (x < 0 || y < 0 || x >= shot.width || y >= shot.height) throw std::out_of_range("pixel outside the shot");
    return To565(shot.PixelAt(x, y));
}

std::string TextMismatch(const BoxhopProgram& program, const DecodedImage& shot, const std::string& text, int x,
                         int y) {
    DecodedImage font;
    // The font is decoded again on every call.
    if (font.DecodeBmpFile((program.GameFolder() + "/font.bmp").c_str(), 0) != 1) return "no font.bmp";
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes above 127 wrap around, so 0xC1 (193) draws the same glyph as 'A' (65). Glyphs go
        // left to right, 7 pixels apart, on a single line.
        const unsigned code = static_cast<unsigned char>(text[i]) % 128;
        const std::string why = RegionMismatch(shot, font, static_cast<int>(code % 16) * kGlyphWidth,
                                               static_cast<int>(code / 16) * kGlyphHeight, kGlyphWidth, kGlyphHeight,
                                               x + static_cast<int>(i) * kGlyphWidth, y);
        if (!why.empty()) return "\"" + text + "\" at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + why;
    }
    return "";
}

std::string PictureMismatch(const BoxhopProgram& program, const DecodedImage& shot, const std::string& file, int x,
                            int y) {
    DecodedImage picture;
    const std::string path = program.GameFolder() + "/" + file;
    // The file is tried as a BMP first and then as a PNG, from the same path.
    if (picture.DecodeBmpFile(path.c_str(), kSpriteKey) != 1 && picture.DecodePngFile(path.c_str(), kSpriteKey) != 1) {
        return "cannot read " + file;
    }
    const std::string why = RegionMismatch(shot, picture, 0, 0, picture.width, picture.height, x, y);
    return why.empty() ? "" : file + " at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + why;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void ProgramFolderTest::SetUp() {
    program_ = BuildFolder() + "/game/boxhop";
    // An ASSERT failure in SetUp ends the test before its body runs.
    ASSERT_EQ(access(program_.c_str(), X_OK), 0) << program_;
    std::string pattern = std::string("/tmp/") + stem_ + "-XXXXXX";
    // mkdtemp overwrites the XXXXXX in the string's own buffer, so pattern then holds the created
    // path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
}

void ProgramFolderTest::TearDown() {
    // folder_ is set only after mkdtemp succeeded, so nothing is removed when SetUp stopped early.
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
}
