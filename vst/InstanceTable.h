#pragma once
// The process-wide table of one wrapper executable: which wrapper stands for each real
// plug-in effect. Real plug-ins call their host from any thread, the audio thread among
// them, while other instances load or close: lookups share the lock, and changes hold it
// only for the insertion or removal itself, so no lookup waits long.
//
// Thread contract: any thread.
#include "platform/hosts/vst2/Vst2Interface.h"

class VSTQuorvelClient;

namespace InstanceTable {

void Insert(const Vst2::AEffect* realEffect, VSTQuorvelClient* wrapper);
// Nothing when the effect has no entry.
void Remove(const Vst2::AEffect* realEffect);
// Null when the effect has no entry.
VSTQuorvelClient* Find(const Vst2::AEffect* realEffect);

} // namespace InstanceTable
