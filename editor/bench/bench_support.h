// What the window benchmarks share: message boxes that print instead of
// waiting for a user, and finding a module's entry in the module list.
#pragma once

#include "song/list_widget.h"
#include "song/song.h"
#include "window/services.h"

#include <cstdint>
#include <cstdio>
#include <string>

class PrintingBoxes : public MessageBoxes {
public:
    void Show(QWidget*, const QString& text, const QString&, Kind) override {
        std::fprintf(stderr, "box: %s\n", text.toLocal8Bit().constData());
        ++shown;
    }
    int Ask(QWidget*, const QString& text, const QString&, const QStringList&) override {
        std::fprintf(stderr, "question: %s\n", text.toLocal8Bit().constData());
        ++shown;
        return -1;
    }
    int shown = 0;
};

// The row of module `number`'s entry in the module list, or -1.
inline int ModuleRow(const ListWidget& modules, int32_t number) {
    const std::string text = NumberText(number);
    for (int32_t row = 0; row < modules.GetCount(); ++row) {
        if (TextAt(modules, row) == text) {
            return row;
        }
    }
    return -1;
}
