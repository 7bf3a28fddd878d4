#include "shell/FailureReason.h"

#include <utility>

namespace FailureReason {
namespace {

thread_local std::string t_Reason;

} // namespace

void Set(const std::string& why)
{
    if (t_Reason.empty())
        t_Reason = why;
}

std::string Take()
{
    return std::exchange(t_Reason, {});
}

std::string TakeToSay()
{
    const std::string why = Take();
    return why.empty() ? "no cause was reported" : why;
}

} // namespace FailureReason
