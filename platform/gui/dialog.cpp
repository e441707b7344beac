/*
 * Builds a dialog's Qt widgets from its template and turns their signals into (id, code) commands
 * for the dialog through Notify and OnCommand. Build makes one widget per template control, keyed
 * by id in items_; painted controls become DlgArea children that hand paint and mouse events back
 * to the dialog, and DialogHost sends Qt's accept and reject to OnOK and OnCancel. DoModal and
 * CreateModeless both build, run OnInitDialog, then FitToText, which widens columns and the window
 * for text that does not fit. The item calls find a widget by id and act by its Qt type.
 */
#include "platform/gui/dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTextCursor>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/gui/boxes.h"
#include "platform/gui/modal_gate.h"
#include "platform/gui/wnd_host.h"

namespace platform::gui {
namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// A line edit that calls onFocus after Qt's own focus handling, which the dialog uses to send
// kEnSetFocus under the control's id.
class DlgLineEdit : public QLineEdit {
public:
    DlgLineEdit(QWidget* parent, std::function<void()> onFocus) : QLineEdit(parent), onFocus_(std::move(onFocus)) {}

protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        onFocus_();
    }

private:
    std::function<void()> onFocus_;
};

class DlgTextEdit : public QPlainTextEdit {
public:
    DlgTextEdit(QWidget* parent, std::function<void()> onFocus) : QPlainTextEdit(parent), onFocus_(std::move(onFocus)) {}

protected:
    void focusInEvent(QFocusEvent* e) override {
        QPlainTextEdit::focusInEvent(e);
        onFocus_();
    }

private:
    std::function<void()> onFocus_;
};

}  // namespace

// The dialog's Qt window. Escape and the close button reach reject, and Qt's accept reaches
// accept; both go to the dialog's OnCancel and OnOK, which decide whether it closes, and both do
// nothing while owner is null.
class DialogHost : public WndHost<QDialog> {
public:
    DialogHost(Dialog* d, QWidget* parent) : WndHost<QDialog>(d, parent), dialog_(d) {}
    void reject() override {
        if (owner) dialog_->OnCancel();
    }
    void accept() override {
        if (owner) dialog_->OnOK();
    }

private:
    Dialog* dialog_;
};

// A painted area of a dialog: its paint and mouse handlers are the dialog's.
class DlgArea : public Wnd {
public:
    // Each event carries the area's own id, so one set of dialog handlers serves every painted
    // area.
    explicit DlgArea(Dialog* d) : dialog_(d) {}

protected:
    void OnPaint(MemDC& dc) override { dialog_->OnPaintArea(Id(), dc); }
    void OnLButtonDown(unsigned f, Point p) override { dialog_->OnAreaLButtonDown(Id(), f, p); }
    void OnLButtonUp(unsigned f, Point p) override { dialog_->OnAreaLButtonUp(Id(), f, p); }
    void OnMouseMove(unsigned f, Point p) override { dialog_->OnAreaMouseMove(Id(), f, p); }

private:
    Dialog* dialog_;
};

Dialog::Dialog(DialogTemplate tpl) : tpl_(std::move(tpl)) {}

Dialog::~Dialog() {
    // Areas are deleted before Destroy, as DoModal does: they are Wnd objects made with new in
    // Build and owned only through areas_.
    for (auto& [id, a] : areas_) delete a;
    areas_.clear();
    Destroy();
}

