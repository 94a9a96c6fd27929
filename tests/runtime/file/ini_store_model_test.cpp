// The INI store against the store it replaced, which found sections and keys by scanning them
// in order: seeded files and seeded runs of changes and removals give the same saved bytes and
// the same look-ups.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "runtime/file/ini_store.h"
#include "text_file_scratch.h"

namespace {

// The scanning store, on texts as the store keeps them: a stored text ends at its first zero
// byte, and a match compares every byte of the looked-for text with only A to Z folded.
struct ModelStore {
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
    };
    std::vector<Section> sections;

    static std::string Stored(const std::string& text) { return text.substr(0, text.find('\0')); }
    static bool Same(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        for (size_t i = 0; i < a.size(); ++i) {
            if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
        }
        return true;
    }
    int FindSection(const std::string& name) const {
        for (size_t i = 0; i < sections.size(); ++i) {
            if (Same(sections[i].name, name)) return static_cast<int>(i);
        }
        return -1;
    }
    template <typename T>
    static void RemoveByLast(std::vector<T>& items, size_t i) {
        if (i + 1 != items.size()) items[i] = std::move(items.back());
        items.pop_back();
    }

    std::string Lookup(const std::string& section, const std::string& key) const {
        const int s = FindSection(section);
        if (s < 0) return "NO_DATA";
        for (const auto& entry : sections[static_cast<size_t>(s)].entries) {
            if (Same(entry.first, key)) return entry.second;
        }
        return "NO_DATA";
    }

    // Put on texts the store accepts.
    void Put(const std::string& section, const std::string& key, const std::string& value) {
        int s = FindSection(section);
        if (key.empty()) {
            if (s >= 0) RemoveByLast(sections, static_cast<size_t>(s));
            return;
        }
        if (s < 0) {
            sections.push_back({Stored(section), {}});
            s = static_cast<int>(sections.size()) - 1;
        }
        auto& entries = sections[static_cast<size_t>(s)].entries;
        for (size_t e = 0; e < entries.size(); ++e) {
            if (!Same(entries[e].first, key)) continue;
            if (value.empty()) {
                RemoveByLast(entries, e);
            } else {
                entries[e].second = Stored(value);
            }
            return;
        }
        entries.emplace_back(Stored(key), Stored(value));
    }

    std::string Saved() const {
        std::string out;
        for (const Section& section : sections) {
            out += "[" + section.name + "]\r\n";
            for (const auto& entry : section.entries) out += entry.first + "=" + entry.second + "\r\n";
        }
        return out;
    }
};

BasicString Bytes(const std::string& s) {
    BasicString text("");
    text.AppendBytes(s.data(), static_cast<uint32_t>(s.size()));
    return text;
}

// Names and keys from a few letters in both cases, so that many of them match each other;
// now and then a zero byte, which ends the stored text but not the looked-for one.
std::string SeededName(std::mt19937& random) {
    static const char letters[] = "aAbBc";
    std::string name;
    for (uint32_t n = 1 + random() % 3; n > 0; --n) name += letters[random() % 5];
    if (random() % 40 == 0) name += std::string("\0x", 2);
    return name;
}

// A seeded file: headers (repeated names, the empty header), key lines with duplicate keys,
// comments and blank lines.
std::string SeededFile(std::mt19937& random) {
    std::string text;
    for (uint32_t n = random() % 30; n > 0; --n) {
        switch (random() % 6) {
            case 0: text += "[" + SeededName(random) + "]\n"; break;
            case 1: text += "[]\n"; break;
            case 2: text += "; note\n\n"; break;
            default: text += SeededName(random) + "=" + std::to_string(random() % 100) + "\n"; break;
        }
    }
    return text;
}

}  // namespace

TEST(IniStoreModel, SameSavedBytesAndLookupsAsTheScanningStore) {
    TextFileScratch scratch;
    std::mt19937 random(20261215);
    const std::string path = scratch.Path("model.ini");
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        IniStore store;
        store.Load(scratch.Write("model.ini", SeededFile(random)).c_str());
        ModelStore model;
        for (const IniSection& section : store.Sections()) {
            model.sections.push_back({section.name.CStr(), {}});
            for (const IniEntry& entry : section.entries) model.sections.back().entries.emplace_back(entry.key.CStr(), entry.value.CStr());
        }
        for (int step = 0; step < 120; ++step) {
            const std::string section = random() % 20 == 0 ? "" : SeededName(random);
            const uint32_t what = random() % 10;
            const std::string key = what == 0 ? "" : SeededName(random);
            const std::string value = what == 1 ? "" : std::to_string(random() % 1000);
            if (store.CanStore(Bytes(section), Bytes(key), Bytes(value))) {
                ASSERT_TRUE(store.Put(Bytes(section), Bytes(key), Bytes(value)));
                model.Put(section, key, value);
            }
            const std::string askSection = SeededName(random), askKey = SeededName(random);
            ASSERT_EQ(std::string(store.Lookup(Bytes(askSection), Bytes(askKey)).CStr()), model.Lookup(askSection, askKey)) << step;
        }
        store.SetDirty(true);
        ASSERT_TRUE(store.Save());
        ASSERT_EQ(TextFileScratch::ReadPath(path), model.Saved());
    }
}
