// vst2-host: a VST 2 host driven from standard input, so that tests (and a person) can
// play a host around a plug-in, a wrapper among them, in a process of its own.
//
//   vst2-host [--version N] [--idle-ms MS] [--times] <plugin.so>
//
// It prints "loaded <params> <programs> <inputs> <outputs>" (or "failed <reason>" and
// ends with status 1), then one line for each automation call of the plug-in
// ("automate <index> <value>", "begin <index>", "end <index>") and the answers below.
// Every idle period it sends effIdle (and effEditIdle with the editor open) and
// processes one block, as a host's main and audio threads do. With --times it prints
// "took <what> <ms>" after the load and after each command, how long the host's thread
// spent in the plug-in for it. Commands, one per line:
//   open | resume | suspend | process <frames>
//   param <index> <value>   the host sets a parameter
//   get <index>             prints "value <index> <value>"
//   name <index>            prints "name <index> <text>"
//   display <index>         prints "display <index> <text>"
//   save <file>             the chunk into the file; prints "saved <size>"
//   restore <file>          the file as the chunk; prints "restored <answer>"
//   editor open|key|title <text>|close   the editor on a headless window
//   editor x11 <x> <y> <title>   the editor in a top-level window of the X display at
//                           x, y, as Linux hosts give it; prints "editor <window id>"
//                           (0: no display); title and close work on it too
//   vendor <opcode> <index> <value>      effVendorSpecific; prints "answer <n>"
//   close                   closes the effect and goes on without one; prints "closed"
//   quit                    closes the effect, prints "bye" and ends (also at end of input)
#include "Vst2Host.h"
#include "X11EditorWindow.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/UiView.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

using namespace Vst2;

namespace {

std::mutex g_OutLock;

void Say(const std::string& line)
{
    std::lock_guard<std::mutex> hold(g_OutLock);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Editor {
    Platform::NativeWindow window{{100, 100, 400, 300}};
    std::unique_ptr<Platform::UiView> content = std::make_unique<Platform::UiView>();
    Editor() { content->SetWindow(&window); }
    ~Editor()
    {
        window.Close();
        content->SetWindow(nullptr);
    }
};

class Session {
public:
    Session(Vst2Host& host) : host(host) {}
    // false ends the session.
    bool Command(const std::string& line);
    void Idle();

private:
    void EditorCommand(std::istringstream& words);

    Vst2Host& host;
    std::unique_ptr<Editor> editor;
    std::unique_ptr<X11EditorWindow> x11Editor;
};

bool Session::Command(const std::string& line)
{
    std::istringstream words(line);
    std::string command, file;
    int index = 0;
    float value = 0.0f;
    words >> command;
    if (command == "quit")
        return false;
    if (!host.Effect()) {
        Say("closed");  // nothing more to ask of it
        return true;
    }
    if (command == "close") {
        editor.reset();
        x11Editor.reset();
        host.Close();
        Say("closed");
    } else if (command == "open")
        host.Open();
    else if (command == "resume" || command == "suspend")
        host.Resume(command == "resume");
    else if (command == "process" && words >> index)
        host.Process(index);
    else if (command == "param" && words >> index >> value)
        host.SetParameter(index, value);
    else if (command == "get" && words >> index)
        Say("value " + std::to_string(index) + " " + std::to_string(host.GetParameter(index)));
    else if (command == "name" && words >> index)
        Say("name " + std::to_string(index) + " " + host.Text(effGetParamName, index));
    else if (command == "display" && words >> index)
        Say("display " + std::to_string(index) + " " + host.Text(effGetParamDisplay, index));
    else if (command == "save" && words >> file) {
        const auto chunk = host.SaveChunk();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(chunk.data()), std::streamsize(chunk.size()));
        Say("saved " + std::to_string(chunk.size()));
    } else if (command == "restore" && words >> file) {
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> chunk{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Say("restored " + std::to_string(host.RestoreChunk(chunk)));
    } else if (command == "editor")
        EditorCommand(words);
    else if (command == "vendor") {
        int opcode = 0;
        words >> opcode >> index >> value;
        Say("answer " + std::to_string(host.Dispatch(effVendorSpecific, opcode, index, nullptr, value)));
    } else if (!command.empty())
        Say("unknown " + line);
    return true;
}

void Session::EditorCommand(std::istringstream& words)
{
    std::string what;
    words >> what;
    int x = 0, y = 0;
    if (what == "x11" && !editor && !x11Editor && words >> x >> y) {
        std::string title;
        std::getline(words >> std::ws, title);
        x11Editor = X11EditorWindow::Open(title, {x, y, 400, 300});
        if (x11Editor)
            host.Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t(x11Editor->Id())));
        Say("editor " + std::to_string(x11Editor ? x11Editor->Id() : 0));
    } else if (what == "title" && x11Editor) {
        std::string title;
        std::getline(words >> std::ws, title);
        x11Editor->SetTitle(title);
    } else if (what == "close" && x11Editor) {
        host.Dispatch(effEditClose);
        x11Editor.reset();
    } else if (what == "open" && !editor) {
        editor = std::make_unique<Editor>();
        host.Dispatch(effEditOpen, 0, 0, editor->content.get());
        editor->window.Show();
    } else if (what == "key" && editor) {
        editor->window.ResignKey();
        editor->window.BecomeKey();
    } else if (what == "title" && editor) {
        std::string title;
        std::getline(words >> std::ws, title);
        editor->window.SetTitle(title);
        editor->window.Update();
    } else if (what == "close" && editor) {
        host.Dispatch(effEditClose);
        editor.reset();
    }
}

