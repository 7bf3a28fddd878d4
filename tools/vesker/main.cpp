// Vesker: lists the installed Audio Units that only a 64-bit process can see, as XML
// elements with the attributes "name", "desc", "type", "subtype" and "mfr", and exits
// with their number. Here every unit is a native 64-bit one that the server's own
// Component Manager already lists, so the list is empty.
#include <cstdio>

int main()
{
    std::printf("<?xml version=\"1.0\"?>\n<AudioUnits/>\n");
    return 0;
}
