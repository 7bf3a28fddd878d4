/*
 * Plays the host's part for a loaded control-surface module: it hands the module a table of
 * service functions and forwards calls to the module's feedback entry. The services take no
 * context argument, so they find their object through g_Host, which the constructor sets and the
 * destructor clears. Load has to succeed before Value, Text, Describe or Feedback, since these go
 * through m_Module without testing it. Bytes the module sends end up in m_Sent and go on to the
 * log and the output; bytes meant for it wait in m_Input until its receive service takes them.
 */
#include "SurfaceHost.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace LogicHost {

namespace {

SurfaceHost* g_Host = nullptr;

} // namespace

std::string Hex(const std::uint8_t* bytes, std::size_t count)
{
    std::string out;
    // Room for a space, two digits and the terminator. The first byte gets no space, so 7E 7F
    // becomes "7E 7F"; a count of 0 gives an empty string.
    char byte[4];
    for (std::size_t i = 0; i < count; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", bytes[i]);
        out += byte;
    }
    return out;
}

std::string Hex(const Bytes& bytes)
{
    return Hex(bytes.data(), bytes.size());
}

// The services as plain functions over the one host of the process.
struct SurfaceHost::Trampolines {
    static void Send(const std::uint8_t* bytes, std::int32_t count)
    {
        // A negative count becomes 0, so the range never runs backwards and an empty message is
        // recorded.
        const Bytes message(bytes, bytes + (count > 0 ? count : 0));
        g_Host->m_Sent.push_back(message);
        if (g_Host->m_Log)
            g_Host->m_Log("send " + Hex(message));
        if (g_Host->m_Output)
            g_Host->m_Output(message);
    }
    // Never waits: it takes what is queued, up to size, and answers -1 when nothing was taken.
    // With 14 bytes queued, a request for 15 returns 14 and the next one -1.
    static std::int16_t Receive(std::uint8_t* buffer, std::int32_t size, std::int32_t)
    {
        std::int16_t count = 0;
        {
            // The lock ends before Record, so the log callback runs without it; std::mutex is not
            // recursive, and a callback asking for PendingInput would otherwise block.
            std::lock_guard<std::mutex> hold(g_Host->m_InputLock);
            while (count < size && !g_Host->m_Input.empty()) {
                buffer[count++] = g_Host->m_Input.front();
                g_Host->m_Input.pop_front();
            }
        }
        const std::int16_t result = count > 0 ? count : -1;
        g_Host->Record("receive " + std::to_string(size) + " -> " + std::to_string(result));
        return result;
    }
    static std::int32_t CompareTexts(const char* a, const char* b) { return std::strcmp(a, b); }
    static std::int32_t TextLength(const char* text) { return std::int32_t(std::strlen(text)); }
    static std::int32_t FormatPrint(char* buffer, const char* format, ...)
    {
        va_list args;
        va_start(args, format);
        const int result = std::vsprintf(buffer, format, args);
        va_end(args);
        return result;
    }
    static void Fill(void* bytes, std::int32_t value, std::int64_t count) { std::memset(bytes, value, std::size_t(count)); }
    static std::int32_t CompareBytes(const void* a, const void* b, std::int64_t count)
    {
        return std::memcmp(a, b, std::size_t(count));
    }
    static std::int64_t MultiplyDivide(std::int64_t a, std::int64_t b, std::int64_t c)
    {
        // Integer division by zero is undefined, so it is answered with 0 and leaves a line in the
        // calls that a test can look for.
        if (c == 0) {
            g_Host->Record("multiplyDivide by 0");
            return 0;
        }
        return a * b / c;
    }
    static const std::uint8_t* Item(std::int16_t index)
    {
        g_Host->Record("item " + std::to_string(index));
        // The pointer leads into m_Items and holds only until SetItem has to grow the vector.
        return index >= 0 && std::size_t(index) < g_Host->m_Items.size() ? g_Host->m_Items[std::size_t(index)].data()
                                                                          : nullptr;
    }
    static const char* RawToItem(ControlSurface::RAWENTRY*, std::int16_t index)
    {
        g_Host->Record("rawToItem " + std::to_string(index));
        return "item";
    }
};

