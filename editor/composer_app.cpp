#include "composer_app.h"

#include "composer_dlg.h"

#include <QApplication>

CComposerApp::CComposerApp(std::optional<std::string> songToOpen)
    : files_(messages_, [this] { return m_pMainWnd; }), songToOpen_(std::move(songToOpen)) {}

bool CComposerApp::InitInstance() {
    EnableClassicControls();
    QApplication::setWindowIcon(resources_.LoadIcon(kIdrMainFrame));

    CComposerDlg dlg({resources_, messages_, files_});
    m_pMainWnd = &dlg;
    if (songToOpen_) {
        dlg.LoadAtStart(*songToOpen_);
    }
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false; // the window has closed: the program ends (and the song with the window)
}
