// Orlano's application object: it owns the program's resources, the
// message-box and file-chooser services and the song document, and runs the
// main window.
#pragma once

#include "editor/recovery_store.h"
#include "editor/resources.h"
#include "song/song_document.h"
#include "window/application.h"
#include "window/services.h"

#include <optional>
#include <string>

class CComposerApp : public Application {
public:
    // `songToOpen`: a song file named on the command line.
    explicit CComposerApp(std::optional<std::string> songToOpen = std::nullopt);

    // Shows the main window until it is closed; always false.
    bool InitInstance() override;

private:
    OrlanoResources resources_;
    QtMessageBoxes messages_;
    QtFileChooser files_;
    SongDocument document_;  // the window's song; it outlives the window
    RecoveryStore recovery_; // outlives the window, which writes into it
    std::optional<std::string> songToOpen_;
};
