#include "ui/main/dlg_freq.h"

#include <QLineEdit>
#include <QWidget>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <optional>

#include "ui/main/tuning_tables.h"

namespace ui::mainwnd {

namespace {

using platform::gui::DialogTemplate;
using platform::gui::DlgKind;

constexpr int kRows = CStatus::kDownConverters;
// CStatus::InputSource values.
constexpr int kInputSourceWav = 1;
constexpr int kInputSourceNetwork = 2;

// Client 422 x 226: the keypad on the left, the converter table on the right.
DialogTemplate FreqTemplate() {
    DialogTemplate t{" Frequency", {422, 226}, {}};
    auto& c = t.controls;
    c.push_back({CDlgFreq::kIdEntry, DlgKind::kEdit, "", {8, 8, 144, 32}});
    // Calculator order: 7 8 9 / 4 5 6 / 1 2 3 / 0 . <-
    const char* const keys[4][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}, {"0", ".", "<-"}};
    const int ids[4][3] = {{10, 11, 12}, {7, 8, 9}, {4, 5, 6}, {CDlgFreq::kIdDigit0, CDlgFreq::kIdPoint, CDlgFreq::kIdBack}};
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 3; ++k) {
            const int x = 8 + 46 * k;
            const int y = 40 + 30 * r;
            c.push_back({ids[r][k], DlgKind::kPush, keys[r][k], {x, y, x + 44, y + 28}});
        }
    c.push_back({CDlgFreq::kIdKhz, DlgKind::kPush, "kHz", {8, 162, 75, 190}});
    c.push_back({CDlgFreq::kIdMhz, DlgKind::kPush, "MHz", {77, 162, 144, 190}});
    c.push_back({platform::gui::kIdCancel, DlgKind::kPush, "Close", {8, 194, 144, 220}, platform::gui::kDlgDefault});

    c.push_back({0, DlgKind::kGroup, " External Down-Converter ", {154, 4, 414, 220}});
    c.push_back({CDlgFreq::kIdNone, DlgKind::kRadio, " None", {164, 26, 260, 46}, platform::gui::kDlgNewGroup});
    c.push_back({0, DlgKind::kStatic, "LO Freq (MHz)", {186, 50, 282, 66}});
    c.push_back({0, DlgKind::kStatic, "RF<LO", {286, 50, 330, 66}});
    c.push_back({0, DlgKind::kStatic, "Gain (dB)", {336, 50, 408, 66}});
    for (int k = 0; k < kRows; ++k) {
        const int y = 70 + 28 * k;
        c.push_back({CDlgFreq::kIdNone + 1 + k, DlgKind::kRadio, "", {164, y, 182, y + 24}});
        c.push_back({CDlgFreq::kIdLo1 + k, DlgKind::kEdit, "", {186, y, 278, y + 24}});
        c.push_back({CDlgFreq::kIdRfLo1 + k, DlgKind::kCheck, "-", {292, y, 328, y + 24}});
        c.push_back({CDlgFreq::kIdGain1 + k, DlgKind::kEdit, "", {336, y, 404, y + 24}});
    }
    c.push_back({CDlgFreq::kIdSave, DlgKind::kPush, "Save", {330, 186, 404, 212}});
    return t;
}

// The leading number of text as "%lf" reads it, or nothing.
std::optional<double> ParseNumber(const std::string& text) {
    double v = 0.0;
    if (std::sscanf(text.c_str(), "%lf", &v) != 1) return std::nullopt;
    return v;
}

std::string Format6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

std::string Format2(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

bool IsRowEdit(int id) {
    return (id >= CDlgFreq::kIdLo1 && id < CDlgFreq::kIdLo1 + kRows) ||
           (id >= CDlgFreq::kIdGain1 && id < CDlgFreq::kIdGain1 + kRows);
}

}  // namespace

CDlgFreq::CDlgFreq(FreqDialogOwner& owner, CStatus& status)
    : Dialog(FreqTemplate()), owner_(owner), status_(status) {}

