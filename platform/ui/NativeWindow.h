#pragma once
// A window of the user interface: the model keeps what a window shows (title, frame,
// visibility, key state, toolbar) and tells its delegate what the user did to it. The
// desktop's peer shows the model on screen (nothing on the headless desktop) and brings
// the user's input back through the same hooks that tests use at the end. Geometry is in screen points with the
// origin at the bottom left of the screen, as the platform counts it.
//
// Thread contract: main thread only.
#include <memory>
#include <string>
#include <vector>

namespace Platform {

class CairoView;
class ControlBase;
struct FormNode;
class TextField;
class Toolbar;
class WindowPeer;

struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

class IWindowDelegate {
public:
    virtual ~IWindowDelegate() = default;
    // The close button: whether the window may go; one that may not stays as it is.
    virtual bool WindowShouldClose() { return true; }
    virtual void WindowWillClose() {}
    virtual void WindowDidBecomeKey() {}
    virtual void WindowDidResignKey() {}
};

class NativeWindow {
public:
    // The height the title bar adds to the content; the toolbar adds its own when shown.
    static constexpr double TITLE_BAR_HEIGHT = 22;
    static constexpr double TOOLBAR_HEIGHT = 36;
    // The screen the window is centred on.
    static constexpr double SCREEN_WIDTH = 1440, SCREEN_HEIGHT = 900;

    // Hidden, with that content rectangle.
    explicit NativeWindow(Rect content);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    void SetTitle(const std::string& title);
    const std::string& GetTitle() const { return title_; }

    Rect GetContentRect() const { return content; }
    // The frame holding that content rectangle (title bar and toolbar above it).
    Rect FrameRectForContentRect(Rect content) const;
    Rect GetFrame() const { return FrameRectForContentRect(content); }
    // Places the frame; animate only counts for tests.
    void SetFrame(Rect frame, bool display, bool animate);
    void SetFrameOrigin(double x, double y);
    void Center();

    void Show();
    // Shows the window without making it key (a panel).
    void OrderFront();
    // Hides the window without telling the delegate.
    void OrderOut();
    // Borderless windows (panels) have no title bar or toolbar around the content.
    void SetBorderless(bool on);
    bool IsBorderless() const { return borderless; }
    // Places the frame so that its top-left corner lies at that point.
    void SetFrameTopLeftPoint(double x, double y);
    void SetAlpha(double a);
    double GetAlpha() const { return alpha; }
    void SetFloating(bool on);
    bool IsFloating() const { return floating; }
    // A sheet: while shown, the window stays above that one, which takes no input until
    // it is hidden again; null makes it a window of its own.
    void SetModalFor(NativeWindow* parent);
    NativeWindow* ModalFor() const { return modalFor; }
    // Tells the delegate, then hides the window.
    void Close();
    bool IsVisible() const { return visible; }
    bool IsKey() const { return key; }

    void SetToolbarVisible(bool shown);
    bool IsToolbarVisible() const { return toolbarShown; }
    void SetStandardButtonHidden(int button, bool hidden);
    bool IsStandardButtonHidden(int button) const;
    void SetAcceptsMouseMovedEvents(bool on) { mouseMoved = on; }
    bool AcceptsMouseMovedEvents() const { return mouseMoved; }

    void SetDelegate(IWindowDelegate* d) { delegate = d; }

    // Fields laid over the content (not owned): added, removed, and the one that has
    // the keyboard focus (null when the window's own view has it).
    void AddSubview(TextField* field);
    void RemoveSubview(TextField* field);
    const std::vector<TextField*>& Subviews() const { return subviews; }
    void MakeFirstResponder(TextField* field);
    TextField* FirstResponder() const { return firstResponder; }
    // Controls laid over the content beside the fields (not owned), each with its frame
    // in the content and whether its place shows it now (a tab not selected does not).
    struct PlacedControl {
        ControlBase* control = nullptr;
        Rect frame;
        bool shown = true;
    };
    void SetControls(std::vector<PlacedControl> placed);
    const std::vector<PlacedControl>& Controls() const { return controls; }
    // The toolbar above the content while the toolbar is shown (not owned; null for none).
    void SetToolbar(Toolbar* bar);
    Toolbar* GetToolbar() const { return toolbar; }
    // The drawing view that fills the content (not owned; null for none). It draws only
    // while the window is visible, and catches up when it is shown.
    void SetContentView(CairoView* view);
    CairoView* ContentView() const { return contentView; }
    // The content view drew that rectangle: the peer shows it.
    void ContentDrawn(Rect dirty);
    // A field's text or place changed.
    void SubviewChanged();
    // The content as a form of controls (owned), shown by desktops with real widgets in
    // place of the content view; null for none.
    void SetForm(std::unique_ptr<FormNode> form);
    const FormNode* Form() const { return form_.get(); }

    // The window was moved on the screen (the user dragged it): the model takes the place
    // of the content's bottom-left corner without placing the window again.
    void MovedTo(double x, double y);

    // Tests, as the user: the close button (the delegate is asked first, then told), and the
    // window becoming or ceasing to be the key window.
    void UserClose();
    void BecomeKey();
    void ResignKey();
    // The event loop's pass after an event: observers hear DidUpdate (WindowNotifications).
    void Update();
    // How many frame changes were animated so far.
    int AnimatedFrameChanges() const { return animated; }

private:
    void Changed();
    void CatchUpDrawing();

    std::string title_;
    Rect content;
    bool visible = false;
    bool key = false;
    bool toolbarShown = true;
    bool borderless = false;
    bool floating = false;
    double alpha = 1;
    bool mouseMoved = false;
    unsigned hiddenButtons = 0;
    int animated = 0;
    IWindowDelegate* delegate = nullptr;
    NativeWindow* modalFor = nullptr;
    std::vector<TextField*> subviews;
    TextField* firstResponder = nullptr;
    std::vector<PlacedControl> controls;
    Toolbar* toolbar = nullptr;
    CairoView* contentView = nullptr;
    std::unique_ptr<FormNode> form_;
    std::unique_ptr<WindowPeer> peer;  // last: made once the model stands
};

} // namespace Platform
