#pragma once
// The plug-in browser of the Solvane: sixteen cells a page, selected and lit as on the
// Solvane Keyboard (an encoder selects on any event, a button on a press; rings and
// buttons light where a cell holds a client); on screen the cells stand where the
// encoders and buttons of the mapping page do.
//
// Thread contract: server thread only.
#include "server/devices/SolvaneKeyboardBrowserInterface.h"

class SolvaneBrowserInterface : public SolvaneKeyboardBrowserInterface {
public:
    using SolvaneKeyboardBrowserInterface::SolvaneKeyboardBrowserInterface;

    void BuildLayout(BrowserView& view) override;
};
