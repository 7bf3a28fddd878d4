/*
 * Edits one option inside an XML settings file by splicing text at byte offsets instead of writing
 * a parsed tree back out. Lay produces those offsets: a small tag scanner finds the places,
 * TinyXML reads the same text, and the two must agree before an edit goes ahead. Add finds the
 * missing folders through Missing and Folders, writes the record on disk, then the settings file.
 * UndoAll reads that record, groups its lines by settings file and has Undo reverse each group.
 * The record links the two runs, so its kinds and the inserted text must match on both sides.
 */
#include "shell/ArdourSearchPath.h"

#include "common/Folders.h"
#include "midi/FileSystem.h"
#include "midi/FolderHandle.h"
#include "platform/folders/FolderLookup.h"

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

constexpr char kFileName[] = "config";
constexpr char kBackupName[] = "config.before-quorvel";
constexpr char kRecordName[] = "Ardour VST Search Path";
constexpr std::size_t kMaxConfig = 16 * 1024 * 1024;
// Undo recognises a file that Add made, and that holds nothing else, by comparing it with kHead
// directly followed by kTail. Changing either string stops it from removing files written with the
// old ones.
constexpr char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ardour>\n  <Config>";
constexpr char kTail[] = "\n  </Config>\n</Ardour>\n";
constexpr char kIndent[] = "\n    ";

// One start, end or empty-element tag of the document, with where its attribute values lie.
struct Tag {
    // The offsets point into the scanned text, and the value there is still encoded; Decode is
    // applied where the characters themselves matter.
    struct Attribute {
        std::string name;
        std::size_t begin = 0, end = 0;  // the value between its quotes
    };
    std::size_t begin = 0, end = 0;  // from '<' to one past '>'
    std::string name;
    bool closing = false, empty = false;
    // ReadTag leaves this at 0 and Tags fills it in. An end tag carries the same depth as its
    // start tag.
    int depth = 0;  // of the element: the root's is 0
    std::vector<Attribute> attributes;
};

// The cast matters: isspace on a negative char, as in UTF-8 text, is undefined.
bool IsNameChar(char c)
{
    return !std::isspace(static_cast<unsigned char>(c)) && c != '/' && c != '>' && c != '=';
}

// Skips what holds no tags: comments, declarations, processing instructions, CDATA.
std::size_t SkipMarkup(const std::string& text, std::size_t at)
{
    // The order counts: "<!" is a prefix of the comment and CDATA openings, so it comes last.
    // Tried first, it would end a comment at the first '>' inside it.
    for (const auto& [open, close] : {std::pair{"<!--", "-->"}, std::pair{"<![CDATA[", "]]>"}, std::pair{"<?", "?>"},
                                      std::pair{"<!", ">"}})
        if (text.compare(at, std::strlen(open), open) == 0) {
            const std::size_t end = text.find(close, at);
            return end == std::string::npos ? std::string::npos : end + std::strlen(close);
        }
    // An unchanged position tells Tags that a real tag starts here, while npos means the markup is
    // never closed.
    return at;
}

// Expects text[at] to be '<'. Text that ends inside the tag, an attribute without a value and an
// unquoted value all give nothing.
std::optional<Tag> ReadTag(const std::string& text, std::size_t at)
{
    Tag tag;
    tag.begin = at++;
    if (at < text.size() && text[at] == '/') {
        tag.closing = true;
        ++at;
    }
    while (at < text.size() && IsNameChar(text[at]))
        tag.name += text[at++];
    // Each round either meets the end of the tag and returns, or reads one name="value" pair and
    // moves past its closing quote.
    for (;;) {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (at >= text.size())
            return std::nullopt;
        // A '/' without '>' after it is no tag end; it falls through to an empty attribute name
        // and is rejected there.
        if (text[at] == '>' || text.compare(at, 2, "/>") == 0) {
            tag.empty = text[at] == '/';
            tag.end = at + (tag.empty ? 2 : 1);
            return tag;
        }
        Tag::Attribute attribute;
        while (at < text.size() && IsNameChar(text[at]))
            attribute.name += text[at++];
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (attribute.name.empty() || at >= text.size() || text[at] != '=')
            return std::nullopt;
        ++at;
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
        if (at >= text.size() || (text[at] != '"' && text[at] != '\''))
            return std::nullopt;
        const char quote = text[at++];
        // The value runs to the same kind of quote that opened it, so a '>' or the other quote
        // inside it does not end the tag.
        const std::size_t close = text.find(quote, at);
        if (close == std::string::npos)
            return std::nullopt;
        attribute.begin = at;
        attribute.end = close;
        tag.attributes.push_back(attribute);
        at = close + 1;
    }
}