bool Dialog::Build(Wnd* parent) {
    // A dialog that is already built is refused, so DoModal on a modeless dialog that is still
    // built returns kIdCancel.
    if (IsCreated()) return false;
    auto* host = new DialogHost(this, parent ? parent->Widget() : nullptr);
    host->setWindowTitle(Q(tpl_.title));
    // Fixed at the template size; FitToText may widen it later but never narrows it.
    host->setFixedSize(tpl_.size.cx, tpl_.size.cy);
    // Attached before the controls are made: painted areas are created with this dialog as their
    // Wnd parent, which needs the host in place.
    Attach(host, parent, 0, false);
    // The radio group in use. Consecutive radios share it until one flagged kDlgNewGroup starts
    // another; a radio that comes after other controls still joins the last group.
    QButtonGroup* group = nullptr;
    std::vector<QWidget*> frames;
    for (const DlgControl& c : tpl_.controls) {
        const int id = c.id;
        QWidget* w = nullptr;
        switch (c.kind) {
            case DlgKind::kStatic: {
                auto* l = new QLabel(Q(c.label), host);
                if (c.flags & kDlgAlignRight) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                w = l;
                break;
            }
            case DlgKind::kEdit: {
                // The initial text is set before textChanged is connected, so filling it in sends
                // no kEnChange.
                auto onFocus = [this, id] { Notify(id, kEnSetFocus); };
                if (c.flags & kDlgMultiLine) {
                    auto* e = new DlgTextEdit(host, onFocus);
                    e->setPlainText(Q(c.label));
                    e->setReadOnly(c.flags & kDlgReadOnly);
                    QObject::connect(e, &QPlainTextEdit::textChanged, host, [this, id] { Notify(id, kEnChange); });
                    w = e;
                } else {
                    auto* e = new DlgLineEdit(host, onFocus);
                    e->setText(Q(c.label));
                    e->setReadOnly(c.flags & kDlgReadOnly);
                    if (c.flags & kDlgPassword) e->setEchoMode(QLineEdit::Password);
                    if (c.flags & kDlgDigitsOnly)
                        e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
                    QObject::connect(e, &QLineEdit::textChanged, host, [this, id] { Notify(id, kEnChange); });
                    w = e;
                }
                break;
            }
            case DlgKind::kPush: {
                auto* b = new QPushButton(Q(c.label), host);
                // The default button is the one that Enter presses.
                b->setDefault(c.flags & kDlgDefault);
                QObject::connect(b, &QPushButton::clicked, host, [this, id] { Notify(id, kBnClicked); });
                w = b;
                break;
            }
            case DlgKind::kCheck: {
                auto* b = new QCheckBox(Q(c.label), host);
                QObject::connect(b, &QCheckBox::clicked, host, [this, id] { Notify(id, kBnClicked); });
                w = b;
                break;
            }
            case DlgKind::kRadio: {
                auto* b = new QRadioButton(Q(c.label), host);
                if (!group || (c.flags & kDlgNewGroup)) {
                    group = new QButtonGroup(host);
                    groups_.push_back(group);
                }
                group->addButton(b);
                QObject::connect(b, &QRadioButton::clicked, host, [this, id] { Notify(id, kBnClicked); });
                w = b;
                break;
            }
            case DlgKind::kGroup:
                w = new QGroupBox(Q(c.label), host);
                // Frames are kept aside so that they can be lowered once every control exists.
                frames.push_back(w);
                break;
            case DlgKind::kDropList: {
                auto* cb = new QComboBox(host);
                for (const auto& item : c.items) cb->addItem(Q(item));
                // activated fires only on a user's choice, so ListSelect and ListAdd on a drop
                // list report nothing.
                QObject::connect(cb, &QComboBox::activated, host, [this, id](int) { Notify(id, kCbnSelChange); });
                w = cb;
                break;
            }
            case DlgKind::kListBox: {
                auto* lb = new QListWidget(host);
                for (const auto& item : c.items) lb->addItem(Q(item));
                QObject::connect(lb, &QListWidget::currentRowChanged, host, [this, id](int) {
                    // quiet_ above zero marks a change made by the List calls below, which the
                    // dialog does not hear about.
                    if (quiet_ == 0) Notify(id, kLbnSelChange);
                });
                QObject::connect(lb, &QListWidget::itemDoubleClicked, host,
                                 [this, id](QListWidgetItem*) { Notify(id, kLbnDblClk); });
                w = lb;
                break;
            }
            case DlgKind::kPainted: {
                auto* area = new DlgArea(this);
                // Create places the area at its cell, so the geometry step below skips painted
                // areas.
                area->Create(this, c.cell, id, c.label, WndStyle::kChild, 0);
                areas_[id] = area;
                w = area->Widget();
                break;
            }
        }
        if (c.kind != DlgKind::kPainted) w->setGeometry(c.cell.left, c.cell.top, c.cell.Width(), c.cell.Height());
        items_.emplace(id, w);
    }
    // Lowering puts each frame under its siblings, so the controls inside it are drawn over it and
    // get the clicks.
    for (QWidget* f : frames) f->lower();  // group frames stay behind what they group
    return true;
}

