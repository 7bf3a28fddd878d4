#pragma once
// The supported models, in registry order: the order in which a device scan collects
// instances from the classes, and in which a device GUID from a control map is looked
// up (whose fallback is index 1, the first-generation QJ).
//
// Thread contract: plain functions; the classes they make are immutable.
#include <memory>
#include <vector>

class IDeviceClass;
namespace Quorvel {
class GUID;
}

class DeviceClassRegistry {
public:
    static constexpr int NUM_CLASSES = 17;
    static constexpr int FALLBACK_CLASS = 1;

    // One object of each of the 17 classes, in registry order.
    static std::vector<std::unique_ptr<IDeviceClass>> CreateClasses();
    // The first class whose GUID matches on its last eight bytes, in either byte order of
    // each word; the class at index 1 when none does; null without that many classes.
    static const IDeviceClass* ClassForGUID(const std::vector<std::unique_ptr<IDeviceClass>>& classes,
                                            const Quorvel::GUID& guid);
};
