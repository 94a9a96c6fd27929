// Resolution through a packed-archive record: disk first, then the archive member unpacked
// to its temporary file in the SD card folder; damaged archives fail with "can't open(3)".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "archive_builder.h"
#include "platform/vgp2x/sd_card.h"
#include "runtime/archive/shoebox.h"
#include "runtime/file/scratch_folder.h"
#include "runtime/string/basic_string.h"

namespace {

const std::string kRelative = "internal error: relative pathname and non-matching case sensitivity\n";
const std::string kBailing = "GetNoCaseName4Input - bailing out\n";

// This is the line printed when a direct fopen of a name fails; it opens most of the expected
// traces.
std::string Failed(const std::string& name) { return "fopen(\"" + name + "\", \"rb\") failed.\n"; }

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// Content whose member record is exactly `recordSize` bytes long.
std::string ContentWithRecordSize(std::size_t recordSize) {
    // A record is the 4-byte header plus LZO data, and for random bytes that data is about as long
    // as the input. Scanning lengths upward from half the target therefore finds one whose record
    // hits the target exactly. An empty string means none did, and callers assert against that.
    for (std::size_t n = recordSize / 2; n < recordSize; ++n) {
        std::string content = RandomBytes(n, static_cast<unsigned>(n));
        if (LzoMemberRecord(content).size() == recordSize) return content;
    }
    return std::string();
}

// Member files of the SD card folder that are still there.
int TempFilesLeft() {
    // Counts the entries in the SD card folder whose names start with sbx, the prefix that
    // temporary member files carry.
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(vgp2x::SdCardFolder())) {
        if (entry.path().filename().string().rfind("sbx", 0) == 0) ++count;
    }
    return count;
}

class ShoeboxResolve : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(vgp2x::SdCardFolder().empty());
        // This path is relative, like the name WriteArchive writes, so both refer to the same
        // file.
        box_.archivePath = "game.sbx";
    }
    void WriteArchive(const std::string& bytes) { WriteWholeFile("game.sbx", bytes); }
    // Resolves through box_ and keeps the trace.
    int Resolve(const char* name, std::string& result) {
        StdoutCapture capture;
        const int found = ResolveShoeboxFile(&box_, name, result);
        trace_ = capture.Take();
        return found;
    }

    // Declared before box_, so box_ is destroyed first and removes its temporary file while the
    // scratch folder is still in place.
    ScratchFolder folder_;
    Shoebox box_;
    std::string trace_;
};

TEST_F(ShoeboxResolve, UnpacksTheMemberOfTheLastPathComponent) {
    // Sized so the member record is exactly 300 bytes. After the padding it starts at offset 1000,
    // and both numbers go into the temporary name checked at the end.
    const std::string title = ContentWithRecordSize(300);
    ASSERT_FALSE(title.empty());
    WriteArchive(ArchiveBuilder().AddMember("other.txt", "other").PadTo(1000).AddMember("title.bmp", title).Build());

    std::string result;
    // Only the last path component, Title.BMP, is looked up, and case is ignored; the directory
    // gfx need not exist.
    ASSERT_EQ(Resolve("gfx/Title.BMP", result), 1);
    const std::string temp = vgp2x::SdCardFolder() + "sbxYStitle.bmp";
    EXPECT_EQ(result, temp);
    EXPECT_EQ(box_.lastTempFile, temp);
    EXPECT_EQ(ReadWholeFile(temp), title);
    // The trace shows the order of steps. The requested name fails both on disk and in the
    // case-blind search. The temporary file is not there yet either, so it is opened for writing.
    EXPECT_EQ(trace_, Failed("gfx/Title.BMP") + kRelative +
                          "cannot read directory gfx - watch case sensitivity for directory names!\n" + kBailing +
                          Failed(temp) + kRelative + kBailing + "ok, write mode - simply fopen now (1)\n");
    EXPECT_EQ(ShoeboxTempFileName(1000, 300, "title.bmp"), temp);
}

