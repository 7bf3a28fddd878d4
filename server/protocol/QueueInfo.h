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

// Every socket path starts so ("/tmp/Quorvel", and a test run's namespace after it); the
// peer has published nothing usable until it does.
std::string SocketPathPrefix();

// "/tmp/Quorvel{GUID}.socket" with a fresh GUID: 57 characters (63 in a test run).
std::string NewSocketPath();
// The published path, read with the field's bound (another process writes it).
std::string ReadQueuePath(const QueueInfo& info);
void WriteQueuePath(QueueInfo& info, const std::string& path);
