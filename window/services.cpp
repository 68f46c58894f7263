/*
 * Runs the toolkit's modal boxes and file dialog and turns what the user did into plain results: a
 * button index, or an encoded path. Both kinds of box pass their text through ElideLongWords first
 * and attach the full text only if something was cut. Choose sets up the dialog from the request
 * with ChooserNameFilter, then completes the chosen name with DefaultExtension and checks its
 * length, reporting a refusal through the MessageBoxes it was given. That object is held by
 * reference, so it must outlive the chooser.
 */
#include "window/services.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include <QAbstractButton>
#include <QPushButton>

#include <algorithm>
#include <vector>

void QtMessageBoxes::Show(QWidget* owner, const QString& text, const QString& caption, Kind kind) {
    const QMessageBox::Icon icon = kind == Kind::kWarning ? QMessageBox::Warning
                                   : kind == Kind::kError ? QMessageBox::Critical
                                                          : QMessageBox::NoIcon;
    const QString shown = ElideLongWords(text, kLongestWord);
    QMessageBox box(icon, caption, shown, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText); // a typed "<" is a character, not markup
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (shown != text) {
        box.setDetailedText(text);
    }
    box.exec();
}

int QtMessageBoxes::Ask(QWidget* owner, const QString& text, const QString& caption,
                        const QStringList& choices) {
    const QString shown = ElideLongWords(text, kLongestWord);
    QMessageBox box(QMessageBox::Question, caption, shown, QMessageBox::NoButton, owner);
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (shown != text) {
        box.setDetailedText(text);
    }
    // The toolkit reports a button pointer, so the buttons are kept in the order of the choices:
    // the position found is the index, and a null or other button is not found and gives -1.
    std::vector<QAbstractButton*> buttons;
    for (const QString& choice : choices) {
        buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
    }
    box.exec();
    const auto pressed = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return pressed == buttons.end() ? -1 : static_cast<int>(pressed - buttons.begin());
}

QString ElideLongWords(const QString& text, int longest) {
    // The two kept ends and the ellipsis fit the limit: with 80, kept is 39, so a word of 81 units
    // becomes 39 + 1 + 39 = 79. At least one unit stays at each end, even for a tiny limit.
    const int kept = std::max(1, (longest - 1) / 2);
    QString out;
    out.reserve(text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !text[end].isSpace()) {
            ++end;
        }
        const qsizetype length = end - start;
        if (length > longest) {
            out += text.mid(start, kept);
            out += QChar(0x2026);
            out += text.mid(end - kept, kept);
        } else {
            out += text.mid(start, length);
        }
        // White space is copied as it stands, so line breaks and runs of blanks survive. This loop
        // also moves past blanks at the start of the text, where the word before them has length
        // zero.
        while (end < text.size() && text[end].isSpace()) {
            out += text[end];
            ++end;
        }
        start = end;
    }
    return out;
}

QString ChooserNameFilter(const FileRequest& request) {
    QStringList patterns = QString::fromStdString(request.filterPattern).split(u';');
    patterns.removeAll(QString());
    return QString::fromStdString(request.filterDescription) + " (" + patterns.join(u' ') + ")";
}

QString DefaultExtension(const FileRequest& request) {
    if (!request.forSaving) {
        return {};
    }
    // Only the first pattern counts: "*.*;*.ORL" leaves "*", a wildcard, and so gives no
    // extension.
    const QString first = QString::fromStdString(request.filterPattern).section(u';', 0, 0);
    if (!first.startsWith(u"*.")) {
        return {};
    }
    const QString extension = first.mid(2);
    return extension.contains(u'*') || extension.contains(u'?') ? QString() : extension;
}

QtFileChooser::QtFileChooser(MessageBoxes& messages, std::function<QWidget*()> owner)
    : messages_(messages), owner_(std::move(owner)) {}

std::optional<std::string> QtFileChooser::Choose(const FileRequest& request) {
    QWidget* owner = owner_ ? owner_() : nullptr;
    QFileDialog dialog(owner, QString::fromStdString(request.title));
    dialog.setNameFilter(ChooserNameFilter(request));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDefaultSuffix(QString());
    if (request.forSaving) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!request.proposedPath.empty()) {
        const QFileInfo proposed(QFile::decodeName(request.proposedPath.c_str()));
        dialog.setDirectory(proposed.absolutePath());
        dialog.selectFile(proposed.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    QString chosen = dialog.selectedFiles().front();
    const QString extension = DefaultExtension(request);
    // A dot anywhere in the file name counts as an extension: "song" becomes "song.ORL", while
    // "song.v2" stays. Dots in folder names are not looked at.
    if (!extension.isEmpty() && !QFileInfo(chosen).fileName().contains(u'.')) {
        chosen += u'.' + extension;
    }
    std::string path = QFile::encodeName(chosen).toStdString();
    // Measured after the extension is added, in encoded bytes, where one letter may take several;
    // a path exactly at the limit passes.
    if (static_cast<int>(path.size()) > request.maxPathLength) {
        messages_.Show(owner,
                       QStringLiteral("The name %1 is longer than %2 characters; choose a "
                                      "shorter one.")
                           .arg(QFile::decodeName(path.c_str()))
                           .arg(request.maxPathLength),
                       QCoreApplication::applicationName(), MessageBoxes::Kind::kWarning);
        return std::nullopt;
    }
    return path;
}