void Session::Idle()
{
    if (!host.Effect())
        return;
    host.Dispatch(effIdle);
    if (editor || x11Editor)
        host.Dispatch(effEditIdle);
    host.Process(64);
}

// Reads standard input without blocking the idle beat: whole lines into line.
class LineReader {
public:
    // 1: a line; 0: none yet; -1: end of input.
    int Next(std::string& line, int waitMs)
    {
        if (Take(line))
            return 1;
        if (ended)
            return -1;
        pollfd fd{STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, waitMs) <= 0)
            return 0;
        char chunk[4096];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0)
            ended = true;
        else
            pending.append(chunk, std::size_t(n));
        if (Take(line))
            return 1;
        return ended ? -1 : 0;
    }

private:
    bool Take(std::string& line)
    {
        const auto end = pending.find('\n');
        if (end == std::string::npos)
            return false;
        line = pending.substr(0, end);
        pending.erase(0, end + 1);
        return true;
    }
    std::string pending;
    bool ended = false;
};

} // namespace

int main(int argc, char** argv)
{
    std::intptr_t version = 2400;
    int idleMs = 10;
    bool timed = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version" && i + 1 < argc)
            version = std::atol(argv[++i]);
        else if (arg == "--idle-ms" && i + 1 < argc)
            idleMs = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--times")
            timed = true;
        else
            path = arg;
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: vst2-host [--version N] [--idle-ms MS] [--times] <plugin.so>\n");
        return 2;
    }

    Vst2Host host;
    host.SetAnswer(audioMasterVersion, version);
    host.SetObserver([](const Vst2Host::Call& call) {
        if (call.opcode == audioMasterAutomate)
            Say("automate " + std::to_string(call.index) + " " + std::to_string(call.opt));
        else if (call.opcode == audioMasterBeginEdit)
            Say("begin " + std::to_string(call.index));
        else if (call.opcode == audioMasterEndEdit)
            Say("end " + std::to_string(call.index));
    });
    auto start = std::chrono::steady_clock::now();
    const auto took = [&](const std::string& what) {
        if (timed)
            Say("took " + what + " " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start).count()));
    };
    const bool loaded = host.Load(path);
    took("load");
    if (!loaded) {
        Say("failed " + host.Error());
        return 1;
    }
    const AEffect* e = host.Effect();
    Say("loaded " + std::to_string(e->numParams) + " " + std::to_string(e->numPrograms) + " " +
        std::to_string(e->numInputs) + " " + std::to_string(e->numOutputs));

    Session session(host);
    LineReader input;
    for (;;) {
        std::string line;
        const int got = input.Next(line, idleMs);
        start = std::chrono::steady_clock::now();
        if (got < 0 || (got > 0 && !session.Command(line)))
            break;
        if (got > 0)
            took(line.substr(0, line.find(' ')));
        if (got == 0)
            session.Idle();
    }
    if (host.Effect())
        host.Close();
    took("quit");
    Say("bye");
    return 0;
}
