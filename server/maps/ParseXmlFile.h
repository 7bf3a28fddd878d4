#pragma once
// Reading an XML file into a document so that no file can take the XML library past its
// buffer: the library's UTF-8 reading steps over a whole character from a lead byte, so
// a file that ends on the first byte of one would take it past the end of a buffer with
// a single terminator. Control maps, the list of supported DAWs and the setup guides read this way.
#include <cstddef>
#include <string>

class TiXmlDocument;

// False, with the document's error set, when the file cannot be read or parsed. Line
// ends are made "\n" as the library's own file loading does. A value that ends inside a
// character (earlier versions cut names at a byte limit) reads as far as it is whole.
bool ParseXmlFile(TiXmlDocument& document, const std::string& path);

enum class XmlFileRead { PARSED, FAILED, TOO_LARGE };

// As above for a file of at most maxBytes; a larger one is neither read nor parsed (the
// library holds many times a file's size while it parses) and leaves the document as it was.
XmlFileRead ParseXmlFile(TiXmlDocument& document, const std::string& path, std::size_t maxBytes);