bool CDlgFreq::Create(Wnd* parent) {
    if (!CreateModeless(parent)) return false;
    // The keys take no keyboard focus: the field being typed into keeps it, and so keeps its
    // selection for the next key to type over (a text field drops its selection when it
    // loses the focus).
    for (int id = kIdDigit0; id <= kIdBack; ++id) Item(id)->setFocusPolicy(Qt::NoFocus);
    FillConverterFields();
    EnableRows(status_.ExtDCOffsetIdx);
    return true;
}

bool CDlgFreq::OnCommand(int id, int code) {
    using platform::gui::kBnClicked;
    using platform::gui::kEnChange;
    using platform::gui::kEnSetFocus;
    if (code == kEnSetFocus) {
        if (id == kIdEntry) {
            target_ = id;
        } else if (id >= kIdLo1 && id < kIdLo1 + kRows && target_ != id) {
            SelectAllText(id);
            target_ = id;
        }
        return true;
    }
    if (code == kEnChange) {
        if (IsRowEdit(id) && !filling_) SetModified();
        return true;
    }
    if (code != kBnClicked) return Dialog::OnCommand(id, code);
    if (id >= kIdDigit0 && id <= kIdBack) {
        OnKey(id);
    } else if (id == kIdKhz) {
        OnTune(1.0);
    } else if (id == kIdMhz) {
        OnTune(1000.0);
    } else if (id >= kIdNone && id <= kIdNone + kRows) {
        OnConverter(id - kIdNone);
    } else if (id >= kIdRfLo1 && id < kIdRfLo1 + kRows) {
        SetModified();
    } else if (id == kIdSave) {
        OnSave();
    } else {
        return Dialog::OnCommand(id, code);
    }
    return true;
}

void CDlgFreq::OnShowWindow(bool shown) {
    if (shown) Refresh();
}

// Digits and "." replace the target edit's selection; "<-" removes the selection or the
// character before the caret. Without a selection the text may not grow past 9 characters.
void CDlgFreq::OnKey(int id) {
    auto* edit = qobject_cast<QLineEdit*>(Item(target_));
    if (edit == nullptr) return;
    auto [start, end] = EditSelection(target_);
    const int length = static_cast<int>(edit->text().size());
    const bool atEnd = start == length;
    std::string insert;
    if (id == kIdPoint) {
        insert = ".";
    } else if (id != kIdBack) {
        insert = std::string(1, static_cast<char>('0' + (id == kIdDigit0 ? 0 : id - 3)));
    } else if (start == end && start > 0) {
        SetEditSelection(target_, start - 1, start);
        ScrollToCaret(target_);
        start -= 1;
    }
    if (length < kMaxKeypadChars || id == kIdBack || start != end) {
        ReplaceEditSelection(target_, insert);
        FocusItem(target_);
        if (atEnd) {
            const int n = static_cast<int>(edit->text().size());
            SetEditSelection(target_, n, n);
        }
    } else {
        owner_.MessageBeep();
    }
}

// toKhz: 1 for "kHz", 1000 for "MHz". The entry is scaled to whole hertz (rounded, so that
// "8.11" MHz is 8 110 000 Hz) before it goes to the tuner in kHz.
void CDlgFreq::OnTune(double toKhz) {
    const std::string text = ItemText(kIdEntry).substr(0, kMaxRead);
    if (text.empty()) return;
    const auto value = ParseNumber(text);
    const auto hz = value ? ScaleToWholeHz(*value, toKhz * 1000.0) : std::nullopt;
    if (hz) frequencyKhz_ = *hz / 1000.0;
    if (hz && owner_.TuneTo(frequencyKhz_)) {
        SetItemText(kIdEntry, "");
        return;
    }
    FocusItem(kIdEntry);
    SelectAllText(kIdEntry);
    owner_.MessageBeep();
}

void CDlgFreq::OnConverter(int index) {
    status_.ExtDCOffsetIdx = index;
    EnableRows(index);
    // Unsaved edits are dropped first, so that the new row's selection survives the refill.
    if (modified_) FillConverterFields();
    if (index == 0) {
        FocusItem(kIdEntry);
    } else {
        const int lo = kIdLo1 + index - 1;
        FocusItem(lo);
        SelectAllText(lo);
    }
    owner_.SelectDownConverter(index);
}

