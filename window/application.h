// The application object: one per program, run once from main.
#pragma once

class QWidget;

class Application {
public:
    Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;
    virtual ~Application() = default;

    // Calls InitInstance; when it gives true the toolkit's event loop runs
    // until the last window closes. Gives the program's exit status.
    int Run();

    // Starts the program. A dialog-based program runs its window inside and
    // gives false, so that nothing else runs afterwards.
    virtual bool InitInstance() = 0;

    QWidget* m_pMainWnd = nullptr; // the main window while it exists

protected:
    // Gives every control the classic raised, three-dimensional look that
    // the dialog layouts were drawn for.
    static void EnableClassicControls();
};
