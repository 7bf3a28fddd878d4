#include "server/protocol/QueueInfo.h"

#include "midi/Process.h"
#include "server/protocol/SharedRecord.h"

std::string NewSocketPath()
{
    return std::string(kSocketPathPrefix) + Process::GenerateGUID() + ".socket";
}

std::string ReadQueuePath(const QueueInfo& info)
{
    return ReadSharedText(info.path, sizeof info.path - 1);
}

void WriteQueuePath(QueueInfo& info, const std::string& path)
{
    WriteSharedText(info.path, sizeof info.path, path);
}
