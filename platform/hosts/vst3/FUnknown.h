#pragma once
// The interface base of the VST3 format, declared for the binary interface of Linux
// x86-64: every interface is a C++ class with virtual operations only, whose first three
// table entries are queryInterface, addRef and release; identifiers are 16 bytes in
// the order they are written (no Windows COM byte swapping); results are 32-bit codes.
//
// Thread contract: declarations only; each interface says which threads may call it.
#include <cstdint>
#include <cstring>

namespace Steinberg {

using int8 = std::int8_t;
using uint8 = std::uint8_t;
using int16 = std::int16_t;
using uint16 = std::uint16_t;
using int32 = std::int32_t;
using uint32 = std::uint32_t;
using int64 = std::int64_t;
using uint64 = std::uint64_t;
using TBool = uint8;
using tresult = int32;
using FIDString = const char*;
using TUID = char[16];

// Result codes as the format defines them outside Windows.
enum : tresult {
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = kResultOk,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// An interface identifier from its four 32-bit words as written (8-4-4-4-12 groups).
struct InterfaceID {
    TUID bytes;

    constexpr InterfaceID(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
        : bytes{Byte(l1, 24), Byte(l1, 16), Byte(l1, 8), Byte(l1, 0), Byte(l2, 24), Byte(l2, 16),
                Byte(l2, 8),  Byte(l2, 0),  Byte(l3, 24), Byte(l3, 16), Byte(l3, 8), Byte(l3, 0),
                Byte(l4, 24), Byte(l4, 16), Byte(l4, 8),  Byte(l4, 0)}
    {
    }
    // Whether the 16 bytes at iid are this identifier; null never is.
    bool Matches(const char* iid) const { return iid != nullptr && std::memcmp(iid, bytes, sizeof bytes) == 0; }

private:
    static constexpr char Byte(uint32 word, int shift) { return char((word >> shift) & 0xFF); }
};
static_assert(sizeof(InterfaceID) == 16);

class FUnknown {
public:
    // kResultOk with *obj set and a reference added, or kNoInterface with *obj null.
    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    // Deletes the object when the count reaches 0; returns the new count.
    virtual uint32 release() = 0;

    static constexpr InterfaceID iid{0x00000000, 0x00000000, 0xC0000000, 0x00000046};

protected:
    ~FUnknown() = default;
};

// The object's interface T with a reference for the caller, or null (also for a null object).
template <class T>
T* QueryInterface(FUnknown* object)
{
    void* obj = nullptr;
    if (object == nullptr || object->queryInterface(T::iid.bytes, &obj) != kResultOk)
        return nullptr;
    return static_cast<T*>(obj);
}

// Gives back a held reference and forgets the pointer.
template <class T>
void ReleaseInterface(T*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}

} // namespace Steinberg
