#include "midi/StringAbbreviator.h"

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
