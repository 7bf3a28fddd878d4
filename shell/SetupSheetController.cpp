#include "shell/SetupSheetController.h"

#include "Preferences/SoftwareView.h"
#include "common/Folders.h"
#include "platform/ui/Alert.h"
#include "platform/ui/EventLoop.h"
#include "server/app/QuorvelAppImpl.h"
#include "shell/DawPluginFolders.h"
#include "shell/DiskScan.h"
#include "shell/FailureReason.h"
#include "shell/IPluginManager.h"
#include "shell/LiveMappingInstall.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::string Fill(std::string text, const std::string& name)
{
    for (std::size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + name.size()))
        text.replace(at, 2, name);
    return text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) : std::string();
}

} // namespace

SetupSheetController::~SetupSheetController()
{
    WaitForWrapping();
}

void SetupSheetController::WaitForWrapping()
{
    if (m_Wrapping.joinable())
        m_Wrapping.join();
}

std::string SetupSheetController::daw() const
{
    return mSoftwareView ? mSoftwareView->currentSoftware() : std::string();
}

bool SetupSheetController::skipPluginWrap() const
{
    const std::string name = daw();
    return Contains(name, "Reason") || Contains(name, "Record") || DiskScan::isProTools11andHigher(name);
}

bool SetupSheetController::selectedDeviceHasLiveMIDIMapping() const
{
    if (!Contains(daw(), "Live") || mSoftwareView == nullptr)
        return false;
    const std::string device = mSoftwareView->mWizard.deviceSelected();
    return device == "Solvane" || device == "Solvane Keyboard" || device == "Heliotrax";
}

void SetupSheetController::initWithMyWindow(SoftwareView* view, int plugins, const std::vector<std::string>* formats)
{
    WaitForWrapping();
    pluginList = formats ? *formats : std::vector<std::string>();
    nbPlugins = plugins;
    page = 0;
    setupPage = 0;
    mSoftwareView = view;
    mCancelButtonHit = false;
    m_WrappedThisRun.clear();
    isOpen = true;
    showFirstPage();
    if (mSetupWindow)
        mSetupWindow->Show();
}

void SetupSheetController::WindowWillClose()
{
    if (isOpen)
        closeSetupSheet();
}

void SetupSheetController::showFirstPage()
{
    if (skipPluginWrap() || selectedDeviceHasLiveMIDIMapping())
        displayReasonInfoPage();
    else
        displayInfoPage();
}

void SetupSheetController::hideEverything()
{
    for (Platform::ControlBase* c : std::initializer_list<Platform::ControlBase*>{
             &pluginCount, &pluginProgress, &wrappedPlugin, &textInfo1, &textInfo2, &textInfo3, &textInfo4, &pageTitle,
             &greenTick, &redMark, &mProgressBar, &mSetupScrollView, &connectionStatus, &quorvelIcon, &dawIcon,
             &skipButton, &dawIconTitle, &statusBarImg, &helpButton})
        c->SetHidden(true);
    mIsInReasonInfoPage = false;
}

void SetupSheetController::showStep(int step)
{
    progressIndex.SetImage("Progress_" + std::to_string(step) + ".png");
}

static void Show(Platform::TextField& field, const std::string& text)
{
    field.SetStringValue(text);
    field.SetHidden(false);
}

void SetupSheetController::displayReasonInfoPage()
{
    hideEverything();
    const bool live = selectedDeviceHasLiveMIDIMapping();
    Show(pageTitle, Fill("%@ Setup", daw()));
    if (live) {
        Show(textInfo1, "Quorvel will now set up a mapping for Live.");
        Show(textInfo2, "If you have used your Solvane/Heliotrax with a custom mapping on MIDI channel 1 before, this "
                        "will be overwritten.");
    } else {
        Show(textInfo1, "You will now be guided through a setup process.");
    }
    Show(textInfo4, Fill("This is necessary for your keyboard/controller to communicate with %@.", daw()));
    continueButton.SetTitle(live ? "Setup Mapping" : "Continue");
    continueButton.SetEnabled(true);
    showStep(1);
    mIsInReasonInfoPage = true;
    mCancelButtonHit = false;
}

