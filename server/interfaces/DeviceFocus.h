#pragma once
// The client a device controls now, as its interfaces need it (the browser marks and
// re-focuses it). The device keeps it to itself; this is the one place that reads it.
class QuorvelDevice;
class ServerClient;

// Null when the device controls no client.
const ServerClient* FocusedClientOf(const QuorvelDevice& device);
