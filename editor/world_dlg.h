// The world dialog: a world's boards and the named objects on them, one line
// each as --world lists them, for the user to pick one object. Board lines
// stand between the objects as headings; OK takes only an object's line.
#pragma once

#include "convert/world_songs.h"
#include "window/dialog.h"

#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

class ListBox;

class CWorldDlg : public Dialog {
public:
    // `listing` as WorldListing gives it (the world's own line is not
    // listed: `prompt` heads the dialog instead); `caption` is the title.
    CWorldDlg(const Resources& resources, MessageBoxes& messages, QString caption, QString prompt,
              std::vector<WorldListLine> listing, QWidget* parent = nullptr);

    // The object's line once DoModal has given kCommandOk; else null.
    const WorldListLine* Chosen() const;
    ListBox& ObjectList() const;

protected:
    void DoDataExchange(DataExchange& dx) override; // nothing to exchange
    bool OnInitDialog() override;
    // Ends the dialog with the selected object; a selected board line, or
    // none, is told in a box and the dialog stays.
    void OnOK() override;

private:
    QString caption_;
    QString prompt_;
    std::vector<WorldListLine> lines_; // in list order
    std::optional<size_t> chosen_;
};
