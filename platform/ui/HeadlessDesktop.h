#pragma once
// The desktop without a display: the window models are all there is. The event loop is
// the main run loop itself, nobody is asked (the models answer), nothing is sent.
//
// Thread contract: as Desktop.
#include "platform/ui/Desktop.h"

namespace Platform {

class HeadlessDesktop : public Desktop {
public:
    bool IsOnScreen() const override { return false; }
    void RunEventLoop(RunLoop& main) override;
    void QuitEventLoop(RunLoop& main) override;
    std::unique_ptr<WindowPeer> NewWindowPeer(NativeWindow& model) override;
    Rect ScreenFrame() const override;
    std::optional<AlertResponse> AskUser(const AlertRequest&) override { return std::nullopt; }
    std::optional<FileDialogReply> AskForFile(const FileDialogRequest&) override { return std::nullopt; }
    // Questions are answered as they are asked: none is ever left open.
    void EndAlerts(const AlertWithdrawal*) override {}
    void EndQuestions() override {}
    std::optional<int> ShowContextMenu(const ContextMenu&) override { return std::nullopt; }
    bool SendKey(std::uint16_t, bool, std::uint64_t) override { return false; }
    bool SendScroll(ScrollUnit, int) override { return false; }
};

} // namespace Platform
