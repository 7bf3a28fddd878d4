#pragma once
// Shortens names to the few characters of a display cell: known words from a
// dictionary, then words without their inner vowels, then first letters with digits.
//
// Thread contract: any thread may call any operation. The server's dictionary is in
// place before Get() first returns, so no reader ever sees it half filled; words added
// later are guarded by a reader-writer lock.
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

class StringAbbreviator {
public:
    // The process-wide abbreviator, created with the server's dictionary on first use.
    static StringAbbreviator& Get();

    // Registers word (stored lower-cased) -> abbreviation; the first registration of a
    // word wins.
    void AddAbbreviation(const std::string& word, const std::string& abbreviation);

    // The dictionary's abbreviation of the word (any case), or the word.
    std::string AbbreviateKnown(const std::string& word) const;
    // The dictionary's abbreviation when it differs from the word; otherwise the word
    // without the lower-case vowels between its first and last character.
    std::string AbbreviateMedium(const std::string& word) const;
    // The first character, every later digit, and "."; a word of one character as it is.
    static std::string AbbreviateHard(const std::string& word);
    // The text fitted into n characters (unchanged when it fits or n is negative).
    std::string Abbreviate(const std::string& text, int n) const;

private:
    StringAbbreviator();

    mutable std::shared_mutex m_Lock;
    std::map<std::string, std::string> m_Words;
};
