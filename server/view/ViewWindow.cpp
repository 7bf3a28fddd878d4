#include "server/view/ViewWindow.h"

#include "midi/LocalQueue.h"
#include "shell/ShellBridge.h"

namespace {

constexpr int kOpenPreferences = 258;

} // namespace

ViewWindow* ViewWindow::Create()
{
    return new ViewWindow;
}

ViewWindow::ViewWindow() : m_Events(std::make_unique<LocalQueue<View::Event>>()) {}

ViewWindow::~ViewWindow() = default;

void ViewWindow::Show(bool show)
{
    std::lock_guard<std::mutex> hold(m_StateLock);
    if (m_HiddenForExit)
        return;
    m_Shown = show;
}

void ViewWindow::HideOnExit()
{
    std::lock_guard<std::mutex> hold(m_StateLock);
    m_Shown = false;
    m_HiddenForExit = true;
}

bool ViewWindow::IsShown() const
{
    std::lock_guard<std::mutex> hold(m_StateLock);
    return m_Shown;
}

void ViewWindow::SetPosition(int x, int y)
{
    std::lock_guard<std::mutex> hold(m_StateLock);
    m_X = x;
    m_Y = y;
}

void ViewWindow::GetSize(int& x, int& y, int& w, int& h) const
{
    std::lock_guard<std::mutex> hold(m_StateLock);
    x = m_X;
    y = m_Y;
    w = m_Width;
    h = m_Height;
}

void ViewWindow::ServerThreadUpdate(long)
{
    // No page is shown, so there is nothing to advance; the commands still run.
    while (m_Events->Poll())
        Execute(m_Events->Pop());
}

void ViewWindow::EnqueueEvent(const View::Event& event)
{
    m_Events->Push(event);
}

void ViewWindow::Refresh() {}

void ViewWindow::Execute(const View::Event& event)
{
    // Every other command acts on the shown page or a device, and there is none yet.
    if (event.type == kOpenPreferences)
        ShowPrefs(event.param);
}

const char* ViewWindow::GetMappingTypeName(int type)
{
    static const char* const names[] = {"User", "FX", "Inst.", "Mixer"};
    return type >= 0 && type < 4 ? names[type] : "";
}
