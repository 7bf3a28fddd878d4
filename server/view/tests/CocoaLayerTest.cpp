// The platform half of the view window on its own: the window controller's toolbar,
// edit panel and geometry, the pop-up menu's items and selection, and the text field's
// formatter.
#include "server/view/osx/OSXPopupMenu.h"
#include "server/view/osx/OSXTextEdit.h"
#include "server/view/osx/hudWindowController.h"

#include <gtest/gtest.h>

#include <string>

// One controller goes through the cases in turn, so a button must also be switched back off: item
// 8 is on after page 3 of 3 and has to be off again for page 1 of 1.
TEST(CocoaLayer, ThePageButtonsFollowThePageShown)
{
    hudWindowController controller("hudWindow");
    Platform::Toolbar& bar = controller.toolbar();
    const struct {
        int page, count;
        // Pages count from 1. Item 9 is on while the page is below the count and item 8 while it
        // is above 1, so 2 of 3 has both and 1 of 1 neither.
        bool next, previous;
    } cases[] = {{1, 3, true, false}, {2, 3, true, true}, {3, 3, false, true}, {1, 1, false, false}};
    for (const auto& c : cases) {
        controller.notifyPageChange(c.page, c.count);
        EXPECT_EQ(bar.Find(9)->enabled, c.next) << c.page << "/" << c.count;
        EXPECT_EQ(bar.Find(8)->enabled, c.previous) << c.page << "/" << c.count;
    }
    for (const Platform::Toolbar::Item& item : bar.Items())
        EXPECT_EQ(item.labelColour[0], 1) << "white labels: " << item.label;
}

TEST(CocoaLayer, TheEditPanelGrowsTheWindowDownwardsAndGoesWhenDisabled)
{
    hudWindowController controller("hudWindow");
    const Platform::Rect before = controller.window().GetFrame();
    controller.showEditPanel(true, 1);
    const Platform::Rect open = controller.window().GetFrame();
    EXPECT_EQ(open.h, before.h + hudWindowController::PANEL);
    // A frame's y is its bottom edge and counts upwards, so 100 more height with y 100 lower
    // leaves y + h unchanged.
    EXPECT_EQ(open.y, before.y - hudWindowController::PANEL) << "the top edge stays";
    EXPECT_EQ(controller.editView().SelectedTab(), 1);
    EXPECT_EQ(controller.editPanelButton().GetState(), 1);
    // If an open panel grew the window again, the frame would be 200 points taller than at the
    // start.
    controller.showEditPanel(true, -1);
    EXPECT_EQ(controller.window().GetFrame(), open) << "shown twice, grown once";

    controller.enableEditPanel(false);
    EXPECT_FALSE(controller.IsEditPanelVisible());
    EXPECT_EQ(controller.window().GetFrame(), before);
    EXPECT_FALSE(controller.editPanelButton().IsEnabled());
    EXPECT_TRUE(controller.parameterSelectedText().IsHidden());
    EXPECT_TRUE(controller.editPanelLabel().IsHidden());
}

TEST(CocoaLayer, ResizingKeepsTheStripAndANegativePlaceIsIgnored)
{
    hudWindowController controller("hudWindow");
    controller.reposition(100, 200);
    // One negative coordinate is enough to drop the call: x stays 100.
    controller.reposition(-1, 50);
    EXPECT_EQ(controller.window().GetContentRect().x, 100);
    controller.resize(800, 600);
    // The size given is the page's alone; the strip lies under it, so the page starts at y 30 and
    // the content is 630 high. A width of 800 is above MIN_WIDTH.
    EXPECT_EQ(controller.mainView().View().GetFrame(), (Platform::Rect{0, hudWindowController::STRIP, 800, 600}));
    EXPECT_EQ(controller.window().GetContentRect().h, 600 + hudWindowController::STRIP);
    EXPECT_EQ(controller.window().GetContentRect().x, 100);

    controller.enableMaxMin(false);
    EXPECT_TRUE(controller.editView().Field(271)->IsHidden());
    EXPECT_TRUE(controller.editView().Field(272)->IsHidden());
    // Guards against hiding the value fields as a group, which the two checks above would let
    // through.
    EXPECT_FALSE(controller.editView().Field(273)->IsHidden());
}

TEST(PopupMenu, AnIndexKeepsAddressingItsItemAfterAnotherIsRemoved)
{
    OSXPopupMenu menu;
    menu.AddItem("Linear", false);
    menu.AddItem("Log", true);
    menu.AddItem("Toggle", false);
    menu.RemoveItem(1);
    // Removing "Log" does not renumber the rest: "Toggle" was added third and stays at index 2.
    EXPECT_EQ(menu.GetItemText(2), "Toggle");
    EXPECT_EQ(menu.GetItemText(1), "");
    menu.SetItemText(2, "Switch");
    menu.SetSelection(2);
    EXPECT_EQ(menu.GetSelection(), 2);
    const auto items = menu.Items();
    // The list holds just the items left, so index 2 is now at position 1.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].title, "Switch");
    // The tag is the kept index plus one, 2 + 1; counting by position would give 2.
    EXPECT_EQ(items[1].tag, 3);
    menu.ClearItems();
    EXPECT_TRUE(menu.Items().empty());
}

TEST(TextEdit, TheFieldTakesPrintableAsciiAndLettersUpTo32Characters)
{
    entryFormatter format;
    format.setMaximumLength(32);
    // The signs accepted and refused here are both printable ASCII, "ü" stands for letters beyond
    // it, and 32 and 33 characters lie on either side of the limit.
    const struct {
        std::string text;
        bool valid;
    } cases[] = {{"Cutoff 2", true}, {"a/b:c@", true}, {"[x]", false}, {"x_y", false},
                 {"Hüllkurve", true}, {std::string(32, 'a'), true}, {std::string(33, 'a'), false}};
    for (const auto& c : cases)
        EXPECT_EQ(format.isPartialStringValid(c.text), c.valid) << c.text;
}
