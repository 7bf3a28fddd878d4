// The widget tree: drawing, redraw requests, mouse dispatch, focus, showing and removing.
#include "server/view/tests/ViewTestSupport.h"
#include "server/view/widgets/BGRect.h"
#include "server/view/widgets/Drawing.h"
#include "server/view/widgets/PNGImage.h"
#include "testing/TempFolder.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>

using namespace ViewTest;

namespace {

// A view that records what reaches it and can be made unselectable or to take Return.
class Probe : public View::View {
public:
    Probe(ViewWindow* window, int id, double x, double y, double w, double h) : View(window, id, x, y, w, h) {}
    void Draw(cairo_t*) override { ++draws; }
    // A hidden probe is refused focus even while its flag is set.
    bool IsSelectable() const override { return selectable && visible; }
    bool OnEnter() override { return takesEnter; }
    void OnShow() override { ++shows; }
    bool ServerThreadEvent(const Event& e) override
    {
        // The name is noted before answering, so a consuming probe appears in the order too.
        // Probes without a list record nothing.
        if (order)
            order->push_back(name);
        return consumes;
    }

    int draws = 0, shows = 0;
    bool selectable = true, takesEnter = false, consumes = false;
    std::string name;
    std::vector<std::string>* order = nullptr;
};

Probe* AddProbe(View::View& parent, ViewWindow* window, double x, double y, double w = 0.1, double h = 0.1, int id = -1)
{
    // The parent takes ownership through the unique_ptr; the pointer returned is for inspection
    // and must not be used once the parent drops the probe.
    return parent.AddChild(std::make_unique<Probe>(window, id, x, y, w, h));
}

} // namespace

TEST(ViewTree, AViewTouchingTheRepaintRectangleOnlyAlongAnEdgeIsNotDrawn)
{
    View::View root(nullptr, -1, 0, 0, 1, 1);
    Probe* left = AddProbe(root, nullptr, 0.1, 0.1, 0.1, 0.1);   // its right edge is 0.2
    // Spans 0.15 to 0.25 and so overlaps the repaint rectangle, proving that the pass does draw
    // what it should.
    Probe* inside = AddProbe(root, nullptr, 0.15, 0.1, 0.1, 0.1);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(surface);
    // Doubling 0.1 gives exactly the double 0.2, so the left probe's edge and this rectangle's
    // edge truly coincide, with no rounding gap.
    root.Render(cr, 0.2, 0.1, 0.1, 0.1);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_EQ(left->draws, 0);
    EXPECT_EQ(inside->draws, 1);
}

TEST(ViewTree, ASecondRedrawRequestBeforeTheRenderSendsNothing)
{
    RecordingWindow window;
    View::View view(&window, -1, 0.1, 0.2, 0.3, 0.4);
    view.RequestRedraw();
    view.RequestRedraw();
    // Taking the list also empties it, so the count after the render below covers the later
    // request alone.
    auto refreshes = window.TakeRefreshes();
    ASSERT_EQ(refreshes.size(), 1u);
    EXPECT_DOUBLE_EQ(refreshes[0].x, 0.1);
    EXPECT_DOUBLE_EQ(refreshes[0].h, 0.4);
    Canvas canvas(20, 20);
    canvas.Render(view);
    view.RequestRedraw();
    EXPECT_EQ(window.TakeRefreshes().size(), 1u) << "a render clears the flag";
    view.MarkDirty();
    EXPECT_EQ(window.TakeRefreshes().size(), 0u) << "marking asks for nothing";
}

TEST(ViewTree, APointerOnAnEdgeCountsAsInsideAndTheLastChildIsAskedFirst)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    Probe* under = AddProbe(page, &window, 0.1, 0.1, 0.2, 0.2, 40);
    Probe* over = AddProbe(page, &window, 0.2, 0.2, 0.2, 0.2, 41);
    page.HandleMouse(0.3, 0.3, true, false, false, false);
    EXPECT_TRUE(over->IsHovered()) << "on its corner";
    EXPECT_FALSE(under->IsHovered()) << "not visited once the later child took the press";
    const auto posted = TakeQueued(window, page);
    ASSERT_EQ(posted.size(), 1u) << "the later child took the click";
    // The id tells who got the press: 40 would mean the earlier child.
    EXPECT_EQ(posted[0], (View::Event{41, -1, "", -1}));
}

