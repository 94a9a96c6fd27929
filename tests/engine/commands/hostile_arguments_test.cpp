// Every command of the language that takes a number, in a started engine on the headless virtual
// GP2X, called with the numbers a hostile program may pass: NaN, +-inf, +-1e30, +-2^31 and -0.5,
// in each number argument alone (the others ordinary) and in all of them at once. Under the
// sanitizers a call must leave no report; every call must return within a generous bound of
// processor time (a call that does not return is stopped by a processor-time limit and named);
// and a runtime error may end a call only where the command's rule for bad values asks for one.
// The first rows are the faults an audit found: each must hold, not only run.
// Each row runs in a child process of its own (death tests), since the engine starts once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../sound/test_wav.h"
#include "engine/commands/graphics_commands.h"
#include "shell/input_commands.h"
#include "shell/loading_commands.h"
#include "engine/commands/other_commands.h"
#include "engine/commands/sound_commands.h"
#include "engine/gfx2d/opengl_rainbows.h"
#include "shell/engine_lifecycle.h"
#include "net/session_commands.h"
#include "platform/host/integer_convert.h"
#include "runtime/array/byte_array.h"
#include "runtime/array/number_array.h"
#include "runtime/array/string_array.h"
#include "runtime/file/file_channels.h"
#include "runtime/file/line_cache.h"
#include "runtime/lib/maths.h"
#include "runtime/lib/random.h"
#include "runtime/string/number_text.h"
#include "runtime/string/string_functions.h"
#include "scene3d/commands_3d.h"
#include "support/processor_seconds.h"
#include "support/runtime_error_probe.h"
#include "support/scripted_engine_child.h"
#include "support/temp_script_file.h"

namespace {

using namespace std::string_literals;

// The values each number argument receives in turn. 2147483648 is one past the largest 32-bit
// signed integer, -2147483648 is the smallest one, and -0.5 is negative but truncates toward zero.
const double kHostile[] = {NAN, INFINITY, -INFINITY, 1e30, -1e30, 2147483648.0, -2147483648.0, -0.5};

// Processor seconds one call may take (sanitizer builds are slow), and all calls of one row.
constexpr double kCallSeconds = 20;
// Not a per-call stop. It is added to the processor time the child has already used to set its
// soft RLIMIT_CPU. Crossing that limit raises SIGXCPU, which ends the whole row through
// OnProcessorLimit. kCallSeconds only adds a note to a call that did return.
constexpr rlim_t kRowSeconds = 240;

// Exit codes of the child, which the parent checks. kAllHeld is the only code the test accepts.
// kHung comes only from the SIGXCPU handler, and MakeFiles exits with 93 to 96 when a file cannot
// be made.
constexpr int kAllHeld = 0;
constexpr int kFailed = 1;
constexpr int kHung = 2;

// The started engine's files: a picture, a sound and a mesh, made at the start of each child.
std::string gFolder;
// gFolder ends in a slash and is empty until MakeFiles runs, so names are given without a leading
// slash and only after MakeFiles.
std::string Path(const char* name) { return gFolder + name; }

// Appends the bytes with their explicit count, so zero bytes inside the text are kept. A plain
// char pointer cannot carry that length.
BasicString Bytes(const std::string& bytes) {
    BasicString text("");
    text.AppendBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return text;
}

// Renders bytes 32 to 126 as themselves and every other byte as a backslash and its decimal code.
// For example, a zero byte becomes "\0" and a newline becomes "\10", which keeps failure messages
// on one line.
std::string Show(const BasicString& text) {
    std::string shown;
    for (int32_t i = 0; i < text.Length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text.Data()[i]);
        shown += c >= 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "\\" + std::to_string(c);
    }
    return shown;
}

// One command: the arguments of an ordinary call, and the call itself, which answers "" when all
// is as it should be. A runtime error may end a call with a hostile value only when it is one of
// the row's `errors`; ordinary calls never end the program.
struct CommandRow {
    // Also becomes the test's name through the instantiation's name generator, so it must be
    // unique and made only of letters, digits and underscores.
    const char* name;
    // The count sets how many positions get hostile values. With none, only the two ordinary calls
    // run. With one, there is no all-at-once call.
    std::vector<double> ordinary;
    // Receives the data pointer of the argument vector. Rows whose ordinary list is empty ignore
    // it.
    std::function<std::string(const double* a)> run;
    // Runtime error numbers that may end a hostile call. An error in an ordinary call is always a
    // problem.
    std::vector<double> errors = {};
    std::vector<double> extra = {};  // further hostile values of this command
    // When set, every value above zero is skipped, extras included. NaN is not above zero, so it
    // still runs.
    bool waitsAsAsked = false;       // a positive wait waits as long as asked: only non-positive values
};

// Lets googletest print a parameter as its name instead of the struct's raw bytes.
void PrintTo(const CommandRow& c, std::ostream* os) { *os << c.name; }

// Turns a condition into the row's answer: empty when it held, the message otherwise.
std::string Check(bool held, const std::string& what) { return held ? "" : what; }

// Draws three corners of a textured polygon; a is x and y of the first.
std::string PolygonWith(const double* a) {
    // The first point takes all five arguments. The two fixed points below complete a triangle, so
    // the hostile point is always part of a drawable shape.
    StartPolygon(1);
    AddPolygonPoint(a[0], a[1], a[2], a[3], a[4]);
    AddPolygonPoint(60, 60, 0, 0, 0xFFFFFF);
    AddPolygonPoint(60, 10, 0, 0, 0xFFFFFF);
    EndPolygon();
    return "";
}

