#pragma once
// The setup wizard pane of the software page: the start pane of a DAW with its setup
// guide, the MIDI pane of the "Advanced" row (ports, channels, HUI), and the
// getting-started page. It also reads the setup guides: pages of rich text per DAW and
// controller, listed in the resource "SetupResourcesMac.xml".
//
// Thread contract: main thread only.
#include "platform/ui/Controls.h"
#include "platform/ui/Nib.h"

#include <memory>
#include <string>
#include <vector>

class Page {
public:
    std::string pathToRTFFile;  // "/guides/<daw>/<hw>/<file>", under the resources
    int number = 0;
};

class SetupGuide {
public:
    const std::string& name() const { return m_Name; }
    void setName(const std::string& name) { m_Name = name; }
    const std::string& device() const { return m_Device; }
    void setDevice(const std::string& device) { m_Device = device; }
    int size() const { return int(m_Pages.size()); }
    // Null outside the pages.
    const Page* getPage(int index) const;
    void addPage(Page page) { m_Pages.push_back(std::move(page)); }

private:
    std::vector<Page> m_Pages;
    std::string m_Name, m_Device;
};

class Wizard : public Platform::NibOwner {
public:
    static constexpr int PANES = 4;

    Wizard();
    // initWithFrame: reads the guides and the marks, shows the channels.
    void initWithFrame();

    void PopulateSetupGuides(const std::string& resourceName);
    void LoadSoftwareStartPage(const std::string& dawName);
    void loadGetStartedPage(const std::string& fileName);
    // The guide for the chosen controller and DAW; null when none.
    std::shared_ptr<const SetupGuide> currentSetupGuide();
    std::string rootDAWname() const;
    std::string deviceSelected() const { return mDevices.GetSelectedTitle(); }
    void updateDeviceList();
    void updateMidiIn();
    void updateMidiOut();
    void CheckMidiChannels();
    void onMidiPortInSelection();
    void onMidiPortOutSelection();
    void onMidiChannelSelection();
    void HUICheckboxPressed();
    void HUIIgnoreHeartbeat();
    void buttonPressed();
    void SetTestResult(const std::string& image) { mTestResult.SetImage(image); }
    void EnableTestButton(bool on) { mTestButton.SetEnabled(on); }
    const std::string& DAWSelected() const { return mDAWSelected; }
    void setDAWSelected(const std::string& name) { mDAWSelected = name; }
    std::shared_ptr<const SetupGuide> CurrentSetupGuide() const { return mCurrentSetupGuide; }
    const std::vector<std::shared_ptr<SetupGuide>>& SetupGuides() const { return mSetupGuides; }

    // The panes: 0 the DAW's start, 1 plug-ins, 2 MIDI, 3 further.
    void ShowOnlyPane(int pane);
    Platform::Box& Pane(int index) { return panes[std::size_t(index)]; }

    // Outlets.
    Platform::TextView mRTFPage;
    Platform::Box mBox;
    Platform::Button mTestButton, mSetupButton;
    Platform::ImageView mTestResult;
    Platform::ComboBox mMidiIn, mMidiOut;
    Platform::Matrix mChannelMatrix{2, 8};
    Platform::Button mHUICheckbox, mHUIHeartbeat;
    Platform::PopUpButton mDevices;
    Platform::TextField dawDetected, enableText;

private:
    struct Port {
        int id;
        std::string name;
    };
    void FillPorts(std::vector<Port>& ports, Platform::ComboBox& box, bool input);

    Platform::Box panes[PANES];
    std::string greenMark, redMark;
    std::vector<std::shared_ptr<SetupGuide>> mSetupGuides;
    std::vector<Port> mMidiInPorts, mMidiOutPorts;
    std::string mDAWSelected;
    std::shared_ptr<const SetupGuide> mCurrentSetupGuide;
};
