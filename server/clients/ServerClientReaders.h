#pragma once
// The five typed views of a client proxy over its socket reader, one per message type
// the client sends. Private to the proxy's sources.
#include "server/clients/ServerClient.h"
#include "server/protocol/QueueReader.h"

struct ServerClient::Readers {
    explicit Readers(HeteroQueueParser& source)
        : params(source), ui(source), transport(source), paramInfo(source), hints(source)
    {
    }
    QueueReader<ParamEvent> params;
    QueueReader<UIEvent> ui;
    QueueReader<TransportEvent> transport;
    QueueReader<ParamInfoEvent> paramInfo;
    QueueReader<ParamHint> hints;
};
