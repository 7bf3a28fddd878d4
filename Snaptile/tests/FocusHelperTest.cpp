// The focus helper over headless windows, with the helper bundle loaded from the staged
// server as a wrapper loads it: the events of a window holding an editor, a parent that
// is not a view of ours, a wrapper that goes while its window stays, and a hidden view
// that leaves its window or dies before the window closes.
#include "Snaptile/interface/ViewWrapper.h"
#include "Snaptile/interface/ViewWrapperOSX.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/UiView.h"
#include "platform/ui/WindowNotifications.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Event {
    unsigned int code;
    bool hasText;
    std::string text;
};

// Plays the wrapper: records what reaches its callback.
struct Recorder {
    std::vector<Event> events;
    static void Callback(void* self, unsigned int code, void* data)
    {
        const char* text = static_cast<const char*>(data);
        static_cast<Recorder*>(self)->events.push_back({code, text != nullptr, text ? text : ""});
    }
    int Count(unsigned int code) const
    {
        int n = 0;
        for (const Event& e : events)
            n += e.code == code;
        return n;
    }
};

constexpr unsigned int kAf = ViewWrapper::kAutoFocus;
constexpr unsigned int kIn = ViewWrapper::kInstanceName;

class FocusHelper : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUORVEL_ROOT", QUORVEL_TEST_STAGE_ROOT, 1);
        content->SetWindow(&window);
        window.SetTitle("Editor");
        window.Show();
    }
    void TearDown() override { content->SetWindow(nullptr); }

    void AttachEditor() { ViewWrapper::Attach(ViewWrapper::kNSView, content.get(), &Recorder::Callback, &wrapper); }
    Platform::UiView* Hidden() const { return content->Subviews().empty() ? nullptr : content->Subviews()[0].get(); }

    Recorder wrapper;
    Platform::NativeWindow window{{0, 0, 300, 200}};
    std::unique_ptr<Platform::UiView> content = std::make_unique<Platform::UiView>();
};

} // namespace

TEST_F(FocusHelper, AskForFocusAtAttachAndEachTimeTheWindowBecomesKey)
{
    AttachEditor();
    EXPECT_EQ(wrapper.Count(kAf), 1);
    ASSERT_NE(Hidden(), nullptr) << "the bundle's hidden view joins the editor's parent";
    EXPECT_TRUE(Hidden()->IsHidden());
    window.ResignKey();
    window.BecomeKey();
    window.ResignKey();
    window.BecomeKey();
    EXPECT_EQ(wrapper.Count(kAf), 3);
}

TEST_F(FocusHelper, TitleChangesArriveOnceAndUnchangedTitlesNever)
{
    AttachEditor();
    window.Update();
    window.Update();
    window.Update();
    ASSERT_EQ(wrapper.Count(kIn), 1) << "the first title seen";
    EXPECT_EQ(wrapper.events.back().text, "Editor");
    window.SetTitle("Lead Synth");
    window.Update();
    window.Update();
    ASSERT_EQ(wrapper.Count(kIn), 2);
    EXPECT_EQ(wrapper.events.back().text, "Lead Synth");
    // A title without an ASCII form arrives as null text.
    window.SetTitle("Synth \xC3\xA9");
    window.Update();
    ASSERT_EQ(wrapper.Count(kIn), 3);
    EXPECT_FALSE(wrapper.events.back().hasText);
}

TEST_F(FocusHelper, NothingArrivesAfterTheWindowCloses)
{
    AttachEditor();
    ASSERT_EQ(ViewWrapperOSX::Count(), 1);
    window.Close();
    EXPECT_EQ(ViewWrapperOSX::Count(), 0) << "the hidden view deleted its helper";
    EXPECT_EQ(Platform::WindowNotifications::Registrations(Hidden()), 0);
    const std::size_t before = wrapper.events.size();
    window.Show();
    window.SetTitle("Again");
    window.Update();
    EXPECT_EQ(wrapper.events.size(), before);
}

TEST_F(FocusHelper, AParentThatIsNoViewOfOursGetsOneFocusRequestAndNothingElse)
{
    // A host's native window id: a number, never taken for a view.
    int nativeWindow = 0x3a00007;
    ViewWrapper::Attach(ViewWrapper::kNSView, &nativeWindow, &Recorder::Callback, &wrapper);
    ViewWrapper::Attach(ViewWrapper::kHIView, content.get(), &Recorder::Callback, &wrapper);
    EXPECT_EQ(wrapper.Count(kAf), 2);
    EXPECT_EQ(Hidden(), nullptr);
    EXPECT_EQ(ViewWrapperOSX::Count(), 0) << "nothing is kept that nobody would free";
    window.ResignKey();
    window.BecomeKey();
    EXPECT_EQ(wrapper.Count(kAf), 2);
}

TEST_F(FocusHelper, AWrapperThatGoesWithItsWindowOpenHearsNothingMore)
{
    AttachEditor();
    ViewWrapper::Detach(&wrapper);
    EXPECT_EQ(ViewWrapperOSX::Count(), 0);
    EXPECT_EQ(Hidden(), nullptr) << "the hidden view left the editor";
    const std::size_t before = wrapper.events.size();
    window.ResignKey();
    window.BecomeKey();
    window.SetTitle("Renamed");
    window.Update();
    window.Close();
    EXPECT_EQ(wrapper.events.size(), before);
}

TEST_F(FocusHelper, TheHiddenViewStopsObservingWhenItLeavesOrDies)
{
    AttachEditor();
    Platform::UiView* hidden = Hidden();
    ASSERT_EQ(Platform::WindowNotifications::Registrations(hidden), 3);
    content->SetWindow(nullptr);
    EXPECT_EQ(Platform::WindowNotifications::Registrations(hidden), 0);
    content->SetWindow(&window);
    EXPECT_EQ(Platform::WindowNotifications::Registrations(hidden), 3);

    // The host drops the editor's parent before closing its window.
    content.reset();
    EXPECT_FALSE(Platform::UiView::IsLive(hidden));
    EXPECT_EQ(Platform::WindowNotifications::Registrations(hidden), 0);
    EXPECT_EQ(ViewWrapperOSX::Count(), 0);
    const std::size_t before = wrapper.events.size();
    window.ResignKey();
    window.BecomeKey();
    window.Close();
    EXPECT_EQ(wrapper.events.size(), before);
    content = std::make_unique<Platform::UiView>();
}

TEST_F(FocusHelper, NullCallbackOrUserDataDeliversNothing)
{
    ViewWrapper::Attach(ViewWrapper::kNSView, content.get(), nullptr, &wrapper);
    ViewWrapper::Attach(ViewWrapper::kNSView, content.get(), &Recorder::Callback, nullptr);
    EXPECT_EQ(content->Subviews().size(), 2u) << "the hidden views are made all the same";
    window.ResignKey();
    window.BecomeKey();
    window.Update();
    EXPECT_TRUE(wrapper.events.empty());
    window.Close();
    EXPECT_EQ(ViewWrapperOSX::Count(), 0);
}

TEST_F(FocusHelper, WithoutTheBundleOnlyTheFirstRequestArrives)
{
    Testing::TempFolder emptyRoot;
    setenv("QUORVEL_ROOT", std::string(emptyRoot.Path()).c_str(), 1);
    AttachEditor();
    EXPECT_EQ(wrapper.Count(kAf), 1);
    EXPECT_EQ(Hidden(), nullptr);
    EXPECT_EQ(ViewWrapperOSX::Count(), 0);
}