void SetupSheetController::displayInfoPage()
{
    hideEverything();
    Show(pageTitle, Fill("%@ Plug-ins Setup", daw()));
    Show(textInfo1, std::to_string(nbPlugins) +
                        " plug-ins found. Quorvel needs to enable plug-ins to work with your keyboard/controller.");
    Show(textInfo4, "Press Skip to go directly to the Setup Guide");
    Show(textInfo3, "Note: You can enable and disable plug-ins manually using the Plug-Ins table on the bottom left of "
                    "the Software Setup window.");
    skipButton.SetTitle("Skip");
    skipButton.SetHidden(false);
    skipButton.SetEnabled(true);
    continueButton.SetTitle("Enable plug-ins");
    continueButton.SetEnabled(true);
    helpButton.SetHidden(false);
    showStep(1);
    mCancelButtonHit = false;
}

void SetupSheetController::displayWrapSheet()
{
    const std::string title = pageTitle.GetStringValue();
    hideEverything();
    Show(pageTitle, title);
    Show(pluginCount, std::to_string(nbPlugins) + " Plug-ins found");
    Show(pluginProgress, "0 / " + std::to_string(nbPlugins));
    Show(wrappedPlugin, "");
    mProgressBar.SetHidden(false);
    progressValue = 0;
    helpButton.SetHidden(false);
    skipButton.SetTitle("Skip");
    skipButton.SetEnabled(false);
    continueButton.SetEnabled(false);
    showStep(1);
    WaitForWrapping();
    m_Progress = 0;
    m_Enabled = 0;
    m_Blacklisted = 0;
    {
        std::lock_guard<std::mutex> hold(m_FailuresLock);
        m_Failures.clear();
    }
    m_Wrapping = std::thread([this] {
        wrap(true);
        Platform::PostToMainThread([this] { onCompletedWrapping(); });
    });
}

void SetupSheetController::refreshUI(const std::string& path, int progress)
{
    progressValue = nbPlugins > 0 ? double(progress) * 100.0 / double(nbPlugins) : 0.0;
    wrappedPlugin.SetStringValue(path.substr(path.rfind('/') + 1));
    pluginProgress.SetStringValue(std::to_string(progress) + " / " + std::to_string(nbPlugins));
}

void SetupSheetController::onCompletedWrapping()
{
    if (page != 1 || mCancelButtonHit)
        return;  // the sheet was closed meanwhile
    wrappedPlugin.SetHidden(true);
    showWrapResult();
    helpButton.SetHidden(true);
    continueButton.SetTitle("Continue");
    continueButton.SetEnabled(true);
    showStep(2);
    showPluginFolders();
}

void SetupSheetController::showWrapResult()
{
    std::vector<std::string> failures;
    {
        std::lock_guard<std::mutex> hold(m_FailuresLock);
        failures = m_Failures;
    }
    if (failures.empty()) {
        greenTick.SetHidden(false);
        Show(textInfo3, "Well done! All your plug-ins are now enabled to work with Quorvel.");
        return;
    }
    redMark.SetHidden(false);
    constexpr std::size_t kListed = 8;
    std::string text = std::to_string(failures.size()) + (failures.size() == 1 ? " plug-in" : " plug-ins") +
                       " could not be enabled:";
    for (std::size_t i = 0; i < failures.size() && i < kListed; ++i)
        text += "\n" + failures[i];
    if (failures.size() > kListed)
        text += "\nand " + std::to_string(failures.size() - kListed) + " more.";
    Show(textInfo3, text);
}

void SetupSheetController::showPluginFolders()
{
    IPluginManager* vst = std::find(pluginList.begin(), pluginList.end(), "vst") != pluginList.end() ? ManagerOf("vst")
                                                                                                   : nullptr;
    if (vst == nullptr)
        return;
    const DawPluginFolders folders = DawPluginFolders::For(daw(), vst->GetWrapperFolders());
    if (folders.missing.empty())
        return;
    std::string why = folders.problem;
    if (folders.canAdd) {
        const std::string these = folders.missing.size() == 1 ? "this folder" : "these folders";
        const Platform::AlertRequest question{
            Fill("%@ Plug-in Folders", daw()),
            Fill("%@ does not look for VST 2 plug-ins in " + folders.List() +
                     ", where Quorvel put the wrapped plug-ins. Quorvel can add " + these +
                     " to the VST 2 folders in %@'s own settings.\n\nQuit %@ before you answer: it writes its "
                     "settings over the change when it quits. Uninstalling Quorvel takes " + these + " out again.",
                 daw()),
            "Add", "Not Now", "", Platform::AlertResponse::Alternate};
        if (Platform::DisplayAlert(question) != Platform::AlertResponse::Default) {
            Show(textInfo2, folders.Instructions());
            return;
        }
        if (folders.Add(why)) {
            Show(textInfo2, folders.AfterAdding());
            return;
        }
    }
    Show(textInfo2, (why.empty() ? std::string() : "Quorvel could not add " + folders.List() + " itself: " + why + ". ") +
                        folders.Instructions());
}

