// The INI store: reading the text format, looking up, changing, saving and the refusal of texts
// the format cannot hold; files come from a scratch directory or a packed archive.
#include <gtest/gtest.h>

#include <string>

#include "runtime/archive/shoebox.h"
#include "runtime/file/ini_store.h"
#include "runtime/file/scratch_folder.h"
#include "text_file_scratch.h"

namespace {

// Sections and entries in store order, "[name] key=value key=value | [name] ...".
std::string Dump(const IniStore& store) {
    std::string out;
    for (const IniSection& section : store.Sections()) {
        if (!out.empty()) out += " | ";
        out += std::string("[") + section.name.CStr() + "]";
        for (const IniEntry& entry : section.entries) out += std::string(" ") + entry.key.CStr() + "=" + entry.value.CStr();
    }
    return out;
}

// Points gGeneralShoebox at an archive while it lives.
class GeneralArchive {
public:
    // The old global is captured in the initializer list before the body installs box_, so the
    // destructor can put it back.
    explicit GeneralArchive(const std::string& path) : saved_(gGeneralShoebox) {
        // Only archivePath is set; every other Shoebox member keeps its default.
        box_.archivePath = path;
        gGeneralShoebox = &box_;
    }
    // Restoring here keeps gGeneralShoebox from pointing into a destroyed member once the helper
    // goes out of scope.
    ~GeneralArchive() { gGeneralShoebox = saved_; }

private:
    // Held by value, so the global points into this object for its whole lifetime.
    Shoebox box_;
    Shoebox* saved_;
};

// gtest builds a fresh fixture for each test, so each test gets its own TextFileScratch, and names
// such as test.ini can repeat across tests.
class IniStoreTest : public testing::Test {
protected:
    // A store loaded from a file holding `text`.
    void LoadText(IniStore& store, const std::string& text, const std::string& name = "test.ini") {
        // Write returns the full path of the written file and Load receives it, so FileName later
        // holds that full path, which the refusal messages are checked against.
        store.Load(scratch.Write(name, text).c_str());
    }
    TextFileScratch scratch;
};

TEST_F(IniStoreTest, ReadsTheTextFormat) {
    struct Case {
        const char* text;
        const char* sections;
    };
    // Blanks around the key and around '=' are trimmed, but a value's trailing blanks stay.
    // Trailing tabs and control bytes go, while a high byte and an inner CR stay. Lines with no
    // '=', or with an empty value, are skipped, and ';' lines are comments. An empty key is kept,
    // as in '=v'.
    const Case cases[] = {
        {"  key =  value  ", "[] key=value  "},
        {"key=value\t", "[] key=value"},
        {"key=value ; note", "[] key=value ; note"},
        {" ; note\n;k=v", ""},
        {"key value\nkey\nkey=\nkey=   \n=v", "[] =v"},
        {"a=1\n[S]\nb=2", "[] a=1 | [S] b=2"},
        {"[ Level ]\nk=v", "[Level] k=v"},
        {"[na me]\nk=v", "[na] k=v"},
        {"[x]]\nk=v", "[x]] k=v"},
        {"[A]\n[B]\nk=v", "[B] k=v"},
        {"[A]\nk=1\n[]\nj=2", "[A] k=1 | [A] j=2"},
        {"[A]\nk=1\n[ ]\nj=2\n[=\nl=3", "[A] k=1 | [A] j=2 | [A] l=3"},
        {"[S]\r\nk=v\r\nK=w\r\n", "[S] k=v K=w"},
        {"[S]\nk\t=\tv\xE9 \x01\x1f", "[S] k=v\xE9 "},
        {"[S]\n\n   \n\t[T]\nk=v", "[T] k=v"},
        {"[S]\nk=v\n[S]\nk=w", "[S] k=v | [S] k=w"},
        {"k=a\rb", "[] k=a\rb"},
        {"k=\x01\x02\nj=\t\x1f\nl=1", "[] l=1"},  // a value of control bytes is empty, and not read
    };
    // Headers are trimmed and cut at a blank ('[na me]' gives na); in '[x]]' the name is 'x]'. A
    // header with no entries before the next header leaves nothing. '[]', '[ ]' and '[=' each
    // start a further section bearing the previous name. Repeated headers stay as separate
    // sections.
    for (const Case& c : cases) {
        IniStore store;
        LoadText(store, c.text);
        EXPECT_EQ(Dump(store), c.sections) << c.text;
        // However many lines are dropped or merged, loading leaves the changed mark clear, so a
        // Save right after a Load writes nothing.
        EXPECT_FALSE(store.IsDirty());
    }
}

TEST_F(IniStoreTest, LongLinesAreCutAt1024Bytes) {
    IniStore store;
    // 'k=' plus 1100 x is 1102 bytes: the first 1024 give k with 1022 x, and the remaining 78 x
    // have no '=' and are dropped. 'j=' plus 1022 y is exactly 1024 bytes, so '=z' is read as a
    // line with an empty key and value z.
    LoadText(store, "k=" + std::string(1100, 'x') + "\nj=" + std::string(1022, 'y') + "=z");
    // The rest of each long line is read as a line of its own: 'xxx...' has no '=', '=z' does.
    EXPECT_EQ(Dump(store), "[] k=" + std::string(1022, 'x') + " j=" + std::string(1022, 'y') + " =z");
}

TEST_F(IniStoreTest, LookupTakesTheFirstMatchIgnoringCase) {
    IniStore store;
    // The '[]' header after [A] makes a second section named A that holds j.
    LoadText(store, "[Game]\nLevel=3\nlevel=4\n[game]\nScore=9\n[A]\nk=1\n[]\nj=2");
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // 'game'/'LEVEL' finds 3 from the first of the two case-variant keys. 'score' sits only in the
    // second [game] section and 'j' only in the second A section, yet both answer NO_DATA, so only
    // the first section whose name matches is searched. A miss answers the text NO_DATA.
    const Case cases[] = {
        {"game", "LEVEL", "3"}, {"GAME", "score", "NO_DATA"}, {"A", "j", "NO_DATA"},
        {"a", "K", "1"},        {"missing", "k", "NO_DATA"},  {"", "k", "NO_DATA"},
    };
    for (const Case& c : cases) EXPECT_STREQ(store.Lookup(c.section, c.key).CStr(), c.value) << c.section << "/" << c.key;
    IniStore empty;
    // A store that never loaded anything answers the same NO_DATA text.
    EXPECT_STREQ(empty.Lookup("", "").CStr(), "NO_DATA");
}

TEST_F(IniStoreTest, SaveWritesHeadersAndPairsWithCrLf) {
    IniStore store;
    // The comment and the blank lines are not kept, so the saved text starts at the first header.
    LoadText(store, "; comment\n\n[S]\nb=2\na=1\n\n[T]\nx = y z \n");
    EXPECT_TRUE(store.Put("S", "c", "3"));
    EXPECT_TRUE(store.Put("s", "B", "20"));  // the key keeps the letters it was stored with
    EXPECT_TRUE(store.Put("New", "k", ""));  // an empty value is written, and dropped on reading
    store.Save();
    // Changing b replaces its value in place, so b stays ahead of a. The new key c goes after its
    // section's entries, the new section New goes after every other section, and each line ends in
    // CR LF.
    EXPECT_EQ(scratch.Read("test.ini"), "[S]\r\nb=20\r\na=1\r\nc=3\r\n[T]\r\nx=y z \r\n[New]\r\nk=\r\n");
    EXPECT_FALSE(store.IsDirty()) << "a successful save clears the changed mark";

    IniStore again;
    again.Load(scratch.Path("test.ini").c_str());
    // On reading back, New's only entry has an empty value and is dropped, and a header left with
    // no entries is dropped along with it.
    EXPECT_EQ(Dump(again), "[S] b=20 a=1 c=3 | [T] x=y z ");
}

TEST_F(IniStoreTest, PutSetsAddsAndRemoves) {
    IniStore store;
    store.Put("S", "a", "1");
    store.Put("S", "b", "2");
    store.Put("S", "c", "3");
    EXPECT_EQ(Dump(store), "[S] a=1 b=2 c=3");
    store.Put("S", "A", "");  // removed: the last entry takes its place
    // Removal swaps the last entry into the freed slot rather than shifting the rest, so after
    // removing a from a, b, c the order is c, b.
    EXPECT_EQ(Dump(store), "[S] c=3 b=2");
    store.Put("T", "x", "1");
    store.Put("U", "y", "2");
    // The mark is cleared so the next check shows whether removing a section sets it.
    store.SetDirty(false);
    store.Put("s", "", "anything");  // removes the section: the last section takes its place
    EXPECT_EQ(Dump(store), "[U] y=2 | [T] x=1");
    // Removing the whole section S left the changed mark clear.
    EXPECT_FALSE(store.IsDirty());
    // An empty key names a section to remove; when no such section exists, nothing changes.
    store.Put("missing", "", "");
    EXPECT_EQ(Dump(store), "[U] y=2 | [T] x=1");
    store.Put("U", "y", "");
    // Removing the last entry keeps the section in the store, empty, unlike loading, which drops
    // headers that have no entries.
    EXPECT_EQ(Dump(store), "[U] | [T] x=1");
    // Removing an entry, unlike removing a section, sets the mark.
    EXPECT_TRUE(store.IsDirty());
    store.SetDirty(false);  // nothing to save: the store has no file
}

TEST_F(IniStoreTest, PutRefusesTextsTheFileCannotHold) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        bool stored;
    };
    // Refused: a key holding '=', a blank, a tab or a line break, or starting with '[' or ';', and
    // any CR or LF in a value or section name. Accepted: ';' and '[' after a key's first byte, '='
    // and '[' in a value, and ']' in a section name.
    const Case cases[] = {
        {"S", "a=b", "v", false},  {"S", "[k]", "v", false},  {"S", ";k", "v", false},
        {"S", "k k", "v", false},  {"S", "k\tk", "v", false}, {"S", "k\n", "v", false},
        {"S", "k", "v\nk2=w", false}, {"S", "k", "v\r", false}, {"S\n[T]", "k", "v", false},
        {"S", "a;b", "v", true},   {"S", "a[b]", "v", true},  {"S", "k", "x=y", true},
        {"S", "k", "[x] ;y", true}, {"S]", "k", "v", true},
    };
    int fileNumber = 0;
    for (const Case& c : cases) {
        // Each case gets its own file that does not exist yet, so Load gives an empty store named
        // after it and Save creates the file.
        const std::string path = scratch.Path("put" + std::to_string(++fileNumber) + ".ini");
        IniStore store;
        store.Load(path.c_str());
        EXPECT_EQ(store.Put(c.section, c.key, c.value), c.stored) << c.key << "/" << c.value;
        if (!c.stored) {
            // A refusal adds no section, even an empty one, and sets no mark.
            EXPECT_EQ(Dump(store), "") << c.key;
            EXPECT_FALSE(store.IsDirty());
            continue;
        }
        store.Save();
        IniStore reread;
        reread.Load(path.c_str());
        // An accepted text must survive a save and a reload unchanged; key 'a;b', for instance,
        // does not read back as a comment.
        EXPECT_EQ(Dump(reread), Dump(store)) << c.key << "/" << c.value;
        store.SetDirty(false);
    }
}