TEST_F(ShoeboxResolve, FilesOnDiskComeFirstAndEveryCallRemovesTheLastTempFile) {
    WriteArchive(ArchiveBuilder().AddMember("level.txt", "from archive").Build());
    WriteWholeFile("readme.txt", "on disk");
    std::string result;
    ASSERT_EQ(Resolve("level.txt", result), 1);
    const std::string temp = result;
    ASSERT_TRUE(PathExists(temp));

    // A file on disk is answered before the archive is consulted, and this call removes the
    // temporary file left by the previous one.
    ASSERT_EQ(Resolve("README.TXT", result), 1);
    EXPECT_EQ(result, "README.TXT");  // the requested name; loaders resolve its case themselves
    EXPECT_FALSE(PathExists(temp));
    EXPECT_TRUE(box_.lastTempFile.empty());

    ASSERT_EQ(Resolve("level.txt", result), 1);
    result = "untouched";
    // An empty name answers 0, empties the result and prints nothing, yet still removes the
    // temporary file left by the call before.
    EXPECT_EQ(Resolve("", result), 0);
    EXPECT_EQ(result, "");
    EXPECT_EQ(trace_, "");
    EXPECT_FALSE(PathExists(temp));
    EXPECT_EQ(ResolveShoeboxFile(&box_, nullptr, result), 0);
}

TEST_F(ShoeboxResolve, NegativeDirectoryOffsetsCountFromTheEnd) {
    ArchiveBuilder archive;
    // 6000 bytes of padding put the members far from the end, so with FromEnd every stored offset
    // is negative, the directory's included.
    archive.PadTo(6000).AddMember("a.txt", "first").AddMember("b.txt", std::string(4000, 'b')).FromEnd();
    const std::string bytes = archive.Build();
    // The trailer ends with the high byte of the little-endian directory offset, so its sign shows
    // that the stored offset is negative.
    ASSERT_LT(static_cast<int8_t>(bytes.back()), 0);
    WriteArchive(bytes);
    std::string result;
    ASSERT_EQ(Resolve("B.TXT", result), 1);
    EXPECT_EQ(ReadWholeFile(result), std::string(4000, 'b'));
    const int32_t stored = archive.StoredOffsetOf("b.txt");
    EXPECT_LT(stored, 0);
    // The temporary name uses the offset as stored, negative, not the member's position in the
    // file.
    EXPECT_EQ(result, ShoeboxTempFileName(stored, static_cast<int32_t>(LzoMemberRecord(std::string(4000, 'b')).size()),
                                          "b.txt"));
}

TEST_F(ShoeboxResolve, FirstEntryWinsAndItsStoredNameNamesTheFile) {
    WriteArchive(ArchiveBuilder().AddMember("Title.bmp", "first").AddMember("TITLE.BMP", "second").Build());
    std::string result;
    // Both names match when case is ignored; the first entry in directory order is taken.
    ASSERT_EQ(Resolve("title.bmp", result), 1);
    EXPECT_EQ(ReadWholeFile(result), "first");
    // The last 9 characters are the stored name Title.bmp, so the temporary file keeps the entry's
    // spelling, not the requested one.
    EXPECT_EQ(result.substr(result.size() - 9), "Title.bmp");
}

TEST_F(ShoeboxResolve, EmptyMembersAndBackslashSeparators) {
    WriteArchive(ArchiveBuilder().AddMember("empty.dat", "").AddMember("sub.dat", "x").Build());
    std::string result;
    ASSERT_EQ(Resolve("empty.dat", result), 1);
    EXPECT_TRUE(PathExists(result));
    EXPECT_EQ(ReadWholeFile(result), "");
    // A backslash also separates path components, so only Sub.dat is matched.
    ASSERT_EQ(Resolve("dir\\Sub.dat", result), 1);
    EXPECT_EQ(ReadWholeFile(result), "x");
}

TEST_F(ShoeboxResolve, ForeignTrailerDisablesTheRecordSilently) {
    // Without the sbX trailer the record is switched off. The resolution fails quietly, with no
    // can't open line, and leaves the result untouched.
    WriteArchive("this is not an archive at all");
    std::string result = "untouched";
    EXPECT_EQ(Resolve("title.bmp", result), 0);
    EXPECT_EQ(result, "untouched");
    EXPECT_EQ(trace_, Failed("title.bmp") + kBailing);
    EXPECT_EQ(box_.enabled, 0);

    WriteArchive(ArchiveBuilder().AddMember("title.bmp", "t").Build());
    // Once disabled, the record stays off even for a valid archive and reports code 0.
    EXPECT_EQ(Resolve("title.bmp", result), 0);
    EXPECT_EQ(trace_, Failed("title.bmp") + kBailing + "can't open(0): title.bmp\n");

    // ConfigureShoeboxes works on the global records, so the fixture's record is swapped in for
    // the call and the global is restored straight after.
    Shoebox* general = gGeneralShoebox;
    gGeneralShoebox = &box_;
    ConfigureShoeboxes("game.sbx", "music.sbx");
    gGeneralShoebox = general;
    // Configuring switches the record back on, and the same archive then resolves.
    EXPECT_EQ(box_.enabled, 1);
    EXPECT_EQ(Resolve("title.bmp", result), 1);
}