namespace {

// The width a control needs to show its text whole in its font, or 0 for a control whose
// text may scroll or that has none of its own (edits, lists, frames, painted areas).
int TextWidthNeeded(QWidget* w) {
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        // The text and the button's margins; not sizeHint, which gives every labelled button
        // the style's minimum width, wider than many of ours.
        const QStyle* st = b->style();
        const int margins = 2 * (st->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                                 st->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        // A 40-pixel text with a 6-pixel margin and a 1-pixel frame needs 40 + 2 x (6 + 1) = 54.
        return b->fontMetrics().horizontalAdvance(b->text()) + margins;
    }
    // The size hint of these covers the text together with the box, circle or arrow beside it.
    if (qobject_cast<QLabel*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w) ||
        qobject_cast<QComboBox*>(w))
        return w->sizeHint().width();
    return 0;
}

}  // namespace

int DialogTitleWidth(std::string_view title) {
    // Window managers draw titles in a bold face of about the application's size, centred
    // between an icon and three buttons of about a line's height each, with padding around
    // each: nine lines' height besides the text is what a common one needs.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    // With 13-pixel lines, a title 100 pixels wide needs 100 + 9 x 13 = 217.
    return fm.horizontalAdvance(Q(title)) + 9 * fm.height();
}

void Dialog::FitToText() {
    QWidget* host = Widget();
    // Each child's span is kept twice: left and right move as columns grow, while left0 and right0
    // stay as built and name the column the child belongs to.
    struct Cell {
        QWidget* w;
        int left, right;    // now, right exclusive
        int left0, right0;  // as made from the template
        int need;
        bool frame;
    };
    std::vector<Cell> cells;
    for (QWidget* w : host->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Top-level children are not laid out inside the dialog, so they are left out.
        if (w->isWindow()) continue;
        const QRect g = w->geometry();
        const int right = g.left() + g.width();
        const bool frame = qobject_cast<QGroupBox*>(w) != nullptr;
        cells.push_back({w, g.left(), right, g.left(), right, TextWidthNeeded(w), frame});
    }
    // As made, or as OnInitDialog sized it.
    int width = host->width();
    // The built right edge of the controls; the gap from it to the window's edge is kept as the
    // right margin when the dialog widens.
    int right0 = 0;
    for (const Cell& c : cells) right0 = std::max(right0, c.right0);
    // Columns are the controls of one left and one right edge. Left to right, a column whose
    // text does not fit widens to its widest; what lies right of it moves right as far, and a
    // frame reaching across its right edge widens with it.
    std::vector<std::pair<int, int>> columns;
    for (const Cell& c : cells)
        if (!c.frame) columns.emplace_back(c.left0, c.right0);
    // Sorted by left edge, so each column's growth moves the later columns before they are looked
    // at; duplicates go so that a column grows once.
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    bool grew = false;
    for (const auto& [columnLeft, columnRight] : columns) {
        const auto member = [l = columnLeft, r = columnRight](const Cell& c) {
            return !c.frame && c.left0 == l && c.right0 == r;
        };
        int grow = 0, edge = 0;
        for (const Cell& c : cells)
            if (member(c)) {
                // grow is the largest shortfall among the column's members, and edge is their
                // shared current right edge: members needing 95 and 90 in an 80-wide column give
                // grow 15.
                grow = std::max(grow, c.need - (c.right - c.left));
                edge = c.right;
            }
        if (grow <= 0) continue;
        grew = true;
        for (Cell& c : cells) {
            if (member(c)) {
                c.right += grow;
            } else if (c.left >= edge) {
                c.left += grow;
                c.right += grow;
            } else if (c.frame && c.right >= edge) {
                c.right += grow;
            }
        }
    }
    if (grew) {
        int right = 0;
        for (const Cell& c : cells) right = std::max(right, c.right);
        // Keeps the built right margin, at least 10: a 300-wide dialog whose controls ended at 290
        // and now end at 320 becomes 320 + 10 = 330.
        width = std::max(width, right + std::max(width - right0, 10));
    }
    // The title (as OnInitDialog left it) whole beside the window manager's buttons: a dialog
    // of plain controls widens for it, its controls staying in the middle; a painted (skinned)
    // one keeps its size.
    const int title = DialogTitleWidth(host->windowTitle().toStdString());
    // Every control moves half the difference, an odd pixel going to the right margin: width 300
    // and title 341 give a shift of 20 and a width of 341.
    if (areas_.empty() && title > width) {
        const int dx = (title - width) / 2;
        for (Cell& c : cells) {
            c.left += dx;
            c.right += dx;
        }
        width = title;
    }
    for (const Cell& c : cells) {
        const QRect g = c.w->geometry();
        // Only changed controls are moved; their tops and heights are never touched.
        if (c.left != g.left() || c.right - c.left != g.width())
            c.w->setGeometry(c.left, g.top(), c.right - c.left, g.height());
    }
    // Fixed again at the new width, as Build fixed the template size; the height stays.
    host->setFixedSize(width, host->height());
}

