#pragma once
// A mapping interface as the on-screen view sees it: the controls page shows the map's
// rows and pages through it and edits the map with it.
//
// Thread contract: server thread (the view's commands are carried out there).
#include "SDK/include/Transport.h"

#include <string>

class ControlsRootView;
class IViewRow;
class QuorvelDevice;
class ServerClient;
struct Keyboard;
enum eMappingType : int;

class IViewInterface {
public:
    virtual ~IViewInterface() = default;
    // The device the map belongs to.
    virtual const QuorvelDevice* GetViewingDevice() const = 0;
    virtual QuorvelDevice* GetViewingDevice() = 0;
    // The rows shown on screen; menu rows are not counted.
    virtual int GetNumRows() const = 0;
    // Row index, below GetNumRows.
    virtual IViewRow* GetRow(int index) = 0;
    // Whether control index of the row is a transport button, and which transport.
    virtual bool IsTransportControl(const IViewRow* row, int index, _Transport& transport) const = 0;
    virtual std::string GetTitleText() const = 0;
    virtual int GetPage() const = 0;
    virtual int GetNumPages() const = 0;
    virtual bool Learn() const = 0;
    virtual bool Once() const = 0;
    virtual std::string GetInstanceName() const = 0;
    virtual void SetInstanceName(const std::string& name) = 0;
    virtual eMappingType GetType() const = 0;
    virtual void SetType(eMappingType type) = 0;
    // Adds the model's on-screen controls to the page.
    virtual void BuildLayout(ControlsRootView& view) = 0;
    virtual void EnableLearn(bool learn, bool once) = 0;
    virtual bool Save(const std::string& path) const = 0;
    virtual bool Load(const std::string& path) = 0;
    virtual void AddPage() = 0;
    virtual void RemovePage() = 0;
    virtual void PageUp() = 0;
    virtual void PageDown() = 0;
    virtual bool SaveAsDefault() const = 0;
    // Why the latest Save or SaveAsDefault that failed wrote nothing, for the user.
    virtual std::string GetSaveError() const = 0;
    virtual void ClearAll() = 0;
    virtual void RevertToClient() = 0;
    virtual void SwapControls(int a, int b) = 0;
    virtual void LearnControlFromUI(int index) = 0;
    virtual std::string GetFilename() const = 0;
    virtual Keyboard& GetKeyboard() = 0;
    virtual const Keyboard& GetKeyboard() const = 0;
    virtual ServerClient* GetClient() const = 0;
    // The device's class has its own editor page.
    virtual bool HasGUIEditor() const = 0;
    virtual std::string BackgroundImage() const = 0;
};