TEST_F(ShoeboxResolve, MissingArchivesDisableTheRecord) {
    std::string result = "untouched";
    EXPECT_EQ(Resolve("title.bmp", result), 0);
    // The missing archive is tried by its own name first and then reported with code 1; the record
    // is switched off.
    EXPECT_EQ(trace_, Failed("title.bmp") + kBailing + Failed("game.sbx") + kBailing + "can't open(1): title.bmp\n");
    EXPECT_EQ(box_.enabled, 0);
    EXPECT_EQ(result, "untouched");

    // Reset leaves the record disabled, and the next call reports code 2 without trying the
    // archive again.
    box_.Reset();
    EXPECT_EQ(Resolve("title.bmp", result), 0);
    EXPECT_EQ(trace_, Failed("title.bmp") + kBailing + "can't open(2): title.bmp\n");
    EXPECT_EQ(box_.enabled, 0);

    EXPECT_EQ(ResolveShoeboxFile(nullptr, "title.bmp", result), 0);
}

TEST_F(ShoeboxResolve, ArchiveNameIsResolvedIgnoringCase) {
    WriteArchive(ArchiveBuilder().AddMember("a.txt", "a").Build());
    box_.archivePath = "GAME.SBX";
    std::string result;
    ASSERT_EQ(Resolve("a.txt", result), 1);
    EXPECT_NE(trace_.find("can open(\"game.sbx\") luckily\n"), std::string::npos);
}

struct DamageCase {
    const char* label;
    std::string archive;
    const char* requested;
};

// Seven bytes: sbX followed by the directory offset as a little-endian int32, the same trailer
// that Build writes.
std::string Trailer(int32_t directoryOffset) { return "sbX" + Int32Bytes(directoryOffset); }

// Every damaged or unmatched archive: 0, "can't open(3)", an emptied result, no temporary
// file, and the record stays enabled.
TEST_F(ShoeboxResolve, DamagedArchivesFailTheResolution) {
    const std::string record = LzoMemberRecord(RandomBytes(2000, 5) + std::string(2000, 'q'));
    // A well-formed directory entry, with name length 9, other.bmp, offset 0 and the record's
    // size, but without the zero byte that ends a directory.
    const std::string otherEntry = std::string("\x09", 1) + "other.bmp" + Int32Bytes(0) +
                                   Int32Bytes(static_cast<int32_t>(record.size()));
    const int32_t afterRecord = static_cast<int32_t>(record.size());
    // The cases cover an absent member, empty or too-short files, and directories outside the file
    // or without their end. They also cover entries whose offset or size reaches outside the file,
    // wraps, is negative or is below the 4-byte header, and LZO data that is cut, overlong, or
    // disagrees with its length header.
    const DamageCase cases[] = {
        {"no such member", ArchiveBuilder().AddMember("other.bmp", "o").Build(), "title.bmp"},
        {"name ending in a separator", ArchiveBuilder().AddMember("gfx", "g").Build(), "gfx/"},
        {"empty file", "", "title.bmp"},
        {"shorter than the trailer", "sbX", "title.bmp"},
        {"empty directory", std::string(1, '\0') + Trailer(0), "title.bmp"},
        {"directory past the end", record + Trailer(100000), "title.bmp"},
        {"directory before the start", record + Trailer(-100000), "title.bmp"},
        {"directory without its end", record + otherEntry + Trailer(afterRecord), "title.bmp"},
        {"entry cut short", record + "\xC8" + "title.bmp" + Trailer(afterRecord), "title.bmp"},
        {"member past the end", ArchiveBuilder().Add("x", record).AddEntry("title.bmp", 0, 1 << 30).Build(), "title.bmp"},
        {"member overlapping the end", ArchiveBuilder().Add("x", record).AddEntry("title.bmp", 10, static_cast<int32_t>(record.size() + 200)).Build(), "title.bmp"},
        {"member before the start", ArchiveBuilder().Add("x", record).AddEntry("title.bmp", -4, 8).Build(), "title.bmp"},
        {"offset and size wrap", ArchiveBuilder().Add("x", record).AddEntry("title.bmp", 0x7FFFFFF0, 0x7FFFFFF0).Build(), "title.bmp"},
        {"size below the header", ArchiveBuilder().Add("title.bmp", record.substr(0, 3)).Build(), "title.bmp"},
        {"negative size", ArchiveBuilder().Add("x", record).AddEntry("title.bmp", 0, -8).Build(), "title.bmp"},
        {"lzo data cut", ArchiveBuilder().Add("title.bmp", record.substr(0, record.size() / 2)).Build(), "title.bmp"},
        {"lzo data with trailing bytes", ArchiveBuilder().Add("title.bmp", record + "junk").Build(), "title.bmp"},
        {"length larger than the data", ArchiveBuilder().Add("title.bmp", Int32Bytes(4001) + record.substr(4)).Build(), "title.bmp"},
        {"length of 4 GB", ArchiveBuilder().Add("title.bmp", Int32Bytes(-1) + record.substr(4)).Build(), "title.bmp"},
        // One literal, then a match reaching 2000 bytes back into nothing, then the end marker.
        {"match before the output", ArchiveBuilder().Add("title.bmp", Int32Bytes(10) + std::string("\x12" "a" "\x7C\xFF" "\x11\x00\x00", 7)).Build(), "title.bmp"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.label);
        WriteArchive(c.archive);
        // Re-enabled each round, because a disabled record would answer code 0 without reading the
        // archive, and the case would test nothing.
        box_.enabled = 1;
        std::string result = "untouched";
        EXPECT_EQ(Resolve(c.requested, result), 0);
        // Damage empties the result, unlike a disabled record or a missing archive, which leave it
        // untouched.
        EXPECT_EQ(result, "");
        EXPECT_NE(trace_.find(std::string("can't open(3): ") + c.requested + "\n"), std::string::npos) << trace_;
        EXPECT_EQ(box_.enabled, 1);
        EXPECT_TRUE(box_.lastTempFile.empty());
        // No temporary file of a failed member may remain in the SD card folder.
        EXPECT_EQ(TempFilesLeft(), 0);
    }
}

