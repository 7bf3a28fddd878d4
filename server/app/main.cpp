#include "server/app/ServerMain.h"
#include "server/app/ServerCommandLine.h"

#include <iostream>

int main(int argc, char** argv)
{
    // Asked for the usage or the version: answered before anything of the server starts.
    if (const std::optional<int> status = AnswerInformationRequest(argc, argv, std::cout))
        return *status;
    return QuorvelServerMain(argc, argv);
}
