#pragma once
// The rules that keep some plug-ins from ever being wrapped: those whose Info.plist
// carries the "QuorvelWrap" key (they support the system themselves) and the Waves
// shells. Audio Units are named by component codes, so for them the refused codes are
// gathered once per process from the bundles in the two Components folders.
//
// Thread contract: any thread; the first ShouldWrapAudioUnit of the process builds the
// list while later callers wait for it.
#include <cstdint>
#include <string>

// False when the bundle's Info.plist has "QuorvelWrap" or a Waves shell identifier; an
// unreadable Info.plist counts as wrappable. executable receives "CFBundleExecutable"
// (at most 1023 bytes) when the Info.plist has it.
bool IsPluginWrappable(const std::string& bundlePath, std::string& executable);
bool ShouldWrapVST(const std::string& bundlePath);
bool ShouldWrapVST3(const std::string& bundlePath);
bool ShouldWrapRTAS(const std::string& bundlePath);
// False when the component's codes match a refused Audio Unit bundle installed when the
// process first asked.
bool ShouldWrapAudioUnit(std::uint32_t subtype, std::uint32_t manufacturer, std::uint32_t type);
// Adds every component ('thng' resource) of the bundle folder/bundleName to the refused
// list, read from its "Contents/Resources/<executable>.rsrc".
void AddPluginToIgnoreList(const std::string& bundleName, const std::string& folder, const std::string& executable);

// Tests: forgets the refused list, so that the next ShouldWrapAudioUnit builds it anew.
void ForgetAudioUnitIgnoreList();
