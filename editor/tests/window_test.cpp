// The main window as a window: its layout against the template's dialog
// units, the message routing of keys, the close box and the system menu,
// the About box, the typed-character box, painting, the line edit box's
// typing rules and data exchange, and the file chooser.
#include "editor/about_dlg.h"
#include "editor/composer_dlg.h"
#include "editor/resources.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "song/song.h"
#include "song/song_file.h"
#include "window/glyph_text.h"
#include "window/line_edit_box.h"
#include "window/list_box.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The resources with string 101 missing.
class ResourcesWithoutAboutText : public OrlanoResources {
public:
    // The id is ignored, so every string lookup through this class gets the same answer, not just
    // the one for string 101.
    std::string LoadString(int) const override { return ""; }
};

// What the user does in the toolkit's chooser: types the whole name into
// its name box and accepts.
void TypeNameAndAccept(QFileDialog& chooser, const QString& name) {
    // Qt's own widget chooser gives its name box this object name; a native system dialog has no
    // such child, and the search then yields null.
    auto* nameBox = chooser.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (nameBox == nullptr) {
        // Ends the whole run at once: a failed QVERIFY here would only return from this helper and
        // leave the modal chooser waiting for an answer.
        qFatal("the chooser has no name box");
    }
    nameBox->setText(name);
    // QFileDialog declares accept() protected, so it is called by name through the meta-object,
    // which does not look at access.
    QMetaObject::invokeMethod(&chooser, "accept");
}

// The program's resources with the main window's font at another size.
class ResourcesAtPoints : public OrlanoResources {
public:
    explicit ResourcesAtPoints(int points) : points_(points) {}
    // Changes only the main window's template: the base class's template is copied, the copy gets
    // the wanted font size, and its address is returned. The copy lives in this object, so the
    // object must outlive every window built from it. Other ids, and a template that is not found,
    // pass through as the base class gives them.
    const DialogTemplate* FindDialogTemplate(int id) const override {
        const DialogTemplate* found = OrlanoResources::FindDialogTemplate(id);
        if (found == nullptr || id != kIddComposerDialog) {
            return found;
        }
        sized_ = *found;
        sized_->fontPoints = points_;
        return &*sized_;
    }

private:
    int points_;
    // Mutable because the lookup is const but has to keep the altered copy somewhere that outlasts
    // the call.
    mutable std::optional<DialogTemplate> sized_;
};

// A control as the template gives it and as it stands on the screen.
struct Placed {
    // Borrowed from the template's name, not copied, so a Placed should not be kept longer than
    // the resources it was read from.
    const char* name;
    UnitRect units;
    // Relative to the parent, as QWidget::geometry() gives it, so it can be set against the
    // template's units directly.
    QRect pixels;
};

// Pairs each template entry with the child widget of the same name. The result keeps the
// template's order, so the lists of two windows built from the same template can be compared index
// by index. With no template the list is empty, which a caller looping over it would take for
// success unless it asks first.
std::vector<Placed> PlacedControls(const QWidget& window, const Resources& resources) {
    std::vector<Placed> placed;
    const DialogTemplate* layout = resources.FindDialogTemplate(kIddComposerDialog);
    if (layout == nullptr) {
        return placed;
    }
    for (const ControlTemplate& control : layout->controls) {
        placed.push_back({control.name.data(), control.rect,
                          ChildNamed<QWidget>(window, control.name.data()).geometry()});
    }
    return placed;
}