// Every control signal goes in here, so a derived dialog sees control events in OnCommand like any
// other command.
void Dialog::Notify(int id, int code) { OnCommand(id, code); }

bool Dialog::OnCommand(int id, int code) {
    // Wnd's handling gets the first chance; only clicks it leaves on kIdOk and kIdCancel fall to
    // OnOK and OnCancel.
    if (Wnd::OnCommand(id, code)) return true;
    if (code != kBnClicked) return false;
    if (id == kIdOk) {
        OnOK();
        return true;
    }
    if (id == kIdCancel) {
        OnCancel();
        return true;
    }
    return false;
}

int Dialog::DoModal(Wnd* parent) {
    // Reset first, so one dialog object can run DoModal again after an earlier run.
    modal_ = true;
    ended_ = false;
    result_ = kIdCancel;
    if (!Build(parent)) return kIdCancel;
    // Modal before OnInitDialog, which may show the dialog already (one that must come to the
    // front): the toolkit takes the modality of a window when it is shown, so a dialog shown
    // before exec would stay modeless, the windows under it answering clicks, and no stop
    // signal would find it to close.
    static_cast<QDialog*>(Widget())->setWindowModality(Qt::ApplicationModal);
    int r = kIdCancel;
    if (OnInitDialog()) {
        // Fitted after OnInitDialog, so texts and a title set there are the ones measured.
        FitToText();
        const ModalScope modal;
        if (const GuiHooks& hooks = CurrentGuiHooks(); hooks.runModal) {
            const int v = hooks.runModal(*this);
            // When the dialog called EndDialog during the hook, that result wins over what the
            // hook returns.
            r = ended_ ? result_ : v;
        } else {
            auto* d = static_cast<QDialog*>(Widget());
            const int v = d->exec();
            // EndDialog's own code wins over exec's, so a result other than OK or Cancel survives;
            // without EndDialog, Accepted counts as OK and any other close as Cancel.
            r = ended_ ? result_ : (v == QDialog::Accepted ? kIdOk : kIdCancel);
        }
    }
    // Areas go first, then the id maps are emptied before Destroy, so a later DoModal can Build
    // afresh.
    for (auto& [id, a] : areas_) delete a;
    areas_.clear();
    items_.clear();
    groups_.clear();
    Destroy();
    modal_ = false;
    return r;
}

bool Dialog::CreateModeless(Wnd* parent) {
    modal_ = false;
    if (!Build(parent)) return false;
    // OnInitDialog's result is ignored here, and this call itself does not show the dialog;
    // ShowDialog does.
    OnInitDialog();
    FitToText();
    return true;
}

void Dialog::ShowDialog(bool activate) {
    Show(activate ? ShowCmd::kShow : ShowCmd::kShowNoActivate);
    // raise puts it above its sibling windows even when it is not activated.
    if (Widget()) Widget()->raise();
}

void Dialog::EndDialog(int result) {
    // Recorded first, so DoModal returns this code whatever the hook or exec reports; with no
    // widget, only the code is recorded.
    ended_ = true;
    result_ = result;
    auto* d = static_cast<QDialog*>(Widget());
    if (!d) return;
    if (modal_)
        d->done(result == kIdOk ? QDialog::Accepted : QDialog::Rejected);
    else
        d->hide();
}

QWidget* Dialog::Item(int id) const {
    // An unknown id gives nullptr, so each call below then does nothing or returns an empty value.
    auto it = items_.find(id);
    return it == items_.end() ? nullptr : it->second;
}

Wnd* Dialog::Area(int id) const {
    auto it = areas_.find(id);
    return it == areas_.end() ? nullptr : it->second;
}

