// The checks the client tests share; apart from ClientTestSupport.cpp, which programs
// without GoogleTest (the fuzz programs) build too.
#include "ClientTestSupport.h"

#include <gtest/gtest.h>

namespace MidiClientTests {

void ExpectParamInfo(Quorvel::Client& client, int index, const char* name, int min, int max, int step, int hint)
{
    SCOPED_TRACE(name);
    Quorvel::ParamInfo info;
    info.SetName("untouched");
    EXPECT_TRUE(client.GetParamInfo(index, info));
    EXPECT_STREQ(info.name, name);
    EXPECT_EQ(info.min, min);
    EXPECT_EQ(info.max, max);
    EXPECT_EQ(info.step, step);
    EXPECT_EQ(client.GetParamControlHint(index), hint);
}

} // namespace MidiClientTests
