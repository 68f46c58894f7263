// The layout check the window tests rely on sees what a person would see:
// each kind of fault in a small window of its own, beside layouts that are
// right.
#include "window/tests/widget_fakes.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <vector>

// The data slot stores each layout in `layouts_` and hands Qt Test only its index and the expected
// problem; the test slot builds a 200 x 100 window from the stored controls.
class LayoutCheckTest : public QObject {
    Q_OBJECT

private:
    struct Control {
        const char* name;
        QRect place;
        bool frame = false;
        const char* caption = "";
        bool hidden = false;
    };

private slots:
    void findsWhatAPersonWouldSee_data() {
        QTest::addColumn<int>("layout"); // its place in layouts_
        QTest::addColumn<QString>("problem");
        const auto row = [](const char* name, std::initializer_list<Control> controls,
                            const char* problem) {
            layouts_.push_back(controls);
            // The layout was appended just before, so its index is the new size less one.
            QTest::newRow(name) << static_cast<int>(layouts_.size() - 1)
                                << QString::fromLatin1(problem);
        };
        // The vector is static and outlives this call; emptying it makes the indices start at 0
        // again if the slot runs once more.
        layouts_.clear();
        // A QRect at x 0 of width 50 covers columns 0 to 49, so a neighbour at 50 only touches it,
        // while one at 49 shares a column.
        row("side by side", {{"a", {0, 0, 50, 20}}, {"b", {50, 0, 50, 20}}}, "");
        row("overlapping", {{"a", {0, 0, 50, 20}}, {"b", {49, 0, 50, 20}}}, "a and b overlap");
        row("inside a frame", {{"f", {0, 0, 150, 80}, true}, {"b", {10, 20, 50, 20}}}, "");
        row("across a frame's border", {{"f", {0, 0, 100, 80}, true}, {"b", {90, 20, 50, 20}}},
            "f and b overlap");
        row("two frames overlapping", {{"f", {0, 0, 100, 80}, true}, {"g", {90, 0, 50, 80}, true}},
            "f and g overlap");
        row("past the window's edge", {{"a", {180, 0, 50, 20}}}, "a is not wholly inside");
        row("hidden", {{"a", {0, 0, 50, 20}, false, "", true}}, "a is hidden");
        row("caption cut", {{"a", {0, 0, 12, 20}, false, "A long caption"}},
            "the caption of a is wider");
    }
    void findsWhatAPersonWouldSee() {
        QFETCH(int, layout);
        QFETCH(QString, problem);
        const std::vector<Control>& controls = layouts_.at(static_cast<size_t>(layout));
        QWidget window;
        window.resize(200, 100);
        for (const Control& c : controls) {
            // The layout check knows a frame by its being a QGroupBox, so the type chosen here
            // decides whether a control may stand inside it.
            QWidget* w = c.frame ? static_cast<QWidget*>(new QGroupBox(&window))
                                 : new QPushButton(QString::fromLatin1(c.caption), &window);
            w->setObjectName(QString::fromLatin1(c.name));
            w->setGeometry(c.place);
            // Hiding a child explicitly before the window is shown keeps show() from making it
            // visible along with the others.
            w->setVisible(!c.hidden);
        }
        window.show();
        const std::optional<QString> found = VisibleLayoutProblem(window);
        // Any string starts with the empty one, so a layout that is right needs its own branch;
        // startsWith would accept whatever problem was found.
        if (problem.isEmpty()) {
            QVERIFY2(!found, qPrintable(found.value_or(QString())));
        } else {
            QVERIFY2(found && found->startsWith(problem),
                     qPrintable(found.value_or(QStringLiteral("nothing"))));
        }
    }

private:
    static inline std::vector<std::vector<Control>> layouts_;
};

QTEST_MAIN(LayoutCheckTest)
#include "layout_check_test.moc"
