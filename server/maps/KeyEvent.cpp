/*
 * Turns stored keystrokes into posted keyboard events and into readable text. Sending passes the
 * key code and the modifier bits on to the platform. For display, the modifier prefixes come
 * first, then a name looked up in one of two tables: function keys by virtual key code, other
 * named keys by character. A key in neither table shows as its own character.
 */
#include "server/maps/KeyEvent.h"

#include "platform/ui/KeyboardEvents.h"

namespace {

struct Named {
    std::int32_t value;
    const char* name;
};

constexpr Named kCharacterNames[] = {
    {1, "Home"},   {3, "Enter"},    {4, "End"},     {5, "Help"},    {8, "Backsp."}, {9, "Tab"},
    {11, "PgUp"},  {12, "PgDown"},  {13, "Return"}, {27, "Esc"},    {28, "Left"},   {29, "Right"},
    {30, "Up"},    {31, "Down"},    {32, "Space"},  {127, "Del"},
};

// Function keys carry character 16; their virtual key code tells them apart.
constexpr std::int32_t kFunctionKey = 16;
constexpr Named kFunctionKeyNames[] = {
    {122, "F1"}, {120, "F2"}, {99, "F3"},   {118, "F4"},  {96, "F5"},   {97, "F6"},  {98, "F7"},
    {100, "F8"}, {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"},
};

// In the order the prefixes are shown.
constexpr Named kModifierPrefixes[] = {
    {KeyEvent::COMMAND, "Apple+"},
    {KeyEvent::SHIFT, "Shift+"},
    {KeyEvent::CONTROL, "Ctrl+"},
    {KeyEvent::ALTERNATE, "Alt+"},
};

// N is deduced from the table, so tables of different lengths share this search; nullptr means no
// entry matched.
template <std::size_t N>
const char* Find(const Named (&table)[N], std::int32_t value)
{
    for (const Named& entry : table)
        if (entry.value == value)
            return entry.name;
    return nullptr;
}

std::string KeyName(const KeyEvent& key)
{
    if (key.character == kFunctionKey) {
        const char* name = Find(kFunctionKeyNames, key.code);
        return name ? name : "F key";
    }
    if (const char* name = Find(kCharacterNames, key.character))
        return name;
    // The result has one character, so GetString can read name[0] without a length check.
    return std::string(1, char(key.character & 0xFF));
}

} // namespace

void KeyEvent::Send(bool down) const
{
    Platform::PostKeyboardEvent(std::uint16_t(code & 0xFFFF), down, std::uint64_t(modifiers & MODIFIER_MASK));
}

std::string KeyEvent::GetString() const
{
    std::string text;
    for (const Named& prefix : kModifierPrefixes)
        if (modifiers & prefix.value)
            text += prefix.name;
    std::string name = KeyName(*this);
    const auto first = static_cast<unsigned char>(name[0]);
    // Only 32 to 126 are printable ASCII, so a key such as character 200 reads "Unprintable" after
    // its prefixes.
    if (first < 32 || first > 126)
        name = "Unprintable";
    return text + name;
}