void SetupSheetController::displaySetupGuide()
{
    hideEverything();
    Show(pageTitle, Fill("Setup: Configuring %@", daw()));
    skipButton.SetTitle("Back");
    skipButton.SetHidden(false);
    skipButton.SetEnabled(true);
    continueButton.SetTitle("Continue");
    continueButton.SetEnabled(true);
    showStep(3);
    const std::string name = daw();
    if (QuorvelAppImpl* app = QuorvelAppImpl::Get()) {
        if (Contains(name, "Digital Performer") || Contains(name, "Pro Tools") || Contains(name, "Studio One"))
            app->SetUseHUI(true);
        if (name == "REAPER" || name == "REAPER64") {
            app->SetUseHUI(true);
            app->SetIgnoreHUIHeartbeat(true);
        }
    }
    rtfText.clear();
    const std::shared_ptr<const SetupGuide> guide = mSoftwareView ? mSoftwareView->mWizard.currentSetupGuide() : nullptr;
    if (!guide)
        return;
    const Page* guidePage = guide->getPage(setupPage);
    if (guidePage == nullptr) {
        page = 2;
        continueSetup();
        return;
    }
    const std::string file = GetResourcesDirectory() + "/" + guidePage->pathToRTFFile;
    rtfText = ReadText(file);
    rtfFolder = file.substr(0, file.rfind('/'));
    mSetupScrollView.SetHidden(false);
}

void SetupSheetController::displayRestartPage()
{
    hideEverything();
    Show(pageTitle, Fill("Restart %@", daw()));
    Show(textInfo2, Fill("Restart %@ for the changes to take effect.", daw()));
    skipButton.SetTitle("Back");
    skipButton.SetHidden(false);
    continueButton.SetTitle(Contains(daw(), "Live") ? "Finish" : "Continue");
    showStep(4);
    if (mSoftwareView)
        mSoftwareView->updateConnectionStatus();
}

void SetupSheetController::displayDiagnostic()
{
    hideEverything();
    const bool connected = mSoftwareView && mSoftwareView->mTableView.getStatus(daw());
    quorvelIcon.SetImage("Quorvel2.icns");
    quorvelIcon.SetHidden(false);
    dawIcon.SetHidden(false);
    if (connected) {
        Show(pageTitle, Fill("Congratulations, %@ has been configured", daw()));
        Show(textInfo2, Fill("Quorvel will now connect automatically to %@", daw()));
        connectionStatus.SetImage("Arrow_Green.png");
    } else {
        Show(pageTitle, "Almost there...");
        Show(textInfo2, Fill("We couldn't connect to %@. Please make sure %@ is running. Restarting it could also solve "
                             "the problem.",
                             daw()));
        connectionStatus.SetImage("Arrow_Broken.png");
    }
    connectionStatus.SetHidden(false);
    if (!skipPluginWrap())
        Show(textInfo1, std::to_string(m_Enabled.load()) + " plug-ins enabled");
    skipButton.SetTitle("Back");
    skipButton.SetHidden(false);
    continueButton.SetTitle("Finish");
    showStep(5);
}

void SetupSheetController::displayWrappingFAQ()
{
    hideEverything();
    Show(pageTitle, "FAQ: Why enabling plug-ins?");
    rtfText = ReadText(GetResourcesDirectory() + "/FAQ.rtf");
    rtfFolder = GetResourcesDirectory();
    mSetupScrollView.SetHidden(false);
    skipButton.SetTitle("Skip");
    skipButton.SetHidden(false);
    skipButton.SetEnabled(true);
    continueButton.SetTitle("Enable plug-ins");
    continueButton.SetEnabled(true);
}

void SetupSheetController::updateConnectionStatus()
{
    ++m_StatusUpdates;
    if (isOpen && page == 4)
        displayDiagnostic();
}

