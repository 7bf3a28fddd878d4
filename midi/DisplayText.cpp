#include "midi/DisplayText.h"

#include "midi/StringUtils.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace {

bool IsDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// A sign or digit, then digits with exactly one "." among them, and at least one digit
// somewhere: "+." and "-." are not numbers and must not reach the float reader.
bool IsPlainDecimal(const std::string& text)
{
    if (text.empty() || !(IsDigit(text[0]) || text[0] == '+' || text[0] == '-'))
        return false;
    int dots = 0;
    bool digit = IsDigit(text[0]);
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '.')
            ++dots;
        else if (IsDigit(text[i]))
            digit = true;
        else
            return false;
    }
    return dots == 1 && digit;
}

const char* const kUnits[] = {"",        "one",     "two",       "three",    "four",
                              "five",    "six",     "seven",     "eight",    "nine",
                              "ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                              "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
const char* const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};

std::string Words(int n)
{
    if (n == 0)
        return "no";
    if (n > 0 && n < 20)
        return kUnits[n];
    if (n >= 20 && n < 100)
        return n % 10 == 0 ? std::string(kTens[n / 10]) : std::string(kTens[n / 10]) + " " + kUnits[n % 10];
    if (n >= 100 && n < 1000) {
        std::string out = Words(n / 100) + " hundred";
        if (n % 100 != 0)
            out += " and " + Words(n % 100);
        return out;
    }
    if (n >= 1000 && n < 1000000) {
        std::string out = Words(n / 1000) + " thousand";
        const int rest = n % 1000;
        if (rest != 0)
            out += std::string(rest <= 99 ? " and" : "") + " " + Words(rest);
        return out;
    }
    return std::to_string(n);
}

} // namespace

std::string CentreOnDisplay(const std::string& text, int width)
{
    if (width <= 0)
        return {};
    const std::size_t w = std::size_t(width);
    const int before = (width - int(text.size())) / 2;
    std::string out(before > 0 ? std::size_t(before) : 0, ' ');
    out += text;
    if (out.size() < w)
        out.append(w - out.size(), ' ');
    out.resize(w);
    return out;
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, separator);)
        if (!piece.empty())
            pieces.push_back(piece);
    return pieces;
}

std::string FriendlyFloat(const std::string& text)
{
    if (!IsPlainDecimal(text))
        return text;
    char buffer[64];  // the largest float takes 39 digits before the point
    std::snprintf(buffer, sizeof buffer, "%.2f", double(std::strtof(text.c_str(), nullptr)));
    return buffer;
}

std::string FriendlyNumber(int n, bool capitalise)
{
    std::string out = Words(n);
    if (capitalise && !out.empty())
        out[0] = char(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string Justify(const std::string& text, int width, bool left)
{
    std::string out = Trim(text);
    if (int(out.size()) < width)
        out.insert(left ? out.size() : 0, std::size_t(width) - out.size(), ' ');
    return out;
}