// QIcon has no comparison of its own. Rendering at one size and converting to one pixel format
// lets two icons be compared as images, pixel by pixel.
QImage IconImage(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

// Qt Test runs the private slots in order, and a slot whose name has a partner ending in _data
// once for each row that partner adds. init and cleanup stand around each run, so each starts with
// a freshly opened window in dlg. A test that builds a window of its own first lets go of dlg, and
// declares the resources before the window so that they are destroyed after it.
class WindowTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private:
    template <class T> T& Find(const char* name) { return ChildNamed<T>(*dlg, name); }

private slots:
    void initTestCase() {
        QApplication::setApplicationName(QStringLiteral("Orlano"));
        QApplication::setStyle(QStringLiteral("Windows")); // the look the program starts with
    }
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    void theWindowHoldsTheTemplatesControlsAndNoOthers() {
        const DialogTemplate* layout = resources.FindDialogTemplate(kIddComposerDialog);
        QVERIFY(layout != nullptr);
        QStringList names;
        for (const ControlTemplate& control : layout->controls) {
            names << QString::fromLatin1(control.name);
        }
        QStringList children;
        for (const QWidget* child :
             dlg->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            // Menus and dialogs can be children of the window too, but they are windows
            // themselves. Helper widgets without an object name cannot be matched with a template
            // entry either.
            if (!child->objectName().isEmpty() && !child->isWindow()) {
                children << child->objectName();
            }
        }
        // Only the set of names counts here; the order of the controls is covered by the Tab test.
        names.sort();
        children.sort();
        QCOMPARE(children, names);
        QCOMPARE(dlg->minimumSize(), dlg->size()); // not resizable
        QCOMPARE(dlg->maximumSize(), dlg->size());
        QCOMPARE(dlg->windowTitle(), QString("Orlano - Zzt Orlano"));
        QCOMPARE(dlg->font().pointSize(), 8);
        const Qt::WindowFlags flags = dlg->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QCOMPARE(Find<QGroupBox>("songEditFrame").title(), QString("Song Edit"));
        QCOMPARE(Find<QPushButton>("addToSongButton").text(), QString("<-- Add"));
    }

    // Edges and sizes that are equal in the template are equal on the
    // screen, and those in order stay in order, at the window's own font and
    // at twice its size: the buttons of a column line up and are as wide as
    // each other, and what lies inside a frame stays inside it.
    void theLayoutKeepsTheTemplatesOrderAndAlignment_data() {
        // The column's name and type must agree with the QFETCH in the test itself, or the run
        // stops there.
        QTest::addColumn<int>("points");
        QTest::newRow("8 points") << 8;
        QTest::newRow("16 points") << 16;
    }
    void theLayoutKeepsTheTemplatesOrderAndAlignment() {
        QFETCH(int, points);
        dlg.reset(); // one window owns g_pSong at a time
        // Declared before the window, so it is destroyed after it: the window's template lives
        // inside this object.
        const ResourcesAtPoints sized(points);
        CComposerDlg window(ComposerServices{sized, boxes, chooser}, document);
        window.Open();
        const std::vector<Placed> placed = PlacedControls(window, sized);
        // Without this an empty list would skip both loops and the test would pass having compared
        // nothing.
        QVERIFY(!placed.empty());
        // The sign of the difference as -1, 0 or 1: order(33, 35) is -1. Comparing signs rather
        // than distances lets pixels be set against dialog units.
        const auto order = [](int a, int b) { return (a > b) - (a < b); };
        for (const Placed& a : placed) {
            QVERIFY2(window.rect().contains(a.pixels), a.name);
            for (const Placed& b : placed) {
                const QString pair = QStringLiteral("%1, %2").arg(a.name, b.name);
                const UnitRect& u = a.units;
                const UnitRect& v = b.units;
                // Equal units must give equal pixels and different units different ones. That can
                // hold because a unit is more than one pixel: at 7/4 pixels, 19 units are 33.25
                // and 20 units are 35, which round to 33 and 35 and stay apart.
                QCOMPARE(order(a.pixels.x(), b.pixels.x()), order(u.x, v.x));
                QCOMPARE(order(a.pixels.y(), b.pixels.y()), order(u.y, v.y));
                QCOMPARE(order(a.pixels.width(), b.pixels.width()), order(u.w, v.w));
                QCOMPARE(order(a.pixels.height(), b.pixels.height()), order(u.h, v.h));
                // A far edge is the sum of two rounded numbers: one pixel
                // apart at most where the template's edges meet.
                const int right = a.pixels.x() + a.pixels.width() - b.pixels.x() - b.pixels.width();
                const int bottom =
                    a.pixels.y() + a.pixels.height() - b.pixels.y() - b.pixels.height();
                // Positive when a ends further right than b, the same sign that the pixel
                // difference above has to show.
                const int unitsRight = u.x + u.w - v.x - v.w;
                const int unitsBottom = u.y + u.h - v.y - v.h;
                // A gap of exactly one unit is left out. Two far edges rest on four rounded
                // numbers, each off by up to half a pixel, so together they can shift by two
                // pixels. One unit is less than that at 8 points (7/4 or 13/8 pixels), while two
                // units are more than three pixels and must keep their order.
                if (unitsRight == 0) {
                    QVERIFY2(qAbs(right) <= 1, qPrintable(pair));
                } else if (qAbs(unitsRight) >= 2) {
                    QCOMPARE(order(right, 0), order(unitsRight, 0));
                }
                if (unitsBottom == 0) {
                    QVERIFY2(qAbs(bottom) <= 1, qPrintable(pair));
                } else if (qAbs(unitsBottom) >= 2) {
                    QCOMPARE(order(bottom, 0), order(unitsBottom, 0));
                }
            }
        }
    }

    // The layout is measured in the font: at twice the font's size every
    // control stands twice as far from the corner and is twice as big, as
    // near as whole pixels allow.
    void theLayoutGrowsWithTheFont() {
        dlg.reset();
        // Both resource objects outlive the two blocks below, because the names kept in at8 and
        // at16 still point into the templates.
        const ResourcesAtPoints small(8);
        const ResourcesAtPoints large(16);
        std::vector<Placed> at8;
        std::vector<Placed> at16;
        QSize size8;
        QSize size16;
        {
            // Each window has a block of its own, so the first is gone before the second is
            // opened; both use g_pSong.
            CComposerDlg window(ComposerServices{small, boxes, chooser}, document);
            window.Open();
            at8 = PlacedControls(window, small);
            size8 = window.size();
        }
        {
            CComposerDlg window(ComposerServices{large, boxes, chooser}, document);
            window.Open();
            at16 = PlacedControls(window, large);
            size16 = window.size();
        }
        // The growth is measured from the windows rather than taken as 2, because a font's pixel
        // metrics need not double exactly when its point size does.
        const double across = double(size16.width()) / size8.width();
        const double down = double(size16.height()) / size8.height();
        // A loose bound on "twice", which also catches a layout that does not grow at all, where
        // both factors would be 1.
        QVERIFY2(across > 1.6 && across < 2.4 && down > 1.6 && down < 2.4,
                 qPrintable(QStringLiteral("%1 x %2").arg(across).arg(down)));
        // Both lists come from the same template in the same order, so equal lengths mean that
        // index i is the same control in both.
        QCOMPARE(at16.size(), at8.size());
        for (size_t i = 0; i < at8.size(); ++i) {
            const QRect& a = at8[i].pixels;
            const QRect& b = at16[i].pixels;
            // Each number is rounded at both sizes, and the window's size too.
            const auto near = [](int big, int smallOne, double scale) {
                // Half a pixel of rounding at the small size becomes one at the double, and the
                // large size adds its own half: 1.5. The scale comes from two rounded window
                // sizes, and for a control near the far edge that can add up to another 1.5, hence
                // 3.
                return qAbs(big - smallOne * scale) <= 3.0;
            };
            QVERIFY2(near(b.x(), a.x(), across) && near(b.width(), a.width(), across) &&
                         near(b.y(), a.y(), down) && near(b.height(), a.height(), down),
                     at8[i].name);
        }
    }

    // The pixels of a few controls where the font's metrics are known: the
    // test machines' DejaVu Sans at 8 points on a 96 dpi screen is 13
    // pixels high with letters 7 pixels wide on average, so one dialog unit
    // is 7/4 pixels across and 13/8 down, halves rounded away from zero.
    void theLayoutInAKnownFontStandsAtKnownPixels() {
        // QFontInfo names the font really in use, while font() alone would name the one asked for
        // even where it is not installed.
        if (QFontInfo(dlg->font()).family() != QLatin1String("DejaVu Sans") ||
            dlg->logicalDpiY() != 96) {
            // Ends the test as skipped, not failed, so machines with other fonts still rely on the
            // two relative layout tests above.
            QSKIP("the window's font is not the one these pixels were worked out for");
        }
        QCOMPARE(dlg->DialogBaseUnits().cx, 7);
        QCOMPARE(dlg->DialogBaseUnits().cy, 13);
        QCOMPARE(dlg->size(), QSize(459, 375)); // 262 x 231 units: 458.5 x 375.375
        // Worked through for x: 214 units are 214 x 7 / 4 = 374.5 pixels, and the half goes up to
        // 375. For y, 17 units are 17 x 13 / 8 = 27.625, which gives 28.
        QCOMPARE(Find<QWidget>("quitButton").geometry(), QRect(375, 28, 44, 23));
        // Here a fraction goes down: 19 units across are 33.25 pixels, which gives 33.
        QCOMPARE(Find<QWidget>("songList").geometry(), QRect(33, 37, 61, 60));
        QCOMPARE(Find<QWidget>("sequenceList").geometry(), QRect(35, 198, 299, 107));
        QCOMPARE(Find<QWidget>("lineEdit").geometry(), QRect(35, 319, 301, 23));
        QCOMPARE(Find<QWidget>("sequenceEditFrame").geometry(), QRect(12, 167, 434, 197));
    }

    void theWindowOpensCentredOnTheScreen() {
        // The available area leaves out task bars and the like, so the middle meant here may
        // differ from that of the whole screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint offset = dlg->frameGeometry().center() - screen.center();
        // A centre in whole pixels can be one off when a width or height is even, so one pixel
        // either way is allowed.
        QVERIFY2(qAbs(offset.x()) <= 1 && qAbs(offset.y()) <= 1,
                 qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));
    }

    void focusStartsOnQuitAndTabFollowsTemplateOrder() {
        // The focus arrives with the window's activation, which comes through the event loop, so
        // the comparison is retried until it holds or times out.
        QTRY_COMPARE(QApplication::focusWidget(), &Find<QWidget>("quitButton"));
        // Starts with the control after Quit and ends on Quit itself, so the round is shown to
        // close. The frames do not appear because Tab does not stop on them.
        const char* order[] = {"songList",
                               "sequenceList",
                               "moduleList",
                               "saveButton",
                               "exportButton",
                               "lineEdit",
                               "deleteSongEntryButton",
                               "addToSongButton",
                               "newModuleButton",
                               "moveUpButton",
                               "moveDownButton",
                               "deleteLineButton",
                               "newLineButton",
                               "loadButton",
                               "deleteModuleButton",
                               "quitButton"};
        for (const char* name : order) {
            // The key goes to whichever control has the focus at that moment, so each press tests
            // one link of the chain; a wrong link makes the next comparison fail with the name it
            // led to.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget()->objectName(), QString(name));
        }
    }

    void atStartBothListsHoldModuleOne() {
        QCOMPARE(EntriesOf(dlg->SongList()), std::vector<std::string>{"01"});
        QCOMPARE(EntriesOf(dlg->ModuleList()), std::vector<std::string>{"01"});
        QCOMPARE(dlg->SequenceList().GetCount(), 0);
        QCOMPARE(dlg->LineBox().text(), QString());
        // -1 stands for no module shown and no line in edit. That is why the sequence list is
        // empty although module 01 exists.
        QCOMPARE(dlg->CurModule(), -1);
        QCOMPARE(dlg->CurLine(), -1);
        // Only the module list may sort its entries. In the other two the order is part of the
        // song, and sorting would show it wrongly.
        QVERIFY(dlg->ModuleList().IsSorted());
        QVERIFY(!dlg->SongList().IsSorted());
        QVERIFY(!dlg->SequenceList().IsSorted());
        QVERIFY(g_pSong != nullptr);
        QCOMPARE(g_pSong->modules.Count(), 1);
    }

    void noButtonIsADefaultButton() {
        // Qt makes push buttons in a dialog auto-default unless told otherwise, and Enter in
        // another control would then click one of them instead of reaching the window's accept
        // command.
        for (QPushButton* button : dlg->findChildren<QPushButton*>()) {
            QVERIFY2(!button->isDefault() && !button->autoDefault(), qPrintable(button->text()));
        }
    }

    void quitEscapeAndTheCloseBoxEndWithoutAsking_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("Quit") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
        QTest::newRow("menu Close") << 3;
    }
    void quitEscapeAndTheCloseBoxEndWithoutAsking() {
        QFETCH(int, way);
        // With a change pending, a question about saving would turn up below as a recorded box or
        // chooser request.
        ClickButton(Find<QPushButton>("newModuleButton")); // unsaved work
        switch (way) {
        case 0:
            ClickButton(Find<QPushButton>("quitButton"));
            break;
        case 1:
            // Sent to the line edit box, not to the window, so the key has to find its way out of
            // a control that handles keys itself.
            QTest::keyClick(&dlg->LineBox(), Qt::Key_Escape);
            break;
        case 2:
            dlg->close();
            break;
        case 3:
            // Entry 1 is Close; the test of the system menu's entries fixes that position.
            dlg->GetSystemMenu()->Menu().actions().at(1)->trigger();
            break;
        }
        // The window may only disappear once pending events have run, so this waits. All four ways
        // must then leave the same result code.
        QTRY_VERIFY(!dlg->isVisible());
        QCOMPARE(dlg->result(), kCommandCancel);
        QVERIFY(chooser.requests.empty());
        QVERIFY(boxes.shown.empty());
    }

    void enterIsTheAcceptCommandUnlessAButtonHasTheFocus() {
        // In the line edit box (and anywhere but a push button) Enter saves.
        dlg->LineBox().setFocus();
        // The request that reaches the chooser shows that the accept command was taken as Save.
        // The window must also stay open, where a plain QDialog would close on accept.
        QTest::keyClick(&dlg->LineBox(), Qt::Key_Return);
        QCOMPARE(chooser.requests.size(), size_t{1});
        QCOMPARE(chooser.requests[0].title, SaveFileRequest().title);
        QVERIFY(dlg->isVisible());
        dlg->ModuleList().setFocus();
        // The keypad's Enter is a key code of its own, Key_Enter instead of Key_Return, so it
        // needs its own press; the count goes from 1 to 2.
        QTest::keyClick(&dlg->ModuleList(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(chooser.requests.size(), size_t{2});
        // On a push button Enter is that button's own click.
        QPushButton& newLine = Find<QPushButton>("newLineButton");
        newLine.setFocus();
        QTest::keyClick(&newLine, Qt::Key_Return);
        // Still 2: the button used up the key and no save was started. The new entry in a list
        // that starts out empty shows that the click itself took place.
        QCOMPARE(chooser.requests.size(), size_t{2});
        QCOMPARE(EntriesOf(dlg->SequenceList()), std::vector<std::string>{"#PLAY s."});
        QVERIFY(dlg->isVisible());
    }

    void theSystemMenuHasTheAboutItemThenTheFileEntries() {
        const QList<QAction*> actions = dlg->GetSystemMenu()->Menu().actions();
        // Other tests reach Close and About by the positions 1 and 3, so a change in the order of
        // the entries has to be followed there.
        QCOMPARE(actions.size(), 18);
        QCOMPARE(actions[0]->data().toUInt(), kSysCommandMove);
        QCOMPARE(actions[1]->data().toUInt(), kSysCommandClose);
        QVERIFY(actions[2]->isSeparator());
        QCOMPARE(actions[3]->text(), QString("&About Orlano..."));
        QCOMPARE(actions[3]->data().toUInt(), kIdmAboutBox);
        QVERIFY(actions[4]->isSeparator());
        QCOMPARE(actions[5]->data().toUInt(), kIdmExportGame);
        QCOMPARE(actions[6]->data().toUInt(), kIdmImportZzm);
        QCOMPARE(actions[7]->data().toUInt(), kIdmExportZzm);
        QCOMPARE(actions[8]->data().toUInt(), kIdmPutIntoWorld);
        QCOMPARE(actions[9]->data().toUInt(), kIdmTakeFromWorld);
        QVERIFY(actions[10]->isSeparator());
        QCOMPARE(actions[11]->data().toUInt(), kIdmShowMusic);
        QCOMPARE(actions[13]->data().toUInt(), kIdmUndo);
        QCOMPARE(actions[14]->data().toUInt(), kIdmRedo);
        // The three submenus stand at positions 15, 16 and 17, the last of the 18, with four
        // entries in each.
        for (int scope = 0; scope < 3; ++scope) { // line, module, song
            QVERIFY(actions[15 + scope]->menu() != nullptr);
            QCOMPARE(actions[15 + scope]->menu()->actions().size(), 4);
        }
    }

    void withoutString101TheMenuGetsNoAboutItem() {
        dlg.reset(); // one window owns g_pSong at a time
        // Declared before the window that uses it, so that it is still there when the window is
        // destroyed.
        ResourcesWithoutAboutText bare;
        CComposerDlg other(ComposerServices{bare, boxes, chooser}, document);
        other.Open();
        const QList<QAction*> actions = other.GetSystemMenu()->Menu().actions();
        // Two fewer than the 18 of the full menu: the About item is gone, and one separator with
        // it.
        QCOMPARE(actions.size(), 16); // Move, Close, the file entries, the music, undo, transposing
        QVERIFY(!actions[0]->isSeparator() && !actions[1]->isSeparator());
        // Looks for the command number in each entry, so the item would be found at any position
        // and under any text.
        for (QAction* action : actions) {
            QVERIFY(action->data().toUInt() != kIdmAboutBox);
        }
    }

    void theSystemMenuOpensOnTheBackgroundAndWithAltSpace() {
        QMenu& menu = dlg->GetSystemMenu()->Menu();
        // A right click on a list box is not a click on the background.
        QTest::mouseClick(dlg->SongList().viewport(), Qt::RightButton);
        // The click sent by QTest brings no context menu event with it, so that event is sent
        // separately. Qt hands such an event on to the parent when a widget ignores it, which
        // means that one from a list could still reach the window.
        QContextMenuEvent onList(QContextMenuEvent::Mouse, QPoint(5, 5),
                                 dlg->SongList().viewport()->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(dlg->SongList().viewport(), &onList);
        QVERIFY(!menu.isVisible());
        // Inside a frame but between controls is background.
        const QWidget& frame = Find<QWidget>("sequenceEditFrame");
        // Three pixels in from the frame's lower right corner, where no control stands. In the
        // known font that is 12 + 431 = 443 across and 167 + 194 = 361 down, while the line edit
        // box ends at 336 and 342. The point is in the window's own coordinates because the event
        // goes to the window.
        const QPoint inFrame =
            frame.geometry().topLeft() + QPoint(frame.width() - 3, frame.height() - 3);
        QContextMenuEvent onBackground(QContextMenuEvent::Mouse, inFrame,
                                       dlg->mapToGlobal(inFrame));
        QApplication::sendEvent(dlg.get(), &onBackground);
        QTRY_VERIFY(menu.isVisible());
        // Closed again first, or the next wait would be met by the menu that is already open.
        menu.hide();
        QTest::keyClick(&dlg->LineBox(), Qt::Key_Space, Qt::AltModifier);
        QTRY_VERIFY(menu.isVisible());
        menu.hide();
    }

    void theAboutItemOpensTheAboutBox() {
        // The values are copied out and compared only after the box has closed. A comparison
        // failing inside the callback would return from the callback alone, before the key that
        // closes the box.
        QString title, text;
        bool hasIcon = false, okIsDefault = false;
        // The first function opens the box and does not return while it is up; the second is
        // handed the box and has to close it. The result tells whether a box appeared at all.
        const bool opened = WithNextModal(
            dlg.get(), [&] { dlg->GetSystemMenu()->Menu().actions().at(3)->trigger(); },
            [&](QWidget* about) {
                title = about->windowTitle();
                text = about->findChild<QLabel*>("aboutText")->text();
                const QLabel* icon = about->findChild<QLabel*>("aboutIcon");
                hasIcon = !icon->pixmap().isNull();
                auto* ok = about->findChild<QPushButton*>("okButton");
                okIsDefault = ok->isDefault();
                // Sent to the box and not to its button, so only a default button can answer it.
                QTest::keyClick(about, Qt::Key_Return); // the default button
            });
        QVERIFY(opened);
        QCOMPARE(title, QString("About Orlano"));
        QCOMPARE(text, QString("Orlano Version %1\nMIT License").arg(ORLANO_VERSION));
        QVERIFY(hasIcon);
        QVERIFY(okIsDefault);
        QVERIFY(dlg->isVisible());
    }

    void onlyTheLowFourBitsAreIgnoredInTheAboutCommand_data() {
        QTest::addColumn<uint>("command");
        QTest::addColumn<bool>("opens");
        // 16 to 31 differ from each other only in their low four bits: 31 is 16 + 15. 32 is the
        // first number beyond them that differs higher up, so 31 and 32 mark the edge.
        QTest::newRow("16") << 16u << true;
        QTest::newRow("17") << 17u << true;
        QTest::newRow("31") << 31u << true;
        QTest::newRow("32") << 32u << false;
        QTest::newRow("move") << uint(kSysCommandMove) << false;
    }
    void onlyTheLowFourBitsAreIgnoredInTheAboutCommand() {
        QFETCH(uint, command);
        QFETCH(bool, opens);
        const bool opened = WithNextModal(
            dlg.get(),
            [&] {
                // Goes straight to the window's message handling, without a menu entry, so numbers
                // that no entry needs to carry can be tried too.
                dlg->SendMessage({MessageKind::kSysCommand, Notification::kClicked, 0, command, 0});
            },
            [](QWidget* about) { QTest::keyClick(about, Qt::Key_Escape); });
        // In the rows where nothing opens, the second function is not run and the result is false.
        QCOMPARE(opened, opens);
        QVERIFY(dlg->isVisible());
    }

    void aCharacterTypedToTheDialogItselfIsShownInABox() {
        dlg->setFocus();
        // The key is sent to the window itself, so no control has a chance to take the character
        // first.
        QTest::keyClick(dlg.get(), 'a');
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("a"));
        QCOMPARE(boxes.shown[0].caption, QString("Orlano"));
        QCOMPARE(boxes.shown[0].owner, dlg.get());
        // Characters typed into a control stay with the control.
        ClickEntry(dlg->ModuleList(), 0);
        // The module is chosen first because the sequence list is empty until a module is shown;
        // only then is there a line to click.
        ClickEntry(dlg->SequenceList(), 0); // a line in edit takes typing
        dlg->LineBox().setFocus();
        dlg->LineBox().clear();
        QTest::keyClicks(&dlg->LineBox(), "cd");
        Find<QPushButton>("quitButton").setFocus();
        // A push button has no use for "x", and Qt offers a key that a widget ignores to its
        // parent, here the window. Even so, the count of boxes must stay at the one from before.
        QTest::keyClick(&Find<QPushButton>("quitButton"), 'x');
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(dlg->LineBox().text(), QString("cd"));
    }

    void theLineBoxLowersLimitsAndRefuses() {
        LineEditBox& box = dlg->LineBox();
        QCOMPARE(box.TypingLimit(), kMaxNotes); // set by the start-up exchange
        ClickEntry(dlg->ModuleList(), 0);
        ClickEntry(dlg->SequenceList(), 0); // a line in edit takes typing
        box.setFocus();
        box.clear();
        // Capitals are typed and small letters must arrive, so the box itself does the lowering.
        QTest::keyClicks(&box, "ABC");
        QCOMPARE(box.text(), QString("abc"));
        // The first character is lowered to U+00E4, which is byte 0x84 in code page 437. The euro
        // sign has no byte in that code page, so it is refused and leaves nothing behind.
        TypeCharacters(&box, QString::fromUtf16(u"\u00C4\u20AC"));
        QCOMPARE(box.Bytes(), std::string("abc\x84"));
        // Four characters stand in the box already, so of the 40 typed only 32 fit before the
        // limit of 36 is reached.
        QTest::keyClicks(&box, QString(40, u'x'));
        QCOMPARE(box.text().size(), kMaxNotes);
        // A longer text put in by the program stays whole; typing cannot
        // make it longer, deleting makes it shorter.
        box.SetBytes(std::string(40, 'g'));
        QCOMPARE(box.text().size(), 40);
        // Puts the cursor at the end with nothing selected; a key typed over a selection would
        // replace it rather than make the text longer.
        box.end(false);
        QTest::keyClicks(&box, "h");
        QCOMPARE(box.text().size(), 40);
        // 39 is still over the limit of 36, so an edit is judged by whether it makes the text
        // longer, not by the length it leaves.
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(box.text().size(), 39);
    }

    void theLineBoxRefusesTypingThatStartsAWordWithTheLineMark_data() {
        QTest::addColumn<QString>("program"); // put in by the program first
        QTest::addColumn<QString>("typed");   // then typed at the end
        QTest::addColumn<QString>("expected");
        // Character by character: "~" is taken, "!" would complete the mark at the start of a word
        // and is dropped, and "d" follows on, which gives "~d".
        QTest::newRow("at the start") << ""
                                      << "~!d"
                                      << "~d";
        QTest::newRow("after a space") << ""
                                       << "c ~!d e"
                                       << "c ~d e";
        // Both characters of the mark are kept here, because "c" already began the word.
        QTest::newRow("inside a word") << ""
                                       << "c~!d"
                                       << "c~!d";
        // Byte 11 is shown as U+2642 but is the vertical tab, which C counts as white space. What
        // follows it therefore starts a new word, and the "!" is refused as it is after a space.
        QTest::newRow("after byte 11")
            << QString(QChar(0x2642)) << "~!" << QString(QChar(0x2642)) + "~";
        // A mark already in the text does not block further typing: "y", the space and "~" are
        // taken, and only the "!" that would make a second mark is dropped.
        QTest::newRow("a program word stays") << "~!x"
                                              << "y ~!"
                                              << "~!xy ~";
    }
    void theLineBoxRefusesTypingThatStartsAWordWithTheLineMark() {
        QFETCH(QString, program);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        LineEditBox& box = dlg->LineBox();
        ClickEntry(dlg->ModuleList(), 0);
        ClickEntry(dlg->SequenceList(), 0);
        box.setFocus();
        // The dereference needs every character in the first column to have a byte, or there is no
        // value to take; a new row must keep to that.
        box.SetBytes(*GlyphTextBytes(program));
        box.end(false);
        TypeCharacters(&box, typed);
        QCOMPARE(box.text(), expected);
    }

    void theLineBoxRefusesAMarkMadeByDeletingOrInsertingBeforeIt() {
        LineEditBox& box = dlg->LineBox();
        ClickEntry(dlg->ModuleList(), 0);
        ClickEntry(dlg->SequenceList(), 0);
        box.setFocus();
        box.clear();
        // Allowed, since the mark stands inside a word. It sets up a text in which one deletion
        // would move the mark to the start.
        QTest::keyClicks(&box, "a~!");
        QTest::keyClick(&box, Qt::Key_Home);
        QTest::keyClick(&box, Qt::Key_Delete); // would leave "~!"
        QCOMPARE(box.text(), QString("a~!"));
        box.clear();
        QTest::keyClicks(&box, "!");
        QTest::keyClick(&box, Qt::Key_Home);
        // The character typed is harmless by itself; the refusal has to come from the whole text
        // as it would be afterwards, with the "!" already standing behind the cursor.
        QTest::keyClicks(&box, "~"); // would make "~!"
        QCOMPARE(box.text(), QString("!"));
    }

    void readingATooLongBoxWarnsAndPutsTheFocusBack() {
        ClickEntry(dlg->ModuleList(), 0); // shows "#PLAY s."
        ClickEntry(dlg->SequenceList(), 0);
        const std::string notes(40, 'c');
        // Setting the bytes from the program gets round the typing limit, which is how 40
        // characters come to stand in a box that takes 36.
        dlg->LineBox().SetBytes(notes);
        QWidget* focusDuringBox = nullptr;
        // Runs while the warning is up, the only moment at which the focus during the box can be
        // seen.
        boxes.onShow = [&](const FakeMessageBoxes::Box&) {
            focusDuringBox = QApplication::focusWidget();
        };
        ClickEntry(dlg->SequenceList(), 0); // the line in edit again: commit
        QCOMPARE(boxes.shown.size(), size_t{1});
        QCOMPARE(boxes.shown[0].text, QString("Please enter no more than 36 characters."));
        QCOMPARE(boxes.shown[0].kind, MessageBoxes::Kind::kWarning);
        QVERIFY(focusDuringBox != &dlg->LineBox()); // the focus comes back after the box
        // The click had gone to the list, so the focus is only here if the window moved it back
        // after the warning.
        QCOMPARE(QApplication::focusWidget(), &dlg->LineBox());
        QCOMPARE(TextAt(dlg->SequenceList(), 0), "#PLAY " + notes); // committed whole
    }

    void oncePaintedTheWindowIsTopmost() {
        dlg->repaint();
        // Waited for because the flag need not be set by the time repaint() returns.
        QTRY_VERIFY(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
        // The widget's flags alone would not show that the native window has it. Changing a
        // widget's window flags also hides it in Qt, so it must have been shown again to pass the
        // next line.
        QVERIFY(dlg->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
        QVERIFY(dlg->isVisible());
    }

    void minimisedTheWindowPaintsOnlyItsIconCentred() {
        dlg.reset();
        CComposerDlg minimised(ComposerServices{resources, boxes, chooser}, document);
        // Set without opening the window, so its painting code sees the minimised state while
        // nothing appears on the screen.
        minimised.setWindowState(Qt::WindowMinimized);
        // The window alone, as the minimised window shows it: no controls.
        QImage painted(minimised.size(), QImage::Format_ARGB32);
        // A colour the window does not use, so a corner that was left unpainted cannot pass for
        // background below.
        painted.fill(Qt::magenta);
        // Draws the background without DrawChildren, so the controls stay out of the picture.
        minimised.render(&painted, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        const IconOrigin at = CentredIconOrigin(painted.width(), painted.height(), 32, 32);
        const QImage icon = IconImage(resources.LoadIcon(kIdrMainFrame));
        // An exact comparison of the 32 x 32 pixels at the computed origin: an icon one pixel off,
        // or scaled, fails.
        QCOMPARE(painted.copy(at.x, at.y, 32, 32), icon);
        const QRgb background = minimised.palette().window().color().rgba();
        QCOMPARE(painted.pixel(0, 0), background);
        QCOMPARE(painted.pixel(painted.width() - 1, painted.height() - 1), background);
        // Unlike the first painting of the normal window, this one must not put the window on top.
        QVERIFY(!(minimised.windowFlags() & Qt::WindowStaysOnTopHint));
    }

    void theDragIconIsTheProgramIcon() {
        const MessageResult answer = dlg->SendMessage({MessageKind::kQueryDragIcon});
        QVERIFY(answer.handled);
        QCOMPARE(IconImage(answer.icon), IconImage(resources.LoadIcon(kIdrMainFrame)));
        QCOMPARE(IconImage(dlg->windowIcon()), IconImage(resources.LoadIcon(kIdrMainFrame)));
    }

    void theIconHasBothSizesIn16Colours() {
        const QIcon icon = resources.LoadIcon(kIdrMainFrame);
        for (int side : {16, 32}) {
            const QImage image = icon.pixmap(side, side).toImage();
            QCOMPARE(image.size(), QSize(side, side));
            // Collects the different pixel values. More than 16 breaks the palette's limit, and
            // fewer than 3 would mean a blank or nearly blank picture, which the upper limit alone
            // would let through.
            QSet<QRgb> colours;
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    colours.insert(image.pixel(x, y));
                }
            }
            QVERIFY(colours.size() <= 16);
            QVERIFY(colours.size() >= 3);
        }
    }

    // Every control stands inside its window where it can be seen, no two
    // overlap and no caption is cut, in the main window (with entries in
    // its lists) and in the About box. The main window's picture is left in
    // the build folder for a person to look at.
    void bothWindowsShowEveryControlWhole() {
        ClickButton(Find<QPushButton>("newModuleButton"));
        ClickButton(Find<QPushButton>("addToSongButton")); // nothing selected: no change
        ClickEntry(dlg->ModuleList(), 1);
        // With module 02 selected this adds a second song entry, so all three lists have something
        // to show when the layout is looked at.
        ClickButton(Find<QPushButton>("addToSongButton"));
        ClickEntry(dlg->ModuleList(), 0);
        ClickEntry(dlg->SequenceList(), 0);
        // Holds a description of what is wrong, or nothing when the layout is in order; the text
        // becomes the failure message.
        const std::optional<QString> mainProblem = VisibleLayoutProblem(*dlg);
        QVERIFY2(!mainProblem, qPrintable(mainProblem.value_or(QString())));
        const QString path = QStringLiteral(ORLANO_SCREENSHOT_DIR "/orlano-main-window.png");
        QVERIFY(dlg->grab().save(path));

        CAboutDlg about(resources, boxes, dlg.get());
        about.Open();
        // The positions only mean something once the box is really on the screen.
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        const std::optional<QString> aboutProblem = VisibleLayoutProblem(about);
        QVERIFY2(!aboutProblem, qPrintable(aboutProblem.value_or(QString())));
        about.close();
    }

    void theChooserFiltersReadAsTheRequestsSay() {
        // Qt takes the patterns from the last pair of brackets, so the request's own text with its
        // brackets can stand in front unchanged.
        QCOMPARE(ChooserNameFilter(SaveFileRequest()), QString("OrlFile(*.ORL) (*.ORL)"));
        QCOMPARE(ChooserNameFilter(LoadFileRequest()), QString("OrlFile(*.ORL) (*.ORL)"));
        QCOMPARE(ChooserNameFilter(ExportFileRequest()),
                 QString("TextFile(*.TXT,*.*) (*.TXT *.*)"));
    }

    void theRealChooserAddsTheExtensionOnlyToANameWithout_data() {
        QTest::addColumn<bool>("save"); // else Export
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        // The rows show that the extension is added in capitals to a bare name, that "song.orl"
        // keeps its small letters, and that "song.bak" does not turn into "song.bak.ORL".
        QTest::newRow("save, none") << true << "song"
                                    << "song.ORL";
        QTest::newRow("save, own") << true << "song.orl"
                                   << "song.orl";
        QTest::newRow("save, other") << true << "song.bak"
                                     << "song.bak";
        QTest::newRow("export, none") << false << "out"
                                      << "out.TXT";
        QTest::newRow("export, own") << false << "out.zzt"
                                     << "out.zzt";
    }
    void theRealChooserAddsTheExtensionOnlyToANameWithout() {
        QFETCH(bool, save);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QtFileChooser files(boxes, [this] { return dlg.get(); });
        std::optional<std::string> chosen;
        QString title;
        // This and the mode below start with the value that fails, so the test cannot pass unless
        // the callback really read them from the dialog.
        bool overwriteAsks = true;
        QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
        const bool opened = WithNextModal(
            dlg.get(),
            [&] { chosen = files.Choose(save ? SaveFileRequest() : ExportFileRequest()); },
            [&](QWidget* modal) {
                auto* chooserDialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(chooserDialog != nullptr);
                title = chooserDialog->windowTitle();
                overwriteAsks = !chooserDialog->testOption(QFileDialog::DontConfirmOverwrite);
                mode = chooserDialog->acceptMode();
                // The name is typed with its full path, so the result does not depend on the
                // folder in which the chooser happens to open.
                TypeNameAndAccept(*chooserDialog, dir.filePath(typed));
            });
        QVERIFY(opened);
        QCOMPARE(title,
                 save ? QString("Orlano - Save Orl File") : QString("Orlano - Export to TXT file"));
        QVERIFY(!overwriteAsks);
        QCOMPARE(mode, QFileDialog::AcceptSave);
        QVERIFY(chosen.has_value());
        QCOMPARE(QString::fromStdString(*chosen), dir.filePath(expected));
    }

    void theRealChooserOpensInTheProposedFolderWithItsName() {
        QTemporaryDir dir;
        // Only the folder is made. The file itself does not exist, and its name must still be
        // proposed.
        QVERIFY(QDir().mkpath(dir.filePath("songs")));
        FileRequest request = LoadFileRequest();
        request.proposedPath = dir.filePath("songs/tune.orl").toStdString();
        QtFileChooser files(boxes, [this] { return dlg.get(); });
        QString folder;
        QString name;
        WithNextModal(
            dlg.get(), [&] { files.Choose(request); },
            [&](QWidget* modal) {
                auto* chooserDialog = qobject_cast<QFileDialog*>(modal);
                QVERIFY(chooserDialog != nullptr);
                folder = chooserDialog->directory().absolutePath();
                name = chooserDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
                // Rejected once the values are read, so the call that opened the chooser can
                // return; its result does not matter here.
                chooserDialog->reject();
            });
        QCOMPARE(folder, QDir(dir.filePath("songs")).absolutePath());
        QCOMPARE(name, QString("tune.orl"));
    }

    void theRealChooserRefusesANameLongerThanAllowed() {
        QTemporaryDir dir;
        QtFileChooser files(boxes, [this] { return dlg.get(); });
        // Each part within the file system's limit, the whole beyond 260.
        const QString folder = dir.filePath(QString(200, u'f'));
        QVERIFY(QDir().mkpath(folder));
        // The folder's 200 letters, the slash and these 100 make 301 characters even before the
        // temporary path in front of them.
        const QString name = folder + "/" + QString(100, u'n');
        // Starts with a value, so finding none afterwards proves that Choose ran and returned
        // nothing.
        std::optional<std::string> chosen = std::string("not asked");
        WithNextModal(
            dlg.get(), [&] { chosen = files.Choose(ExportFileRequest()); },
            [&](QWidget* modal) { TypeNameAndAccept(*qobject_cast<QFileDialog*>(modal), name); });
        QVERIFY(!chosen.has_value());
        QCOMPARE(boxes.shown.size(), size_t{1});
        QVERIFY(boxes.shown[0].text.contains("260"));
    }

    void aCancelledRealChooserGivesNothing() {
        QtFileChooser files(boxes, [this] { return dlg.get(); });
        std::optional<std::string> chosen = std::string("not asked");
        const bool opened = WithNextModal(
            dlg.get(), [&] { chosen = files.Choose(LoadFileRequest()); },
            [](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
        QVERIFY(opened);
        QVERIFY(!chosen.has_value());
        // Cancelling is an answer, not an error, so no box may follow, unlike the refusal of a
        // name that is too long.
        QVERIFY(boxes.shown.empty());
    }

    void longWordsAreElidedInTheMiddle_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("longest");
        QTest::addColumn<QString>("expected");
        // "def" has exactly the 3 characters allowed, so the limit itself still counts as short.
        QTest::newRow("short stays") << "a bc def" << 3 << "a bc def";
        QTest::newRow("long word")
            << "x /abcdefghij: gone" << 5 << QString("x /a") + QChar(0x2026) + "j: gone";
        // Line breaks and double spaces must come through as they are, so the text cannot be split
        // into words and joined again with single spaces.
        QTest::newRow("spacing kept") << "ab\n\n  cd" << 2 << "ab\n\n  cd";
    }
    void longWordsAreElidedInTheMiddle() {
        QFETCH(QString, text);
        QFETCH(int, longest);
        QFETCH(QString, expected);
        QCOMPARE(ElideLongWords(text, longest), expected);
    }

    void aBoxWithALongPathShowsItElidedAndKeepsItWholeInTheDetails() {
        const QString path = "/" + QString(4000, u'p') + "/song.orl";
        const QString text = "The song was not saved.\n\n" + path + ": No such file or directory";
        // The program's own boxes instead of the recording ones, so a real QMessageBox opens and
        // has to be closed by the callback.
        QtMessageBoxes real;
        QString shown;
        QString details;
        const bool opened = WithNextModal(
            dlg.get(), [&] { real.Show(dlg.get(), text, "Orlano", MessageBoxes::Kind::kError); },
            [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                QVERIFY(box != nullptr);
                shown = box->text();
                details = box->detailedText();
                box->accept();
            });
        QVERIFY(opened);
        // The full text has more than 4000 characters. The shortened one must still hold the end
        // of the path, because the file name there tells which file is meant.
        QVERIFY2(shown.size() < 200, qPrintable(shown.left(300)));
        QVERIFY(shown.contains("song.orl"));
        QVERIFY(shown.contains("No such file"));
        QCOMPARE(details, text);
    }

    void f1OpensTheHelpWindow() {
        QString caption;
        QString text;
        const bool opened = WithNextModal(
            dlg.get(),
            [&] {
                dlg->LineBox().setFocus();
                // Pressed inside the line edit box, so the key has to work while the focus is in a
                // control that takes typing.
                QTest::keyClick(&dlg->LineBox(), Qt::Key_F1);
            },
            [&](QWidget* help) {
                caption = help->windowTitle();
                text = ChildNamed<QLabel>(*help, "helpText").text();
                help->grab().save(ORLANO_SCREENSHOT_DIR "/orlano-help-window.png");
                ClickButton(ChildNamed<QPushButton>(*help, "okButton"));
            });
        QVERIFY(opened);
        QCOMPARE(caption, QString("Orlano Help"));
        // Looks for single words and not whole sentences, so the help can be reworded as long as
        // it still names each of these keys and features.
        for (const char* topic :
             {"F5", "F6", "F7", "F1", "Enter", "Escape", "right click", "About Orlano",
              "recovery copy", "Ctrl+Z", "Ctrl+Up", "Transpose"}) {
            QVERIFY2(text.contains(QLatin1String(topic)), topic);
        }
        QVERIFY(dlg->isVisible());
        QVERIFY(boxes.shown.empty());
    }

    void extraKeysRunBesideTheHandlers() {
        int pressed = 0;
        dlg->BindKey(QKeySequence(Qt::Key_F5), [&] { ++pressed; });
        dlg->LineBox().setFocus();
        QTest::keyClick(&dlg->LineBox(), Qt::Key_F5);
        dlg->SequenceList().setFocus();
        QTest::keyClick(&dlg->SequenceList(), Qt::Key_F5);
        // One press from the line edit box and one from the list: the bound key works wherever the
        // focus is and runs once for each press.
        QCOMPARE(pressed, 2);
        QVERIFY(boxes.shown.empty());
    }
};

// Supplies main() with a QApplication and runs the class's slots. The moc output has to be
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(WindowTest)
#include "window_test.moc"