// Gives the tags in document order, or nothing as soon as one cannot be read. It does not compare
// the names of start and end tags; Lay leaves that to the XML parser.
std::optional<std::vector<Tag>> Tags(const std::string& text)
{
    std::vector<Tag> tags;
    int depth = 0;
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at)) {
        const std::size_t skipped = SkipMarkup(text, at);
        if (skipped == std::string::npos)
            return std::nullopt;
        if (skipped != at) {
            at = skipped;
            continue;
        }
        std::optional<Tag> tag = ReadTag(text, at);
        if (!tag)
            return std::nullopt;
        // Lowered before the depth is stored, raised after it, so both ends of an element agree:
        // <Ardour> 0, <Config> 1, <Option/> 2, </Config> 1, </Ardour> 0.
        if (tag->closing)
            --depth;
        tag->depth = depth;
        if (!tag->closing && !tag->empty)
            ++depth;
        at = tag->end;
        tags.push_back(std::move(*tag));
    }
    return tags;
}

// Works in a single pass, so "&amp;lt;" becomes "&lt;" and not "<". Numeric references such as
// "&#65;" stay as written; the XML parser does convert them, so Lay finds a difference and refuses
// the file.
std::string Decode(const std::string& raw)
{
    static const std::pair<const char*, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    for (std::size_t at = 0; at < raw.size();) {
        bool entity = false;
        for (const auto& [name, c] : kEntities)
            if (raw.compare(at, std::strlen(name), name) == 0) {
                out += c;
                at += std::strlen(name);
                entity = true;
                break;
            }
        if (!entity)
            out += raw[at++];
    }
    return out;
}

