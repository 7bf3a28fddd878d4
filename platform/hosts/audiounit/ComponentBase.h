#pragma once
// The base of an Audio Unit component object and the entry-point dispatch that makes one
// per opened instance: Open creates the object (under one process-wide lock) and keeps
// it as the instance's storage; every other call goes to the class's own
// ComponentEntryDispatch. Exceptions never leave the entry: out of memory answers
// memFullErr, a thrown OSStatus or 16-bit code is answered as it is, anything else -1.
//
// Thread contract: as the Component Manager's (AudioUnitInterface.h); only Open locks.
#include "AudioUnitInterface.h"

#include <mutex>
#include <new>

class ComponentBase {
public:
    explicit ComponentBase(ComponentInstance instance) : mComponentInstance(instance) {}
    virtual ~ComponentBase() = default;
    ComponentBase(const ComponentBase&) = delete;
    ComponentBase& operator=(const ComponentBase&) = delete;

    virtual void PostConstructor() {}
    virtual void PreDestructor() {}
    virtual OSStatus Version() { return 0x10000; }

    ComponentInstance GetComponentInstance() const { return mComponentInstance; }

    // Close, CanDo and Version; badComponentSelector for every other selector.
    static OSStatus ComponentEntryDispatch(ComponentParameters* params, ComponentBase* object)
    {
        switch (params->what) {
        case kComponentCloseSelect:
            object->PreDestructor();
            delete object;
            return noErr;
        case kComponentVersionSelect:
            return object->Version();
        case kComponentCanDoSelect:
            return params->params[0] >= kComponentVersionSelect && params->params[0] <= kComponentOpenSelect;
        default:
            return badComponentSelector;
        }
    }

    static std::mutex& OpenLock()
    {
        static std::mutex lock;
        return lock;
    }

protected:
    ComponentInstance mComponentInstance;
};

// The component entry of class T (a ComponentBase with a static ComponentEntryDispatch).
template <class T>
ComponentResult ComponentEntryPoint(ComponentParameters* params, void* storage)
{
    try {
        if (params == nullptr)
            return badComponentSelector;
        if (params->what == kComponentOpenSelect) {
            const auto instance = reinterpret_cast<ComponentInstance>(params->params[0]);
            std::lock_guard lock(ComponentBase::OpenLock());
            auto* object = new T(instance);
            object->PostConstructor();
            SetComponentInstanceStorage(instance, object);
            return noErr;
        }
        if (storage == nullptr)
            return badComponentInstance;
        return T::ComponentEntryDispatch(params, static_cast<T*>(storage));
    } catch (const std::bad_alloc&) {
        return memFullErr;
    } catch (OSStatus code) {
        return code;
    } catch (std::int16_t code) {
        return code;
    } catch (...) {
        return -1;
    }
}
