#include "server/view/tests/ViewTestSupport.h"

#include "server/maps/Mapping.h"
#include "server/view/BrowserView.h"
#include "server/view/ControlsRootView.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ViewTest {

// The recording window -----------------------------------------------------------------------

void RecordingWindow::Refresh(double rx, double ry, double rw, double rh, void*)
{
    // The view pointer is dropped, so tests can tell refreshes apart by their rectangles alone.
    std::lock_guard<std::mutex> hold(lock);
    refreshes.push_back({rx, ry, rw, rh});
}

void RecordingWindow::GetSize(int& px, int& py, int& w, int& h) const
{
    // One lock covers all four reads, so a caller on another thread cannot get x from before a
    // move and y from after it.
    std::lock_guard<std::mutex> hold(lock);
    px = x;
    py = y;
    w = width;
    h = height;
}

void RecordingWindow::SetTitleText(const std::string& text)
{
    std::lock_guard<std::mutex> hold(lock);
    title = text;
}

void RecordingWindow::UpdateParameter(int index, std::string name)
{
    std::lock_guard<std::mutex> hold(lock);
    // Updates pile up in call order, repeats included, whereas UpdateParameterList and
    // NotifyPageChange keep just the latest value.
    parameterUpdates.emplace_back(index, std::move(name));
}

void RecordingWindow::UpdateParameterList(std::vector<std::string> names)
{
    std::lock_guard<std::mutex> hold(lock);
    parameterList = std::move(names);
}

void RecordingWindow::NotifyPageChange(int page, int count)
{
    std::lock_guard<std::mutex> hold(lock);
    pageShown = {page, count};
}

void RecordingWindow::ShowEditPanel(bool show, int tab)
{
    std::lock_guard<std::mutex> hold(lock);
    editPanelShows.emplace_back(show, tab);
}

void RecordingWindow::UpdateEditPanel(EditControl* control)
{
    // The base runs before the lock is taken: std::mutex is not recursive, so a base call that
    // came back into a locking override would otherwise lock it twice on one thread.
    ViewWindow::UpdateEditPanel(control);
    std::lock_guard<std::mutex> hold(lock);
    ++editPanelUpdates;
}

void RecordingWindow::SetPositionInternal(int px, int py)
{
    std::lock_guard<std::mutex> hold(lock);
    x = px;
    y = py;
}

void RecordingWindow::SetSizeInternal(int w, int h)
{
    std::lock_guard<std::mutex> hold(lock);
    width = w;
    height = h;
}

void RecordingWindow::ShowInternal(bool show)
{
    std::lock_guard<std::mutex> hold(lock);
    shows.push_back(show);
}

std::vector<RefreshCall> RecordingWindow::TakeRefreshes()
{
    std::lock_guard<std::mutex> hold(lock);
    std::vector<RefreshCall> taken;
    // Swapping with an empty vector hands over and clears the list in one step under the lock, so
    // no refresh is lost between the two or returned twice.
    taken.swap(refreshes);
    return taken;
}

std::string RecordingWindow::Title()
{
    std::lock_guard<std::mutex> hold(lock);
    return title;
}

// The recording page --------------------------------------------------------------------------

bool RecordingPage::ServerThreadEvent(const Event& event)
{
    serverEvents.push_back(event);
    return false;
}

bool RecordingPage::UIThreadEvent(const Event& event)
{
    uiEvents.push_back(event);
    return false;
}

RecordingPage& InstallRecordingPage(ViewWindow& window)
{
    auto* page = new RecordingPage(&window);
    window.SetRootView(page);
    return *page;
}

std::vector<View::Event> TakeQueued(ViewWindow& window, RecordingPage& page)
{
    // The tick has to come before the swap, as it brings the queued events to the page. Only
    // serverEvents is emptied; uiEvents keeps growing.
    window.ServerThreadUpdate(0);
    std::vector<View::Event> taken;
    taken.swap(page.serverEvents);
    return taken;
}

// The canvas ------------------------------------------------------------------------------

Canvas::Canvas(int width, int height)
    : width(width), height(height), surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
{
}

Canvas::~Canvas()
{
    cairo_surface_destroy(surface);
}

void Canvas::Render(View::View& view)
{
    cairo_t* cr = cairo_create(surface);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Height is scaled by the width as well: on a 200 x 100 canvas the bottom edge lies at y =
    // 0.5, which is the height handed to view.Render below.
    cairo_scale(cr, width, width);
    // Painting black first wipes the previous picture, so one canvas can be rendered repeatedly
    // and pixels counted afresh.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    view.Render(cr, 0, 0, 1, double(height) / width);
    cairo_destroy(cr);
    // Cairo wants a flush before the pixel memory is read directly, as At and LitPixels do.
    cairo_surface_flush(surface);
}

void Canvas::RenderWindow(ViewWindow& window)
{
    // Nothing is cleared here, so pixels that the window leaves untouched keep their earlier
    // value.
    window.Render(surface, width, height, 0, 0, width, height);
    cairo_surface_flush(surface);
}

std::uint32_t Canvas::At(double x, double y) const
{
    // Truncation picks the pixel containing the point. With width 20, x = 1.0 gives 20 and is
    // clamped to 19, so points outside read the nearest edge pixel.
    const int px = std::clamp(int(x * width), 0, width - 1);
    const int py = std::clamp(int(y * width), 0, height - 1);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are stride bytes apart, which may exceed width * 4. ARGB32 pixels are native-endian
    // words, so reading a whole word gives the same layout on either byte order.
    return *reinterpret_cast<const std::uint32_t*>(data + py * cairo_image_surface_get_stride(surface) + px * 4);
}

