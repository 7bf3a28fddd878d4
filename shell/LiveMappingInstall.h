#pragma once
// Installs the shipped Live control maps of the controllers that have one, for the MIDI
// client on channel 1: into every instance folder of those controllers, as the MIDI
// clients' default map, and into the live control maps of a running channel-1 client;
// then switches MIDI channel 1 and the server's own MIDI ports on.
//
// Thread contract: main thread. The live maps are loaded on the server thread, which
// owns them.
void InstallLiveMidiClientMappings();
