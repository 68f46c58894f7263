// The note language in colour in the real window's sequence list: each part
// in a style of its own that reads on light and dark bases, and the
// characters the game skips marked by more than colour.
#include "editor/note_colours.h"
#include "editor/tests/gui_fakes.h"
#include "editor/tests/gui_fixture.h"
#include "window/list_box.h"

#include <QApplication>
#include <QImage>
#include <QTest>

#include <cmath>

namespace {

constexpr NotePart kParts[] = {NotePart::kPlain,  NotePart::kNote,     NotePart::kAccidental,
                               NotePart::kOctave, NotePart::kDuration, NotePart::kRest,
                               NotePart::kDrum,   NotePart::kSkipped,  NotePart::kLost};

double Luminance(const QColor& c) {
    auto channel = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

// The contrast ratio of two colours, 1 to 21, as accessibility guides measure it.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette WithBase(const char* base, const char* text) {
    QPalette palette;
    palette.setColor(QPalette::Base, QColor(base));
    palette.setColor(QPalette::Text, QColor(text));
    return palette;
}

// How many pixels of `image` in rows [top, bottom] have exactly `colour`.
int PixelsOf(const QImage& image, int top, int bottom, const QColor& colour) {
    int count = 0;
    for (int y = std::max(0, top); y <= bottom && y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            count += image.pixelColor(x, y).rgb() == colour.rgb() ? 1 : 0;
        }
    }
    return count;
}

// Pixels within `distance` of `colour`, for glyphs whose edges are blended.
int PixelsNear(const QImage& image, int top, int bottom, const QColor& colour, int distance) {
    int count = 0;
    for (int y = std::max(0, top); y <= bottom && y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            count += std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green()) +
                                 std::abs(p.blue() - colour.blue()) <
                             distance
                         ? 1
                         : 0;
        }
    }
    return count;
}

} // namespace

class NoteColoursTest : public QObject, private MainWindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationName(QStringLiteral("Orlano")); }
    void init() { OpenWindow(); }
    void cleanup() { CloseWindow(); }

    void everyPartReadsOnLightAndDarkBases_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("white") << WithBase("#ffffff", "#000000");
        QTest::newRow("light grey") << WithBase("#f0f0f0", "#000000");
        QTest::newRow("dark") << WithBase("#1e1e1e", "#e0e0e0");
        QTest::newRow("dark grey") << WithBase("#353535", "#ffffff");
    }
    void everyPartReadsOnLightAndDarkBases() {
        QFETCH(QPalette, palette);
        const QColor base = palette.color(QPalette::Base);
        for (NotePart part : kParts) {
            const NoteStyle style = NoteStyleOf(part, palette);
            QVERIFY2(Contrast(style.colour, base) >= 4.5,
                     qPrintable(QString("part %1: %2 on %3")
                                    .arg(static_cast<int>(part))
                                    .arg(style.colour.name(), base.name())));
            // An error shows by its shape, not by its colour alone.
            QCOMPARE(style.wavyUnderline, IsNoteError(part));
        }
        // Each kind of sound in a colour of its own.
        for (NotePart a : kParts) {
            for (NotePart b : kParts) {
                if (a < b && !(IsNoteError(a) && IsNoteError(b))) {
                    QVERIFY(NoteStyleOf(a, palette).colour != NoteStyleOf(b, palette).colour);
                }
            }
        }
    }

    void theListDrawsNotesInColourAndSkippedCharactersAsErrors() {
        LoadSong("1\r\n1 \r\n1\r\n2 1\r\n#PLAY cdefz ~!\r\n#PLAY cdefg ~!\r\n");
        ShowModule("01");
        ListBox& list = dlg->SequenceList();
        QVERIFY(qobject_cast<NoteColourDelegate*>(list.itemDelegate()) != nullptr);
        // The viewport is drawn by the list: grabbed with it.
        const QImage image = list.grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QPoint offset = list.viewport()->mapTo(&list, QPoint(0, 0));
        const QRect first = list.visualRect(list.model()->index(0, 0)).translated(offset);
        const QRect second = list.visualRect(list.model()->index(1, 0)).translated(offset);
        const QPalette& palette = list.palette();
        const QColor error = NoteStyleOf(NotePart::kSkipped, palette).colour;
        const QColor note = NoteStyleOf(NotePart::kNote, palette).colour;
        auto rows = [ratio](const QRect& r) {
            return std::pair<int, int>(static_cast<int>(r.top() * ratio),
                                       static_cast<int>(r.bottom() * ratio));
        };
        const auto [top0, bottom0] = rows(first);
        const auto [top1, bottom1] = rows(second);
        QVERIFY2(PixelsOf(image, top0, bottom0, error) > 3, "no wavy line under the z");
        QCOMPARE(PixelsOf(image, top1, bottom1, error), 0);
        QVERIFY(PixelsNear(image, top0, bottom0, note, 60) > 3);
        QVERIFY(PixelsNear(image, top1, bottom1, note, 60) > 3);
    }
};

QTEST_MAIN(NoteColoursTest)
#include "note_colours_test.moc"
