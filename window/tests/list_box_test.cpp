// The list widget on a real QListWidget: the six operations checked against
// the in-memory list, the selection rules with real clicks and keys, and the
// code page 437 display.
#include "list_box.h"
#include "widget_fakes.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <random>

using Entries = std::vector<std::string>;

class ListBoxTest : public QObject {
    Q_OBJECT

private:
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
    void insertAtIndex_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("result");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("-1 appends") << -1 << 2 << QStringList{"A", "B", "X"};
        QTest::newRow("0 puts it first") << 0 << 0 << QStringList{"X", "A", "B"};
        QTest::newRow("count appends") << 2 << 2 << QStringList{"A", "B", "X"};
        QTest::newRow("beyond the end fails") << 5 << -1 << QStringList{"A", "B"};
        QTest::newRow("-2 fails") << -2 << -1 << QStringList{"A", "B"};
    }
    void insertAtIndex() {
        QFETCH(int, index);
        QFETCH(int, result);
        QFETCH(QStringList, expected);
        for (bool sorted : {false, true}) { // insertion never sorts
            ListBox list(sorted);
            list.AddString("A");
            list.AddString("B");
            QCOMPARE(list.InsertString(index, "X"), result);
            QStringList entries;
            for (const std::string& e : EntriesOf(list)) {
                entries << QString::fromStdString(e);
            }
            QCOMPARE(entries, expected);
        }
    }

    void readingAndDeletingOutsideTheListFail() {
        ListBox list(false);
        list.AddString("A");
        std::string out = "untouched";
        QCOMPARE(list.GetText(1, out), -1);
        QCOMPARE(list.GetText(-1, out), -1);
        QCOMPARE(out, std::string("untouched"));
        QCOMPARE(list.DeleteString(1), -1);
        QCOMPARE(list.DeleteString(-1), -1);
        QCOMPARE(list.GetCount(), 1);
        QCOMPARE(list.GetText(0, out), 1);
        QCOMPARE(out, std::string("A"));
        QCOMPARE(list.DeleteString(0), 0);
    }

    void sortedAddKeepsByteOrder() {
        ListBox list(true);
        for (const char* text : {"11", "100", "10", "01", "\x82", "09", "10", "2"}) {
            list.AddString(text);
        }
        QCOMPARE(EntriesOf(list), (Entries{"01", "09", "10", "10", "100", "11", "2", "\x82"}));
        // Equal texts: the new one goes after the old.
        ListBox equal(true);
        equal.AddString("05");
        equal.AddString("07");
        QCOMPARE(equal.AddString("05"), 1);
        QCOMPARE(equal.AddString("99"), 3);
        QCOMPARE(equal.AddString("00"), 0);
    }

    void selectionStaysWithItsEntry() {
        auto list = Shown(false, {"A", "B", "C"});
        ClickEntry(*list, 1);
        QCOMPARE(list->GetCurSel(), 1);
        list->DeleteString(0);
        QCOMPARE(list->GetCurSel(), 0);
        QCOMPARE(TextAt(*list, list->GetCurSel()), std::string("B"));
        list->InsertString(0, "Z");
        QCOMPARE(list->GetCurSel(), 1);
        list->AddString("D");
        QCOMPARE(list->GetCurSel(), 1);
        // Deleting the selected entry selects nothing else, even though the
        // toolkit moves its current entry to a neighbour.
        list->DeleteString(1);
        QCOMPARE(list->GetCurSel(), -1);
        QVERIFY(list->selectedItems().isEmpty());
        QCOMPARE(EntriesOf(*list), (Entries{"Z", "C", "D"}));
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
        std::mt19937 random(sorted ? 7 : 11);
        const char* texts[] = {"01", "02", "10", "100", "11", "#PLAY s.", "\xB0\xB1", "", "01"};
        for (int step = 0; step < 400; ++step) {
            const int count = memory.GetCount();
            const std::string text = texts[random() % std::size(texts)];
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
                if (count > 0) {
                    const int row = static_cast<int>(random() % count);
                    ClickEntry(*list, row);
                    memory.SelectAsUser(row);
                }
                break;
            }
            QCOMPARE(EntriesOf(*list), memory.Entries());
            QCOMPARE(list->GetCurSel(), memory.GetCurSel());
        }
    }

    void everyUserSelectionIsNoticed() {
        auto list = Shown(false, {"alpha", "beta", "gamma"});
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
        const QPoint below(list->viewport()->width() / 2, list->viewport()->height() - 4);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, below);
        QCOMPARE(list->GetCurSel(), 0);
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
        QApplication::processEvents();
        QCOMPARE(list->GetCurSel(), -1); // taking the focus selects nothing
        ClickEntry(*list, 2);
        notices.clear();
        list->InsertString(0, "X");
        list->DeleteString(0);
        list->AddString("D");
        list->DeleteString(2);
        QCOMPARE(list->GetCurSel(), -1);
        QVERIFY(list->selectedItems().isEmpty());
        list->DeleteAll();
        QCOMPARE(list->GetCount(), 0);
        QCOMPARE(notices.count(), 0);
    }

    void entriesAreBytesShownInCodePage437() {
        ListBox list(false);
        const std::string bytes = "\x01\xB0\x82"
                                  "a\xFF";
        list.AddString(bytes);
        QCOMPARE(list.item(0)->text(), QString::fromUtf16(u"\u263A\u2591\u00E9a\u00A0"));
        std::string out;
        QCOMPARE(list.GetText(0, out), 5);
        QCOMPARE(out, bytes);
    }
};

QTEST_MAIN(ListBoxTest)
#include "list_box_test.moc"