// A 3D frame around a 3D command.
std::string In3D(const std::function<void()>& command) {
    // Opens a 3D frame with a fixed camera ten units back, so each wrapped command runs inside a
    // frame. Rows built on In3D always answer "" and can only fail by a report, an error or a
    // hang.
    Begin3D(1, 1000, 60);
    PlaceCamera3D(0, 0, -10, 0, 0, 0);
    command();
    End3D();
    return "";
}

// Each row becomes one parameterised test, run in its own child process.
std::vector<CommandRow> Rows() {
    return {
        // The audit's faults first.
        {"EndPolygonWithNoPointSinceStartUp", {},
         [](const double*) {
             // Clears first, so a lit pixel at (5, 5) can only come from EndPolygon.
             ClearBackBuffer();
             EndPolygon();
             return Check(GetPixel(5, 5) == 0, "an empty polygon drew");
         }},
        {"RedimensionToANaNSize", {89.139, 2},
         [](const double* a) {
             // The array is 393.585 by 4 and element (88, 1) holds 5, which the ordinary
             // redimension to 89.139 by 2 must keep.
             NumberArray array;
             array.Dimension(393.585, 4);
             array.At(88, 1) = 5;
             array.Redimension(a[0], a[1]);
             // A NaN size may not return normally. With error 7 in this row's list, the call
             // passes for NaN only if Redimension ends it with that error.
             if (std::isnan(a[0]) || std::isnan(a[1])) return std::string("a size that is not a number was taken");
             if (a[0] == 89.139 && a[1] == 2 && array.At(88, 1) != 5) return std::string("the kept element changed");
             return std::string();
         },
         {7}},
        {"LimitFrameRateThenFinishFrame", {60},
         [](const double* a) {
             // Two FinishFrame calls run frame pacing at the given rate. The rate is then put back
             // to 60, so the child's later calls pace normally.
             LimitFrameRate(a[0]);
             FinishFrame();
             FinishFrame();
             LimitFrameRate(60);
             return "";
         },
         {}, {1e6, 1e7, 1e8, 2147483647.0, 4294967296.0}},
        {"GrabSprite", {3, 0, 0, 16, 16},
         [](const double* a) {
             // The first grab may make the sprite. The second must undo or refuse it, because
             // afterwards the size check expects 0 by 0 whatever the first grab did.
             GrabSprite(a[0], a[1], a[2], a[3], a[4]);
             // The audit's grab: from -2^31 one pixel back, so both sides wrap to 2^32 - 1.
             GrabSprite(a[0], -2147483648.0, -2147483648.0, -1, -1);
             // Starting at -1 means a GetSpriteSize that writes nothing also fails the check.
             double width = -1, height = -1;
             GetSpriteSize(a[0], width, height);
             return Check(width == 0 && height == 0, "a grab of 2^32 - 1 square pixels was kept");
         }},
        {"LoadObject3DOfADeviceAFolderOrAFifo", {7},
         [](const double* a) {
             // None of these is a regular file: two devices, the temporary folder itself, and a
             // FIFO that MakeFiles made with no writer.
             for (const std::string& name :
                  {std::string("/dev/zero"), std::string("/dev/urandom"), gFolder, Path("fifo.mwq")}) {
                 LoadObject3D(BasicString(name.c_str()), a[0]);
                 // Loading into slot a[0] must leave it with no faces for every path.
                 if (CountFaces3D(a[0]) != 0) return "a mesh was loaded from " + name;
             }
             return std::string();
         }},
        {"ReplaceTextWithZeroBytes", {},
         [](const double*) {
             // The s suffix makes std::string literals, so the zero bytes are part of the values.
             const BasicString search = Bytes("a\0b.png"s);
             // The middle "a\0c" matches the search up to its zero byte and must stay as it is.
             const BasicString text = Bytes("a\0b.png, a\0c, a\0b.png"s);
             // A 7-byte search replaced by 1 byte, so the text shrinks.
             const BasicString shorter = ReplaceText(text, search, "x");
             if (std::string(shorter.Data(), shorter.Length()) != "x, a\0c, x"s) return "shorter: " + Show(shorter);
             // "12\0004567" is an octal zero escape followed by "4567": seven bytes, the same
             // length as the search.
             const BasicString same = ReplaceText(text, search, Bytes("12\0004567"s));
             if (std::string(same.Data(), same.Length()) != "12\0004567, a\0c, 12\0004567"s) {
                 return "same length: " + Show(same);
             }
             std::string many;
             // 50000 copies of "ab" make 100000 bytes. Each "b" turns into "xyz", adding 2 bytes,
             // so the result must be 100000 + 2 × 50000 = 200000.
             for (int i = 0; i < 50000; ++i) many += "ab";
             const BasicString grown = ReplaceText(BasicString(many.c_str()), "b", "xyz");
             return Check(grown.Length() == 200000, "100 KB text: length " + std::to_string(grown.Length()));
         }},

        // 2D graphics.
        {"SetBlendFactor", {0.5}, [](const double* a) { SetBlendFactor(a[0]); FillBox(0, 0, 8, 8, 0xFFFFFF); SetBlendFactor(0); return ""; }},
        {"SelectFont", {1}, [](const double* a) { SelectFont(a[0]); DrawTextAt("Font", 10, 10); return ""; }},
        {"SetTransparentColour", {0xFF00FF}, [](const double* a) { SetTransparentColour(a[0]); DrawSpriteAt(1, 5, 5); SetTransparentColour(0xFF00FF); return ""; }},
        {"SetIgnoredOption", {1}, [](const double* a) { SetIgnoredOption(a[0]); return ""; }},
        {"DrawSpriteAt", {1, 10, 10}, [](const double* a) { DrawSpriteAt(a[0], a[1], a[2]); return ""; }},
        {"DrawSpriteFrameAt", {2, 1, 10, 10}, [](const double* a) { DrawSpriteFrameAt(a[0], a[1], a[2], a[3]); return ""; }},
        {"DrawSpriteStretched", {1, 10, 10, 20, 30}, [](const double* a) { DrawSpriteStretched(a[0], a[1], a[2], a[3], a[4]); return ""; }},
        {"DrawSpriteZoomed", {1, 10, 10, 2, 3}, [](const double* a) { DrawSpriteZoomed(a[0], a[1], a[2], a[3], a[4]); return ""; }},
        {"DrawSpriteRotated", {1, 50, 50, 30}, [](const double* a) { DrawSpriteRotated(a[0], a[1], a[2], a[3]); return ""; }},
        {"DrawSpriteRotoZoom", {1, 50, 50, 30, 2}, [](const double* a) { DrawSpriteRotoZoom(a[0], a[1], a[2], a[3], a[4]); return ""; }},
        {"DrawSpriteFrameStretched", {2, 1, 10, 10, 20, 30}, [](const double* a) { DrawSpriteFrameStretched(a[0], a[1], a[2], a[3], a[4], a[5]); return ""; }},
        {"DrawSpriteFrameRotoZoom", {2, 1, 50, 50, 30, 2}, [](const double* a) { DrawSpriteFrameRotoZoom(a[0], a[1], a[2], a[3], a[4], a[5]); return ""; }},
        {"SpritesOverlapAt", {1, 0, 0, 1, 4, 4}, [](const double* a) { SpritesOverlapAt(a[0], a[1], a[2], a[3], a[4], a[5]); return ""; }},
        {"SpriteFramesOverlapAt", {2, 1, 0, 0, 2, 0, 4, 4}, [](const double* a) { SpriteFramesOverlapAt(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); return ""; }},
        {"RectanglesOverlap", {0, 0, 10, 10, 5, 5, 10, 10}, [](const double* a) { RectanglesOverlap(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); return ""; }},
        {"GetSpriteSize", {1}, [](const double* a) { double w = 0, h = 0; GetSpriteSize(a[0], w, h); return ""; }},
        {"GetSpriteInfoWord", {1}, [](const double* a) { GetSpriteInfoWord(a[0]); return ""; }},
        {"DrawLine2D", {1, 2, 100, 50, 0xFFFFFF}, [](const double* a) { DrawLine2D(a[0], a[1], a[2], a[3], a[4]); return ""; }},
        {"SetPixel", {5, 6, 0xFFFFFF}, [](const double* a) { SetPixel(a[0], a[1], a[2]); return ""; }},
        {"FillBox", {10, 10, 20, 20, 0xFFFFFF}, [](const double* a) { FillBox(a[0], a[1], a[2], a[3], a[4]); return ""; }},
        {"GetPixel", {5, 6}, [](const double* a) { GetPixel(a[0], a[1]); return ""; }},
        {"DrawTextAt", {10, 20}, [](const double* a) { DrawTextAt("Text", a[0], a[1]); return ""; }},
        {"DrawNumberAt", {12.5, 10, 20}, [](const double* a) { DrawNumberAt(a[0], a[1], a[2]); return ""; }},
        {"SetViewport", {10, 10, 100, 100}, [](const double* a) { SetViewport(a[0], a[1], a[2], a[3]); FillBox(0, 0, 320, 240, 0xFF); SetViewport(0, 0, 0, 0); return ""; }},
        {"CreateScreenTarget", {1, 4, 64, 64}, [](const double* a) { CreateScreenTarget(a[0], a[1], a[2], a[3]); UseScreenTarget(a[0]); FillBox(0, 0, 8, 8, 0xFF); UseScreenTarget(-1); return ""; }},
        {"UseScreenTarget", {1}, [](const double* a) { UseScreenTarget(a[0]); FillBox(0, 0, 8, 8, 0xFF); UseScreenTarget(-1); return ""; }},
        {"StartPolygon", {1}, [](const double* a) { StartPolygon(a[0]); AddPolygonPoint(10, 10, 0, 0, 0xFF); AddPolygonPoint(10, 60, 0, 16, 0xFF); AddPolygonPoint(60, 60, 16, 16, 0xFF); EndPolygon(); return ""; }},
        {"AddPolygonPoint", {10, 10, 0, 0, 0xFF}, PolygonWith},
        {"SaveSpriteToFile", {1}, [](const double* a) { SaveSpriteToFile(a[0], Path("saved.png").c_str()); return ""; }},

        // Loading.
        {"LOADSPRITE", {5}, [](const double* a) { BasicString name(Path("picture.png").c_str()); LOADSPRITE(name, a[0]); return ""; }},
        {"LoadSpriteDefaultKey", {5}, [](const double* a) { BasicString name(Path("picture.png").c_str()); LoadSpriteDefaultKey(name, a[0]); return ""; }},
        {"LoadAnimation", {5, 8, 8}, [](const double* a) { LoadAnimation(Path("picture.png").c_str(), a[0], a[1], a[2]); DrawSpriteFrameAt(a[0], 1, 0, 0); return ""; }},
        {"LoadSpritesOfADeviceAFolderOrAFifo", {6},
         [](const double* a) {
             // The same paths as the 3D loader, except that two FIFOs carry picture and sound
             // extensions.
             for (const std::string& name : {std::string("/dev/zero"), gFolder, Path("fifo.mwq"), Path("fifo.bmp")}) {
                 BasicString keyed(name.c_str()), unkeyed(name.c_str());
                 // Each of the three loaders writes slot a[0]. The slot must still be 0 by 0 after
                 // all of them, so no loader may take a picture from these paths.
                 LOADSPRITE(keyed, a[0]);
                 LoadSpriteDefaultKey(unkeyed, a[0]);
                 LoadAnimation(name.c_str(), a[0], 8, 8);
                 double width = 0, height = 0;
                 GetSpriteSize(a[0], width, height);
                 if (width != 0 || height != 0) return "a picture was loaded from " + name;
             }
             return std::string();
         }},
        {"LoadFont", {3}, [](const double* a) { BasicString name(Path("picture.png").c_str()); LoadFont(name, a[0]); DrawTextAt("Font", 0, 0); SelectFont(0); return ""; }},

        // Input.
        {"IsKeyDown", {28}, [](const double* a) { IsKeyDown(a[0]); return ""; }},
        {"JoystickAxes", {0},
         [](const double* a) {
             // All eight axes of the same joystick number.
             const double values[] = {GetJoystickX(a[0]),  GetJoystickY(a[0]),  GetJoystickZ(a[0]),
                                      GetJoystickRX(a[0]), GetJoystickRY(a[0]), GetJoystickRZ(a[0]),
                                      GetJoystickPovX(a[0]), GetJoystickPovY(a[0])};
             for (double v : values) {
                 // Written as a negation so that NaN also fails, since every comparison with NaN
                 // is false.
                 if (!(v >= -1 && v <= 1)) return "a joystick value of " + std::to_string(v);
             }
             return std::string();
         }},
        {"GetJoystickButton", {0, 3}, [](const double* a) { GetJoystickButton(a[0], a[1]); return ""; }},
        {"GetJoystickName", {0}, [](const double* a) { GetJoystickName(a[0]); return ""; }},
        {"JoystickOutput", {0, 1, 2, 3}, [](const double* a) { JoystickOutput(a[0], a[1], a[2], a[3]); return ""; }},
        {"GetPointerValue", {0}, [](const double* a) { GetPointerValue(a[0]); return ""; }},
        {"SetPointerHidden", {1}, [](const double* a) { SetPointerHidden(a[0]); return ""; }},
        {"SetPointerPosition", {100, 100},
         [](const double* a) {
             // The pointer must end on the 320 by 240 screen whatever position was asked. A NaN
             // coordinate also fails, because its comparisons are false.
             SetPointerPosition(a[0], a[1]);
             double x, y, b1, b2;
             ReadPointer(x, y, b1, b2);
             return Check(x >= 0 && x < 320 && y >= 0 && y < 240, "the pointer left the screen");
         }},
        {"InputLine", {10, 20}, [](const double* a) { BasicString text("abc"); InputLine(text, a[0], a[1]); return ""; }},
        {"InputNumber", {10, 20}, [](const double* a) { double n = 0; InputNumber(n, a[0], a[1]); return ""; }},

        // The shell's other commands and the frame step.
        {"SleepMs", {5}, [](const double* a) { SleepMs(ToInt32(a[0])); return ""; }},
        {"BusyWaitMs", {5}, [](const double* a) { BusyWaitMs(a[0]); return ""; }, {}, {}, true},
        {"ShellCommand", {1},
         [](const double* a) {
             // "true" is a shell command that does nothing and succeeds. a[0] goes to both number
             // parameters. status starts at -1.
             BasicString command("true");
             double status = -1;
             ShellCommand(command, a[0], a[0], status);
             return "";
         }},
        {"CharacterString", {65}, [](const double* a) { CharacterString(a[0]); return ""; }},
        {"StoreOptionFlag", {1}, [](const double* a) { StoreOptionFlag(a[0]); return ""; }},
        {"SetQuitCombo", {1}, [](const double* a) { SetQuitCombo(a[0]); FinishFrame(); SetQuitCombo(1); return ""; }},
        {"SetScreenMode", {320, 240, 1}, [](const double* a) { SetScreenMode(a[0], a[1], a[2]); return ""; }},

        // Sound.
        {"LoadSound", {4, 0}, [](const double* a) { BasicString name(Path("tone.wav").c_str()); LoadSound(name, a[0], a[1]); return ""; }},
        {"LoadSoundOfADeviceAFolderOrAFifo", {5, 0},
         [](const double* a) {
             // Slot a[0] gets every path in turn. PlaySound returning anything but -1 counts as a
             // sound having been loaded.
             for (const std::string& name : {std::string("/dev/zero"), gFolder, Path("fifo.mwq"), Path("fifo.wav")}) {
                 BasicString sound(name.c_str());
                 LoadSound(sound, a[0], a[1]);
                 if (PlaySound(a[0], 0, 1) != -1) return "a sound was loaded from " + name;
             }
             return std::string();
         }},
        {"PlaySound", {1, 0, 1}, [](const double* a) { PlaySound(a[0], a[1], a[2]); StopAllSounds(); return ""; }},
        {"IsSoundPlaying", {1}, [](const double* a) { IsSoundPlaying(a[0]); return ""; }},
        {"SetMusicVolume", {0.5}, [](const double* a) { SetMusicVolume(a[0]); SetMusicVolume(1); return ""; }},

        // 3D.
        {"Begin3D", {1, 1000, 60}, [](const double* a) { Begin3D(a[0], a[1], a[2]); DrawObject3D(1, 0); End3D(); return ""; }},
        {"PlaceCamera3D", {0, 0, -10, 0, 0, 0}, [](const double* a) { return In3D([a] { PlaceCamera3D(a[0], a[1], a[2], a[3], a[4], a[5]); DrawObject3D(1, 0); }); }},
        {"SetCameraUp3D", {0, 1, 0}, [](const double* a) { return In3D([a] { SetCameraUp3D(a[0], a[1], a[2]); PlaceCamera3D(0, 0, -10, 0, 0, 0); DrawObject3D(1, 0); }); }},
        {"SetCulling3D", {1}, [](const double* a) { return In3D([a] { SetCulling3D(a[0]); DrawObject3D(1, 0); }); }},
        {"SetTranslation3D", {1, 2, 3}, [](const double* a) { return In3D([a] { SetTranslation3D(a[0], a[1], a[2]); DrawObject3D(1, 0); }); }},
        {"SetScale3D", {1, 2, 3}, [](const double* a) { return In3D([a] { SetScale3D(a[0], a[1], a[2]); DrawObject3D(1, 0); }); }},
        {"AddRotation3D", {30, 0, 1, 0}, [](const double* a) { return In3D([a] { AddRotation3D(a[0], a[1], a[2], a[3]); DrawObject3D(1, 0); }); }},
        {"AddMatrix3D", {1},
         [](const double* a) {
             // Sixteen numbers with a[0] at indices 0, 5, 10 and 15, the diagonal of a 4 × 4
             // matrix. The ordinary 1 gives the identity.
             NumberArray matrix;
             matrix.Dimension(16);
             for (int i = 0; i < 16; ++i) matrix.At(i) = i % 5 == 0 ? a[0] : 0.0;
             // Captured by reference, which holds because In3D runs the lambda before it returns.
             return In3D([&matrix] { AddMatrix3D(matrix); DrawObject3D(1, 0); });
         }},
        {"TransformStack", {},
         [](const double*) {
             // Pops outnumber pushes by 40, so the stack is popped past whatever it held before.
             for (int i = 0; i < 40; ++i) PushTransform();
             for (int i = 0; i < 80; ++i) PopTransform();
             return "";
         }},
        {"SetTextures3D", {1, 2}, [](const double* a) { return In3D([a] { SetTextures3D(a[0], a[1]); DrawObject3D(1, 0); SetTextures3D(-1, -1); }); }},
        {"DrawObject3D", {1, 0}, [](const double* a) { return In3D([a] { DrawObject3D(a[0], a[1]); }); }},
        {"DrawObjectEx3D", {1, 0, 1, 2, 3}, [](const double* a) { return In3D([a] { DrawObjectEx3D(a[0], a[1], a[2], a[3], a[4]); }); }},
        {"LoadObject3D", {6}, [](const double* a) { LoadObject3D(BasicString(Path("mesh.mwq").c_str()), a[0]); return ""; }},
        {"SaveObject3D", {1}, [](const double* a) { SaveObject3D(BasicString(Path("saved.mwq").c_str()), a[0]); return ""; }},
        {"BeginMesh3D", {8},
         [](const double* a) {
             // The hostile value is only the mesh slot. The triangle itself is ordinary.
             BeginMesh3D(a[0]);
             AddMeshVertex3D(0, 0, 0, 0, 0, 0xFF);
             AddMeshVertex3D(1, 0, 0, 1, 0, 0xFF);
             AddMeshVertex3D(0, 1, 0, 0, 1, 0xFF);
             EndMesh3D();
             return "";
         }},
        {"AddMeshVertex3D", {0, 0, 0, 0, 0, 0xFF},
         [](const double* a) {
             // Slot 8 gets a hostile first vertex, with a strip started before the third. The mesh
             // is then drawn, so bad vertex data reaches the 3D pipeline.
             BeginMesh3D(8);
             AddMeshVertex3D(a[0], a[1], a[2], a[3], a[4], a[5]);
             AddMeshVertex3D(1, 0, 0, 1, 0, 0xFF);
             StartMeshStrip3D();
             AddMeshVertex3D(0, 1, 0, 0, 1, 0xFF);
             EndMesh3D();
             return In3D([] { DrawObject3D(8, 0); });
         }},
        {"SetNormalsMode3D", {1}, [](const double* a) { SetNormalsMode3D(a[0]); return ""; }},
        {"CollideSphere3D", {1, 0, 1, 0, 0, 0}, [](const double* a) { CollideSphere3D(a[0], a[1], a[2], a[3], a[4], a[5]); return ""; }},
        {"CollideBox3D", {1, 0, 0, 0, 0, 2, 2}, [](const double* a) { CollideBox3D(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); return ""; }},
        {"PickRay3D", {1, 0, 0, 0, -5, 0, 0, 1}, [](const double* a) { PickRay3D(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); return ""; }},
        {"GetFaceData3D", {1, 0, 0}, [](const double* a) { NumberArray out; GetFaceData3D(a[0], a[1], a[2], out); return ""; }},
        {"CountFaces3D", {1}, [](const double* a) { CountFaces3D(a[0]); return ""; }},
        {"ProjectPoint3D", {1, 2, 3},
         [](const double* a) {
             // Projects and unprojects the same input. The outputs of the first call are
             // overwritten by the second.
             return In3D([a] {
                 double x, y, z;
                 ProjectPoint3D(a[0], a[1], a[2], x, y, z);
                 UnprojectPoint3D(a[0], a[1], a[2], x, y, z);
             });
         }},
        {"SetByteTable3D", {0.5},
         [](const double* a) {
             // Every one of the four entries gets the same value.
             NumberArray table;
             table.Dimension(4);
             for (int i = 0; i < 4; ++i) table.At(i) = a[0];
             SetByteTable3D(table);
             return "";
         }},
        {"DrawSpriteCulled3D", {1, 10, 10, 20, 20}, [](const double* a) { return In3D([a] { DrawSpriteCulled3D(a[0], a[1], a[2], a[3], a[4]); }); }},
        {"DrawText3D", {10, 10, 20, 20}, [](const double* a) { return In3D([a] { DrawText3D("3D", a[0], a[1], a[2], a[3]); }); }},
        {"DrawLine3D", {0, 0, 0, 1, 1, 1, 2, 0xFF}, [](const double* a) { return In3D([a] { DrawLine3D(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); }); }},
        {"DrawPoint3D", {0, 0, 0, 2, 0xFF}, [](const double* a) { return In3D([a] { DrawPoint3D(a[0], a[1], a[2], a[3], a[4]); }); }},
        {"SetLightSource3D", {0, 0xFFFFFF, 1, 2, 3, 4, 5, 6, 7}, [](const double* a) { SetLightSource3D(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]); return ""; }},
        {"IgnoredSettings3D", {1, 2, 3, 4},
         [](const double* a) {
             // Each of these settings receives the same leading arguments, so one hostile position
             // reaches all of them.
             SetIgnoredVector3D(a[0], a[1], a[2]);
             SetIgnoredColorRange3D(a[0], a[1], a[2], a[3]);
             SetIgnoredPair3D(a[0], a[1]);
             SetScalarPair3D(a[0], a[1]);
             SetIgnoredFlag3D(a[0]);
             IgnoredTextQuery3D(a[0], "a", "b");
             return "";
         }},

        // The runtime core: maths, random numbers, number texts, parts of texts, arrays.
        {"Maths", {30, 0.5},
         [](const double* a) {
             // The results are discarded; only the calls themselves matter. IntegerMod runs in
             // both orders, so each hostile value is tried as dividend and as divisor.
             const double values[] = {SinDegrees(a[0]),       CosDegrees(a[0]),    TanDegrees(a[0]),
                                      ArcSinDegrees(a[1]),    ArcCosDegrees(a[1]), ArcTanDegrees(a[0], a[1]),
                                      Power(a[0], a[1]),      SquareRoot(a[0]),    AbsoluteValue(a[0]),
                                      IntegerMod(a[0], a[1]), IntegerMod(a[1], a[0])};
             (void)values;
             // `(void)values` only keeps the compiler from warning about the unused array.
             return "";
         }},
        {"RandomInteger", {10}, [](const double* a) { RandomInteger(a[0]); return ""; }},
        {"NumberText", {12.5},
         [](const double* a) {
             // Both converting a number to text and appending a number must give text, even for
             // NaN and the infinities. The joined form must be longer than its "x".
             const BasicString text(a[0]);
             const BasicString joined = BasicString("x") + a[0];
             NumberTextLength(a[0]);
             return Check(text.Length() > 0 && joined.Length() > 1, "no text for a number");
         }},
        {"FormatNumberFixed", {8, 2, 3.25}, [](const double* a) { FormatNumberFixed(a[0], a[1], a[2]); return ""; }},
        {"Substring", {1, 3}, [](const double* a) { Substring("abcdef", a[0], a[1]); return ""; }},
        {"NumberArrayDimension", {3, 4, 2, 2},
         [](const double* a) {
             // The first size is also used as a dimension number for DimensionSize. The final
             // write needs a first element to exist after whatever Dimension accepted.
             NumberArray array;
             array.Dimension(a[0], a[1], a[2], a[3]);
             array.DimensionSize(a[0]);
             array.At(0, 0, 0, 0) = 1;
             return "";
         },
         {7, 9}},
        {"NumberArrayRedimension", {3, 4, 2, 2},
         [](const double* a) {
             // Dimension(5, 5, 2, 2) and a write to its last element, (4, 4, 1, 1), so the
             // redimension has data to move.
             NumberArray array;
             array.Dimension(5, 5, 2, 2);
             array.At(4, 4, 1, 1) = 1;
             array.Redimension(a[0], a[1], a[2], a[3]);
             array.At(0, 0, 0, 0) = 1;
             return "";
         },
         {7, 9}},
        {"NumberArrayIndex", {2, 1, 0, 0},
         [](const double* a) {
             // Here the hostile values reach At only after ToInt32. The ordinary (2, 1) is the
             // last element of the 3 × 2 array.
             NumberArray array;
             array.Dimension(3, 2);
             array.At(ToInt32(a[0]), ToInt32(a[1]), ToInt32(a[2]), ToInt32(a[3])) = 1;
             return "";
         },
         {9}},
        {"StringAndByteArrays", {3, 4, 0, 0},
         [](const double* a) {
             // Both array kinds get the same sizes and a write to their first element.
             StringArray strings;
             strings.Dimension(a[0], a[1], a[2], a[3]);
             ByteArray bytes;
             bytes.Dimension(a[0], a[1], a[2], a[3]);
             strings.At(0) = "x";
             bytes.At(0) = 1;
             return "";
         },
         {7, 9}},

        // File channels (runtime error 7 for a channel outside 0..7) and line files.
        {"ChannelWrites", {1, 65},
         [](const double* a) {
             // With a hostile channel, the call ends at OpenChannel with error 7. With a hostile
             // value, every write kind receives it.
             OpenChannel(a[0], Path("channel.bin").c_str(), 0);
             WriteChannelByte(a[0], a[1]);
             WriteChannelWord(a[0], a[1]);
             WriteChannelLong(a[0], a[1]);
             WriteChannelDouble(a[0], a[1]);
             WriteChannelString(a[0], "text");
             WriteChannelLine(a[0], "line");
             WriteChannelNumberLine(a[0], a[1]);
             CloseChannel(a[0]);
             return "";
         },
         {7}},
        {"ChannelReads", {1, 4},
         [](const double* a) {
             // Channel 1 is opened before a[0], so the ordinary call opens channel 1 a second
             // time.
             OpenChannel(1, Path("channel.txt").c_str(), 1);
             OpenChannel(a[0], Path("channel.txt").c_str(), 1);
             double value = 0;
             // Byte, word, long and double take 1 + 2 + 4 + 8 = 15 bytes, the file's first
             // fifteen.
             ReadChannelByte(a[0], value);
             ReadChannelWord(a[0], value);
             ReadChannelLong(a[0], value);
             ReadChannelDouble(a[0], value);
             BasicString text;
             // With the ordinary 4, this reads "WXYZ". The line read then gives "line" and the
             // number line gives 12.
             ReadChannelBytes(a[0], text, a[1]);
             ReadChannelLine(a[0], text);
             ReadChannelLineNumber(a[0], value);
             ChannelAtEnd(a[0]);
             CloseChannel(a[0]);
             return "";
         },
         {7, 3}},  // 3: a count past the end of the file reads short
        {"LineFiles", {3, 2.5},
         [](const double* a) {
             const BasicString name(Path("lines.txt").c_str());
             // Writes and then reads line number a[0] of the same file, so a hostile line number
             // is used for both writing and reading.
             WriteLineFileText(name, a[0], "text");
             WriteLineFileNumber(name, a[0], a[1]);
             BasicString text;
             double value = 0;
             ReadLineFileText(name, a[0], text);
             ReadLineFileNumber(name, a[0], value);
             return "";
         }},

        // Networking without a session.
        {"RequestPlayerId", {0}, [](const double* a) { RequestPlayerId(a[0]); return ""; }},
    };
}

