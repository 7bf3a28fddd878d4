/*
 * Clears two capability bits from the thread's effective set on construction and writes the saved
 * words back on destruction. The permitted set is never changed, which is what allows the bits to
 * be raised again.
 */
#include "testing/FilePermissions.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Testing {
namespace {

bool Capabilities(__user_cap_data_struct (&data)[2], bool set)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

} // namespace

HonourFilePermissions::HonourFilePermissions()
{
    __user_cap_data_struct data[2]{};
    if (!Capabilities(data, false)) {
        ADD_FAILURE() << "capget";
        return;
    }
    m_Effective[0] = data[0].effective;
    m_Effective[1] = data[1].effective;
    // Capabilities 1 and 2 both fall in word 0, so the masks together clear 0x6 there.
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    m_Dropped = Capabilities(data, true);
    EXPECT_TRUE(m_Dropped) << "capset";
}

HonourFilePermissions::~HonourFilePermissions()
{
    __user_cap_data_struct data[2]{};
    if (!m_Dropped || !Capabilities(data, false))
        return;
    data[0].effective = m_Effective[0];
    data[1].effective = m_Effective[1];
    Capabilities(data, true);
}

} // namespace Testing
