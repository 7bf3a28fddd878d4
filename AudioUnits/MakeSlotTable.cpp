// Writes the shipped slot table, every slot free, to the path given.
#include "AudioUnits/AUSlotTable.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: au-slot-table FILE\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = AUSlotTable::BuildShipped();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out.good() ? 0 : 1;
}