// Stores the chosen row. A bad or out-of-range LO stores nothing; a bad gain keeps the LO
// already stored. Nothing is reported: the row simply shows the stored values again.
void CDlgFreq::OnSave() {
    const int k = status_.ExtDCOffsetIdx;
    if (k >= 1 && k <= kRows) {
        const auto row = static_cast<std::size_t>(k - 1);
        const auto mhz = ParseNumber(ItemText(kIdLo1 + k - 1));
        // Written so that NaN fails too.
        if (!mhz || !(*mhz >= 0.0 && *mhz <= kMaxLoMhz)) return;
        const auto hz = ScaleToWholeHz(*mhz, 1e6);
        if (!hz) return;
        status_.ExtDCOffset[row] = IsItemChecked(kIdRfLo1 + k - 1) ? -*hz : *hz;
        const auto db = ParseNumber(ItemText(kIdGain1 + k - 1));
        if (!db) return;
        const auto milliDb = ScaleToWholeHz(*db, 1000.0);
        if (!milliDb) return;
        status_.ExtDCGain[row] = *milliDb;
    }
    Refresh();
    owner_.SelectDownConverter(status_.ExtDCOffsetIdx);
}

void CDlgFreq::FillConverterFields() {
    filling_ = true;
    const bool fromReceiver = status_.InputSource != kInputSourceWav && status_.InputSource != kInputSourceNetwork;
    const auto showRow = [this](int k, int offsetHz, double gainDb) {
        CheckItem(kIdRfLo1 + k, offsetHz < 0);
        SetItemText(kIdLo1 + k, Format6(std::fabs(static_cast<double>(offsetHz)) * 1e-6));
        SetItemText(kIdGain1 + k, Format2(gainDb));
    };
    const auto blankRow = [this](int k) {
        CheckItem(kIdRfLo1 + k, false);
        SetItemText(kIdLo1 + k, " ");
        SetItemText(kIdGain1 + k, " ");
    };
    if (fromReceiver) {
        const int chosen = status_.ExtDCOffsetIdx;
        CheckItem(kIdNone + (chosen >= 0 && chosen <= kRows ? chosen : 0), true);
        for (int k = 0; k < kRows; ++k) {
            const auto row = static_cast<std::size_t>(k);
            showRow(k, status_.ExtDCOffset[row], status_.ExtDCGain[row] * 0.001);
        }
    } else if (status_.ConverterOffset != 0 || status_.ConverterGain != 0.0) {
        // The file's or the server's own converter, shown in row 1.
        CheckItem(kIdNone + 1, true);
        showRow(0, status_.ConverterOffset, status_.ConverterGain);
        for (int k = 1; k < kRows; ++k) blankRow(k);
    } else {
        CheckItem(kIdNone, true);
        for (int k = 0; k < kRows; ++k) blankRow(k);
    }
    filling_ = false;
    modified_ = false;
    EnableItem(kIdSave, false);
}

void CDlgFreq::EnableConverterControls(int on) {
    convertersEnabled_ = on == 1;
    for (int k = 0; k <= kRows; ++k) EnableItem(kIdNone + k, convertersEnabled_);
    EnableItem(kIdSave, convertersEnabled_ && modified_);
    EnableRows(status_.ExtDCOffsetIdx);
}

void CDlgFreq::Refresh() {
    if (!IsVisible()) return;
    FillConverterFields();
    FocusItem(kIdEntry);
    target_ = kIdEntry;
}

void CDlgFreq::EnableRows(int chosen) {
    for (int k = 0; k < kRows; ++k) {
        const bool on = k + 1 == chosen;
        EnableItem(kIdLo1 + k, on);
        EnableItem(kIdRfLo1 + k, on);
        EnableItem(kIdGain1 + k, on);
    }
}

// "Save" stays disabled while the converters may not change (recording, playback, a file or
// a server as the input), even though the chosen row can still be edited.
void CDlgFreq::SetModified() {
    modified_ = true;
    EnableItem(kIdSave, convertersEnabled_);
}

}  // namespace ui::mainwnd
