#pragma once
// The running server leaves a record of the system root it runs from in the user's
// runtime folder, so that a wrapper loaded by a host started from the desktop (no
// variables, a wrapper copied away from the system) finds the running system, even one
// started from a build tree.
#include <string>
#include <sys/types.h>

namespace Platform {

// The record's path ("" without a runtime folder); one per run namespace.
std::string RunningSystemRecordPath();
// Beside the record: the socket through which the running server takes over a second
// start (HandOver.h); "" without a runtime folder.
std::string RunningSystemSocketPath();

// Written for the life of the object: the process id and the root.
class RunningSystemRecord {
public:
    explicit RunningSystemRecord(const std::string& root);
    ~RunningSystemRecord();
    RunningSystemRecord(const RunningSystemRecord&) = delete;
    RunningSystemRecord& operator=(const RunningSystemRecord&) = delete;

private:
    std::string m_Path;
};

// The root the record names while its process runs; "" when there is no such record.
std::string RunningSystemRoot();

} // namespace Platform
