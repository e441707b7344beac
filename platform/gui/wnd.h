#pragma once
// Wnd: a window of the programs, over a Qt widget that it owns. The classes built on it keep
// the shape of a classic window class: created with (parent, rectangle, id, name, style),
// addressed by id, driven by handlers for paint, erase, size, mouse, wheel, timers, commands
// and messages, and by an ordered message map.
//
// Painting: every window keeps its own surface, a MemDC the size of the client area whose
// pixels persist between paints (a window that does not erase keeps what it showed). A paint
// first runs OnEraseBkgnd when the window was invalidated with erase (or resized, or first
// shown), then OnPaint, and copies the surface to the screen.
//
// Threads: everything here runs on the GUI thread. Other threads hold a WndHandle, whose Post
// is queued to the GUI thread and dropped when the window is gone by then.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/gui/mem_dc.h"
#include "platform/gui/message_map.h"
#include "platform/gui/wnd_types.h"

class QWidget;
class QEvent;

namespace platform::gui {

class Wnd;

// A window's address for any thread. Value 0 is no window.
class WndHandle {
public:
    WndHandle() = default;
    explicit WndHandle(std::uint64_t value) : value_(value) {}
    std::uint64_t Value() const { return value_; }
    explicit operator bool() const { return value_ != 0; }
    // The window, or nullptr when it is gone. GUI thread only.
    Wnd* Get() const;
    // Queues a message to the window (its OnMessage and map); any thread; dropped when the
    // window is gone before the GUI thread gets to it. Posts keep their order.
    void Post(unsigned msg, WParam wp = 0, LParam lp = 0) const;
    // Queues a command (id, code) to the window's OnCommand in the same way.
    void PostCommand(int id, int code = kBnClicked) const;
    friend bool operator==(const WndHandle&, const WndHandle&) = default;

private:
    std::uint64_t value_ = 0;
};

enum class WndStyle {
    kChild,      // inside its parent's client area
    kPopup,      // top-level without frame or caption, owned by the parent (lists, pop-ups)
    kFrameless,  // the main window: top-level without frame, moved and sized by its own code
    kTopLevel,   // an ordinary captioned top-level window
};

// Class flags given at creation.
constexpr unsigned kWndDblClks = 1;  // receives double-clicks; without it they arrive as presses

enum class ShowCmd { kHide, kShow, kShowNoActivate, kMinimize, kMaximize, kRestore };

// Size types passed to OnSize.
constexpr int kSizeRestored = 0;
constexpr int kSizeMinimized = 1;
constexpr int kSizeMaximized = 2;

// Edges for StartSystemResize.
constexpr unsigned kEdgeLeft = 1;
constexpr unsigned kEdgeTop = 2;
constexpr unsigned kEdgeRight = 4;
constexpr unsigned kEdgeBottom = 8;

enum class Cursor { kArrow, kCross, kSizeWE, kWait };

class Wnd {
public:
    Wnd();
    virtual ~Wnd();
    Wnd(const Wnd&) = delete;
    Wnd& operator=(const Wnd&) = delete;

    // Creates the window, hidden. r is in the parent's client coordinates for a child and in
    // screen coordinates for a top-level window. A parent is needed for kChild.
    bool Create(Wnd* parent, const Rect& r, int id, std::string_view name, WndStyle style,
                unsigned classFlags = kWndDblClks);
    void Destroy();
    bool IsCreated() const { return widget_ != nullptr; }

    QWidget* Widget() const { return widget_; }
    WndHandle Handle() const { return handle_; }
    int Id() const { return id_; }
    Wnd* Parent() const { return parent_; }

    // Geometry. Move takes the same coordinates as Create.
    void Move(const Rect& r);
    Rect WindowRect() const;  // screen coordinates
    Rect ClientRect() const;  // (0, 0, width, height)
    Point ClientToScreen(Point p) const;
    Point ScreenToClient(Point p) const;

    void Show(ShowCmd cmd);
    // The window system's close, as its close button asks for it: OnClose decides, and a
    // window it lets go is hidden. True when it was let go.
    bool Close();
    bool IsVisible() const;
    bool IsZoomed() const;
    bool IsIconic() const;
    void Enable(bool enable);
    bool IsEnabled() const;
    void SetTitle(std::string_view title);
    std::string Title() const;
    void SetCursor(Cursor cursor);

    // Painting: Invalidate schedules a paint (with OnEraseBkgnd first when erase is set);
    // UpdateNow paints at once when a paint is due; PaintNow always paints. Surface is what
    // the window shows.
    void Invalidate(bool erase);
    void UpdateNow();
    const MemDC& PaintNow();
    MemDC& Surface() { return surface_; }

