#pragma once
// Free functions over POSIX paths: existence tests, making, walking, copying and
// deleting trees, whole-file read and write, and path texts. Only File::Read and
// File::Write throw (GeneralError); every other function reports failure in its result.
// Tree operations never follow symbolic links: a link is copied or removed as a link.
#include <cstdio>
#include <string>
#include <vector>

bool FileExists(const std::string& path);       // a regular file (links followed)
bool DirectoryExists(const std::string& path);  // a directory (links followed)
bool FileOrDirExists(const std::string& path);
bool IsSymlink(const std::string& path);
// True also when the directory cannot be opened.
bool IsDirectoryEmpty(const std::string& path);
// Creates the directory and any missing parents; false when it already exists.
bool MakeDirectory(const std::string& path);
// Whether the file, or every file in the tree and the directory itself, can be written.
bool FileIsWritable(const std::string& path);
// Deletes a file, a link, or a directory with everything in it; the result of removing
// the path itself.
bool DeleteFileOrDir(const std::string& path);
// Copies a file, link or tree to target, replacing what is there.
bool CopyFileOrDir(const std::string& source, const std::string& target);

// The directory, one "/" unless it already ends in one, and the name with every
// character passed through PathSafeChar.
std::string AppendPath(const std::string& directory, const std::string& name);
// A space for each of / \ : * ? " < > |, else the character.
char PathSafeChar(char c);
// The text before the last "/", or "" when there is none.
std::string GetDirectory(const std::string& path);
std::string Lower(const std::string& text);

// Visitor of TraverseDirectory.
class IFileCallback {
public:
    virtual ~IFileCallback() = default;
    virtual void OnFile(const std::string& path) = 0;
    // True: descend into the directory.
    virtual bool OnDirectory(const std::string& path) = 0;
};

// Visits the subdirectories of path depth first (when OnDirectory agrees), then its
// regular files, each in the order the system lists them. Links are not followed.
void TraverseDirectory(const std::string& path, IFileCallback* callback);

// Clears its flag on the first file that is not writable.
class WriteableDir : public IFileCallback {
public:
    void OnFile(const std::string& path) override;
    bool OnDirectory(const std::string&) override { return true; }
    bool allWritable = true;
};

namespace File {

// Reads a whole file on construction. Throws GeneralError "unable to read file: <path>".
class Read {
public:
    Read(const std::string& path, bool binary);
    int count = 0;                    // bytes read
    std::vector<unsigned char> data;  // the bytes
    std::string text;                 // the same bytes as text
};

// Opens a file for writing (truncating or creating). Throws GeneralError
// "unable to write file: <path>". With atomic, the text goes to a temporary file
// beside the target, and Close renames it over the target, so that a crash never
// leaves a half-written file; a Write destroyed without Close leaves the target as it was.
// An atomic write keeps the target's mode (a new file gets the user's default), and when
// path is a symbolic link it replaces the file the link leads to, keeping the link.
class Write {
public:
    explicit Write(const std::string& path, bool atomic = false);
    ~Write();
    Write(const Write&) = delete;
    Write& operator=(const Write&) = delete;

    // Writes and flushes the text; false on a write error.
    bool Put(const std::string& text);
    // Closes (and for an atomic write, renames into place); false when anything failed.
    bool Close();
    FILE* Stream() const { return m_File; }

private:
    void OpenBeside(const std::string& path);

    std::string m_Path;
    int m_Folder = -1;       // atomic: the target's folder, where the rename happens
    std::string m_Name;      // atomic: the target's name in it
    std::string m_TempName;  // empty unless atomic
    FILE* m_File = nullptr;
    bool m_Failed = false;
};

} // namespace File
