#pragma once
// Loadable bundles: "X.bundle/Contents/MacOS/X" holds a shared object. A path that is
// not a bundle folder is loaded as a shared object itself.
#include <memory>
#include <string>

namespace Platform {

class Bundle {
public:
    // Loads the bundle's code (paths under /Applications and /Library are taken under
    // the system root). Null when the bundle or its code cannot be loaded; the reason
    // goes to LastError().
    static std::unique_ptr<Bundle> Load(const std::string& path);
    ~Bundle();

    // The exported function of that name, or null.
    void* GetFunction(const char* name) const;
    // The shared object that Load opened.
    const std::string& ExecutablePath() const { return m_Executable; }

    // Keeps a bundle loaded for the life of the process, as plug-in hosts do: plug-ins may
    // leave code behind (threads, callbacks) that outlives their use. Any thread.
    static const Bundle* KeepLoaded(std::unique_ptr<Bundle> bundle);

    // The reason of the calling thread's last failed Load.
    static std::string LastError();
    // The shared object inside a bundle folder, or the path itself when it is not one.
    static std::string ExecutableOf(const std::string& bundlePath);

private:
    Bundle(void* handle, std::string executable) : m_Handle(handle), m_Executable(std::move(executable)) {}
    void* m_Handle;
    std::string m_Executable;
};

} // namespace Platform
