#include "shell/Auth.h"

namespace {

int g_Calls = 0;
void (*g_Hook)() = nullptr;

} // namespace

namespace Auth {

void Uninstall()
{
    ++g_Calls;
    if (g_Hook)
        g_Hook();
}

int UninstallCallsForTesting()
{
    return g_Calls;
}

void SetUninstallHookForTesting(void (*hook)())
{
    g_Hook = hook;
}

} // namespace Auth