TEST(ViewTree, ClicksPostDataIdsOnlyForViewsWithOneAndNotDuringADrag)
{
    RecordingWindow window;
    RecordingPage& page = InstallRecordingPage(window);
    AddProbe(page, &window, 0.1, 0.1, 0.2, 0.2, -1);
    Probe* hidden = AddProbe(page, &window, 0.5, 0.5, 0.2, 0.2, 7);
    hidden->Show(false);
    AddProbe(page, &window, 0.5, 0.1, 0.2, 0.2, 8);
    page.HandleMouse(0.15, 0.15, true, false, false, false);  // data id -1
    page.HandleMouse(0.55, 0.55, true, false, false, false);  // invisible
    page.HandleMouse(0.55, 0.15, true, true, false, false);   // a drag
    page.HandleMouse(0.55, 0.15, false, false, false, false); // a release
    // One check covers all four attempts, since any click posted by them would still be waiting
    // here.
    EXPECT_TRUE(TakeQueued(window, page).empty());
    // Same probe and point as the drag and the release, so it is their flags that kept those
    // silent, not the probe.
    page.HandleMouse(0.55, 0.15, true, false, false, false);
    EXPECT_EQ(TakeQueued(window, page).size(), 1u);
}

TEST(ViewTree, TabAndShiftTabStartAtTheEndsAndSkipWhatCannotBeSelected)
{
    View::View root(nullptr, -1, 0, 0, 1, 1);
    Probe* a = AddProbe(root, nullptr, 0.1, 0.1);
    Probe* b = AddProbe(root, nullptr, 0.3, 0.1);
    Probe* c = AddProbe(root, nullptr, 0.5, 0.1);
    b->selectable = false;
    root.NavNextChild(true);
    EXPECT_EQ(root.GetFocusedChild(), a) << "the first child first";
    root.NavNextChild(true);
    EXPECT_EQ(root.GetFocusedChild(), c) << "b is skipped";
    root.NavNextChild(true);
    EXPECT_EQ(root.GetFocusedChild(), a) << "around the end";
    // Without clearing the focus, going back from a would wrap round to c anyway, and the check
    // could not tell starting at the end from wrapping.
    root.SelectChild(nullptr);
    root.NavNextChild(false);
    EXPECT_EQ(root.GetFocusedChild(), c) << "Shift-Tab starts at the last";
    // With b already unselectable, no candidate is left; the focus on c has to be dropped rather
    // than kept.
    a->selectable = c->selectable = false;
    root.NavNextChild(true);
    EXPECT_EQ(root.GetFocusedChild(), nullptr) << "nothing selectable clears the focus";
}

TEST(ViewTree, ArrowsMoveToTheNearestChildStraightAheadAndStayWithoutOne)
{
    View::View root(nullptr, -1, 0, 0, 1, 1);
    Probe* start = AddProbe(root, nullptr, 0.4, 0.4);
    Probe* near = AddProbe(root, nullptr, 0.6, 0.4);
    AddProbe(root, nullptr, 0.8, 0.4);                  // further right
    // Lies 0.2 right and 0.2 up of start, about 0.28 away, against 0.2 straight ahead for near.
    Probe* oblique = AddProbe(root, nullptr, 0.6, 0.2); // up and right
    Probe* twinA = AddProbe(root, nullptr, 0.4, 0.6);
    AddProbe(root, nullptr, 0.4, 0.6);                  // the same place: a tie
    root.SelectChild(start);
    root.NavClosestChild(View::NAV_RIGHT);
    EXPECT_EQ(root.GetFocusedChild(), near);
    root.SelectChild(start);
    // Both twins have the same rectangle 0.2 below start, so just their order in the child list
    // can decide.
    root.NavClosestChild(View::NAV_DOWN);
    EXPECT_EQ(root.GetFocusedChild(), twinA) << "a tie keeps the earlier child";
    // At y = 0.2 this is the topmost child, and y grows downwards, so Up has no candidate.
    root.SelectChild(oblique);
    root.NavClosestChild(View::NAV_UP);
    EXPECT_EQ(root.GetFocusedChild(), oblique) << "nothing above";
}

TEST(ViewTree, ReturnReachesTheParentWhenTheFocusedChildDoesNotTakeIt)
{
    struct Parent : View::View {
        using View::View;
        // Counts the call and answers true in one expression, so the parent takes each Return that
        // reaches it.
        bool OnEnter() override { return ++enters > 0; }
        int enters = 0;
    } parent(nullptr, -1, 0, 0, 1, 1);
    Probe* child = AddProbe(parent, nullptr, 0.1, 0.1);
    parent.SelectChild(child);
    // The child has the focus but declines by default, so the key falls through to the parent.
    EXPECT_TRUE(parent.Enter());
    EXPECT_EQ(parent.enters, 1);
    child->takesEnter = true;
    EXPECT_TRUE(parent.Enter());
    EXPECT_EQ(parent.enters, 1) << "the child took it";
}

