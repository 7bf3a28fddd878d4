#pragma once
// The setup sheet that leads the user through setting up one DAW: information, wrapping
// every plug-in of the DAW's formats on a thread of its own with a progress bar (then
// naming what could not be wrapped, and seeing that the DAW looks where the VST 2
// wrappers lie: adding the folders to its settings with the user's consent, or saying
// how), the setup guide's pages, a restart reminder and a diagnostic of the connection.
// Headless: its outlets hold what the sheet shows.
//
// Thread contract: main thread, except the wrapping pass on its own thread; closing the
// sheet waits for that thread before anything else touches the managers.
#include "platform/ui/Controls.h"
#include "platform/ui/NativeWindow.h"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class SoftwareView;
class IPluginManager;

class SetupSheetController : public Platform::IWindowDelegate {
public:
    ~SetupSheetController() override;

    // Starts the sheet over the page for that many plug-ins of these formats (none: no list).
    void initWithMyWindow(SoftwareView* page, int plugins, const std::vector<std::string>* formats);
    void continueSetup();
    void skipSetup();
    void closeSetupSheet();
    void onPressHelp() { displayWrappingFAQ(); }
    // A client connected or disconnected: the diagnostic shows the new state.
    void updateConnectionStatus();
    // The sheet's window was closed by the user: as the close button.
    void WindowWillClose() override;

    bool skipPluginWrap() const;
    bool selectedDeviceHasLiveMIDIMapping() const;

    // Performed on the main thread by the wrapping thread.
    void refreshUI(const std::string& path, int progress);
    void onCompletedWrapping();

    // What the sheet shows.
    Platform::TextField pluginCount, pluginProgress, wrappedPlugin, textInfo1, textInfo2, textInfo3, textInfo4,
        pageTitle, dawIconTitle;
    Platform::ImageView greenTick, redMark, progressIndex, connectionStatus, quorvelIcon, dawIcon, statusBarImg;
    Platform::ControlBase mProgressBar, mSetupScrollView;
    Platform::Button continueButton, skipButton, helpButton, closeButton;
    // The sheet's window (not owned; null for none): shown while the sheet is open.
    Platform::NativeWindow* mSetupWindow = nullptr;
    double progressValue = 0;
    std::string rtfText;    // the scroll view's rich text
    std::string rtfFolder;  // where the pictures it names lie: beside its file

    int page = 0;
    int setupPage = 0;
    bool isOpen = false;
    int nbPlugins = 0;
    std::vector<std::string> pluginList;
    int pluginEnabled() const { return m_Enabled; }
    int pluginBlacklisted() const { return m_Blacklisted; }
    bool cancelled() const { return mCancelButtonHit; }
    int StatusUpdates() const { return m_StatusUpdates; }
    // Waits for a running wrapping thread (tests, and the sheet's own closing).
    void WaitForWrapping();

private:
    std::string daw() const;
    void hideEverything();
    void showStep(int step);
    void showFirstPage();
    void displayReasonInfoPage();
    void displayInfoPage();
    void displayWrapSheet();
    void displaySetupGuide();
    void displayRestartPage();
    void displayDiagnostic();
    void displayWrappingFAQ();
    void showPage();
    void closeSheet();
    IPluginManager* ManagerOf(const std::string& word) const;
    void wrap(bool enable);
    // The completion page: what could not be wrapped, with the causes.
    void showWrapResult();
    // The completion page: whether the DAW finds the VST 2 wrappers, and what was done or is to do.
    void showPluginFolders();

    SoftwareView* mSoftwareView = nullptr;
    std::atomic<bool> mCancelButtonHit{false};
    bool mIsInReasonInfoPage = false;
    std::atomic<int> m_Progress{0}, m_Enabled{0}, m_Blacklisted{0};
    std::thread m_Wrapping;
    // The plug-ins this run wrapped (format word, path): a cancel undoes only these, found
    // by what they are rather than by the manager object that wrapped them.
    std::vector<std::pair<std::string, std::string>> m_WrappedThisRun;
    // "name: cause" of each plug-in this run could not wrap; written by the wrapping thread.
    std::mutex m_FailuresLock;
    std::vector<std::string> m_Failures;
    int m_StatusUpdates = 0;
};
