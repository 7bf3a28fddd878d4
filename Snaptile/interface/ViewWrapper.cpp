#include "Snaptile/interface/ViewWrapper.h"

void ViewWrapper::SendEvent(unsigned int event, void* data)
{
    if (m_UserData == nullptr || m_Callback == nullptr)
        return;
    if (event == kAutoFocus || event == kInstanceName)
        m_Callback(m_UserData, event, data);
}
