/*
 * Writes inputs to files below a temporary home and root, made on first use and shared by the
 * whole process. The two relative-path writers join their folder and the path, then leave the file
 * to WriteFile.
 */
#include "FuzzSupport.h"

#include "testing/TempFolder.h"

#include <filesystem>
#include <fstream>

namespace Fuzz {

namespace {

Testing::TempHomeAndRoot& Folders()
{
    // Lives until exit so that every input of the run sees the same home.
    static Testing::TempHomeAndRoot s_Folders;
    return s_Folders;
}

} // namespace

void UsePrivateHomeAndRoot()
{
    Folders();
}

std::string WriteInput(const std::string& relative, const std::uint8_t* data, std::size_t size)
{
    UsePrivateHomeAndRoot();
    // The path must not begin with a slash: joining an absolute path drops the left side, so "/a"
    // would land outside the private home.
    const std::string path = (std::filesystem::path(Folders().Home()) / relative).string();
    WriteFile(path, data, size);
    return path;
}

std::string WriteSystemInput(const std::string& relative, const std::uint8_t* data, std::size_t size)
{
    UsePrivateHomeAndRoot();
    const std::string path = (std::filesystem::path(Folders().Root()) / relative).string();
    WriteFile(path, data, size);
    return path;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Truncating keeps an earlier, longer input's tail out: 3 bytes written after 10 leave a file
    // of 3.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace Fuzz
