#include "platform/core/RunLoop.h"
#include "platform/ui/EventLoop.h"
#include "server/view/ViewWindow.h"
#include "shell/PrefsWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST(ViewWindow, StartsHiddenAndUnplaced)
{
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    EXPECT_FALSE(window->IsShown());
    int x = -1, y = -1, w = -1, h = -1;
    window->GetSize(x, y, w, h);
    EXPECT_EQ(x, 0) << "nothing requested yet";
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    window->SetPosition(30, 40);
    window->GetSize(x, y, w, h);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
}

TEST(ViewWindow, AfterHidingForExitItStaysHidden)
{
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    window->Show(true);
    EXPECT_TRUE(window->IsShown());
    window->HideOnExit();
    EXPECT_FALSE(window->IsShown());
    window->Show(true);
    EXPECT_FALSE(window->IsShown());
}

TEST(ViewWindow, QueuedCommandsRunInTheServerThreadsUpdate)
{
    std::unique_ptr<ViewWindow> window(ViewWindow::Create());
    std::thread([&] {
        window->EnqueueEvent({284, 0, "", -1});     // acts on a page: none is shown
        window->EnqueueEvent({327, 4, "", 9});      // a device position outside the list
        window->EnqueueEvent({258, 2, "", -1});     // the preferences at the hardware page
    }).join();
    Platform::MainRunLoop().RunUntilIdle();
    EXPECT_FALSE(PrefsWindow::Snapshot().shown) << "not before the server thread's update";
    std::thread([&] { window->ServerThreadUpdate(5); }).join();
    Platform::MainRunLoop().RunUntilIdle();
    EXPECT_TRUE(PrefsWindow::Snapshot().shown);
    EXPECT_EQ(PrefsWindow::Snapshot().page, 2);
}

TEST(ViewWindow, MappingTypeNames)
{
    EXPECT_STREQ(ViewWindow::GetMappingTypeName(0), "User");
    EXPECT_STREQ(ViewWindow::GetMappingTypeName(1), "FX");
    EXPECT_STREQ(ViewWindow::GetMappingTypeName(2), "Inst.");
    EXPECT_STREQ(ViewWindow::GetMappingTypeName(3), "Mixer");
    EXPECT_STREQ(ViewWindow::GetMappingTypeName(4), "");
}
