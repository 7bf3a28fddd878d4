#pragma once
// The running system's version, as the start-up gate asks for it: 0x10XY for 10.X.Y.
// This build always reports a supported version; tests can make it report another one,
// or fail.

namespace Platform {

// 0 and the version, or an error code (the version is then not set). Any thread.
int GetSystemVersion(long& version);

// Tests: the answer of later GetSystemVersion calls; error 0 reports version.
void SetSystemVersionForTesting(int error, long version);
// Tests: back to the built-in answer.
void ResetSystemVersionForTesting();

constexpr long kReportedSystemVersion = 0x1068;

} // namespace Platform
