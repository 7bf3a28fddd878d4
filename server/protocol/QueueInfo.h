#pragma once
// Where one side of a client connection listens: the socket path that it publishes in
// the client's registry slot, for the other side to connect to.
#include <cstddef>
#include <string>

struct QueueInfo {
    char path[64];
};
static_assert(sizeof(QueueInfo) == 64);
static_assert(alignof(QueueInfo) == 1);

// Every socket path starts so; the peer has published nothing usable until it does.
inline constexpr char kSocketPathPrefix[] = "/tmp/Quorvel";

// "/tmp/Quorvel{GUID}.socket" with a fresh GUID: 57 characters.
std::string NewSocketPath();
// The published path, read with the field's bound (another process writes it).
std::string ReadQueuePath(const QueueInfo& info);
void WriteQueuePath(QueueInfo& info, const std::string& path);
