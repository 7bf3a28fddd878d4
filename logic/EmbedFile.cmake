# Writes a C++ source that holds a file's bytes: cmake -DINPUT=f -DOUTPUT=o.cpp -DNAME=n -P EmbedFile.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT} "#include <cstdint>\nextern const std::uint8_t ${NAME}[] = {${bytes}};\nextern const std::uint64_t ${NAME}Size = ${size};\n")
