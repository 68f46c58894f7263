// The list widget on a real QListWidget: the rules every list widget keeps,
// a long run checked against the in-memory list, the selection rules with
// real clicks and keys, and the code page 437 display.
#include "testsupport/list_widget_cases.h"
#include "window/list_box.h"
#include "window/tests/widget_fakes.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <random>

using Entries = std::vector<std::string>;

class ListBoxTest : public QObject {
    Q_OBJECT

private:
    // Fills the list before it is shown, and waits for exposure so that later clicks meet a
    // laid-out widget. A window that is not exposed gives only a warning, and the test goes on.
    std::unique_ptr<ListBox> Shown(bool sorted, const Entries& entries) {
        auto list = std::make_unique<ListBox>(sorted);
        for (const std::string& e : entries) {
            list->AddString(e);
        }
        list->resize(160, 220);
        list->show();
        if (!QTest::qWaitForWindowExposed(list.get())) {
            qWarning("list box not exposed");
        }
        return list;
    }

private slots:
    // The rules every list widget keeps (list_widget_cases.h), with the
    // user's selections made by real clicks; after every step the box must
    // also show the selection GetCurSel() gives, and nothing else, even
    // where the toolkit moves its current entry to a neighbour.
    void keepsTheListWidgetRules_data() {
        QTest::addColumn<int>("index");
        const std::vector<ListCase> cases = ListWidgetCases();
        // A row carries only an index. The test slot calls ListWidgetCases() again, so the two
        // calls must give the same cases in the same order.
        for (size_t i = 0; i < cases.size(); ++i) {
            QTest::newRow(cases[i].name.c_str()) << static_cast<int>(i);
        }
    }
    void keepsTheListWidgetRules() {
        QFETCH(int, index);
        const ListCase c = ListWidgetCases()[static_cast<size_t>(index)];
        auto list = Shown(c.sorted, {});
        const auto shownSelection = [&]() -> std::optional<std::string> {
            const QList<QListWidgetItem*> shown = list->selectedItems();
            const int cur = list->GetCurSel();
            // With no selection nothing may be highlighted; otherwise exactly one item must be, at
            // row `cur`. The size is tested first, so shown[0] is not read from an empty list.
            if (cur == -1 ? !shown.isEmpty() : shown.size() != 1 || list->row(shown[0]) != cur) {
                return "the box shows another selection than " + std::to_string(cur);
            }
            return std::nullopt;
        };
        // The case drives the list through its interface, while user selections go through the
        // click callback and the highlight is compared by shownSelection. The first problem comes
        // back as text.
        const std::optional<std::string> problem = RunListCase(
            c, *list, [&](int32_t row) { ClickEntry(*list, row); }, shownSelection);
        QVERIFY2(!problem, problem.value_or("").c_str());
    }

    void agreesWithTheMemoryList_data() {
        QTest::addColumn<bool>("sorted");
        QTest::newRow("unsorted") << false;
        QTest::newRow("sorted") << true;
    }
    void agreesWithTheMemoryList() {
        QFETCH(bool, sorted);
        auto list = Shown(sorted, {});
        MemoryListWidget memory(sorted);
        // A fixed seed for each mode makes a failing run repeat with the same steps.
        std::mt19937 random(sorted ? 7 : 11);
        // The repeated "01", the empty text and the bytes above 0x7F bring duplicates, empty
        // entries and non-ASCII data into the run.
        const char* texts[] = {"01", "02", "10", "100", "11", "#PLAY s.", "\xB0\xB1", "", "01"};
        for (int step = 0; step < 400; ++step) {
            const int count = memory.GetCount();
            const std::string text = texts[random() % std::size(texts)];
            // Reaches two below the first entry and one past the count: with 3 entries the range
            // is -2 to 4. Adding 4 also keeps the divisor above zero when the list is empty.
            const int index = static_cast<int>(random() % (count + 4)) - 2;
            // A sorted list is only ever added to: an insertion would break
            // the order that its binary search relies on.
            switch (random() % 5) {
            case 0:
                if (sorted) {
                    break;
                }
                QCOMPARE(list->InsertString(index, text), memory.InsertString(index, text));
                break;
            case 1:
            case 2:
                QCOMPARE(list->AddString(text), memory.AddString(text));
                break;
            case 3:
                QCOMPARE(list->DeleteString(index), memory.DeleteString(index));
                break;
            case 4:
                // An empty list has no row to click, and the remainder by `count` would divide by
                // zero.
                if (count > 0) {
                    const int row = static_cast<int>(random() % count);
                    ClickEntry(*list, row);
                    memory.SelectAsUser(row);
                }
                break;
            }
            // Comparing contents and selection after each step makes a difference fail at the step
            // that caused it. It also lets the next step take `count` from the memory list for
            // both.
            QCOMPARE(EntriesOf(*list), memory.Entries());
            QCOMPARE(list->GetCurSel(), memory.GetCurSel());
        }
    }

