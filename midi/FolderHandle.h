#pragma once
// A folder held open by descriptor, and the files in it read, replaced and removed by name
// relative to it: what was opened is what is changed, whatever another program renames
// meanwhile, and a name that is a symbolic link is never written or read through. A file
// is replaced whole: the new text goes to a temporary name beside it, reaches the disk,
// and is renamed over it, so that a reader never sees half of it.
//
// Thread contract: one thread at a time; the object owns its descriptor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class FolderHandle {
public:
    // A regular file as it was read.
    struct File {
        std::string text;
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNs = 0;
        unsigned mode = 0;  // its permission bits
    };

    // The folder at the absolute path (links in the path itself followed). With create, a
    // missing folder is made (mode 0755) in its existing parent. Nothing when it is no
    // folder or cannot be opened.
    static std::optional<FolderHandle> Open(const std::string& path, bool create = false);
    FolderHandle(FolderHandle&& other) noexcept;
    FolderHandle& operator=(FolderHandle&& other) noexcept;
    FolderHandle(const FolderHandle&) = delete;
    ~FolderHandle();

    // Whether the name is taken (a link too).
    bool Exists(const std::string& name) const;
    // The regular file of that name, when it is one and holds at most maxBytes.
    std::optional<File> Read(const std::string& name, std::size_t maxBytes) const;
    // Whether the name still holds the file as it was read.
    bool Unchanged(const std::string& name, const File& read) const;
    // Replaces (or makes) the file of that name with the text, permission bits mode.
    bool Replace(const std::string& name, const std::string& text, unsigned mode) const;
    // Makes a new file; false when the name is taken.
    bool Create(const std::string& name, const std::string& text, unsigned mode) const;
    // Removes the file (or link) of that name; with folder, the empty folder of that name.
    bool Remove(const std::string& name, bool folder = false) const;

private:
    explicit FolderHandle(int fd) : m_Fd(fd) {}
    bool WriteNew(const std::string& name, const std::string& text, unsigned mode) const;

    int m_Fd;
};