    // Mouse capture: while set, synthesised and real mouse input goes to this window.
    void SetCapture();
    static void ReleaseCapture();
    static Wnd* GetCapture();
    void SetFocus();
    bool HasFocus() const;
    static Wnd* GetFocus();

    // Our windows only: the direct child with this id, the topmost visible direct child at a
    // client point, and the window at a screen point.
    Wnd* ChildById(int id) const;
    Wnd* ChildFromPoint(Point client) const;
    static Wnd* FromPoint(Point screen);

    // The frameless main window moves and sizes itself through the window system.
    void StartSystemMove();
    void StartSystemResize(unsigned edges);

    // Commands and messages. SendCommand and SendMessage call the handlers now; PostMessage is
    // queued (see WndHandle::Post). NotifyParent sends (this window's id, code) to the parent.
    bool SendCommand(int id, int code);
    void NotifyParent(int code);
    LResult SendMessage(unsigned msg, WParam wp = 0, LParam lp = 0);
    void PostMessage(unsigned msg, WParam wp = 0, LParam lp = 0) { handle_.Post(msg, wp, lp); }
    MessageMap& Map() { return map_; }

    // Timers by id: setting an id that runs replaces its period. Kill returns false when the
    // id was not running.
    void SetTimer(int id, int periodMs);
    bool KillTimer(int id);
    std::optional<int> TimerPeriodMs(int id) const;

protected:
    // Handlers. Points are client coordinates except for the wheel, whose point is on the
    // screen; flags are the kMk* key flags.
    virtual void OnPaint(MemDC& dc) { (void)dc; }
    // Returns true when it erased; otherwise the surface keeps its pixels.
    virtual bool OnEraseBkgnd(MemDC& dc) { (void)dc; return false; }
    virtual void OnSize(int type, int cx, int cy) { (void)type; (void)cx; (void)cy; }
    // Returns false to keep the window open.
    virtual bool OnClose() { return true; }
    virtual void OnShowWindow(bool shown) { (void)shown; }
    virtual void OnSetFocus() {}
    virtual void OnKillFocus() {}
    virtual void OnLButtonDown(unsigned flags, Point p) { (void)flags; (void)p; }
    virtual void OnLButtonUp(unsigned flags, Point p) { (void)flags; (void)p; }
    virtual void OnLButtonDblClk(unsigned flags, Point p) { (void)flags; (void)p; }
    virtual void OnRButtonDown(unsigned flags, Point p) { (void)flags; (void)p; }
    virtual void OnRButtonUp(unsigned flags, Point p) { (void)flags; (void)p; }
    virtual void OnMouseMove(unsigned flags, Point p) { (void)flags; (void)p; }
    // One call per wheel notch (delta +-120, positive away from the user). Returns true when
    // handled; otherwise the parent's handler is tried.
    virtual bool OnMouseWheel(unsigned flags, int delta, Point screen) {
        (void)flags; (void)delta; (void)screen;
        return false;
    }
    virtual void OnTimer(int id) { (void)id; }
    // Defaults: the message map; OnMessage returns 0 when no entry matches.
    virtual bool OnCommand(int id, int code) { return map_.DispatchCommand(id, code); }
    virtual LResult OnMessage(unsigned msg, WParam wp, LParam lp) {
        return map_.DispatchMessage(msg, wp, lp).value_or(0);
    }
    // What a paint puts on the screen: by default PaintNow's surface. A window whose frames
    // are finished in a bitmap of its own, off the GUI thread and under a lock of its own,
    // hands that bitmap to show instead (while it holds the lock), sparing the copy of the
    // whole client area into the surface at every frame. The bitmap must cover the client
    // area; a window that cannot say so falls back to the default.
    virtual void OnPresent(const std::function<void(const MemDC&)>& show) { show(PaintNow()); }

    // For window kinds with a widget of their own (dialogs): adopts w, created with its owner
    // set; paints its surface only when paintsSurface is set.
    void Attach(QWidget* w, Wnd* parent, int id, bool paintsSurface);

private:
    friend class WndAccess;
    bool HandleEvent(QEvent* e);
    void Detached();
    void DeliverWheel(unsigned flags, int delta, Point screen);

    struct Timer {
        int qtId;
        int periodMs;
    };

    QWidget* widget_ = nullptr;
    Wnd* parent_ = nullptr;
    WndHandle handle_;
    int id_ = 0;
    unsigned classFlags_ = kWndDblClks;
    bool paintsSurface_ = true;
    bool erasePending_ = true;
    int wheelAccumulated_ = 0;
    MemDC surface_;
    MessageMap map_;
    std::map<int, Timer> timers_;
};

}  // namespace platform::gui