// A refused Put says why on standard output, naming the store's file.
TEST_F(IniStoreTest, ARefusedPutSaysWhy) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* reason;
    };
    // The unnamed section is refused here because the loaded file already begins with [A].
    const Case cases[] = {
        {"S T", "k", "v", "the section name holds a blank, \"=\" or a line break"},
        {"S", ";k", "v", "the key starts with \"[\" or \";\""},
        {"S", "k=", "v", "the key holds a blank, \"=\" or a line break"},
        {"S", "k", " v", "the value starts with a blank"},
        {"S", "k", "v\r\nw", "the value holds a line break"},
        {"S", "k", "v\t", "the value ends with a control byte"},
        {"", "k", "v", "a section without a name can only be the first"},
    };
    IniStore store;
    LoadText(store, "[A]\nk=1\n");
    for (const Case& c : cases) {
        // Output is captured around each Put on its own, so every message is checked alone and
        // must be exactly one line.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(store.Put(c.section, c.key, c.value)) << c.reason;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "INI entry of " + scratch.Path("test.ini") + " not stored: " + c.reason + "\n");
    }
    testing::internal::CaptureStdout();
    // An accepted Put prints nothing.
    EXPECT_TRUE(store.Put("A", "k", "2"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Clearing the mark keeps the store's destruction, which saves a changed store, from rewriting
    // test.ini.
    store.SetDirty(false);
}

// Put accepts exactly what a save and a load give back byte for byte, through two saves; what
// it refuses leaves the store as it was.
TEST_F(IniStoreTest, WhatPutAcceptsReadsBackByteForByte) {
    struct Case {
        const char* label;
        const char* before;  // the file's text when the store is loaded
        std::string section;
        std::string key;
        std::string value;
        bool stored;
    };
    const std::string longest(1022, 'v');  // "k=" and 1022 bytes: a line of 1024
    // 'k=' plus 1023 v would be a 1025-byte line and is refused. 'k=' plus 1020 x fills 1024 bytes
    // with 'ad', so 'min=1' would read back as a new entry; that is refused too. '[' plus 1022 s
    // plus ']' is 1024 bytes and fits. An unnamed section is accepted only where the file's first
    // lines already form it.
    const Case cases[] = {
        {"plain", "", "S", "k", "v", true},
        {"value with = and ;", "", "S", "k", "a=b ; c", true},
        {"value with inner blanks", "", "S", "k", "a b\tc", true},
        {"trailing spaces", "", "S", "k", "v  ", true},
        {"delete and high bytes", "", "S", "k", "\x7f\xe9\xff", true},
        {"control byte inside the key", "", "S", "k\x01", "v", true},
        {"brackets in the section", "", "[S]]", "k", "v", true},
        {"comment mark in the section", "", ";S", "k", "v", true},
        {"line of 1024 bytes", "", "S", "k", longest, true},
        {"header of 1024 bytes", "", std::string(1022, 's'), "k", "v", true},
        {"unnamed first section", "", "", "k", "v", true},
        {"unnamed section that is first", "j=1\n[A]\nk=1", "", "j", "2", true},
        {"blank in the section", "", "S T", "k", "v", false},
        {"tab in the section", "", "S\tT", "k", "v", false},
        {"= in the section", "", "S=T", "k", "v", false},
        {"leading blank in the section", "", " S", "k", "v", false},
        {"line feed in the section", "", "S\n", "k", "v", false},
        {"unnamed section after another", "[A]\nk=1", "", "j", "2", false},
        {"leading blank in the value", "", "S", "k", " v", false},
        {"leading tab in the value", "", "S", "k", "\tv", false},
        {"trailing tab in the value", "", "S", "k", "v\t", false},
        {"trailing control byte", "", "S", "k", "v\x1f", false},
        {"only control bytes", "", "S", "k", "\x01\x02", false},
        {"line of 1025 bytes", "", "S", "k", longest + "v", false},
        {"tail that reads as a key", "", "S", "k", std::string(1020, 'x') + "admin=1", false},
        {"header of 1025 bytes", "", std::string(1023, 's'), "k", "v", false},
    };
    int fileNumber = 0;
    for (const Case& c : cases) {
        // An empty 'before' still writes an existing, empty file.
        const std::string path = scratch.Write("trip" + std::to_string(++fileNumber) + ".ini", c.before);
        IniStore store;
        store.Load(path.c_str());
        // Snapshot of the loaded state, so a refusal can be shown to leave the store exactly as it
        // was.
        const std::string loaded = Dump(store);
        EXPECT_EQ(store.Put(c.section.c_str(), c.key.c_str(), c.value.c_str()), c.stored) << c.label;
        if (!c.stored) {
            EXPECT_EQ(Dump(store), loaded) << c.label;
            EXPECT_FALSE(store.IsDirty()) << c.label;
            continue;
        }
        store.Save();
        store.SetDirty(false);
        // Each reread store is marked changed, so its destruction at the end of the round saves it
        // again. The second round reads that second save, which shows that a saved file reads back
        // to itself.
        for (int save = 1; save <= 2; ++save) {
            IniStore reread;
            reread.Load(path.c_str());
            EXPECT_EQ(Dump(reread), Dump(store)) << c.label << ", save " << save;
            // The value must match byte for byte, trailing blanks and high bytes included, not
            // only in the dump.
            EXPECT_EQ(reread.Lookup(c.section.c_str(), c.key.c_str()).CStr(), c.value) << c.label << ", save " << save;
            reread.SetDirty(true);  // saved again as it was read
        }
    }
}

TEST_F(IniStoreTest, AMissingFileKeepsItsNameAndIsCreatedBySaving) {
    IniStore store;
    // Loading a file that does not exist still records its name, which a later Save uses to create
    // it.
    store.Load(scratch.Path("new.ini").c_str());
    EXPECT_STREQ(store.FileName().CStr(), scratch.Path("new.ini").c_str());
    EXPECT_STREQ(store.Lookup("S", "k").CStr(), "NO_DATA");
    store.Save();  // not dirty: nothing is written
    EXPECT_FALSE(scratch.Exists("new.ini"));
    store.Put("S", "k", "v");
    store.Save();
    EXPECT_EQ(scratch.Read("new.ini"), "[S]\r\nk=v\r\n");
    store.SetDirty(false);
}

// A store saves to the file it was loaded from, whatever the working folder is by then, and a
// successful save clears the changed mark, so nothing is written twice.
TEST_F(IniStoreTest, SavesToTheFileItWasLoadedFromWhereverTheProgramIsNow) {
    // By what the test checks, a ScratchFolder makes a fresh working folder for as long as it
    // lives.
    ScratchFolder loadedIn;
    WriteWholeFile("options.ini", "[S]\nk=1\n");
    IniStore store;
    // Loaded by a relative name; the save must reach the file this name meant at load time.
    store.Load("options.ini");
    store.Put("S", "k", "2");
    {
        ScratchFolder elsewhere;
        WriteWholeFile("options.ini", "shipped with the program");
        StdoutCapture capture;
        // Another options.ini sits in the current folder, and it must stay untouched.
        EXPECT_TRUE(store.Save());
        EXPECT_FALSE(store.IsDirty());
        store.Release();  // the exit clean-up: nothing left to save
        // A single save message shows that Release, coming after a successful Save, writes nothing
        // more.
        EXPECT_EQ(capture.Take(), "ok, write mode - simply fopen now (1)\n") << "one save";
        EXPECT_EQ(ReadWholeFile("options.ini"), "shipped with the program");
    }
    // Back in loadedIn, the first file holds the changed value with CR LF endings.
    EXPECT_EQ(ReadWholeFile("options.ini"), "[S]\r\nk=2\r\n");
}

TEST_F(IniStoreTest, PutsBeforeAnyLoadAreNeverSaved) {
    IniStore store;
    // Without a Load the store has no file name, so Save has nowhere to write.
    store.Put("S", "k", "v");
    store.Save();
    EXPECT_STREQ(store.FileName().CStr(), "");
}

TEST_F(IniStoreTest, OpenSavesTheChangedStoreFirst) {
    IniStore store;
    store.Open(scratch.Write("first.ini", "[S]\nk=1\n").c_str());
    store.Put("S", "k", "2");
    // Open writes the changed first store before it loads second.ini, and the newly loaded store
    // starts unmarked.
    store.Open(scratch.Write("second.ini", "[T]\nj=3\n").c_str());
    EXPECT_EQ(scratch.Read("first.ini"), "[S]\r\nk=2\r\n");
    EXPECT_EQ(Dump(store), "[T] j=3");
    EXPECT_FALSE(store.IsDirty());
    // After Open the section list starts at 8 slots and grows by 16.
    EXPECT_EQ(store.Sections().GrowthStep(), 16);
    EXPECT_EQ(store.Sections().FirstCapacity(), 8);
}

TEST_F(IniStoreTest, DestroyingAChangedStoreSavesIt) {
    {
        IniStore store;
        store.Load(scratch.Path("scene.ini").c_str());
        // No Save is called; the store's destruction at the end of the block writes scene.ini and
        // creates it.
        store.Put("S", "k", "v");
    }
    EXPECT_EQ(scratch.Read("scene.ini"), "[S]\r\nk=v\r\n");
}

TEST_F(IniStoreTest, AnArchiveMemberIsSavedUnderTheProgramsName) {
    // The archive member is named settings.ini in lower case, while the program asks for
    // Settings.INI.
    GeneralArchive archive(scratch.WriteArchive("data.sbx", "settings.ini", "[Audio]\nvolume=7\n"));
    const std::string programName = scratch.Path("Settings.INI");
    IniStore store;
    store.Load(programName.c_str());
    EXPECT_STREQ(store.Lookup("audio", "VOLUME").CStr(), "7");
    // FileName keeps the name the program passed, not the member's name.
    EXPECT_STREQ(store.FileName().CStr(), programName.c_str());
    store.Put("Audio", "volume", "3");
    store.Save();
    // The save goes to a plain file at the program's path, not into the archive.
    EXPECT_EQ(TextFileScratch::ReadPath(programName), "[Audio]\r\nvolume=3\r\n");
    store.SetDirty(false);
}

TEST_F(IniStoreTest, FlushWritesTheGlobalStore) {
    gIni->Open(scratch.Write("global.ini", "[S]\nk=1\n").c_str());
    gIni->Put("S", "k", "2");
    // FlushIniStore writes the changed global store to the file it opened.
    FlushIniStore();
    EXPECT_EQ(scratch.Read("global.ini"), "[S]\r\nk=2\r\n");
    // ReleaseIniStore empties the sections, forgets the name and clears the mark, so the global
    // store is empty for later tests.
    ReleaseIniStore();
    EXPECT_EQ(gIni->Sections().Count(), 0);
    EXPECT_STREQ(gIni->FileName().CStr(), "");
    EXPECT_FALSE(gIni->IsDirty());
}

}  // namespace