// Decode must turn the result back into the same text, because WithoutEntry finds a recorded
// folder by decoding each entry.
std::string Encode(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The value is inserted as it is, so callers pass text that already went through Encode.
std::string OptionTag(const std::string& rawValue)
{
    return "<Option name=\"" + std::string(ArdourSearchPath::kOption) + "\" value=\"" + rawValue + "\"/>";
}

std::string Join(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string out;
    for (const std::string& part : parts)
        out += (out.empty() ? "" : separator) + part;
    return out;
}

// Empty pieces are dropped: "/a::/b:" gives "/a" and "/b".
std::vector<std::string> Split(const std::string& list)
{
    std::vector<std::string> parts;
    std::stringstream in(list);
    for (std::string part; std::getline(in, part, ':');)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// Where the file keeps the option: its Config element and the option's value, checked
// against what an XML parser reads, so that an edit never lands in the wrong place.
struct Layout {
    // These offsets belong to the exact text given to Lay and are stale once that text is edited.
    std::size_t configBegin = 0, configEnd = 0;  // the start tag (the whole element when empty)
    bool configEmpty = false;
    std::size_t closeBegin = 0, closeEnd = 0;    // the end tag of Config
    // Set only when the element also has a value attribute; it can only be found inside a Config
    // that is not empty, so closeBegin and closeEnd are then set too.
    std::optional<Tag> option;                   // the option's element
    std::size_t valueBegin = 0, valueEnd = 0;    // its value
};

// What an XML parser reads as the option's value; nothing when it has no such option.
std::optional<std::string> ParsedValue(const TiXmlElement* config, int& count)
{
    std::optional<std::string> value;
    count = 0;
    for (const TiXmlElement* e = config->FirstChildElement("Option"); e; e = e->NextSiblingElement("Option")) {
        const char* name = e->Attribute("name");
        if (name && std::string(name) == ArdourSearchPath::kOption) {
            ++count;
            const char* text = e->Attribute("value");
            // A missing value attribute reads as "", while the scanner reports no option at all
            // for it, so Lay rejects such an element rather than adding a second one.
            value = text ? text : "";
        }
    }
    return value;
}

// TinyXML judges whether the document is well formed but gives no offsets for a value; the scanner
// gives offsets but is no full parser. A result is returned only when both saw the same option
// value.
std::optional<Layout> Lay(const std::string& text, std::string& why)
{
    TiXmlDocument document;
    document.Parse(text.c_str());
    const TiXmlElement* root = document.RootElement();
    const std::optional<std::vector<Tag>> tags = Tags(text);
    if (document.Error() || !root || !tags || std::string(root->Value()) != "Ardour") {
        why = "it is not Ardour's XML settings file";
        return std::nullopt;
    }
    const TiXmlElement* config = root->FirstChildElement("Config");
    if (!config) {
        why = "it holds no \"Config\" element";
        return std::nullopt;
    }
    Layout layout;
    bool inConfig = false, found = false;
    for (const Tag& tag : *tags) {
        // Only the first Config directly under the root counts, which is the one FirstChildElement
        // returned above. An empty one sets found but not inConfig, so the options of a later
        // Config are not picked up.
        if (!inConfig && !found && !tag.closing && tag.depth == 1 && tag.name == "Config") {
            found = true;
            layout.configBegin = tag.begin;
            layout.configEnd = tag.end;
            layout.configEmpty = tag.empty;
            inConfig = !tag.empty;
        } else if (inConfig && tag.closing && tag.depth == 1) {
            layout.closeBegin = tag.begin;
            layout.closeEnd = tag.end;
            inConfig = false;
        } else if (inConfig && !tag.closing && tag.depth == 2 && tag.name == "Option") {
            const auto name = std::find_if(tag.attributes.begin(), tag.attributes.end(),
                                           [](const Tag::Attribute& a) { return a.name == "name"; });
            const auto value = std::find_if(tag.attributes.begin(), tag.attributes.end(),
                                            [](const Tag::Attribute& a) { return a.name == "value"; });
            // The name is compared undecoded. If it is spelled with entities, only the parser
            // matches it and the check at the end refuses the file.
            if (name != tag.attributes.end() && text.substr(name->begin, name->end - name->begin) == ArdourSearchPath::kOption &&
                value != tag.attributes.end()) {
                layout.option = tag;
                layout.valueBegin = value->begin;
                layout.valueEnd = value->end;
            }
        }
    }
    int count = 0;
    const std::optional<std::string> parsed = ParsedValue(config, count);
    const std::optional<std::string> scanned =
        layout.option ? std::optional(Decode(text.substr(layout.valueBegin, layout.valueEnd - layout.valueBegin)))
                      : std::nullopt;
    // An absent option equals only an absent option, so an empty value and no value are told
    // apart. More than one matching option is refused because an edit could change one while
    // another is in force.
    if (!found || count > 1 || parsed != scanned) {
        why = "its \"Config\" element is laid out in a way Quorvel does not change";
        return std::nullopt;
    }
    return layout;
}

// "~/vst" becomes the home folder plus "/vst", as substr(1) keeps the slash. Without a home
// folder, or with '~' in another form, the text stays as it is.
std::string Expand(const std::string& folder)
{
    const std::string home = Platform::HomeFolder();
    return folder.rfind("~/", 0) == 0 && !home.empty() ? home + folder.substr(1) : folder;
}

} // namespace

bool SearchesFolder(const std::string& listed, const std::string& folder)
{
    // The character after the parent must be a slash, so "/usr/lib" contains "/usr/lib/lxvst" but
    // not "/usr/lib64/lxvst", where it is '6'. The size test comes first and keeps that index in
    // range.
    const auto inside = [](const std::string& parent, const std::string& child) {
        return !parent.empty() && (child == parent || (child.size() > parent.size() && child.rfind(parent, 0) == 0 &&
                                                       (parent.back() == '/' || child[parent.size()] == '/')));
    };
    std::error_code error;
    const std::string a = Expand(listed), b = folder;
    // The paths are compared as written first, then with links and ".." resolved. weakly_canonical
    // also accepts a path whose last parts do not exist yet.
    return inside(a, b) || inside(fs::weakly_canonical(a, error).string(), fs::weakly_canonical(b, error).string());
}

namespace {

// The record: a line per change, "<settings file>\t<kind>\t<folder>"; the kinds are
// "added" (a folder added to the list), "option" (the option was made), "file" (the file
// was made), "folder" (its folder was made) and "backup" (the copy of the file before).
struct RecordLine {
    // Add fills value only for the kind "added" and leaves it empty for the others.
    std::string file, kind, value;
};

// A record that cannot be opened reads as no lines, the same as having no changes recorded.
std::vector<RecordLine> ReadRecord()
{
    std::vector<RecordLine> lines;
    std::ifstream in(ArdourSearchPath::RecordFile(), std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // The value is everything after the second tab, so it may hold tabs itself. Lines with
        // fewer than two tabs are skipped, and are gone once the record is next written.
        const std::size_t first = line.find('\t'), second = line.find('\t', first + 1);
        if (first != std::string::npos && second != std::string::npos)
            lines.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1), line.substr(second + 1)});
    }
    return lines;
}

} // namespace

