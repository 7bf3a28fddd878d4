#include "platform/ui/Desktop.h"

#include "platform/ui/EventLoop.h"

#include "platform/ui/GtkDesktop.h"
#include "platform/ui/HeadlessDesktop.h"

namespace Platform {
namespace {

// Never destroyed: windows of static objects may outlive every other static.
Desktop*& Current()
{
    static Desktop* desktop = new HeadlessDesktop();
    return desktop;
}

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

} // namespace Platform
