#include "editor/composer_app.h"

#include "audio/qt_audio_sink.h"
#include "editor/composer_dlg.h"
#include "editor/playback_keys.h"

#include <QApplication>
#include <QSettings>

CComposerApp::CComposerApp(std::optional<std::string> songToOpen)
    : files_(messages_, [this] { return m_pMainWnd; }), recovery_(RecoveryStore::DefaultFolder()),
      songToOpen_(std::move(songToOpen)) {}

bool CComposerApp::InitInstance() {
    EnableClassicControls();
    QApplication::setWindowIcon(resources_.LoadIcon(kIdrMainFrame));

    // The window's remembered choices, in the user's configuration folder
    // (~/.config/Orlano/Orlano.conf).
    QSettings settings(QStringLiteral("Orlano"), QStringLiteral("Orlano"));
    CComposerDlg dlg({resources_, messages_, files_, &recovery_, kRecoveryDelayMs, &settings},
                     document_);
    // F5, F6, F7 and the sequence list's tooltips; ends before the window.
    PlaybackKeys playback(dlg, MakeSystemAudioSink());
    m_pMainWnd = &dlg;
    if (songToOpen_) {
        dlg.LoadAtStart(*songToOpen_);
    }
    dlg.DoModal();
    m_pMainWnd = nullptr;
    return false; // the window has closed: the program ends (and the song with the application)
}
