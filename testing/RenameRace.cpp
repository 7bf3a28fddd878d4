#include "testing/RenameRace.h"

#include <atomic>
#include <thread>

namespace Testing {

std::set<std::string> NamesReadWhileRenamed(const std::string (&names)[2],
                                            const std::function<void(const char* name)>& save,
                                            const std::function<void(std::set<std::string>& seen)>& read)
{
    save(names[0].c_str());
    std::atomic<bool> done{false};
    std::atomic<int> saves{0};
    std::thread watch([&] {
        for (int i = 0; !done; ++i, ++saves)
            save(names[i % 2].c_str());
    });
    std::set<std::string> seen;
    while ((seen.size() < 2 || saves < 20000) && saves < 2000000)
        read(seen);
    done = true;
    watch.join();
    return seen;
}

} // namespace Testing