bool Canvas::Shows(double x, double y, const Colour& c, int tolerance) const
{
    const std::uint32_t p = At(x, y);
    const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
    // An expected 0.5 becomes 128, so the default tolerance of 4 accepts 124 to 132.
    const auto near = [&](int actual, double expected) { return std::abs(actual - int(std::lround(expected * 255))) <= tolerance; };
    // Over black, a colour shows as itself times its alpha: red 1.0 at alpha 0.5 is expected as
    // 128. The pixel's own alpha is not compared.
    return near(r, c.r * c.a) && near(g, c.g * c.a) && near(b, c.b * c.a);
}

int Canvas::LitPixels(double x, double y, double w, double h) const
{
    int lit = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // The end is exclusive: with width 20, x = 0.25 and w = 0.5 cover columns 5 to 14. Parts
    // beyond the image are skipped, and the mask drops alpha because opaque black is a nonzero
    // word.
    for (int py = std::max(0, int(y * width)); py < std::min(height, int((y + h) * width)); ++py)
        for (int px = std::max(0, int(x * width)); px < std::min(width, int((x + w) * width)); ++px)
            if ((*reinterpret_cast<const std::uint32_t*>(data + py * stride + px * 4) & 0xFFFFFF) != 0)
                ++lit;
    return lit;
}

// Pictures -------------------------------------------------------------------------------------

void WritePng(const std::string& path, int w, int h, int frames, bool across, const std::function<Colour(int)>& colour)
{
    // Three frames of 4 x 2 make a 12 x 2 image across, or 4 x 6 down.
    const int W = across ? w * frames : w, H = across ? h : h * frames;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
    cairo_t* cr = cairo_create(image);
    for (int i = 0; i < frames; ++i) {
        const Colour c = colour(i);
        cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
        if (across)
            cairo_rectangle(cr, i * w, 0, w, h);
        else
            cairo_rectangle(cr, 0, i * h, w, h);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(image, path.c_str());
    cairo_surface_destroy(image);
}

Colour FrameColour(int frame)
{
    // Red alone tells frames 0 to 255 apart, while full green keeps even frame 0 from being black.
    return {frame / 255.0, 1.0, 0.0, 1.0};
}

// Fakes ---------------------------------------------------------------------------------------

void FakeBrowser::RepositionMapping(int client, int displaced, int position)
{
    calls.push_back("move " + std::to_string(client) + " " + std::to_string(displaced) + " " +
                    std::to_string(position));
}

int FakeBrowser::GetServerIndex(int cell) const
{
    // A cell outside the list answers -1, just like an empty one.
    return cell >= 0 && cell < int(cellClient.size()) ? cellClient[std::size_t(cell)] : -1;
}

void FakeBrowser::BuildLayout(BrowserView& view)
{
    // Eight to a row, with a gap of 0.01: entry 9 lands at x = 0.17, y = 0.38. From entry 16 on,
    // places repeat those of the second row.
    for (std::size_t i = 0; i < layout.size(); ++i)
        view.AddControl(layout[i], 0.05 + 0.12 * double(i % 8), i < 8 ? 0.15 : 0.38, 0.11, 0.11);
}

void FakeUpdater::SendUpdate(Progress* p)
{
    progress = p;
    calls.push_back("send");
}

void FakeUpdater::CancelUpdate(Progress* p)
{
    // Cancelling some other Progress leaves the current one in place, though the call is logged
    // either way.
    if (progress == p)
        progress = nullptr;
    calls.push_back("cancel");
}

bool FakeInterface::IsTransportControl(const IViewRow* row, int index, _Transport& transport) const
{
    const auto found = transports.find({row, index});
    if (found == transports.end())
        return false;
    // A negative stored value still means a transport control, but leaves the caller's transport
    // as it was.
    if (found->second >= 0)
        transport = _Transport(found->second);
    return true;
}

void FakeInterface::SetInstanceName(const std::string& name)
{
    instance = name;
    calls.push_back("instance " + name);
}

eMappingType FakeInterface::GetType() const
{
    return eMappingType(type);
}

void FakeInterface::SetType(eMappingType t)
{
    type = int(t);
    calls.push_back("type " + std::to_string(type));
}

void FakeInterface::BuildLayout(ControlsRootView& view)
{
    for (const Placement& p : layout)
        view.AddControl(eControlType(p.type), p.row, p.index, p.x, p.y, p.w, p.h);
}

void FakeInterface::EnableLearn(bool on, bool learnOnce)
{
    learn = on;
    once = learnOnce;
    // Gives, for example, "learn on once" or "learn off".
    calls.push_back(std::string("learn ") + (on ? "on" : "off") + (learnOnce ? " once" : ""));
}

bool FakeInterface::Save(const std::string& path) const
{
    calls.push_back("save " + path);
    // A test makes saving fail by setting saveError; the attempt is logged even then.
    return saveError.empty();
}

bool FakeInterface::Load(const std::string& path)
{
    calls.push_back("load " + path);
    return true;
}

bool FakeInterface::SaveAsDefault() const
{
    calls.push_back("default");
    return saveError.empty();
}

void FakeInterface::SwapControls(int a, int b)
{
    calls.push_back("swap " + std::to_string(a) + " " + std::to_string(b));
}

void FakeInterface::LearnControlFromUI(int index)
{
    calls.push_back("learn control " + std::to_string(index));
}

} // namespace ViewTest
