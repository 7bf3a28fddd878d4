#include "server/view/ViewWindow.h"

#include "midi/LocalQueue.h"
#include "server/app/QuorvelApp.h"
#include "server/clients/ServerClient.h"
#include "server/devices/DeviceList.h"
#include "server/devices/QuorvelDevice.h"
#include "server/interfaces/IViewInterface.h"
#include "server/view/RootView.h"
#include "shell/ShellBridge.h"

namespace {

// The edit commands of the controls page, on its map's interface.
void RunEditCommand(IViewInterface& ui, const View::Event& event)
{
    switch (event.type) {
    case View::CLEAR_ALL: ui.ClearAll(); break;
    case View::REVERT_TO_CLIENT: ui.RevertToClient(); break;
    case View::SAVE_AS_DEFAULT: ui.SaveAsDefault(); break;
    case View::ADD_PAGE: ui.AddPage(); break;
    case View::REMOVE_PAGE: ui.RemovePage(); break;
    case View::LOAD_MAPPING: ui.Load(event.text); break;
    case View::SAVE_MAPPING: ui.Save(event.text); break;
    case View::PAGE_UP: ui.PageUp(); break;
    case View::PAGE_DOWN: ui.PageDown(); break;
    default: break;
    }
}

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
    // The headless page has nothing to advance; the commands still run.
    std::lock_guard<std::recursive_mutex> hold(m_PageLock);
    CheckPage();
    while (m_Events->Poll()) {
        Execute(m_Events->Pop());
        CheckPage();
    }
}

void ViewWindow::EnqueueEvent(const View::Event& event)
{
    m_Events->Push(event);
}

void ViewWindow::Refresh() {}

void ViewWindow::Execute(const View::Event& event)
{
    std::lock_guard<std::recursive_mutex> hold(m_PageLock);
    if (event.type == View::OPEN_PREFERENCES) {
        ShowPrefs(event.param);
    } else if (event.type >= View::CLEAR_ALL && event.type <= View::PAGE_DOWN) {
        if (IViewInterface* ui = m_Page ? m_Page->GetViewInterface() : nullptr)
            RunEditCommand(*ui, event);
    } else if (event.type == View::OPEN_MAPPING_EDITOR) {
        OpenMappingEditor(event.param, event.extra);
    }
    // The other commands act on widgets and pages that are not built headless.
}

void ViewWindow::OpenMappingEditor(int clientId, int position)
{
    const std::vector<QuorvelDevice*> devices = DeviceList::GetDevices();
    if (position < 0 || position >= int(devices.size()))
        return;
    QuorvelDevice* device = devices[std::size_t(position)];
    if (!device->IsOnline())
        return;
    if (ServerClient* client = QuorvelApp::Get()->GetServer().GetClientByID(clientId))
        device->QuorvelAndView(client);
}

void ViewWindow::CheckPage()
{
    if (m_Page && !m_Page->IsLive())
        m_Page.reset();
    const IViewInterface* ui = m_Page ? m_Page->GetViewInterface() : nullptr;
    const ServerClient* client = ui ? ui->GetClient() : nullptr;
    if (client)
        m_ShownMapping = ShownMapping{client->GetClientName(), ui->GetFilename(), client->GetUniqueID()};
    else
        m_ShownMapping.reset();
}

void ViewWindow::SetBrowser(IViewBrowser*)
{
    SetControlsView(nullptr);
}

void ViewWindow::SetControlsView(IViewInterface* ui)
{
    std::lock_guard<std::recursive_mutex> hold(m_PageLock);
    m_Page = ui ? std::make_unique<ControlsView>(*ui) : nullptr;
    CheckPage();
}

void ViewWindow::SetDefaultUI(IViewDefault*)
{
    SetControlsView(nullptr);
}

void ViewWindow::SetDeviceUpdateUI(IViewUpdater*)
{
    SetControlsView(nullptr);
}

const QuorvelDevice* ViewWindow::GetViewingDevice() const
{
    std::lock_guard<std::recursive_mutex> hold(m_PageLock);
    return m_Page ? m_Page->GetViewingDevice() : nullptr;
}

std::optional<ViewWindow::ShownMapping> ViewWindow::GetShownMapping() const
{
    std::lock_guard<std::recursive_mutex> hold(m_PageLock);
    return m_ShownMapping;
}

const char* ViewWindow::GetMappingTypeName(int type)
{
    static const char* const names[] = {"User", "FX", "Inst.", "Mixer"};
    return type >= 0 && type < 4 ? names[type] : "";
}