std::string Dialog::ItemText(int id) const {
    QWidget* w = Item(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdString();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdString();
    // A list with no current row gives empty text.
    if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentItem() ? l->currentItem()->text().toStdString() : "";
    return {};
}

void Dialog::SetItemText(int id, std::string_view text) {
    QWidget* w = Item(id);
    // Drop lists and list boxes match no branch, so their text is left as it is.
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(Q(text));
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(Q(text));
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Q(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(Q(text));
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(Q(text));
}

void Dialog::EnableItem(int id, bool enable) {
    if (QWidget* w = Item(id)) w->setEnabled(enable);
}

void Dialog::FocusItem(int id) {
    if (QWidget* w = Item(id)) w->setFocus(Qt::OtherFocusReason);
}

void Dialog::CheckItem(int id, bool checked) {
    if (auto* b = qobject_cast<QAbstractButton*>(Item(id))) b->setChecked(checked);
}

bool Dialog::IsItemChecked(int id) const {
    auto* b = qobject_cast<QAbstractButton*>(Item(id));
    return b && b->isChecked();
}

void Dialog::ClickItem(int id) {
    if (auto* b = qobject_cast<QAbstractButton*>(Item(id))) b->click();
}

std::pair<int, int> Dialog::EditSelection(int id) const {
    QWidget* w = Item(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Without a selection both ends are the caret, so a replace inserts there.
        if (!e->hasSelectedText()) return {e->cursorPosition(), e->cursorPosition()};
        return {e->selectionStart(), e->selectionEnd()};
    }
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        const QTextCursor c = e->textCursor();
        return {c.selectionStart(), c.selectionEnd()};
    }
    return {0, 0};
}

void Dialog::SetEditSelection(int id, int start, int end) {
    QWidget* w = Item(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        const int len = static_cast<int>(e->text().size());
        // An end below 0 or past the text means the text's end, and start is clamped into 0 to
        // end: (3, -1) on "hello" selects "lo".
        if (end < 0 || end > len) end = len;
        start = std::clamp(start, 0, end);
        e->setSelection(start, end - start);
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        // characterCount counts the document's closing paragraph mark, hence the 1 taken off.
        const int len = e->document()->characterCount() - 1;
        if (end < 0 || end > len) end = len;
        start = std::clamp(start, 0, end);
        QTextCursor c = e->textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    }
}

void Dialog::ReplaceEditSelection(int id, std::string_view text) {
    QWidget* w = Item(id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // Spliced by hand: QLineEdit::insert would apply the typing filter.
        const auto [a, b] = EditSelection(id);
        const QString ins = Q(text);
        const QString old = e->text();
        // "12345" with 1 to 3 selected and "x" inserted gives "1x45", caret at 2; positions are
        // QString (UTF-16) units.
        e->setText(old.left(a) + ins + old.mid(b));
        e->setCursorPosition(a + static_cast<int>(ins.size()));
    } else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        QTextCursor c = e->textCursor();
        // insertText replaces the cursor's selection and leaves the caret after the new text.
        c.insertText(Q(text));
        e->setTextCursor(c);
    }
}

void Dialog::ScrollToCaret(int id) {
    if (auto* e = qobject_cast<QPlainTextEdit*>(Item(id))) e->ensureCursorVisible();
}

int Dialog::ListAdd(int id, std::string_view text) {
    QWidget* w = Item(id);
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        l->addItem(Q(text));
        // The index of the new item, which is the last; -1 when the id names neither kind of list.
        return l->count() - 1;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        ++quiet_;
        c->addItem(Q(text));
        --quiet_;
        return c->count() - 1;
    }
    return -1;
}

void Dialog::ListReset(int id) {
    // A count rather than a flag, so these calls can nest and the list box stays silent until the
    // outermost one ends.
    ++quiet_;
    QWidget* w = Item(id);
    if (auto* l = qobject_cast<QListWidget*>(w)) l->clear();
    if (auto* c = qobject_cast<QComboBox*>(w)) c->clear();
    --quiet_;
}

void Dialog::ListSelect(int id, int index) {
    ++quiet_;
    QWidget* w = Item(id);
    // An index of -1 clears the selection in both kinds of list.
    if (auto* l = qobject_cast<QListWidget*>(w)) l->setCurrentRow(index);
    if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(index);
    --quiet_;
}

int Dialog::ListSelection(int id) const {
    QWidget* w = Item(id);
    // -1 when nothing is selected, as Qt reports it.
    if (auto* l = qobject_cast<QListWidget*>(w)) return l->currentRow();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentIndex();
    return -1;
}

int Dialog::ListCount(int id) const {
    QWidget* w = Item(id);
    if (auto* l = qobject_cast<QListWidget*>(w)) return l->count();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->count();
    return 0;
}

std::string Dialog::ListText(int id, int index) const {
    QWidget* w = Item(id);
    if (auto* l = qobject_cast<QListWidget*>(w))
        return l->item(index) ? l->item(index)->text().toStdString() : std::string();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->itemText(index).toStdString();
    return {};
}

}  // namespace platform::gui