// The call being made, for the message when the processor-time limit stops it.
char gCurrentCall[512];

// Uses only write on descriptor 2 and _exit, not stdio or exit, so nothing buffered or locked is
// touched from inside the signal.
void OnProcessorLimit(int) {
    // sizeof(prefix) - 1 leaves out the array's terminating zero.
    const char prefix[] = "no return within the processor-time limit: ";
    (void)!write(2, prefix, sizeof(prefix) - 1);
    (void)!write(2, gCurrentCall, strnlen(gCurrentCall, sizeof(gCurrentCall)));
    (void)!write(2, "\n", 1);
    // Exiting here ends the whole row, and the parent then reports an exit code other than
    // kAllHeld.
    _exit(kHung);
}

// std::to_string prints doubles with six decimals. For example, GetPixel with {5, 6} reads
// "GetPixel(5.000000, 6.000000)", NaN shows as "nan", and 1e30 is printed with all its digits.
std::string CallText(const CommandRow& row, const std::vector<double>& args) {
    std::string text = std::string(row.name) + "(";
    for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + std::to_string(args[i]);
    return text + ")";
}

// One call under the runtime-error probe: "" when it returned as it should.
std::string Call(const CommandRow& row, const std::vector<double>& args, bool hostile) {
    const std::string call = CallText(row, args);
    // Stored before the call runs, so the SIGXCPU handler can name it. snprintf truncates the text
    // to 511 characters.
    std::snprintf(gCurrentCall, sizeof(gCurrentCall), "%s", call.c_str());
    std::string problem;
    const double start = ProcessorSeconds();
    {
        // The probe exists only for the duration of this one call.
        RuntimeErrorProbe probe;
        try {
            problem = row.run(args.data());
        } catch (const ProgramEnded& ended) {
            // The error ends the call without a problem only if the call was hostile and the error
            // number is in the row's list.
            const bool allowed = std::find(row.errors.begin(), row.errors.end(), ended.errorNumber) != row.errors.end();
            if (!hostile || !allowed) {
                problem = "ended the program with error " + std::to_string(ended.errorNumber);
            }
        }
    }
    const double took = ProcessorSeconds() - start;
    // Appended to whatever problem there already is. An empty problem still gets this note when
    // the call ran too long.
    if (took > kCallSeconds) problem += " took " + std::to_string(took) + " s of processor time";
    // Problems are prefixed with the call's text, and an empty answer means the call held.
    return problem.empty() ? "" : call + ": " + problem;
}

