#include "editor/world_dlg.h"

#include "editor/resources.h"
#include "window/list_box.h"

#include <QLabel>

#include <utility>

CWorldDlg::CWorldDlg(const Resources& resources, MessageBoxes& messages, QString caption,
                     QString prompt, std::vector<WorldListLine> listing, QWidget* parent)
    : Dialog(kIddWorldBox, resources, messages, parent), caption_(std::move(caption)),
      prompt_(std::move(prompt)) {
    for (WorldListLine& line : listing) {
        if (line.board >= 0) {
            lines_.push_back(std::move(line));
        }
    }
}

ListBox& CWorldDlg::ObjectList() const {
    return *Control<ListBox>(kIdWorldList);
}

const WorldListLine* CWorldDlg::Chosen() const {
    return chosen_ ? &lines_[*chosen_] : nullptr;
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
    for (const WorldListLine& line : lines_) {
        list.AddString(line.text);
    }
    list.setFocus(Qt::OtherFocusReason);
    return false; // the focus is in the list
}

void CWorldDlg::OnOK() {
    const int32_t selected = ObjectList().GetCurSel();
    if (selected < 0 || static_cast<size_t>(selected) >= lines_.size() ||
        lines_[static_cast<size_t>(selected)].stat < 0) {
        MessageBox(QStringLiteral("Choose an object: one of the indented lines that begin with "
                                  "@, under its board's line."));
        return;
    }
    chosen_ = static_cast<size_t>(selected);
    EndDialog(kCommandOk);
}
