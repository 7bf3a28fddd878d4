// vst3-host: a VST3 host driven from standard input, so that tests (and a person) can
// play a host around a module, a wrapper among them, in a process of its own.
//
//   vst3-host <bundle.vst3>
//
// It prints "class <index> <name> [<category>] <subcategories>" for each class and
// "loaded <classes>" (or "failed <reason>" and ends with status 1). It offers the host
// run loop of Linux hosts, whose timers run in its loop, and prints each call the plug-in
// makes to its component handler as "host <call>". Commands, one per line:
//   context                 setHostContext; prints "context <result>"
//   open <class name>       an instance; prints "opened <parameters>" or "failed"
//   param <id> <value>      the host sets a parameter
//   get <id>                prints "value <id> <value> <text>"
//   info <index>            prints "info <index> <id> <flags> <title>"
//   states                  prints "states <processor bytes> <controller bytes>"
//   editor open|key|close   the editor on a headless window
//   quit                    closes everything, prints "bye" and ends (also at end of input)
#include "Vst3Host.h"
#include "platform/core/RunLoop.h"
#include "platform/hosts/vst3/Utf16.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/UiView.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

using namespace Vst3Hosting;

namespace {

void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

struct Editor {
    Platform::NativeWindow window{{100, 100, 400, 300}};
    std::unique_ptr<Platform::UiView> content = std::make_unique<Platform::UiView>();
    Editor()
    {
        content->SetWindow(&window);
        window.Show();
    }
    ~Editor()
    {
        window.Close();
        content->SetWindow(nullptr);
    }
};

class Session {
public:
    explicit Session(Vst3Host& host) : host(host), instance(host) {}

    // False once the session should end.
    bool Handle(const std::string& line);
    // Prints the handler calls not printed yet.
    void Report();

private:
    Vst3Host& host;
    Vst3Instance instance;
    std::unique_ptr<Editor> editor;
    std::size_t reported = 0;
};

bool Session::Handle(const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    Vst::IEditController* controller = instance.Controller();
    if (command == "quit")
        return false;
    if (command == "context") {
        Say("context " + std::to_string(host.SetHostContext()));
    } else if (command == "open") {
        std::string name;
        std::getline(words >> std::ws, name);
        std::string cid;
        for (const ClassEntry& entry : host.Classes())
            if (entry.name == name)
                cid = entry.cid;
        if (!cid.empty() && instance.Open(cid))
            Say("opened " + std::to_string(instance.Controller() ? instance.Controller()->getParameterCount() : 0));
        else
            Say("failed");
    } else if (command == "param" && controller != nullptr) {
        Vst::ParamID id = 0;
        double value = 0;
        words >> id >> value;
        controller->setParamNormalized(id, value);
    } else if (command == "get" && controller != nullptr) {
        Vst::ParamID id = 0;
        words >> id;
        const double value = controller->getParamNormalized(id);
        Vst::String128 text{};
        controller->getParamStringByValue(id, value, text);
        char number[32];
        std::snprintf(number, sizeof number, "%.3f", value);
        Say("value " + std::to_string(id) + " " + number + " " + Utf16ToAscii(text, 128));
    } else if (command == "info" && controller != nullptr) {
        int index = 0;
        words >> index;
        Vst::ParameterInfo info{};
        if (controller->getParameterInfo(index, info) == kResultOk)
            Say("info " + std::to_string(index) + " " + std::to_string(info.id) + " " + std::to_string(info.flags) +
                " " + Utf16ToAscii(info.title, 128));
        else
            Say("info " + std::to_string(index) + " none");
    } else if (command == "states") {
        Say("states " + std::to_string(instance.SaveProcessor().size()) + " " +
            std::to_string(instance.SaveController().size()));
    } else if (command == "editor") {
        std::string what;
        words >> what;
        if (what == "open") {
            editor = std::make_unique<Editor>();
            Say(instance.OpenView(editor->content.get(), kPlatformTypeNSView) ? "editor open" : "editor none");
        } else if (what == "key" && editor) {
            editor->window.ResignKey();
            editor->window.BecomeKey();
        } else if (what == "close") {
            instance.CloseView();
            editor.reset();
        }
    }
    return true;
}

void Session::Report()
{
    const std::vector<std::string> calls = host.Handler().Calls();
    for (; reported < calls.size(); ++reported)
        Say("host " + calls[reported]);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vst3-host <bundle.vst3>\n");
        return 2;
    }
    Vst3Host host;
    host.Context().SetAutomatic(true);
    if (!host.Load(argv[1])) {
        Say("failed " + host.Error());
        return 1;
    }
    const std::vector<ClassEntry> classes = host.Classes();
    for (std::size_t i = 0; i < classes.size(); ++i)
        Say("class " + std::to_string(i) + " " + classes[i].name + " [" + classes[i].category + "] " +
            classes[i].subCategories);
    Say("loaded " + std::to_string(classes.size()));

    auto session = std::make_unique<Session>(host);
    Platform::RunLoop& loop = Platform::RunLoop::Current();
    bool running = true;
    std::string pending;
    const auto input = loop.AddFdSource(STDIN_FILENO, [&] {
        char chunk[4096];
        const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            running = false;
            return;
        }
        pending.append(chunk, std::size_t(n));
        for (auto end = pending.find('\n'); running && end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            running = session->Handle(line);
        }
    });
    while (running) {
        loop.RunOnce(10);
        session->Report();
    }
    loop.RemoveSource(input);
    session.reset();
    host.Unload();
    Say("bye");
    return 0;
}
