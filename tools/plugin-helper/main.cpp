// The privileged helper tool: started by the helper client's installing step with its
// label, it serves the plug-in managers' file operations until it is removed.
#include "tools/plugin-helper/PluginHelper.h"

#include "shell/Auth.h"

int main(int argc, char** argv)
{
    return PluginHelper::Serve(argc > 1 ? argv[1] : Auth::kHelperLabel);
}
