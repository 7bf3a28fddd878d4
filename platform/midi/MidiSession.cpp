/*
 * Hands each new session's name and callback to one back end, chosen afresh on every call.
 */
#include "platform/midi/MidiSession.h"

#include "platform/midi/JackBackend.h"
#include "platform/midi/MemoryBackend.h"

namespace Platform {

std::unique_ptr<MidiSession> MidiSession::Create(const std::string& clientName, std::function<void()> onSetupChanged)
{
    // Asked first, so that a test with a world installed needs no JACK server.
    if (MemoryBackend* memory = MemoryBackend::Installed())
        return memory->CreateSession(clientName, std::move(onSetupChanged));
    return JackBackend::CreateSession(clientName, std::move(onSetupChanged));
}

} // namespace Platform
