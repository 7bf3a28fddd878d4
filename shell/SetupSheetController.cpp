#include "shell/SetupSheetController.h"

void SetupSheetController::initWithMyWindow(SoftwareView*, int plugins, const std::vector<std::string>* formats)
{
    Start start;
    start.plugins = plugins;
    if (formats) {
        start.formats = *formats;
        start.hasList = true;
    }
    m_Starts.push_back(std::move(start));
}
