#include "Snaptile/interface/Snaptile.h"

#include "common/Folders.h"
#include "platform/core/Bundle.h"

#include <mutex>

namespace Snaptile {

const Platform::Bundle* bundle()
{
    // A bundle missing now may be installed later: only a found one is kept.
    static std::mutex lock;
    static const Platform::Bundle* found = nullptr;
    std::lock_guard<std::mutex> hold(lock);
    if (found == nullptr)
        found = Platform::Bundle::Load(GetServerExecutable() + "/Contents/PlugIns/Snaptile.bundle").release();
    return found;
}

const ViewWrapperCocoaClass* viewWrapperCocoaClass()
{
    const Platform::Bundle* helper = bundle();
    return helper ? static_cast<const ViewWrapperCocoaClass*>(helper->GetFunction("ViewWrapperCocoa")) : nullptr;
}

} // namespace Snaptile
