#pragma once
// What a user may ask a controller to restore from the server's firmware files; each
// request is a flag file of the device (QuorvelDevice::RequestRestoreDefaults).
enum DefaultRestore : int {
    RESTORE_OS = 0,         // the operating system, global settings and templates
    RESTORE_QUORVEL = 1,    // the product template set
    RESTORE_TEMPLATES = 2,  // all factory templates
};