// The engine points the records at its own folder: a directory, never an archive.
TEST_F(ShoeboxResolve, AFolderAsArchiveFindsNothing) {
    // The scratch folder is a directory, so opening it as an archive fails with code 3 while the
    // record stays enabled.
    box_.archivePath = folder_.Path();
    std::string result;
    EXPECT_EQ(Resolve("title.bmp", result), 0);
    EXPECT_NE(trace_.find("can't open(3): title.bmp\n"), std::string::npos);
    EXPECT_EQ(box_.enabled, 1);
}

TEST_F(ShoeboxResolve, UnwritableTempFileFailsTheResolution) {
    WriteArchive(ArchiveBuilder().AddMember("title.bmp", "t").Build());
    std::string result;
    ASSERT_EQ(Resolve("title.bmp", result), 1);
    const std::string temp = result;
    ASSERT_EQ(Resolve("", result), 0);
    // A non-empty folder in the way can be neither removed nor replaced.
    WriteWholeFile(temp + "/blocker", "x");
    // With a non-empty directory at the temporary path, writing fails, the result is emptied and
    // no temporary file is recorded.
    EXPECT_EQ(Resolve("title.bmp", result), 0);
    EXPECT_EQ(result, "");
    EXPECT_NE(trace_.find("can't write to file: " + temp + "\n"), std::string::npos);
    EXPECT_NE(trace_.find("can't open(3): title.bmp\n"), std::string::npos);
    EXPECT_TRUE(box_.lastTempFile.empty());
    std::filesystem::remove_all(temp);
}

TEST_F(ShoeboxResolve, TempFilesNeverWriteThroughPlantedLinks) {
    WriteArchive(ArchiveBuilder().AddMember("title.bmp", "member").Build());
    WriteWholeFile("victim.txt", "precious");
    // Both spellings give a temporary name, and a link planted at each points at victim.txt, so a
    // write that followed a link would overwrite it.
    const std::string temp = ShoeboxTempFileName(0, static_cast<int32_t>(LzoMemberRecord("member").size()), "title.bmp");
    const std::string variant = ShoeboxTempFileName(0, static_cast<int32_t>(LzoMemberRecord("member").size()), "TITLE.BMP");
    const std::string victim = folder_.Path() + "/victim.txt";
    ASSERT_EQ(symlink(victim.c_str(), temp.c_str()), 0);
    ASSERT_EQ(symlink(victim.c_str(), variant.c_str()), 0);
    std::string result;
    ASSERT_EQ(Resolve("title.bmp", result), 1);
    // The answer replaces the link with a regular file holding the member, and the victim keeps
    // its content.
    EXPECT_EQ(result, temp);
    EXPECT_EQ(ReadWholeFile(temp), "member");
    EXPECT_FALSE(std::filesystem::is_symlink(temp));
    EXPECT_EQ(ReadWholeFile("victim.txt"), "precious");
    std::filesystem::remove(variant);
}

