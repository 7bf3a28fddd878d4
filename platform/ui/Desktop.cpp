#include "platform/ui/Desktop.h"

#include "platform/ui/EventLoop.h"

#include "platform/ui/GtkDesktop.h"
#include "platform/ui/HeadlessDesktop.h"

#include <cstdlib>

namespace Platform {
namespace {

// Never destroyed: windows of static objects may outlive every other static.
Desktop*& Current()
{
    static Desktop* desktop = new HeadlessDesktop();
    return desktop;
}

std::function<int()> g_DisplayLossShutDown;

} // namespace

Desktop& CurrentDesktop()
{
    return *Current();
}

bool StartDesktop()
{
    if (CurrentDesktop().IsOnScreen())
        return true;
    if (std::unique_ptr<Desktop> gtk = OpenGtkDesktop()) {
        delete Current();
        Current() = gtk.release();
        return true;
    }
    return false;
}

void EndQuestions()
{
    PostToMainThread([] { CurrentDesktop().EndQuestions(); });
}

void SetDisplayLossShutDown(std::function<int()> shutDown)
{
    g_DisplayLossShutDown = std::move(shutDown);
}

void EndAfterDisplayLoss()
{
    CurrentDesktop().EndQuestions();
    std::exit(g_DisplayLossShutDown ? g_DisplayLossShutDown() : 1);
}

} // namespace Platform
