#pragma once
// Text that arrives as bytes (from clients, from the user) made into well-formed UTF-8
// before it is shown or written to a file, and cut without splitting a character.
//
// Thread contract: pure functions; any thread.
#include <cstddef>
#include <string>

// The bytes as UTF-8: every well-formed UTF-8 character is kept; every other byte is
// taken as the Latin-1 character of that value (U+0080-U+00FF), the encoding older
// clients wrote names in.
std::string Utf8FromBytes(const std::string& bytes);
// The text without an unfinished UTF-8 character at its end: what a sender's cut at a
// byte limit left of a character.
std::string DropCutCharacter(const std::string& bytes);
// At most maxBytes of the UTF-8 text, never ending inside a character.
std::string CutUtf8(const std::string& text, std::size_t maxBytes);
// The number of characters of the text; a byte that starts no well-formed character
// counts as one.
std::size_t Utf8Length(const std::string& text);
// The first n characters of the text, counted as Utf8Length counts them.
std::string Utf8Prefix(const std::string& text, std::size_t n);
// The length of the well-formed UTF-8 character at text[at], 0 when none starts there.
std::size_t Utf8CharacterLength(const std::string& text, std::size_t at);
// A name from outside (a desktop entry, a client) as it goes into a sentence of ours:
// without the bidirectional controls it held, which would turn our sentence around it,
// and isolated (U+2068 ... U+2069) so that a right-to-left name keeps to its own place.
// A left-to-right mark leads, because the desktop takes a paragraph's direction from its
// first strong character even inside an isolate.
std::string IsolatedName(const std::string& name);
