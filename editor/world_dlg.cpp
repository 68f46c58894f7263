/*
 * Lets the user pick one object from a listing of boards and objects and, when options are on, set
 * a cycle and an unshare flag for it. The constructor keeps the usable entries, OnInitDialog fills
 * the controls from them, and OnOK checks the input, stores the results and closes the dialog. A
 * row number in the list box doubles as an index into lines_, so the two must keep the same order.
 */
#include "editor/world_dlg.h"

#include "editor/resources.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QCheckBox>
#include <QLabel>

#include <utility>

CWorldDlg::CWorldDlg(const Resources& resources, MessageBoxes& messages, QString caption,
                     QString prompt, std::vector<WorldListLine> listing, QWidget* parent,
                     bool putOptions)
    : Dialog(kIddWorldBox, resources, messages, parent), caption_(std::move(caption)),
      prompt_(std::move(prompt)), putOptions_(putOptions) {
    // Entries with a negative board are dropped, so indexes shift: from boards -1, 0, 0 the second
    // entry becomes lines_[0].
    for (WorldListLine& line : listing) {
        if (line.board >= 0) {
            lines_.push_back(std::move(line));
        }
    }
}

ListBox& CWorldDlg::ObjectList() const {
    return *Control<ListBox>(kIdWorldList);
}

// Null until OnOK has accepted a row; the pointer leads into lines_, so it must not outlive the
// dialog.
const WorldListLine* CWorldDlg::Chosen() const {
    return chosen_ ? &lines_[*chosen_] : nullptr;
}

const MessageMap& CWorldDlg::GetMessageMap() const {
    static const MessageMap map{&BaseMessageMap(),
                                {
                                    MapDblClk(kIdWorldList, &CWorldDlg::OnDblClkObject),
                                }};
    return map;
}

void CWorldDlg::DoDataExchange(DataExchange& dx) {
    Dialog::DoDataExchange(dx);
}

bool CWorldDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    setWindowTitle(caption_);
    if (auto* prompt = Control<QLabel>(kIdWorldPrompt)) {
        prompt->setText(prompt_);
    }
    ListBox& list = ObjectList();
    // Row i must show lines_[i], as OnOK and OnDblClkObject index lines_ by the selected row.
    for (const WorldListLine& line : lines_) {
        list.AddString(line.text);
    }
    if (auto* unshare = Control<QCheckBox>(kIdWorldUnshare)) {
        unshare->setToolTip(QStringLiteral(
            "When other objects run this object's code, give it its own and leave theirs as "
            "it is."));
        unshare->setVisible(putOptions_);
    }
    if (auto* cycle = Control<LineEditBox>(kIdWorldCycle)) {
        cycle->setToolTip(QStringLiteral("The cycle the song is made to play at, 1 to %1; "
                                         "empty: the object's own cycle.")
                              .arg(kMaxWorldCycle));
        cycle->setMaxLength(5);
        cycle->setVisible(putOptions_);
    }
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("cycleLabel"))) {
        label->setVisible(putOptions_);
    }
    list.setFocus(Qt::OtherFocusReason);
    return false; // the focus is in the list
}

void CWorldDlg::OnDblClkObject() {
    const int32_t selected = ObjectList().GetCurSel();
    // A double click on a line with a negative stat does nothing, without the message OnOK would
    // show.
    if (selected >= 0 && static_cast<size_t>(selected) < lines_.size() &&
        lines_[static_cast<size_t>(selected)].stat >= 0) {
        OnOK();
    }
}

void CWorldDlg::OnOK() {
    const int32_t selected = ObjectList().GetCurSel();
    // The range tests come first because the last test indexes lines_.
    if (selected < 0 || static_cast<size_t>(selected) >= lines_.size() ||
        lines_[static_cast<size_t>(selected)].stat < 0) {
        MessageBox(QStringLiteral("Choose an object: one of the indented lines under its "
                                  "board's line."));
        return;
    }
    std::optional<int> cycle;
    if (auto* box = Control<LineEditBox>(kIdWorldCycle); putOptions_ && box != nullptr) {
        const QString text = box->text().trimmed();
        if (!text.isEmpty()) {
            bool number = false;
            const int value = text.toInt(&number);
            // toInt reads "+5" as 5, so the plus sign is refused separately; "abc" fails on number
            // and "0" on the range.
            if (!number || value < 1 || value > kMaxWorldCycle || text.startsWith(u'+')) {
                MessageBox(QStringLiteral("The cycle is a whole number from 1 to %1, or empty "
                                          "for the object's own cycle.")
                               .arg(kMaxWorldCycle));
                box->setFocus(Qt::OtherFocusReason);
                box->selectAll();
                return;
            }
            cycle = value;
        }
    }
    auto* unshare = Control<QCheckBox>(kIdWorldUnshare);
    // Results are stored only once every check has passed, so a refused OK changes none of them.
    unshare_ = putOptions_ && unshare != nullptr && unshare->isChecked();
    cycle_ = cycle;
    chosen_ = static_cast<size_t>(selected);
    EndDialog(kCommandOk);
}
