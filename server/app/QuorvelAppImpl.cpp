// Start-up and shut-down of the server application.
#include "server/app/QuorvelAppImpl.h"

#include "common/Folders.h"
#include "common/MessageBox.h"
#include "midi/Errors.h"
#include "midi/Process.h"
#include "midi/SharedMemory.h"
#include "midi/StringAbbreviator.h"
#include "midi/StringUtils.h"
#include "platform/core/HandOver.h"
#include "platform/core/RunLoop.h"
#include "platform/core/RunningSystem.h"
#include "platform/core/SystemRoot.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/EventLoop.h"
#include "server/core/ServerThread.h"
#include "server/midiclient/MidiClientControl.h"
#include "server/protocol/MidiClientMem.h"
#include "server/registry/QuorvelServer.h"
#include "server/view/ViewWindow.h"
#include "shell/ShellBridge.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char kTitle[] = "Quorvel";
constexpr const char kMemoryMessage[] =
    "Quorvel was unable to create shared memory, probably because all the available segments are already in "
    "use. Please try closing applications, or if that fails restart your computer.\n\nSorry for the "
    "inconvenience!";
constexpr const char kControlMapArgumentMessage[] =
    "Quorvel does not currently support direct loading of *.quorvel files.  Instead, use the \"Load...\" and "
    "\"Save...\" options in the File menu, or simply save your session - then Quorvel will save your wrapped "
    "plug-in Control Maps for you.";
// Long enough for every device to say goodbye; a thread still running after it is stuck.
constexpr int kServerThreadEndMs = 30000;
// How long a running server may take to take a second start over; and how long a second
// start waits for a server that is still starting to listen.
constexpr int kHandOverAnswerMs = 5000;
constexpr int kStartingServerMs = 10000;

std::string ProblemMessage(const char* error)
{
    return std::string("Quorvel has encountered a problem and needs to close.\n\nThe error was: ") + error +
           "\n\nSorry for the inconvenience!";
}

} // namespace

QuorvelApp* QuorvelApp::Get()
{
    return QuorvelAppImpl::Get();
}

QuorvelAppImpl* QuorvelAppImpl::Get()
{
    static QuorvelAppImpl instance;
    return &instance;
}

// Members are made in order (view window, server thread with the registry, MIDI client
// block); when one throws, those already made are destroyed on the way out.
QuorvelAppImpl::QuorvelAppImpl()
    : m_ViewWindow(ViewWindow::Create()),
      m_ServerThread(std::make_unique<ServerThread>(*m_ViewWindow, *this)),
      m_MidiClientBlock(Process::CreateSharedMemoryHost<MidiClientMem>(GetHostMemoryName(), kMidiClientMemId)),
      m_MidiClient(std::make_unique<MidiClientControl>(*m_MidiClientBlock->Get()))
{
}

// At process exit, in this order: the server thread stopped (whatever road led here),
// the MIDI client block (its name removed), the server thread object (the registry marked
// lost and removed), the view window.
QuorvelAppImpl::~QuorvelAppImpl()
{
    m_HandOver.reset();
    m_RunningRecord.reset();
    StopServerThread();
    m_MidiClient.reset();
    m_MidiClientBlock.reset();
    m_ServerThread.reset();
    m_ViewWindow.reset();
}

bool QuorvelAppImpl::HandOverToRunningServer(int argc, char** argv, int waitMs)
{
    const std::string socket = Platform::RunningSystemSocketPath();
    if (socket.empty())
        return false;
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        switch (Platform::HandOver::Give(socket, args, kHandOverAnswerMs)) {
        case Platform::HandOver::Result::Taken:
            return true;
        case Platform::HandOver::Result::NoAnswer:
            std::fprintf(stderr, "QuorvelServer: the running server does not answer; it takes this start when it "
                                 "does\n");
            return true;
        case Platform::HandOver::Result::NobodyListens:
            break;
        }
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

void QuorvelAppImpl::Run(int argc, char** argv)
{
    QuorvelAppImpl* app = nullptr;
    try {
        app = Get();
        app->OnInit(argc, argv);
        // The display going away ends the server as Quit does, though from wherever the
        // main thread was when it noticed.
        Platform::SetDisplayLossShutDown([app] {
            app->OnExit();
            return 0;
        });
        app->RunEventLoop();
        app->OnExit();
    } catch (const ServerRunningError& e) {
        // Another server of this user took the registry first and is still starting: once
        // it listens it takes this start over. This start is no problem of its own.
        if (!HandOverToRunningServer(argc, argv, kStartingServerMs))
            std::fprintf(stderr, "QuorvelServer: %s\n", e.what());
    } catch (const MemoryError&) {
        if (app)
            app->StopServerThread();
        ShowMessageBox(nullptr, kMemoryMessage, kTitle, 0);
    } catch (const GeneralError& e) {
        if (app)
            app->StopServerThread();
        ShowMessageBox(nullptr, ProblemMessage(e.what()), kTitle, 0);
    }
}

void QuorvelAppImpl::OnInit(int argc, char** argv)
{
    // First: this process owns the registry now, and a start that comes from here on is
    // this server's to take.
    m_HandOver = Platform::HandOver::Listen(Platform::RunningSystemSocketPath(),
                                            [this](const std::vector<std::string>& args) { OnSecondStart(args); });
    if (argc > 1 && GetExtension(argv[1]) == "quorvel")
        ShowMessageBox(m_ViewWindow->GetWindow(), kControlMapArgumentMessage, kTitle, 0);

    // Everything the server thread reads is in place before it starts: the block, the
    // preferences and the abbreviation dictionary.
    m_MidiClient->Stamp(Process::GetClientProcessID());
    LoadPrefs();
    StringAbbreviator::Get();

    if (m_ServerThread->Run(0) != 0)
        throw GeneralError("the server thread could not be started");
    m_ServerThreadStarted = true;
    m_RunningRecord = std::make_unique<Platform::RunningSystemRecord>(Platform::SystemRoot());
}

void QuorvelAppImpl::RunEventLoop()
{
    ::RunEventLoop();
}

void QuorvelAppImpl::OnSecondStart(const std::vector<std::string>& args)
{
    if (!args.empty() && GetExtension(args[0]) == "quorvel") {
        ShowMessageBox(m_ViewWindow->GetWindow(), kControlMapArgumentMessage, kTitle, 0);
        return;
    }
    ShowPrefs(!args.empty() && args[0] == "-setup" ? 1 : 0);
}

void QuorvelAppImpl::OnExit()
{
    if (m_Exited.exchange(true))
        return;
    // Reports a file it cannot write and goes on: the devices and the MIDI client still
    // need to hear of the shut-down.
    SavePrefs();
    m_HandOver.reset();
    m_RunningRecord.reset();
    m_ViewWindow->HideOnExit();
    m_MidiClient->RaiseSave();
    m_MidiClient->WaitForSave();
    StopServerThread();
    m_MidiClient->ClearMagic();
}

void QuorvelAppImpl::StopServerThread()
{
    if (!m_ServerThreadStarted.exchange(false))
        return;
    m_ServerThread->RequestStop();
    if (!m_ServerThread->WaitUntilEnded(kServerThreadEndMs)) {
        // Destroying what a running thread uses would corrupt the exit; leave at once.
        std::fprintf(stderr, "QuorvelServer: the server thread did not stop; leaving without clean-up\n");
        std::_Exit(0);
    }
    m_ServerThread->WaitForCompletion();
    // Takes the thread's end report off the main loop, which closes its completion port
    // now rather than during static destruction.
    if (Platform::IsMainThread())
        Platform::MainRunLoop().RunUntilIdle();
}
