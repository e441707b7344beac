// CMainWnd: construction and creation of the window and its children.
#include "ui/main/main_wnd.h"

#include <QWidget>

#include <algorithm>

#include "engine/control/tolvane_dsp.h"
#include "ui/main/main_wnd_net.h"
#include "ui/main/window_moves.h"

namespace ui::mainwnd {

using platform::gui::GuiFont;
using platform::gui::ShowCmd;
using platform::gui::WndStyle;

// Every list is built from the same database paths; the lists, the bank and the exit saves are set
// up before any window exists.
CMainWnd::CMainWnd(const ui::DbPaths& paths)
    : paths_(paths),
      hfcc_(paths),
      sked_("sked", paths),
      user1_(paths),
      user2_(paths),
      bank_(paths) {
    // Bank 1 is read now, so that the list panel shows it and the first save keeps it; a bank
    // that could not be read is never saved over (Create tells the user).
    bank_.LoadBank();
    AddExitSaves();
}

// The main display always takes the controller; the passband display takes it only once it has
// been created.
void CMainWnd::SetDsp(CTolvaneDsp* dsp) {
    dsp_ = dsp;
    display_.SetDsp(dsp);
    if (secDisplay_.IsCreated()) secDisplay_.SetDsp(dsp);
}

// Records the child's current geometry as its base-grid rectangle together with its move rule, so
// it must run after the child is created. placed_ keeps a plain pointer, so the child must outlive
// the entry.
void CMainWnd::Place(platform::gui::Wnd& w, Moves moves) {
    const QRect g = w.Widget()->geometry();
    placed_.push_back({&w, Rect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, moves});
}

// Makes one skinned button of the row's kind and passes fonts by address, so buttonFont_,
// narrowButtonFont_ and modeFont_ must already exist. The button is kept in buttons_ even when its
// creation fails, but only a created one is placed; false makes Create give up.
bool CMainWnd::CreateButton(const ControlSpec& c) {
    bool ok = false;
    switch (c.kind) {
        case ControlKind::kIcon: {
            auto b = std::make_unique<CIconButton>();
            ok = b->Create(c.skin, c.x, c.y, this, c.id);
            buttons_.push_back(std::move(b));
            break;
        }
        case ControlKind::kIconText: {
            auto b = std::make_unique<CIconButton>();
            b->SetNarrowFont(&narrowButtonFont_);
            ok = b->CreateWithText(c.skin, c.caption, &buttonFont_, kCaptionColour, c.x, c.y, this, c.id);
            buttons_.push_back(std::move(b));
            break;
        }
        case ControlKind::kCheck: {
            auto b = std::make_unique<CChkButton>();
            b->SetNarrowFont(&narrowButtonFont_);
            ok = b->Create(c.skin, c.caption, &buttonFont_, kCaptionColour, c.x, c.y, this, c.id);
            buttons_.push_back(std::move(b));
            break;
        }
        case ControlKind::kCheckDem: {
            auto b = std::make_unique<ui::controls::CChkButtonDem>();
            ok = b->Create(c.skin, c.caption, &modeFont_, kModeColour, c.x, c.y, this, c.id);
            buttons_.push_back(std::move(b));
            break;
        }
        case ControlKind::kThreeState: {
            auto b = std::make_unique<C3SButton>();
            ok = b->Create(c.skin, c.x, c.y, this, c.id);
            buttons_.push_back(std::move(b));
            break;
        }
        case ControlKind::kDrop: {
            auto b = std::make_unique<CChkButtonDrop>();
            b->SetNarrowFont(&narrowButtonFont_);
            ok = b->Create(c.skin, c.caption, &buttonFont_, kCaptionColour, c.x, c.y, this, c.id, this);
            buttons_.push_back(std::move(b));
            break;
        }
    }
    if (ok) Place(*buttons_.back(), c.moves);
    return ok;
}

// The five value labels are right-aligned on bitmap 149 and carry their names as titles, which is
// how Label finds them.
void CMainWnd::CreateValueLabels() {
    for (const char* name : {"RefLev", "Scale", "Span", "CFStep", "WheelStep"}) {
        const ChildSpec* spec = &FindChild(name);
        auto l = std::make_unique<CBitmapText>();
        l->Create(&labelFont_, kCaptionColour, spec->x, spec->y, name, 149, this, CBitmapText::kRight);
        Place(*l, spec->moves);
        labels_.push_back(std::move(l));
    }
}

// Each slider uses bitmap 187 and its listed range; SetRange follows Create, and the name doubles
// as the title that Slider looks up.
void CMainWnd::CreateLongSliders() {
    const struct {
        int id;
        const char* name;
        double bottom, top;
    } sliders[] = {{330, "MainAvg", 50, 800}, {331, "SecAvg", 50, 800}, {332, "NoiseBlanker", -200, -50},
                   {333, "NoiseRed", 100, 200}, {334, "Volume", -500, 0}};
    for (const auto& s : sliders) {
        const ChildSpec* spec = &FindChild(s.name);
        auto w = std::make_unique<CBitmapSliderV>();
        w->Create(s.id, spec->x, spec->y, s.name, 187, this, this);
        w->SetRange(s.bottom, s.top);
        Place(*w, spec->moves);
        sliders_.push_back(std::move(w));
    }
}

// The waterfall sliders use the shorter bitmap 207; speed starts at 1, while brightness and
// contrast run 0..255.
void CMainWnd::CreateShortSliders() {
    const struct {
        int id;
        const char* name;
        double bottom, top;
    } sliders[] = {{335, "Vel", 1, 255}, {336, "Brightness", 0, 255}, {337, "Contrast", 0, 255}};
    for (const auto& s : sliders) {
        const ChildSpec* spec = &FindChild(s.name);
        auto w = std::make_unique<CBitmapSliderV>();
        w->Create(s.id, spec->x, spec->y, s.name, 207, this, this);
        w->SetRange(s.bottom, s.top);
        Place(*w, spec->moves);
        sliders_.push_back(std::move(w));
    }
}

void CMainWnd::CreateDropDowns() {
    using Owner = ui::controls::CMainWndOwner;
    CChkButtonDrop* fft = Drop(1117);
    for (const char* e : {"Time", "Mix", "Freq"}) fft->AddFunction(e, &Owner::SetFftPhases);
    fft->SetExclusive();
    CChkButtonDrop* snap = Drop(1118);
    for (const char* e : {"Off", "100Hz", "500Hz", "1kHz"}) snap->AddFunction(e, &Owner::SetSnap);
    snap->SetExclusive();
    Drop(1116)->AddFunction("Audio Delayer", &Owner::EnableAudioDelay);
}

// Uses statusFont_, which Create makes at row 393, before row 400 calls this; "Time" and "VCom"
// share bitmap 202. The record bar follows the window only downward (kY).
void CMainWnd::CreateStatusStrips() {
    const struct {
        const char* name;
        int bitmap;
        unsigned align;
    } strips[] = {{"Date", 201, CBitmapText::kLeft}, {"Time", 202, CBitmapText::kLeft},
                  {"File", 205, CBitmapText::kLeft}, {"VCom", 202, CBitmapText::kLeft}};
    for (const auto& s : strips) {
        const ChildSpec* spec = &FindChild(s.name);
        auto l = std::make_unique<CBitmapText>();
        l->Create(&statusFont_, kCaptionColour, spec->x, spec->y, s.name, s.bitmap, this, s.align);
        Place(*l, spec->moves);
        labels_.push_back(std::move(l));
    }
    recBar_.Create(&statusFont_, this, this);
    Place(recBar_, Moves::kY);
}

// Returns 1 on success, and 0 as soon as the window, a button or either display fails to create,
// leaving in place whatever was made so far. The non-button children are made at fixed rows of the
// control table, so that their creation falls between those rows.
int CMainWnd::Create() {
    // 1. The window, hidden, at the stored position.
    if (CBitmapWnd::Create(status_.X, status_.Y, "Tolvane", kSkinBitmap, WndStyle::kFrameless, nullptr, 128) != 1)
        return 0;
    const int frame = FrameWidth();
    const Size min = MinimumOuterSize(frame);
    // The client area can never shrink below the skin's 1024 x 620, and its width stops where the
    // outer width reaches 2560.
    Widget()->setMinimumSize(min.cx - 2 * frame, min.cy - 2 * frame);
    Widget()->setMaximumWidth(kMaxOuterWidth - 2 * frame);
    // Each move of the window writes its top-left back into the settings.
    InstallMoveWatch(*this, [this](Point topLeft) {
        status_.X = topLeft.x;
        status_.Y = topLeft.y;
    });
    // 2. Button and label fonts.
    buttonFont_ = GuiFont::Create(12, 0, 500, "Terminal");
    // A size smaller (5 pixels a character instead of 6) for the captions that would reach
    // the edges of their 39-pixel faces in the button font ("Tolvane", "Palette", "CWPeak").
    narrowButtonFont_ = GuiFont::Create(10, 0, 500, "Terminal");
    labelFont_ = GuiFont::Create(16, 0, 500, "Terminal");
    // 3.-5. The control table, with the other children between its rows.
    for (const ControlSpec& c : ControlTable()) {
        // Hooks keyed to row ids run before or after that row's button: the mode font must exist
        // before row 340, the first mode button, and the drop-down lists need row 1116, which is
        // created before row 390.
        if (c.id == 340) modeFont_ = GuiFont::Create(14, 0, 400, "Terminal");
        if (c.id == 390) CreateDropDowns();
        if (c.id == 400) CreateStatusStrips();
        if (!CreateButton(c)) return 0;
        // After the last value arrow (189) come the value labels, the frequency readout and the
        // memory list; a bank that failed to load is reported here.
        if (c.id == 189) {
            CreateValueLabels();
            freq_.Create(this, this);
            Place(freq_, Moves::kNone);
            memList_.AttachBank(&bank_, &status_, this);
            memList_.Create(597, 457, "Mem", this);
            Place(memList_, Moves::kXY);
            if (!bank_.IsLoaded()) memList_.WarnBankFailure();
        }
        if (c.id == 372) {
            // 4. The palette dialog and the user palette editor.
            dlgPalette_.Open(status_.PaletteIDX, this);
            picker_.Open(this, &status_);
        }
        // The long sliders follow the last square, 320, and the status font is made after row 393
        // so that the strips at row 400 can use it.
        if (c.id == 320) CreateLongSliders();
        if (c.id == 393) statusFont_ = GuiFont::Create(12, 5, 500, "Verdana");
    }
    CreateShortSliders();
    // 6. The serial control port opens after the receiver objects (OpenControlPort, at
    // start-up); until then the strip says it is off.
    Label("VCom")->SetText("VCom Off");
    // 7. The main display.
    if (!display_.Create(&status_, {177, 28}, {0, 0, 0, 0}, {820, 249}, this, this, kMainDisplayId)) return 0;
    // The picker shares the plot's lock, so its palette edits and the plot's drawing take the same
    // lock.
    picker_.SetPaletteLock(&display_.Plot().PlotLock());
    // 8. The S-meter.
    sMeter_.Create(this, Rect{597, 370, 907, 438}, this);
    Place(sMeter_, Moves::kXY);
    // 9. The passband display, which moves the main display's tuning.
    if (!secDisplay_.Create(&status_, {221, 368}, {0, 0, 0, 0}, {204, 147}, this, this, kSecDisplayId)) return 0;
    // The links run both ways: the passband display holds the main one, and the main display holds
    // the passband one.
    secDisplay_.SetMainDisplay(&display_);
    display_.SetSecDisplay(&secDisplay_);
    // 10. The slider dialogs, hidden, beside the window.
    const Rect wr = WindowRect();
    dlgAutoNotch_ = std::make_unique<ui::controls::CDlgSlider>();
    dlgAutoNotch_->Open("AutoNotch", kAutoNotchMessage, -3, -0.2, -2, this);
    dlgAutoNotch_->Move(Rect{wr.left + 208, wr.top + 30, wr.left + 208 + dlgAutoNotch_->ClientRect().Width(),
                             wr.top + 30 + dlgAutoNotch_->ClientRect().Height()});
    dlgCwPeak_ = std::make_unique<ui::controls::CDlgSlider>();
    dlgCwPeak_->Open("CWPeak", kCwPeakMessage, -4, -1, -3, this);
    // At 300, or beside "AutoNotch" where that is wider than 92 to show its title.
    const int cwPeakX = std::max(300, 208 + dlgAutoNotch_->ClientRect().Width());
    dlgCwPeak_->Move(Rect{wr.left + cwPeakX, wr.top + 30, wr.left + cwPeakX + dlgCwPeak_->ClientRect().Width(),
                          wr.top + 30 + dlgCwPeak_->ClientRect().Height()});
    // 11. The network messages window, hidden, at the bottom right of the stored size.
    netmsg_ = std::make_unique<ui::lists::CDlgNetmsg>();
    netmsg_->Create(this);
    {
        // Offsets from the stored outer size: with W = 1024 and a 4-pixel frame, x = left + 1024 +
        // 8 - 426 = left + 606.
        const int x = wr.left + status_.W + 2 * frame - 426;
        const int y = wr.top + status_.H + 2 * frame - 164;
        netmsg_->Move(Rect{x, y, x + netmsg_->ClientRect().Width(), y + netmsg_->ClientRect().Height()});
    }
    // The frequency keypad, hidden until a double-click on the readout.
    dlgFreq_ = std::make_unique<CDlgFreq>(*this, status_);
    // The readout is handed the keypad only when the keypad was created.
    if (dlgFreq_->Create(this)) freq_.SetKeypad(dlgFreq_.get());
    // The list controller is built last among the children, because it holds references to the
    // memory list, the message window and every frequency list.
    lists_ = std::make_unique<ui::lists::MainWndLists>(
        *this, memList_, *netmsg_, ui::lists::FreqLists{&hfcc_, &sked_, &user1_, &user2_, &bank_}, status_);
    // 12. The connection-request listener, the instance number and the title.
    StartRequestListener();
    // handOverTurns_ owns the EachLoopTurn that calls HandOverToExit.
    handOverTurns_ = std::make_unique<platform::gui::EachLoopTurn>([this] { HandOverToExit(); });
    return 1;
}

// The settings load keeps the stored window inside the work area by these sizes.
static_assert(CStatus::kWindowBaseWidth == kBaseWidth && CStatus::kWindowBaseHeight == kBaseHeight &&
              CStatus::kWindowMaxWidth == kMaxOuterWidth);

Rect CMainWnd::GetStartRect() const {
    const int f = FrameWidth();
    // The stored client size plus the frame on both sides, placed at the stored top-left.
    return {status_.X, status_.Y, status_.X + status_.W + 2 * f, status_.Y + status_.H + 2 * f};
}

// Linear search by title, giving nullptr when no label has that name, so callers that dereference
// the result need names that Create made.
CBitmapText* CMainWnd::Label(std::string_view name) {
    for (auto& l : labels_)
        if (l->Title() == name) return l.get();
    return nullptr;
}

CBitmapSliderV* CMainWnd::Slider(std::string_view name) {
    for (auto& s : sliders_)
        if (s->Title() == name) return s.get();
    return nullptr;
}

// Each lookup gives nullptr when no child has the id or when the child is of another type.
CChkButton* CMainWnd::Check(int id) { return dynamic_cast<CChkButton*>(ChildById(id)); }
CIconButton* CMainWnd::Icon(int id) { return dynamic_cast<CIconButton*>(ChildById(id)); }
CChkButtonDrop* CMainWnd::Drop(int id) { return dynamic_cast<CChkButtonDrop*>(ChildById(id)); }

void CMainWnd::AddNetMessage(std::string text) const {
    // Messages that arrive before Create builds lists_ are dropped.
    if (lists_) lists_->AddNetMessage(std::move(text));
}

}  // namespace ui::mainwnd
