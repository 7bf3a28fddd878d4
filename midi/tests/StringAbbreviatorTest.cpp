#include "midi/StringAbbreviator.h"
#include "midi/Utf8Text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

StringAbbreviator& Abbreviator()
{
    return StringAbbreviator::Get();
}

} // namespace

TEST(StringAbbreviator, TheServerDictionaryIsThereFromTheStart)
{
    const std::pair<const char*, const char*> words[] = {
        {"filter", "Flt."},     {"frequency", "Freq."}, {"mixer", "Mix."},         {"velocity", "Vel."},
        {"envelope", "Env."},   {"portamento", "Port."}, {"operator", "Op."},      {"oscillator", "Osc."},
        {"timbre", "Tmb"},      {"effect", "FX"},        {"unison", "Uni."},       {"cutoff", "Cut."},
        {"resonance", "Res."},  {"attack", "Atk."},      {"decay", "Dec."},        {"sustain", "Sus."},
        {"release", "Rel."},    {"sense", "Sen."},       {"bypass", "Byp."},       {"mono", "Mno"},
        {"monitor", "Mon."},    {"select", "Sel."},      {"delete", "Del."},       {"auto", "Aut."},
        {"metronome", "Metr."}, {"solo", "Sol."},        {"mute", "Mut."},         {"volume", "Vol."},
        {"modulation", "Mod."}, {"amplifier", "Amp."},   {"octave", "Oct."},       {"destination", "Dst."},
        {"detune", "Det."},     {"audio", "Aud."},       {"stereo", "Ster."},
    };
    for (const auto& [word, abbreviation] : words)
        EXPECT_EQ(Abbreviator().AbbreviateKnown(word), abbreviation) << word;
    EXPECT_EQ(Abbreviator().AbbreviateKnown("FILTER"), "Flt.") << "looked up lower-cased";
    EXPECT_EQ(Abbreviator().AbbreviateKnown("Filters"), "Filters");
}

TEST(StringAbbreviator, TheFirstRegistrationOfAWordWins)
{
    Abbreviator().AddAbbreviation("Filter", "Fil");
    EXPECT_EQ(Abbreviator().AbbreviateKnown("filter"), "Flt.");
    Abbreviator().AddAbbreviation("GRANULAR", "Gran.");
    Abbreviator().AddAbbreviation("granular", "Gr.");
    EXPECT_EQ(Abbreviator().AbbreviateKnown("Granular"), "Gran.");
}

TEST(StringAbbreviator, EveryThreadSeesTheWholeDictionaryOnFirstUse)
{
    // Nothing in this process has touched the abbreviator yet when run on its own:
    // threads racing for the first use must all find the words.
    std::atomic<bool> go{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            if (StringAbbreviator::Get().Abbreviate("Metronome Volume", 8) != "MetrVol")
                wrong.fetch_add(1);
        });
    go.store(true);
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(StringAbbreviator, WordLevels)
{
    struct Case {
        const char* word;
        const char* medium;
        const char* hard;
    } cases[] = {
        {"Level", "Lvl", "L."},
        {"Rhythm", "Rhythm", "R."},  // no inner lower-case vowel
        {"EAgle", "EAgle", "E."},    // an upper-case vowel stays, and so does the last character
        {"Band12", "Bnd12", "B12."},
        {"Oscillator", "Osc.", "O."},
        {"ab", "ab", "a."},
        {"x", "x", "x"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Abbreviator().AbbreviateMedium(c.word), c.medium) << c.word;
        EXPECT_EQ(StringAbbreviator::AbbreviateHard(c.word), c.hard) << c.word;
    }
}

TEST(StringAbbreviator, Abbreviate)
{
    struct Case {
        const char* text;
        int n;
        const char* expected;
    } cases[] = {
        {"Filter Cutoff Frequency", 30, "Filter Cutoff Frequency"},  // fits: unchanged
        {"a  b", 4, "a  b"},                                         // spaces kept, never joined
        {"Filter Cutoff Frequency", -1, "Filter Cutoff Frequency"},
        {"Filter Cutoff Frequency", 20, "FltCutoffFrequency"},       // only the first word shortened
        {"Osc 1 Level", 9, "Osc1Level"},                             // number glued to its name
        {"Band 1 2", 5, "Bnd12"},                                    // one word Band12
        {"Metronome Volume", 8, "MetrVol"},                          // the last word loses its "."
        {"Amount Level Depth", 5, "ALDep"},                          // nothing fits: hard forms, cut
        {"Filter Envelope 2", 4, "FE2"},                             // the last word goes hard for its digit
        {"Amount Level Depth", 0, ""},
        {"    ", 2, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Abbreviator().Abbreviate(c.text, c.n), c.expected) << '"' << c.text << "\" in " << c.n;
}

// Names in scripts of more than one byte a character (Japanese, accented letters) are
// fitted in characters and never cut inside one: a display shows whole characters.
TEST(StringAbbreviator, NamesOfLongerCharactersAreFittedInWholeCharacters)
{
    const std::string volume = "\xE9\x9F\xB3\xE9\x87\x8F";                  // 音量
    const std::string frequency = "\xE5\x91\xA8\xE6\xB3\xA2\xE6\x95\xB0";  // 周波数
    const std::string loudness = "Lautst\xC3\xA4rke", over = "\xC3\x9C" "ber";  // Lautstärke, Über
    struct Case {
        std::string text;
        int n;
        std::string expected;
    } cases[] = {
        {volume, 2, volume},                                        // fits in its two characters
        {volume + " " + frequency, 3, "\xE9\x9F\xB3\xE5\x91\xA8\xE6\xB3\xA2"},  // 音周波
        {volume + " " + frequency + " 2", 4, "\xE9\x9F\xB3\xE5\x91\xA8" "2"},       // 音周2
        {loudness + " " + over, 6, "L" + over},                     // LÜber
        {"\xF0\x9F\x8E\xB9 Piano Level", 5, "\xF0\x9F\x8E\xB9PLvl"},
    };
    for (const Case& c : cases) {
        const std::string got = Abbreviator().Abbreviate(c.text, c.n);
        EXPECT_EQ(got, c.expected) << c.text << " in " << c.n;
        EXPECT_EQ(Utf8FromBytes(got), got) << "well-formed: " << c.text;
        EXPECT_LE(Utf8Length(got), std::size_t(c.n));
    }
    EXPECT_EQ(StringAbbreviator::AbbreviateHard(over + "2"), over.substr(0, 2) + "2.");
    EXPECT_EQ(StringAbbreviator::AbbreviateHard(volume), "\xE9\x9F\xB3.");
    EXPECT_EQ(StringAbbreviator::AbbreviateHard("\xE9\x9F\xB3"), "\xE9\x9F\xB3") << "one character";
}
