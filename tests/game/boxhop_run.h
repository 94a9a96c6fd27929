// Runs the real boxhop program headless on the virtual GP2X with an input script, as a player
// would, and reads what it showed: the snapshots it saved, checked against the game's own font
// and pictures in the program's folder. Used by the whole-program tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/gfx2d/decoded_image.h"

// The build folder: QUORBEL_BINARY_DIR, else the folder above this test program's own.
std::string BuildFolder();

// Runs a shell command, its standard output appended to `out`; the exit status, -1 when it
// could not start or did not exit normally.
int RunCommand(const std::string& command, std::string& out);

// "-u 'NAME' " for every VGP2X_* setting in this process's environment: a run's command starts
// with "env " and these, then names its own settings, so that none the caller of the tests set
// (a time limit, a model) reaches the program.
std::string DeviceSettingsUnset();

// The shell command that starts `program` in `folder` in a window on `display`, silent sound and
// the device log in device.log, with `settings` ("NAME=value " each) added; standard input empty,
// output and errors as `redirections` says.
std::string WindowRunCommand(const std::string& folder, const std::string& program, const std::string& display,
                             const std::string& settings, const std::string& redirections);

struct BoxhopRun {
    std::string out;     // standard output
    int status = -1;     // exit status, -1 when it did not exit normally
    std::string folder;  // where the snapshots are
    // A snapshot the script saved; false when missing or unreadable.
    bool Snapshot(const std::string& name, DecodedImage& image) const;
};

class BoxhopProgram {
public:
    BoxhopProgram();
    ~BoxhopProgram();

    // The program's folder (binary and assets) and whether the program is there.
    const std::string& GameFolder() const { return gameFolder_; }
    bool Present() const;

    // Runs the script; model is "F100" (buttons) or "F200" (touch screen); settings are more
    // device settings, "NAME=value " each.
    BoxhopRun Run(const std::string& script, const std::string& model, const std::string& settings = "") const;

private:
    std::string gameFolder_;
    std::string workFolder_;
};

// "" when the shot shows text in the game's font with its top-left corner at (x, y), else what
// differs. Only the glyphs' opaque pixels are compared.
std::string TextMismatch(const BoxhopProgram& program, const DecodedImage& shot, const std::string& text, int x,
                         int y);
// The same for a picture of the game's folder drawn at (x, y) (its transparent pixels skipped).
std::string PictureMismatch(const BoxhopProgram& program, const DecodedImage& shot, const std::string& file, int x,
                            int y);
// The RGB565 value of a pixel of a shot; throws std::out_of_range for one outside it.
uint16_t ShotPixel(const DecodedImage& shot, int x, int y);

#define EXPECT_TEXT(program, shot, text, x, y) EXPECT_EQ(TextMismatch(program, shot, text, x, y), "")
#define EXPECT_PICTURE(program, shot, file, x, y) EXPECT_EQ(PictureMismatch(program, shot, file, x, y), "")

// A whole file's bytes; "" when it cannot be read.
std::string FileText(const std::string& path);

// For tests that run the real program: its path, checked to be there, and a fresh folder under
// /tmp named after `stem`, removed afterwards.
class ProgramFolderTest : public ::testing::Test {
protected:
    explicit ProgramFolderTest(const char* stem) : stem_(stem) {}
    void SetUp() override;
    void TearDown() override;

    std::string program_;
    std::string folder_;

private:
    const char* stem_;
};
