#pragma once
// The system's two exception types.
#include <stdexcept>
#include <string>

// A failure inside a deliverable, carrying its message.
class GeneralError : public std::runtime_error {
public:
    explicit GeneralError(const std::string& message) : std::runtime_error(message) {}
};

// Shared memory that cannot be created or mapped, or a registry slot that cannot be found.
class MemoryError : public GeneralError {
public:
    explicit MemoryError(const std::string& message) : GeneralError(message) {}
};
