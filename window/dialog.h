// A dialog window built from a template, with its messages routed through a
// message map. This is the small window layer the editor's dialogs are
// written against; it turns the toolkit's events into messages:
//   button clicks and list selections        -> kCommand (id, notification)
//   Enter / Escape / the close box           -> kCommand kCommandOk / kCommandCancel
//   F1                                       -> kCommand kCommandHelp
//                                               (the close box via kSysCommand close)
//   choices from the window's system menu    -> kSysCommand (command value)
//   painting                                 -> kPaint
//   characters typed to the dialog itself    -> kChar
// Extra key bindings (BindKey) sit beside the map, so features outside the
// dialog's own handlers add keys without touching them.
#pragma once

#include "window/dialog_template.h"
#include "window/dialog_units.h"
#include "window/message_map.h"
#include "window/services.h"

#include <QDialog>
#include <QIcon>
#include <QPainter>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class Dialog;
class QMenu;
class QPaintEvent;

// One pass of data exchange between a dialog's members and its controls.
class DataExchange {
public:
    DataExchange(Dialog& dialog, bool saveAndValidate);

    bool SaveAndValidate() const { return save_; }
    // The text of edit control `controlId` <-> value (bytes).
    void Text(int controlId, std::string& value);
    // After Text: writing limits what can be typed into that control to
    // maxChars characters; reading fails when value is longer, after warning
    // that no more may be entered and putting the focus back into the box.
    void MaxChars(const std::string& value, int maxChars);
    bool Failed() const { return failed_; }

private:
    Dialog& dialog_;
    bool save_;
    int lastControlId_ = 0;
    bool failed_ = false; // later steps of a failed pass do nothing
};

// The window's system menu. The window manager's own menu cannot be
// extended from here, so the dialog carries one of its own, opened with
// Alt+Space and by a right click on its background. It starts with the
// usual window commands; every choice is sent as kSysCommand.
class SystemMenu {
public:
    explicit SystemMenu(Dialog& owner);
    ~SystemMenu();
    SystemMenu(const SystemMenu&) = delete;
    SystemMenu& operator=(const SystemMenu&) = delete;

    void AppendSeparator();
    void AppendItem(uint32_t command, const QString& text);
    void Open(const QPoint& globalPosition);
    QMenu& Menu() { return *menu_; }

private:
    Dialog& owner_;
    std::unique_ptr<QMenu> menu_;
};

// Painting during a kPaint message.
class PaintContext {
public:
    explicit PaintContext(Dialog& dialog);
    // Fills the client area with the window's background, as behind an icon.
    void EraseIconBackground();
    void DrawIcon(int x, int y, const QIcon& icon, QSize size);

private:
    Dialog& dialog_;
    QPainter painter_;
};

struct MessageResult {
    bool handled = false; // an entry of the map took the message
    QIcon icon;           // the answer to kQueryDragIcon
};

// The font a template names, or the system's sans-serif at the same size
// where that font does not exist.
QFont DialogFont(std::string_view face, int points);

class Dialog : public QDialog {
public:
    // Builds the window and its controls from template `templateId`.
    Dialog(int templateId, const Resources& resources, MessageBoxes& messages,
           QWidget* parent = nullptr);
    ~Dialog() override;

    // Initialises the dialog (once), centres it and runs a modal loop until
    // EndDialog; gives EndDialog's value.
    int DoModal();
    // The same without a loop of its own: the window is shown and the
    // caller's loop runs it (tests, and windows shown beside others). Not
    // an override of QDialog::open, which makes the window modal.
    void Open(); // NOLINT(bugprone-virtual-near-miss)
    void EndDialog(int result);

    // Routes a message through the message map, or to default processing.
    // A handler that runs out of memory is stopped there (RunGuarded).
    MessageResult SendMessage(const Message& message);
    // Runs one action of the user; when it runs out of memory, a box says so
    // and the program goes on with what the action had not reached.
    void RunGuarded(const std::function<void()>& action);

    QWidget* GetDlgItem(int id) const;
    template <class T> T* Control(int id) const { return dynamic_cast<T*>(GetDlgItem(id)); }

    // true: controls -> members, with validation (false when it failed);
    // false: members -> controls.
    bool UpdateData(bool saveAndValidate = true);

    // A modal message box owned by this dialog; an empty caption shows the
    // application's name.
    void MessageBox(const QString& text, const QString& caption = {},
                    MessageBoxes::Kind kind = MessageBoxes::Kind::kPlain);

    // Null when the template has no system menu.
    SystemMenu* GetSystemMenu() { return systemMenu_.get(); }

    // Runs `action` (guarded) when `keys` are pressed anywhere in this window. Gives
    // the binding, a child of this window: deleting it frees the keys.
    QObject* BindKey(const QKeySequence& keys, std::function<void()> action);

    const DialogTemplate& Template() const { return template_; }
    BaseUnits DialogBaseUnits() const { return base_; }
    const Resources& GetResources() const { return resources_; }
    MessageBoxes& Messages() { return messages_; }

protected:
    virtual void DoDataExchange(DataExchange& dx);
    // Base: moves the members into the controls. true: the first tab stop
    // gets the focus.
    virtual bool OnInitDialog();
    // Base: validates and ends the dialog with kCommandOk.
    virtual void OnOK();
    // Base: ends the dialog with kCommandCancel.
    virtual void OnCancel();
    // The class's table; it ends in BaseMessageMap().
    virtual const MessageMap& GetMessageMap() const;
    static const MessageMap& BaseMessageMap();

    // Default processing of the message being handled.
    void Default();
    bool IsIconic() const { return isMinimized(); }
    // Into the topmost band, keeping position and size.
    void KeepOnTop();
    // Size of a large icon (32 x 32 on the classic style).
    QSize IconSize() const;

    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public:
    // Qt's accept and cancel paths become the accept and cancel commands.
    void accept() override;
    void reject() override;

private:
    // What DoModal and Open do before the window shows.
    void PrepareToShow();
    void Initialise();
    void CentreWindow();
    QWidget* CreateControl(const ControlTemplate& control);
    MessageResult DefaultProcessing(const Message& message);
    void PressEnter();
    int DefaultButtonId() const;

    const DialogTemplate& template_;
    const Resources& resources_;
    MessageBoxes& messages_;
    BaseUnits base_;
    std::vector<std::pair<int, QWidget*>> controls_; // template order; owned as children
    std::unique_ptr<SystemMenu> systemMenu_;
    std::vector<const Message*> handling_; // messages being handled, innermost last
    QPaintEvent* paintEvent_ = nullptr;
    bool initialised_ = false;
    bool ending_ = false;
};
