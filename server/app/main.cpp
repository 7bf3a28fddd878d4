#include "server/app/ServerMain.h"

int main(int argc, char** argv)
{
    return QuorvelServerMain(argc, argv);
}
