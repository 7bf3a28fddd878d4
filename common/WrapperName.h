#pragma once
// The name a wrapper shows its host: the real plug-in's name with " (Quorvel)", so that a
// host's plug-in list tells the wrapped plug-in from the real one. What the wrapper tells
// the server keeps the real name.
//
// Thread contract: pure functions; any thread.
#include <cstddef>
#include <string>

constexpr char kWrappedNameMark[] = " (Quorvel)";

// The real name with the mark, within a host's text field of fieldBytes bytes (the
// terminator included): the real name is cut, never inside a character, to leave the
// mark room. An empty real name stays empty: the host then names the plug-in after its
// file, which is the wrapper's own.
std::string WrappedDisplayName(const std::string& real, std::size_t fieldBytes);
