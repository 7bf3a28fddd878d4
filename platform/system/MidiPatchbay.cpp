#include "platform/system/MidiPatchbay.h"

#include "platform/system/DesktopEntry.h"
#include "platform/system/Launcher.h"

namespace Platform {

const std::vector<std::string>& MidiPatchbayPrograms()
{
    // The graph editors of PipeWire first (the default on current desktops), then the
    // JACK ones, then Carla, which opens a whole host around its patchbay.
    static const std::vector<std::string> programs = {"qpwgraph", "helvum", "qjackctl", "patchage", "carla"};
    return programs;
}

std::string OpenMidiPatchbay()
{
    for (const std::string& program : MidiPatchbayPrograms()) {
        const std::string path = FindExecutable(program);
        if (!path.empty())
            return LaunchApplication(path) ? path : std::string();
    }
    return {};
}

} // namespace Platform