TEST(ViewTree, HidingAParentHidesEveryDescendantAndShowingShowsThemAll)
{
    View::View root(nullptr, -1, 0, 0, 1, 1);
    Probe* parent = AddProbe(root, nullptr, 0.1, 0.1, 0.5, 0.5);
    Probe* child = AddProbe(*parent, nullptr, 0.2, 0.2);
    Probe* hiddenAlone = AddProbe(*parent, nullptr, 0.3, 0.3);
    hiddenAlone->Show(false);
    parent->Show(false);
    EXPECT_FALSE(child->IsVisible());
    // The count is 1 after a hide alone, so OnShow runs on hiding as well as on showing.
    EXPECT_EQ(child->shows, 1);
    EXPECT_EQ(hiddenAlone->shows, 1) << "already hidden: no second change";
    parent->Show(true);
    EXPECT_TRUE(child->IsVisible());
    // Showing the parent does not restore earlier states: a child hidden on its own before comes
    // back too.
    EXPECT_TRUE(hiddenAlone->IsVisible());
}

TEST(ViewTree, RemovingTheFocusedChildLeavesNoFocusAndNoRing)
{
    View::View root(nullptr, -1, 0, 0, 1, 1);
    Probe* child = AddProbe(root, nullptr, 0.2, 0.2, 0.2, 0.2);
    root.SelectChild(child);
    Canvas canvas(1000, 1000);
    canvas.Render(root);
    // The probe's Draw paints nothing, so the lit pixels can come only from the focus ring. The
    // rectangle reaches 0.01 beyond the probe on each side.
    EXPECT_GT(canvas.LitPixels(0.19, 0.19, 0.22, 0.22), 100) << "the dashed ring";
    root.RemoveChild(child);
    EXPECT_EQ(root.GetFocusedChild(), nullptr);
    EXPECT_TRUE(root.GetChildren().empty());
    // Render blacks out the canvas first, so a ring left from the first picture cannot be counted
    // here.
    canvas.Render(root);
    EXPECT_EQ(canvas.LitPixels(0, 0, 1, 1), 0);
}

TEST(ViewTree, EventsReachChildrenBeforeParentsInListOrderUntilOneConsumes)
{
    std::vector<std::string> order;
    // The root is a Probe as well, so its own turn after the children shows up in the order.
    Probe root(nullptr, -1, 0, 0, 1, 1);
    root.name = "root";
    root.order = &order;
    Probe* first = AddProbe(root, nullptr, 0, 0);
    Probe* deep = AddProbe(*first, nullptr, 0, 0);
    Probe* second = AddProbe(root, nullptr, 0, 0);
    // The pairs are copies, but they hold pointers, so the names and the shared list are set on
    // the probes themselves.
    for (auto [p, n] : {std::pair{first, "first"}, std::pair{deep, "deep"}, std::pair{second, "second"}}) {
        p->name = n;
        p->order = &order;
    }
    EXPECT_FALSE(root.HandleServerThreadEvent({328, 0, "", -1}));
    EXPECT_EQ(order, (std::vector<std::string>{"deep", "first", "second", "root"}));
    order.clear();
    // deep comes before its parent and is therefore still asked; second and root are not reached.
    first->consumes = true;
    EXPECT_TRUE(root.HandleServerThreadEvent({328, 0, "", -1}));
    EXPECT_EQ(order, (std::vector<std::string>{"deep", "first"}));
}

TEST(ViewTree, MovingAViewMovesItsSubtreeButWidthIsItsOwn)
{
    View::View parent(nullptr, -1, 0.1, 0.1, 0.5, 0.5);
    Probe* child = AddProbe(parent, nullptr, 0.2, 0.3, 0.1, 0.1);
    parent.SetX(0.3);
    parent.SetY(0.2);
    parent.SetWidth(0.9);
    // Positions are absolute, so the parent's shift is added: 0.2 + (0.3 - 0.1) = 0.4 for x and
    // 0.3 + (0.2 - 0.1) = 0.4 for y.
    EXPECT_DOUBLE_EQ(child->GetX(), 0.4);
    EXPECT_DOUBLE_EQ(child->GetY(), 0.4);
    EXPECT_DOUBLE_EQ(child->GetW(), 0.1);
}

TEST(ImageCache, AMissingFileGivesAnImageOfWidthZeroAndIsAskedForOnce)
{
    Testing::TempFolder folder;
    const std::string path = folder / "late.png";
    // The failed load is cached under its path, so a test that needs a picture must write the file
    // before anything first asks for it.
    cairo_surface_t* missing = LoadImage(path);
    EXPECT_EQ(cairo_image_surface_get_width(missing), 0);
    WritePng(path, 4, 4, 1, false, FrameColour);
    EXPECT_EQ(LoadImage(path), missing) << "the cache answers; the disk is not read again";
    // PNGImage gets the same cached empty image for this path, and so reports no picture although
    // the file now exists.
    PNGImage image(nullptr, 0, 0, 0.5, 0.5, path, "", 1, PNGImage::FRAMES_DOWN);
    EXPECT_FALSE(image.HasPicture());
}