// Makes the picture, sound, mesh, FIFO and channel file the commands read, and sprites 1 (16 x 16) and 2 (32 x 16, in
// frames of 8 x 8); mesh slot 1 holds one triangle.
void MakeFiles() {
    // mkdtemp replaces the Xs in place and returns null on failure. Exit codes 93 to 96 tell the
    // setup steps apart in the death test's report.
    char pattern[] = "/tmp/quorbel-hostile-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) _exit(93);
    gFolder = std::string(made) + "/";
    // Green over 32 × 16 with a magenta square inside. 0xFF00FF is also the colour the
    // SetTransparentColour row uses.
    FillBox(0, 0, 32, 16, 0x00FF00);
    FillBox(4, 4, 8, 8, 0xFF00FF);
    GrabSprite(1, 0, 0, 16, 16);
    GrabSprite(2, 0, 0, 32, 16);
    // 8 × 8 frames on a 32 × 16 sprite give four across and two down, so frame 1 in the rows
    // exists.
    gOpenGLRainbows->SetSpriteFrameSize(2, 8, 8);
    // picture.png is read by every picture and font loader row.
    SaveSpriteToFile(1, Path("picture.png").c_str());
    if (!WriteToneWav(Path("tone.wav"), 2000)) _exit(94);
    BasicString sound(Path("tone.wav").c_str());
    // Loaded into slot 1, so the ordinary PlaySound and IsSoundPlaying calls find a sound.
    LoadSound(sound, 1, 0);
    BeginMesh3D(1);
    AddMeshVertex3D(0, 0, 0, 0, 0, 0xFF);
    AddMeshVertex3D(1, 0, 0, 1, 0, 0xFF);
    AddMeshVertex3D(0, 1, 0, 0, 1, 0xFF);
    EndMesh3D();
    // mesh.mwq is what the LoadObject3D row reads. Slot 1 stays loaded for the draw rows.
    SaveObject3D(BasicString(Path("mesh.mwq").c_str()), 1);
    for (const char* fifo : {"fifo.mwq", "fifo.bmp", "fifo.wav"})
        if (mkfifo(Path(fifo).c_str(), 0600) != 0) _exit(95);
    // 15 bytes of binary values, 4 bytes, a line, a number line and some bytes more.
    const std::string channel = "0123456789abcdeWXYZline\n12\n" + std::string(100, 'x');
    // The bytes are laid out to match the read order of the ChannelReads row.
    if (!WriteBytes(Path("channel.txt"), std::vector<uint8_t>(channel.begin(), channel.end()))) _exit(96);
}

