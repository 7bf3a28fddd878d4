#include "platform/core/RunLoop.h"
#include "platform/ui/CairoView.h"
#include "platform/ui/ContextMenu.h"
#include "platform/ui/Controls.h"
#include "platform/ui/EventLoop.h"
#include "platform/ui/NativeWindow.h"
#include "platform/ui/TableView.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <vector>

using Platform::Rect;

TEST(CairoView, RepaintRequestsFoldIntoOnePassOverTheirUnionWithinTheBounds)
{
    Platform::CairoView view;
    view.SetFrame({0, 0, 100, 50});
    Platform::MainRunLoop().RunUntilIdle();
    std::vector<Rect> drawn;
    view.SetDrawHandler([&](cairo_surface_t* surface, int w, int h, Rect dirty) {
        EXPECT_EQ(w, 100);
        EXPECT_EQ(h, 50);
        EXPECT_NE(surface, nullptr);
        drawn.push_back(dirty);
    });
    view.SetNeedsDisplayInRect({10.5, 5, 10, 10});
    view.SetNeedsDisplayInRect({80, 40, 40, 40});
    view.SetNeedsDisplayInRect({-20, 0, 10, 10});  // wholly outside: nothing
    Platform::MainRunLoop().RunUntilIdle();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], (Rect{10, 5, 90, 45}));
    EXPECT_FALSE(view.NeedsDisplay());
}

TEST(CairoView, APassClearsItsRectangleBeforeTheHandlerDraws)
{
    Platform::CairoView view;
    view.SetFrame({0, 0, 20, 20});
    bool paint = true;
    view.SetDrawHandler([&](cairo_surface_t* surface, int, int, Rect) {
        if (!paint)
            return;
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
    });
    view.Display();
    EXPECT_EQ(view.PixelAt(15, 15), 0xFFFF0000u);
    paint = false;
    view.SetNeedsDisplayInRect({0, 0, 10, 10});
    view.Display();
    EXPECT_EQ(view.PixelAt(5, 5), 0u) << "cleared";
    EXPECT_EQ(view.PixelAt(15, 15), 0xFFFF0000u) << "outside the pass";
    EXPECT_EQ(view.PixelAt(25, 5), 0u) << "outside the surface";
}

TEST(CairoView, AViewInAHiddenWindowDrawsNothingUntilTheWindowIsShown)
{
    Platform::NativeWindow window({0, 0, 40, 40});
    Platform::CairoView view;
    view.SetFrame({0, 0, 40, 40});
    window.SetContentView(&view);
    int passes = 0;
    view.SetDrawHandler([&](cairo_surface_t*, int, int, Rect) { ++passes; });
    for (int change = 0; change < 5; ++change) {
        view.SetNeedsDisplayInRect({double(change), 0, 1, 1});
        Platform::MainRunLoop().RunUntilIdle();
    }
    EXPECT_EQ(passes, 0) << "nobody sees it";
    EXPECT_TRUE(view.NeedsDisplay()) << "what changed is kept";
    window.Show();
    EXPECT_EQ(passes, 1) << "one pass catches up when shown";
    EXPECT_FALSE(view.NeedsDisplay());
    view.SetNeedsDisplay();
    Platform::MainRunLoop().RunUntilIdle();
    EXPECT_EQ(passes, 2);
    window.OrderOut();
    view.SetNeedsDisplay();
    Platform::MainRunLoop().RunUntilIdle();
    EXPECT_EQ(passes, 2);
}

TEST(TableView, TheFilterIgnoresCaseAndDiacritics)
{
    Platform::TableView table;
    table.AddRow({0, "Cutoff"});
    table.AddRow({1, "R\xC3\xA9sonance"});  // accented e
    table.AddRow({2, "Attack"});
    table.SetFilter("cut");
    ASSERT_EQ(table.ArrangedRows().size(), 1u);
    EXPECT_EQ(table.ArrangedRows()[0].index, 0);
    table.SetFilter("RESO");
    ASSERT_EQ(table.ArrangedRows().size(), 1u);
    EXPECT_EQ(table.ArrangedRows()[0].index, 1);
    table.RemoveArrangedRows();
    table.SetFilter("");
    EXPECT_EQ(table.ArrangedRows().size(), 2u) << "only the arranged row went";
}

TEST(TextField, TypingGoesThroughTheFormatterAndReplacesASelectedText)
{
    Platform::TextField field;
    field.SetStringValue("old");
    field.SetSelectedAll(true);
    field.SetFormatter([](const std::string& text) { return text.size() <= 3 && text.find('_') == std::string::npos; });
    EXPECT_EQ(field.Type("a_bcd"), 2) << "the underscore and the fourth letter";
    EXPECT_EQ(field.GetStringValue(), "abc");
    int ended = 0;
    field.SetOnEndEditing([&] { ++ended; });
    field.PressReturn();
    EXPECT_EQ(ended, 1);
}

TEST(ContextMenu, ScriptedChoicesAnswerInOrderAndEveryMenuIsRecorded)
{
    Platform::ResetMenuScript();
    Platform::ContextMenu menu;
    menu.Items() = {{"One", false, true, 1}, {"Two", false, true, 2}, {"Off", false, false, 3}};
    Platform::ScriptMenuChoice(1);
    Platform::ScriptMenuChoice(2);
    EXPECT_EQ(menu.PopUp(), 2);
    EXPECT_EQ(menu.PopUp(), 0) << "a disabled item is no choice";
    EXPECT_EQ(menu.PopUp(), 0) << "no script: closed without a choice";
    const auto shown = Platform::TakeShownMenus();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], (std::vector<std::string>{"One", "Two", "Off"}));
}

TEST(NativeWindow, ClosingTellsTheDelegateAndTheFrameHoldsTheTitleBarAndToolbar)
{
    struct Delegate : Platform::IWindowDelegate {
        int closes = 0, keys = 0;
        bool refuse = false;
        bool WindowShouldClose() override { return !refuse; }
        void WindowWillClose() override { ++closes; }
        void WindowDidBecomeKey() override { ++keys; }
    } delegate;
    Platform::NativeWindow window({100, 100, 640, 510});
    window.SetDelegate(&delegate);
    EXPECT_EQ(window.GetFrame().h, 510 + Platform::NativeWindow::TITLE_BAR_HEIGHT + Platform::NativeWindow::TOOLBAR_HEIGHT);
    window.Close();
    EXPECT_EQ(delegate.closes, 0) << "a hidden window does not close";
    window.Show();
    EXPECT_TRUE(window.IsKey());
    delegate.refuse = true;
    window.UserClose();
    EXPECT_TRUE(window.IsVisible()) << "the delegate keeps it";
    EXPECT_EQ(delegate.closes, 0);
    delegate.refuse = false;
    window.UserClose();
    EXPECT_FALSE(window.IsVisible());
    EXPECT_EQ(delegate.closes, 1);
    EXPECT_EQ(delegate.keys, 1);
}