namespace {

// Replaces the whole record, so callers pass the lines to keep as well as new ones. An empty list
// deletes the file, and having none to delete counts as success.
bool WriteRecord(const std::vector<RecordLine>& lines)
{
    const std::string path = ArdourSearchPath::RecordFile();
    if (lines.empty())
        return !FileOrDirExists(path) || DeleteFileOrDir(path);
    std::string text;
    for (const RecordLine& line : lines)
        text += line.file + "\t" + line.kind + "\t" + line.value + "\n";
    try {
        MakeDirectory(GetUserSupportDir());
        File::Write out(path, true);
        return out.Put(text) && out.Close();
    } catch (const std::exception&) {
        return false;
    }
}

// The raw value with the last entry that reads as the folder taken out; as it was when
// no entry does.
std::string WithoutEntry(const std::string& raw, const std::string& folder)
{
    // The entries stay encoded and are decoded only for the comparison, so those that remain keep
    // their spelling.
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t colon = raw.find(':'); ; colon = raw.find(':', start)) {
        entries.push_back(raw.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    // Add appends at the end, so searching backwards takes its entry and leaves an earlier one by
    // the user: "/a:/w:/b:/w" without "/w" gives "/a:/w:/b".
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (Decode(*it) == folder) {
            // The base of a reverse iterator points one past its element; stepping on once first
            // makes it point at the element itself.
            entries.erase(std::next(it).base());
            break;
        }
    return Join(entries, ":");
}

// The text with the option's element taken out, the line it stood on too; an element
// made empty by that is written empty again, as it was before the option was added.
std::string WithoutOption(const std::string& text, const Layout& layout)
{
    // The caller must have checked that the layout has an option.
    const Tag& option = *layout.option;
    // An option with nothing between it and plain Config tags is the form Add writes when it opens
    // up an empty element.
    if (option.begin == layout.configEnd && option.end == layout.closeBegin &&
        text.compare(layout.configBegin, layout.configEnd - layout.configBegin, "<Config>") == 0)
        return text.substr(0, layout.configBegin) + "<Config/>" + text.substr(layout.closeEnd);
    // Walks back over the indentation to the newline, undoing kIndent. If anything else stands
    // before the option on its line, only the element itself goes.
    std::size_t begin = option.begin;
    while (begin > 0 && (text[begin - 1] == ' ' || text[begin - 1] == '\t'))
        --begin;
    if (begin > 0 && text[begin - 1] == '\n')
        --begin;
    else
        begin = option.begin;
    return text.substr(0, begin) + text.substr(option.end);
}

// With begin equal to end nothing is removed and the text is inserted there.
std::string Replaced(const std::string& text, std::size_t begin, std::size_t end, const std::string& with)
{
    return text.substr(0, begin) + with + text.substr(end);
}

std::string Unreadable(const std::string& file)
{
    return "Ardour's settings file " + file +
           " cannot be read (Quorvel neither reads nor writes it through a symbolic link)";
}

} // namespace

// Contents and order both matter: Undo removes an option only when what is left equals this list
// exactly. After a change here, options made with the old list would stay in the file.
const std::vector<std::string>& ArdourSearchPath::BuiltInFolders()
{
    static const std::vector<std::string> folders = {
        "/usr/local/lib64/lxvst", "/usr/local/lib/lxvst",     "/usr/lib64/lxvst",     "/usr/lib/lxvst",
        "/usr/local/lib64/linux_vst", "/usr/local/lib/linux_vst", "/usr/lib64/linux_vst", "/usr/lib/linux_vst",
        "/usr/lib/vst",           "/usr/local/lib/vst"};
    return folders;
}

std::string ArdourSearchPath::ConfigFolder(int version)
{
    const std::string base = Platform::XdgFolder("XDG_CONFIG_HOME", ".config");
    // An empty base is passed on as it is, so that no "/ardour7" at the top of the file system
    // results.
    return base.empty() ? base : base + "/ardour" + std::to_string(version);
}

int ArdourSearchPath::VersionFor(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // "Ardour 8.4" is lowered, the six letters and the space are skipped, and the digits stop at
    // the dot, giving 8.
    if (std::size_t at = lower.find("ardour"); at != std::string::npos) {
        at += 6;
        while (at < lower.size() && lower[at] == ' ')
            ++at;
        int version = 0;
        // The limit stops the loop after at most four significant digits, so a long number cannot
        // overflow the int.
        for (; at < lower.size() && std::isdigit(static_cast<unsigned char>(lower[at])) && version < 1000; ++at)
            version = version * 10 + (lower[at] - '0');
        if (version > 0)
            return version;
    }
    int newest = 0;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty range and the result
    // stays 0.
    for (const fs::directory_entry& entry : fs::directory_iterator(Platform::XdgFolder("XDG_CONFIG_HOME", ".config"), error)) {
        const std::string folder = entry.path().filename().string();
        // Everything after "ardour" must be digits, which leaves out a bare "ardour" or
        // "ardour7-old". The comparison is by number, so 10 beats 9.
        if (folder.size() > 6 && folder.rfind("ardour", 0) == 0 &&
            std::all_of(folder.begin() + 6, folder.end(), [](unsigned char c) { return std::isdigit(c); }))
            newest = std::max(newest, std::atoi(folder.c_str() + 6));
    }
    return newest;
}

std::string ArdourSearchPath::RecordFile()
{
    return GetUserSupportDir() + kRecordName;
}

// m_File is built from m_Folder because the parameter has already been moved from; this relies on
// m_Folder being declared first. m_File is also the key of this object's lines in the record.
ArdourSearchPath::ArdourSearchPath(std::string configFolder)
    : m_Folder(std::move(configFolder)), m_File(m_Folder + "/" + kFileName)
{
}

std::optional<std::vector<std::string>> ArdourSearchPath::Folders(std::string& why) const
{
    const std::optional<FolderHandle> folder = FolderHandle::Open(m_Folder);
    // No folder or no file is not an error: nothing overrides the built-in list then. A file that
    // exists but cannot be read is one, since its list is unknown.
    if (!folder || !folder->Exists(kFileName))
        return BuiltInFolders();
    const std::optional<FolderHandle::File> file = folder->Read(kFileName, kMaxConfig);
    if (!file) {
        why = Unreadable(m_File);
        return std::nullopt;
    }
    std::string problem;
    const std::optional<Layout> layout = Lay(file->text, problem);
    if (!layout) {
        why = "Ardour's settings file " + m_File + " cannot be changed: " + problem;
        return std::nullopt;
    }
    // Without the option the built-in list applies, whereas an option with an empty value gives an
    // empty list.
    if (!layout->option)
        return BuiltInFolders();
    return Split(Decode(file->text.substr(layout->valueBegin, layout->valueEnd - layout->valueBegin)));
}

std::optional<std::vector<std::string>> ArdourSearchPath::Missing(const std::vector<std::string>& folders,
                                                                 std::string& why) const
{
    const std::optional<std::vector<std::string>> listed = Folders(why);
    if (!listed)
        return std::nullopt;
    std::vector<std::string> missing;
    // Keeps the order given and drops exact repeats. The folders are compared only with the listed
    // ones, so of two requested folders, one inside the other, both may be returned.
    for (const std::string& folder : folders)
        if (std::none_of(listed->begin(), listed->end(), [&](const std::string& l) { return SearchesFolder(l, folder); }) &&
            std::find(missing.begin(), missing.end(), folder) == missing.end())
            missing.push_back(folder);
    return missing;
}

// The steps run in a fixed order: find what is missing, build the new text, write the record,
// write the settings file, and put the record back if that last step fails.
bool ArdourSearchPath::Add(const std::vector<std::string>& folders, std::string& why)
{
    const std::optional<std::vector<std::string>> missing = Missing(folders, why);
    if (!missing)
        return false;
    if (missing->empty())
        return true;
    std::vector<std::string> encoded;
    for (const std::string& folder : *missing) {
        // A ':' would split the folder into two entries, and a relative path has no fixed meaning
        // in the list. This runs before anything is written, so one unusable folder turns down the
        // whole call.
        if (folder.find(':') != std::string::npos || folder.empty() || folder[0] != '/') {
            why = "Ardour's list cannot hold the folder " + folder;
            return false;
        }
        encoded.push_back(Encode(folder));
    }
    const std::string additions = Join(encoded, ":");
    // Asked before the calls below that may create the folder, as the answer is lost afterwards.
    const bool folderMade = !DirectoryExists(m_Folder);
    if (folderMade)
        MakeDirectory(GetDirectory(m_Folder));  // the user's settings folder, kept after
    const std::optional<FolderHandle> folder = FolderHandle::Open(m_Folder, true);
    if (!folder) {
        why = "Ardour's settings folder " + m_Folder + " cannot be opened";
        return false;
    }
    std::vector<RecordLine> made;
    if (folderMade)
        made.push_back({m_File, "folder", ""});
    std::optional<FolderHandle::File> file = folder->Read(kFileName, kMaxConfig);
    std::string text;
    if (!file) {
        if (folder->Exists(kFileName)) {
            why = Unreadable(m_File);
            return false;
        }
        // Both kinds are needed: "option" lets Undo take the element out, and "file" then lets it
        // remove the file that is left empty.
        made.push_back({m_File, "file", ""});
        made.push_back({m_File, "option", ""});
        // Setting the option replaces Ardour's own list, so the built-in folders are written out
        // ahead of the additions; otherwise they would no longer be searched.
        text = kHead + std::string(kIndent) + OptionTag(Encode(Join(BuiltInFolders(), ":")) + ":" + additions) + kTail;
    } else {
        std::string problem;
        const std::optional<Layout> layout = Lay(file->text, problem);
        if (!layout) {
            why = "Ardour's settings file " + m_File + " cannot be changed: " + problem;
            return false;
        }
        if (layout->option) {
            const std::string raw = file->text.substr(layout->valueBegin, layout->valueEnd - layout->valueBegin);
            // The old value is kept in its encoded form and only extended: "/a" becomes
            // "/a:/opt/w". An empty value gets no leading ':'.
            text = Replaced(file->text, layout->valueBegin, layout->valueEnd, raw.empty() ? additions : raw + ":" + additions);
        } else {
            made.push_back({m_File, "option", ""});
            const std::string option = OptionTag(Encode(Join(BuiltInFolders(), ":")) + ":" + additions);
            // An empty element has no inside to insert into, so it is replaced by a start and an
            // end tag around the option. Otherwise the option goes on a line of its own right
            // after the start tag.
            text = layout->configEmpty ? Replaced(file->text, layout->configBegin, layout->configEnd,
                                                  "<Config>" + option + "</Config>")
                                       : Replaced(file->text, layout->configEnd, layout->configEnd, kIndent + option);
        }
        // An existing backup is left alone, so it stays the copy from before the first change.
        // Failing to make one does not stop the change; it is just not recorded.
        if (!folder->Exists(kBackupName) && folder->Create(kBackupName, file->text, file->mode))
            made.push_back({m_File, "backup", ""});
    }
    // Folders that were already searched are not recorded, so Undo leaves the user's own entries
    // in place.
    for (const std::string& added : *missing)
        made.push_back({m_File, "added", added});
    // Recorded first: a change is never made that the uninstall would not know of.
    std::vector<RecordLine> record = ReadRecord();
    // Remembered so that a failed write can cut the new lines off again.
    const std::size_t before = record.size();
    record.insert(record.end(), made.begin(), made.end());
    if (!WriteRecord(record)) {
        why = "the record of the change cannot be written to " + RecordFile();
        return false;
    }
    bool changed = false;
    // The new text was built from the contents read earlier. Replacing a file that has changed
    // since would discard what another program wrote, so that case stops with its own message.
    if (!file)
        changed = folder->Create(kFileName, text, 0644);
    else if (!folder->Unchanged(kFileName, *file))
        why = "Ardour's settings file " + m_File + " changed while Quorvel read it; try again with Ardour closed";
    else
        changed = folder->Replace(kFileName, text, file->mode);
    if (!changed) {
        if (why.empty())
            why = "Ardour's settings file " + m_File + " cannot be written";
        record.resize(before);
        WriteRecord(record);
    }
    return changed;
}

// Works from the inside out: entries, option, file, backup, folder. A failure on the settings file
// returns before the backup is touched.
bool ArdourSearchPath::Undo(const std::vector<std::string>& added, bool optionMade, bool fileMade, bool folderMade,
                            bool backupMade, std::string& why)
{
    const std::optional<FolderHandle> folder = FolderHandle::Open(m_Folder);
    if (!folder)
        return true;  // the folder went with Ardour's settings: nothing is left to take out
    if (const std::optional<FolderHandle::File> file = folder->Read(kFileName, kMaxConfig)) {
        std::string problem;
        const std::optional<Layout> layout = Lay(file->text, problem);
        if (!layout) {
            why = "Ardour's settings file " + m_File + " cannot be changed back: " + problem;
            return false;
        }
        std::string text = file->text;
        if (layout->option) {
            std::string raw = text.substr(layout->valueBegin, layout->valueEnd - layout->valueBegin);
            // Only raw changes in this loop. The text stays as read until the next statement,
            // which still uses the offsets of the layout.
            for (const std::string& entry : added)
                raw = WithoutEntry(raw, entry);
            // The option goes only if Add made it and exactly the built-in list remains. If the
            // user has added a folder of their own, the option stays with that folder in it.
            text = optionMade && Split(Decode(raw)) == BuiltInFolders()
                       ? WithoutOption(text, *layout)
                       : Replaced(text, layout->valueBegin, layout->valueEnd, raw);
        }
        bool done = true;
        // If anything beyond the empty frame was written into the file since, it is kept and only
        // the option is changed. Text that did not change is not written at all.
        if (fileMade && text == std::string(kHead) + kTail)
            done = folder->Remove(kFileName);
        else if (text != file->text)
            done = folder->Unchanged(kFileName, *file) && folder->Replace(kFileName, text, file->mode);
        if (!done) {
            why = "Ardour's settings file " + m_File + " cannot be written";
            return false;
        }
    } else if (folder->Exists(kFileName)) {
        why = Unreadable(m_File);
        return false;
    }
    if (backupMade)
        folder->Remove(kBackupName);
    // A folder is removed by name through its parent: for "/home/u/.config/ardour7" the parent is
    // opened and "ardour7" removed.
    if (folderMade)
        if (const std::optional<FolderHandle> parent = FolderHandle::Open(GetDirectory(m_Folder)))
            parent->Remove(m_Folder.substr(m_Folder.rfind('/') + 1), true);  // only when empty
    return true;
}

bool ArdourSearchPath::UndoAll(std::string& why)
{
    const std::vector<RecordLine> lines = ReadRecord();
    // One entry for each settings file, in the order first recorded, so that all changes to a file
    // are undone in one edit.
    std::vector<std::string> files;
    for (const RecordLine& line : lines)
        if (std::find(files.begin(), files.end(), line.file) == files.end())
            files.push_back(line.file);
    std::vector<RecordLine> kept;
    bool ok = true;
    for (const std::string& file : files) {
        std::vector<std::string> added;
        // Looking up a kind that was not recorded yields false, which is what Undo expects for it.
        std::map<std::string, bool> made;
        for (const RecordLine& line : lines)
            if (line.file == file) {
                if (line.kind == "added")
                    added.push_back(line.value);
                made[line.kind] = true;
            }
        std::string problem;
        // Leads back from the recorded file to its settings folder, the reverse of what the
        // constructor does.
        ArdourSearchPath path(GetDirectory(file));
        if (!path.Undo(added, made["option"], made["file"], made["folder"], made["backup"], problem)) {
            ok = false;
            why += (why.empty() ? "" : "; ") + problem;
            // All lines of a failed file are kept for a later try, and the loop goes on with the
            // other files.
            for (const RecordLine& line : lines)
                if (line.file == file)
                    kept.push_back(line);
        }
    }
    // The record is written whether or not a file failed, so finished files drop out of it. If a
    // file did fail, its message is kept and a failure here adds none.
    if (!WriteRecord(kept) && ok) {
        why = "the record of the changes cannot be written to " + RecordFile();
        return false;
    }
    return ok;
}
