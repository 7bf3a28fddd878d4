#pragma once
// The 16-byte identifier of a device class, a client type or one client instance.
// It crosses processes (the registry, socket records, map files, texts), so its layout
// is fixed: four 32-bit words in host order whose bytes, in storage order, are the
// bytes of the UUID; its text is "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
//
// Thread contract: a plain value; any thread.
#include <cstddef>
#include <cstdint>
#include <string>

// The plain record; it initialises nothing.
struct _QuorvelGUID {
    std::uint32_t words[4];
};
static_assert(sizeof(_QuorvelGUID) == 16);
static_assert(offsetof(_QuorvelGUID, words) == 0);

namespace Quorvel {

class GUID : public _QuorvelGUID {
public:
    // Room that ToString needs, terminator included.
    static constexpr std::size_t kTextBufferSize = 64;
    // Texts longer than this are not parsed.
    static constexpr std::size_t kMaxParsedText = 255;

    // The null GUID: the absence of an identifier.
    constexpr GUID() : _QuorvelGUID{{0, 0, 0, 0}} {}
    constexpr GUID(std::uint32_t w0, std::uint32_t w1, std::uint32_t w2, std::uint32_t w3)
        : _QuorvelGUID{{w0, w1, w2, w3}}
    {
    }
    constexpr GUID(const _QuorvelGUID& raw) : _QuorvelGUID(raw) {}
    // The text form, digits in either case, with or without the braces. A null text, or
    // one that does not parse, gives the null GUID.
    explicit GUID(const char* text);

    // Like the text constructor, but tells whether the text parsed; out is untouched
    // when it did not.
    static bool Parse(const char* text, GUID& out);
    // A new random identifier.
    static GUID Create();

    // Writes the braced upper-case text, terminated, into a buffer of kTextBufferSize bytes.
    void ToString(char* buffer) const;
    std::string ToString() const;

    constexpr bool IsNULL() const { return words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0; }
    constexpr bool operator==(const GUID& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] &&
               words[3] == other.words[3];
    }
};
static_assert(sizeof(GUID) == 16);

} // namespace Quorvel