TEST_F(ShoeboxResolve, CallerBuffersMayHoldTheNameAndBoundTheAnswer) {
    WriteArchive(ArchiveBuilder().AddMember("title.bmp", "t").Build());
    char buffer[1024] = "gfx/title.bmp";
    {
        StdoutCapture capture;
        // The name and the answer share one 1024-byte buffer, so the name must be read before the
        // answer is written over it.
        ASSERT_EQ(ResolveShoeboxFile(&box_, buffer, buffer), 1);
    }
    EXPECT_EQ(std::string(buffer), box_.lastTempFile);
    EXPECT_EQ(ReadWholeFile(buffer), "t");

    char small[16] = "title.bmp";
    {
        StdoutCapture capture;
        // A 16-byte buffer cannot hold the temporary path, so the resolution answers 0 and leaves
        // an empty string.
        EXPECT_EQ(ResolveShoeboxFile(&box_, small, small), 0);
    }
    EXPECT_STREQ(small, "");

    box_.enabled = 0;
    std::strcpy(buffer, "title.bmp");
    {
        StdoutCapture capture;
        EXPECT_EQ(ResolveShoeboxFile(&box_, "title.bmp", buffer, sizeof buffer), 0);
    }
    EXPECT_STREQ(buffer, "title.bmp");  // a disabled record leaves the buffer alone
}

TEST_F(ShoeboxResolve, RecordsOwnTheirTempFilesIndependently) {
    WriteArchive(ArchiveBuilder().AddMember("song.mp3", "music").AddMember("title.bmp", "image").Build());
    std::string music;
    std::string image;
    std::string otherTemp;
    {
        Shoebox musicBox;
        musicBox.archivePath = "game.sbx";
        StdoutCapture capture;
        ASSERT_EQ(ResolveShoeboxFile(&musicBox, "song.mp3", music), 1);
        ASSERT_EQ(ResolveShoeboxFile(&box_, "title.bmp", image), 1);
        EXPECT_EQ(ReadWholeFile(music), "music");
        EXPECT_EQ(ReadWholeFile(image), "image");
        otherTemp = music;
    }
    EXPECT_FALSE(PathExists(otherTemp));  // freeing a record removes its file
    EXPECT_TRUE(PathExists(image));
}

TEST_F(ShoeboxResolve, ConfigureShoeboxesResetsBothRecords) {
    WriteArchive(ArchiveBuilder().AddMember("title.bmp", "t").AddMember("song.mp3", "m").Build());
    Shoebox music;
    music.archivePath = "game.sbx";
    Shoebox* const saved[2] = {gGeneralShoebox, gMusicShoebox};
    gGeneralShoebox = &box_;
    gMusicShoebox = &music;
    std::string image;
    std::string song;
    {
        StdoutCapture capture;
        ASSERT_EQ(ResolveShoeboxFile(&box_, "title.bmp", image), 1);
        ASSERT_EQ(ResolveShoeboxFile(&music, "song.mp3", song), 1);
    }
    // Both records are switched off first, so the checks below show that configuring enables them
    // again.
    box_.enabled = 0;
    music.enabled = 0;
    // Configuring sets each record's archive path and removes the temporary files both records
    // held.
    ConfigureShoeboxes(BasicString("general.sbx"), BasicString("music.sbx"));
    EXPECT_EQ(box_.archivePath, "general.sbx");
    EXPECT_EQ(music.archivePath, "music.sbx");
    EXPECT_EQ(box_.enabled, 1);
    EXPECT_EQ(music.enabled, 1);
    EXPECT_FALSE(PathExists(image));
    EXPECT_FALSE(PathExists(song));
    gGeneralShoebox = saved[0];
    gMusicShoebox = saved[1];
}

}  // namespace
