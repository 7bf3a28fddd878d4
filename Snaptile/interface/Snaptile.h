#pragma once
// Where the helper bundle is: "Snaptile.bundle" in the built-in plug-ins folder of the
// server application, and its view class by name.
//
// Thread contract: any thread; the bundle, once found, stays loaded.
namespace Platform {
class Bundle;
}
struct ViewWrapperCocoaClass;

namespace Snaptile {

// The helper bundle; null when it is missing.
const Platform::Bundle* bundle();
// The record named "ViewWrapperCocoa" in that bundle; null when bundle or record is missing.
const ViewWrapperCocoaClass* viewWrapperCocoaClass();

} // namespace Snaptile
