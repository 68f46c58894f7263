/*
 * Starts the program through InitInstance and enters Qt's event loop only when that gives true;
 * otherwise the status is 0.
 */
#include "window/application.h"

#include <QApplication>
#include <QStyleFactory>

int Application::Run() {
    if (InitInstance()) {
        return QApplication::exec();
    }
    return 0;
}

void Application::EnableClassicControls() {
    if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
        QApplication::setStyle(classic); // the application takes ownership
    }
}
