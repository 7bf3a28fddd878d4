#pragma once
// Access to fields of records that another process reads or writes at the same time
// (the registry block, published socket paths, received frames).
//
// Thread contract: free functions; any thread, any process.
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

// Flags and words that another process polls go through atomic operations; a field
// that publishes the ones written before it is stored with release order and read with
// acquire order.
template <class T>
T AtomicLoad(const T& field, std::memory_order order = std::memory_order_acquire)
{
    return std::atomic_ref<T>(const_cast<T&>(field)).load(order);
}

template <class T>
void AtomicStore(T& field, std::type_identity_t<T> value, std::memory_order order = std::memory_order_release)
{
    std::atomic_ref<T>(field).store(value, order);
}

// Replaces the field's value by desired only while it still is expected; whether it did.
template <class T>
bool AtomicReplace(T& field, std::type_identity_t<T> expected, std::type_identity_t<T> desired)
{
    return std::atomic_ref<T>(field).compare_exchange_strong(expected, desired, std::memory_order_acq_rel);
}

// A text field that another process writes: at most maxChars characters, ending at the
// first NUL within them, so an unterminated field never runs past its bound.
std::string ReadSharedText(const char* field, std::size_t maxChars);

// Copies at most size - 1 characters of text into field and terminates it; the rest of
// the field is cleared, so no stale tail follows the terminator.
void WriteSharedText(char* field, std::size_t size, std::string_view text);

// Forces a terminator into the last byte of a received text field.
template <std::size_t N>
void TerminateAtLastByte(char (&field)[N])
{
    field[N - 1] = '\0';
}
