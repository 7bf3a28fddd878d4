#pragma once
// The root of what a device owns and deletes through a base pointer (its interfaces and
// its control maps).

class DeviceObject {
public:
    virtual ~DeviceObject() = default;
};