// Each instance runs one CommandRow in a forked child and expects a clean exit.
class HostileArguments : public testing::TestWithParam<CommandRow> {
protected:
    void SetUp() override {
        // In threadsafe style, googletest runs the child as a fresh run of the test binary up to
        // the death test. SetUp therefore runs in the child too, and the engine is started only
        // there.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // Enter for the line editor every few frames, for as long as any row runs.
        std::string script;
        // 2000 pairs of "wait 2" and "tap START" keep the line editor of InputLine and InputNumber
        // supplied with Enter.
        for (int i = 0; i < 2000; ++i) script += "wait 2\ntap START\n";
        script_ = std::make_unique<TempScriptFile>(script, "quorbel-hostile-script");
        ASSERT_FALSE(script_->path().empty());
    }

    // In the child: the engine started, then every call of the row.
    [[noreturn]] void RunInChild() {
        // Started before MakeFiles, since MakeFiles draws, grabs, saves and loads through the
        // running engine.
        StartScriptedEngine(script_->path(), 1e10, "HostileArguments");  // the longest sleeps pass in virtual time
        script_.reset();  // read by the started device; the child's own copy goes now
        MakeFiles();

        // The handler is installed before the limit is set, so a SIGXCPU can never arrive without
        // it.
        signal(SIGXCPU, OnProcessorLimit);
        struct rlimit limit;
        getrlimit(RLIMIT_CPU, &limit);
        // The limit is relative to the time already used. If startup took 3.7 s, the cast gives 3
        // and the soft limit becomes 243 s. Only the soft limit changes.
        limit.rlim_cur = static_cast<rlim_t>(ProcessorSeconds()) + kRowSeconds;
        setrlimit(RLIMIT_CPU, &limit);

        const CommandRow& row = GetParam();
        // The eight common values first, then the row's extras.
        std::vector<double> values(std::begin(kHostile), std::end(kHostile));
        values.insert(values.end(), row.extra.begin(), row.extra.end());
        std::vector<std::string> problems;
        const auto note = [&problems](const std::string& problem) {
            if (!problem.empty()) problems.push_back(problem);
        };
        // Any error in this ordinary call is a problem.
        note(Call(row, row.ordinary, false));
        for (double value : values) {
            // For BusyWaitMs this skips +inf, 1e30 and 2^31, leaving NaN, -inf, -1e30, -2^31 and
            // -0.5.
            if (row.waitsAsAsked && value > 0) continue;
            // One hostile position at a time, with the others ordinary. For GetPixel that is 8
            // values × (2 single calls + 1 all-at-once call) = 24 hostile calls.
            for (size_t i = 0; i < row.ordinary.size(); ++i) {
                std::vector<double> args = row.ordinary;
                args[i] = value;
                note(Call(row, args, true));
            }
            // With a single argument, the all-at-once call would repeat the single call, so it
            // runs only for two or more arguments.
            if (row.ordinary.size() > 1) note(Call(row, std::vector<double>(row.ordinary.size(), value), true));
        }
        note(Call(row, row.ordinary, false));  // and the command still works
        for (const std::string& problem : problems) std::fprintf(stderr, "%s\n", problem.c_str());
        // Flushed by hand, since _exit does not flush stdio buffers.
        std::fflush(stderr);
        std::error_code ignored;
        // The error code keeps a failed removal from throwing, so the child still reaches its
        // exit.
        std::filesystem::remove_all(gFolder, ignored);
        // The exit code is the only result the parent checks; the printed problems explain it.
        _exit(problems.empty() ? kAllHeld : kFailed);
    }

    // Made in SetUp and released in the child once the engine has started with it.
    std::unique_ptr<TempScriptFile> script_;
};

TEST_P(HostileArguments, ReturnWithoutUndefinedBehaviour) {
    // The empty pattern accepts any stderr, so the verdict rests on the exit code alone.
    EXPECT_EXIT(RunInChild(), testing::ExitedWithCode(kAllHeld), "");
}

// Each row's name becomes the test's name, such as
// Commands/HostileArguments.GrabSprite/GrabSprite.
INSTANTIATE_TEST_SUITE_P(Commands, HostileArguments, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<CommandRow>& row) { return std::string(row.param.name); });

}  // namespace
