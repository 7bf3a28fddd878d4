#pragma once
// Where a VST3 module's code lies on Linux: the bundle folder <name>.vst3 holds it as
// Contents/x86_64-linux/<name>.so.
//
// Thread contract: any thread.
#include <string>

namespace Steinberg {

// The library inside a bundle folder.
std::string ModuleLibrary(const std::string& bundlePath);
// The bundle folder of a module library, or "" when the library is not inside one.
std::string ModuleBundleOf(const std::string& libraryPath);

} // namespace Steinberg
