#pragma once
// What the screens of both ports of a Kestrum keyboard share: like the keyboard's own
// screens they act on the release of a button, and an offline page says with a
// notification why the port does nothing.
//
// Thread contract: server thread only.
class MappingInterface;
class OfflineEditorInterface;
struct QuorvelEvent;

// On a release: learn toggled (learn button), learn off, the device shown or hidden
// (view button). Anything else is left to the interface's rows.
void ProcessVekRelease(MappingInterface& ui, const QuorvelEvent& event);
// Shows the offline page of the port and raises a normal notification with notice,
// titled with the keyboard's name.
void ShowVekOfflinePage(OfflineEditorInterface& ui, const char* notice);
