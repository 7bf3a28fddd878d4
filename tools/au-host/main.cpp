// au-host: an Audio Unit host driven from standard input, so that tests (and a person)
// can play a host around a unit, the wrapper among them, in a process of its own.
//
//   au-host                      lists the registered components and ends
//   au-host TYPE SUBTYPE MFR     opens the component with these four-character codes
//
// It prints "opened" (or "failed" and ends with status 1), then the answers below. Every
// 5 ms it runs the event loop's timers, as a host's main thread does. Commands:
//   init | uninit           prints "initialized <status>" / "uninitialized <status>"
//   param <id> <value>      the host's automation sets a parameter
//   get <id>                prints "value <id> <value>"
//   listen <id>             from now on prints "changed <id> <value>" whenever the unit
//                           tells its listeners that the parameter changed
//   editor                  opens the unit's editor on a headless window, as a host does
//                           when the user opens it; prints "editor <1|0>"
//   save <file>             the class info into the file; prints "saved <status>"
//   restore <file>          the file as the class info; prints "restored <status>"
//   quit                    closes the unit, prints "bye" and ends (also at end of input)
#include "AudioUnitHost.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/UiView.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

FourCharCode Code(const char* text)
{
    char c[5] = "    ";
    std::memcpy(c, text, std::min<std::size_t>(4, std::strlen(text)));
    return AUCode(c);
}

std::string Text(FourCharCode code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

int List()
{
    for (Component c = FindNextComponent(nullptr, nullptr); c != nullptr; c = FindNextComponent(c, nullptr)) {
        ComponentDescription d{};
        std::uint8_t name[256] = {};
        GetComponentInfo(c, &d, name, sizeof name);
        const auto* text = reinterpret_cast<const char*>(name + 1);
        Say(Text(d.componentType) + " " + Text(d.componentSubType) + " " + Text(d.componentManufacturer) + " " +
            std::string(text, strnlen(text, name[0])));
    }
    return 0;
}

// The window the editor opens in, made when the first one opens.
struct EditorWindow {
    Platform::NativeWindow window{{100, 100, 400, 300}};
    std::unique_ptr<Platform::UiView> content = std::make_unique<Platform::UiView>();
    EditorWindow() { content->SetWindow(&window); }
    ~EditorWindow()
    {
        window.Close();
        content->SetWindow(nullptr);
    }
};

std::unique_ptr<EditorWindow> g_Editor;

bool OpenEditor(AudioUnitHosting::AudioUnitHost& host)
{
    if (!g_Editor)
        g_Editor = std::make_unique<EditorWindow>();
    return host.OpenEditor(*g_Editor->content);
}

// The changes the listener heard since the last call, one line each.
void SayHeard(AudioUnitHosting::AudioUnitHost& host)
{
    for (const auto& heard : host.Heard())
        if (heard.event.mEventType == kAudioUnitEvent_ParameterValueChange) {
            const std::uint32_t id = heard.event.mArgument.mParameterID;
            Say("changed " + std::to_string(id) + " " + std::to_string(host.GetParameter(id)));
        }
    host.ClearHeard();
}

// false ends the session.
bool Command(AudioUnitHosting::AudioUnitHost& host, const std::string& line)
{
    std::istringstream words(line);
    std::string command, file;
    std::uint32_t id = 0;
    float value = 0.0f;
    words >> command;
    if (command == "quit")
        return false;
    if (command == "init")
        Say("initialized " + std::to_string(host.Initialize()));
    else if (command == "uninit")
        Say("uninitialized " + std::to_string(host.Uninitialize()));
    else if (command == "param" && words >> id >> value)
        host.SetParameter(id, value);
    else if (command == "get" && words >> id)
        Say("value " + std::to_string(id) + " " + std::to_string(host.GetParameter(id)));
    else if (command == "listen" && words >> id)
        host.Listen(id);
    else if (command == "editor")
        Say(std::string("editor ") + (OpenEditor(host) ? "1" : "0"));
    else if (command == "save" && words >> file) {
        AUClassInfo info;
        const OSStatus status = host.SaveClassInfo(info);
        std::ofstream out(file);
        AudioUnitHosting::WriteClassInfo(out, info);
        Say("saved " + std::to_string(status));
    } else if (command == "restore" && words >> file) {
        std::ifstream in(file);
        Say("restored " + std::to_string(host.RestoreClassInfo(AudioUnitHosting::ReadClassInfo(in))));
    } else if (!command.empty())
        Say("unknown " + line);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    RegisterComponentsInFolders();
    if (argc != 4)
        return List();
    AudioUnitHosting::AudioUnitHost host;
    if (!host.Open(Code(argv[1]), Code(argv[2]), Code(argv[3]))) {
        Say("failed");
        return 1;
    }
    Say("opened");
    std::string pending;
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 5) > 0) {
            char buffer[512];
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                break;
            pending.append(buffer, std::size_t(n));
            bool more = true;
            for (auto end = pending.find('\n'); more && end != std::string::npos; end = pending.find('\n')) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                more = Command(host, line);
            }
            if (!more)
                break;
        }
        host.Idle();
        SayHeard(host);
    }
    // The editor's views are the unit's: they go before it.
    g_Editor.reset();
    host.Close();
    Say("bye");
    return 0;
}