void SetupSheetController::continueSetup()
{
    switch (page) {
    case 0:
        if (selectedDeviceHasLiveMIDIMapping() && mIsInReasonInfoPage) {
            InstallLiveMidiClientMappings();
            displayInfoPage();
            return;
        }
        page = 1;
        setupPage = 0;
        if (skipPluginWrap()) {
            page = 2;
            displaySetupGuide();
        } else {
            displayWrapSheet();
        }
        return;
    case 1:
        page = 2;
        displaySetupGuide();
        return;
    case 2: {
        const auto guide = mSoftwareView ? mSoftwareView->mWizard.currentSetupGuide() : nullptr;
        if (guide && setupPage + 1 < guide->size()) {
            ++setupPage;
            displaySetupGuide();
        } else if (skipPluginWrap()) {
            page = 4;
            displayDiagnostic();
        } else {
            page = 3;
            displayRestartPage();
        }
        return;
    }
    case 3:
        if (Contains(daw(), "Live")) {
            page = 5;
            closeSheet();
        } else {
            page = 4;
            displayDiagnostic();
        }
        return;
    case 4:
        hideEverything();
        closeSheet();
        continueButton.SetTitle("Continue");
        page = 6;
        return;
    default:
        closeSheet();
    }
}

void SetupSheetController::skipSetup()
{
    if (skipButton.GetTitle() == "Skip") {
        page = 2;
        displaySetupGuide();
        return;
    }
    if (setupPage > 0 && page == 2)
        --setupPage;
    else if (setupPage > 0)
        --page;
    else
        page = page == 2 ? 0 : std::max(0, page - 1);
    showPage();
}

void SetupSheetController::showPage()
{
    switch (page) {
    case 0: showFirstPage(); break;
    case 2: displaySetupGuide(); break;
    case 3:
        if (skipPluginWrap())
            displayDiagnostic();
        else
            displayRestartPage();
        break;
    case 4: displayDiagnostic(); break;
    default: break;
    }
}

void SetupSheetController::closeSetupSheet()
{
    if (page == 1) {
        mCancelButtonHit = true;
        // The wrapping thread finishes its current plug-in before the managers are used here.
        WaitForWrapping();
        wrap(false);
    }
    closeSheet();
}

void SetupSheetController::closeSheet()
{
    isOpen = false;
    if (mSetupWindow)
        mSetupWindow->OrderOut();
}

IPluginManager* SetupSheetController::ManagerOf(const std::string& word) const
{
    if (mSoftwareView == nullptr)
        return nullptr;
    const int index = word == "au" ? 0 : word == "vst" ? 1 : word == "vst3" ? 2 : word == "rtas" ? 3 : -1;
    return index < 0 ? nullptr : mSoftwareView->Manager(index);
}

void SetupSheetController::wrap(bool enable)
{
    for (const std::string& word : pluginList) {
        IPluginManager* manager = ManagerOf(word);
        if (manager == nullptr)
            continue;
        manager->Update();
        manager->FindPlugins(false);
        const int n = manager->GetPlugCount();
        for (int i = 0; i < n; ++i) {
            const std::string path = manager->GetPlugPath(i);
            if (manager->IsSDKSupported(i)) {
                ++m_Enabled;
            } else if (enable) {
                if (mCancelButtonHit)
                    return;
                if (manager->IsQuorvelled(i)) {
                    ++m_Enabled;
                } else {
                    FailureReason::Take();  // what an earlier call left says nothing of this one
                    if (manager->EnablePlugin(i)) {
                        ++m_Enabled;
                        m_WrappedThisRun.emplace_back(word, path);
                    } else {
                        ++m_Blacklisted;
                        const std::string failure = manager->GetPlugName(i) + ": " + FailureReason::TakeToSay();
                        std::lock_guard<std::mutex> hold(m_FailuresLock);
                        m_Failures.push_back(failure);
                    }
                }
            } else {
                // Cancelling undoes this run's wrapping only; earlier wrappers stay.
                const auto mine = std::make_pair(word, path);
                if (std::find(m_WrappedThisRun.begin(), m_WrappedThisRun.end(), mine) != m_WrappedThisRun.end())
                    manager->DisablePlugin(i);
            }
            const int progress = ++m_Progress;
            Platform::PostToMainThread([this, path, progress] { refreshUI(path, progress); });
        }
        manager->Update();
        manager->FindPlugins(false);
    }
}
