#include "CommandInput.h"

#include <unistd.h>

CommandInput::CommandInput(Platform::RunLoop& loop, std::function<void(const std::string&)> onLine)
    : m_Loop(loop), m_OnLine(std::move(onLine))
{
    m_Source = loop.AddFdSource(STDIN_FILENO, [this] { Read(); });
}

CommandInput::~CommandInput()
{
    if (m_Source != 0)
        m_Loop.RemoveSource(m_Source);
}

void CommandInput::Read()
{
    char buffer[4096];
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count <= 0) {
        Quit();
        return;
    }
    m_Pending.append(buffer, std::size_t(count));
    for (std::size_t end; m_Source != 0 && (end = m_Pending.find('\n')) != std::string::npos;) {
        const std::string line = m_Pending.substr(0, end);
        m_Pending.erase(0, end + 1);
        m_OnLine(line);
    }
}

void CommandInput::Quit()
{
    if (m_Source != 0)
        m_Loop.RemoveSource(m_Source);
    m_Source = 0;
    m_Loop.Stop();
}
