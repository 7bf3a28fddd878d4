#include "midi/StringAbbreviator.h"

#include "midi/DisplayText.h"
#include "midi/FileSystem.h"
#include "midi/StringUtils.h"
#include "midi/Utf8Text.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

// The server's dictionary, in the order it is registered.
const char* const kServerWords[][2] = {
    {"filter", "Flt."},      {"frequency", "Freq."}, {"mixer", "Mix."},       {"velocity", "Vel."},
    {"envelope", "Env."},    {"portamento", "Port."}, {"operator", "Op."},    {"oscillator", "Osc."},
    {"timbre", "Tmb"},       {"effect", "FX"},        {"unison", "Uni."},     {"cutoff", "Cut."},
    {"resonance", "Res."},   {"attack", "Atk."},      {"decay", "Dec."},      {"sustain", "Sus."},
    {"release", "Rel."},     {"sense", "Sen."},       {"bypass", "Byp."},     {"mono", "Mno"},
    {"monitor", "Mon."},     {"select", "Sel."},      {"delete", "Del."},     {"auto", "Aut."},
    {"metronome", "Metr."},  {"solo", "Sol."},        {"mute", "Mut."},       {"volume", "Vol."},
    {"modulation", "Mod."},  {"amplifier", "Amp."},   {"octave", "Oct."},     {"destination", "Dst."},
    {"detune", "Det."},      {"audio", "Aud."},       {"stereo", "Ster."},
};

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool AllDigits(const std::string& word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), IsDigit);
}

bool HasDigit(const std::string& word)
{
    return std::any_of(word.begin(), word.end(), IsDigit);
}

bool EndsInVanishing(const std::string& word)
{
    return !word.empty() && (word.back() == ' ' || word.back() == '.');
}

// The length of the words joined, in characters: a final space or full stop vanishes
// when joining.
int JoinedLength(const std::vector<std::string>& words)
{
    int length = 0;
    for (const auto& w : words)
        length += int(Utf8Length(w)) - (EndsInVanishing(w) ? 1 : 0);
    return length;
}

// Words split at spaces, with a number glued to the name before it ("Osc 1" -> "Osc1").
std::vector<std::string> NameWords(const std::string& text)
{
    std::vector<std::string> words;
    for (auto& word : Split(text, ' ')) {
        if (AllDigits(word) && !words.empty() && !AllDigits(words.back()))
            words.back() += word;
        else
            words.push_back(std::move(word));
    }
    return words;
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string out;
    for (const auto& w : words) {
        std::string word = Lower(w);
        if (!word.empty())
            word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
        if (EndsInVanishing(word))
            word.pop_back();
        out += word;
    }
    return out;
}

} // namespace

StringAbbreviator::StringAbbreviator()
{
    for (const auto& entry : kServerWords)
        m_Words.emplace(Lower(entry[0]), entry[1]);
}

StringAbbreviator& StringAbbreviator::Get()
{
    static StringAbbreviator instance;
    return instance;
}

void StringAbbreviator::AddAbbreviation(const std::string& word, const std::string& abbreviation)
{
    std::unique_lock<std::shared_mutex> hold(m_Lock);
    m_Words.emplace(Lower(word), abbreviation);
}

std::string StringAbbreviator::AbbreviateKnown(const std::string& word) const
{
    std::shared_lock<std::shared_mutex> hold(m_Lock);
    const auto found = m_Words.find(Lower(word));
    return found == m_Words.end() ? word : found->second;
}

std::string StringAbbreviator::AbbreviateMedium(const std::string& word) const
{
    const std::string known = AbbreviateKnown(word);
    if (known != word)
        return known;
    // Vowels are ASCII and no byte of a longer character is one: the bytes between the
    // first and the last character are those between the first and the last byte.
    if (Utf8Length(word) < 3)
        return word;
    std::string out(1, word.front());
    for (std::size_t i = 1; i + 1 < word.size(); ++i)
        if (std::string_view("aeiou").find(word[i]) == std::string_view::npos)
            out += word[i];
    out += word.back();
    return out;
}

std::string StringAbbreviator::AbbreviateHard(const std::string& word)
{
    if (Utf8Length(word) <= 1)
        return word;
    std::string out = Utf8Prefix(word, 1);
    std::copy_if(word.begin() + std::ptrdiff_t(out.size()), word.end(), std::back_inserter(out), IsDigit);
    return out + ".";
}

std::string StringAbbreviator::Abbreviate(const std::string& text, int n) const
{
    // Counted in characters, and never cut inside one.
    if (n < 0 || Utf8Length(text) <= std::size_t(n))
        return text;
    const std::vector<std::string> plain = NameWords(text);
    std::vector<std::string> work = plain;
    const std::size_t last = plain.empty() ? 0 : plain.size() - 1;
    // Pass r shortens every word from r on; when that is not enough, word r takes its
    // hard form for good and the next pass starts one word later.
    for (std::size_t r = 0; r < plain.size(); ++r) {
        for (std::size_t k = r; k < plain.size() && JoinedLength(work) > n; ++k) {
            work[k] = AbbreviateMedium(plain[k]);
            if (k == last && work[k].size() >= 2 && work[k].back() == '.')
                work[k].pop_back();
        }
        if (JoinedLength(work) <= n)
            break;
        std::copy(plain.begin() + std::ptrdiff_t(r), plain.end(), work.begin() + std::ptrdiff_t(r));
        if (r != last || HasDigit(plain[r]))
            work[r] = AbbreviateHard(plain[r]);
    }
    return Trim(Utf8Prefix(Joined(work), std::size_t(n)));
}
