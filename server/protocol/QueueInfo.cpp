/*
 * Builds fresh socket paths and copies them into and out of the shared QueueInfo record.
 */
#include "server/protocol/QueueInfo.h"

#include "midi/Process.h"
#include "platform/core/RunNamespace.h"
#include "server/protocol/SharedRecord.h"

std::string SocketPathPrefix()
{
    return "/tmp/Quorvel" + Platform::RunNamespace();
}

std::string NewSocketPath()
{
    return SocketPathPrefix() + Process::GenerateGUID() + ".socket";
}

std::string ReadQueuePath(const QueueInfo& info)
{
    // The last byte of the field is never taken as part of the path.
    return ReadSharedText(info.path, sizeof info.path - 1);
}

void WriteQueuePath(QueueInfo& info, const std::string& path)
{
    WriteSharedText(info.path, sizeof info.path, path);
}
