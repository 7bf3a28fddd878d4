/*
 * Sends one request to a privileged helper over a Unix socket and brings back its answer.
 * BASExecuteRequestInHelperTool obtains the command's right, connects, writes the authorization
 * and then the request, and reads the response with any descriptors. One status runs through these
 * steps, and the first failure skips the rest. A result of 0 means only that the exchange worked;
 * the helper's own result is read with BASGetErrorFromResponse. Descriptors in a returned response
 * belong to the caller, who closes them with BASCloseDescriptorArray.
 */
#include "BAS/BetterAuthorizationSampleLib.h"

#include "BAS/HelperProtocol.h"
#include "platform/core/RuntimeFolder.h"
#include "platform/security/ServiceManagement.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <vector>

using Platform::PropertyList;

namespace {

constexpr std::size_t kMaxName = 1024;
constexpr std::size_t kMaxSocketPath = 103;
// The helper's own number for a cancelled operation, whatever this system calls it.
constexpr std::int32_t kOperationCancelled = 89;

std::int32_t Cancelled(std::int32_t error)
{
    return error == Platform::errAuthorizationCanceled || error == kBASErrnoBase + kOperationCancelled ? kBASErrorCancelled
                                                                                             : error;
}

// Moves system error numbers into the library's own range: 2 becomes kBASErrnoBase + 2. Zero and
// numbers outside 1..103 pass unchanged, so success stays 0.
std::int32_t FromErrno(int error)
{
    return error >= 1 && error <= 103 ? kBASErrnoBase + error : error;
}

// Descriptors received so far, closed unless handed over.
struct Descriptors {
    std::vector<std::int64_t> list;
    bool handedOver = false;
    ~Descriptors()
    {
        if (!handedOver)
            for (std::int64_t fd : list)
                close(int(fd));
    }
};

// The command list ends at an entry with a null name, and the first match decides. A command
// without a right needs no authorization; for the others the user may be asked here, before any
// socket exists. An unknown command gives ENOENT.
std::int32_t FindCommand(Platform::AuthorizationRef auth, const BASCommandSpec* commands, const PropertyList& request)
{
    const std::optional<std::string> name = request.GetString(BAS::kCommandKey);
    if (!name || name->size() > kMaxName)
        return kBASErrorParam;
    for (const BASCommandSpec* c = commands; c != nullptr && c->commandName != nullptr; ++c) {
        if (*name != c->commandName)
            continue;
        if (c->rightName == nullptr)
            return 0;
        return Platform::AuthorizationCopyRights(auth, {c->rightName},
                                                 Platform::kAuthorizationFlagInteractionAllowed |
                                                     Platform::kAuthorizationFlagExtendRights |
                                                     Platform::kAuthorizationFlagPreAuthorize);
    }
    return kBASErrnoBase + ENOENT;
}

// The caller must have limited path to kMaxSocketPath, as the copy checks no length. The zeroed
// address supplies the closing NUL.
int Connect(int fd, const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size());
    for (;;) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            return 0;
        if (errno != EINTR)
            return errno;
    }
}

// Failures to read are returned as error numbers, while a body that cannot be used is reported
// through status with a return of 0. When both are 0, out holds a dictionary. Binary property
// lists are refused.
int ReadResponse(int fd, std::unique_ptr<PropertyList>& out, std::int32_t& status)
{
    std::string body;
    if (int error = BAS::ReadFrame(fd, body))
        return error;
    if (body.compare(0, 6, "bplist") == 0) {
        status = kBASErrorConversion;
        return 0;
    }
    out = PropertyList::Parse(body);
    if (!out) {
        // Text that parses to something other than a dictionary is the wrong type.
        status = body.find("<dict") == std::string::npos && body.find("<plist") != std::string::npos
                     ? kBASErrnoBase + EINVAL
                     : kBASErrorConversion;
    }
    return 0;
}

