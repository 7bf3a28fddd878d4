#pragma once
// Texts fitted into the fixed character cells of the controllers' displays: centred,
// padded, split, numbers reprinted or spelt out. Pure functions; any thread.
#include <string>
#include <vector>

// The text centred in width characters: (width - length) / 2 spaces before it (none when
// negative), spaces after it up to width, and the whole cut to width.
std::string CentreOnDisplay(const std::string& text, int width);
// The non-empty pieces between separators, in order.
std::vector<std::string> Split(const std::string& text, char separator);
// A decimal number with one "." ("0.5", "-3.", "+.25") reprinted with two decimals;
// any other text unchanged.
std::string FriendlyFloat(const std::string& text);
// n in English words ("no", "twenty one", "one thousand and one"); negative numbers and
// a million or more as digits. capitalise upper-cases the first letter.
std::string FriendlyNumber(int n, bool capitalise);
// The trimmed text padded with spaces to width, at the end (left) or at the front; a
// longer text is not cut.
std::string Justify(const std::string& text, int width, bool left);
