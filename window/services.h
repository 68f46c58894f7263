// What the window asks of the world outside its own widgets, behind small
// interfaces so that tests can answer in the user's place: message boxes,
// file choosers and the program's resources.
#pragma once

#include "song/file_chooser.h"
#include "window/dialog_template.h"

#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>

class QWidget;

class MessageBoxes {
public:
    enum class Kind { kPlain, kWarning, kError };
    virtual ~MessageBoxes() = default;
    // A modal box with one OK button, owned by `owner` (may be null); returns
    // when the user has closed it.
    virtual void Show(QWidget* owner, const QString& text, const QString& caption, Kind kind) = 0;
    // A modal question with one button per choice; gives the index of the
    // button pressed, or -1 when the box was closed without one.
    virtual int Ask(QWidget* owner, const QString& text, const QString& caption,
                    const QStringList& choices) = 0;
};

// The program's resources, addressed by number: dialog templates, strings
// and icons.
class Resources {
public:
    virtual ~Resources() = default;
    virtual const DialogTemplate* FindDialogTemplate(int id) const = 0;
    // The string, or an empty text when there is none.
    virtual std::string LoadString(int id) const = 0;
    // The icon with all its images, or a null icon.
    virtual QIcon LoadIcon(int id) const = 0;
};

// The text with the middle of every word longer than `longest` characters
// replaced by an ellipsis (first and last parts kept), so that a long path
// cannot make a box wider than the screen.
QString ElideLongWords(const QString& text, int longest);

// The toolkit's message box. A text with words too long to show is shown
// elided, with the whole text under "Show Details...", where it can be
// selected and copied.
class QtMessageBoxes : public MessageBoxes {
public:
    static constexpr int kLongestWord = 80;
    void Show(QWidget* owner, const QString& text, const QString& caption, Kind kind) override;
    int Ask(QWidget* owner, const QString& text, const QString& caption,
            const QStringList& choices) override;
};

// The filter text the toolkit's chooser reads for a request: the
// description as it is, then its patterns in parentheses, separated by
// spaces ("TextFile(*.TXT,*.*) (*.TXT *.*)").
QString ChooserNameFilter(const FileRequest& request);

// The extension a chooser for saving adds to a name that has none: the
// first pattern's ("*.ORL" gives "ORL"); empty when it names no extension
// or the request is not for saving.
QString DefaultExtension(const FileRequest& request);

// Asks with the toolkit's file dialog, opened in the proposed file's folder
// with its name proposed. A name to save under that has no extension gets
// the request's default one; otherwise the name is used exactly as the user
// gives it. An existing file is replaced without a question, and a name
// longer than the request allows is refused with a box.
class QtFileChooser : public FileChooser {
public:
    // `owner` gives the window that owns the dialog at the time of asking.
    QtFileChooser(MessageBoxes& messages, std::function<QWidget*()> owner);
    std::optional<std::string> Choose(const FileRequest& request) override;

private:
    MessageBoxes& messages_;
    std::function<QWidget*()> owner_;
};
