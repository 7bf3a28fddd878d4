// A server program that plays the server through the registry bytes until it is told
// to stop (SIGTERM or SIGINT); tests install it where the client library starts the server.
#include "FakeServer.h"

#include <signal.h>

int main()
{
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    // Before the serving thread starts, so that it inherits the mask.
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    ClientTests::FakeServer server;
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
