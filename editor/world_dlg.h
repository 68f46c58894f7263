// The world dialog: a world's boards and the objects on them (named ones,
// and those without a name that hold music), one line each as --world
// lists them, for the user to pick one object. Board lines stand between
// the objects as headings; OK, or a double click on an object, takes only
// an object's line. For "Put into a world" it also offers what the command
// line's --unshare and --cycle do.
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
    // `putOptions`: the unshare box and the cycle box are shown.
    CWorldDlg(const Resources& resources, MessageBoxes& messages, QString caption, QString prompt,
              std::vector<WorldListLine> listing, QWidget* parent = nullptr,
              bool putOptions = false);

    // The object's line once DoModal has given kCommandOk; else null.
    const WorldListLine* Chosen() const;
    // What the put options said when OK was taken: give the object its own
    // code; the cycle to play at (none: the object's own).
    bool Unshare() const { return unshare_; }
    std::optional<int> Cycle() const { return cycle_; }
    ListBox& ObjectList() const;

protected:
    void DoDataExchange(DataExchange& dx) override; // nothing to exchange
    bool OnInitDialog() override;
    // Ends the dialog with the selected object; a selected board line, or
    // none, or a cycle that is not a number from 1 to 32767, is told in a
    // box and the dialog stays.
    void OnOK() override;
    const MessageMap& GetMessageMap() const override;

private:
    // A double click on an object's line is OK; on a board's line nothing.
    void OnDblClkObject();

    QString caption_;
    QString prompt_;
    std::vector<WorldListLine> lines_; // in list order
    bool putOptions_;
    std::optional<size_t> chosen_;
    bool unshare_ = false;
    std::optional<int> cycle_;
};