SurfaceHost::SurfaceHost(std::function<void(const std::string&)> log)
    : m_Log(std::move(log)), m_Services(std::make_unique<ControlSurface::Services>())
{
    g_Host = this;
    ControlSurface::Services& s = *m_Services;
    // Any service not assigned below stays null.
    std::memset(&s, 0, sizeof s);
    s.send = Trampolines::Send;
    s.receive = Trampolines::Receive;
    s.compareTexts = Trampolines::CompareTexts;
    s.textLength = Trampolines::TextLength;
    s.formatPrint = Trampolines::FormatPrint;
    s.fill = Trampolines::Fill;
    s.compareBytes = Trampolines::CompareBytes;
    s.multiplyDivide = Trampolines::MultiplyDivide;
    // The module follows this address through the handle and m_StatePointer to m_State, so State()
    // shows what it wrote there.
    s.currentDevice = &m_StateHandle;
    s.item = Trampolines::Item;
    s.rawToItem = Trampolines::RawToItem;
}

SurfaceHost::~SurfaceHost()
{
    // The module outlives this object, while the table it points to is freed with m_Services.
    if (m_Module != nullptr)
        m_Module->services = nullptr;
    // Kept loaded for the life of the process, as hosts keep modules.
    static auto* const loaded = new std::vector<std::unique_ptr<Platform::Bundle>>();
    if (m_Bundle)
        loaded->push_back(std::move(m_Bundle));
    g_Host = nullptr;
}

void SurfaceHost::Record(const std::string& call)
{
    m_Calls.push_back(call);
    if (m_Log)
        m_Log(call);
}

bool SurfaceHost::Load(const std::string& bundlePath)
{
    m_Bundle = Platform::Bundle::Load(bundlePath);
    if (!m_Bundle) {
        m_Error = "cannot load " + bundlePath + ": " + Platform::Bundle::LastError();
        return false;
    }
    m_Module = static_cast<ControlSurface::ModuleInfo*>(m_Bundle->GetFunction(ControlSurface::kModuleInfoSymbol));
    if (m_Module == nullptr) {
        m_Error = "no table";
        return false;
    }
    m_Module->services = m_Services.get();
    return true;
}

std::int64_t SurfaceHost::Value(int index, std::int64_t value, std::int64_t minimum, std::int64_t maximum)
{
    // What follows the index depends on the request: a value and its bounds here, a text pointer
    // in Text, nothing in Feedback.
    return m_Module->SendFeedback(ControlSurface::FEEDBACK_VALUE, index, value, minimum, maximum);
}

std::int64_t SurfaceHost::Text(ControlSurface::FeedbackRequest request, int index, const char* text)
{
    return m_Module->SendFeedback(request, index, text);
}

const std::uint8_t* SurfaceHost::Describe(int index)
{
    // The entry answers with an integer, which carries the record's address here; 0 becomes a null
    // pointer.
    return reinterpret_cast<const std::uint8_t*>(
        std::intptr_t(m_Module->SendFeedback(ControlSurface::FEEDBACK_DESCRIBE, index)));
}

std::int64_t SurfaceHost::Feedback(ControlSurface::FeedbackRequest request, int index)
{
    return m_Module->SendFeedback(request, index);
}

void SurfaceHost::QueueInput(const Bytes& bytes)
{
    std::lock_guard<std::mutex> hold(m_InputLock);
    m_Input.insert(m_Input.end(), bytes.begin(), bytes.end());
}

std::size_t SurfaceHost::PendingInput() const
{
    std::lock_guard<std::mutex> hold(m_InputLock);
    return m_Input.size();
}

void SurfaceHost::SetItem(int index, std::uint8_t tag)
{
    if (index < 0)
        return;
    // Setting item 2 first makes three items, with 0 and 1 all zero.
    if (m_Items.size() <= std::size_t(index))
        m_Items.resize(std::size_t(index) + 1);
    m_Items[std::size_t(index)] = {};
    m_Items[std::size_t(index)][3] = tag;
}

} // namespace LogicHost