std::int32_t ReceiveDescriptors(int fd, PropertyList& response, Descriptors& received)
{
    if (!response.HasKey(BAS::kDescriptorArrayKey))
        return 0;
    const std::optional<std::vector<std::int64_t>> sent = response.GetIntegerArray(BAS::kDescriptorArrayKey);
    // A value that cannot be read as integers is left as it is if it is an array, and is EINVAL
    // otherwise.
    if (!sent)
        return response.IsArray(BAS::kDescriptorArrayKey) ? 0 : kBASErrnoBase + EINVAL;
    // The numbers sent are the helper's own, so only their count matters here; the response gets
    // the local ones instead.
    for (std::size_t i = 0; i < sent->size(); ++i) {
        int descriptor = -1;
        if (int error = BAS::ReceiveDescriptor(fd, descriptor))
            return FromErrno(error);
        // Recorded before the acknowledgement, so that a failed write still leaves it to be closed
        // by Descriptors.
        received.list.push_back(descriptor);
        const char ack = 0;
        if (int error = BAS::WriteAll(fd, &ack, 1))
            return FromErrno(error);
    }
    response.SetIntegerArray(BAS::kDescriptorArrayKey, received.list);
    return 0;
}

} // namespace

std::int32_t BASExecuteRequestInHelperTool(Platform::AuthorizationRef auth, const BASCommandSpec* commands,
                                           const std::string& label, const PropertyList& request,
                                           std::unique_ptr<PropertyList>* response)
{
    if (response == nullptr || commands == nullptr)
        return kBASErrorParam;
    // Cleared first, so a caller that gets an error past this point finds no old response.
    response->reset();
    std::int32_t status = FindCommand(auth, commands, request);
    int fd = -1;
    if (status == 0) {
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            status = FromErrno(errno);
    }
    if (status == 0 && label.size() > kMaxName)
        status = kBASErrorConversion;
    const std::string path = Platform::HelperToolSocket(label);
    if (status == 0 && path.size() > kMaxSocketPath)
        status = kBASErrorParam;
    // A folder anyone else could have made would let them answer in the helper's place.
    if (status == 0 && !Platform::IsPrivateFolder(Platform::HelperToolFolder()))
        status = kBASErrnoBase + EACCES;
    if (status == 0)
        status = FromErrno(Connect(fd, path));
    if (status == 0) {
        Platform::AuthorizationExternalForm form;
        status = Platform::AuthorizationMakeExternalForm(auth, &form);
        if (status == 0)
            status = FromErrno(BAS::WriteAll(fd, form.bytes.data(), form.bytes.size()));
    }
    if (status == 0) {
        const std::string xml = request.ToXML();
        status = xml.empty() ? kBASErrorConversion : FromErrno(BAS::WriteFrame(fd, xml));
    }
    std::unique_ptr<PropertyList> answer;
    if (status == 0) {
        if (int error = ReadResponse(fd, answer, status))
            status = FromErrno(error);
    }
    Descriptors received;
    // A status of 0 implies that ReadResponse filled answer, so it can be dereferenced.
    if (status == 0)
        status = ReceiveDescriptors(fd, *answer, received);
    if (fd >= 0)
        close(fd);
    if (status == 0) {
        // From here the caller owns the descriptors; on any earlier failure the destructor closes
        // them.
        received.handedOver = true;
        *response = std::move(answer);
    }
    return Cancelled(status);
}

std::int32_t BASGetErrorFromResponse(const PropertyList& response)
{
    const std::optional<std::int64_t> value = response.GetInteger(BAS::kErrorKey);
    // The range is checked before narrowing, since a larger number could otherwise turn into
    // another code, even 0.
    if (!value || *value < std::numeric_limits<std::int32_t>::min() || *value > std::numeric_limits<std::int32_t>::max())
        return kBASErrorConversion;
    return Cancelled(std::int32_t(*value));
}

// Call it once per response: the list is not changed, and a closed number may soon belong to
// another file.
void BASCloseDescriptorArray(const PropertyList& response)
{
    const std::optional<std::vector<std::int64_t>> list = response.GetIntegerArray(BAS::kDescriptorArrayKey);
    if (!list)
        return;
    for (std::int64_t fd : *list)
        if (fd >= 0 && fd <= std::numeric_limits<int>::max())
            close(int(fd));
}