    void everyUserSelectionIsNoticed() {
        auto list = Shown(false, {"alpha", "beta", "gamma"});
        // The spy keeps what it has seen, so the counts below are running totals and each user
        // action has to add exactly one.
        QSignalSpy notices(list.get(), &ListBox::SelectionMadeByUser);
        ClickEntry(*list, 1);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(list->GetCurSel(), 1);
        ClickEntry(*list, 1); // the entry that already is selected
        QCOMPARE(notices.count(), 2);
        QCOMPARE(list->GetCurSel(), 1);
        QTest::keyClick(list.get(), Qt::Key_Down);
        QCOMPARE(notices.count(), 3);
        QCOMPARE(list->GetCurSel(), 2);
        QTest::keyClick(list.get(), Qt::Key_Home);
        QCOMPARE(notices.count(), 4);
        QCOMPARE(list->GetCurSel(), 0);
        QTest::keyClicks(list.get(), "g"); // type-ahead
        QCOMPARE(notices.count(), 5);
        QCOMPARE(list->GetCurSel(), 2);
        // A drag gives one notice, for the entry where the button came up.
        const QPoint from = list->visualItemRect(list->item(0)).center();
        const QPoint to = list->visualItemRect(list->item(1)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, Qt::NoModifier, from);
        // A move event has no button of its own but must report the left one as held, or the
        // widget would not take it for a drag. Building it by hand states both.
        QMouseEvent move(QEvent::MouseMove, to, list->viewport()->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &move);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(notices.count(), 6);
        QCOMPARE(list->GetCurSel(), 1);
    }

    void theUserCannotClearOrMisplaceTheSelection() {
        auto list = Shown(false, {"alpha", "beta"});
        QSignalSpy notices(list.get(), &ListBox::SelectionMadeByUser);
        ClickEntry(*list, 0);
        // Two entries leave the lower part of the 220-pixel list blank, so a point 4 pixels above
        // the viewport's bottom hits no item.
        const QPoint below(list->viewport()->width() / 2, list->viewport()->height() - 4);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
        QCOMPARE(list->GetCurSel(), 0);
        // In Qt's single selection mode Ctrl and a click on the selected item would deselect it.
        // Here the entry must stay selected, and the click still counts as a notice.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          list->visualItemRect(list->item(0)).center());
        QCOMPARE(list->GetCurSel(), 0);
        QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier,
                          list->visualItemRect(list->item(1)).center());
        QCOMPARE(list->GetCurSel(), 0);
        QCOMPARE(notices.count(), 2); // the two left clicks on an entry
    }

    void theProgramNeverSelectsNorNotifies() {
        auto list = Shown(false, {"A", "B", "C"});
        QSignalSpy notices(list.get(), &ListBox::SelectionMadeByUser);
        list->setFocus();
        // Delivers pending focus events first, so that the check below sees their effect.
        QApplication::processEvents();
        QCOMPARE(list->GetCurSel(), -1); // taking the focus selects nothing
        ClickEntry(*list, 2);
        // Drops the notice from the click, so that the final count covers only the program's own
        // changes.
        notices.clear();
        list->InsertString(0, "X");
        list->DeleteString(0);
        list->AddString("D");
        // The insertion and deletion at 0 cancel out, so index 2 is C again, the selected entry.
        // Removing it must leave no selection, not pass it to D.
        list->DeleteString(2);
        QCOMPARE(list->GetCurSel(), -1);
        QVERIFY(list->selectedItems().isEmpty());
        list->DeleteAll();
        QCOMPARE(list->GetCount(), 0);
        QCOMPARE(notices.count(), 0);
    }

    void entriesAreBytesShownInCodePage437() {
        ListBox list(false);
        // The literal is split because hex escapes take as many digits as follow: "\x82a" would be
        // read as one escape.
        const std::string bytes = "\x01\xB0\x82"
                                  "a\xFF";
        list.AddString(bytes);
        QCOMPARE(list.item(0)->text(), QString::fromUtf16(u"\u263A\u2591\u00E9a\u00A0"));
        std::string out;
        // The length counts the 5 stored bytes, not the shown text, which would take 11 bytes in
        // UTF-8. Reading back must undo the code page display exactly.
        QCOMPARE(list.GetText(0, out), 5);
        QCOMPARE(out, bytes);
    }
};

QTEST_MAIN(ListBoxTest)
#include "list_box_test.moc"
