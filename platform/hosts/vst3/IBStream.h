#pragma once
// A byte stream the host hands a plug-in to save or restore its state.
//
// Thread contract: the thread of the call that received the stream, for its duration.
#include "platform/hosts/vst3/FUnknown.h"

namespace Steinberg {

class IBStream : public FUnknown {
public:
    enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

    // Each reports the bytes moved through the optional last argument.
    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;

    static constexpr InterfaceID iid{0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B};

protected:
    ~IBStream() = default;
};

} // namespace Steinberg
